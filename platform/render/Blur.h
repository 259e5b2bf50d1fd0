// The blur of a backdrop: what lies behind a blur view, shrunk, blurred, saturated and
// tinted. Works on premultiplied ARGB32 pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace render {

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint32_t> px;  // 0xAARRGGBB premultiplied, rows without padding
};

struct BlurParams {
    double radius = 20;     // device pixels
    double saturation = 1;  // 1 leaves colours as they are, 0 is grey
    double tintR = 1, tintG = 1, tintB = 1, tintAlpha = 0;
};

// The shrink factor that keeps the blur cheap for a radius in device pixels.
int blurFactor(double radius);
// Averages factor × factor blocks of a region (x, y, w, h) of a picture with `stride` bytes a row.
Pixels downsample(const uint8_t* data, int stride, int x, int y, int w, int h, int factor);
// A hash of the pixels and the parameters: equal inputs give equal hashes.
uint64_t hashPixels(const Pixels& p, const BlurParams& params, int factor);
// Blurs in place (three box passes each way, edges extended), then saturates and tints.
void blurSaturateTint(Pixels& p, const BlurParams& params, int factor);

}  // namespace render
