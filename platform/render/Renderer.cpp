#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "platform/backdrop/UIBackdropView.h"
#include "platform/device/DeviceProfile.h"
#include "platform/genie/Genie.h"
#include "platform/render/Blur.h"
#include "platform/render/Render.h"
#include "platform/ring/ProgressRingView.h"
#include "platform/uikit/Text.h"
#include "platform/uikit/UIKit.h"

namespace render {

// ---- Frame ------------------------------------------------------------------

Frame::Frame(int width, int height, double scale)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1)),
               cairo_surface_destroy),
      scale_(scale) {}

int Frame::width() const { return surface_ ? cairo_image_surface_get_width(surface_.get()) : 0; }
int Frame::height() const { return surface_ ? cairo_image_surface_get_height(surface_.get()) : 0; }
int Frame::stride() const { return surface_ ? cairo_image_surface_get_stride(surface_.get()) : 0; }
const uint8_t* Frame::data() const {
    if (!surface_) return nullptr;
    cairo_surface_flush(surface_.get());
    return cairo_image_surface_get_data(surface_.get());
}

uint32_t Frame::pixel(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= width() || y >= height()) return 0;
    return reinterpret_cast<const uint32_t*>(data() + size_t(y) * stride())[x];
}

bool Frame::writePNG(const std::string& hostPath) const {
    return surface_ && cairo_surface_write_to_png(surface_.get(), hostPath.c_str()) == CAIRO_STATUS_SUCCESS;
}

// ---- caches -----------------------------------------------------------------

namespace {

// Replaces `dst` with `src` scaled by (sx, sy), edges padded.
void copyScaled(cairo_surface_t* dst, cairo_surface_t* src, double sx, double sy, cairo_filter_t filter) {
    cairo_t* c = cairo_create(dst);
    cairo_scale(c, sx, sy);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(src);
    cairo_pattern_set_filter(p, filter);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_set_source(c, p);
    cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
    cairo_paint(c);
    cairo_pattern_destroy(p);
    cairo_destroy(c);
}

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
};

bool isOpaque(const ImagePixels& px) {
    for (int y = 0; y < px.height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(px.data.data() + size_t(y) * px.stride);
        for (int x = 0; x < px.width; ++x)
            if ((row[x] >> 24) != 0xff) return false;
    }
    return true;
}

// Decoded images as cairo surfaces over their own pixels, while the pixels live: pictures
// come and go (artwork is drawn afresh at every refresh), so the cache holds them weakly
// and lets go of the dead ones after each frame.
class ImageCache {
public:
    cairo_surface_t* surfaceFor(const UIImage* image) {
        if (!image || !image->pixels() || image->pixels()->width <= 0 || image->pixels()->height <= 0)
            return nullptr;
        const auto& px = image->pixels();
        auto it = map_.find(px.get());
        if (it != map_.end()) {
            if (!it->second.ref.expired()) return it->second.surface;
            cairo_surface_destroy(it->second.surface);
            map_.erase(it);
        }
        auto* data = const_cast<uint8_t*>(px->data.data());
        // An opaque picture is copied rather than blended.
        cairo_format_t format = isOpaque(*px) ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
        cairo_surface_t* s =
            cairo_image_surface_create_for_data(data, format, px->width, px->height, px->stride);
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            return nullptr;
        }
        map_[px.get()] = {px, s};
        return s;
    }
    void purge() {
        for (auto it = map_.begin(); it != map_.end();) {
            if (it->second.ref.expired()) {
                cairo_surface_destroy(it->second.surface);
                it = map_.erase(it);
            } else {
                ++it;
            }
        }
    }
    void clear() {
        for (auto& [k, e] : map_) cairo_surface_destroy(e.surface);
        map_.clear();
    }
    ~ImageCache() { clear(); }

private:
    struct Entry {
        std::weak_ptr<const ImagePixels> ref;
        cairo_surface_t* surface;
    };
    std::unordered_map<const ImagePixels*, Entry> map_;
};

// A picture of w × h pixels scaled to dw × dh.
cairo_surface_t* scaledCopy(cairo_surface_t* source, int w, int h, int dw, int dh) {
    bool opaque = cairo_image_surface_get_format(source) == CAIRO_FORMAT_RGB24;
    cairo_surface_t* s =
        cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, dw, dh);
    copyScaled(s, source, double(dw) / w, double(dh) / h, CAIRO_FILTER_GOOD);
    return s;
}

// Images at the device size they are drawn at, so that a picture that stays put is copied
// rather than filtered every frame. An entry is made the second time the same size is asked
// for, so that a picture whose size animates is not kept.
class ScaledCache {
public:
    ~ScaledCache() { clear(); }
    void clear() {
        for (auto& [k, e] : map_) cairo_surface_destroy(e.surface);
        map_.clear();
        asked_.clear();
        bytes_ = 0;
    }
    cairo_surface_t* find(const std::shared_ptr<const ImagePixels>& px, cairo_surface_t* source, int w,
                          int h) {
        Key key{px.get(), w, h};
        auto it = map_.find(key);
        if (it != map_.end()) {
            if (!it->second.ref.expired()) return it->second.surface;
            drop(it);
        }
        if (asked_.size() > 4096) asked_.clear();
        if (asked_.insert(key).second) return nullptr;  // the first time: draw it directly
        if (bytes_ > (size_t(96) << 20)) clear();
        cairo_surface_t* s = scaledCopy(source, px->width, px->height, w, h);
        map_[key] = {px, s};
        bytes_ += size_t(cairo_image_surface_get_stride(s)) * size_t(h);
        return s;
    }

private:
    struct Key {
        const ImagePixels* px;
        int w, h;
        bool operator==(const Key& o) const { return px == o.px && w == o.w && h == o.h; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<const void*>()(k.px) ^ (size_t(k.w) << 1) ^ (size_t(k.h) << 17);
        }
    };
    struct Entry {
        std::weak_ptr<const ImagePixels> ref;
        cairo_surface_t* surface;
    };
    using Map = std::unordered_map<Key, Entry, KeyHash>;
    Map::iterator drop(Map::iterator it) {
        bytes_ -= size_t(cairo_image_surface_get_stride(it->second.surface)) *
                  size_t(cairo_image_surface_get_height(it->second.surface));
        cairo_surface_destroy(it->second.surface);
        return map_.erase(it);
    }

public:
    void purge() {
        for (auto it = map_.begin(); it != map_.end();)
            it = it->second.ref.expired() ? drop(it) : std::next(it);
    }

private:
    Map map_;
    std::unordered_set<Key, KeyHash> asked_;
    size_t bytes_ = 0;
};

// Text layouts by their text and look: labels rarely change between frames. They are
// made as UIKit measures, so that what sizeToFit answers is what is drawn.
class TextCache {
public:
    ~TextCache() { clear(); }
    void clear() {
        for (auto& [k, l] : map_) g_object_unref(l);
        map_.clear();
    }
    struct Look {
        UIFont* font = nullptr;
        double width = -1;  // points; < 0: unbounded
        long lines = 1;     // 0: as many as it takes
        long alignment = 0;
        double height = -1;  // points a wrapping text may fill; < 0: unbounded
    };
    PangoLayout* layout(const std::string& text, const Look& look) {
        UIFont* font = look.font ? look.font : UIFont::systemFontOfSize(17);
        std::string key = text;
        key += '\x1f';
        key += font->pangoDescription();
        key += '\x1f' + std::to_string(std::lround(look.width * 64)) + ',' + std::to_string(look.lines) +
               ',' + std::to_string(look.alignment) + ',' + std::to_string(std::lround(look.height * 64));
        auto it = map_.find(key);
        if (it != map_.end()) return it->second;
        if (map_.size() > 2048) clear();
        PangoLayout* l = uikit::makeLayout(nullptr, text, {font, look.alignment, look.lines, look.width});
        fitHeight(l, look);
        map_[key] = l;
        return l;
    }

private:
    // Wrapped text shows the lines that fit its box, the last one cut short, as a label does.
    static void fitHeight(PangoLayout* l, const Look& look) {
        if (look.lines == 1 || look.height <= 0 || look.width < 0) return;
        int w, h;
        pango_layout_get_size(l, &w, &h);
        if (h <= look.height * PANGO_SCALE) return;
        pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
        pango_layout_set_height(l, int(look.height * PANGO_SCALE));
    }
    std::unordered_map<std::string, PangoLayout*> map_;
};

void setColor(cairo_t* cr, const UIColor* c, double alpha = 1) {
    if (!c) return;
    cairo_set_source_rgba(cr, c->red(), c->green(), c->blue(), c->alpha() * alpha);
}

void roundedRect(cairo_t* cr, Rect r, double radius) {
    radius = std::min({radius, r.w / 2, r.h / 2});
    if (radius <= 0) {
        cairo_rectangle(cr, r.x, r.y, r.w, r.h);
        return;
    }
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
constexpr double kSeparatorInset = 15;

// Does a colour paint anything?
bool paints(const UIColor* c) { return c && (c->patternImage() || c->alpha() > 0); }

UIColor* separatorDefault() {
    static const Strong<UIColor> c = UIColor::colorWithRed(0.78, 0.78, 0.8, 1);
    return c;
}

}  // namespace

// ---- the renderer -------------------------------------------------------------

struct Renderer::Impl {
    ImageCache images;
    ScaledCache scaledImages;
    TextCache text;
    struct BlurEntry {
        uint64_t hash = 0;
        cairo_surface_t* blurred = nullptr;
        int x = 0, y = 0, factor = 1;
    };
    std::unordered_map<const UIView*, BlurEntry> blurs;
    uint64_t blurCount = 0;
    std::shared_ptr<cairo_surface_t> spare;  // the last screen picture, reused when let go

    // Per frame.
    cairo_t* cr = nullptr;
    cairo_surface_t* base = nullptr;
    int width = 0, height = 0;
    double scale = 1, t = 0;
    double screenW = 0, screenH = 0;       // points
    std::vector<cairo_surface_t*> groups;  // targets of the open groups, innermost last
    const UIView* foldRoot = nullptr;      // the view being drawn for its genie picture
    // The front-most view that paints the whole screen opaque: nothing painted before it
    // can show, so it is not drawn (what a blur over it sees is the occluder's own paint).
    const UIView* occluder = nullptr;
    bool reachedOccluder = false;

    ~Impl() { clearBlurs(); }
    void clearBlurs() {
        for (auto& [v, e] : blurs)
            if (e.blurred) cairo_surface_destroy(e.blurred);
        blurs.clear();
    }

    void begin(cairo_surface_t* target, double s, double time) {
        base = target;
        width = cairo_image_surface_get_width(target);
        height = cairo_image_surface_get_height(target);
        scale = s;
        t = time;
        cr = cairo_create(target);
        cairo_scale(cr, s, s);
        groups.clear();
    }
    void end() {
        cairo_destroy(cr);
        cr = nullptr;
        cairo_surface_flush(base);
    }
    void purge() {
        images.purge();
        scaledImages.purge();
    }

    // ---- views ----

    static bool clipEmpty(cairo_t* cr) {
        double x0, y0, x1, y1;
        cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
        return x1 <= x0 || y1 <= y0;
    }

    // Does a rectangle of the current user space meet the clip?
    bool visible(Rect r) {
        double x0, y0, x1, y1;
        cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
        return r.x < x1 && r.x + r.w > x0 && r.y < y1 && r.y + r.h > y0;
    }

    // The rectangle, in the view's own coordinates, that the view and its unclipped
    // subviews may paint.
    Rect extent(const UIView* v) {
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
                    x0 = std::min(x0, sx), y0 = std::min(y0, sy), x1 = std::max(x1, sx),
                    y1 = std::max(y1, sy);
                }
            }
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }

    CGPoint contentOriginOf(const UIView* v) const {
        if (auto* sv = dynamic_cast<const UIScrollView*>(v)) return sv->presentationContentOffset(t);
        return v->contentOrigin();
    }

    void applyTransform(const UIView* v, CGRect f) {
        CGAffineTransform m = v->transform();
        if (CGAffineTransformIsIdentity(m)) return;
        double cx = f.size.width / 2, cy = f.size.height / 2;
        cairo_translate(cr, cx, cy);
        cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.tx, m.ty};
        cairo_transform(cr, &cm);
        cairo_translate(cr, -cx, -cy);
    }

    static bool isAncestor(const UIView* a, const UIView* of) {
        for (const UIView* p = of ? of->superview() : nullptr; p; p = p->superview())
            if (p == a) return true;
        return false;
    }

    // Does the view paint its whole bounds opaque by itself?
    bool paintsOpaque(const UIView* v) {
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
    void findOccluder(UIView* v, CGPoint origin, Rect clip) {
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
    void drawView(UIView* v) {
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
            cairo_pop_group_to_source(cr);
            if (gradientMask)
                paintThroughGradient(gradientMask, alpha);
            else
                cairo_paint_with_alpha(cr, alpha);
        }
        cairo_restore(cr);
    }

    // Background, own content, subviews and border, in the view's own coordinates.
    void drawContents(UIView* v, CGSize size) {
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
    bool setSource(UIColor* c, double unitX = 1, double unitY = 1) {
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

    void drawBackground(UIView* v, Rect bounds, double radius) {
        if (!setSource(v->backgroundColor())) return;
        roundedRect(cr, bounds, radius);
        cairo_fill(cr);
    }

    void drawOwnContent(UIView* v, Rect bounds) {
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

    void drawLayer(CALayer* l) {
        auto* g = dynamic_cast<CAGradientLayer*>(l);
        if (!g || g->colors.empty()) return;
        CGRect f = g->frame();
        cairo_pattern_t* p = gradientPattern(g, f);
        cairo_set_source(cr, p);
        cairo_rectangle(cr, f.origin.x, f.origin.y, f.size.width, f.size.height);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }

    cairo_pattern_t* gradientPattern(const CAGradientLayer* g, CGRect f) {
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
    void paintThroughGradient(CAGradientLayer* mask, double alpha) {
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

    // ---- images ----

    static Rect placeImage(CGSize img, Rect b, long mode) {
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
    void drawImage(UIImage* image, Rect bounds, long mode, const UIView* tintSource) {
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

    // ---- text ----

    // Draws text in a box, centred vertically as the platform's labels are.
    void drawText(const std::string& s, const TextCache::Look& look, Rect box, UIColor* color) {
        if (s.empty() || !color || (color->alpha() <= 0 && !color->patternImage())) return;
        PangoLayout* l = text.layout(s, look);
        int lw, lh;
        pango_layout_get_size(l, &lw, &lh);
        double h = double(lh) / PANGO_SCALE;
        cairo_save(cr);
        cairo_rectangle(cr, box.x, box.y, box.w, box.h);
        cairo_clip(cr);
        if (!setSource(color)) {
            cairo_restore(cr);
            return;
        }
        cairo_move_to(cr, box.x, box.y + (box.h - h) / 2);
        pango_cairo_show_layout(cr, l);
        cairo_restore(cr);
    }

    void drawLabel(UILabel* label, Rect b) {
        NSString* s = label->text();
        if (!s) return;
        TextCache::Look look{label->font(), b.w, label->numberOfLines(), label->textAlignment(), b.h};
        drawText(s->str(), look, b, label->textColor() ? label->textColor() : defaultTextColor());
    }

    void drawTextField(UITextField* field, Rect b) {
        double left = 0;
        if (UIView* lv = field->leftView()) {
            long mode = field->leftViewMode();
            bool editing = field->isEditing();
            if (mode == UITextFieldViewModeAlways || (mode == UITextFieldViewModeWhileEditing && editing) ||
                (mode == UITextFieldViewModeUnlessEditing && !editing))
                left = lv->frame().origin.x + lv->frame().size.width;
        }
        Rect box{left, 0, std::max(0.0, b.w - left - 4), b.h};
        UIFont* font = field->font();
        NSString* s = field->text();
        std::string shown = s ? s->str() : "";
        if (!shown.empty()) {
            drawText(shown, {font, -1, 1, NSTextAlignmentLeft}, box,
                     field->textColor() ? field->textColor() : defaultTextColor());
        } else if (NSAttributedString* p = field->attributedPlaceholder(); p && p->string()) {
            drawText(p->string()->str(), {font, box.w, 1, NSTextAlignmentLeft}, box,
                     p->foregroundColor() ? p->foregroundColor() : placeholderColor());
        }
        if (field->isEditing()) {
            // The caret, after the text, in the field's tint.
            double x = box.x;
            if (!shown.empty()) {
                int lw, lh;
                pango_layout_get_size(text.layout(shown, {font, -1, 1, NSTextAlignmentLeft}), &lw, &lh);
                x += double(lw) / PANGO_SCALE;
            }
            x = std::min(x + 1, b.w - 2);
            double size = field->font() ? field->font()->pointSize() : 17;
            double h = std::min(b.h - 4, size * 1.2);
            setColor(cr, field->tintColor());
            cairo_rectangle(cr, x, (b.h - h) / 2, 2, h);
            cairo_fill(cr);
        }
    }

    // ---- the ring ----

    void drawRing(ProgressRingView* ring, Rect b) {
        double r = std::min(b.w, b.h) / 2;
        double cx = b.w / 2, cy = b.h / 2;
        double p = std::clamp(ring->presentationProgress(t), 0.0, 1.0);
        UIColor* primary = ring->primaryColor() ? ring->primaryColor() : ring->tintColor();
        UIColor* secondary = ring->secondaryColor() ? ring->secondaryColor() : primary;
        cairo_save(cr);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        // The background ring is the whole track at a quarter of its colour's strength,
        // so that the progress shows even when both colours are the same.
        double bw = ring->backgroundRingWidth();
        if (bw > 0 && secondary) {
            setColor(cr, secondary, 0.25);
            cairo_set_line_width(cr, bw);
            cairo_arc(cr, cx, cy, std::max(0.0, r - bw / 2), 0, 2 * M_PI);
            cairo_stroke(cr);
        }
        double pw = ring->progressRingWidth();
        if (pw > 0 && p > 0 && primary) {
            setColor(cr, primary);
            cairo_set_line_width(cr, pw);
            cairo_new_sub_path(cr);
            cairo_arc(cr, cx, cy, std::max(0.0, r - pw / 2), -M_PI / 2, -M_PI / 2 + 2 * M_PI * p);
            cairo_stroke(cr);
        }
        cairo_restore(cr);
        if (ring->showPercentage()) {
            std::string s = std::to_string(int(std::lround(p * 100))) + "%";
            drawText(s, {UIFont::systemFontOfSize(std::max(8.0, r / 2.5)), b.w, 1, NSTextAlignmentCenter}, b,
                     primary);
        }
    }

    // ---- tables ----

    struct Separator {
        double y, x;  // the line's bottom edge and where it starts; it runs to the table's right
    };

    // The rows visible at the table's drawn content offset, each cell as the data source
    // gives it, then their separators. Drawn in the table's content coordinates.
    void drawRows(UITableView* table, Rect b, CGPoint o) {
        std::vector<NSIndexPath*> shown = table->indexPathsForVisibleRows();
        std::vector<UITableViewCell*> cells;
        // Only the rows on screen are measured and drawn: a long table costs what it shows.
        for (NSIndexPath* ip : shown) {
            CGRect r = table->rectForRowAtIndexPath(ip);
            UITableViewCell* cell = table->cellForRowAtIndexPath(ip);
            if (cell) {
                if (cell->superview() != table || !(cell->frame() == r)) cell->setFrame(r);
                cell->layoutSubviews();
                drawView(cell);
            }
            cells.push_back(cell);
        }
        std::vector<Separator> lines = table->style() == UITableViewStyleGrouped
                                           ? groupedSeparators(table, shown, cells)
                                           : plainSeparators(table, shown, b, o);
        if (lines.empty()) return;
        setColor(cr, table->separatorColor() ? table->separatorColor() : separatorDefault());
        double hairline = 1 / scale;
        for (const Separator& l : lines) cairo_rectangle(cr, l.x, l.y - hairline, b.w - l.x, hairline);
        cairo_fill(cr);
    }

    // A plain table lines every row, and its empty space below the last row as well.
    static std::vector<Separator> plainSeparators(UITableView* table, const std::vector<NSIndexPath*>& shown,
                                                  Rect b, CGPoint o) {
        std::vector<Separator> lines;
        for (NSIndexPath* ip : shown) {
            CGRect r = table->rectForRowAtIndexPath(ip);
            lines.push_back({r.origin.y + r.size.height, kSeparatorInset});
        }
        UIView* header = table->tableHeaderView();
        double lastBottom = header ? header->frame().size.height : 0, lastHeight = table->rowHeight();
        long lastSection = -1;
        for (long s = 0; s < table->numberOfSections(); ++s)
            if (table->numberOfRowsInSection(s) > 0) lastSection = s;
        if (lastSection >= 0) {
            long lastRow = table->numberOfRowsInSection(lastSection) - 1;
            bool lastShown =
                !shown.empty() && shown.back()->section() == lastSection && shown.back()->row() == lastRow;
            if (lastShown || shown.empty()) {
                CGRect last =
                    table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(lastRow, lastSection));
                lastBottom = std::max(lastBottom, last.origin.y + last.size.height);
                if (last.size.height > 1) lastHeight = last.size.height;
            } else {
                lastHeight = 0;  // rows go on below the screen: no empty space to line
            }
        }
        if (lastHeight > 1)
            for (double y = lastBottom + lastHeight; y <= o.y + b.h + lastHeight; y += lastHeight)
                if (y >= o.y) lines.push_back({y, kSeparatorInset});
        return lines;
    }

    // A grouped table lines each group's box across the whole width at its top and bottom,
    // and between its rows from where their text starts. A row off screen counts as a box
    // row: its line would not show.
    static std::vector<Separator> groupedSeparators(UITableView* table,
                                                    const std::vector<NSIndexPath*>& shown,
                                                    const std::vector<UITableViewCell*>& cells) {
        std::vector<Separator> lines;
        auto box = [&](size_t i) { return cells[i] && paints(cells[i]->backgroundColor()); };
        for (size_t i = 0; i < shown.size(); ++i) {
            if (!box(i)) continue;
            CGRect r = table->rectForRowAtIndexPath(shown[i]);
            bool first = i == 0 && shown[i]->section() == 0 && shown[i]->row() == 0;
            if (first || (i > 0 && !box(i - 1))) lines.push_back({r.origin.y, 0});
            bool nextIsBox = i + 1 < shown.size() ? box(i + 1) : !isLastRow(table, shown[i]);
            lines.push_back({r.origin.y + r.size.height, nextIsBox ? textStart(cells[i]) : 0});
        }
        return lines;
    }

    static bool isLastRow(UITableView* table, NSIndexPath* ip) {
        for (long s = ip->section() + 1; s < table->numberOfSections(); ++s)
            if (table->numberOfRowsInSection(s) > 0) return false;
        return ip->row() + 1 >= table->numberOfRowsInSection(ip->section());
    }

    // Where a row's text starts: after its icon, if it shows one.
    static double textStart(UITableViewCell* cell) {
        for (UIView* s : cell->subviews())
            if (auto* iv = dynamic_cast<UIImageView*>(s); iv && !iv->isHidden() && iv->image()) {
                CGRect f = iv->frame();
                if (f.origin.x < kSeparatorInset + 1) return f.origin.x + f.size.width + kSeparatorInset;
            }
        return kSeparatorInset;
    }

    // ---- blur ----

    // The picture that lies behind the current drawing position: the base and every open
    // group flattened, within a device-pixel rectangle.
    Pixels behind(int x, int y, int w, int h, int factor) {
        cairo_surface_flush(base);
        if (groups.empty())
            return downsample(cairo_image_surface_get_data(base), cairo_image_surface_get_stride(base), x, y,
                              w, h, factor);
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
        Pixels p = downsample(cairo_image_surface_get_data(scratch), cairo_image_surface_get_stride(scratch),
                              0, 0, w, h, factor);
        cairo_surface_destroy(scratch);
        return p;
    }

    // The shrunk blur brought back to device pixels once, so that each frame only copies it.
    static cairo_surface_t* enlarge(const Pixels& small, int factor, int w, int h) {
        bool opaque =
            std::all_of(small.px.begin(), small.px.end(), [](uint32_t v) { return (v >> 24) == 0xff; });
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

    void drawBackdrop(_UIBackdropView* v, Rect b) {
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

    // ---- the genie fold ----

    // The view's picture, laid slice by slice along the fold's outline (screen points).
    void drawFold(UIView* v, const GenieFold& fold, const std::vector<GenieFold::Slice>& slices,
                  double alpha) {
        CGRect f = v->presentationFrame(t);
        int pw = std::max(1, int(std::ceil(f.size.width * scale))),
            ph = std::max(1, int(std::ceil(f.size.height * scale)));
        cairo_surface_t* pic = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
        {
            // Drawn into its own picture at the origin with the same caches: the slices place it.
            auto saved =
                std::make_tuple(cr, base, width, height, groups, foldRoot, occluder, reachedOccluder);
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
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

Renderer& Renderer::shared() {
    static Renderer* r = new Renderer();
    return *r;
}

Frame Renderer::renderScreen() { return renderScreen(NSRunLoop::mainRunLoop()->now()); }

Frame Renderer::renderScreen(double t) {
    const device::Profile& p = device::profile();
    return renderScreen(t, p.scale > 0 ? p.scale : 1);
}

Frame Renderer::renderScreen(double t, double scale) {
    const device::Profile& p = device::profile();
    int w = int(std::lround(p.width * scale)), h = int(std::lround(p.height * scale));
    Impl& d = *impl_;
    // The last picture again when nobody holds it any more: a new one costs a clear.
    Frame frame;
    if (d.spare && d.spare.use_count() == 1 && cairo_image_surface_get_width(d.spare.get()) == w &&
        cairo_image_surface_get_height(d.spare.get()) == h)
        frame = Frame(d.spare, scale);
    else
        frame = Frame(w, h, scale);
    d.spare = frame.surface_;
    d.begin(frame.surface(), scale, t);
    std::vector<UIWindow*> windows = UIWindow::windowsByLevel();
    d.screenW = p.width, d.screenH = p.height;
    d.occluder = nullptr;
    for (UIWindow* w : windows) d.findOccluder(w, {0, 0}, {0, 0, p.width, p.height});
    d.reachedOccluder = false;
    // Black where no window covers the screen.
    bool covered = false;
    for (UIWindow* w : windows) {
        if (w->isHidden()) continue;
        UIColor* bg = w->backgroundColor();
        CGRect f = w->presentationFrame(t);
        CALayer* l = w->layer();
        covered = bg && !bg->patternImage() && bg->alpha() >= 1 && w->presentationAlpha(t) >= 1 &&
                  l->presentationNumber("opacity", l->opacity(), t) >= 1 && l->cornerRadius() <= 0 &&
                  !l->mask() && !genieFoldFor(w, t) && CGAffineTransformIsIdentity(w->transform()) &&
                  f.origin.x <= 0 && f.origin.y <= 0 && f.origin.x + f.size.width >= p.width &&
                  f.origin.y + f.size.height >= p.height;
        break;
    }
    if (!covered || d.occluder) {
        cairo_set_source_rgb(d.cr, 0, 0, 0);
        cairo_set_operator(d.cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(d.cr);
        cairo_set_operator(d.cr, CAIRO_OPERATOR_OVER);
    }
    for (UIWindow* w : windows) d.drawView(w);
    d.end();
    d.purge();
    return frame;
}

Frame Renderer::renderView(UIView* view, double t, double scale) {
    CGRect f = view->presentationFrame(t);
    Frame frame(int(std::ceil(f.size.width * scale)), int(std::ceil(f.size.height * scale)), scale);
    Impl& d = *impl_;
    d.begin(frame.surface(), scale, t);
    d.occluder = nullptr;
    cairo_translate(d.cr, -f.origin.x, -f.origin.y);
    d.drawView(view);
    d.end();
    d.purge();
    return frame;
}

uint64_t Renderer::blurRecomputations() const { return impl_->blurCount; }

void Renderer::clearCaches() {
    impl_->scaledImages.clear();
    impl_->images.clear();
    impl_->text.clear();
    impl_->clearBlurs();
}

Frame renderScreen() { return Renderer::shared().renderScreen(); }

bool writePNG(const std::string& hostPath) { return renderScreen().writePNG(hostPath); }

}  // namespace render
