#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "platform/render/Composite.h"
#include "platform/render/RendererImpl.h"

namespace render {

bool Renderer::Impl::clipEmpty(cairo_t* cr) {
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    return x1 <= x0 || y1 <= y0;
}

// Does a rectangle of the current user space meet the clip?
bool Renderer::Impl::visible(Rect r) {
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    return r.x < x1 && r.x + r.w > x0 && r.y < y1 && r.y + r.h > y0;
}

// The rectangle, in the view's own coordinates, that the view and its unclipped
// subviews may paint.
Rect Renderer::Impl::extent(const UIView* v) {
    CGRect b = v->presentationFrame(t);
    double x0 = 0, y0 = 0, x1 = b.size.width, y1 = b.size.height;
    if (!v->clipsToBounds()) {
        CGPoint o = contentOriginOf(v);
        for (UIView* s : v->subviews()) {
            if (s->isHidden()) continue;
            CGRect f = s->presentationFrame(t);
            Rect e = extent(s);
            // Transforms turn about the centre; take the box around the turned corners.
            CGAffineTransform m = s->transform();
            double cx = f.size.width / 2, cy = f.size.height / 2;
            for (auto [px, py] :
                 {std::pair{e.x, e.y}, {e.x + e.w, e.y}, {e.x, e.y + e.h}, {e.x + e.w, e.y + e.h}}) {
                double lx = px - cx, ly = py - cy;
                double sx = m.a * lx + m.c * ly + m.tx + cx + f.origin.x - o.x;
                double sy = m.b * lx + m.d * ly + m.ty + cy + f.origin.y - o.y;
                x0 = std::min(x0, sx), y0 = std::min(y0, sy), x1 = std::max(x1, sx), y1 = std::max(y1, sy);
            }
        }
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

CGPoint Renderer::Impl::contentOriginOf(const UIView* v) const {
    if (auto* sv = dynamic_cast<const UIScrollView*>(v)) return sv->presentationContentOffset(t);
    return v->contentOrigin();
}

void Renderer::Impl::applyTransform(const UIView* v, CGRect f) {
    CGAffineTransform m = v->transform();
    if (CGAffineTransformIsIdentity(m)) return;
    double cx = f.size.width / 2, cy = f.size.height / 2;
    cairo_translate(cr, cx, cy);
    cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.tx, m.ty};
    cairo_transform(cr, &cm);
    cairo_translate(cr, -cx, -cy);
}

bool Renderer::Impl::isAncestor(const UIView* a, const UIView* of) {
    for (const UIView* p = of ? of->superview() : nullptr; p; p = p->superview())
        if (p == a) return true;
    return false;
}

// Does the view paint its whole bounds opaque by itself?
bool Renderer::Impl::paintsOpaque(const UIView* v) {
    CALayer* l = v->layer();
    bool rounded = l->cornerRadius() > 0;
    if (auto* iv = dynamic_cast<const UIImageView*>(v)) {
        UIImage* img = iv->image();
        long mode = iv->contentMode();
        if (img && img->renderingMode() != UIImageRenderingModeAlwaysTemplate &&
            !(rounded && v->clipsToBounds()) &&
            (mode == UIViewContentModeScaleToFill || mode == UIViewContentModeScaleAspectFill) &&
            img->size().width > 0 && img->size().height > 0) {
            cairo_surface_t* s = images.surfaceFor(img);
            if (s && cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24) return true;
        }
    }
    UIColor* bg = v->backgroundColor();
    return bg && !bg->patternImage() && bg->alpha() >= 1 && !rounded;
}

// Looks for the occluder in painting order; `origin` is where the superview's content
// coordinates start on the screen, `clip` what its clipping ancestors leave of it.
void Renderer::Impl::findOccluder(UIView* v, CGPoint origin, Rect clip) {
    if (v->isHidden() || v->presentationAlpha(t) < 0.999) return;
    CALayer* l = v->layer();
    if (l->presentationNumber("opacity", l->opacity(), t) < 0.999 || l->mask() ||
        !CGAffineTransformIsIdentity(v->transform()) || genieFoldFor(v, t))
        return;
    CGRect f = v->presentationFrame(t);
    Rect r{origin.x + f.origin.x, origin.y + f.origin.y, f.size.width, f.size.height};
    auto meet = [](Rect a, Rect b) {
        double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
        double x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
        return Rect{x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
    };
    Rect seen = meet(r, clip);
    if (seen.x <= 0 && seen.y <= 0 && seen.x + seen.w >= screenW && seen.y + seen.h >= screenH &&
        paintsOpaque(v))
        occluder = v;
    if (dynamic_cast<UITableView*>(v)) return;  // rows are painted apart from the subviews
    if (v->clipsToBounds()) {
        if (l->cornerRadius() > 0) return;  // its corners show what lies beneath
        clip = seen;
    }
    CGPoint o = contentOriginOf(v);
    for (UIView* s : v->subviews()) findOccluder(s, {r.x - o.x, r.y - o.y}, clip);
}

// Draws a view whose superview's content coordinates are the current user space.
void Renderer::Impl::drawView(UIView* v) {
    if (v->isHidden()) return;
    // Wholly beneath the occluder.
    if (occluder && !reachedOccluder && v != occluder && !isAncestor(v, occluder)) return;
    // The view's alpha and its layer's own opacity (which layer animations move).
    CALayer* layer = v->layer();
    double alpha = v->presentationAlpha(t) *
                   std::clamp(layer->presentationNumber("opacity", layer->opacity(), t), 0.0, 1.0);
    if (alpha < 0.001) return;
    if (v != foldRoot) {
        if (const GenieFold* fold = genieFoldFor(v, t)) {
            // Enough slices that neighbouring strips differ by well under a pixel.
            CGRect vf = fold->viewFrame;
            bool rows = fold->edge == GenieEdge::Top || fold->edge == GenieEdge::Bottom;
            int n = std::clamp(int((rows ? vf.size.height : vf.size.width) * scale / 3), 48, 320);
            auto slices = fold->outline(t, n);
            if (!slices.empty()) {
                drawFold(v, *fold, slices, alpha);
                return;
            }
        }
    }
    CGRect f = v->presentationFrame(t);
    cairo_save(cr);
    cairo_translate(cr, f.origin.x, f.origin.y);
    applyTransform(v, f);
    Rect ext = extent(v);
    if (!visible(ext)) {
        cairo_restore(cr);
        return;
    }
    auto* gradientMask = dynamic_cast<CAGradientLayer*>(v->layer()->mask());
    bool group = alpha < 0.999 || gradientMask;
    if (group) {
        cairo_rectangle(cr, ext.x, ext.y, ext.w, ext.h);
        cairo_clip(cr);
        cairo_push_group(cr);
        groups.push_back(cairo_get_group_target(cr));
    }
    drawContents(v, f.size);
    if (group) {
        groups.pop_back();
        if (gradientMask) {
            cairo_pop_group_to_source(cr);
            paintThroughGradient(gradientMask, alpha);
        } else {
            popGroupWithAlpha(cr, alpha);
        }
    }
    cairo_restore(cr);
}

// Background, own content, subviews and border, in the view's own coordinates.
void Renderer::Impl::drawContents(UIView* v, CGSize size) {
    Rect bounds{0, 0, size.width, size.height};
    CALayer* layer = v->layer();
    double radius = layer->cornerRadius();
    cairo_save(cr);
    if (v->clipsToBounds()) {
        roundedRect(cr, bounds, radius);
        cairo_clip(cr);
    }
    // An ancestor of the occluder paints beneath it: only its later subviews and its
    // border show.
    bool beneath = occluder && !reachedOccluder && v != occluder;
    if (v == occluder) reachedOccluder = true;
    if (!clipEmpty(cr)) {
        if (!beneath) {
            drawBackground(v, bounds, radius);
            drawOwnContent(v, bounds);
            for (CALayer* l : layer->sublayers())
                if (!l->delegateView()) drawLayer(l);
        }
        CGPoint o = contentOriginOf(v);
        auto* table = dynamic_cast<UITableView*>(v);
        cairo_save(cr);
        cairo_translate(cr, -o.x, -o.y);
        // A table's rows are drawn as the table shows them, the rest as subviews.
        for (UIView* s : std::vector<UIView*>(v->subviews()))
            if (!table || !dynamic_cast<UITableViewCell*>(s)) drawView(s);
        if (table) drawRows(table, bounds, o);
        cairo_restore(cr);
    }
    cairo_restore(cr);
    if (layer->borderWidth() > 0 && layer->borderColor()) {
        CGColorRef c = layer->borderColor();
        double w = layer->borderWidth();
        cairo_set_source_rgba(cr, c->r, c->g, c->b, c->a);
        roundedRect(cr, {w / 2, w / 2, size.width - w, size.height - w}, std::max(0.0, radius - w / 2));
        cairo_set_line_width(cr, w);
        cairo_stroke(cr);
    }
}

// A colour as the source: a pattern colour paints its picture, tiled at its scale
// (`unit` points to a unit of the current user space). NO when there is nothing to paint.
bool Renderer::Impl::setSource(UIColor* c, double unitX, double unitY) {
    if (!c) return false;
    if (UIImage* pattern = c->patternImage()) {
        cairo_surface_t* s = images.surfaceFor(pattern);
        if (!s) return false;
        cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
        cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
        cairo_matrix_t m;
        cairo_matrix_init_scale(&m, pattern->scale() * unitX, pattern->scale() * unitY);
        cairo_pattern_set_matrix(p, &m);
        cairo_set_source(cr, p);
        cairo_pattern_destroy(p);
        return true;
    }
    if (c->alpha() <= 0) return false;
    setColor(cr, c);
    return true;
}

void Renderer::Impl::drawBackground(UIView* v, Rect bounds, double radius) {
    if (!setSource(v->backgroundColor())) return;
    roundedRect(cr, bounds, radius);
    cairo_fill(cr);
}

void Renderer::Impl::drawOwnContent(UIView* v, Rect bounds) {
    if (auto* bd = dynamic_cast<_UIBackdropView*>(v)) {
        drawBackdrop(bd, bounds);
    } else if (auto* iv = dynamic_cast<UIImageView*>(v)) {
        drawImage(iv->image(), bounds, iv->contentMode(), iv);
    } else if (auto* label = dynamic_cast<UILabel*>(v)) {
        drawLabel(label, bounds);
    } else if (auto* field = dynamic_cast<UITextField*>(v)) {
        drawTextField(field, bounds);
    } else if (auto* picker = dynamic_cast<UIPickerView*>(v)) {
        picker->layoutIfNeeded();  // its rows, before they are drawn
    } else if (auto* ring = dynamic_cast<ProgressRingView*>(v)) {
        drawRing(ring, bounds);
    }
}

void Renderer::Impl::drawLayer(CALayer* l) {
    auto* g = dynamic_cast<CAGradientLayer*>(l);
    if (!g || g->colors.empty()) return;
    CGRect f = g->frame();
    cairo_pattern_t* p = gradientPattern(g, f);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, f.origin.x, f.origin.y, f.size.width, f.size.height);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

cairo_pattern_t* Renderer::Impl::gradientPattern(const CAGradientLayer* g, CGRect f) {
    cairo_pattern_t* p = cairo_pattern_create_linear(
        f.origin.x + g->startPoint.x * f.size.width, f.origin.y + g->startPoint.y * f.size.height,
        f.origin.x + g->endPoint.x * f.size.width, f.origin.y + g->endPoint.y * f.size.height);
    std::vector<double> loc = g->presentationLocations(t);
    size_t n = g->colors.size();
    for (size_t i = 0; i < n; ++i) {
        double at = i < loc.size() ? loc[i] : (n > 1 ? double(i) / double(n - 1) : 0);
        CGColorRef c = g->colors[i];
        if (c) cairo_pattern_add_color_stop_rgba(p, std::clamp(at, 0.0, 1.0), c->r, c->g, c->b, c->a);
    }
    return p;
}

// The group on the source is shown where the gradient's colours are opaque.
void Renderer::Impl::paintThroughGradient(CAGradientLayer* mask, double alpha) {
    CGRect f = mask->frame();
    cairo_save(cr);
    cairo_rectangle(cr, f.origin.x, f.origin.y, f.size.width, f.size.height);
    cairo_clip(cr);
    cairo_pattern_t* source = cairo_get_source(cr);
    cairo_pattern_reference(source);
    cairo_push_group(cr);
    cairo_set_source(cr, source);
    cairo_paint_with_alpha(cr, alpha);
    cairo_pop_group_to_source(cr);
    cairo_pattern_t* m = gradientPattern(mask, f);
    cairo_mask(cr, m);
    cairo_pattern_destroy(m);
    cairo_pattern_destroy(source);
    cairo_restore(cr);
}

}  // namespace render
