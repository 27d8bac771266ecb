// Keys shared by the mesh operations: the quantisation grid that merges nearby points,
// edge keys for vertex pairs, and the rounding both use. The arithmetic follows the
// viewer's JavaScript exactly (doubles, Math.round ties towards +infinity), so the
// native, WebAssembly and JavaScript paths produce the same keys.
#pragma once

#include <cmath>
#include <cstdint>

namespace kestrune::kernel {

// Math.round: nearest integer, ties towards +infinity (-2.5 -> -2, 2.5 -> 3).
// floor(x + 0.5) is wrong for 0.49999999999999994, hence the exact remainder test.
inline double roundHalfUp(double x) {
    const double down = std::floor(x);
    return x - down >= 0.5 ? down + 1.0 : down;
}

inline constexpr uint32_t kGridCellsPerAxis = 131072;  // 2^17
inline constexpr double kGridResolution = 100000.0;
// Key given to a point with a NaN coordinate: one past every real cell key (2^51).
inline constexpr uint64_t kNonFiniteCellKey = uint64_t{1} << 51;

// Grid over an operation's bounding box: cell = round((p - min) * 100000 / D) per axis,
// clamped to 0 .. 131071, where D is the box diagonal (never below 1e-6, or below a
// larger floor the operation asks for).
struct QuantGrid {
    double minX, minY, minZ;
    double diagonal;

    // A NaN diagonal falls back to the floor instead of turning every cell into NaN.
    QuantGrid(double min_x, double min_y, double min_z, double box_diagonal,
              double diagonal_floor = 1e-6)
        : minX(min_x),
          minY(min_y),
          minZ(min_z),
          diagonal(std::fmax(std::fmax(box_diagonal, diagonal_floor), 1e-6)) {}

    // Clamps like Math.min(131071, Math.max(0, c)); NaN yields -1 (no cell).
    int64_t axisCell(double p, double min) const {
        const double c = roundHalfUp((p - min) * kGridResolution / diagonal);
        if (std::isnan(c)) return -1;
        if (c <= 0) return 0;
        if (c >= kGridCellsPerAxis - 1) return kGridCellsPerAxis - 1;
        return static_cast<int64_t>(c);
    }

    // (X * 131072 + Y) * 131072 + Z, below 2^51 and exact in a double.
    uint64_t cellKey(double x, double y, double z) const {
        const int64_t cx = axisCell(x, minX), cy = axisCell(y, minY), cz = axisCell(z, minZ);
        if (cx < 0 || cy < 0 || cz < 0) return kNonFiniteCellKey;
        return (static_cast<uint64_t>(cx) * kGridCellsPerAxis + static_cast<uint64_t>(cy)) *
                   kGridCellsPerAxis +
               static_cast<uint64_t>(cz);
    }
};

// The cells of points inside one box numbered densely: (X * ny + Y) * nz + Z, where nx, ny
// and nz are the cells the box spans per axis. Equal numbers mean equal cells, as with
// cellKey, but in fewer bits (below 2^48 for any box measured by its own diagonal), so a
// radix sort by them needs fewer passes. Only for finite points inside the box.
struct DenseCells {
    uint64_t ny = 1, nz = 1;
    int bits = 1;  // every number is below 2^bits

    DenseCells(const QuantGrid& grid, const double hi[3], bool empty) {
        if (empty) return;
        const auto span = [&](double h, double lo) { return static_cast<uint64_t>(grid.axisCell(h, lo)) + 1; };
        const uint64_t nx = span(hi[0], grid.minX);
        ny = span(hi[1], grid.minY);
        nz = span(hi[2], grid.minZ);
        const uint64_t top = nx * ny * nz - 1;
        while (bits < 64 && (top >> bits) != 0) ++bits;
    }

    uint64_t key(const QuantGrid& grid, double x, double y, double z) const {
        const auto cx = static_cast<uint64_t>(grid.axisCell(x, grid.minX));
        const auto cy = static_cast<uint64_t>(grid.axisCell(y, grid.minY));
        const auto cz = static_cast<uint64_t>(grid.axisCell(z, grid.minZ));
        return (cx * ny + cy) * nz + cz;
    }
};

// Edge keys are lo * 2^26 + hi; they are unique only while every vertex number is below
// this limit, so an operation must refuse larger meshes rather than merge distinct edges.
inline constexpr uint32_t kMaxEdgeKeyVertices = 67108864;  // 2^26

inline uint64_t edgeKey(uint32_t a, uint32_t b) {
    const uint32_t lo = a < b ? a : b, hi = a < b ? b : a;
    return static_cast<uint64_t>(lo) * kMaxEdgeKeyVertices + hi;
}

}  // namespace kestrune::kernel
