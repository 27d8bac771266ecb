/*
 * Unpacks the facet records of a binary STL into nine floats and nine signed normal bytes per
 * triangle, its three corners sharing one normal. In the same pass it accumulates the bounding
 * box, area, signed volume and the counts of replaced and opposed normals. The totals are loaded
 * from the caller's StlFacetSums and stored back at the end, so a mesh can be parsed in successive
 * runs through one object. The small helpers fix how NaN, signed zero and halves come out.
 */
#include "kernel/binary_stl.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace kestrune::kernel {

static_assert(std::endian::native == std::endian::little, "STL facets are read as they lie in memory");

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Math.min and Math.max: not a number wins, and -0 counts as below +0 (WebAssembly's own min
// and max instructions do exactly that).
#if defined(__wasm__)
inline double jsMin(double a, double b) { return __builtin_wasm_min_f64(a, b); }
inline double jsMax(double a, double b) { return __builtin_wasm_max_f64(a, b); }
#else
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline double jsMin(double a, double b) {
    if (a != a || b != b) return kNaN;
    // Equal values can differ only as zeros, so the sign bit decides: for 0 and -0 this gives -0.
    if (a == b) return std::signbit(a) ? a : b;
    return a < b ? a : b;
}

inline double jsMax(double a, double b) {
    if (a != a || b != b) return kNaN;
    if (a == b) return std::signbit(a) ? b : a;
    return a > b ? a : b;
}
#endif

// Math.round(Math.max(-1, Math.min(1, x)) * 127) stored into an Int8Array: halves round up, not
// a number becomes 0.
inline int8_t toInt8(double x) {
    if (!(x == x)) return 0;
    const double v = x >= 1 ? 127 : x <= -1 ? -127 : x * 127;
    // Floor plus a half test sends -63.5 to -64 and then up to -63, where std::round would give
    // -64.
    double r = std::floor(v);
    if (v - r >= 0.5) r += 1;
    return static_cast<int8_t>(r);
}

// Copied bytewise because 50-byte facet records leave floats off four-byte boundaries.
inline float floatAt(const uint8_t* p) {
    float x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

}  // namespace

// An inverted box lets the first corner set both bounds; with no facets it stays inverted.
StlFacetSums::StlFacetSums() : min{kInf, kInf, kInf}, max{-kInf, -kInf, -kInf} {}

void parseStlFacets(const uint8_t* bytes, std::size_t count, float* positions, int8_t* normals,
                    StlFacetSums& sums) {
    double minX = sums.min[0], minY = sums.min[1], minZ = sums.min[2];
    double maxX = sums.max[0], maxY = sums.max[1], maxZ = sums.max[2];
    double area = sums.area, volume = sums.signedVolume;
    uint32_t fixed = sums.fixedNormals;
    uint32_t flipped = sums.flippedNormals;
    for (std::size_t f = 0; f < count; ++f) {
        const uint8_t* at = bytes + f * kStlFacetBytes;
        float* p = positions + 9 * f;
        float c[9];
        for (int k = 0; k < 9; ++k) c[k] = floatAt(at + 12 + 4 * k);
        for (int k = 0; k < 9; ++k) p[k] = c[k];
        const double ax = c[0], ay = c[1], az = c[2];
        const double bx = c[3], by = c[4], bz = c[5];
        const double cx = c[6], cy = c[7], cz = c[8];
        // One NaN coordinate turns that axis's bounds NaN for the rest of the mesh.
        minX = jsMin(jsMin(jsMin(minX, ax), bx), cx);
        maxX = jsMax(jsMax(jsMax(maxX, ax), bx), cx);
        minY = jsMin(jsMin(jsMin(minY, ay), by), cy);
        maxY = jsMax(jsMax(jsMax(maxY, ay), by), cy);
        minZ = jsMin(jsMin(jsMin(minZ, az), bz), cz);
        maxZ = jsMax(jsMax(jsMax(maxZ, az), bz), cz);
        const double ux = bx - ax, uy = by - ay, uz = bz - az;
        const double vx = cx - ax, vy = cy - ay, vz = cz - az;
        const double gx = uy * vz - uz * vy, gy = uz * vx - ux * vz, gz = ux * vy - uy * vx;
        const double doubleArea = std::sqrt(gx * gx + gy * gy + gz * gz);
        area += doubleArea / 2;
        // Signed tetrahedron from the origin: corners (1,0,0), (0,1,0), (0,0,1) add 1/6, and the
        // reverse winding subtracts it.
        volume += (ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx)) / 6;
        double nx = floatAt(at), ny = floatAt(at + 4), nz = floatAt(at + 8);
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        // Negated so that a NaN length also takes the replacement branch.
        if (!(length > 0.5 && length < 1.5)) {
            ++fixed;
            // A zero-area facet divides by 1 and stores a zero normal instead of dividing by zero.
            const double g = doubleArea > 0 && std::isfinite(doubleArea) ? doubleArea : 1;
            nx = gx / g;
            ny = gy / g;
            nz = gz / g;
        } else if (nx * gx + ny * gy + nz * gz < 0) {
            // Only counted: the file's normal is still the one stored.
            ++flipped;
        }
        const int8_t ix = toInt8(nx), iy = toInt8(ny), iz = toInt8(nz);
        int8_t* n = normals + 9 * f;
        for (int k = 0; k < 9; k += 3) {
            n[k] = ix;
            n[k + 1] = iy;
            n[k + 2] = iz;
        }
    }
    sums.min[0] = minX, sums.min[1] = minY, sums.min[2] = minZ;
    sums.max[0] = maxX, sums.max[1] = maxY, sums.max[2] = maxZ;
    sums.area = area;
    sums.signedVolume = volume;
    sums.fixedNormals = fixed;
    sums.flippedNormals = flipped;
}

}  // namespace kestrune::kernel
