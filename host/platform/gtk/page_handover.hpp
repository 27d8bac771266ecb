// Handing an opened model file to the page through the web process extension, whose large
// reads get its bytes into the page far faster than the local-file scheme's 8 KiB pieces.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace kestrune {

// Tells the context where the extension is (beside the executable); call before any page loads.
void use_page_extension(WebKitWebContext* context);

// Whether `message` (from the page's web process) says the extension is loaded there.
bool is_page_extension_ready(WebKitUserMessage* message);

// Opens `path` (a regular file of at most 2 GiB − 1 bytes) and sends it to the page of `view`,
// whose page function receives it under `id`; the text is why it was not sent.
std::optional<std::string> send_file_to_page(WebKitWebView* view, const std::string& id, const std::string& path);

}  // namespace kestrune
