#include "platform/uikit/Accessibility.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/UIKit.h"

namespace uikit {

namespace {

std::string text(NSString* s) { return s ? s->str() : ""; }

// A button without a title reads its image's name, as the platform reads it.
std::string imageName(UIImage* image) {
    if (!image) return "";
    std::string name = image->fileName();
    name = name.substr(0, name.find('.'));
    if (size_t at = name.find('@'); at != std::string::npos) name.resize(at);
    return name;
}

UISwitch* switchIn(UIView* v) {
    if (auto* s = dynamic_cast<UISwitch*>(v)) return s;
    for (UIView* sub : v->subviews())
        if (UISwitch* s = switchIn(sub)) return s;
    return nullptr;
}

NSString* kindLabel(UIView* v);

// A label or a row that shows nothing has nothing to read.
bool kindIsElement(UIView* v) {
    if (dynamic_cast<UILabel*>(v) || dynamic_cast<UITableViewCell*>(v)) {
        NSString* label = kindLabel(v);
        return (label && label->length() > 0) || switchIn(v);
    }
    return dynamic_cast<UIControl*>(v);
}

NSString* kindLabel(UIView* v) {
    if (auto* cell = dynamic_cast<UITableViewCell*>(v)) {
        UILabel *title = cell->textLabel(), *detail = cell->detailTextLabel();
        std::string t = title ? text(title->text()) : "", d = detail ? text(detail->text()) : "";
        return NSString::with(d.empty() || t.empty() ? t + d : t + ", " + d);
    }
    if (auto* button = dynamic_cast<UIButton*>(v)) {
        if (NSString* t = button->titleForState(UIControlStateNormal); t && t->length()) return t;
        return NSString::with(imageName(button->currentImage()));
    }
    if (auto* label = dynamic_cast<UILabel*>(v)) return label->text();
    if (auto* field = dynamic_cast<UITextField*>(v)) return field->placeholder();
    return nullptr;
}

NSString* kindValue(UIView* v) {
    if (auto* field = dynamic_cast<UITextField*>(v)) return field->text();
    if (auto* cell = dynamic_cast<UITableViewCell*>(v))
        if (UISwitch* s = switchIn(cell)) return NSSTR(s->isOn() ? "on" : "off");
    if (auto* s = dynamic_cast<UISwitch*>(v)) return NSSTR(s->isOn() ? "on" : "off");
    return nullptr;
}

unsigned long kindTraits(UIView* v) {
    unsigned long t = 0;
    if (auto* cell = dynamic_cast<UITableViewCell*>(v)) {
        if (switchIn(cell)) t |= UIAccessibilityTraitToggle;
        if (cell->isSelected()) t |= UIAccessibilityTraitSelected;
        return t;
    }
    if (dynamic_cast<UISwitch*>(v)) return UIAccessibilityTraitToggle;
    if (dynamic_cast<UILabel*>(v)) return UIAccessibilityTraitStaticText;
    if (auto* c = dynamic_cast<UIControl*>(v)) {
        if (dynamic_cast<UIButton*>(v)) t |= UIAccessibilityTraitButton;
        if (!c->isEnabled()) t |= UIAccessibilityTraitNotEnabled;
    }
    return t;
}

bool shows(UIView* v) { return !v->isHidden() && v->alpha() >= 0.01; }

// Edges that touch within rounding do not make a view visible.
bool meets(CGRect a, CGRect b) {
    CGRect both = CGRectIntersection(a, b);
    return both.size.width > 0.5 && both.size.height > 0.5;
}

// Reading order: top to bottom, then left to right, within a row of half a line's height.
bool readsBefore(const AccessibleElement& a, const AccessibleElement& b) {
    if (std::abs(a.frame.origin.y - b.frame.origin.y) >= 8) return a.frame.origin.y < b.frame.origin.y;
    return a.frame.origin.x < b.frame.origin.x;
}

// `seen`: what the clipping views above leave of the screen.
void collect(UIView* v, CGRect seen, std::vector<AccessibleElement>& out) {
    if (!shows(v)) return;
    const CGRect f = v->screenFrame();
    if (!meets(f, seen)) return;
    // A table lays out its visible rows when it is drawn; read what it would draw.
    if (auto* table = dynamic_cast<UITableView*>(v)) table->layoutIfNeeded();
    if (msg<bool>(v, "isAccessibilityElement"))
        out.push_back({v, text(msg<NSString*>(v, "accessibilityLabel")),
                       text(msg<NSString*>(v, "accessibilityValue")),
                       msg<unsigned long>(v, "accessibilityTraits"), f});
    // A cell's own labels, images and switch are read as the cell, a control's title and image
    // as the control; only what was made an element of its own inside them is read apart.
    const bool whole = dynamic_cast<UITableViewCell*>(v) || dynamic_cast<UIControl*>(v);
    if (v->clipsToBounds()) seen = CGRectIntersection(seen, f);
    for (UIView* sub : v->subviews())
        if (!whole)
            collect(sub, seen, out);
        else if (sub->ownIsAccessibilityElement() == 1)
            collect(sub, seen, out);
}

// A window over the whole screen that takes touches leaves nothing behind it in reach.
bool coversScreen(UIWindow* w, const CGRect& screen) {
    return w->isUserInteractionEnabled() && CGRectContainsRect(w->screenFrame(), screen);
}

}  // namespace

std::vector<AccessibleElement> accessibilityElements() {
    std::vector<AccessibleElement> all;
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto windows = UIWindow::windowsByLevel();
    for (auto w = windows.rbegin(); w != windows.rend(); ++w) {
        if (!shows(*w)) continue;
        std::vector<AccessibleElement> mine;
        collect(*w, screen, mine);
        std::stable_sort(mine.begin(), mine.end(), readsBefore);
        all.insert(all.end(), mine.begin(), mine.end());
        if (coversScreen(*w, screen)) break;
    }
    return all;
}

std::vector<std::string> accessibilityTraitNames(unsigned long traits) {
    static const std::pair<unsigned long, const char*> names[] = {
        {UIAccessibilityTraitButton, "button"},
        {UIAccessibilityTraitLink, "link"},
        {UIAccessibilityTraitImage, "image"},
        {UIAccessibilityTraitSelected, "selected"},
        {UIAccessibilityTraitStaticText, "staticText"},
        {UIAccessibilityTraitNotEnabled, "notEnabled"},
        {UIAccessibilityTraitUpdatesFrequently, "updatesFrequently"},
        {UIAccessibilityTraitSearchField, "searchField"},
        {UIAccessibilityTraitAdjustable, "adjustable"},
        {UIAccessibilityTraitHeader, "header"},
        {UIAccessibilityTraitToggle, "switch"},
    };
    std::vector<std::string> out;
    for (auto [bit, name] : names)
        if (traits & bit) out.push_back(name);
    return out;
}

void addAccessibilityMethods(Class c) {
    using objc::addMethod;
    addMethod(c, "isAccessibilityElement", [](UIView* self, SEL) {
        int own = self->ownIsAccessibilityElement();
        return own >= 0 ? own == 1 : kindIsElement(self);
    });
    addMethod(c, "setIsAccessibilityElement:", [](UIView* self, SEL, bool e) {
        self->setIsAccessibilityElement(e);
    });
    addMethod(c, "accessibilityLabel", [](UIView* self, SEL) -> NSString* {
        return self->ownAccessibilityLabel() ? self->ownAccessibilityLabel() : kindLabel(self);
    });
    addMethod(
        c, "setAccessibilityLabel:", [](UIView* self, SEL, NSString* s) { self->setAccessibilityLabel(s); });
    addMethod(c, "accessibilityValue", [](UIView* self, SEL) -> NSString* {
        return self->ownAccessibilityValue() ? self->ownAccessibilityValue() : kindValue(self);
    });
    addMethod(
        c, "setAccessibilityValue:", [](UIView* self, SEL, NSString* s) { self->setAccessibilityValue(s); });
    addMethod(c, "accessibilityTraits", [](UIView* self, SEL) -> unsigned long {
        const unsigned long* own = self->ownAccessibilityTraits();
        return own ? *own : kindTraits(self);
    });
    addMethod(c, "setAccessibilityTraits:", [](UIView* self, SEL, unsigned long t) {
        self->setAccessibilityTraits(t);
    });
    // Only an adjustable element steps; every other one ignores the request.
    addMethod(c, "accessibilityIncrement", [](UIView*, SEL) {});
    addMethod(c, "accessibilityDecrement", [](UIView*, SEL) {});
}

}  // namespace uikit
