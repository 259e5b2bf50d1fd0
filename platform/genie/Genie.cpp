/*
 * Keeps the running folds of views and works out their screen shape at a given time. Both
 * transitions go through startFold, which stores the fold in screen coordinates under its view,
 * keeps a copy as the last one, and sets a run-loop timer that drops the entry and calls the
 * completion. Nothing here draws or hides the view: outline() computes the shape afresh from the
 * time passed in.
 */
#include "platform/genie/Genie.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "platform/uikit/Animation.h"

namespace {

std::unordered_map<const UIView*, GenieFold>& folds() {
    static auto* m = new std::unordered_map<const UIView*, GenieFold>();
    return *m;
}

std::optional<GenieFold>& lastFold() {
    static auto* f = new std::optional<GenieFold>();
    return *f;
}

double smoothstep(double s) {
    s = std::clamp(s, 0.0, 1.0);
    return s * s * (3 - 2 * s);
}

// A rectangle in the fold's own axes: u runs from the rectangle towards the view, v across.
struct Span {
    double u0, u1, v0, v1;
};

Span toAxes(const CGRect& r, GenieEdge e) {
    switch (e) {
        case GenieEdge::Bottom:
            return {CGRectGetMinY(r), CGRectGetMaxY(r), CGRectGetMinX(r), CGRectGetMaxX(r)};
        case GenieEdge::Top:
            // Negated and swapped so that u still grows away from the rectangle: y from 100 to 150
            // becomes u from -150 to -100.
            return {-CGRectGetMaxY(r), -CGRectGetMinY(r), CGRectGetMinX(r), CGRectGetMaxX(r)};
        case GenieEdge::Right:
            return {CGRectGetMinX(r), CGRectGetMaxX(r), CGRectGetMinY(r), CGRectGetMaxY(r)};
        case GenieEdge::Left:
            return {-CGRectGetMaxX(r), -CGRectGetMinX(r), CGRectGetMinY(r), CGRectGetMaxY(r)};
    }
    return {};
}

bool flipped(GenieEdge e) { return e == GenieEdge::Top || e == GenieEdge::Left; }

void startFold(UIView* view, double duration, CGRect rect, GenieEdge edge, bool expanding,
               std::function<void()> completion) {
    // A NaN, infinite or negative duration becomes zero, for which progress() gives 1 without
    // dividing.
    if (!std::isfinite(duration) || duration < 0) duration = 0;
    auto finish = [completion = std::move(completion)] {
        if (completion) completion();
    };
    if (!view) {
        NSRunLoop::mainRunLoop()->performAfter(duration, finish);
        return;
    }
    GenieFold f;
    f.view = view;
    f.viewFrame = view->screenFrame();
    f.target = view->superview() ? view->superview()->convertRectToView(rect, nullptr) : rect;
    f.edge = edge;
    f.expanding = expanding;
    f.start = uikit::now();
    f.duration = duration;
    folds()[view] = f;
    lastFold() = f;
    double start = f.start;
    NSRunLoop::mainRunLoop()->performAfter(duration, [view, start, finish] {
        auto it = folds().find(view);
        // A newer fold on the same view replaces the entry; the older timer then finds another
        // start time, leaves the entry alone and still calls its own completion.
        if (it != folds().end() && it->second.start == start) folds().erase(it);
        finish();
    });
}

}  // namespace

double GenieFold::progress(double t) const {
    if (duration <= 0) return 1;
    return std::clamp((t - start) / duration, 0.0, 1.0);
}

std::vector<GenieFold::Slice> GenieFold::outline(double t, int slices) const {
    if (t < start || t > start + duration) return {};
    // At least two, as f below divides by slices - 1.
    slices = std::max(2, slices);
    double p = progress(t);
    if (expanding) p = 1 - p;  // unfolding is folding backwards
    Span v = toAxes(viewFrame, edge), r = toAxes(target, edge);
    double attach = r.u1;  // the rectangle's edge the view hangs from
    double reach = v.u1 - attach;
    auto funnel = [&](double u, double* lo, double* hi) {
        // How far the sides have widened at u: with the attached edge at 20 and the view's far
        // side at 120, u = 70 gives s = 0.5, halfway between the rectangle's sides and the view's.
        double s = reach > 0 ? smoothstep((u - attach) / reach) : 1;
        if (u <= attach) s = 0;
        *lo = uikit::lerp(r.v0, v.v0, s);
        *hi = uikit::lerp(r.v1, v.v1, s);
    };
    const double bendPart = 0.4;
    double bend = uikit::easeInOut(std::min(1.0, p / bendPart));
    double slide = uikit::easeInOut(std::max(0.0, (p - bendPart) / (1 - bendPart)));
    double nearU = uikit::lerp(v.u0, r.u0, slide), farU = uikit::lerp(v.u1, r.u1, slide);

    std::vector<Slice> out;
    out.reserve(size_t(slices));
    for (int i = 0; i < slices; ++i) {
        double f = double(i) / (slices - 1);  // from the near side to the far side of the picture
        double u = uikit::lerp(nearU, farU, f);
        double lo, hi;
        funnel(u, &lo, &hi);
        // Until the slide starts, the sides move from straight to the funnel's; after that they
        // lie on the funnel itself.
        if (slide == 0) {
            lo = uikit::lerp(v.v0, lo, bend);
            hi = uikit::lerp(v.v1, hi, bend);
        }
        Slice s;
        s.along = flipped(edge) ? -u : u;
        s.from = lo;
        s.to = hi;
        // For Top and Left the near side is the picture's bottom or right, so f = 0 shows row 1;
        // the reversal below restores top-to-bottom order.
        s.sourceAlong = flipped(edge) ? 1 - f : f;
        out.push_back(s);
    }
    if (flipped(edge)) std::reverse(out.begin(), out.end());
    return out;
}

void genieOutTransition(UIView* view, double duration, CGRect startRect, GenieEdge edge,
                        std::function<void()> completion) {
    startFold(view, duration, startRect, edge, true, std::move(completion));
}

void genieInTransition(UIView* view, double duration, CGRect destRect, GenieEdge edge,
                       std::function<void()> completion) {
    startFold(view, duration, destRect, edge, false, std::move(completion));
}

// The time is checked too, since an entry stays until its timer runs. The pointer leads into the
// map, so it must not be kept past the fold's end.
const GenieFold* genieFoldFor(const UIView* view, double t) {
    auto it = folds().find(view);
    if (it == folds().end()) return nullptr;
    const GenieFold& f = it->second;
    return t >= f.start && t <= f.start + f.duration ? &f : nullptr;
}

const GenieFold* genieLastFold() { return lastFold() ? &*lastFold() : nullptr; }
