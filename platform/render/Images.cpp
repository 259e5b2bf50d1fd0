#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "platform/render/RendererImpl.h"

namespace render {

Rect Renderer::Impl::placeImage(CGSize img, Rect b, long mode) {
    switch (mode) {
        case UIViewContentModeScaleAspectFit:
        case UIViewContentModeScaleAspectFill: {
            double sx = b.w / img.width, sy = b.h / img.height;
            double s = mode == UIViewContentModeScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            double w = img.width * s, h = img.height * s;
            return {b.x + (b.w - w) / 2, b.y + (b.h - h) / 2, w, h};
        }
        case UIViewContentModeCenter:
            return {b.x + (b.w - img.width) / 2, b.y + (b.h - img.height) / 2, img.width, img.height};
        default:
            return b;
    }
}

// A template image takes its colour from the view's tint; others draw as they are.
void Renderer::Impl::drawImage(UIImage* image, Rect bounds, long mode, const UIView* tintSource) {
    if (!image || bounds.w <= 0 || bounds.h <= 0) return;
    cairo_surface_t* s = images.surfaceFor(image);
    if (!s) return;
    CGSize size = image->size();
    if (size.width <= 0 || size.height <= 0) return;
    Rect d = placeImage(size, bounds, mode);
    const auto& px = image->pixels();
    int pw = px->width, ph = px->height;
    cairo_surface_t* once = nullptr;
    cairo_save(cr);
    // Upright: draw on whole device pixels, from a copy at the device size when the
    // picture is scaled, so that a still picture is copied rather than filtered.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0) {
        double x0 = d.x, y0 = d.y, x1 = d.x + d.w, y1 = d.y + d.h;
        cairo_user_to_device(cr, &x0, &y0);
        cairo_user_to_device(cr, &x1, &y1);
        int dx = int(std::lround(x0)), dy = int(std::lround(y0));
        int dw = int(std::lround(x1)) - dx, dh = int(std::lround(y1)) - dy;
        cairo_surface_t* scaled = nullptr;
        if (dw > 0 && dh > 0 && (dw != pw || dh != ph)) {
            scaled = scaledImages.find(px, s, dw, dh);
            // Not kept yet: a copy for this frame, made as the kept one is, so that a
            // picture does not depend on how often it was drawn before.
            if (!scaled) scaled = once = scaledCopy(s, pw, ph, dw, dh);
        }
        if (scaled || (dw == pw && dh == ph)) {
            if (scaled) s = scaled, pw = dw, ph = dh;
            cairo_identity_matrix(cr);
            cairo_translate(cr, dx, dy);
            d = {0, 0, double(dw), double(dh)};
        }
    }
    cairo_translate(cr, d.x, d.y);
    cairo_scale(cr, d.w / pw, d.h / ph);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
    cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, pw, ph);
    cairo_clip(cr);
    if (image->renderingMode() == UIImageRenderingModeAlwaysTemplate) {
        // Drawn in the image's pixels: a pattern tint tiles at its own scale all the same.
        UIColor* tint = tintSource ? tintSource->tintColor() : nullptr;
        if (setSource(tint, d.w / pw, d.h / ph)) cairo_mask(cr, p);
    } else {
        cairo_set_source(cr, p);
        cairo_paint(cr);
    }
    cairo_pattern_destroy(p);
    cairo_restore(cr);
    if (once) cairo_surface_destroy(once);
}

}  // namespace render
