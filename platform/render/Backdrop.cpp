#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "platform/render/RendererImpl.h"

namespace render {

// The picture that lies behind the current drawing position: the base and every open
// group laid over it, within a device-pixel rectangle, shrunk.
Pixels Renderer::Impl::behind(int x, int y, int w, int h, int factor) {
    std::vector<cairo_surface_t*> surfaces{base};
    surfaces.insert(surfaces.end(), groups.begin(), groups.end());
    std::vector<Layer> layers;
    for (cairo_surface_t* s : surfaces) {
        cairo_surface_flush(s);
        double dx = 0, dy = 0;  // a group's pixel (0, 0) lies at minus its offset
        cairo_surface_get_device_offset(s, &dx, &dy);
        layers.push_back({cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s),
                          -int(std::lround(dx)), -int(std::lround(dy)), cairo_image_surface_get_width(s),
                          cairo_image_surface_get_height(s)});
    }
    return downsample(layers, x, y, w, h, factor);
}

// The shrunk blur brought back to device pixels once, so that each frame only copies it;
// into the view's last picture when that has the size and kind.
cairo_surface_t* Renderer::Impl::enlarge(const Pixels& small, int factor, int w, int h,
                                         cairo_surface_t* old) {
    bool opaque = std::all_of(small.px.begin(), small.px.end(), [](uint32_t v) { return (v >> 24) == 0xff; });
    cairo_format_t format = opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    w = std::max(1, w), h = std::max(1, h);
    cairo_surface_t* out = old;
    if (!old || cairo_image_surface_get_format(old) != format || cairo_image_surface_get_width(old) != w ||
        cairo_image_surface_get_height(old) != h) {
        if (old) cairo_surface_destroy(old);
        out = cairo_image_surface_create(format, w, h);
    }
    cairo_surface_flush(out);
    upscale(small, factor, cairo_image_surface_get_data(out), cairo_image_surface_get_stride(out), w, h);
    cairo_surface_mark_dirty(out);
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
        e.blurred = enlarge(small, factor, ix1 - ix0, iy1 - iy0, e.blurred);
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
