/*
 * Hands the caller heap blocks and one static scratch area, which later calls overwrite, so
 * results must be read first.
 */
#include <cstdlib>

#include "export.hpp"

namespace kestrune::kernel::wasm {

double* scratch() {
    // 1024 / 8 gives 128 doubles.
    alignas(8) static double area[kScratchBytes / sizeof(double)];
    return area;
}

}  // namespace kestrune::kernel::wasm

// 0 when the memory cannot grow that far.
KERNEL_EXPORT(kernel_alloc) void* kernel_alloc(std::size_t bytes) {
    // malloc(0) may return null, which would read as out of memory, so zero asks for one byte.
    return std::malloc(bytes > 0 ? bytes : 1);
}

KERNEL_EXPORT(kernel_free) void kernel_free(void* p) { std::free(p); }

KERNEL_EXPORT(kernel_scratch) double* kernel_scratch() { return kestrune::kernel::wasm::scratch(); }
