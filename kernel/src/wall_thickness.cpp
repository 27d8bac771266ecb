/*
 * Measures wall thickness at mesh vertices by casting a ray from just below the surface against
 * the normal, and turns the distance into a colour. Vertices are numbered globally, record after
 * record, and those whose position and normal fall into the same cell share the result of the
 * first. ThicknessMapper does this in budgeted steps with a hash cache and colours as it goes.
 * ThicknessShare measures only a range and marks repeated vertices with NaN; summarizeThickness
 * later fills these from values indexed by global number. Both take their cells, ray lengths and
 * offset from ThicknessFrame.
 */
#include "kernel/wall_thickness.hpp"

#include <algorithm>
#include <limits>

#include "kernel/heat_colors.hpp"
#include "kernel/key_sort.hpp"
#include "kernel/point_hash.hpp"
#include "kernel/quantize.hpp"
#include "kernel/world_point.hpp"

namespace kestrune::kernel {
namespace {

constexpr uint32_t kBuckets = 125;  // 5 per normal component

bool finiteTriangle(const float* v) {
    for (int i = 0; i < 9; ++i) {
        if (!std::isfinite(v[i])) return false;
    }
    return true;
}

// The soup of every record with the non-finite triangles dropped.
std::vector<float> finiteSoup(std::span<const MeshRecord> records) {
    // Survivors are moved down in place. kept never passes t, so a triangle is read before its
    // slot can be overwritten; with triangle 1 of 3 dropped, triangle 2 moves from offset 18 to 9.
    std::vector<float> soup = buildTriangleSoup(records);
    std::size_t kept = 0;
    for (std::size_t t = 0; t < soup.size() / 9; ++t) {
        if (!finiteTriangle(soup.data() + 9 * t)) continue;
        if (kept != t) std::copy_n(soup.data() + 9 * t, 9, soup.data() + 9 * kept);
        ++kept;
    }
    soup.resize(kept * 9);
    return soup;
}

// Inverse transpose of the upper 3 x 3 of a column-major matrix, row-major out; a singular
// block gives zeros (every normal then degenerates to "no thickness").
void normalMatrixOf(const std::array<double, 16>& m, double out[9]) {
    const double a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6],
                 i = m[10];
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    if (det == 0 || !std::isfinite(det)) {
        std::fill_n(out, 9, 0.0);
        return;
    }
    // The determinant's sign stays in the result: for the mirroring diag(-1, 1, 1) the outcome is
    // that same matrix, so an outward normal remains outward. Taking the absolute value would turn
    // rays out of the solid.
    const double inv = 1.0 / det;
    // (M^-1)^T = cofactor matrix / det.
    out[0] = A * inv;
    out[1] = B * inv;
    out[2] = C * inv;
    out[3] = -(b * i - c * h) * inv;
    out[4] = (a * i - c * g) * inv;
    out[5] = -(a * h - b * g) * inv;
    out[6] = (b * f - c * e) * inv;
    out[7] = -(a * f - c * d) * inv;
    out[8] = (a * e - b * d) * inv;
}

// The negated test sends NaN to 0 as well as negative values. The upper limit is compared in
// double before the cast, because converting a double that int64_t cannot hold is undefined. With
// hi = 4, a rounded 7 gives 4.
int64_t clampCell(double v, int64_t hi) {
    const double r = roundHalfUp(v);
    if (!(r > 0)) return 0;
    if (r >= static_cast<double>(hi)) return hi;
    return static_cast<int64_t>(r);
}

}  // namespace

// Negative thickness means no measurement and stays slate, as does NaN, which fails the
// comparison. With reference 2, a thickness of 0.9 gives t = 0.45, pure amber; 1.45 gives t =
// 0.725 and so (0.725 - 0.45) / 0.55 = 0.5, halfway to green; from 2 upward it is green. reference
// must be above zero.
void thicknessColor(double thickness, double reference, float* rgb) {
    static const LinearColor red = linearFromHex(0xEF4444), amber = linearFromHex(0xF59E0B),
                             green = linearFromHex(0x10B981), slate = linearFromHex(kSlateHex);
    LinearColor c = slate;
    if (thickness >= 0) {
        const double t = std::clamp(thickness / reference, 0.0, 1.0);
        c = t <= 0.45 ? mixColor(red, amber, t / 0.45) : mixColor(amber, green, (t - 0.45) / 0.55);
    }
    rgb[0] = c.r;
    rgb[1] = c.g;
    rgb[2] = c.b;
}

std::vector<float> plainVertexNormals(std::span<const float> positions,
                                      std::optional<std::span<const uint32_t>> indices) {
    const std::size_t vertices = positions.size() / 3;
    std::vector<float> sum(vertices * 3, 0.0f);
    const std::size_t tris = indices ? indices->size() / 3 : vertices / 3;
    const float* p = positions.data();
    for (std::size_t t = 0; t < tris; ++t) {
        std::size_t v[3] = {3 * t, 3 * t + 1, 3 * t + 2};
        if (indices) {
            for (int k = 0; k < 3; ++k) v[k] = (*indices)[3 * t + k];
            if (v[0] >= vertices || v[1] >= vertices || v[2] >= vertices) continue;
        }
        const float* a = p + 3 * v[0];
        const float* b = p + 3 * v[1];
        const float* c = p + 3 * v[2];
        // (C - B) x (A - B), as three.js forms the face normal.
        const float cbx = c[0] - b[0], cby = c[1] - b[1], cbz = c[2] - b[2];
        const float abx = a[0] - b[0], aby = a[1] - b[1], abz = a[2] - b[2];
        // The face normal is left unnormalised: its length is twice the triangle's area, so larger
        // faces weigh more in the sum at a shared vertex.
        const float nx = cby * abz - cbz * aby, ny = cbz * abx - cbx * abz, nz = cbx * aby - cby * abx;
        for (std::size_t corner : v) {
            sum[3 * corner] += nx;
            sum[3 * corner + 1] += ny;
            sum[3 * corner + 2] += nz;
        }
    }
    for (std::size_t i = 0; i < vertices; ++i) {
        float* n = sum.data() + 3 * i;
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A vertex that no triangle uses keeps a zero normal instead of being divided by zero.
        // ThicknessVertices::at rejects it later by its length.
        if (len > 0) {
            n[0] /= len;
            n[1] /= len;
            n[2] /= len;
        }
    }
    return sum;
}

ThicknessFrame::ThicknessFrame(std::span<const float> finiteSoup, uint64_t vertices, double diagonal) {
    FiniteBox box;
    for (std::size_t c = 0; c + 2 < finiteSoup.size(); c += 3) {
        box.add({finiteSoup[c], finiteSoup[c + 1], finiteSoup[c + 2]});
    }
    if (!box.empty()) std::copy_n(box.lo, 3, min);
    // fmax passes over a NaN operand, so an unusable diagonal from the caller falls back to the
    // box, and the floor keeps the later divisions finite. For d = 10 the constants come out as
    // reference 0.8, offset 0.001 and maxLength 15.
    const double d = std::fmax(std::fmax(box.diagonal(), diagonal), 1e-6);
    constants.diagonal = d;
    constants.grid = vertices > 180000 ? 128 : 256;
    constants.reference = std::max(0.08 * d, 0.001);
    constants.offset = std::max(d * 1e-4, 1e-5);
    constants.maxLength = 1.5 * d;
}

// Position cells are the high digits and the normal's bucket the low one. A component from -1 to 1
// maps to 0 to 4, so the normal (0, 0, 1) gives buckets 2, 2, 4 and b = (2 * 5 + 2) * 5 + 4 = 64.
// Points outside the soup's box, such as vertices without triangles, clamp to the border cells.
// With grid 256 the largest key is 256^3 * 125 - 1 = 2097151999, which fits in 32 bits.
uint64_t ThicknessFrame::key(const double p[3], const double n[3]) const {
    const double scale = (constants.grid - 1) / constants.diagonal;
    const int64_t hi = constants.grid - 1;
    const auto cx = static_cast<uint64_t>(clampCell((p[0] - min[0]) * scale, hi));
    const auto cy = static_cast<uint64_t>(clampCell((p[1] - min[1]) * scale, hi));
    const auto cz = static_cast<uint64_t>(clampCell((p[2] - min[2]) * scale, hi));
    const auto bucket = [](double c) { return static_cast<uint64_t>(clampCell((c + 1) * 2, 4)); };
    const uint64_t b = (bucket(n[0]) * 5 + bucket(n[1])) * 5 + bucket(n[2]);
    return ((cx * constants.grid + cy) * constants.grid + cz) * kBuckets + b;
}

// The ray starts offset below the surface so that it does not hit the face it leaves from, and the
// offset is added back afterwards: with 0.001, a hit at 1.999 reports 2. No hit within maxLength
// gives -1. n must have unit length for the distances to hold.
float ThicknessFrame::cast(const TriangleBvh& tree, const double p[3], const double n[3]) const {
    const double hit = tree.raycastDist(p[0] - constants.offset * n[0], p[1] - constants.offset * n[1],
                                        p[2] - constants.offset * n[2], -n[0], -n[1], -n[2], constants.maxLength);
    return hit >= 0 ? static_cast<float>(hit + constants.offset) : -1.0f;
}

ThicknessVertices::ThicknessVertices(std::span<const MeshRecord> records,
                                     std::span<const std::optional<std::span<const float>>> normals)
    : records_(records), normalsIn_(normals) {
    for (const MeshRecord& r : records) {
        recordStart_.push_back(total_);
        total_ += r.positions.size() / 3;
    }
}

// Needs global < total(). Records with 5, 0 and 3 vertices start at 0, 5, 5; for global 5
// upper_bound goes past both fives, so the answer is record 2 and the empty record is passed over.
std::size_t ThicknessVertices::recordOf(uint64_t global) const {
    return static_cast<std::size_t>(
        std::upper_bound(recordStart_.begin(), recordStart_.end(), global) - recordStart_.begin() - 1);
}

// Only the current record's normals and matrix are held. Ascending global numbers therefore
// prepare a record once, while jumping between records repeats that work at each switch. Supplied
// normals count only if they cover all the record's vertices.
void ThicknessVertices::enter(std::size_t record) {
    if (record == record_) return;
    record_ = record;
    const MeshRecord& r = records_[record];
    const std::size_t vertices = r.positions.size() / 3;
    const bool given = record < normalsIn_.size() && normalsIn_[record] && normalsIn_[record]->size() >= vertices * 3;
    if (given) {
        normals_.assign(normalsIn_[record]->begin(), normalsIn_[record]->begin() + vertices * 3);
    } else {
        normals_ = plainVertexNormals(r.positions, r.indices);
    }
    normalMatrixOf(r.matrixWorld, normalMatrix_);
}

// On false, p is untouched and n holds an unnormalised vector, so callers must use neither. The
// normal is normalised only after the length test, which also catches the zeros of a singular
// matrix.
bool ThicknessVertices::at(uint64_t global, double p[3], double n[3]) {
    const std::size_t record = recordOf(global);
    enter(record);
    const MeshRecord& r = records_[record];
    const std::size_t v = static_cast<std::size_t>(global - recordStart_[record]);
    const WorldPoint w = toWorld(r.matrixWorld, r.positions.data() + 3 * v);
    const float* ln = normals_.data() + 3 * v;
    const double* nm = normalMatrix_;
    n[0] = nm[0] * ln[0] + nm[1] * ln[1] + nm[2] * ln[2];
    n[1] = nm[3] * ln[0] + nm[4] * ln[1] + nm[5] * ln[2];
    n[2] = nm[6] * ln[0] + nm[7] * ln[1] + nm[8] * ln[2];
    const double len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    if (!isFinitePoint(w) || !std::isfinite(len2) || len2 < 1e-12) return false;
    const double inv = 1.0 / std::sqrt(len2);
    for (int a = 0; a < 3; ++a) n[a] *= inv;
    p[0] = w.x;
    p[1] = w.y;
    p[2] = w.z;
    return true;
}

std::vector<float> thicknessSoup(std::span<const MeshRecord> records) { return finiteSoup(records); }

std::vector<uint32_t> thicknessCells(std::span<const MeshRecord> records,
                                     std::span<const std::optional<std::span<const float>>> normals,
                                     double diagonal, std::vector<std::vector<float>>* madeNormals) {
    // Records without usable normals get their plain vertex normals here, once.
    std::vector<std::vector<float>> made(records.size());
    std::vector<std::optional<std::span<const float>>> used(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::size_t vertices = records[i].positions.size() / 3;
        if (i < normals.size() && normals[i] && normals[i]->size() >= vertices * 3) {
            used[i] = normals[i];
        } else {
            made[i] = plainVertexNormals(records[i].positions, records[i].indices);
            used[i] = std::span<const float>(made[i]);
        }
    }
    ThicknessVertices vertices(records, used);
    const ThicknessFrame frame(finiteSoup(records), vertices.total(), diagonal);
    std::vector<uint64_t> keys(vertices.total(), 0);
    std::vector<uint8_t> skip(vertices.total(), 0);
    for (uint64_t g = 0; g < vertices.total(); ++g) {
        double p[3], n[3];
        if (vertices.at(g, p, n)) keys[g] = frame.key(p, n);
        else skip[g] = 1;
    }
    if (madeNormals) *madeNormals = std::move(made);
    return firstOfEqualKeys(keys, skip, 32);
}

// frame_ reads bvh_ and vertices_, so both must be declared before it in the class: members are
// initialised in declaration order, whatever the order of this list.
ThicknessMapper::ThicknessMapper(std::span<const MeshRecord> records,
                                 std::span<const std::optional<std::span<const float>>> normals,
                                 double diagonal)
    : records_(records), vertices_(records, normals), bvh_(finiteSoup(records)),
      frame_(bvh_.triVerts(), vertices_.total(), diagonal), colors_(records.size()) {
    for (std::size_t i = 0; i < records.size(); ++i) colors_[i].assign(records[i].positions.size() / 3 * 3, 0.0f);
    cacheKeys_.assign(4096, 0);
    cacheValues_.assign(4096, 0);
}

float ThicknessMapper::thicknessAt(const double p[3], const double n[3]) {
    // Keys are stored plus one because 0 marks an empty slot. Probing is linear with a mask, which
    // requires a power-of-two table size. A miss of -1 is cached too, so a cell whose ray hit
    // nothing is not cast again.
    const uint64_t stored = frame_.key(p, n) + 1;
    std::size_t mask = cacheKeys_.size() - 1;
    std::size_t slot = mixHash(stored) & mask;
    while (cacheKeys_[slot] != 0) {
        if (cacheKeys_[slot] == stored) return cacheValues_[slot];
        slot = (slot + 1) & mask;
    }
    const float value = frame_.cast(bvh_, p, n);
    if (value > 0 && value < minThickness_) minThickness_ = value;
    cacheKeys_[slot] = stored;
    cacheValues_[slot] = value;
    // The table grows once more than half full, at the 2049th entry of 4096, so probing always
    // meets an empty slot. slot is not used afterwards, as growth may move entries.
    if (++cacheCount_ * 2 > cacheKeys_.size()) growKeyedTable(cacheKeys_, cacheValues_);
    return value;
}

// Returns true while vertices remain. The end is tested before the budget: 10 vertices with a
// budget of 5 give true, then false. Cached vertices use up budget as well.
bool ThicknessMapper::step(uint64_t budget) {
    for (uint64_t done_now = 0; done_ < vertices_.total(); ++done_now) {
        if (done_now >= budget) return true;
        const uint64_t g = done_++;
        double p[3], n[3];
        const double thickness = vertices_.at(g, p, n) ? thicknessAt(p, n) : -1;
        const std::size_t record = vertices_.recordOf(g);
        thicknessColor(thickness, frame_.constants.reference,
                       colors_[record].data() + 3 * (g - vertices_.recordStart(record)));
    }
    return false;
}

ThicknessShare::ThicknessShare(std::span<const MeshRecord> records,
                               std::span<const std::optional<std::span<const float>>> normals,
                               double diagonal, TriangleBvh tree, std::span<const uint32_t> cells)
    : vertices_(records, normals), bvh_(std::move(tree)), frame_(bvh_.triVerts(), vertices_.total(), diagonal) {
    // Supplied cells are accepted only if there is one per vertex and none points to a later
    // vertex. summarizeThickness relies on that order; anything else makes the cells be computed
    // anew.
    bool given = cells.size() == vertices_.total();
    for (std::size_t g = 0; given && g < cells.size(); ++g) given = cells[g] <= g;
    if (given) firstOfKey_.assign(cells.begin(), cells.end());
    else firstOfKey_ = thicknessCells(records, normals, diagonal);
}

// Clamping end before first keeps first_ <= end_, so the size cannot wrap around. With 100
// vertices, 90 to 120 becomes 90 to 100, and 130 to 140 becomes an empty range.
void ThicknessShare::measureRange(uint64_t first, uint64_t end) {
    end_ = std::min(end, vertices_.total());
    first_ = next_ = std::min(first, end_);
    values_.assign(end_ - first_, 0);
}

bool ThicknessShare::step(uint64_t budget) {
    for (uint64_t done_now = 0; next_ < end_; ++done_now) {
        if (done_now >= budget) return true;
        const uint64_t g = next_++;
        float& out = values_[g - first_];
        double p[3], n[3];
        if (firstOfKey_[g] != g) {
            // NaN says that the value belongs to an earlier vertex, possibly outside this range;
            // -1 says that this vertex has no thickness.
            out = std::numeric_limits<float>::quiet_NaN();
        } else {
            out = vertices_.at(g, p, n) ? frame_.cast(bvh_, p, n) : -1.0f;
        }
    }
    return false;
}

ThicknessSummary summarizeThickness(std::span<const float> values, std::span<const uint32_t> firstOfKey,
                                    std::span<const std::size_t> recordVertices, double reference) {
    ThicknessSummary out;
    out.reference = reference;
    std::vector<float> all(values.begin(), values.end());
    double least = INFINITY;
    for (std::size_t g = 0; g < all.size(); ++g) {
        // One forward pass is enough, since the source lies before g and is already final. Cells
        // 0, 1, 0 with values 0.5, -1, NaN become 0.5, -1, 0.5. NaN and -1 both fail the > 0 test,
        // so neither can become the minimum.
        if (g < firstOfKey.size() && firstOfKey[g] < g) all[g] = all[firstOfKey[g]];
        if (all[g] > 0 && all[g] < least) least = all[g];
    }
    out.minThickness = least == INFINITY ? 0 : least;
    // g runs on across records, so recordVertices must follow the order of the global numbering.
    // If the values run out early, the remaining colours stay 0.
    std::size_t g = 0;
    for (const std::size_t vertices : recordVertices) {
        std::vector<float>& colors = out.colors.emplace_back(vertices * 3, 0.0f);
        for (std::size_t v = 0; v < vertices && g < all.size(); ++v, ++g) {
            thicknessColor(all[g], reference, colors.data() + 3 * v);
        }
    }
    return out;
}

}  // namespace kestrune::kernel
