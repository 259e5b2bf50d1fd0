/*
 * Draws the text of labels and text fields through Pango. drawLabel and drawTextField choose the
 * string, look, box and colour; drawText fetches the layout from the text cache, clips to the box
 * and paints. An edited field also gets a caret, placed by measuring the same layout its text was
 * drawn with.
 */
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "platform/render/RendererImpl.h"

namespace render {

// Draws text in a box, centred vertically as the platform's labels are.
void Renderer::Impl::drawText(const std::string& s, const TextCache::Look& look, Rect box, UIColor* color) {
    // A pattern colour counts as visible whatever its alpha.
    if (s.empty() || !color || (color->alpha() <= 0 && !color->patternImage())) return;
    PangoLayout* l = text.layout(s, look);
    int lw, lh;
    pango_layout_get_size(l, &lw, &lh);
    // Pango measures in units of 1/PANGO_SCALE: with 1024 to a unit, 20480 is a height of 20.
    double h = double(lh) / PANGO_SCALE;
    cairo_save(cr);
    cairo_rectangle(cr, box.x, box.y, box.w, box.h);
    cairo_clip(cr);
    // A pattern without a surface leaves nothing to paint with; the restore still has to match the
    // save above.
    if (!setSource(color)) {
        cairo_restore(cr);
        return;
    }
    // A 20-high text in a 44-high box starts 12 down. A taller text starts above the box and loses
    // equal parts at top and bottom to the clip.
    cairo_move_to(cr, box.x, box.y + (box.h - h) / 2);
    pango_cairo_show_layout(cr, l);
    cairo_restore(cr);
}

void Renderer::Impl::drawLabel(UILabel* label, Rect b) {
    NSString* s = label->text();
    if (!s) return;
    TextCache::Look look{label->font(), b.w, label->numberOfLines(), label->textAlignment(), b.h};
    drawText(s->str(), look, b, label->textColor() ? label->textColor() : defaultTextColor());
}

void Renderer::Impl::drawTextField(UITextField* field, Rect b) {
    double left = 0;
    if (UIView* lv = field->leftView()) {
        long mode = field->leftViewMode();
        bool editing = field->isEditing();
        if (mode == UITextFieldViewModeAlways || (mode == UITextFieldViewModeWhileEditing && editing) ||
            (mode == UITextFieldViewModeUnlessEditing && !editing))
            left = lv->frame().origin.x + lv->frame().size.width;
    }
    // A left view at x = 8, 24 wide, starts the text at 32; in a 200-wide field, 164 remain once 4
    // are kept free at the right.
    Rect box{left, 0, std::max(0.0, b.w - left - 4), b.h};
    UIFont* font = field->font();
    NSString* s = field->text();
    std::string shown = s ? s->str() : "";
    if (!shown.empty()) {
        drawText(shown, {font, -1, 1, NSTextAlignmentLeft}, box,
                 field->textColor() ? field->textColor() : defaultTextColor());
    } else if (NSAttributedString* p = field->attributedPlaceholder(); p && p->string()) {
        drawText(p->string()->str(), {font, box.w, 1, NSTextAlignmentLeft}, box,
                 p->foregroundColor() ? p->foregroundColor() : placeholderColor());
    }
    if (field->isEditing()) {
        // The caret, after the text, in the field's tint.
        double x = box.x;
        if (!shown.empty()) {
            int lw, lh;
            // Must ask for the same look as the drawing above, or the caret would drift from the
            // end of the text.
            pango_layout_get_size(text.layout(shown, {font, -1, 1, NSTextAlignmentLeft}), &lw, &lh);
            x += double(lw) / PANGO_SCALE;
        }
        // The caret is 2 wide, so in a 200-wide field it stops at 198 however long the text.
        x = std::min(x + 1, b.w - 2);
        double size = field->font() ? field->font()->pointSize() : 17;
        double h = std::min(b.h - 4, size * 1.2);
        setColor(cr, field->tintColor());
        cairo_rectangle(cr, x, (b.h - h) / 2, 2, h);
        cairo_fill(cr);
    }
}

}  // namespace render
