#include <cstdint>
#include <new>
#include <utility>

#include "export.hpp"
#include "kernel/triangle_bvh.hpp"
#include "kernel/triangle_soup.hpp"

using namespace kestrune::kernel;

// Appends one mesh record's world triangles at out (room for its bound: index_length / 3,
// or positions_length / 9 when index_length is -1, i.e. no index); matrix: 16 doubles,
// column-major. numbers: 0, or room for one uint32 per triangle, receiving the record's own
// number of each triangle written. Returns the triangles written.
KERNEL_EXPORT(kernel_soup_append)
uint32_t kernel_soup_append(float* out, const float* positions, uint32_t positions_length,
                            const uint32_t* indices, int32_t index_length, const double* matrix,
                            uint32_t* numbers) {
    MeshRecord record{{positions, positions_length}, std::nullopt, {}};
    if (index_length >= 0) {
        record.indices = std::span<const uint32_t>(indices, static_cast<uint32_t>(index_length));
    }
    for (int i = 0; i < 16; ++i) record.matrixWorld[i] = matrix[i];
    return static_cast<uint32_t>(appendTriangleSoup(record, out, numbers));
}

// 0 when the tree object cannot be allocated.
KERNEL_EXPORT(kernel_bvh_create) TriangleBvh* kernel_bvh_create(const float* soup, uint32_t tri_count) {
    return new (std::nothrow) TriangleBvh(std::span<const float>(soup, std::size_t{9} * tri_count));
}

// A tree with room for the arrays of one built elsewhere (node_count x 32 bytes, tri_count
// order entries, 9 x tri_count corners): writes their addresses to the scratch, for them to
// be written in place and checked by kernel_bvh_room_check; 0 when memory is short.
KERNEL_EXPORT(kernel_bvh_room) TriangleBvh* kernel_bvh_room(uint32_t node_count, uint32_t tri_count) {
    static_assert(sizeof(BvhNode) == 32);
    auto* tree = new (std::nothrow) TriangleBvh(TriangleBvh::withRoom(node_count, tri_count));
    if (tree) {
        double* out = wasm::scratch();
        out[0] = static_cast<double>(reinterpret_cast<uintptr_t>(tree->nodeRoom()));
        out[1] = static_cast<double>(reinterpret_cast<uintptr_t>(tree->orderRoom()));
        out[2] = static_cast<double>(reinterpret_cast<uintptr_t>(tree->vertsRoom()));
    }
    return tree;
}

// 1 when the arrays written into kernel_bvh_room's tree form a tree every query can walk
// safely; otherwise 0, and the tree must only be destroyed.
KERNEL_EXPORT(kernel_bvh_room_check) int32_t kernel_bvh_room_check(TriangleBvh* bvh) {
    return bvh->adoptParts() ? 1 : 0;
}

// The tree's arrays, for handing it to another thread: writes to the scratch the node
// count, then the addresses of the nodes, the order and the corners in tree order, then
// the triangle count.
KERNEL_EXPORT(kernel_bvh_parts) void kernel_bvh_parts(const TriangleBvh* bvh) {
    double* out = wasm::scratch();
    out[4] = bvh->triCount();
    out[0] = bvh->nodeUsed();
    out[1] = static_cast<double>(reinterpret_cast<uintptr_t>(bvh->nodes().data()));
    out[2] = static_cast<double>(reinterpret_cast<uintptr_t>(bvh->triOrder().data()));
    out[3] = static_cast<double>(reinterpret_cast<uintptr_t>(bvh->triVerts().data()));
}

KERNEL_EXPORT(kernel_bvh_destroy) void kernel_bvh_destroy(TriangleBvh* bvh) { delete bvh; }

KERNEL_EXPORT(kernel_bvh_byte_size) uint32_t kernel_bvh_byte_size(const TriangleBvh* bvh) {
    return static_cast<uint32_t>(bvh->byteSize());
}

KERNEL_EXPORT(kernel_bvh_raycast_dist)
double kernel_bvh_raycast_dist(const TriangleBvh* bvh, double ox, double oy, double oz, double dx,
                               double dy, double dz, double max_distance) {
    return bvh->raycastDist(ox, oy, oz, dx, dy, dz, max_distance);
}

// planes: plane_count x (nx, ny, nz, constant). On a hit returns 1 and writes to the
// scratch: distance, point x y z, normal x y z, triangle number.
KERNEL_EXPORT(kernel_bvh_raycast_first)
int32_t kernel_bvh_raycast_first(const TriangleBvh* bvh, double ox, double oy, double oz,
                                 double dx, double dy, double dz, double max_distance,
                                 const double* planes, uint32_t plane_count) {
    static_assert(sizeof(ClipPlane) == 4 * sizeof(double));
    const double origin[3] = {ox, oy, oz}, direction[3] = {dx, dy, dz};
    const auto hit = bvh->raycastFirst(
        origin, direction, max_distance,
        std::span<const ClipPlane>(reinterpret_cast<const ClipPlane*>(planes), plane_count));
    if (!hit) return 0;
    double* out = wasm::scratch();
    out[0] = hit->distance;
    for (int a = 0; a < 3; ++a) {
        out[1 + a] = hit->point[a];
        out[4 + a] = hit->normal[a];
    }
    out[7] = hit->triangle;
    return 1;
}

KERNEL_EXPORT(kernel_bvh_closest_dist)
double kernel_bvh_closest_dist(const TriangleBvh* bvh, double x, double y, double z) {
    return bvh->closestDist(x, y, z);
}

// On a hit returns 1 and writes to the scratch: thickness, opposite point x y z.
KERNEL_EXPORT(kernel_bvh_thickness)
int32_t kernel_bvh_thickness(const TriangleBvh* bvh, double px, double py, double pz, double nx,
                             double ny, double nz, double diagonal) {
    const double point[3] = {px, py, pz}, normal[3] = {nx, ny, nz};
    const auto probe = bvh->measureThicknessAt(point, normal, diagonal);
    if (!probe) return 0;
    double* out = wasm::scratch();
    out[0] = probe->thickness;
    for (int a = 0; a < 3; ++a) out[1 + a] = probe->oppositePoint[a];
    return 1;
}
