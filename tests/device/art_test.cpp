// The demo library's covers draw their figures from built pictures (covers/*.svg). They must
// look as the cairo drawing they replaced did, which is kept here as the reference.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "device/springboard/Art.h"
#include "tests/support/TempDir.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSide = 300;

// The figure as it was drawn by hand, in the cover's unit square.
void referenceFigure(cairo_t* cr, int seed) {
    cairo_set_source_rgba(cr, 1, 1, 1, 0.55);
    cairo_set_line_width(cr, 0.02);
    switch (seed % 4) {
        case 0:
            for (int i = 1; i <= 5; ++i) {
                cairo_arc(cr, 0.5, 0.42, 0.06 * i, 0, 2 * kPi);
                cairo_stroke(cr);
            }
            break;
        case 1:
            cairo_arc(cr, 0.5, 0.4, 0.2, 0, 2 * kPi);
            cairo_fill(cr);
            for (int i = 0; i < 4; ++i) {
                cairo_rectangle(cr, 0, 0.5 + i * 0.06, 1, 0.025);
                cairo_fill(cr);
            }
            break;
        case 2:
            cairo_move_to(cr, 0, 0.62);
            cairo_line_to(cr, 0.3, 0.28);
            cairo_line_to(cr, 0.5, 0.48);
            cairo_line_to(cr, 0.68, 0.22);
            cairo_line_to(cr, 1, 0.62);
            cairo_close_path(cr);
            cairo_fill(cr);
            break;
        default:
            for (int r = 0; r < 5; ++r)
                for (int c = 0; c < 5; ++c) {
                    cairo_arc(cr, 0.18 + c * 0.16, 0.12 + r * 0.12, 0.025 + 0.01 * ((r + c + seed) % 3), 0,
                              2 * kPi);
                    cairo_fill(cr);
                }
            break;
    }
}

cairo_surface_t* referenceCover(springboard::art::RGB a, springboard::art::RGB b, int seed) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, kSide, kSide);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 1, 1);
    cairo_pattern_add_color_stop_rgb(g, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(g, 1, b.r, b.g, b.b);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    referenceFigure(cr, seed);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return s;
}

struct Difference {
    int largest = 0;  // in one colour channel, of 255
    int pixels = 0;   // that differ by more than rounding
};

Difference compare(cairo_surface_t* x, cairo_surface_t* y) {
    Difference d;
    const unsigned char *p = cairo_image_surface_get_data(x), *q = cairo_image_surface_get_data(y);
    const int sx = cairo_image_surface_get_stride(x), sy = cairo_image_surface_get_stride(y);
    for (int row = 0; row < kSide; ++row)
        for (int col = 0; col < kSide; ++col) {
            int most = 0;
            for (int ch = 0; ch < 3; ++ch)
                most = std::max(most, std::abs(p[row * sx + col * 4 + ch] - q[row * sy + col * 4 + ch]));
            d.largest = std::max(d.largest, most);
            d.pixels += most > 1;
        }
    return d;
}

}  // namespace

// Every figure (the seed chooses one of four, and the dots' sizes by the seed's rest of three)
// on a light and a dark gradient: the same picture to within one level of rounding, where the
// figure's edges were stored as a picture's alpha.
TEST(DemoCovers, TheBuiltFiguresLookAsTheDrawingTheyReplaced) {
    TempDir tmp("md-art");
    const springboard::art::RGB gradients[][2] = {{{0.95, 0.8, 0.3}, {0.9, 0.5, 0.6}},
                                                  {{0.1, 0.15, 0.4}, {0.35, 0.1, 0.3}}};
    for (const auto& [a, b] : gradients)
        for (int seed = 0; seed < 12; ++seed) {
            const std::string path = tmp.path() + "/cover.png";
            ASSERT_TRUE(springboard::art::writeCover(path, kSide, a, b, seed, "", ""));
            cairo_surface_t* got = cairo_image_surface_create_from_png(path.c_str());
            ASSERT_EQ(cairo_surface_status(got), CAIRO_STATUS_SUCCESS);
            cairo_surface_t* want = referenceCover(a, b, seed);
            const Difference d = compare(got, want);
            EXPECT_LE(d.largest, 1) << "seed " << seed;
            // Another seed's figure differs in thousands of pixels: the check tells figures apart.
            cairo_surface_t* other = referenceCover(a, b, seed + 1);
            EXPECT_GT(compare(got, other).pixels, 1000) << "seed " << seed;
            cairo_surface_destroy(other);
            cairo_surface_destroy(want);
            cairo_surface_destroy(got);
        }
}
