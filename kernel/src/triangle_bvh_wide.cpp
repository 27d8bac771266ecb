// The four-wide form of TriangleBvh's binary tree: each wide node takes a binary inner node's
// children and opens the largest inner ones among them until it holds four, so a walk reads
// about half as many nodes, one cache line each. The children's boxes are rounded outward
// onto a grid of 255 power-of-two steps over their joint bounds, checked in the arithmetic the
// walk uses; nodes are laid out depth-first, a node's first child right after it.
#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/triangle_bvh.hpp"

namespace kestrune::kernel {
namespace {

float halfArea(const BvhNode& n) {
    const float x = n.maxX - n.minX, y = n.maxY - n.minY, z = n.maxZ - n.minZ;
    if (!(x >= 0 && y >= 0 && z >= 0)) return 0;
    return x * y + y * z + z * x;
}

class Widener {
public:
    Widener(const std::vector<BvhNode>& nodes, std::vector<WideNode>& wide) : nodes_(nodes), wide_(wide) {}

    // A wide node over the given binary nodes (one or two to start with); returns its number.
    int32_t make(const int32_t* first, int32_t n) {
        int32_t kids[4];
        for (int32_t k = 0; k < n; ++k) kids[k] = first[k];
        while (n < 4) {
            int32_t open = -1;
            float area = -1;
            for (int32_t k = 0; k < n; ++k) {
                const BvhNode& b = nodes_[kids[k]];
                if (b.count == 0 && halfArea(b) > area) {
                    area = halfArea(b);
                    open = k;
                }
            }
            if (open < 0) break;
            const int32_t left = nodes_[kids[open]].left;
            for (int32_t k = n; k > open + 1; --k) kids[k] = kids[k - 1];
            kids[open] = left;
            kids[open + 1] = left + 1;
            ++n;
        }
        const auto self = static_cast<int32_t>(wide_.size());
        wide_.push_back(WideNode{});
        fill(wide_[self], kids, n);
        for (int32_t k = 0; k < n; ++k) {
            const BvhNode& b = nodes_[kids[k]];
            if (b.count != 0) continue;
            const int32_t pair[2] = {b.left, b.left + 1};
            const int32_t child = make(pair, 2);
            wide_[self].child[k] = child;
        }
        return self;
    }

private:
    static float lowOf(const BvhNode& b, int a) { return a == 0 ? b.minX : a == 1 ? b.minY : b.minZ; }
    static float highOf(const BvhNode& b, int a) { return a == 0 ? b.maxX : a == 1 ? b.maxY : b.maxZ; }

    // The children's references and their boxes rounded outward onto the node's grid.
    void fill(WideNode& w, const int32_t* kids, int32_t n) const {
        for (int32_t k = 0; k < 4; ++k) {
            if (k >= n) {
                w.child[k] = 0;
                w.count[k] = WideNode::kUnused;
                continue;
            }
            const BvhNode& b = nodes_[kids[k]];
            if (b.count >= WideNode::kBinaryLeaf) {
                w.child[k] = kids[k];
                w.count[k] = WideNode::kBinaryLeaf;
            } else {
                w.child[k] = b.left;
                w.count[k] = static_cast<uint16_t>(b.count);
            }
        }
        for (int a = 0; a < 3; ++a) {
            float low = std::numeric_limits<float>::infinity(), high = -low;
            for (int32_t k = 0; k < n; ++k) {
                const BvhNode& b = nodes_[kids[k]];
                if (lowOf(b, a) < low) low = lowOf(b, a);
                if (highOf(b, a) > high) high = highOf(b, a);
            }
            w.origin[a] = low;
            if (!(std::isfinite(low) && std::isfinite(high) && low <= high)) {
                w.exponent[a] = WideNode::kOpenAxis;
                for (int32_t k = 0; k < 4; ++k) w.lo[a][k] = w.hi[a][k] = 0;
                continue;
            }
            // In float, as the walk computes it: origin + q * step, the product exact.
            const float origin = low;
            const double extent = double(high) - double(low);
            int e = extent > 0 ? std::max(-126, std::ilogb(extent) - 8) : -126;
            while (e < 127 && origin + 255.0f * std::ldexp(1.0f, e) < high) ++e;
            w.exponent[a] = static_cast<int8_t>(e);
            const float step = std::ldexp(1.0f, e);
            for (int32_t k = 0; k < 4; ++k) {
                if (k >= n) {
                    w.lo[a][k] = 255;
                    w.hi[a][k] = 0;
                    continue;
                }
                const BvhNode& b = nodes_[kids[k]];
                const float lo = lowOf(b, a), hi = highOf(b, a);
                int ql = 0, qh = 255;
                if (lo == lo && hi == hi) {
                    ql = static_cast<int>(std::clamp(std::floor((double(lo) - double(origin)) / step), 0.0, 255.0));
                    while (ql > 0 && origin + float(ql) * step > lo) --ql;
                    qh = static_cast<int>(std::clamp(std::ceil((double(hi) - double(origin)) / step), 0.0, 255.0));
                    while (qh < 255 && origin + float(qh) * step < hi) ++qh;
                }
                w.lo[a][k] = static_cast<uint8_t>(ql);
                w.hi[a][k] = static_cast<uint8_t>(qh);
            }
        }
    }

    const std::vector<BvhNode>& nodes_;
    std::vector<WideNode>& wide_;
};

}  // namespace

void TriangleBvh::buildWide() {
    std::vector<WideNode>().swap(wide_);
    if (nodes_.empty()) return;
    // Binary inner nodes are one fewer than leaves; each wide node takes up to three of them.
    wide_.reserve(nodes_.size() / 4 + 2);
    const BvhNode& root = nodes_[0];
    Widener widener(nodes_, wide_);
    if (root.count == 0) {
        const int32_t pair[2] = {root.left, root.left + 1};
        widener.make(pair, 2);
    } else {
        const int32_t single = 0;
        widener.make(&single, 1);
    }
    if (wide_.capacity() - wide_.size() > wide_.size() / 8) wide_.shrink_to_fit();
}

}  // namespace kestrune::kernel
