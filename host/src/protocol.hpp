// The localfile URL scheme: the page reads any local file through it, whole or by one
// byte range, with header-only and pre-flight requests. Missing files get a second chance
// through the tolerant side-file lookup.
#pragma once

#include <string>
#include <string_view>

#include "file_system.hpp"
#include "shell.hpp"

namespace kestrune {

// Content-Type of a served file by its lower-cased extension.
std::string localfile_content_type(std::string_view path);

// The whole answer to one request, from the request and the file system alone.
// Only a page of app_origin is served; OPTIONS is answered for any path.
SchemeResponse answer_localfile(const SchemeRequest& request, const std::string& app_origin,
                                const FileSystem& files);

}  // namespace kestrune
