// Lexical operations on path strings in either form the host meets: POSIX ("/home/u/a.stl")
// and Windows ("C:\Users\a.stl", "\\server\share\a.stl", where "/" also separates).
// Nothing here touches the disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

// A drive-letter or "\\" path: separators are "\" and "/", and joins use "\".
bool is_windows_path(std::string_view path);

// The folder part of a path; nothing for a root or an empty path, "" for a bare name.
std::optional<std::string> parent_path_text(std::string_view path);

// The last component; nothing for a root, an empty path, "." and "..".
std::optional<std::string> file_name_text(std::string_view path);

// dir followed by name with one separator of dir's form between them.
std::string join_path_text(std::string_view dir, std::string_view name);

// Parts of a file name around its last dot; a name whose only dot is the first character
// (".hidden") has no extension.
std::optional<std::string_view> file_extension(std::string_view name);
std::string_view file_stem(std::string_view name);

}  // namespace kestrune
