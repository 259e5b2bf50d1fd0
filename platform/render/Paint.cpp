/*
 * Cairo helpers for scaling surfaces, testing pictures for opacity, setting colours and tracing
 * rounded boxes. scaledCopy creates a surface in its source's format and has copyScaled fill it,
 * so a picture that ImageCache found opaque stays RGB24 when scaled. The default colours are made
 * once and shared.
 */
#include "platform/render/Paint.h"

#include <algorithm>
#include <cmath>

namespace render {

// Replaces `dst` with `src` scaled by (sx, sy), edges padded.
void copyScaled(cairo_surface_t* dst, cairo_surface_t* src, double sx, double sy, cairo_filter_t filter) {
    cairo_t* c = cairo_create(dst);
    // Must precede cairo_set_source, which fixes the pattern to the user space of that moment.
    cairo_scale(c, sx, sy);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(src);
    cairo_pattern_set_filter(p, filter);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_set_source(c, p);
    // Overwrites alpha too; OVER would let the old contents show through translucent pixels.
    cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
    cairo_paint(c);
    cairo_pattern_destroy(p);
    cairo_destroy(c);
}

// Stops at the first pixel with alpha below 255; a picture without pixels counts as opaque.
bool isOpaque(const ImagePixels& px) {
    for (int y = 0; y < px.height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(px.data.data() + size_t(y) * px.stride);
        for (int x = 0; x < px.width; ++x)
            if ((row[x] >> 24) != 0xff) return false;
    }
    return true;
}

// A picture of w × h pixels scaled to dw × dh.
cairo_surface_t* scaledCopy(cairo_surface_t* source, int w, int h, int dw, int dh) {
    bool opaque = cairo_image_surface_get_format(source) == CAIRO_FORMAT_RGB24;
    cairo_surface_t* s =
        cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, dw, dh);
    // 200 pixels brought to 50 scale by 0.25. The caller must destroy the result.
    copyScaled(s, source, double(dw) / w, double(dh) / h, CAIRO_FILTER_GOOD);
    return s;
}

// A null colour leaves the context's current source in place.
void setColor(cairo_t* cr, const UIColor* c, double alpha) {
    if (!c) return;
    cairo_set_source_rgba(cr, c->red(), c->green(), c->blue(), c->alpha() * alpha);
}

void roundedRect(cairo_t* cr, Rect r, double radius) {
    // A 100 × 40 box asked for radius 30 gets 20, so opposite corners never overlap.
    radius = std::min({radius, r.w / 2, r.h / 2});
    if (radius <= 0) {
        cairo_rectangle(cr, r.x, r.y, r.w, r.h);
        return;
    }
    // Keeps the first arc from being joined by a line to an earlier current point.
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.x + r.w - radius, r.y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.x + r.w - radius, r.y + r.h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.x + radius, r.y + r.h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.x + radius, r.y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The system's default colours where a view has none of its own.
UIColor* defaultTextColor() {
    static const Strong<UIColor> c = UIColor::blackColor();
    return c;
}

UIColor* placeholderColor() {
    static const Strong<UIColor> c = UIColor::colorWithWhite(0.7, 1);
    return c;
}

UIColor* separatorDefault() {
    static const Strong<UIColor> c = UIColor::colorWithRed(0.78, 0.78, 0.8, 1);
    return c;
}

}  // namespace render
