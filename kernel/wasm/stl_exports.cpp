// Binary STL facets into the mesh arrays.
#include "export.hpp"
#include "kernel/binary_stl.hpp"

using namespace kestrune::kernel;

// sums: 10 doubles, read and updated, so the pieces of one file add up: min x y z, max x y z,
// area, signed volume, normals replaced so far, usable normals against the winding so far.
KERNEL_EXPORT(kernel_stl_parse)
void kernel_stl_parse(const uint8_t* bytes, uint32_t count, float* positions, int8_t* normals,
                      double* sums) {
    StlFacetSums s;
    for (int a = 0; a < 3; ++a) {
        s.min[a] = sums[a];
        s.max[a] = sums[3 + a];
    }
    s.area = sums[6];
    s.signedVolume = sums[7];
    s.fixedNormals = static_cast<uint32_t>(sums[8]);
    s.flippedNormals = static_cast<uint32_t>(sums[9]);
    parseStlFacets(bytes, count, positions, normals, s);
    for (int a = 0; a < 3; ++a) {
        sums[a] = s.min[a];
        sums[3 + a] = s.max[a];
    }
    sums[6] = s.area;
    sums[7] = s.signedVolume;
    sums[8] = s.fixedNormals;
    sums[9] = s.flippedNormals;
}
