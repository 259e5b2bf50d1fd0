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
    CGRect viewFrame;    // the view's own frame (screen)
    CGRect target;       // the rectangle (screen)
    GenieEdge edge = GenieEdge::Bottom;
    bool expanding = false;
    double start = 0, duration = 0;
    // Outline of the folded view at run-loop time t: for each of `slices` rows (or columns)
    // across the view, the left and right (or top and bottom) screen edges; empty when the
    // fold is not running at t.
    struct Slice { double along; double from, to; double sourceAlong; };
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
