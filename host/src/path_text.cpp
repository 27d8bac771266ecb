/*
 * Splits and joins path strings by first working out how long the root is. The parent and
 * file-name functions share the same steps: measure the root, trim trailing separators down to it,
 * then find where the last component starts. The root is never cut into, which is how a bare root
 * is recognised. Whether a backslash separates depends on the form of the whole path.
 */
#include "path_text.hpp"

namespace kestrune {
namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_separator(std::string_view path, char c) {
    // In "/a\b" the backslash belongs to the file name, while in "C:\a" it separates.
    return c == '/' || (c == '\\' && is_windows_path(path));
}

// Length of the root: "/" runs on POSIX; "C:" plus a separator, or "\\server\share\" on Windows.
std::size_t root_length(std::string_view path) {
    if (!is_windows_path(path)) {
        std::size_t n = 0;
        while (n < path.size() && path[n] == '/') ++n;
        return n;
    }
    if (is_ascii_letter(path[0])) {
        // "C:\a" has a root of 3 and "C:a" one of 2. Reading path[0] needs no check, since a
        // Windows path has at least two characters.
        return path.size() > 2 && is_separator(path, path[2]) ? 3 : 2;
    }
    // UNC: two separators, the server, a separator, the share and its separator.
    std::size_t i = 2;
    // Each pass skips one name and the separator after it. In "\\srv\pub\a" the index goes from 2
    // to 6 to 10, so the root is "\\srv\pub\". A path that ends early is all root.
    for (int part = 0; part < 2 && i < path.size(); ++part) {
        while (i < path.size() && !is_separator(path, path[i])) ++i;
        if (i < path.size()) ++i;
    }
    return i;
}

// The path without trailing separators beyond its root.
std::string_view without_trailing_separators(std::string_view path, std::size_t root) {
    while (path.size() > root && is_separator(path, path.back())) path.remove_suffix(1);
    return path;
}

// Position just after the last separator beyond the root (the start of the last component).
std::size_t last_component_start(std::string_view path, std::size_t root) {
    std::size_t i = path.size();
    while (i > root && !is_separator(path, path[i - 1])) --i;
    return i;
}

}  // namespace

bool is_windows_path(std::string_view path) {
    if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') return true;
    return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

std::optional<std::string> parent_path_text(std::string_view path) {
    const std::size_t root = root_length(path);
    const std::string_view trimmed = without_trailing_separators(path, root);
    // Nothing beyond the root means there is no last component to remove; an empty path ends here
    // too.
    if (trimmed.size() <= root) return std::nullopt;
    const std::size_t start = last_component_start(trimmed, root);
    // The second trim removes the separators before the last component: "/a//b" is cut to "/a//"
    // and then "/a". For "/a" the root stops the trim, leaving "/".
    return std::string(without_trailing_separators(trimmed.substr(0, start), root));
}

std::optional<std::string> file_name_text(std::string_view path) {
    const std::size_t root = root_length(path);
    const std::string_view trimmed = without_trailing_separators(path, root);
    if (trimmed.size() <= root) return std::nullopt;
    const std::string_view name = trimmed.substr(last_component_start(trimmed, root));
    if (name == "." || name == "..") return std::nullopt;
    return std::string(name);
}

std::string join_path_text(std::string_view dir, std::string_view name) {
    std::string out(dir);
    // An empty dir gives the name alone, and a dir that already ends in a separator, such as "/"
    // or "C:\", gets no second one.
    if (!out.empty() && !is_separator(dir, out.back())) out += is_windows_path(dir) ? '\\' : '/';
    out += name;
    return out;
}

std::optional<std::string_view> file_extension(std::string_view name) {
    const auto dot = name.rfind('.');
    // "a.tar.gz" gives "gz", and "a." gives an empty extension, which differs from none. The
    // returned view points into the caller's characters.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

std::string_view file_stem(std::string_view name) {
    const auto dot = name.rfind('.');
    // The same test as in file_extension keeps the two in step: where that gives nothing, the stem
    // is the whole name.
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

}  // namespace kestrune
