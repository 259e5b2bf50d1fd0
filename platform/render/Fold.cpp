#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "platform/render/RendererImpl.h"

namespace render {

// The view's picture, laid slice by slice along the fold's outline (screen points).
void Renderer::Impl::drawFold(UIView* v, const GenieFold& fold, const std::vector<GenieFold::Slice>& slices,
                              double alpha) {
    CGRect f = v->presentationFrame(t);
    int pw = std::max(1, int(std::ceil(f.size.width * scale))),
        ph = std::max(1, int(std::ceil(f.size.height * scale)));
    cairo_surface_t* pic = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    {
        // Drawn into its own picture at the origin with the same caches: the slices place it.
        auto saved = std::make_tuple(cr, base, width, height, groups, foldRoot, occluder, reachedOccluder);
        begin(pic, scale, t);
        foldRoot = v;
        occluder = nullptr;
        cairo_translate(cr, -f.origin.x, -f.origin.y);
        drawView(v);
        end();
        std::tie(cr, base, width, height, groups, foldRoot, occluder, reachedOccluder) = saved;
    }
    bool rows = fold.edge == GenieEdge::Top || fold.edge == GenieEdge::Bottom;
    double length = rows ? f.size.height : f.size.width;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_scale(cr, scale, scale);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(pic);
    cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
    // The strips overlap by a pixel so that no seam shows between them; each replaces
    // what lies under it in a group of their own, so that a translucent picture is not
    // doubled where they overlap, and the group takes the view's alpha.
    cairo_push_group(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    double overlap = 1 / scale;
    for (size_t i = 0; i + 1 < slices.size(); ++i) {
        const auto& a = slices[i];
        const auto& c = slices[i + 1];
        double s0 = a.sourceAlong * length, s1 = c.sourceAlong * length;
        if (std::abs(c.along - a.along) < 1e-6 || std::abs(s1 - s0) < 1e-9) continue;
        // Each strip between two slices is one affine piece of the picture.
        double w0 = a.to - a.from, w1 = c.to - c.from, wm = (w0 + w1) / 2;
        double crossSize = rows ? f.size.width : f.size.height;
        if (wm <= 0 || crossSize <= 0) continue;
        cairo_save(cr);
        cairo_new_path(cr);
        double far = c.along + (c.along > a.along ? overlap : -overlap);
        if (i + 2 == slices.size()) far = c.along;
        if (rows) {
            cairo_move_to(cr, a.from, a.along);
            cairo_line_to(cr, a.to, a.along);
            cairo_line_to(cr, c.to, far);
            cairo_line_to(cr, c.from, far);
        } else {
            cairo_move_to(cr, a.along, a.from);
            cairo_line_to(cr, a.along, a.to);
            cairo_line_to(cr, far, c.to);
            cairo_line_to(cr, far, c.from);
        }
        cairo_close_path(cr);
        cairo_clip(cr);
        // Source: along s0..s1 (points of the view), across 0..crossSize.
        double crossStart = (a.from + c.from) / 2;
        double k = wm / crossSize;                   // across scale
        double m = (c.along - a.along) / (s1 - s0);  // along scale
        cairo_matrix_t mx;
        if (rows)
            cairo_matrix_init(&mx, k / scale, 0, 0, m / scale, crossStart, a.along - s0 * m);
        else
            cairo_matrix_init(&mx, m / scale, 0, 0, k / scale, a.along - s0 * m, crossStart);
        cairo_save(cr);
        cairo_transform(cr, &mx);
        cairo_set_source(cr, p);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_restore(cr);
    }
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_paint_with_alpha(cr, alpha);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
    cairo_surface_destroy(pic);
}

}  // namespace render
