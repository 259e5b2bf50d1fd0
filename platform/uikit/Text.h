// Text layout shared by measuring (sizeToFit) and drawing, so that both agree.
#pragma once

#include <pango/pangocairo.h>

#include <string>

#include "platform/uikit/UIColor.h"

namespace uikit {

struct TextStyle {
    UIFont* font = nullptr;  // nil: the system font at 17
    long alignment = 0;      // NSTextAlignment
    long lines = 1;          // 0: as many as it takes
    double width = -1;       // wrap or cut width in points; < 0: unbounded
};

// A Pango layout of the text for a cairo context (a measuring one when cr is null). The
// caller releases it with g_object_unref.
PangoLayout* makeLayout(cairo_t* cr, const std::string& text, const TextStyle& style);
// The size the text takes, in points, rounded up.
CGSize measureText(const std::string& text, const TextStyle& style);

}  // namespace uikit
