#pragma once

// Drawing helpers the renderer's parts share; inside the framework only.

#include <cairo.h>

#include "platform/uikit/UIKit.h"

namespace render {

// Replaces `dst` with `src` scaled by (sx, sy), edges padded.
void copyScaled(cairo_surface_t* dst, cairo_surface_t* src, double sx, double sy, cairo_filter_t filter);

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
};

bool isOpaque(const ImagePixels& px);

// A picture of w × h pixels scaled to dw × dh.
cairo_surface_t* scaledCopy(cairo_surface_t* source, int w, int h, int dw, int dh);

void setColor(cairo_t* cr, const UIColor* c, double alpha = 1);

void roundedRect(cairo_t* cr, Rect r, double radius);

// The system's default colours where a view has none of its own.
UIColor* defaultTextColor();

UIColor* placeholderColor();

constexpr double kSeparatorInset = 15;

// Does a colour paint anything?
inline bool paints(const UIColor* c) { return c && (c->patternImage() || c->alpha() > 0); }

UIColor* separatorDefault();

}  // namespace render
