// A ring-shaped progress view around a control: two colours, ring widths, an optional
// percentage label, and a shown progress that animates towards the set one.
#pragma once

#include "platform/uikit/UIKit.h"

class ProgressRingView : public UIView {
    OBJC_CLASS(ProgressRingView, UIView)
public:
    ProgressRingView() = default;
    explicit ProgressRingView(CGRect f);
    static ProgressRingView* initWithFrame(CGRect f) { return new ProgressRingView(f); }
    UIColor* primaryColor() const { return primary_; }
    void setPrimaryColor(UIColor* c) { primary_ = c; }
    UIColor* secondaryColor() const { return secondary_; }
    void setSecondaryColor(UIColor* c) { secondary_ = c; }
    double progressRingWidth() const { return ringWidth_; }
    void setProgressRingWidth(double w) { ringWidth_ = w; }
    double backgroundRingWidth() const { return backgroundWidth_; }
    void setBackgroundRingWidth(double w) { backgroundWidth_ = w; }
    bool showPercentage() const { return showPercentage_; }
    void setShowPercentage(bool s) { showPercentage_ = s; }
    double progress() const { return progress_; }  // the value last set
    void setProgress(double p, bool animated);
    double presentationProgress(double t) const;  // what is drawn at time t
    static constexpr double kAnimationDuration = 0.3;

private:
    Strong<UIColor> primary_;
    Strong<UIColor> secondary_;
    double ringWidth_ = 3, backgroundWidth_ = 3;
    bool showPercentage_ = true;
    double progress_ = 0, from_ = 0, start_ = 0;
    bool animating_ = false;
};
