// The commands of the conversion bridges and of the file-manager entry: archives, Blender,
// the sibling applications and "Open with". Long work runs on the blocking pool.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "archive.hpp"
#include "blender.hpp"
#include "ipc.hpp"
#include "jobs.hpp"
#include "shell_menu.hpp"
#include "suite.hpp"

namespace kestrune {

struct Bridges {
    // cache_root: the private per-user cache folder, nothing when it cannot be determined.
    Bridges(std::optional<std::filesystem::path> cache_root, BlenderSearch blender, SuiteSearch suite,
            std::optional<std::filesystem::path> data_home, std::string exe, ProcessRunner& processes);

    bool has_cache;
    ArchiveCache archives;
    BlenderBridge blender;
    SuiteBridge suite;
    ShellMenu shell_menu;
};

// Bridges of this machine: the caches under $XDG_CACHE_HOME, Blender and the applications
// found as the environment says, the entry under $XDG_DATA_HOME starting this program.
std::unique_ptr<Bridges> system_bridges();

void register_bridge_commands(CommandTable& table, BlockingPool& pool, Bridges& bridges);

}  // namespace kestrune
