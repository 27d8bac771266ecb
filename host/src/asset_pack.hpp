// The viewer's built files packed into one compressed blob that is linked into the
// executable, and the app-scheme handler that serves them.
//
// Layout (little-endian): "KSTPACK1", u32 count, then per file: u32 path length, path bytes,
// u32 raw size, u32 stored size, stored bytes (zlib stream).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell.hpp"

namespace kestrune {

struct AssetFile {
    std::string path;  // relative, '/'-separated, e.g. "assets/main-1a2b.js"
    std::string content;
};

// Builds a pack from files (used by the build-time packer and by tests).
std::string write_asset_pack(const std::vector<AssetFile>& files);

class AssetPack {
public:
    // Indexes a pack without copying it; the bytes must outlive the pack.
    static std::optional<AssetPack> open(std::string_view bytes);
    // The decompressed content of a file, or nothing when it is not in the pack.
    std::optional<std::string> read(std::string_view path) const;
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::uint32_t raw_size;
        std::string_view stored;
    };
    std::map<std::string, Entry, std::less<>> entries_;
};

// Content-Type for a served viewer file, by its extension.
std::string asset_content_type(std::string_view path);

// Serves GET/HEAD of the app scheme: "/" is index.html; the query is ignored.
SchemeResponse serve_asset(const AssetPack& pack, const SchemeRequest& request);

}  // namespace kestrune
