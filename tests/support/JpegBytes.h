// JPEG files made for a test (libjpeg): one colour, baseline, progressive or CMYK, with or
// without the fine grain of a photograph.
#pragma once

#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace mdtest {

enum class Jpeg { Baseline, Progressive, CMYK };

// A w x h JPEG of one colour (a CMYK one with its inks inverted, as Adobe's are); a `grain`
// seed other than 0 scatters every sample by up to `amount` either way, which a photograph's
// coded data resembles more than one flat colour's.
inline std::string jpegBytes(int w, int h, std::array<uint8_t, 3> rgb, Jpeg kind, unsigned grain = 0,
                             int amount = 24) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    const bool cmyk = kind == Jpeg::CMYK;
    c.input_components = cmyk ? 4 : 3;
    c.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    if (cmyk) c.write_Adobe_marker = TRUE;
    if (kind == Jpeg::Progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row, grained;
    std::mt19937 rng(grain);
    std::uniform_int_distribution<int> scatter(-amount, amount);
    const uint8_t k = uint8_t(255 - std::max({rgb[0], rgb[1], rgb[2]}));
    // Inverted inks: 255 is none of it.
    auto ink = [&](uint8_t v) { return k == 255 ? uint8_t(255) : uint8_t(v * 255 / (255 - k)); };
    for (int x = 0; x < w; ++x) {
        if (cmyk)
            row.insert(row.end(), {ink(rgb[0]), ink(rgb[1]), ink(rgb[2]), uint8_t(255 - k)});
        else
            row.insert(row.end(), rgb.begin(), rgb.end());
    }
    while (c.next_scanline < c.image_height) {
        grained = row;
        if (grain)
            for (uint8_t& v : grained) v = uint8_t(std::clamp(v + scatter(rng), 0, 255));
        JSAMPROW rows[] = {grained.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    std::string bytes(reinterpret_cast<char*>(out), size);
    jpeg_destroy_compress(&c);
    free(out);
    return bytes;
}

}  // namespace mdtest
