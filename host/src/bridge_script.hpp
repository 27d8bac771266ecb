// The script injected at document start of every page: the host-presence object
// window.__KESTRUNE_INTERNALS__ with invoke, listen, platform, fileUrlPrefix and
// softwareRendering (see software_rendering.hpp).
#pragma once

#include <string>

namespace kestrune {

std::string host_bridge_script(const std::string& platform, const std::string& ipc_origin,
                               const std::string& file_url_prefix, bool software_rendering);

// Script that delivers one host event (payload is serialized JSON) to the page's listeners.
std::string host_event_script(const std::string& event, const std::string& payload_json);

}  // namespace kestrune
