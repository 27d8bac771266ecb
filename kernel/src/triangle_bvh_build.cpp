// Construction of TriangleBvh. The triangles' box centres are sorted along a space-filling
// curve over a 1024^3 grid (one radix sort); runs of the curve in one cell of the 32^3 grid
// form clusters, and the top of the tree splits the clusters by a binned surface-area cost
// (16 bins per axis). Inside a cluster each node splits at the highest curve bit that differs
// among its triangles, a binary search over the sorted run, until a node of up to 8 triangles
// is cheaper as a leaf; triangles in one cell of the fine grid are split by the binned cost.
// Depth is capped at 28.
//
// Every pass reads the 32-byte records in order; at the end the corners are copied once in
// tree order, so a leaf's triangles are contiguous, the build scratch is released and the
// tree keeps only corners, order and the nodes actually used.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "kernel/key_sort.hpp"
#include "kernel/triangle_bvh.hpp"

namespace kestrune::kernel {
namespace {

using Vec4 = float __attribute__((vector_size(16)));

constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr int kBins = 16;
// Cost of visiting a node against testing one triangle, in the surface-area estimate.
constexpr float kNodeCost = 3.0f;

struct BuildRecord {
    float lo[3];
    uint32_t tri;
    float hi[3];
    uint32_t code;  // position of the box centre on the space-filling curve
};
static_assert(sizeof(BuildRecord) == 32);

inline Vec4 loOf(const BuildRecord& r) {
    Vec4 v;
    std::memcpy(&v, r.lo, sizeof v);
    return v;
}
inline Vec4 hiOf(const BuildRecord& r) {
    Vec4 v;
    std::memcpy(&v, r.hi, sizeof v);
    return v;
}
// The lane of the other operand where a lane compares false, so NaN never enters a bound.
inline Vec4 lower(Vec4 a, Vec4 b) { return a < b ? a : b; }
inline Vec4 higher(Vec4 a, Vec4 b) { return a > b ? a : b; }

// Twice the centre of a record's box (lane 3 meaningless).
inline Vec4 centre2(const BuildRecord& r) { return loOf(r) + hiOf(r); }

struct Bounds {
    Vec4 lo = {kInfF, kInfF, kInfF, kInfF};
    Vec4 hi = {-kInfF, -kInfF, -kInfF, -kInfF};

    void add(Vec4 l, Vec4 h) {
        lo = lower(l, lo);
        hi = higher(h, hi);
    }
    void add(const Bounds& b) { add(b.lo, b.hi); }
    // Half the surface area; 0 for an empty box.
    float halfArea() const {
        const Vec4 e = hi - lo;
        if (!(e[0] >= 0 && e[1] >= 0 && e[2] >= 0)) return 0;
        return e[0] * e[1] + e[1] * e[2] + e[2] * e[0];
    }
    BvhNode node() const { return {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2], 0, 0}; }
};

Bounds boxOf(const BuildRecord* r, uint32_t count) {
    Bounds b;
    for (uint32_t i = 0; i < count; ++i) b.add(loOf(r[i]), hiOf(r[i]));
    return b;
}

Bounds centresOf(const BuildRecord* r, uint32_t count) {
    Bounds b;
    for (uint32_t i = 0; i < count; ++i) {
        const Vec4 c = centre2(r[i]);
        b.add(c, c);
    }
    return b;
}

// Cells of a grid of `cells` steps along an axis starting at first: always within
// [0, cells), NaN included.
inline int cellOf(float c, float first, float scale, int cells) {
    const float k = (c - first) * scale;
    if (!(k < float(cells))) return cells - 1;
    return k >= 0 ? static_cast<int>(k) : 0;
}

// Steps per unit of doubled centre along the axis; 0 when the centres do not spread.
float cellScale(const Bounds& centres, int a, int cells) {
    const float extent = centres.hi[a] - centres.lo[a];
    if (!(extent > 0) || extent == kInfF) return 0;
    return float(cells) / extent;
}

// Ten bits of each of x, y, z interleaved.
uint32_t spread10(uint32_t v) {
    v = (v | (v << 16)) & 0x030000FFu;
    v = (v | (v << 8)) & 0x0300F00Fu;
    v = (v | (v << 4)) & 0x030C30C3u;
    v = (v | (v << 2)) & 0x09249249u;
    return v;
}

// A run of records sharing the leading bits of their curve position: `key` is its
// centres' middle, `box` its bounds.
struct Cluster {
    Bounds box;
    Vec4 key;
    uint32_t first;
    uint32_t count;
};

struct Split {
    int axis = -1;
    int bin = 0;  // records in bins below it go left
    float cost = kInfF;
    uint32_t leftCount = 0;
    Bounds left, right;
};

class Builder {
public:
    Builder(BuildRecord* records, const BuildRecord* sorted, std::vector<BvhNode>& nodes, int64_t capacity)
        : records_(records), sorted_(sorted), nodes_(nodes), capacity_(capacity) {}

    // The node's box is already set; splits the clusters by their surface-area cost until
    // each node holds one, whose records are then placed and split along the curve.
    void buildTop(int32_t node, Cluster* c, uint32_t m, int32_t depth) {
        if (m == 1) {
            const uint32_t start = placed_;
            place(c[0]);
            build(node, start, c[0].count, depth);
            return;
        }
        const uint32_t total = totalOf(c, m);
        if (depth >= TriangleBvh::kMaxDepth || static_cast<int64_t>(nodes_.size()) + 2 >= capacity_ ||
            total <= static_cast<uint32_t>(TriangleBvh::kLeafSize)) {
            // Few triangles left: one leaf for all of them, split along the curve if cheaper.
            const uint32_t start = placed_;
            for (uint32_t i = 0; i < m; ++i) place(c[i]);
            if (depth >= TriangleBvh::kMaxDepth || total > static_cast<uint32_t>(TriangleBvh::kLeafSize)) {
                makeLeaf(node, start, total);
            } else {
                // Back into curve order (insertion, stable) for the split along it.
                BuildRecord* r = records_ + start;
                for (uint32_t i = 1; i < total; ++i) {
                    for (uint32_t j = i; j > 0 && r[j].code < r[j - 1].code; --j) std::swap(r[j], r[j - 1]);
                }
                build(node, start, total, depth);
            }
            return;
        }
        Bounds keys;
        for (uint32_t i = 0; i < m; ++i) keys.add(c[i].key, c[i].key);
        Bounds bins[3][kBins];
        uint32_t counts[3][kBins] = {};
        float scale[3];
        for (int a = 0; a < 3; ++a) scale[a] = cellScale(keys, a, kBins);
        for (uint32_t i = 0; i < m; ++i) {
            for (int a = 0; a < 3; ++a) {
                const int b = cellOf(c[i].key[a], keys.lo[a], scale[a], kBins);
                counts[a][b] += c[i].count;
                bins[a][b].add(c[i].box);
            }
        }
        const Split split = cheapest(bins, counts, scale, total);
        uint32_t left_m = 0;
        Bounds left_box, right_box;
        if (split.axis >= 0) {
            const int a = split.axis;
            uint32_t i = 0, j = m;
            while (i < j) {
                if (cellOf(c[i].key[a], keys.lo[a], scale[a], kBins) < split.bin) {
                    ++i;
                } else {
                    std::swap(c[i], c[--j]);
                }
            }
            left_m = i;
            left_box = split.left;
            right_box = split.right;
        } else {
            left_m = m / 2;
            for (uint32_t i = 0; i < m; ++i) (i < left_m ? left_box : right_box).add(c[i].box);
        }
        const auto child = static_cast<int32_t>(nodes_.size());
        nodes_.push_back(left_box.node());
        nodes_.push_back(right_box.node());
        nodes_[node].left = child;
        nodes_[node].count = 0;
        buildTop(child, c, left_m, depth + 1);
        buildTop(child + 1, c + left_m, m - left_m, depth + 1);
    }

    // The node's box is already set; decides leaf or split and recurses.
    void build(int32_t node, uint32_t start, uint32_t count, int32_t depth) {
        if (count <= 1 || depth >= TriangleBvh::kMaxDepth ||
            static_cast<int64_t>(nodes_.size()) + 2 >= capacity_) {
            makeLeaf(node, start, count);
            return;
        }
        BuildRecord* r = records_ + start;
        Bounds left_box, right_box;
        uint32_t left_count = 0;
        const uint32_t c0 = r[0].code, c1 = r[count - 1].code;
        if (c0 != c1) {
            // The curve's highest bit that differs within the range: its records are sorted by
            // code and share every bit above it, so the bit splits them into two runs.
            const uint32_t bit = 31u - static_cast<uint32_t>(__builtin_clz(c0 ^ c1));
            uint32_t lo = 0, hi = count - 1;  // r[lo] has the bit clear, r[hi] set
            while (hi - lo > 1) {
                const uint32_t mid = lo + (hi - lo) / 2;
                ((r[mid].code >> bit) & 1u ? hi : lo) = mid;
            }
            left_count = hi;
            left_box = boxOf(r, left_count);
            right_box = boxOf(r + left_count, count - left_count);
            if (count <= static_cast<uint32_t>(TriangleBvh::kLeafSize)) {
                const BvhNode& box = nodes_[node];
                const Bounds parent{{box.minX, box.minY, box.minZ, 0}, {box.maxX, box.maxY, box.maxZ, 0}};
                const float split_cost = kNodeCost * parent.halfArea() + left_box.halfArea() * float(left_count) +
                                         right_box.halfArea() * float(count - left_count);
                if (split_cost >= float(count) * parent.halfArea()) {
                    makeLeaf(node, start, count);
                    return;
                }
            }
        } else if (count <= static_cast<uint32_t>(TriangleBvh::kLeafSize)) {
            // One cell of the curve's finest grid: as good as a single point.
            makeLeaf(node, start, count);
            return;
        } else {
            const Split split = bestSplit(r, count, centresOf(r, count));
            if (split.axis >= 0) {
                partition(r, count, split);
                left_count = split.leftCount;
                left_box = split.left;
                right_box = split.right;
            } else {
                // Every centre alike: halve the range as it stands.
                left_count = count / 2;
                left_box = boxOf(r, left_count);
                right_box = boxOf(r + left_count, count - left_count);
            }
        }

        const auto child = static_cast<int32_t>(nodes_.size());
        nodes_.push_back(left_box.node());
        nodes_.push_back(right_box.node());
        nodes_[node].left = child;
        nodes_[node].count = 0;
        build(child, start, left_count, depth + 1);
        build(child + 1, start + left_count, count - left_count, depth + 1);
    }

private:
    void makeLeaf(int32_t node, uint32_t start, uint32_t count) {
        nodes_[node].left = -static_cast<int32_t>(start) - 1;
        nodes_[node].count = static_cast<int32_t>(count);
    }

    // Moves the records of bins below the split to the front (their curve positions are all
    // equal, so any order stays sorted).
    void partition(BuildRecord* r, uint32_t count, const Split& split) const {
        const int a = split.axis;
        uint32_t i = 0, j = count;
        while (i < j) {
            if (cellOf(centre2(r[i])[a], splitFirst_, splitScale_, kBins) < split.bin) {
                ++i;
            } else {
                std::swap(r[i], r[--j]);
            }
        }
    }

    // The cheapest boundary between bins of any axis with spread; axis -1 when none
    // leaves records on both sides.
    static Split cheapest(const Bounds (&bins)[3][kBins], const uint32_t (&counts)[3][kBins],
                          const float (&scale)[3], uint32_t count) {
        Split best;
        for (int a = 0; a < 3; ++a) {
            if (!(scale[a] > 0)) continue;
            // Boxes and counts of everything right of each boundary, swept from the high end.
            Bounds right[kBins];
            uint32_t right_n[kBins];
            Bounds acc;
            uint32_t n = 0;
            for (int b = kBins - 1; b > 0; --b) {
                acc.add(bins[a][b]);
                n += counts[a][b];
                right[b] = acc;
                right_n[b] = n;
            }
            acc = Bounds{};
            n = 0;
            for (int b = 1; b < kBins; ++b) {
                acc.add(bins[a][b - 1]);
                n += counts[a][b - 1];
                if (n == 0 || n == count) continue;
                const float cost = acc.halfArea() * float(n) + right[b].halfArea() * float(right_n[b]);
                if (cost < best.cost) {
                    best.axis = a;
                    best.bin = b;
                    best.cost = cost;
                    best.leftCount = n;
                    best.left = acc;
                    best.right = right[b];
                }
            }
        }
        return best;
    }

    // The cheapest split between bins on any axis with spread; axis -1 when there is none.
    Split bestSplit(const BuildRecord* r, uint32_t count, const Bounds& centres) {
        Bounds bins[3][kBins];
        uint32_t counts[3][kBins] = {};
        float first[3], scale[3];
        bool spread = false;
        for (int a = 0; a < 3; ++a) {
            first[a] = centres.lo[a];
            scale[a] = cellScale(centres, a, kBins);
            spread = spread || scale[a] > 0;
        }
        Split best;
        if (!spread) return best;
        for (uint32_t i = 0; i < count; ++i) {
            const Vec4 lo = loOf(r[i]), hi = hiOf(r[i]);
            const Vec4 c = lo + hi;
            for (int a = 0; a < 3; ++a) {
                const int b = cellOf(c[a], first[a], scale[a], kBins);
                ++counts[a][b];
                bins[a][b].add(lo, hi);
            }
        }
        best = cheapest(bins, counts, scale, count);
        if (best.axis >= 0) {
            splitFirst_ = first[best.axis];
            splitScale_ = scale[best.axis];
        }
        return best;
    }

    static uint32_t totalOf(const Cluster* c, uint32_t m) {
        uint32_t n = 0;
        for (uint32_t i = 0; i < m; ++i) n += c[i].count;
        return n;
    }

    void place(const Cluster& c) {
        std::memcpy(records_ + placed_, sorted_ + c.first, sizeof(BuildRecord) * c.count);
        placed_ += c.count;
    }

    BuildRecord* records_;
    const BuildRecord* sorted_;
    uint32_t placed_ = 0;
    std::vector<BvhNode>& nodes_;
    int64_t capacity_;
    float splitFirst_ = 0, splitScale_ = 0;
};

}  // namespace

TriangleBvh::TriangleBvh(std::span<const float> soup)
    : triCount_(static_cast<uint32_t>(soup.size() / 9)) {
    const uint32_t n = triCount_;
    if (n == 0) return;

    // Scratch arrays left uninitialised: every element is written before it is read.
    const std::unique_ptr<BuildRecord[]> unsorted(new BuildRecord[n]);
    Bounds root, centres;
    for (uint32_t t = 0; t < n; ++t) {
        const float* v = soup.data() + std::size_t{9} * t;
        // A NaN bound takes the next corner, so a coordinate is NaN only when all three are.
        Vec4 lo = {v[0], v[1], v[2], 0}, hi = lo;
        for (int k = 1; k < 3; ++k) {
            const Vec4 c = {v[3 * k], v[3 * k + 1], v[3 * k + 2], 0};
            lo = ((c < lo) | (lo != lo)) ? c : lo;
            hi = ((c > hi) | (hi != hi)) ? c : hi;
        }
        BuildRecord& r = unsorted[t];
        std::memcpy(r.lo, &lo, sizeof r.lo);
        std::memcpy(r.hi, &hi, sizeof r.hi);
        r.tri = t;
        root.add(lo, hi);
        const Vec4 c = lo + hi;
        centres.add(c, c);
    }

    // Records in curve order: nearby triangles end up next to each other, and ranges of equal
    // leading bits are cells of an octree over the centres.
    std::vector<KeyedIndex> keyed(n);
    {
        float scale[3];
        for (int a = 0; a < 3; ++a) scale[a] = cellScale(centres, a, 1024);
        for (uint32_t t = 0; t < n; ++t) {
            const Vec4 c = centre2(unsorted[t]);
            uint32_t code = 0;
            for (int a = 0; a < 3; ++a) {
                code |= spread10(static_cast<uint32_t>(cellOf(c[a], centres.lo[a], scale[a], 1024))) << (2 - a);
            }
            unsorted[t].code = code;
            keyed[t] = {code, t};
        }
    }
    sortByKey(keyed, 30);
    const std::unique_ptr<BuildRecord[]> sorted(new BuildRecord[n]);
    for (uint32_t p = 0; p < n; ++p) sorted[p] = unsorted[keyed[p].index];
    std::vector<KeyedIndex>().swap(keyed);

    // Clusters: runs of equal leading bits, cells of a grid over the centres with about 16
    // triangles a cell (8^levels cells, 32 x 32 x 32 at most).
    int levels = 0;
    while (levels < 5 && (uint64_t{8} << (3 * levels)) * 16 <= n) ++levels;
    const int cluster_shift = 30 - 3 * levels;
    std::vector<Cluster> clusters;
    for (uint32_t p = 0; p < n;) {
        Cluster c{{}, {}, p, 0};
        Bounds mid;
        const uint32_t cell = sorted[p].code >> cluster_shift;
        for (; p < n && (sorted[p].code >> cluster_shift) == cell; ++p) {
            c.box.add(loOf(sorted[p]), hiOf(sorted[p]));
            const Vec4 centre = centre2(sorted[p]);
            mid.add(centre, centre);
        }
        c.count = p - c.first;
        c.key = (mid.lo + mid.hi) * 0.5f;
        clusters.push_back(c);
    }

    // Capacity bounds the node count as max(2, 2n + 2); a binary tree over n triangles
    // uses at most 2n - 1.
    const int64_t capacity = std::max<int64_t>(2, int64_t{2} * n + 2);
    nodes_.reserve(std::min<int64_t>(capacity, n / 2 + 64));
    nodes_.push_back(root.node());
    BuildRecord* records = unsorted.get();  // its contents are no longer needed
    Builder(records, sorted.get(), nodes_, capacity)
        .buildTop(0, clusters.data(), static_cast<uint32_t>(clusters.size()), 0);
    if (nodes_.capacity() - nodes_.size() > nodes_.size() / 8) nodes_.shrink_to_fit();

    triOrder_.resize(n);
    triVerts_.resize(std::size_t{9} * n);
    for (uint32_t p = 0; p < n; ++p) {
        const uint32_t t = records[p].tri;
        triOrder_[p] = t;
        std::copy_n(soup.data() + std::size_t{9} * t, 9, triVerts_.data() + std::size_t{9} * p);
    }
    buildWide();
}

TriangleBvh TriangleBvh::withRoom(std::size_t nodeCount, std::size_t triCount) {
    TriangleBvh tree;
    tree.triCount_ = static_cast<uint32_t>(std::min<std::size_t>(triCount, std::numeric_limits<uint32_t>::max()));
    tree.nodes_.resize(nodeCount);
    tree.triOrder_.resize(triCount);
    tree.triVerts_.resize(9 * triCount);
    return tree;
}

bool TriangleBvh::partsValid() const {
    const std::size_t n = triOrder_.size();
    if (triVerts_.size() != 9 * n || n > std::numeric_limits<uint32_t>::max()) return false;
    if (n == 0 ? !nodes_.empty() : nodes_.empty()) return false;
    const auto node_count = static_cast<int64_t>(nodes_.size());
    // Depth bounds the traversal stack; a child's parents all come before it.
    std::vector<int32_t> depth(nodes_.size(), 0);
    for (int64_t i = 0; i < node_count; ++i) {
        const BvhNode& node = nodes_[i];
        if (depth[i] > kMaxDepth) return false;
        if (node.count > 0) {
            const int64_t start = -int64_t{node.left} - 1;
            if (start < 0 || start + node.count > static_cast<int64_t>(n)) return false;
        } else if (node.count != 0 || node.left <= i || node.left + int64_t{1} >= node_count) {
            // Children always follow their parent, so every walk ends.
            return false;
        } else {
            depth[node.left] = std::max(depth[node.left], depth[i] + 1);
            depth[node.left + 1] = std::max(depth[node.left + 1], depth[i] + 1);
        }
    }
    for (uint32_t t : triOrder_) {
        if (t >= n) return false;
    }
    return true;
}

std::optional<TriangleBvh> TriangleBvh::fromParts(std::span<const BvhNode> nodes,
                                                  std::span<const uint32_t> order,
                                                  std::span<const float> verts) {
    if (verts.size() != 9 * order.size()) return std::nullopt;
    TriangleBvh tree = withRoom(nodes.size(), order.size());
    std::copy(nodes.begin(), nodes.end(), tree.nodes_.begin());
    std::copy(order.begin(), order.end(), tree.triOrder_.begin());
    std::copy(verts.begin(), verts.end(), tree.triVerts_.begin());
    if (!tree.adoptParts()) return std::nullopt;
    return tree;
}

bool TriangleBvh::adoptParts() {
    if (!partsValid()) return false;
    buildWide();
    return true;
}

std::size_t TriangleBvh::byteSize() const {
    return sizeof(*this) + triVerts_.capacity() * sizeof(float) +
           triOrder_.capacity() * sizeof(uint32_t) + nodes_.capacity() * sizeof(BvhNode) +
           wide_.capacity() * sizeof(WideNode);
}

}  // namespace kestrune::kernel
