// Finding programs without a shell: whether a path is an executable file, and the search
// along PATH that a shell would do, done in-process.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

// A regular file (links followed) with an execute permission bit set.
bool is_executable_file(const std::string& path);

// The first "{dir}/{name}" that is an executable file, over the absolute folders of a
// PATH value (empty and relative entries are skipped: they depend on the working folder).
std::optional<std::string> find_on_path(std::string_view name, std::string_view path_value);

// The same over this process's PATH variable.
std::optional<std::string> find_on_system_path(std::string_view name);

}  // namespace kestrune
