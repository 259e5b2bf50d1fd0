#pragma once

#include "platform/uikit/UIControls.h"

// An on/off switch of the platform's size: a rounded track, filled with the on-tint colour
// (a pattern colour draws its picture) while on, and a knob that slides to the side of
// the state. A tap toggles it, animated, and sends the value-changed actions; setOn does
// not send them.
class UISwitch : public UIControl {
    OBJC_CLASS(UISwitch, UIControl)
public:
    UISwitch() : UISwitch(CGRectZero) {}
    explicit UISwitch(CGRect f);
    static UISwitch* initWithFrame(CGRect f) { return new UISwitch(f); }
    static constexpr double kWidth = 51, kHeight = 31, kToggleDuration = 0.25;

    bool isOn() const { return on_; }
    void setOn(bool on) { setOn(on, false); }
    void setOn(bool on, bool animated);
    UIColor* onTintColor() const;  // green unless set
    void setOnTintColor(UIColor* c);
    void setFrame(CGRect f) override;  // the size stays the platform's

    UIView* trackView() const { return track_; }
    UIView* knobView() const { return knob_; }
    void toggleByUser();  // what a tap does

private:
    void show(bool animated);
    bool on_ = false;
    Strong<UIColor> onTint_;
    Strong<UIView> track_, knob_;
};
