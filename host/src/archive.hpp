// extract_archive_models: unpacks an archive into a package folder of the private cache
// (reused while the archive is unchanged, at most ten kept) and lists its model files.
// Archives are untrusted: nothing lands outside the package, links and devices are skipped,
// and the unpacked size and the entry count are capped.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc.hpp"

namespace kestrune {

struct ArchiveLimits {
    std::uint64_t max_bytes = 0;    // unpacked bytes of all entries together
    std::uint64_t max_entries = 0;  // entries of every kind, skipped ones included
};

// 20 times the archive, at least 256 MiB and at most 4 GiB; 20000 entries.
ArchiveLimits default_archive_limits(std::uint64_t archive_size);

// The entry name as a path relative to the package ("a/./b/" → "a/b"); nothing for a name
// that is empty, absolute, or has a ".." component.
std::optional<std::string> safe_entry_path(std::string_view name);

// Unpacks regular files and folders of an archive into dest (an existing empty folder).
// Returns the Russian error text on failure.
std::optional<std::string> unpack_archive(const std::string& archive_path,
                                          const std::filesystem::path& dest,
                                          const ArchiveLimits& limits);

// Model files under folder: dot-named entries and __MACOSX skipped with their contents, links
// never followed, ZIP packages and projects left out; shallowest first, then natural order.
std::vector<std::string> collect_archive_models(const std::filesystem::path& folder);

extern const char* const kNoModelsInArchiveText;

class ArchiveCache {
public:
    // root: the cache folder (created private on first use); limits: fixed caps instead of
    // default_archive_limits.
    explicit ArchiveCache(std::filesystem::path root, std::optional<ArchiveLimits> limits = std::nullopt);

    // The command: the model paths of the unpacked package, or the error text.
    CommandOutcome extract(const std::string& archive_path);

    const std::filesystem::path& root() const { return root_; }
    static constexpr std::size_t kKeptPackages = 10;

private:
    std::optional<std::vector<std::string>> unpack_into_package(const std::string& archive_path,
                                                                const std::filesystem::path& package,
                                                                std::uint64_t size, std::string& error);
    void trim(const std::filesystem::path& keep) const;

    std::filesystem::path root_;
    std::optional<ArchiveLimits> limits_;
    std::atomic<std::uint64_t> counter_{0};
    // Extractions of the same archive are serialised, so the later one reuses the package.
    std::array<std::mutex, 16> key_locks_;
};

}  // namespace kestrune
