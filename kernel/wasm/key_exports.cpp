// Shared keys, so JavaScript paths can use and check the very same arithmetic.
#include "export.hpp"
#include "kernel/position_weld.hpp"
#include "kernel/quantize.hpp"

using namespace kestrune::kernel;

KERNEL_EXPORT(kernel_round_half_up) double kernel_round_half_up(double x) { return roundHalfUp(x); }

// Keys are below 2^52 and exact as doubles.
KERNEL_EXPORT(kernel_grid_cell_key)
double kernel_grid_cell_key(double min_x, double min_y, double min_z, double box_diagonal,
                            double diagonal_floor, double x, double y, double z) {
    return static_cast<double>(
        QuantGrid(min_x, min_y, min_z, box_diagonal, diagonal_floor).cellKey(x, y, z));
}

KERNEL_EXPORT(kernel_edge_key) double kernel_edge_key(uint32_t a, uint32_t b) {
    return static_cast<double>(edgeKey(a, b));
}

KERNEL_EXPORT(kernel_weld_scale) double kernel_weld_scale(double box_diagonal) {
    return weldScale(box_diagonal);
}
