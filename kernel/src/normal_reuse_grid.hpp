// The output vertices made from one input vertex of the crease rebuild, found by normal when
// there are many of them: a grid over the normals with cells wider than the reuse distance, so
// a lookup reads the 27 cells around the query instead of every earlier vertex. It answers
// what a newest-first scan of all entries would: the newest entry within the reuse limit.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kestrune::kernel {

class NormalReuseGrid {
public:
    // `normals` holds 3 floats per output vertex; `id` is the output vertex.
    void insert(const std::vector<float>& normals, int32_t id);
    // The largest id whose normal n has n · (x, y, z) >= min_dot, or -1. The query is a unit
    // vector and min_dot at least 0.999, so matches lie within one cell of it.
    int32_t find(const std::vector<float>& normals, double x, double y, double z, double min_dot) const;

private:
    std::unordered_map<uint32_t, std::vector<int32_t>> cells_;
};

}  // namespace kestrune::kernel
