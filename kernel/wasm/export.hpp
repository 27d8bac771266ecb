// The C surface of kernel.wasm. Pointers are offsets into the module's memory; the
// JavaScript side (viewer/kernel/) allocates, copies in, calls, copies out and frees.
#pragma once

#include <cstddef>
#include <cstdint>

#define KERNEL_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace kestrune::kernel::wasm {

// Fixed area for small results and arguments (hit records, clipping planes), so that
// queries need no allocation. Its layout per call is documented at each export.
inline constexpr std::size_t kScratchBytes = 1024;
double* scratch();

}  // namespace kestrune::kernel::wasm
