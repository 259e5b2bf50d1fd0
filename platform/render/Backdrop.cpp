#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "platform/render/RendererImpl.h"

namespace render {

// The picture that lies behind the current drawing position: the base and every open
// group flattened, within a device-pixel rectangle.
Pixels Renderer::Impl::behind(int x, int y, int w, int h, int factor) {
    cairo_surface_flush(base);
    if (groups.empty())
        return downsample(cairo_image_surface_get_data(base), cairo_image_surface_get_stride(base), x, y, w,
                          h, factor);
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* c = cairo_create(scratch);
    cairo_set_source_surface(c, base, -x, -y);
    cairo_paint(c);
    for (cairo_surface_t* g : groups) {
        cairo_surface_flush(g);
        cairo_set_source_surface(c, g, -x, -y);
        cairo_paint(c);
    }
    cairo_destroy(c);
    cairo_surface_flush(scratch);
    Pixels p = downsample(cairo_image_surface_get_data(scratch), cairo_image_surface_get_stride(scratch), 0,
                          0, w, h, factor);
    cairo_surface_destroy(scratch);
    return p;
}

// The shrunk blur brought back to device pixels once, so that each frame only copies it.
cairo_surface_t* Renderer::Impl::enlarge(const Pixels& small, int factor, int w, int h) {
    bool opaque = std::all_of(small.px.begin(), small.px.end(), [](uint32_t v) { return (v >> 24) == 0xff; });
    cairo_surface_t* src = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, small.width, small.height);
    cairo_surface_flush(src);
    uint8_t* d = cairo_image_surface_get_data(src);
    int stride = cairo_image_surface_get_stride(src);
    for (int y = 0; y < small.height; ++y)
        std::memcpy(d + size_t(y) * stride, &small.px[size_t(y) * small.width], size_t(small.width) * 4);
    cairo_surface_mark_dirty(src);
    cairo_surface_t* out = cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                                      std::max(1, w), std::max(1, h));
    copyScaled(out, src, factor, factor, CAIRO_FILTER_BILINEAR);
    cairo_surface_destroy(src);
    return out;
}

void Renderer::Impl::drawBackdrop(_UIBackdropView* v, Rect b) {
    _UIBackdropViewSettings* s = v->appliedSettings() ? v->appliedSettings() : v->inputSettings();
    BlurParams params;
    params.radius = 20 * scale;
    if (s) {
        params.radius = s->blurRadius * scale;
        params.saturation = s->saturation;
        params.tintR = s->tintR, params.tintG = s->tintG, params.tintB = s->tintB;
        params.tintAlpha = s->tintAlpha;
    }
    // The device rectangle the view covers on the canvas.
    double xs[4] = {b.x, b.x + b.w, b.x, b.x + b.w}, ys[4] = {b.y, b.y, b.y + b.h, b.y + b.h};
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(cr, &xs[i], &ys[i]);
        x0 = std::min(x0, xs[i]), y0 = std::min(y0, ys[i]), x1 = std::max(x1, xs[i]),
        y1 = std::max(y1, ys[i]);
    }
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    cairo_user_to_device(cr, &cx0, &cy0);
    cairo_user_to_device(cr, &cx1, &cy1);
    int ix0 = std::max(0, int(std::floor(std::max(x0, std::min(cx0, cx1)))));
    int iy0 = std::max(0, int(std::floor(std::max(y0, std::min(cy0, cy1)))));
    int ix1 = std::min(width, int(std::ceil(std::min(x1, std::max(cx0, cx1)))));
    int iy1 = std::min(height, int(std::ceil(std::min(y1, std::max(cy0, cy1)))));
    if (ix1 <= ix0 || iy1 <= iy0) return;
    int factor = blurFactor(params.radius);
    // Align to the shrink grid so that a moving view does not shimmer.
    ix0 -= ix0 % factor, iy0 -= iy0 % factor;
    Pixels small = behind(ix0, iy0, ix1 - ix0, iy1 - iy0, factor);
    uint64_t h = hashPixels(small, params, factor) ^ (uint64_t(ix0) << 40) ^ (uint64_t(iy0) << 20);
    BlurEntry& e = blurs[v];
    if (!e.blurred || e.hash != h) {
        blurSaturateTint(small, params, factor);
        ++blurCount;
        if (e.blurred) cairo_surface_destroy(e.blurred);
        e.blurred = enlarge(small, factor, ix1 - ix0, iy1 - iy0);
        e.hash = h, e.x = ix0, e.y = iy0, e.factor = factor;
    }
    cairo_save(cr);
    cairo_rectangle(cr, b.x, b.y, b.w, b.h);
    cairo_clip(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, e.blurred, e.x, e.y);
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace render
