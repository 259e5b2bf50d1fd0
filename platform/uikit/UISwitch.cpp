/*
 * Draws a switch as a rounded track with a round knob on top, both kept in step with one on/off
 * flag by show. Code changes the flag through setOn; a touch lifted inside goes through
 * toggleByUser, which also sends the value-changed action.
 */
#include "platform/uikit/UISwitch.h"

#include "platform/uikit/UIGestureRecognizer.h"

namespace {
// The knob leaves the inset free above and below: 31 - 4 = 27 points.
constexpr double kInset = 2, kKnob = UISwitch::kHeight - 2 * kInset;

UIView* part(CGRect f, double radius) {
    auto* v = new UIView(f);
    v->setUserInteractionEnabled(false);  // the switch takes the touches itself
    v->layer()->setCornerRadius(radius);
    v->setClipsToBounds(true);
    v->layer()->setBorderWidth(0.5);
    v->layer()->setBorderColor(UIColor::colorWithWhite(0.8, 1)->CGColor());
    return v;
}
}  // namespace

// Only the origin of the given frame is used, here and in setFrame.
UISwitch::UISwitch(CGRect f) : UIControl({f.origin, {kWidth, kHeight}}) {
    track_ = objc::adopt(part({{0, 0}, {kWidth, kHeight}}, kHeight / 2));
    knob_ = objc::adopt(part({{kInset, kInset}, {kKnob, kKnob}}, kKnob / 2));
    knob_->setBackgroundColor(UIColor::whiteColor());
    addSubview(track_);
    // Added after the track so that it is drawn over it.
    addSubview(knob_);
    show(false);
}

void UISwitch::setFrame(CGRect f) { UIControl::setFrame({f.origin, {kWidth, kHeight}}); }

UIColor* UISwitch::onTintColor() const {
    static UIColor* green = new UIColor(0.3, 0.85, 0.39, 1);
    return onTint_ ? onTint_.get() : green;
}

void UISwitch::setOnTintColor(UIColor* c) {
    onTint_ = c;
    show(false);
}

void UISwitch::setOn(bool on, bool animated) {
    // An unchanged state returns early, so nothing slides again.
    if (on == on_) return;
    on_ = on;
    show(animated);
}

void UISwitch::show(bool animated) {
    track_->setBackgroundColor(on_ ? onTintColor() : UIColor::whiteColor());
    // The knob's left edge is at 51 - 2 - 27 = 22 when on and at 2 when off. Only this move is
    // animated; the track colour is set outside the block.
    CGRect knob{{on_ ? kWidth - kInset - kKnob : kInset, kInset}, {kKnob, kKnob}};
    if (animated)
        UIView::animateWithDuration(kToggleDuration, [this, knob] { knob_->setFrame(knob); });
    else
        knob_->setFrame(knob);
}

void UISwitch::toggleByUser() {
    // The state changes before the actions go out, so a target that reads isOn sees the new value.
    setOn(!on_, true);
    sendActionsForControlEvents(UIControlEventValueChanged);
}

void UISwitch::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(c, "isOn", [](UISwitch* self, SEL) { return self->isOn(); });
    addMethod(c, "setOn:", [](UISwitch* self, SEL, bool on) { self->setOn(on); });
    addMethod(c, "setOn:animated:", [](UISwitch* self, SEL, bool on, bool a) { self->setOn(on, a); });
    addMethod(c, "onTintColor", [](UISwitch* self, SEL) { return self->onTintColor(); });
    addMethod(c, "setOnTintColor:", [](UISwitch* self, SEL, UIColor* col) { self->setOnTintColor(col); });
    // A lift inside toggles, after the control's own tracking.
    addMethod(c, "touchesEnded:withEvent:", [](UISwitch* self, SEL cmd, NSSet* touches, UIEvent* e) {
        // Looked up on UIControl and not on the switch's own class, which would find this very
        // method and recurse.
        Method m = class_getInstanceMethod(UIControl::class_(), cmd);
        objc::callIMP<void>(m->imp, self, cmd, touches, e);
        auto* t = dynamic_cast<UITouch*>(touches ? touches->anyObject() : nullptr);
        if (self->isEnabled() && t && t->view() == self &&
            self->pointInside(t->locationInView(self), nullptr))
            self->toggleByUser();
    });
}
