/*
 * Holds a ring's progress and works out the value to show at a given time. setProgress stores the
 * target at once and, when animated, the value and time to glide from; presentationProgress blends
 * between them without changing any state. objcMethods makes the setters callable by selector.
 */
#include "platform/ring/ProgressRingView.h"

#include <cmath>

#include "platform/uikit/Animation.h"

ProgressRingView::ProgressRingView(CGRect f) : UIView(f) {}

void ProgressRingView::setProgress(double p, bool animated) {
    // A value that is not a number would poison the drawing: it counts as nothing done.
    if (!std::isfinite(p)) p = 0;
    double t = uikit::now();
    if (animated) {
        // Read before the start time and target are overwritten, so a change in mid-glide carries
        // on from the value on show instead of jumping.
        from_ = presentationProgress(t);
        start_ = t;
        animating_ = true;
    } else {
        animating_ = false;
    }
    progress_ = p;
}

double ProgressRingView::presentationProgress(double t) const {
    // The flag stays set after a glide ends; the time test is what then returns the exact target.
    if (!animating_ || t >= start_ + kAnimationDuration) return progress_;
    // Together with the test above, this keeps the eased fraction strictly between 0 and 1.
    if (t <= start_) return from_;
    return uikit::lerp(from_, progress_, uikit::easeInOut((t - start_) / kAnimationDuration));
}

void ProgressRingView::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(c, "progress", [](ProgressRingView* self, SEL) { return self->progress(); });
    addMethod(c, "setProgress:animated:", [](ProgressRingView* self, SEL, double p, bool a) {
        self->setProgress(p, a);
    });
    addMethod(
        c, "setPrimaryColor:", [](ProgressRingView* self, SEL, UIColor* col) { self->setPrimaryColor(col); });
    addMethod(c, "setSecondaryColor:", [](ProgressRingView* self, SEL, UIColor* col) {
        self->setSecondaryColor(col);
    });
    addMethod(c, "setProgressRingWidth:", [](ProgressRingView* self, SEL, double w) {
        self->setProgressRingWidth(w);
    });
    addMethod(c, "setBackgroundRingWidth:", [](ProgressRingView* self, SEL, double w) {
        self->setBackgroundRingWidth(w);
    });
    addMethod(c,
              "setShowPercentage:", [](ProgressRingView* self, SEL, bool s) { self->setShowPercentage(s); });
}
