/*
 * Holds colours as four components with an optional pattern image, and fonts as a name and a size
 * that turn into a Pango description. The factories return autoreleased objects, so a caller that
 * keeps one must hold its own reference. The objcMethods functions register the factories and
 * getters with the runtime, so that messages by selector reach the same code.
 */
#include "platform/uikit/UIColor.h"

#include <algorithm>
#include <cstdio>

#include "platform/uikit/UIImage.h"

void UIColor::objcMethods(Class c) {
    objc::addMethod(c, "CGColor", [](UIColor* self, SEL) { return self->CGColor(); });
    // Class methods belong on the metaclass; added to c itself they would answer only on
    // instances.
    Class meta = object_getClass(c);
    objc::addMethod(
        meta, "colorWithRed:green:blue:alpha:", [](NSObject*, SEL, double r, double g, double b, double a) {
            return UIColor::colorWithRed(r, g, b, a);
        });
    objc::addMethod(meta, "colorWithWhite:alpha:", [](NSObject*, SEL, double w, double a) {
        return UIColor::colorWithWhite(w, a);
    });
    objc::addMethod(meta, "colorWithPatternImage:", [](NSObject*, SEL, UIImage* i) {
        return UIColor::colorWithPatternImage(i);
    });
// The one name gives both the selector and the function called, so MD_NAMED(redColor) registers
// "redColor" and calls UIColor::redColor().
#define MD_NAMED(name) objc::addMethod(meta, #name, [](NSObject*, SEL) { return UIColor::name(); })
    MD_NAMED(blackColor);
    MD_NAMED(whiteColor);
    MD_NAMED(grayColor);
    MD_NAMED(redColor);
    MD_NAMED(greenColor);
    MD_NAMED(blueColor);
    MD_NAMED(cyanColor);
    MD_NAMED(magentaColor);
    MD_NAMED(orangeColor);
    MD_NAMED(purpleColor);
    MD_NAMED(brownColor);
    MD_NAMED(clearColor);
    MD_NAMED(lightGrayColor);
    MD_NAMED(darkGrayColor);
    MD_NAMED(yellowColor);
#undef MD_NAMED
}

UIColor* UIColor::colorWithRed(double r, double g, double b, double a) {
    return objc::autoreleased(new UIColor(r, g, b, a));
}
UIColor* UIColor::colorWithWhite(double w, double a) { return objc::autoreleased(new UIColor(w, w, w, a)); }

// The pattern is carried over, but the cached CGColor is not, so the new colour builds its own
// with the new alpha.
UIColor* UIColor::colorWithAlphaComponent(double alpha) const {
    auto* c = objc::autoreleased(new UIColor(r_, g_, b_, alpha));
    c->pattern_ = pattern_;
    return c;
}

UIColor* UIColor::colorWithPatternImage(UIImage* image) {
    // The components of a pattern colour are opaque black, and getRed and CGColor report just
    // that; only pattern_ tells it apart from plain black.
    auto* c = objc::autoreleased(new UIColor(0, 0, 0, 1));
    c->pattern_ = image;
    return c;
}

// Each call makes a new object, so two blacks are equal in components but not as pointers.
UIColor* UIColor::blackColor() { return objc::autoreleased(new UIColor(0, 0, 0, 1)); }
UIColor* UIColor::whiteColor() { return objc::autoreleased(new UIColor(1, 1, 1, 1)); }
UIColor* UIColor::grayColor() { return objc::autoreleased(new UIColor(.5, .5, .5, 1)); }
UIColor* UIColor::redColor() { return objc::autoreleased(new UIColor(1, 0, 0, 1)); }
UIColor* UIColor::greenColor() { return objc::autoreleased(new UIColor(0, 1, 0, 1)); }
UIColor* UIColor::blueColor() { return objc::autoreleased(new UIColor(0, 0, 1, 1)); }
UIColor* UIColor::cyanColor() { return objc::autoreleased(new UIColor(0, 1, 1, 1)); }
UIColor* UIColor::magentaColor() { return objc::autoreleased(new UIColor(1, 0, 1, 1)); }
UIColor* UIColor::orangeColor() { return objc::autoreleased(new UIColor(1, .5, 0, 1)); }
UIColor* UIColor::purpleColor() { return objc::autoreleased(new UIColor(.5, 0, .5, 1)); }
UIColor* UIColor::brownColor() { return objc::autoreleased(new UIColor(.6, .4, .2, 1)); }
UIColor* UIColor::clearColor() { return objc::autoreleased(new UIColor(0, 0, 0, 0)); }
UIColor* UIColor::lightGrayColor() { return objc::autoreleased(new UIColor(2.0 / 3, 2.0 / 3, 2.0 / 3, 1)); }
UIColor* UIColor::darkGrayColor() { return objc::autoreleased(new UIColor(1.0 / 3, 1.0 / 3, 1.0 / 3, 1)); }
UIColor* UIColor::yellowColor() { return objc::autoreleased(new UIColor(1, 1, 0, 1)); }

// Here, where the pattern image's class is known.
UIColor::UIColor() = default;
UIColor::UIColor(double r, double g, double b, double a) : r_(r), g_(g), b_(b), a_(a) {}
UIColor::~UIColor() = default;

CGColorRef UIColor::CGColor() const {
    // Built at the first request and kept by the colour, so later calls return the same object.
    if (!cg_) cg_ = objc::adopt(new ::CGColor(r_, g_, b_, a_));
    return cg_;
}

// Any pointer may be null when that component is not wanted.
bool UIColor::getRed(double* r, double* g, double* b, double* a) const {
    if (r) *r = r_;
    if (g) *g = g_;
    if (b) *b = b_;
    if (a) *a = a_;
    return true;
}

std::string UIColor::description() const {
    char buf[128];
    if (pattern_) return "UIPatternColor " + pattern_->description();
    // %g drops trailing zeros, so the gray reads "0.5 0.5 0.5 1".
    snprintf(buf, sizeof buf, "UIDeviceRGBColorSpace %g %g %g %g", r_, g_, b_, a_);
    return buf;
}

// ---- fonts ------------------------------------------------------------------

void UIFont::objcMethods(Class c) {
    objc::addMethod(c, "pointSize", [](UIFont* self, SEL) { return self->pointSize(); });
    objc::addMethod(c, "fontName", [](UIFont* self, SEL) { return NSString::with(self->fontName()); });
    objc::addMethod(object_getClass(c), "fontWithName:size:", [](NSObject*, SEL, NSString* n, double s) {
        return UIFont::fontWithName(n ? n->str() : "", s);
    });
}

// Any name is accepted here; it is matched to an installed family only in pangoDescription.
UIFont* UIFont::fontWithName(const std::string& name, double size) {
    auto* f = objc::autoreleased(new UIFont());
    f->name_ = name;
    f->size_ = size;
    return f;
}

UIFont* UIFont::systemFontOfSize(double size) { return fontWithName("HelveticaNeue", size); }
UIFont* UIFont::boldSystemFontOfSize(double size) { return fontWithName("HelveticaNeue-Bold", size); }

// Looks for words anywhere in the lower-cased name and joins family, style and size:
// "HelveticaNeue-Bold" at 17 becomes "Roboto Bold 17px". A name with no known word, the empty one
// included, gives plain Roboto.
std::string UIFont::pangoDescription() const {
    std::string lower = lowercaseUTF8(name_);
    auto has = [&](const char* w) { return lower.find(w) != std::string::npos; };
    // The phone's faces map by kind and weight onto installed families of about their
    // widths: Roboto for the sans faces (it has the light and thin weights), DejaVu otherwise.
    std::string family = "Roboto";
    // The order matters: a name with both "sans" and "mono" is monospaced, and "serif" counts only
    // without "sans", so that "SansSerif" stays with Roboto.
    if (has("courier") || has("menlo") || has("mono"))
        family = "DejaVu Sans Mono";
    else if (has("times") || has("georgia") || (has("serif") && !has("sans")))
        family = "DejaVu Serif";
    // Taken before the condensed renaming, so that Roboto Condensed still counts as Roboto for the
    // weights below.
    const bool roboto = family == "Roboto";
    if (has("condensed")) family = roboto ? "Roboto Condensed" : family + " Condensed";
    std::string style;
    // The first match wins, and "ultralight" must be tested before the "light" it contains:
    // "HelveticaNeue-UltraLight" gives Thin, not Light. For the DejaVu families medium becomes
    // bold, and the light weights add nothing.
    if (has("bold") || has("heavy") || has("black") || has("semibold"))
        style += " Bold";
    else if (has("medium"))
        style += roboto ? " Medium" : " Bold";
    else if (has("ultralight") || has("thin"))
        style += roboto ? " Thin" : "";
    else if (has("light"))
        style += roboto ? " Light" : "";
    // Roboto and the serif family take Italic and the monospaced one Oblique, so "Courier-Oblique"
    // at 12 gives "DejaVu Sans Mono Oblique 12px".
    if (has("italic") || has("oblique"))
        style += family.find("Serif") != std::string::npos || roboto ? " Italic" : " Oblique";
    // Zero, negative, NaN and sizes from 10000 up fall back to 12.
    double size = size_ > 0 && size_ < 10000 ? size_ : 12;
    char px[32];
    // The px suffix makes the size absolute for Pango, not points scaled by the font resolution.
    snprintf(px, sizeof px, " %gpx", size);
    return family + style + px;
}

// ---- attributed text ------------------------------------------------------------

void NSAttributedString::objcMethods(Class c) {
    objc::addMethod(c, "string", [](NSAttributedString* self, SEL) { return self->string(); });
}

// Null means no colour was set: no attributes, no such key, or a value that is not a UIColor.
UIColor* NSAttributedString::foregroundColor() const {
    if (!attributes_) return nullptr;
    return dynamic_cast<UIColor*>(attributes_->objectForKey(std::string(NSForegroundColorAttributeName)));
}
