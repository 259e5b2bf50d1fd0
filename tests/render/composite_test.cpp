// A translucent group laid over its target by hand against cairo laying it (pop the group,
// paint it with the alpha), over seeded random pictures: scales, clips on whole pixels and
// off them, groups within groups, and alphas across the whole range.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/render/Composite.h"
#include "tests/support/RandomPictures.h"

namespace {

using pictures::randomSurface;

std::vector<uint32_t> pixelsOf(cairo_surface_t* s) {
    cairo_surface_flush(s);
    std::vector<uint32_t> px;
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                      size_t(y) * cairo_image_surface_get_stride(s));
        px.insert(px.end(), row, row + cairo_image_surface_get_width(s));
    }
    return px;
}

struct Scene {
    int width, height;
    double scale, shiftX, shiftY;       // the user space
    double clipX, clipY, clipW, clipH;  // user units
    bool secondClip;                    // a second rectangle joined to the clip
    bool nested;                        // the group within another translucent one
    double alpha, outerAlpha;
    cairo_surface_t *base, *picture;  // what the target holds, what the group paints
    double pictureX, pictureY;
};

// The scene drawn with the inner group laid by cairo or by hand; whether the hand did it.
std::vector<uint32_t> draw(const Scene& s, bool byHand, bool* laidByHand) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, s.width, s.height);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_surface(cr, s.base, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_translate(cr, s.shiftX, s.shiftY);
    cairo_scale(cr, s.scale, s.scale);
    if (s.nested) {  // the outer group smaller than the target: its pixels start elsewhere
        cairo_rectangle(cr, 1, 2, s.width, s.height);
        cairo_clip(cr);
        cairo_push_group(cr);
        cairo_set_source_rgba(cr, 0.2, 0.6, 0.9, 0.7);
        cairo_paint(cr);
    }
    cairo_rectangle(cr, s.clipX, s.clipY, s.clipW, s.clipH);
    if (s.secondClip)
        cairo_rectangle(cr, s.clipX + s.clipW, s.clipY + int(s.clipH) / 2, int(s.clipW) / 2 + 1, s.clipH);
    cairo_clip(cr);
    cairo_push_group(cr);
    cairo_set_source_surface(cr, s.picture, s.pictureX, s.pictureY);
    cairo_paint(cr);
    if (byHand) {
        *laidByHand = render::popGroupWithAlpha(cr, s.alpha);
    } else {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, s.alpha);
    }
    if (s.nested) {
        cairo_reset_clip(cr);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, s.outerAlpha);
    }
    cairo_destroy(cr);
    std::vector<uint32_t> px = pixelsOf(target);
    cairo_surface_destroy(target);
    return px;
}

TEST(Composite, TranslucentGroupLaidAsCairoLaysIt) {
    if (!render::hasWideLanes()) GTEST_SKIP() << "this machine lays groups through cairo only";
    std::mt19937 rng(31);
    // Alphas at the edges of what cairo rounds: nothing, a step above, the middle, near opaque.
    const double edges[] = {0.001, 0.0039, 0.004, 1.0 / 255, 0.25, 0.5, 0.95, 0.97, 0.996, 0.9961, 0.9989};
    for (int round = 0; round < 120; ++round) {
        Scene s{};
        const bool screen = round == 119;  // the phone's screen
        // Whole pixels in most rounds; in every fifth the clip's left edge off them, within
        // the target (an edge beyond it is cut at the target's own whole pixels).
        const bool offPixels = round % 5 == 4 && !screen;
        s.width = screen ? 640 : (offPixels ? 48 : 8) + int(rng() % 90);
        s.height = screen ? 1136 : (offPixels ? 48 : 8) + int(rng() % 90);
        s.scale = round % 3 == 0 ? 1 : 2;
        s.shiftX = int(rng() % 9) - 4 + (offPixels ? 0.3 : 0);
        s.shiftY = int(rng() % 9) - 4;
        s.clipX = int(rng() % 20) - 5, s.clipY = int(rng() % 20) - 5;
        s.clipW = 1 + int(rng() % unsigned(s.width)), s.clipH = 1 + int(rng() % unsigned(s.height));
        if (offPixels) {
            s.clipX = 5 + int(rng() % 4), s.clipW = 1 + int(rng() % 10);
            s.clipY = 5 + int(rng() % 4), s.clipH = 1 + int(rng() % 10);
        }
        if (screen) s.clipX = s.clipY = -10, s.clipW = s.clipH = 2000;
        s.secondClip = round % 4 == 1;
        s.nested = round % 6 == 2;
        s.alpha = round < int(std::size(edges)) ? edges[round] : 0.001 + double(rng() % 998) / 1000;
        s.outerAlpha = 0.6;
        s.base = randomSurface(rng, s.width, s.height);
        s.picture =
            randomSurface(rng, 1 + int(rng() % unsigned(s.width)), 1 + int(rng() % unsigned(s.height)));
        s.pictureX = int(rng() % 30) - 10, s.pictureY = int(rng() % 30) - 10;

        bool laidByHand = false;
        std::vector<uint32_t> plain = draw(s, false, nullptr), fast = draw(s, true, &laidByHand);
        EXPECT_EQ(laidByHand, !offPixels) << "round " << round;
        size_t differing = 0;
        for (size_t i = 0; i < plain.size(); ++i) differing += plain[i] != fast[i];
        EXPECT_EQ(differing, 0u) << "round " << round << ": alpha " << s.alpha << ", scale " << s.scale
                                 << (s.nested ? ", nested" : "") << (s.secondClip ? ", two clips" : "");
        cairo_surface_destroy(s.base);
        cairo_surface_destroy(s.picture);
    }
}

// Every mask alpha, with rows of every length up to a few lanes' worth.
TEST(Composite, EveryAlphaAndRowLength) {
    if (!render::hasWideLanes()) GTEST_SKIP() << "this machine lays groups through cairo only";
    std::mt19937 rng(7);
    for (int k = 1; k < 1000; ++k) {
        Scene s{};
        s.width = 1 + k % 37, s.height = 3;
        s.scale = 1;
        s.clipW = s.width, s.clipH = s.height;
        s.alpha = k / 1000.0;
        s.base = randomSurface(rng, s.width, s.height);
        s.picture = randomSurface(rng, s.width, s.height);
        bool laidByHand = false;
        EXPECT_EQ(draw(s, false, nullptr), draw(s, true, &laidByHand))
            << "alpha " << s.alpha << ", " << s.width << " pixels a row";
        EXPECT_TRUE(laidByHand);
        cairo_surface_destroy(s.base);
        cairo_surface_destroy(s.picture);
    }
}

}  // namespace
