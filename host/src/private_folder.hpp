// The private per-user folder that holds the host's caches (unpacked archives, Blender
// conversions, hand-off files): only the user may enter it, so nobody else can plant a
// package, a script or a link there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kestrune {

// $XDG_CACHE_HOME when it is absolute, else $HOME/.cache, followed by the application
// identifier; nothing when neither variable gives an absolute folder.
std::optional<std::filesystem::path> user_cache_root(const char* xdg_cache_home, const char* home,
                                                     const std::string& app_identifier);

// The same from this process's environment.
std::optional<std::filesystem::path> system_cache_root(const std::string& app_identifier);

// Creates dir and its missing parents (mode 0700) and makes sure dir itself is a real
// folder (not a link) owned by this user with mode 0700. Returns the system's error text.
// Implemented by the platform layer.
std::optional<std::string> ensure_private_folder(const std::filesystem::path& dir);

// Folders of the three caches under a private root.
struct CacheFolders {
    std::filesystem::path archives;  // kestrune-zip-cache
    std::filesystem::path blender;   // kestrune-blender-cache
    std::filesystem::path bridge;    // kestrune-pimbrook-bridge
};
CacheFolders cache_folders(const std::filesystem::path& root);

extern const char* const kNoCacheFolderText;

}  // namespace kestrune
