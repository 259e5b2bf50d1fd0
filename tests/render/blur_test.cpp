// The blur's fast steps against the plain ones they replace, over seeded random pictures:
// the layers shrunk where they lie against cairo flattening them and a block-by-block average, the
// enlargement against cairo's bilinear filter, the box passes against one channel at a time.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "platform/render/Blur.h"
#include "platform/render/Paint.h"
#include "tests/support/RandomPictures.h"

namespace {

using pictures::randomPixel;
using pictures::randomSurface;

// Each test gives the same random input to a render function and to a slow reference, then demands
// identical pixels, with no tolerance. Shrinking is checked against cairo plus block averages,
// enlarging against cairo's own scaling, and the blur with its tint against a scalar version
// written here. Generators have fixed seeds and the round number picks factors and special cases,
// so a failing round can be repeated. The layers built here only borrow their surface's pixels, so
// surfaces are destroyed after both results exist.
render::Layer layerOf(cairo_surface_t* s, int x, int y) {
    return {cairo_image_surface_get_data(s),  cairo_image_surface_get_stride(s), x, y,
            cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)};
}

// The plain way: cairo paints every layer over the one before into a picture of the region,
// whose blocks are then averaged one by one over their sample pixels (every pixel of a block
// of at most 2 × 2, else a 2 × 2 grid at a quarter and three quarters of it).
render::Pixels flattenedThenShrunk(const std::vector<render::Layer>& layers,
                                   const std::vector<cairo_surface_t*>& surfaces, int x, int y, int w, int h,
                                   int factor) {
    // A new surface starts fully transparent, so the first layer lands on nothing.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* c = cairo_create(scratch);
    for (size_t i = 0; i < surfaces.size(); ++i) {
        // Moves a layer from canvas to region coordinates: at x 12, with the region starting at 5,
        // it is painted at 7. Whatever falls outside the scratch picture is cut off.
        cairo_set_source_surface(c, surfaces[i], layers[i].x - x, layers[i].y - y);
        cairo_paint(c);
    }
    cairo_destroy(c);
    cairo_surface_flush(scratch);
    // Gives the coordinates to read along one axis of a block. With factor 8, a full block at 16
    // gives 18 and 22; a last block cut to 3 pixels gives its first and third; one cut to a single
    // pixel gives just that pixel.
    auto samples = [factor](int start, int size) {
        if (factor <= 2 || size < 2) {
            std::vector<int> all;
            for (int i = 0; i < size; ++i) all.push_back(start + i);
            return all;
        }
        return std::vector<int>{start + size / 4, start + std::min(size - 1, 3 * size / 4)};
    };
    render::Pixels p;
    // Rounded up so that a partial block at the end still yields a pixel: 10 wide at factor 4
    // gives 3, the last one covering 2 columns.
    p.width = (w + factor - 1) / factor, p.height = (h + factor - 1) / factor;
    for (int by = 0; by < p.height; ++by)
        for (int bx = 0; bx < p.width; ++bx) {
            const int x0 = bx * factor, y0 = by * factor;
            uint32_t sum[4] = {0, 0, 0, 0}, n = 0;
            for (int sy : samples(y0, std::min(h, y0 + factor) - y0))
                for (int sx : samples(x0, std::min(w, x0 + factor) - x0)) {
                    uint32_t v = reinterpret_cast<const uint32_t*>(
                        cairo_image_surface_get_data(scratch) +
                        size_t(sy) * cairo_image_surface_get_stride(scratch))[sx];
                    for (int ch = 0; ch < 4; ++ch) sum[ch] += v >> (8 * ch) & 0xff;
                    ++n;
                }
            uint32_t v = 0;
            // Adding half of n rounds to nearest: a sum of 6 over 4 samples gives 2. The average
            // cannot pass 255, so no channel spills into the next.
            for (int ch = 0; ch < 4; ++ch) v |= (sum[ch] + n / 2) / n << (8 * ch);
            p.px.push_back(v);
        }
    cairo_surface_destroy(scratch);
    return p;
}

TEST(Blur, LayersShrunkWhereTheyLieAsCairoFlattensThem) {
    std::mt19937 rng(27);
    for (int round = 0; round < 90; ++round) {
        // One the size of the screen.
        const bool screen = round == 59;
        const int canvasW = screen ? 640 : 40 + int(rng() % 60),
                  canvasH = screen ? 1136 : 40 + int(rng() % 60);
        // The two lists must stay in step, bottom layer first, because the reference takes surface
        // i with the position of layer i.
        std::vector<cairo_surface_t*> surfaces{randomSurface(rng, canvasW, canvasH)};
        std::vector<render::Layer> layers{layerOf(surfaces[0], 0, 0)};
        // Groups of any size, partly off the canvas or off the region, none at all in some rounds.
        for (int g = int(rng() % 4); g > 0; --g) {
            int gw = 1 + int(rng() % 50), gh = 1 + int(rng() % 50);
            int gx = int(rng() % (canvasW + 20)) - 10, gy = int(rng() % (canvasH + 20)) - 10;
            surfaces.push_back(randomSurface(rng, gw, gh));
            layers.push_back(layerOf(surfaces.back(), gx, gy));
        }
        // Cycles through factors 1 to 8, so both ways of sampling a block are exercised.
        const int factor = 1 + round % 8;
        const int x = int(rng() % 20), y = int(rng() % 20);
        // The canvas is at least 40 wide and x at most 19, so the modulus stays positive and the
        // region never leaves the canvas.
        const int w = screen ? canvasW - x : 1 + int(rng() % (canvasW - x));
        const int h = screen ? canvasH - y : 1 + int(rng() % (canvasH - y));
        // In later rounds an opaque layer over some of the region's rows or all, across its
        // whole width or part of it, a few of its pixels not quite opaque in some rounds,
        // with or without a translucent one above it: what it hides is not read.
        if (round >= 60) {
            const int top = y - 2 + int(rng() % 6), rows = 1 + int(rng() % (h + 4));
            const int left = x - int(rng() % 3);
            // Outside every fifth round the layer reaches the region's right edge or passes it:
            // with x 10, left 8 and w 20 it has at least 22 columns, ending at 30.
            const int cols = round % 5 == 0 ? 1 + int(rng() % w) : w + (x - left) + int(rng() % 3);
            surfaces.push_back(randomSurface(rng, cols, rows, true, round % 3 == 0));
            layers.push_back(layerOf(surfaces.back(), left, top));
            if (round % 2) {
                int gw = 1 + int(rng() % 50), gh = 1 + int(rng() % 50);
                surfaces.push_back(randomSurface(rng, gw, gh));
                layers.push_back(
                    layerOf(surfaces.back(), x + int(rng() % 20) - 10, y + int(rng() % 20) - 10));
            }
        }
        render::Pixels fast = render::downsample(layers, x, y, w, h, factor);
        render::Pixels plain = flattenedThenShrunk(layers, surfaces, x, y, w, h, factor);
        ASSERT_EQ(fast.width, plain.width);
        ASSERT_EQ(fast.height, plain.height);
        EXPECT_EQ(fast.px, plain.px) << "round " << round << ", " << layers.size() << " layers, factor "
                                     << factor;
        for (cairo_surface_t* s : surfaces) cairo_surface_destroy(s);
    }
}

// Channels are compared one by one, since subtracting whole pixels would let one channel borrow
// from another. Zero means the pixels are equal.
int largestChannelDifference(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift = 0; shift < 32; shift += 8)
        d = std::max(d, std::abs(int(a >> shift & 0xff) - int(b >> shift & 0xff)));
    return d;
}

TEST(Blur, EnlargedAsCairosBilinearFilterEnlarges) {
    std::mt19937 rng(5);
    for (int round = 0; round < 48; ++round) {
        const int factor = 1 + round % 8;
        render::Pixels small;
        small.width = 1 + int(rng() % 24), small.height = 1 + int(rng() % 24);
        if (round == 47) small.width = 80, small.height = 142;  // the screen shrunk eight times
        const bool opaque = round % 3 == 0;
        for (int i = 0; i < small.width * small.height; ++i)
            small.px.push_back(opaque ? randomPixel(rng) | 0xff000000u : randomPixel(rng));
        // The view's rectangle ends anywhere within the last shrunk pixel.
        const int w = std::max(1, small.width * factor - int(rng() % factor));
        // Taking off at most factor - 1 keeps the shrunk height matching: 10 rows at factor 4 give
        // 37 to 40, each of which still needs 10 blocks.
        const int h = std::max(1, small.height * factor - int(rng() % factor));

        cairo_surface_t* src = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, small.width, small.height);
        // Pixels are written behind cairo's back, so pending drawing is flushed first and the
        // surface marked dirty afterwards. Rows are copied singly because the stride may be wider
        // than the pixels.
        cairo_surface_flush(src);
        for (int y = 0; y < small.height; ++y)
            std::copy_n(&small.px[size_t(y) * small.width], small.width,
                        reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(src) +
                                                    size_t(y) * cairo_image_surface_get_stride(src)));
        cairo_surface_mark_dirty(src);
        const cairo_format_t format = opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
        cairo_surface_t* plain = cairo_image_surface_create(format, w, h);
        render::copyScaled(plain, src, factor, factor, CAIRO_FILTER_BILINEAR);
        cairo_surface_flush(plain);
        cairo_surface_t* fast = cairo_image_surface_create(format, w, h);
        render::upscale(small, factor, cairo_image_surface_get_data(fast),
                        cairo_image_surface_get_stride(fast), w, h);

        int worst = 0, differing = 0;
        const uint32_t mask = opaque ? 0x00ffffffu : 0xffffffffu;  // the unused byte of RGB24
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                auto px = [&](cairo_surface_t* s) {
                    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                             size_t(y) *
                                                                 cairo_image_surface_get_stride(s))[x] &
                           mask;
                };
                int d = largestChannelDifference(px(fast), px(plain));
                // Only the worst difference decides the result; the count just tells in the
                // message how widespread a mismatch is.
                worst = std::max(worst, d);
                differing += d > 0;
            }
        EXPECT_EQ(worst, 0) << "round " << round << ": factor " << factor << ", " << w << " × " << h << ", "
                            << differing << " pixels differ";
        cairo_surface_destroy(src);
        cairo_surface_destroy(plain);
        cairo_surface_destroy(fast);
    }
}

// The box passes as they were first written: one channel at a time, along a line with a stride.
void plainBoxLine(const float* in, float* out, int n, int step, int r) {
    // The window holds 2r + 1 values, so r = 2 divides by 5.
    float inv = 1.0f / float(2 * r + 1);
    for (int c = 0; c < 4; ++c) {
        // Past either end the last value repeats, which also lets a radius exceed the length of
        // the line.
        auto at = [&](int i) { return in[size_t(std::clamp(i, 0, n - 1)) * step + c]; };
        float sum = 0;
        // The first window is summed in full, then slides. For 10, 20, 40 with r = 1 the sums are
        // 40, 70 and 100.
        for (int i = -r; i <= r; ++i) sum += at(i);
        for (int i = 0; i < n; ++i) {
            out[size_t(i) * step + c] = sum * inv;
            // One value enters and one leaves. The leaving value is read from the input after
            // earlier outputs are written, so the two buffers must differ. Float rounding depends
            // on this order of additions, and the test compares exact results.
            sum += at(i + r + 1) - at(i - r);
        }
    }
}

void plainBlurSaturateTint(render::Pixels& p, const render::BlurParams& params, int factor) {
    int w = p.width, h = p.height;
    // Half the radius, scaled to the shrunk picture and rounded: 30 at factor 4 gives 3.75, so 4.
    // At zero the passes are skipped.
    int r = std::max(0, int(std::lround(params.radius / 2 / factor)));
    std::vector<float> a(size_t(w) * h * 4), b(a.size());
    // Unpacked as alpha, red, green, blue, the order in which they are read back below.
    for (size_t i = 0; i < p.px.size(); ++i)
        for (int c = 0; c < 4; ++c) a[i * 4 + size_t(c)] = float(p.px[i] >> (24 - 8 * c) & 0xff);
    if (r > 0)
        for (int pass = 0; pass < 3; ++pass) {
            // Rows go from a to b with neighbours 4 floats apart, then columns go back from b to
            // a, one row of floats apart, so each pass ends with its result in a.
            for (int y = 0; y < h; ++y) plainBoxLine(&a[size_t(y) * w * 4], &b[size_t(y) * w * 4], w, 4, r);
            for (int x = 0; x < w; ++x) plainBoxLine(&b[size_t(x) * 4], &a[size_t(x) * 4], h, w * 4, r);
        }
    double s = params.saturation, ta = std::clamp(params.tintAlpha, 0.0, 1.0);
    // The tint is premultiplied on the 0 to 255 scale: 0.5 red at alpha 0.4 adds 51.
    float tr = float(params.tintR * 255 * ta), tg = float(params.tintG * 255 * ta),
          tb = float(params.tintB * 255 * ta);
    for (size_t i = 0; i < p.px.size(); ++i) {
        float al = a[i * 4], rr = a[i * 4 + 1], gg = a[i * 4 + 2], bb = a[i * 4 + 3];
        float lum = 0.2126f * rr + 0.7152f * gg + 0.0722f * bb;
        // Saturation 0 gives the grey level, 1 leaves the colour, more pushes it away from grey.
        // Clamping to alpha keeps the pixel validly premultiplied: 200 with grey 100 and
        // saturation 2 would be 300, and becomes 255 when opaque.
        rr = std::clamp(float(lum + (rr - lum) * s), 0.0f, al);
        gg = std::clamp(float(lum + (gg - lum) * s), 0.0f, al);
        bb = std::clamp(float(lum + (bb - lum) * s), 0.0f, al);
        float k = float(1 - ta);
        // The tint lies over the picture, which keeps the share k: alpha 100 under a 0.4 tint
        // becomes 102 + 60 = 162.
        al = float(ta * 255) + al * k;
        rr = tr + rr * k, gg = tg + gg * k, bb = tb + bb * k;
        auto q = [](float v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
        p.px[i] = q(al) << 24 | q(rr) << 16 | q(gg) << 8 | q(bb);
    }
}

TEST(Blur, BoxPassesAsOneChannelAtATime) {
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        render::Pixels p;
        p.width = 1 + int(rng() % 90), p.height = 1 + int(rng() % 90);
        for (int i = 0; i < p.width * p.height; ++i) p.px.push_back(randomPixel(rng));
        render::BlurParams params;
        params.radius = double(rng() % 120);  // radii wider than the picture too
        params.saturation = double(rng() % 250) / 100;
        params.tintR = double(rng() % 101) / 100, params.tintG = double(rng() % 101) / 100;
        params.tintB = double(rng() % 101) / 100, params.tintAlpha = double(rng() % 101) / 100;
        const int factor = 1 + int(rng() % 8);
        // Both versions work in place, so each gets its own copy of the picture.
        render::Pixels fast = p, plain = p;
        render::blurSaturateTint(fast, params, factor);
        plainBlurSaturateTint(plain, params, factor);
        EXPECT_EQ(fast.px, plain.px) << "round " << round << ": " << p.width << " × " << p.height
                                     << ", radius " << params.radius << ", factor " << factor;
    }
}

}  // namespace
