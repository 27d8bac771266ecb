/*
 * Cuts request URIs into origin, path and decoded relative path by searching for delimiters,
 * without validating the URI.
 */
#include "uri.hpp"

#include "text.hpp"

namespace kestrune {

std::string uri_origin(std::string_view uri) {
    const auto scheme_end = uri.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
    const auto host_end = uri.find_first_of("/?#", scheme_end + 3);
    return ascii_lower(uri.substr(0, host_end));
}

std::string uri_path(std::string_view uri) {
    const auto scheme_end = uri.find("://");
    std::size_t start = 0;
    if (scheme_end != std::string_view::npos) {
        start = uri.find_first_of("/?#", scheme_end + 3);
        if (start == std::string_view::npos || uri[start] != '/') return "/";
    }
    const auto end = uri.find_first_of("?#", start);
    const std::string_view path = uri.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    return path.empty() ? "/" : std::string(path);
}

std::string uri_relative_path(std::string_view uri) {
    const std::string path = uri_path(uri);
    const auto first = path.find_first_not_of('/');
    // Decoding comes last, so an escaped '?' or '#' stays part of the path.
    return first == std::string::npos ? std::string() : percent_decode_bytes(std::string_view(path).substr(first));
}

}  // namespace kestrune
