// Colour ramps of the analysis heatmaps: sRGB stop colours converted to the renderer's
// linear working space and mixed linearly per channel.
#pragma once

#include <cmath>
#include <cstdint>

namespace kestrune::kernel {

struct LinearColor {
    float r, g, b;
};

// sRGB transfer function inverted, as three.js converts colour components.
inline float srgbToLinear(double c) {
    return static_cast<float>(c < 0.04045 ? c * 0.0773993808 : std::pow(c * 0.9478672986 + 0.0521327014, 2.4));
}

inline LinearColor linearFromHex(uint32_t hex) {
    return {srgbToLinear(((hex >> 16) & 255) / 255.0), srgbToLinear(((hex >> 8) & 255) / 255.0),
            srgbToLinear((hex & 255) / 255.0)};
}

inline LinearColor mixColor(const LinearColor& a, const LinearColor& b, double f) {
    const auto lerp = [f](float x, float y) { return static_cast<float>(x + (y - x) * f); };
    return {lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b)};
}

inline constexpr uint32_t kSlateHex = 0x64748B;

}  // namespace kestrune::kernel
