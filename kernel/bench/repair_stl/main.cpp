// Native mesh repair of a binary STL for the repair benchmark (bench/repair/):
//   kestrune_repair_stl IN.stl OUT.stl
// reads the file, repairs it as one mesh (the kernel's repairMesh, as the worker runs it),
// writes the result as a binary STL and prints the phase times and the report as JSON.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "kernel/mesh_repair.hpp"

using namespace kestrune::kernel;

namespace {

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Reads the binary STL layout: an 80-byte header, a 4-byte triangle count, then 50 bytes per
// triangle. Returns false when the file is shorter than its count demands; extra bytes at the end
// are ignored.
bool readSoup(const char* path, std::vector<float>& soup) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    std::vector<char> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!in || bytes.size() < 84) return false;
    uint32_t count;
    std::memcpy(&count, bytes.data() + 80, 4);
    // Computed in size_t, because 50 * count no longer fits 32 bits above 85899345 triangles.
    if (bytes.size() < 84 + std::size_t{50} * count) return false;
    soup.resize(std::size_t{9} * count);
    // Skips the 12-byte normal and copies the nine vertex floats. Triangle 2 is read from byte 84
    // + 100 + 12 = 196 into soup[18] onwards.
    for (uint32_t t = 0; t < count; ++t) std::memcpy(soup.data() + 9 * std::size_t{t}, bytes.data() + 84 + 50 * std::size_t{t} + 12, 36);
    return true;
}

// Turns the indexed result back into separate triangles, three corners each, and computes the
// normals from the corner order.
bool writeStl(const char* path, const RepairOutput& out) {
    const std::size_t count = out.indices.size() / 3;
    // Zero-filled, so the header and the two attribute bytes after each record need no further
    // writing.
    std::vector<char> bytes(84 + 50 * count, 0);
    const auto n = static_cast<uint32_t>(count);
    std::memcpy(bytes.data() + 80, &n, 4);
    for (std::size_t t = 0; t < count; ++t) {
        const float* p[3];
        for (int k = 0; k < 3; ++k) p[k] = out.positions.data() + 3 * std::size_t{out.indices[3 * t + k]};
        const float u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const float v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        // The cross product fills the first three floats; the other nine start at 0 and take the
        // corners below.
        float record[12] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const float length = std::sqrt(record[0] * record[0] + record[1] * record[1] + record[2] * record[2]);
        // Scales the normal to length 1. For the corners (0,0,0), (2,0,0), (0,2,0) the cross
        // product is (0,0,4), which becomes (0,0,1). A triangle without area keeps a zero normal,
        // as dividing by 0 would give NaN.
        for (int k = 0; k < 3 && length > 0; ++k) record[k] /= length;
        for (int k = 0; k < 3; ++k) std::memcpy(record + 3 + 3 * k, p[k], 12);
        // Copies 48 of the 50 bytes; the last two stay 0.
        std::memcpy(bytes.data() + 84 + 50 * t, record, 48);
    }
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace

// Exits with 2 for a wrong call and 1 when reading or writing fails. The JSON is printed only
// after the output has been written, so a failed run leaves stdout empty.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.stl OUT.stl\n", argv[0]);
        return 2;
    }
    auto t0 = std::chrono::steady_clock::now();
    std::vector<float> soup;
    if (!readSoup(argv[1], soup)) {
        std::fprintf(stderr, "cannot read %s as a binary STL\n", argv[1]);
        return 1;
    }
    const double read_ms = msSince(t0);
    // The clock restarts before each phase, so the three times do not include one another.
    t0 = std::chrono::steady_clock::now();
    const RepairOutput out = repairMesh(RepairInput{soup, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    const double repair_ms = msSince(t0);
    t0 = std::chrono::steady_clock::now();
    if (!writeStl(argv[2], out)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    const double write_ms = msSince(t0);
    const RepairReport& r = out.report;
    // The casts make the counters match %llu whatever integer type the report uses.
    std::printf(
        "{\"readMs\":%.1f,\"repairMs\":%.1f,\"writeMs\":%.1f,\"report\":{\"weldedVertices\":%llu,"
        "\"degenerateRemoved\":%llu,\"duplicateTrisRemoved\":%llu,\"flippedNormals\":%llu,\"holesFilled\":%llu,"
        "\"addedTriangles\":%llu,\"holesLeftOpen\":%llu,\"openEdgesLeft\":%llu,\"snappedVertices\":%llu}}\n",
        read_ms, repair_ms, write_ms, static_cast<unsigned long long>(r.weldedVertices),
        static_cast<unsigned long long>(r.degenerateRemoved), static_cast<unsigned long long>(r.duplicateTrisRemoved),
        static_cast<unsigned long long>(r.flippedNormals), static_cast<unsigned long long>(r.holesFilled),
        static_cast<unsigned long long>(r.addedTriangles), static_cast<unsigned long long>(r.holesLeftOpen),
        static_cast<unsigned long long>(r.openEdgesLeft), static_cast<unsigned long long>(r.snappedVertices));
    return 0;
}
