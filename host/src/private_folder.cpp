/*
 * Decides where the host's caches belong without touching the disk. user_cache_root applies the
 * rule to the values it is given, system_cache_root feeds it the environment, and cache_folders
 * derives the single folders from the chosen root.
 */
#include "private_folder.hpp"

#include <cstdlib>

namespace kestrune {

const char* const kNoCacheFolderText =
    "Не удалось определить папку кэша пользователя (не заданы XDG_CACHE_HOME и HOME)";

std::optional<std::filesystem::path> user_cache_root(const char* xdg_cache_home, const char* home,
                                                     const std::string& app_identifier) {
    // A null, empty or relative value fails this test alike, and HOME is tried next.
    if (xdg_cache_home && xdg_cache_home[0] == '/') {
        return std::filesystem::path(xdg_cache_home) / app_identifier;
    }
    if (home && home[0] == '/') return std::filesystem::path(home) / ".cache" / app_identifier;
    return std::nullopt;
}

std::optional<std::filesystem::path> system_cache_root(const std::string& app_identifier) {
    return user_cache_root(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"), app_identifier);
}

CacheFolders cache_folders(const std::filesystem::path& root) {
    return {root / "kestrune-zip-cache", root / "kestrune-blender-cache",
            root / "kestrune-pimbrook-bridge"};
}

}  // namespace kestrune
