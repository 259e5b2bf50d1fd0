// A moving highlight band on any view, through a gradient mask: every view answers
// "startShimmering" and "stopShimmering" (the header's title, the wizard's texts).
#pragma once

#include "platform/uikit/UIKit.h"

namespace md {

// The animation key of the band on the mask layer.
extern const char* const ShimmerKey;  // "shimmer"

void startShimmering(UIView* self, SEL cmd);
void stopShimmering(UIView* self, SEL cmd);

}  // namespace md
