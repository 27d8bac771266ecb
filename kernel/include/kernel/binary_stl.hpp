// Facets of a binary STL into the arrays a mesh draws from: nine float positions and nine int8
// normals (one normalised normal repeated on the three corners) per facet, with the running
// box, area and signed volume of the file's coordinates. A facet normal that is not about unit
// length (zero, the common exporter default, or not finite) is replaced by the facet's own
// geometric normal; a usable one that points against the winding (the side the corners' order
// makes the front) is kept and counted. The arithmetic is that of the viewer's JavaScript parser, operation for
// operation in double, so both give the very same arrays and sums.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrune::kernel {

inline constexpr std::size_t kStlFacetBytes = 50;

// Running over the facets of one file, piece after piece. A coordinate that is not a number
// makes the box not a number for good (the caller then treats it as empty), as Math.min does.
struct StlFacetSums {
    double min[3];
    double max[3];
    double area = 0;
    double signedVolume = 0;
    uint32_t fixedNormals = 0;
    uint32_t flippedNormals = 0;

    StlFacetSums();
};

// Parses `count` whole facets (50 bytes each: normal, three corners, attribute word; little
// endian) from `bytes` into positions[9 * count] and normals[9 * count].
void parseStlFacets(const uint8_t* bytes, std::size_t count, float* positions, int8_t* normals,
                    StlFacetSums& sums);

}  // namespace kestrune::kernel
