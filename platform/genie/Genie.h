// The genie transition: a view unfolds out of a rectangle attached by one edge, or folds
// into one. The fold's outline as a function of progress is exposed for the renderer.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "platform/uikit/UIKit.h"

enum class GenieEdge { Top, Left, Bottom, Right };

struct GenieFold {
    UIView* view = nullptr;
    CGRect viewFrame;  // the view's own frame (screen)
    CGRect target;     // the rectangle (screen)
    GenieEdge edge = GenieEdge::Bottom;
    bool expanding = false;
    double start = 0, duration = 0;
    // Outline of the folded view at run-loop time t: for each of `slices` rows (or columns,
    // for the left and right edges) across the view, from its top (or left) to its bottom
    // (or right), the screen position of the row (`along`), its left and right (or top and
    // bottom) screen edges (`from`, `to`), and which row of the view's own picture it shows
    // (`sourceAlong`, 0 at the view's top or left, 1 at its far side). Empty when the fold is
    // not running at t.
    //
    // The edge names the side of the rectangle the view is attached to (Bottom: the view
    // lies below it). Folding in, the view's sides first bend towards the rectangle's width
    // along a smooth funnel (the first 40% of the time), then the picture slides down the
    // funnel into the rectangle; unfolding runs the same backwards.
    struct Slice {
        double along;
        double from, to;
        double sourceAlong;
    };
    std::vector<Slice> outline(double t, int slices = 32) const;
    double progress(double t) const;  // 0 at the start, 1 at the end
};

// Expands `view` out of `startRect` (in the view's superview coordinates) attached by
// `edge`; after it the view stands at its own frame. One completion call.
void genieOutTransition(UIView* view, double duration, CGRect startRect, GenieEdge edge,
                        std::function<void()> completion);
// Collapses `view` into `destRect`; afterwards the caller hides it. One completion call.
void genieInTransition(UIView* view, double duration, CGRect destRect, GenieEdge edge,
                       std::function<void()> completion);
// The fold running on a view at time t, if any.
const GenieFold* genieFoldFor(const UIView* view, double t);
// The fold started last, on any view, kept after it ends; nil before the first.
const GenieFold* genieLastFold();
