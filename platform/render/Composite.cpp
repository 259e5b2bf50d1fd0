#include "platform/render/Composite.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MELODECK_WIDE_LANES 1
#endif

namespace render {

uint32_t maskAlpha(double alpha) {
    // A colour's alpha in 16 bits, the nearest, of which the library takes the top 8; never
    // below 0, where adding a half and truncating rounds as lround does.
    // NOLINTNEXTLINE(bugprone-incorrect-roundings)
    return uint32_t(uint16_t(std::clamp(alpha, 0.0, 1.0) * 65535.0 + 0.5)) >> 8;
}

namespace {

// x × a / 255, rounded.
inline uint32_t mul(uint32_t x, uint32_t a) {
    uint32_t t = x * a + 0x80;
    return (t + (t >> 8)) >> 8;
}

void overNarrow(const uint32_t* src, uint32_t* dst, size_t n, uint32_t m) {
    for (size_t i = 0; i < n; ++i) {
        const uint32_t s = src[i], d = dst[i], ia = 255 - mul(s >> 24, m);
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= std::min(255u, mul(s >> shift & 0xff, m) + mul(d >> shift & 0xff, ia)) << shift;
        dst[i] = out;
    }
}

#ifdef MELODECK_WIDE_LANES
#define WIDE __attribute__((target("avx2")))
// x × a / 255, rounded, in every 16-bit lane.
WIDE inline __m256i multiply(__m256i x, __m256i a) {
    return _mm256_mulhi_epu16(_mm256_adds_epu16(_mm256_mullo_epi16(x, a), _mm256_set1_epi16(0x80)),
                              _mm256_set1_epi16(0x101));
}

// The alpha lane of each pixel (its fourth) in all four of its lanes, taken from 255.
WIDE inline __m256i inverseAlpha(__m256i x) {
    return _mm256_xor_si256(_mm256_shufflehi_epi16(_mm256_shufflelo_epi16(x, 0xff), 0xff),
                            _mm256_set1_epi16(0xff));
}

// Eight pixels at a time, each channel in a 16-bit lane; answers how many were done.
WIDE size_t overWide(const uint32_t* src, uint32_t* dst, size_t n, uint32_t m) {
    const __m256i mask = _mm256_set1_epi16(short(m)), zero = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i lo = multiply(_mm256_unpacklo_epi8(s, zero), mask);
        const __m256i hi = multiply(_mm256_unpackhi_epi8(s, zero), mask);
        const __m256i outLo =
            _mm256_adds_epu16(lo, multiply(_mm256_unpacklo_epi8(d, zero), inverseAlpha(lo)));
        const __m256i outHi =
            _mm256_adds_epu16(hi, multiply(_mm256_unpackhi_epi8(d, zero), inverseAlpha(hi)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(outLo, outHi));
    }
    return i;
}
#undef WIDE
#endif

// Is v a whole number, within what a product of doubles leaves?
bool whole(double v) { return std::fabs(v - std::round(v)) < 1e-6; }

// The group pattern laid by hand; NO where cairo must do it (a transform, a clip that is
// not whole-pixel rectangles, another kind of surface, another operator).
bool composite(cairo_t* cr, cairo_pattern_t* group, double alpha) {
    cairo_surface_t* gs = nullptr;
    if (cairo_get_operator(cr) != CAIRO_OPERATOR_OVER ||
        cairo_pattern_get_surface(group, &gs) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(gs) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(gs) != CAIRO_FORMAT_ARGB32)
        return false;
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
        return false;
    // Device space to the group's pixels must be a whole-pixel shift.
    cairo_matrix_t toUser, toPattern, r;
    cairo_get_matrix(cr, &toUser);
    if (cairo_matrix_invert(&toUser) != CAIRO_STATUS_SUCCESS) return false;
    cairo_pattern_get_matrix(group, &toPattern);
    cairo_matrix_multiply(&r, &toUser, &toPattern);
    if (std::fabs(r.xx - 1) > 1e-9 || std::fabs(r.yy - 1) > 1e-9 || std::fabs(r.xy) > 1e-9 ||
        std::fabs(r.yx) > 1e-9 || !whole(r.x0) || !whole(r.y0))
        return false;
    double gox, goy, tox, toy;
    cairo_surface_get_device_offset(gs, &gox, &goy);
    cairo_surface_get_device_offset(target, &tox, &toy);
    if (!whole(gox) || !whole(goy) || !whole(tox) || !whole(toy)) return false;
    const int gx = int(std::lround(r.x0 + gox)), gy = int(std::lround(r.y0 + goy));
    const int tx = int(std::lround(tox)), ty = int(std::lround(toy));

    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    struct Box {
        int x0, y0, x1, y1;  // device pixels
    };
    std::vector<Box> boxes;
    bool ok = clip->status == CAIRO_STATUS_SUCCESS;
    for (int i = 0; ok && i < clip->num_rectangles; ++i) {
        const cairo_rectangle_t& c = clip->rectangles[i];
        double x0 = c.x, y0 = c.y, x1 = c.x + c.width, y1 = c.y + c.height;
        cairo_user_to_device(cr, &x0, &y0);
        cairo_user_to_device(cr, &x1, &y1);
        ok = whole(x0) && whole(y0) && whole(x1) && whole(y1);
        boxes.push_back({int(std::lround(std::min(x0, x1))), int(std::lround(std::min(y0, y1))),
                         int(std::lround(std::max(x0, x1))), int(std::lround(std::max(y0, y1)))});
    }
    cairo_rectangle_list_destroy(clip);
    if (!ok) return false;

    cairo_surface_flush(gs);
    cairo_surface_flush(target);
    const uint32_t m = maskAlpha(alpha);
    const int gw = cairo_image_surface_get_width(gs), gh = cairo_image_surface_get_height(gs);
    const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
    const uint8_t* gd = cairo_image_surface_get_data(gs);
    uint8_t* td = cairo_image_surface_get_data(target);
    const int gStride = cairo_image_surface_get_stride(gs), tStride = cairo_image_surface_get_stride(target);
    for (const Box& b : boxes) {
        // Within the box, the target and the group (nothing outside the group paints).
        const int x0 = std::max({b.x0, -tx, -gx}), x1 = std::min({b.x1, tw - tx, gw - gx});
        const int y0 = std::max({b.y0, -ty, -gy}), y1 = std::min({b.y1, th - ty, gh - gy});
        if (x1 <= x0) continue;
        for (int y = y0; y < y1; ++y)
            overWithAlpha(reinterpret_cast<const uint32_t*>(gd + size_t(y + gy) * gStride) + (x0 + gx),
                          reinterpret_cast<uint32_t*>(td + size_t(y + ty) * tStride) + (x0 + tx),
                          size_t(x1 - x0), m, true);
    }
    cairo_surface_mark_dirty(target);
    return true;
}

}  // namespace

bool hasWideLanes() {
#ifdef MELODECK_WIDE_LANES
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
#else
    return false;
#endif
}

void overWithAlpha(const uint32_t* src, uint32_t* dst, size_t n, uint32_t m, bool wide) {
    size_t done = 0;
#ifdef MELODECK_WIDE_LANES
    if (wide && hasWideLanes()) done = overWide(src, dst, n, m);
#endif
    overNarrow(src + done, dst + done, n - done, m);
}

bool popGroupWithAlpha(cairo_t* cr, double alpha) {
    cairo_pattern_t* group = cairo_pop_group(cr);
    // By hand only where the wider lanes make it cheaper than the library's own.
    const bool byHand = hasWideLanes() && composite(cr, group, alpha);
    if (!byHand) {
        cairo_set_source(cr, group);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_pattern_destroy(group);
    return byHand;
}

}  // namespace render
