// Construction of TriangleBvh: box-middle split on the longest axis, two-cursor partition
// of the centroids, halves when a split separates nothing, leaves of up to 8 triangles,
// depth capped at 28.
//
// The build partitions 40-byte records (centroid, bounds, triangle number) instead of an
// index array, so every pass reads memory in order, and the children's boxes are gathered
// during the partition. The resulting tree is the one the index-array form would build.
// At the end the corners are copied once in tree order, so a leaf's triangles are
// contiguous; the build scratch is released and the tree keeps only corners, order and
// the nodes actually used.
#include <algorithm>
#include <limits>

#include "kernel/triangle_bvh.hpp"

namespace kestrune::kernel {
namespace {

struct BuildRecord {
    float centroid[3];
    uint32_t tri;
    float lo[3];
    float hi[3];
};

// NaN coordinates never enter a box (comparisons with NaN are false).
struct Box {
    float lo[3] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                   std::numeric_limits<float>::infinity()};
    float hi[3] = {-std::numeric_limits<float>::infinity(),
                   -std::numeric_limits<float>::infinity(),
                   -std::numeric_limits<float>::infinity()};

    void add(const BuildRecord& r) {
        for (int a = 0; a < 3; ++a) {
            if (r.lo[a] < lo[a]) lo[a] = r.lo[a];
            if (r.hi[a] > hi[a]) hi[a] = r.hi[a];
        }
    }
    void addRange(const BuildRecord* first, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) add(first[i]);
    }
    BvhNode node() const { return {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2], 0, 0}; }
};

class Builder {
public:
    Builder(std::vector<BuildRecord>& records, std::vector<BvhNode>& nodes, int64_t capacity)
        : records_(records), nodes_(nodes), capacity_(capacity) {}

    // The node's box is already set; decides leaf or split and recurses.
    void build(int32_t node, uint32_t start, uint32_t count, int32_t depth) {
        if (count <= static_cast<uint32_t>(TriangleBvh::kLeafSize) ||
            depth >= TriangleBvh::kMaxDepth ||
            static_cast<int64_t>(nodes_.size()) + 2 >= capacity_) {
            nodes_[node].left = -static_cast<int32_t>(start) - 1;
            nodes_[node].count = static_cast<int32_t>(count);
            return;
        }
        const BvhNode& box = nodes_[node];
        const double ex = double(box.maxX) - double(box.minX);
        const double ey = double(box.maxY) - double(box.minY);
        const double ez = double(box.maxZ) - double(box.minZ);
        const int axis = (ex >= ey && ex >= ez) ? 0 : (ey >= ez ? 1 : 2);
        const double lo = axis == 0 ? box.minX : axis == 1 ? box.minY : box.minZ;
        const double hi = axis == 0 ? box.maxX : axis == 1 ? box.maxY : box.maxZ;
        const double split = (lo + hi) * 0.5;

        BuildRecord* r = records_.data();
        int64_t left = start, right = int64_t{start} + count - 1;
        Box left_box, right_box;
        while (left <= right) {
            if (double(r[left].centroid[axis]) < split) {
                left_box.add(r[left]);
                ++left;
            } else {
                std::swap(r[left], r[right]);
                right_box.add(r[right]);
                --right;
            }
        }
        uint32_t left_count = static_cast<uint32_t>(left - start);
        if (left_count == 0 || left_count == count) {
            left_count = count / 2;
            left_box = Box{};
            right_box = Box{};
            left_box.addRange(r + start, left_count);
            right_box.addRange(r + start + left_count, count - left_count);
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
    std::vector<BuildRecord>& records_;
    std::vector<BvhNode>& nodes_;
    int64_t capacity_;
};

}  // namespace

TriangleBvh::TriangleBvh(std::span<const float> soup)
    : triCount_(static_cast<uint32_t>(soup.size() / 9)) {
    const uint32_t n = triCount_;
    if (n == 0) return;

    std::vector<BuildRecord> records(n);
    Box root;
    for (uint32_t t = 0; t < n; ++t) {
        const float* v = soup.data() + std::size_t{9} * t;
        BuildRecord& r = records[t];
        for (int a = 0; a < 3; ++a) {
            // Mean in double, stored as float32, as the JavaScript form stores it.
            r.centroid[a] = static_cast<float>((double(v[a]) + double(v[3 + a]) + double(v[6 + a])) / 3.0);
            r.lo[a] = r.hi[a] = v[a];
            for (int k = 1; k < 3; ++k) {
                const float c = v[3 * k + a];
                if (c < r.lo[a] || r.lo[a] != r.lo[a]) r.lo[a] = c;
                if (c > r.hi[a] || r.hi[a] != r.hi[a]) r.hi[a] = c;
            }
        }
        r.tri = t;
        root.add(r);
    }

    // Capacity bounds the node count as max(2, 2n + 2); a binary tree over n triangles
    // uses at most 2n - 1, and with leaves of up to 8 typically about n / 2.
    const int64_t capacity = std::max<int64_t>(2, int64_t{2} * n + 2);
    nodes_.reserve(std::min<int64_t>(capacity, n / 2 + 64));
    nodes_.push_back(root.node());
    Builder(records, nodes_, capacity).build(0, 0, n, 0);
    if (nodes_.capacity() - nodes_.size() > nodes_.size() / 8) nodes_.shrink_to_fit();

    triOrder_.resize(n);
    triVerts_.resize(std::size_t{9} * n);
    for (uint32_t p = 0; p < n; ++p) {
        const uint32_t t = records[p].tri;
        triOrder_[p] = t;
        std::copy_n(soup.data() + std::size_t{9} * t, 9, triVerts_.data() + std::size_t{9} * p);
    }
}

std::optional<TriangleBvh> TriangleBvh::fromParts(std::span<const BvhNode> nodes,
                                                  std::span<const uint32_t> order,
                                                  std::span<const float> verts) {
    const std::size_t n = order.size();
    if (verts.size() != 9 * n || n > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    if (n == 0 ? !nodes.empty() : nodes.empty()) return std::nullopt;
    const auto node_count = static_cast<int64_t>(nodes.size());
    // Depth bounds the traversal stack; a child's parents all come before it.
    std::vector<int32_t> depth(nodes.size(), 0);
    for (int64_t i = 0; i < node_count; ++i) {
        const BvhNode& node = nodes[i];
        if (depth[i] > kMaxDepth) return std::nullopt;
        if (node.count > 0) {
            const int64_t start = -int64_t{node.left} - 1;
            if (start < 0 || start + node.count > static_cast<int64_t>(n)) return std::nullopt;
        } else if (node.count != 0 || node.left <= i || node.left + int64_t{1} >= node_count) {
            // Children always follow their parent, so every walk ends.
            return std::nullopt;
        } else {
            depth[node.left] = std::max(depth[node.left], depth[i] + 1);
            depth[node.left + 1] = std::max(depth[node.left + 1], depth[i] + 1);
        }
    }
    for (uint32_t t : order) {
        if (t >= n) return std::nullopt;
    }
    TriangleBvh tree;
    tree.triCount_ = static_cast<uint32_t>(n);
    tree.nodes_.assign(nodes.begin(), nodes.end());
    tree.triOrder_.assign(order.begin(), order.end());
    tree.triVerts_.assign(verts.begin(), verts.end());
    return tree;
}

std::size_t TriangleBvh::byteSize() const {
    return sizeof(*this) + triVerts_.capacity() * sizeof(float) +
           triOrder_.capacity() * sizeof(uint32_t) + nodes_.capacity() * sizeof(BvhNode);
}

}  // namespace kestrune::kernel
