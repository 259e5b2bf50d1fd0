// Seeded random premultiplied pictures, for tests that check a fast way of drawing against
// cairo's own.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <random>

namespace pictures {

// A premultiplied pixel; a quarter of them opaque and some clear, as pictures have.
inline uint32_t randomPixel(std::mt19937& rng) {
    uint32_t kind = rng() % 8, a = kind < 2 ? 255 : kind == 2 ? 0 : rng() % 256;
    auto c = [&] { return a ? rng() % (a + 1) : 0; };
    return a << 24 | c() << 16 | c() << 8 | c();
}

// `opaque`: every pixel opaque; `nearly`: a tenth of them, at random, not quite.
inline cairo_surface_t* randomSurface(std::mt19937& rng, int w, int h, bool opaque = false,
                                      bool nearly = false) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    uint8_t* d = cairo_image_surface_get_data(s);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(d + size_t(y) * cairo_image_surface_get_stride(s));
        for (int x = 0; x < w; ++x) {
            row[x] = opaque ? randomPixel(rng) | 0xff000000u : randomPixel(rng);
            if (nearly && rng() % 10 == 0) row[x] = 0xfe000000u | (row[x] & 0x00fefefeu);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

}  // namespace pictures
