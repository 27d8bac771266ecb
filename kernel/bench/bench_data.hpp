// The benchmark workloads written by bench/run.js: one manifest line per mesh,
//   <name> <triangles> <soup.f32> <positions.f32 | -> <indices.u32 | -> <random-rays.f64>
//   <axis-rays.f64> <points.f64>
// with rays as 6 doubles (origin, unit direction) and points as 3 doubles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrune::kernel::bench {

struct BenchMesh {
    std::string name;
    std::vector<float> soup;
    std::vector<float> positions;  // empty for soups without an indexed form
    std::vector<uint32_t> indices;
    std::vector<double> randomRays, axisRays, points;
};

// Reads every mesh of the manifest in dir; exits with a message when a file is missing.
std::vector<BenchMesh> loadBenchMeshes(const std::string& dir);

}  // namespace kestrune::kernel::bench
