#pragma once

// The renderer's state and its drawing steps, one file per kind of thing drawn:
// Views.cpp (views and layers), Images.cpp, Text.cpp, Controls.cpp (the ring, tables),
// Backdrop.cpp (the blur), Fold.cpp (the genie fold); Renderer.cpp presents a frame.

#include <cairo.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/backdrop/UIBackdropView.h"
#include "platform/genie/Genie.h"
#include "platform/render/Blur.h"
#include "platform/render/Caches.h"
#include "platform/render/Paint.h"
#include "platform/render/Render.h"
#include "platform/ring/ProgressRingView.h"
#include "platform/uikit/UIKit.h"

namespace render {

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
    void clearBlurs();
    void begin(cairo_surface_t* target, double s, double time);
    void end();
    void purge();

    // ---- views ----

    static bool clipEmpty(cairo_t* cr);
    bool visible(Rect r);
    Rect extent(const UIView* v);
    CGPoint contentOriginOf(const UIView* v) const;
    void applyTransform(const UIView* v, CGRect f);
    static bool isAncestor(const UIView* a, const UIView* of);
    bool paintsOpaque(const UIView* v);
    void findOccluder(UIView* v, CGPoint origin, Rect clip);
    void drawView(UIView* v);
    void drawContents(UIView* v, CGSize size);
    bool setSource(UIColor* c, double unitX = 1, double unitY = 1);
    void drawBackground(UIView* v, Rect bounds, double radius);
    void drawOwnContent(UIView* v, Rect bounds);
    void drawLayer(CALayer* l);
    cairo_pattern_t* gradientPattern(const CAGradientLayer* g, CGRect f);
    void paintThroughGradient(CAGradientLayer* mask, double alpha);

    // ---- images ----

    static Rect placeImage(CGSize img, Rect b, long mode);
    void drawImage(UIImage* image, Rect bounds, long mode, const UIView* tintSource);

    // ---- text ----

    void drawText(const std::string& s, const TextCache::Look& look, Rect box, UIColor* color);
    void drawLabel(UILabel* label, Rect b);
    void drawTextField(UITextField* field, Rect b);

    // ---- the ring ----

    void drawRing(ProgressRingView* ring, Rect b);

    // ---- tables ----

    struct Separator {
        double y, x;  // the line's bottom edge and where it starts; it runs to the table's right
    };

    void drawRows(UITableView* table, Rect b, CGPoint o);

    static std::vector<Separator> plainSeparators(UITableView* table, const std::vector<NSIndexPath*>& shown,
                                                  Rect b, CGPoint o);

    static std::vector<Separator> groupedSeparators(UITableView* table,
                                                    const std::vector<NSIndexPath*>& shown,
                                                    const std::vector<UITableViewCell*>& cells);

    static bool isLastRow(UITableView* table, NSIndexPath* ip);
    static double textStart(UITableViewCell* cell);

    // ---- blur ----

    Pixels behind(int x, int y, int w, int h, int factor);
    static cairo_surface_t* enlarge(const Pixels& small, int factor, int w, int h, cairo_surface_t* old);
    void drawBackdrop(_UIBackdropView* v, Rect b);

    // ---- the genie fold ----

    void drawFold(UIView* v, const GenieFold& fold, const std::vector<GenieFold::Slice>& slices,
                  double alpha);
};

}  // namespace render
