// The ipc URL scheme: POST ipc://localhost/<command> from a page of the app origin.
// JSON in, JSON out; a failure is answered with its bare text as the body.
#pragma once

#include <string>

#include "ipc.hpp"
#include "shell.hpp"
#include "uri.hpp"

namespace kestrune {

// Text of a request refused because it does not come from the application's own page.
extern const char* const kForeignOriginText;

void handle_ipc_request(const SchemeRequest& request, const CommandTable& table,
                        const std::string& app_origin, const SchemeResponder& respond);

}  // namespace kestrune
