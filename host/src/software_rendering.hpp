// Whether the web view draws with a software rasterizer: the page then draws without
// multisampling, which in software multiplies the raster work of every frame and, for a big
// model, makes the driver queue hundreds of megabytes of binned triangles.
#pragma once

#include <filesystem>

namespace kestrune {

// Software when Mesa is told to render in software (`always_software`, the value of
// LIBGL_ALWAYS_SOFTWARE, or null when unset), or when `devices` (normally /dev) has no GPU
// node: no DRM card or render node under dri/ and no NVIDIA device.
bool renders_in_software(const char* always_software, const std::filesystem::path& devices);

// The same for this process's environment and /dev.
bool renders_in_software();

}  // namespace kestrune
