// The path forms of localfile URLs and the file paths they name:
//   /drive/L/seg/…        L:\seg\… (L one ASCII letter, optionally followed by ":")
//   /unc/server/share/…   \\server\share\…
//   /posix/seg/…          /seg/… (absolute POSIX path)
// Each seg is one percent-encoded UTF-8 path component.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "uri.hpp"

namespace kestrune {

// The file path a URL path names, or nothing when the URL path is invalid. In the drive and
// posix forms empty and "." pieces are skipped and ".." drops the last component, never the
// root; in the unc form the same holds below the share, and the server may not be empty,
// "?", "." or "..".
std::optional<std::string> localfile_target(std::string_view url_path);

}  // namespace kestrune
