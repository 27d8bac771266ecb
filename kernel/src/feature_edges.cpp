// Feature edges in one pass over the triangles: corners welded to ids by their rounded keys,
// directed edges in an open-addressing table, and the creation order of the edges kept so the
// unmatched ones come out in the order they were first seen.
#include "kernel/feature_edges.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "kernel/point_hash.hpp"
#include "kernel/quantize.hpp"

namespace kestrune::kernel {
namespace {

// Marks a free slot in CornerIds and EdgeTable, so it can never be a corner id or an entry index.
constexpr uint32_t kEmpty = 0xFFFFFFFFu;
constexpr uint32_t kNoVertex = 0xFFFFFFFFu;
constexpr uint32_t kClosed = 0x80000000u;
// An edge entry is its first corner's number with the closed flag in the top bit.
constexpr std::size_t kMaxCorners = kClosed - 1;
// Coordinates are keyed in steps of 1/10000: 0.12344 and 0.12336 both become 1234 and weld, while
// 0.12346 becomes 1235 and does not, however close it lies.
constexpr double kKeyScale = 10000.0;

// Math.round(x * 10^4) with -0 folded into 0 and every NaN into one bit pattern.
double keyOf(double x) {
    const double k = roundHalfUp(x * kKeyScale);
    if (std::isnan(k)) return std::numeric_limits<double>::quiet_NaN();
    // Negative zero compares equal to 0 and is replaced here, because sameBits would take the two
    // zeros for different keys.
    return k == 0 ? 0.0 : k;
}

// Compares bit patterns, not values, so that a NaN key matches itself. With == the key of a
// missing vertex would never be found again. It relies on keyOf leaving one pattern for zero and
// one for NaN.
bool sameBits(const double* a, const double* b) {
    return std::bit_cast<uint64_t>(a[0]) == std::bit_cast<uint64_t>(b[0]) &&
           std::bit_cast<uint64_t>(a[1]) == std::bit_cast<uint64_t>(b[1]) &&
           std::bit_cast<uint64_t>(a[2]) == std::bit_cast<uint64_t>(b[2]);
}

// The smallest power of two, from 16 up, that is at least twice the entries: 8 entries give 16
// slots, 9 give 32. The power of two lets a mask stand in for a modulo, and the free half ends
// every probe.
std::size_t tableSize(std::size_t entries) {
    std::size_t slots = 16;
    while (slots < entries * 2) slots <<= 1;
    return slots;
}

template <typename Real>
class Mesh {
public:
    // Keeps raw pointers, so the input's arrays must outlive the mesh. The vertex count is cut to
    // the whole triples in positions, but without indices the corner count stays as declared, and
    // corners past the data read as missing.
    explicit Mesh(const FeatureEdgeInput<Real>& input)
        : p_(input.positions.data()),
          vertexCount_(std::min(input.vertexCount, input.positions.size() / 3)),
          indices_(input.indices ? input.indices->data() : nullptr),
          cornerCount_(input.indices ? input.indices->size() : input.vertexCount) {}

    std::size_t cornerCount() const { return cornerCount_; }
    std::size_t vertexCount() const { return vertexCount_; }

    // The vertex a corner reads, or kNoVertex where three.js would read undefined.
    uint32_t vertexOf(std::size_t corner) const {
        std::size_t v = corner;
        if (indices_) {
            // A corner count that is no multiple of 3 leaves a partial last triangle: with 4
            // indices, the triangle at corner 3 also asks for corners 4 and 5.
            if (corner >= cornerCount_) return kNoVertex;
            v = indices_[corner];
        }
        return v < vertexCount_ ? static_cast<uint32_t>(v) : kNoVertex;
    }

    double coord(uint32_t v, int axis) const {
        if (v == kNoVertex) return std::numeric_limits<double>::quiet_NaN();
        return static_cast<double>(p_[std::size_t{v} * 3 + axis]);
    }

    // Triangle.getNormal: (c - b) x (a - b), normalised, zero unless its squared length is > 0.
    void normal(uint32_t a, uint32_t b, uint32_t c, double* n) const {
        const double tx = coord(c, 0) - coord(b, 0), ty = coord(c, 1) - coord(b, 1),
                     tz = coord(c, 2) - coord(b, 2);
        const double ux = coord(a, 0) - coord(b, 0), uy = coord(a, 1) - coord(b, 1),
                     uz = coord(a, 2) - coord(b, 2);
        const double x = ty * uz - tz * uy, y = tz * ux - tx * uz, z = tx * uy - ty * ux;
        const double lengthSq = x * x + y * y + z * z;
        // NaN fails this test too, so a triangle with a missing corner gets the zero normal, just
        // like one without area.
        if (lengthSq > 0) {
            const double s = 1 / std::sqrt(lengthSq);
            n[0] = x * s;
            n[1] = y * s;
            n[2] = z * s;
        } else {
            n[0] = n[1] = n[2] = 0;
        }
    }

    void normalOfTriangleAt(std::size_t firstCorner, double* n) const {
        normal(vertexOf(firstCorner), vertexOf(firstCorner + 1), vertexOf(firstCorner + 2), n);
    }

    void push(std::vector<float>& out, uint32_t v) const {
        for (int axis = 0; axis < 3; ++axis) out.push_back(static_cast<float>(coord(v, axis)));
    }

private:
    const Real* p_;
    std::size_t vertexCount_;
    const uint32_t* indices_;
    std::size_t cornerCount_;
};

// One id per distinct corner key; a missing vertex has the key of an all-NaN vertex.
class CornerIds {
public:
    // The table has room for every vertex plus the missing key at no more than half full, so it
    // needs no growing.
    template <typename Real>
    explicit CornerIds(const Mesh<Real>& mesh)
        : table_(tableSize(mesh.vertexCount() + 1), kEmpty), ids_(mesh.vertexCount()) {
        // The reservation stops at 2^20 keys, as welding may leave far fewer keys than vertices;
        // beyond that the vector grows by itself.
        keys_.reserve(std::min<std::size_t>(mesh.vertexCount() + 1, std::size_t{1} << 20) * 3);
        double key[3];
        for (std::size_t v = 0; v < mesh.vertexCount(); ++v) {
            for (int axis = 0; axis < 3; ++axis) key[axis] = keyOf(mesh.coord(static_cast<uint32_t>(v), axis));
            ids_[v] = idOfKey(key);
        }
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double missing[3] = {nan, nan, nan};
        missingId_ = idOfKey(missing);
    }

    uint32_t of(uint32_t vertex) const { return vertex == kNoVertex ? missingId_ : ids_[vertex]; }

private:
    // Ids are dense and given in order of first appearance, so id i has its key at keys_[3 * i].
    // Lookup is linear probing that ends at a free slot.
    uint32_t idOfKey(const double* key) {
        const std::size_t mask = table_.size() - 1;
        std::size_t slot = hashKey3(key) & mask;
        while (table_[slot] != kEmpty) {
            if (sameBits(&keys_[std::size_t{table_[slot]} * 3], key)) return table_[slot];
            slot = (slot + 1) & mask;
        }
        const auto id = static_cast<uint32_t>(keys_.size() / 3);
        keys_.insert(keys_.end(), key, key + 3);
        table_[slot] = id;
        return id;
    }

    std::vector<uint32_t> table_;
    std::vector<double> keys_;
    std::vector<uint32_t> ids_;
    uint32_t missingId_ = 0;
};

// Directed edge (from id, to id) -> its entry; grows to stay at most half full.
class EdgeTable {
public:
    explicit EdgeTable(std::size_t expected) : slots_(tableSize(expected)) {}

    // The slot that holds `key`, or the empty slot where it would go.
    std::size_t find(uint64_t key) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = mixHash(key) & mask;
        while (slots_[slot].entry != kEmpty && slots_[slot].key != key) slot = (slot + 1) & mask;
        return slot;
    }

    uint32_t entryAt(std::size_t slot) const { return slots_[slot].entry; }

    // The slot must come from find(key) with no insertion in between, since growing moves the
    // entries, and the key must not be stored yet. In a table of 16 slots the ninth insertion
    // doubles it.
    void insertAt(std::size_t slot, uint64_t key, uint32_t entry) {
        slots_[slot] = {key, entry};
        if (++used_ * 2 > slots_.size()) grow();
    }

private:
    struct Slot {
        uint64_t key = 0;
        uint32_t entry = kEmpty;
    };

    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        // After the swap slots_ is the larger, empty table, so find() below probes with the new
        // mask.
        old.swap(slots_);
        for (const Slot& s : old) {
            if (s.entry != kEmpty) slots_[find(s.key)] = s;
        }
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// The order matters: 2 to 5 and 5 to 2 are different keys, which is how a neighbour running the
// other way is told from one running the same way.
uint64_t directed(uint32_t from, uint32_t to) { return (uint64_t{from} << 32) | to; }

template <typename Real>
FeatureEdges extract(const FeatureEdgeInput<Real>& input) {
    FeatureEdges result;
    const Mesh<Real> mesh(input);
    const std::size_t corners = mesh.cornerCount();
    // Corner numbers must stay below the flag bit. The 2 covers a partial last triangle: with 5
    // corners, the edge from corner 5 can still be stored.
    if (corners > kMaxCorners - 2) {
        result.tooLarge = true;
        return result;
    }
    const CornerIds ids(mesh);
    EdgeTable table(corners / 2 + 1);
    std::vector<uint32_t> entries;  // first corner of each stored edge, closed flag on top
    entries.reserve(corners / 2 + 1);
    std::vector<float>& out = result.positions;

    for (std::size_t first = 0; first < corners; first += 3) {
        const uint32_t v[3] = {mesh.vertexOf(first), mesh.vertexOf(first + 1), mesh.vertexOf(first + 2)};
        const uint32_t h[3] = {ids.of(v[0]), ids.of(v[1]), ids.of(v[2])};
        // A triangle with welded corners is skipped whole; it neither stores an edge nor closes a
        // neighbour's.
        if (h[0] == h[1] || h[1] == h[2] || h[2] == h[0]) continue;
        double n[3];
        mesh.normal(v[0], v[1], v[2], n);
        for (int j = 0; j < 3; ++j) {
            const int next = (j + 1) % 3;
            const std::size_t reverseSlot = table.find(directed(h[next], h[j]));
            const uint32_t sibling = table.entryAt(reverseSlot);
            // A closed sibling cannot pair again. A third triangle on the edge then stores its own
            // direction, if still free, and waits for a fourth or comes out unmatched.
            if (sibling != kEmpty && (entries[sibling] & kClosed) == 0) {
                const std::size_t siblingCorner = entries[sibling];
                double m[3];
                // Corner 7 belongs to the triangle that starts at 7 - 1 = 6.
                mesh.normalOfTriangleAt(siblingCorner - siblingCorner % 3, m);
                // The cosine falls as the angle grows, so a dot product at or below the threshold
                // is an angle at or above it.
                if (n[0] * m[0] + n[1] * m[1] + n[2] * m[2] <= input.thresholdDot) {
                    mesh.push(out, v[j]);
                    mesh.push(out, v[next]);
                }
                entries[sibling] |= kClosed;
                continue;
            }
            const uint64_t key = directed(h[j], h[next]);
            const std::size_t slot = table.find(key);
            // An edge already stored in this direction keeps its first entry, open or closed; the
            // repeat is dropped.
            if (table.entryAt(slot) != kEmpty) continue;
            // The table stores the index that the next line's push_back fills, so the two lines
            // must stay in this order.
            table.insertAt(slot, key, static_cast<uint32_t>(entries.size()));
            entries.push_back(static_cast<uint32_t>(first + j));
        }
    }

    for (const uint32_t entry : entries) {
        if (entry & kClosed) continue;
        const std::size_t start = entry - entry % 3;
        mesh.push(out, mesh.vertexOf(entry));
        // The edge from the last corner wraps round: for entry 8, start is 6 and the other end is
        // corner 6 + 3 % 3 = 6.
        mesh.push(out, mesh.vertexOf(start + (entry - start + 1) % 3));
    }
    return result;
}

}  // namespace

// The angle is in degrees; 30 gives about 0.866.
double featureEdgeThresholdDot(double thresholdAngleDeg) {
    return std::cos(thresholdAngleDeg * (std::numbers::pi / 180));
}

FeatureEdges extractFeatureEdges(const FeatureEdgeInput<float>& input) { return extract(input); }
FeatureEdges extractFeatureEdges(const FeatureEdgeInput<double>& input) { return extract(input); }

}  // namespace kestrune::kernel
