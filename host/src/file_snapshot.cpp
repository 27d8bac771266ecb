/*
 * Reduces a path to its size and last-write time, giving nothing for a directory or when a
 * metadata query fails.
 */
#include "file_snapshot.hpp"

#include <chrono>
#include <system_error>

namespace kestrune {

std::uint64_t unix_millis(std::filesystem::file_time_type time) {
    // The file clock may count from another epoch, so the time is moved to the system clock before
    // its milliseconds are read.
    const auto system = std::chrono::file_clock::to_sys(time);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
    // A negative count cast to unsigned would wrap to a huge value.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::optional<FileSnapshot> file_snapshot(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) {
        return std::nullopt;
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    const auto time = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return FileSnapshot{size, unix_millis(time)};
}

}  // namespace kestrune
