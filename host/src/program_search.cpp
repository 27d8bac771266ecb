/*
 * Finds a program by testing one candidate file for each absolute folder of a PATH value, in
 * order. find_on_system_path supplies the variable, and is_executable_file decides on each
 * candidate.
 */
#include "program_search.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kestrune {

namespace fs = std::filesystem;

bool is_executable_file(const std::string& path) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || !fs::is_regular_file(status)) return false;
    // One bit of the three is enough, so a hit does not prove that this user may run the file.
    const auto exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    return (status.permissions() & exec) != fs::perms::none;
}

std::optional<std::string> find_on_path(std::string_view name, std::string_view path_value) {
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    std::size_t start = 0;
    // For "/usr/bin:/bin", 13 characters long, the entries start at 0 and 9; start then becomes 14
    // and the loop ends.
    while (start <= path_value.size()) {
        std::size_t end = path_value.find(':', start);
        if (end == std::string_view::npos) end = path_value.size();
        const std::string_view dir = path_value.substr(start, end - start);
        if (!dir.empty() && dir.front() == '/') {
            std::string candidate(dir);
            if (candidate.back() != '/') candidate.push_back('/');
            candidate.append(name);
            if (is_executable_file(candidate)) return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> find_on_system_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    return find_on_path(name, path ? path : "");
}

}  // namespace kestrune
