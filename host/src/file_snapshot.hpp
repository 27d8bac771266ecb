// Size and last-write time of a file: what the watcher compares and what file metadata reports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kestrune {

struct FileSnapshot {
    std::uint64_t size = 0;
    std::uint64_t modified_ms = 0;  // milliseconds since 1970-01-01 UTC, 0 for earlier times
    bool operator==(const FileSnapshot&) const = default;
};

// Nothing when the metadata cannot be read or the path is a directory.
std::optional<FileSnapshot> file_snapshot(const std::filesystem::path& path);

// Milliseconds since 1970-01-01 UTC of a file time; 0 before that.
std::uint64_t unix_millis(std::filesystem::file_time_type time);

}  // namespace kestrune
