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

// A picture laid on the canvas: its pixel (0, 0) lies at (x, y); outside it, nothing.
struct Layer {
    const uint8_t* data = nullptr;
    int stride = 0;  // bytes a row
    int x = 0, y = 0, width = 0, height = 0;
};

// The shrink factor that keeps the blur cheap for a radius in device pixels.
int blurFactor(double radius);
// Averages factor × factor blocks of a region (x, y, w, h) of a picture with `stride` bytes a row.
Pixels downsample(const uint8_t* data, int stride, int x, int y, int w, int h, int factor);
// The same of the region of the canvas that the layers make, each painted over the ones
// before it (OVER, rounded as the 2D library rounds), found only at the pixels averaged.
Pixels downsample(const std::vector<Layer>& layers, int x, int y, int w, int h, int factor);
// Brings a picture shrunk `factor` times back to w × h pixels at `dst` (`stride` bytes a
// row): bilinear, edges extended, with the 2D library's sample positions and 7-bit weights.
void upscale(const Pixels& small, int factor, uint8_t* dst, int stride, int w, int h);
// A hash of the pixels and the parameters: equal inputs give equal hashes.
uint64_t hashPixels(const Pixels& p, const BlurParams& params, int factor);
// Blurs in place (three box passes each way, edges extended), then saturates and tints.
void blurSaturateTint(Pixels& p, const BlurParams& params, int factor);

}  // namespace render
