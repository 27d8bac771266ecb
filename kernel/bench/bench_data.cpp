/*
 * Loads the benchmark workloads into memory. Each complete manifest line names raw binary files,
 * which are copied straight into typed vectors without any conversion, so their byte order and
 * element type must match the host's.
 */
#include "bench_data.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kestrune::kernel::bench {
namespace {

template <typename T>
std::vector<T> readArray(const std::string& dir, const std::string& name) {
    std::vector<T> out;
    // A dash in the manifest marks an array the mesh does not have.
    if (name == "-") return out;
    // Opened at the end so that tellg() gives the file size; the seek below returns to the start
    // before reading.
    std::ifstream in(dir + "/" + name, std::ios::binary | std::ios::ate);
    if (!in) {
        std::fprintf(stderr, "benchmark data file missing: %s/%s\n", dir.c_str(), name.c_str());
        std::exit(2);
    }
    // The division drops an incomplete element at the end.
    out.resize(static_cast<std::size_t>(in.tellg()) / sizeof(T));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size() * sizeof(T)));
    return out;
}

}  // namespace

std::vector<BenchMesh> loadBenchMeshes(const std::string& dir) {
    std::ifstream manifest(dir + "/manifest.txt");
    if (!manifest) {
        std::fprintf(stderr, "no manifest.txt in %s (bench/run.js writes it)\n", dir.c_str());
        std::exit(2);
    }
    std::vector<BenchMesh> meshes;
    std::string line;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        BenchMesh m;
        std::size_t triangles;
        std::string soup, positions, indices, random_rays, axis_rays, points;
        // Lines with fewer than eight fields, such as blank ones, are skipped. The triangle count
        // is read only to reach the columns after it.
        if (!(fields >> m.name >> triangles >> soup >> positions >> indices >> random_rays >> axis_rays >> points)) continue;
        m.soup = readArray<float>(dir, soup);
        m.positions = readArray<float>(dir, positions);
        m.indices = readArray<uint32_t>(dir, indices);
        m.randomRays = readArray<double>(dir, random_rays);
        m.axisRays = readArray<double>(dir, axis_rays);
        m.points = readArray<double>(dir, points);
        meshes.push_back(std::move(m));
    }
    return meshes;
}

}  // namespace kestrune::kernel::bench
