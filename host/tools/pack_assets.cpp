// Packs every file of the built viewer folder into one compressed pack file.
// Usage: kestrune_pack_assets <viewer-dist-folder> <output.pack>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "src/asset_pack.hpp"

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on Windows too, where text mode would translate line
// ends and upset the comparison with an existing pack.
static std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Exits with 2 for a wrong call, 1 when the viewer is not built or the pack cannot be written, and
// 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kestrune_pack_assets <viewer-dist-folder> <output.pack>\n";
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path output = argv[2];
    if (!fs::is_regular_file(root / "index.html")) {
        std::cerr << "kestrune_pack_assets: " << root.string()
                  << "/index.html is missing; build the viewer first (npm run build)\n";
        return 1;
    }
    std::vector<kestrune::AssetFile> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        // Stored relative to the root with forward slashes, so the names do not depend on the
        // platform or the build folder.
        files.push_back({fs::relative(entry.path(), root).generic_string(), read_file(entry.path())});
    }
    // Directory iteration has no defined order; sorting gives equal input the same order in the
    // pack.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });
    const std::string pack = kestrune::write_asset_pack(files);
    // An identical pack is left untouched, so its modification time does not trigger later build
    // steps.
    if (fs::exists(output) && read_file(output) == pack) return 0;
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(pack.data(), static_cast<std::streamsize>(pack.size()));
    if (!out) {
        std::cerr << "kestrune_pack_assets: cannot write " << output.string() << "\n";
        return 1;
    }
    std::cout << "packed " << files.size() << " viewer files into " << output.string() << " ("
              << pack.size() << " bytes)\n";
    return 0;
}
