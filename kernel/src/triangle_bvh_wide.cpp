// The four-wide form of TriangleBvh's binary tree: each wide node takes a binary inner node's
// children and opens the largest inner ones among them until it holds four, so a walk reads
// about half as many nodes. The boxes are the binary ones, copied exactly; nodes are laid out
// depth-first, a node's first child right after it.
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
        for (int32_t k = 0; k < 4; ++k) {
            WideNode& w = wide_[self];
            if (k >= n) {
                for (int a = 0; a < 3; ++a) w.lo[a][k] = w.hi[a][k] = 0;
                w.child[k] = 0;
                w.count[k] = -1;
                continue;
            }
            const BvhNode& b = nodes_[kids[k]];
            w.lo[0][k] = b.minX;
            w.lo[1][k] = b.minY;
            w.lo[2][k] = b.minZ;
            w.hi[0][k] = b.maxX;
            w.hi[1][k] = b.maxY;
            w.hi[2][k] = b.maxZ;
            w.count[k] = b.count;
            w.child[k] = b.left;
        }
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
