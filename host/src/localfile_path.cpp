/*
 * Translates a localfile URL path into a system path, purely as text. The first component selects
 * the form, and the rest is percent-decoded, checked and passed to the builder for that form. The
 * builders share one routine that resolves "." and ".." and one that joins the kept pieces. Those
 * pieces are views into the decoded string, so it has to outlive the join.
 */
#include "localfile_path.hpp"

#include <algorithm>
#include <vector>

#include "text.hpp"

namespace kestrune {
namespace {

// Splits text on "/" into the components kept: empty pieces and "." are skipped, ".."
// drops the last component beyond the first `fixed` ones.
void add_components(std::string_view text, std::vector<std::string_view>& parts, std::size_t fixed) {
    std::size_t p = 0;
    // With p equal to the size the loop runs once more and yields an empty piece, which is
    // skipped. For "a/../b" with fixed 0, "a" is pushed, ".." drops it and "b" remains.
    while (p <= text.size()) {
        std::size_t q = text.find('/', p);
        if (q == std::string_view::npos) q = text.size();
        const std::string_view piece = text.substr(p, q - p);
        p = q + 1;
        if (piece.empty() || piece == ".") continue;
        if (piece == "..") {
            // At the fixed count ".." is ignored rather than refused, so a path cannot climb above
            // its root.
            if (parts.size() > fixed) parts.pop_back();
            continue;
        }
        parts.push_back(piece);
    }
}

std::string joined(std::string prefix, const std::vector<std::string_view>& parts, char separator) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The prefix already ends in its own separator, so none goes before the first part.
        if (i > 0) prefix += separator;
        prefix += parts[i];
    }
    return prefix;
}

std::optional<std::string> drive_path(std::string_view rest) {
    const auto slash = rest.find('/');
    std::string_view letter = rest.substr(0, slash);
    while (!letter.empty() && letter.back() == ':') letter.remove_suffix(1);
    // Trailing colons are gone by now, so "C" and "C:" both pass, while "CD" or an empty piece is
    // refused.
    if (letter.size() != 1) return std::nullopt;
    const char c = letter[0];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return std::nullopt;
    std::vector<std::string_view> parts;
    if (slash != std::string_view::npos) add_components(rest.substr(slash + 1), parts, 0);
    // Subtracting 32 makes an ASCII letter uppercase: "c" is 99 and becomes 67, "C". The rest
    // "c:/a/./b" thus gives "C:\a\b", and "c" alone gives "C:\".
    std::string root{static_cast<char>(c >= 'a' ? c - 32 : c), ':', '\\'};
    return joined(std::move(root), parts, '\\');
}

// "\\?\" and "\\.\" would reach the verbatim and device namespaces; an empty server is no share.
std::optional<std::string> unc_path(std::string_view rest) {
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    const auto first = rest.find('/');
    const std::string_view server = rest.substr(0, first);
    if (server.empty() || server == "?" || server == "." || server == "..") return std::nullopt;
    // A server with no "/" after it names no share, so there is no file path to build.
    if (first == std::string_view::npos) return std::nullopt;
    std::string_view after = rest.substr(first + 1);
    const auto second = after.find('/');
    const std::string_view share = after.substr(0, second);
    if (share.empty() || share == "." || share == "..") return std::nullopt;
    // The share is the one fixed component. For "srv/pub/../x" the ".." leaves "pub" in place and
    // the result is "\\srv\pub\x".
    std::vector<std::string_view> parts{share};
    if (second != std::string_view::npos) add_components(after.substr(second + 1), parts, 1);
    return joined("\\\\" + std::string(server) + "\\", parts, '\\');
}

std::optional<std::string> posix_path(std::string_view rest) {
    std::vector<std::string_view> parts;
    add_components(rest, parts, 0);
    // An empty rest leaves no parts and yields "/" itself.
    return joined("/", parts, '/');
}

}  // namespace

std::optional<std::string> localfile_target(std::string_view url_path) {
    while (!url_path.empty() && url_path.front() == '/') url_path.remove_prefix(1);
    const auto slash = url_path.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view form = url_path.substr(0, slash);
    // Decoding precedes the split into components, so a "/" or ".." that appears only after
    // decoding obeys the same rules as one written plainly.
    std::string rest = percent_decode_bytes(url_path.substr(slash + 1));
    // A NUL would cut the path short where the system reads it.
    if (find_utf8_error(rest) || rest.find('\0') != std::string::npos) return std::nullopt;
    // A backslash is an ordinary file-name character on POSIX, a separator on Windows.
    if (form == "posix") return posix_path(rest);
    // Unifying the separators first lets ".." be recognised in "a\..\b", which would otherwise
    // stay one component. The posix form has already returned with its backslashes intact.
    std::replace(rest.begin(), rest.end(), '\\', '/');
    if (form == "drive") return drive_path(rest);
    if (form == "unc") return unc_path(rest);
    return std::nullopt;
}

}  // namespace kestrune
