// A translucent view's group laid over what lies beneath it. Cairo hands this to its pixel
// library four pixels at a time; where the group lies on whole pixels and the machine has
// wider lanes, it is done here, to the same bits.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>

namespace render {

// The mask's alpha, out of 255, that cairo gives its pixel library for a paint with `alpha`.
uint32_t maskAlpha(double alpha);

// dst = src × m + dst × (1 − the alpha of src × m), premultiplied, each product rounded as
// the pixel library rounds it and the sum saturated; `wide` uses the wider lanes.
void overWithAlpha(const uint32_t* src, uint32_t* dst, size_t n, uint32_t m, bool wide);
bool hasWideLanes();

// Pops the open group and paints it with `alpha` (cairo_pop_group_to_source, then
// cairo_paint_with_alpha), by hand when the group, the target and the clip lie on whole
// pixels and the machine has the wider lanes; YES when it was done by hand.
bool popGroupWithAlpha(cairo_t* cr, double alpha);

}  // namespace render
