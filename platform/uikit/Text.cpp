/*
 * Turns a string and a style into a Pango layout, and measures text through that same layout code
 * so that sizes agree with what is drawn. Measuring needs no drawing target, because a shared
 * context stands in for one.
 */
#include "platform/uikit/Text.h"

#include <cmath>

namespace uikit {

namespace {
constexpr const char* kEmojiFamily = "Noto Color Emoji";  // fonts-noto-color-emoji

// Built on first use and kept for later calls; one pixel is enough, since nothing is painted on
// it.
cairo_t* measuringContext() {
    static cairo_t* cr = [] {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        return cairo_create(s);
    }();
    return cr;
}
}  // namespace

// The caller owns the returned layout and must release it with g_object_unref, as measureText
// does.
PangoLayout* makeLayout(cairo_t* cr, const std::string& text, const TextStyle& style) {
    PangoLayout* layout = pango_cairo_create_layout(cr ? cr : measuringContext());
    UIFont* font = style.font ? style.font : UIFont::systemFontOfSize(17);
    PangoFontDescription* desc = pango_font_description_from_string(font->pangoDescription().c_str());
    // As the phone draws emoji in any label: what the face lacks comes from the colour emoji font.
    std::string families = std::string(pango_font_description_get_family(desc)) + "," + kEmojiFamily;
    pango_font_description_set_family(desc, families.c_str());
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    if (g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
        pango_layout_set_text(layout, text.c_str(), int(text.size()));
    } else {
        gchar* valid = g_utf8_make_valid(text.data(), gssize(text.size()));  // broken bytes shown as U+FFFD
        pango_layout_set_text(layout, valid, -1);
        g_free(valid);
    }
    // A negative or infinite width leaves the layout unconstrained, and then the line limit sets
    // no ellipsis either.
    if (style.width >= 0 && std::isfinite(style.width)) {
        pango_layout_set_width(layout, int(style.width * PANGO_SCALE));
        if (style.lines == 1) {
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        } else {
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            if (style.lines > 1) {
                pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
                // Pango reads a negative height as a number of lines per paragraph, so text with
                // line breaks can still exceed style.lines in total.
                pango_layout_set_height(layout, -int(style.lines));
            }
        }
    }
    switch (style.alignment) {
        case 1:
            pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
            break;
        case 2:
            pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
            break;
        default:
            pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
            break;
    }
    return layout;
}

CGSize measureText(const std::string& text, const TextStyle& style) {
    // Pango gives even an empty layout the height of a line, hence the early return.
    if (text.empty()) return {0, 0};
    PangoLayout* layout = makeLayout(nullptr, text, style);
    if (style.lines == 1) pango_layout_set_width(layout, -1);  // one line: its natural width
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    int lineCount = pango_layout_get_line_count(layout);
    double h = logical.height;
    // Cuts the height at the last allowed line. With lines = 2 and three short paragraphs, the
    // iterator steps once, to the second line, and y1 is its bottom edge in Pango units: 40960 /
    // 1024 = 40.
    if (style.lines > 0 && lineCount > style.lines) {
        PangoLayoutIter* it = pango_layout_get_iter(layout);
        for (int i = 1; i < style.lines; ++i) pango_layout_iter_next_line(it);
        int y0, y1;
        pango_layout_iter_get_line_yrange(it, &y0, &y1);
        pango_layout_iter_free(it);
        h = std::ceil(double(y1) / PANGO_SCALE);
    }
    double w = logical.width;
    // Clamped before rounding up, so a fractional limit may be passed slightly: 180 against 120.5
    // returns 121.
    if (style.width >= 0 && w > style.width) w = style.width;
    g_object_unref(layout);
    return {std::ceil(w), std::ceil(h)};
}

}  // namespace uikit
