// The animation clock shared by views, scroll views, the ring and the genie fold.
#pragma once

#include <vector>

#include "platform/foundation/Foundation.h"

namespace uikit {

struct AnimationContext {
    double duration = 0, delay = 0;
    unsigned long options = 0;
    double start = 0;
};
// The animation blocks being run, innermost last.
std::vector<AnimationContext>& animationStack();

// The timing curve of the options at fraction f of the duration. Ease-in-out (the default)
// is the cubic Bézier (0.42, 0) (0.58, 1): symmetric, so the middle of the time is the
// middle of the way; ease-in (0.42, 0) (1, 1); ease-out (0, 0) (0.58, 1); linear is f.
double applyCurve(unsigned long options, double f);
inline double easeInOut(double f) { return applyCurve(0, f); }

double lerp(double a, double b, double f);
CGRect lerp(const CGRect& a, const CGRect& b, double f);
double now();  // the run loop's time

}  // namespace uikit
