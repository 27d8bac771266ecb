/*
 * Builds a binary tree over weighted normals by median splits, then answers cap queries by walking
 * it with an explicit stack. Construction reorders the items so that each node covers one
 * contiguous range and holds that range's box and weighted sum. A query bounds the dot product
 * over a node's box to skip it, add its sum at once, or look inside. Nodes and items stay fixed
 * after construction.
 */
#include "normal_cap_sum.hpp"

#include <algorithm>

namespace kestrune::kernel {
namespace {

constexpr uint32_t kLeafItems = 8;
// Box bounds of a dot product are off by a few units in the last place at most; a subtree is
// taken or dropped whole only when it clears the limit by far more than that.
constexpr double kBoundMargin = 1e-9;

}  // namespace

NormalCapSum::NormalCapSum(std::vector<Item> items) : items_(std::move(items)) {
    // Only ranges above 8 items split, so a split leaf holds at least 4 and the node count stays
    // below this reserve: 9 items need 3 nodes, and 8 are reserved.
    nodes_.reserve(4 * (items_.size() / kLeafItems + 1));
    if (items_.empty()) return;
    nodes_.emplace_back();
    build(0, 0, static_cast<uint32_t>(items_.size()));
}

void NormalCapSum::build(std::size_t at, uint32_t begin, uint32_t end) {
    Node node{};
    node.begin = begin;
    node.end = end;
    node.left = -1;
    node.lo = items_[begin].normal;
    node.hi = items_[begin].normal;
    for (uint32_t i = begin; i < end; ++i) {
        const Item& item = items_[i];
        for (int a = 0; a < 3; ++a) {
            node.lo[a] = std::min(node.lo[a], item.normal[a]);
            node.hi[a] = std::max(node.hi[a], item.normal[a]);
            node.sum[a] += item.normal[a] * item.weight;
        }
    }
    if (end - begin > kLeafItems) {
        int axis = 0;
        for (int a = 1; a < 3; ++a) {
            if (node.hi[a] - node.lo[a] > node.hi[axis] - node.lo[axis]) axis = a;
        }
        const uint32_t mid = begin + (end - begin) / 2;
        // Reorders only inside this node's range, so the boxes and sums of its ancestors stay
        // right.
        std::nth_element(items_.begin() + begin, items_.begin() + mid, items_.begin() + end,
                         [axis](const Item& x, const Item& y) { return x.normal[axis] < y.normal[axis]; });
        // Both children are allocated before recursing; otherwise the left subtree's nodes would
        // land between them and left + 1 would not be the right child.
        node.left = static_cast<int32_t>(nodes_.size());
        nodes_.emplace_back();
        nodes_.emplace_back();
        nodes_[at] = node;
        build(static_cast<std::size_t>(node.left), begin, mid);
        build(static_cast<std::size_t>(node.left) + 1, mid, end);
        return;
    }
    nodes_[at] = node;
}

void NormalCapSum::add(const double* face, double cos_limit, double* sum,
                       std::vector<int32_t>& stack) const {
    if (nodes_.empty()) return;
    stack.clear();
    stack.push_back(0);
    while (!stack.empty()) {
        const Node& node = nodes_[stack.back()];
        stack.pop_back();
        double low = 0, high = 0;
        for (int a = 0; a < 3; ++a) {
            // A negative face component swaps the ends: -0.5 with lo 0.2 and hi 0.6 gives -0.1 and
            // -0.3, hence the min and max.
            const double p = face[a] * node.lo[a], q = face[a] * node.hi[a];
            low += std::min(p, q);
            high += std::max(p, q);
        }
        if (high < cos_limit - kBoundMargin) continue;
        if (low >= cos_limit + kBoundMargin) {
            for (int a = 0; a < 3; ++a) sum[a] += node.sum[a];
            continue;
        }
        if (node.left >= 0) {
            stack.push_back(node.left);
            stack.push_back(node.left + 1);
            continue;
        }
        // Leaves near the rim use the exact limit, without the margin.
        for (uint32_t i = node.begin; i < node.end; ++i) {
            const double* n = items_[i].normal.data();
            if (face[0] * n[0] + face[1] * n[1] + face[2] * n[2] < cos_limit) continue;
            for (int a = 0; a < 3; ++a) sum[a] += n[a] * items_[i].weight;
        }
    }
}

}  // namespace kestrune::kernel
