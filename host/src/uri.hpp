// The parts of a request URI the scheme handlers need.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

// "scheme://host" of a URI, lower-cased, or empty when the URI has no authority part.
std::string uri_origin(std::string_view uri);

// Path part of a request URI without query and fragment; "/" when the URI has none.
std::string uri_path(std::string_view uri);

// The URI's path with its leading slashes removed and percent-escapes decoded (raw bytes).
std::string uri_relative_path(std::string_view uri);

}  // namespace kestrune
