#pragma once

// What the home screen's files share: small view makers and the icons' colour.

#include <optional>
#include <string>

#include "device/springboard/Art.h"
#include "device/springboard/Home.h"

namespace springboard {

inline SBIconModel* model() { return SBIconController::shared()->model; }

inline UILabel* label(CGRect f, const std::string& text, double size, UIColor* color,
                      long align = NSTextAlignmentCenter, bool bold = false) {
    auto* l = new UILabel(f);
    l->setText(NSString::with(text));
    l->setFont(bold ? UIFont::boldSystemFontOfSize(size) : UIFont::systemFontOfSize(size));
    l->setTextColor(color);
    l->setTextAlignment(align);
    return l;
}

inline UIView* plainView(CGRect f, UIColor* background) {
    auto* v = new UIView(f);
    v->setBackgroundColor(background);
    return v;
}

inline UIWindow* window(CGRect f, double level, UIColor* background) {
    auto* w = new UIWindow(f);
    w->setWindowLevel(level);
    w->setBackgroundColor(background);
    w->setHidden(true);
    return w;
}

// The foot of an icon's gradient: the app's colour.
std::optional<art::RGB> footColour(const UIImage* icon);

}  // namespace springboard
