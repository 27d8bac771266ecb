// Sums of weighted unit normals inside a cap of the sphere, for the crease rebuild at
// vertices where very many faces meet: a k-d tree over the normals with the weighted sum of
// every subtree, so a query adds whole subtrees that lie inside the cap and tests single
// normals only near its rim. Which normals count is exactly the pairwise test
// F · N >= cos limit; only the order of the additions differs from a plain loop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrune::kernel {

class NormalCapSum {
public:
    struct Item {
        std::array<double, 3> normal;  // unit face normal
        double weight;                 // its corner angle (already non-zero)
    };

    explicit NormalCapSum(std::vector<Item> items);

    // Σ normal · weight over the items with face · normal >= cos_limit, added to sum.
    void add(const double* face, double cos_limit, double* sum, std::vector<int32_t>& stack) const;

private:
    struct Node {
        std::array<double, 3> lo, hi, sum;
        uint32_t begin, end;
        int32_t left;  // -1 for a leaf; the right child is left + 1
    };
    void build(std::size_t at, uint32_t begin, uint32_t end);

    std::vector<Item> items_;
    std::vector<Node> nodes_;
};

}  // namespace kestrune::kernel
