/*
 * Holds the small value objects that views draw and measure text with: colours, fonts and
 * attributed strings. A colour is four components or a pattern image, and hands out a Quartz
 * colour on request. A font is only a name and a size, from which a Pango description is made for
 * text layout. An attributed string pairs one string with one attribute dictionary, so its
 * attributes apply to the whole text and not to ranges of it.
 */
#pragma once

#include <string>

#include "platform/quartz/QuartzCore.h"

class UIImage;

class UIColor : public NSObject {
    OBJC_CLASS(UIColor, NSObject)
public:
    UIColor();
    UIColor(double r, double g, double b, double a);
    static UIColor* colorWithRed(double r, double g, double b, double a);
    static UIColor* colorWithWhite(double w, double a);
    static UIColor* colorWithPatternImage(UIImage* image);  // drawn as the image, tiled
    static UIColor* blackColor();                           // 0 0 0 1
    static UIColor* whiteColor();                           // 1 1 1 1
    static UIColor* grayColor();                            // .5 .5 .5 1
    static UIColor* redColor();                             // 1 0 0 1
    static UIColor* greenColor();                           // 0 1 0 1
    static UIColor* blueColor();                            // 0 0 1 1
    static UIColor* cyanColor();                            // 0 1 1 1
    static UIColor* magentaColor();                         // 1 0 1 1
    static UIColor* orangeColor();                          // 1 .5 0 1
    static UIColor* purpleColor();                          // .5 0 .5 1
    static UIColor* brownColor();                           // .6 .4 .2 1
    static UIColor* clearColor();                           // 0 0 0 0
    static UIColor* lightGrayColor();
    static UIColor* darkGrayColor();
    static UIColor* yellowColor();

    UIColor* colorWithAlphaComponent(double alpha) const;  // the same colour at that alpha

    CGColorRef CGColor() const;
    double red() const { return r_; }
    double green() const { return g_; }
    double blue() const { return b_; }
    double alpha() const { return a_; }
    UIImage* patternImage() const { return pattern_; }
    bool getRed(double* r, double* g, double* b, double* a) const;
    std::string description() const override;
    // Defined out of line, where UIImage can be a complete type; this header only declares it, and
    // pattern_ refers to one.
    ~UIColor() override;

private:
    // Components run from 0 to 1 with alpha last. The defaults are the same values as
    // clearColor().
    double r_ = 0, g_ = 0, b_ = 0, a_ = 0;
    Strong<UIImage> pattern_;
    // Mutable so that the const CGColor() can store into it.
    mutable Strong<::CGColor> cg_;
};

// A font by name and size; names map to installed fonts for drawing and measuring.
class UIFont : public NSObject {
    OBJC_CLASS(UIFont, NSObject)
public:
    UIFont() = default;
    static UIFont* fontWithName(const std::string& name, double size);  // name and size kept as given
    static UIFont* systemFontOfSize(double size);
    static UIFont* boldSystemFontOfSize(double size);
    const std::string& fontName() const { return name_; }
    double pointSize() const { return size_; }
    // A Pango font description for this font ("DejaVu Sans Bold 15px" and such).
    std::string pangoDescription() const;

private:
    std::string name_;
    // Applies to a default-constructed font, whose name stays empty.
    double size_ = 12;
};

// Text attributes, as attributed strings carry them.
constexpr const char* NSForegroundColorAttributeName = "NSColor";
constexpr const char* NSFontAttributeName = "NSFont";

class NSAttributedString : public NSObject {
    OBJC_CLASS(NSAttributedString, NSObject)
public:
    NSAttributedString() = default;
    // Holds both arguments strongly. The dictionary may be null, as it is when UITextField wraps a
    // plain placeholder.
    NSAttributedString(NSString* s, NSDictionary* attrs) : string_(s), attributes_(attrs) {}
    // Static, and the result is autoreleased, so a caller that wants to keep it must put it in a
    // Strong.
    static NSAttributedString* initWithString(NSString* s, NSDictionary* attributes) {
        return objc::autoreleased(new NSAttributedString(s, attributes));
    }
    NSString* string() const { return string_; }
    NSDictionary* attributes() const { return attributes_; }
    UIColor* foregroundColor() const;

private:
    Strong<NSString> string_;
    Strong<NSDictionary> attributes_;
};
