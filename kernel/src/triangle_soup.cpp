/*
 * Flattens meshes into one array of world-space triangles, nine floats each, corner after corner.
 * An upper bound on a record's triangle count comes first so that the output can be sized; the
 * append step then writes through a raw pointer and returns how many triangles it really wrote,
 * which is lower when indices are out of range. The builder places the next record by that count,
 * so dropped triangles leave no gaps, and trims the unused tail at the end.
 */
#include "kernel/triangle_soup.hpp"

namespace kestrune::kernel {
namespace {

// x' = m0 x + m4 y + m8 z + m12, and likewise for y' and z'.
inline void transformCorner(const std::array<double, 16>& m, const float* p, float* out) {
    const double x = p[0], y = p[1], z = p[2];
    out[0] = static_cast<float>(m[0] * x + m[4] * y + m[8] * z + m[12]);
    out[1] = static_cast<float>(m[1] * x + m[5] * y + m[9] * z + m[13]);
    out[2] = static_cast<float>(m[2] * x + m[6] * y + m[10] * z + m[14]);
}

}  // namespace

std::size_t soupTriangleBound(const MeshRecord& record) {
    return record.indices ? record.indices->size() / 3 : record.positions.size() / 9;
}

// The caller provides room for the full soupTriangleBound, since nothing here checks the size of
// out or triangle_numbers. The numbers map a written triangle back to its place in the record: if
// triangle 1 of 3 is skipped, they read 0, 2.
std::size_t appendTriangleSoup(const MeshRecord& record, float* out, uint32_t* triangle_numbers) {
    const std::size_t tris = soupTriangleBound(record);
    const float* p = record.positions.data();
    const auto& m = record.matrixWorld;
    if (!record.indices) {
        for (std::size_t c = 0; c < tris * 3; ++c) transformCorner(m, p + 3 * c, out + 3 * c);
        if (triangle_numbers) {
            for (std::size_t t = 0; t < tris; ++t) triangle_numbers[t] = static_cast<uint32_t>(t);
        }
        return tris;
    }
    const std::size_t vertices = record.positions.size() / 3;
    const uint32_t* idx = record.indices->data();
    std::size_t written = 0;
    for (std::size_t t = 0; t < tris; ++t, idx += 3) {
        if (idx[0] >= vertices || idx[1] >= vertices || idx[2] >= vertices) continue;
        if (triangle_numbers) triangle_numbers[written] = static_cast<uint32_t>(t);
        float* corner = out + 9 * written++;
        for (int k = 0; k < 3; ++k) transformCorner(m, p + std::size_t{3} * idx[k], corner + 3 * k);
    }
    return written;
}

std::vector<float> buildTriangleSoup(std::span<const MeshRecord> records) {
    std::size_t bound = 0;
    for (const MeshRecord& r : records) bound += soupTriangleBound(r);
    std::vector<float> soup(bound * 9);
    std::size_t tris = 0;
    for (const MeshRecord& r : records) tris += appendTriangleSoup(r, soup.data() + 9 * tris);
    if (tris != bound) {
        soup.resize(tris * 9);
        soup.shrink_to_fit();
    }
    return soup;
}

}  // namespace kestrune::kernel
