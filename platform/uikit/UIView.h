#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/quartz/QuartzCore.h"
#include "platform/uikit/UIColor.h"

class UIWindow;
class UIGestureRecognizer;
class UIEvent;

class UIResponder : public NSObject {
    OBJC_CLASS(UIResponder, NSObject)
public:
    ~UIResponder() override;
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    static UIResponder* currentFirstResponder();
};

enum UIViewAnimationOptions : unsigned long {
    UIViewAnimationOptionCurveEaseInOut = 0,
    UIViewAnimationOptionAllowUserInteraction = 1 << 1,
    UIViewAnimationOptionBeginFromCurrentState = 1 << 2,
    UIViewAnimationOptionCurveEaseIn = 1 << 16,
    UIViewAnimationOptionCurveEaseOut = 2 << 16,
    UIViewAnimationOptionCurveLinear = 3 << 16,
};

enum UIViewContentMode : long {
    UIViewContentModeScaleToFill = 0,
    UIViewContentModeScaleAspectFit = 1,
    UIViewContentModeScaleAspectFill = 2,
    UIViewContentModeCenter = 4,
};

// A view: frame in the superview's coordinates, subviews in order (later ones in front).
// Inside an animation block a property change sets the model value at once and records an
// animation; drawing reads the presentation value, interpolated on the run loop's clock.
class UIView : public UIResponder {
    OBJC_CLASS(UIView, UIResponder)
public:
    UIView() = default;
    explicit UIView(CGRect frame);
    ~UIView() override;
    static UIView* initWithFrame(CGRect frame) { return new UIView(frame); }

    CGRect frame() const { return frame_; }
    virtual void setFrame(CGRect f);
    // The view's own coordinates: its size, starting at the content offset for a scroll view.
    CGRect bounds() const { return {contentOrigin(), frame_.size}; }
    CGPoint center() const;
    void setCenter(CGPoint c);

    UIView* superview() const { return superview_; }
    const std::vector<UIView*>& subviews() const { return subviews_; }
    void addSubview(UIView* v);  // moves it from any other superview; to the front
    void insertSubview(UIView* v, unsigned long index);
    void bringSubviewToFront(UIView* v);
    void sendSubviewToBack(UIView* v);
    void removeFromSuperview();
    UIWindow* window() const;  // the window this view lies in, if any
    bool isDescendantOfView(const UIView* v) const;

    bool isHidden() const { return hidden_; }
    void setHidden(bool h);
    double alpha() const { return alpha_; }
    void setAlpha(double a);
    UIColor* backgroundColor() const { return background_; }
    void setBackgroundColor(UIColor* c) { background_ = c; }
    // The own tint colour, else the superview's, else the system blue, as on the platform.
    UIColor* tintColor() const;
    UIColor* ownTintColor() const { return tint_; }
    void setTintColor(UIColor* c) { tint_ = c; }
    bool isUserInteractionEnabled() const { return userInteraction_; }
    void setUserInteractionEnabled(bool e) { userInteraction_ = e; }
    bool clipsToBounds() const { return layer()->masksToBounds(); }
    void setClipsToBounds(bool c) { layer()->setMasksToBounds(c); }
    CGAffineTransform transform() const { return transform_; }
    void setTransform(CGAffineTransform t) { transform_ = t; }
    long tag() const { return tag_; }
    void setTag(long t) { tag_ = t; }
    long contentMode() const { return contentMode_; }
    void setContentMode(long m) { contentMode_ = m; }
    CALayer* layer() const;

    const std::vector<UIGestureRecognizer*>& gestureRecognizers() const { return recognizers_; }
    void addGestureRecognizer(UIGestureRecognizer* g);
    void removeGestureRecognizer(UIGestureRecognizer* g);

    // Coordinates: a point or rectangle of this view in another view's (nil: the screen's).
    CGPoint convertPointToView(CGPoint p, const UIView* to) const;
    CGPoint convertPointFromView(CGPoint p, const UIView* from) const;
    CGRect convertRectToView(CGRect r, const UIView* to) const;
    CGRect screenFrame() const;  // this view's frame on the screen (model values)

    // The front-most descendant under a point of this view's bounds that takes touches:
    // hidden views, views below alpha 0.01 and views without user interaction are skipped.
    virtual UIView* hitTest(CGPoint p, UIEvent* e);
    virtual bool pointInside(CGPoint p, UIEvent* e) const;

    virtual CGSize sizeThatFits(CGSize s) const { return frame_.size; }
    void sizeToFit();
    virtual void layoutSubviews() {}
    virtual void didMoveToSuperview() {}
    // Where the bounds start: the content offset of a scroll view, else zero.
    virtual CGPoint contentOrigin() const { return {0, 0}; }
    // This view's local point in its superview's coordinates (transform about the centre).
    CGPoint pointToSuperview(CGPoint p) const;
    bool pointFromSuperview(CGPoint p, CGPoint* out) const;  // NO when the transform is singular

    // Presentation values for drawing at run-loop time t.
    CGRect presentationFrame(double t) const;
    double presentationAlpha(double t) const;
    bool isAnimating(double t) const;

    // Animations, as on the platform: the body runs at once; the completion runs once on
    // the run loop when the animation ends (delay + duration; a zero duration: the next
    // turn), with finished = YES. Frame and alpha show interpolated on the run loop's clock,
    // ease-in-out by default (the cubic Bézier (0.42, 0) (0.58, 1): halfway in time is
    // halfway in value), linear with UIViewAnimationOptionCurveLinear.
    static void animateWithDuration(double duration, const std::function<void()>& animations);
    static void animateWithDuration(double duration, const std::function<void()>& animations,
                                    std::function<void(bool)> completion);
    static void animateWithDuration(double duration, double delay, unsigned long options,
                                    const std::function<void()>& animations,
                                    std::function<void(bool)> completion);
    static bool inAnimationBlock();

    std::string description() const override;

    // Accessibility as set; what is not set, the kind of view answers (Accessibility.h).
    void setAccessibilityLabel(NSString* s) { a11yLabel_ = s; }
    void setAccessibilityValue(NSString* s) { a11yValue_ = s; }
    void setAccessibilityTraits(unsigned long t) {
        a11yTraits_ = t;
        a11yTraitsSet_ = true;
    }
    void setIsAccessibilityElement(bool e) { a11yElement_ = e ? 1 : 0; }
    NSString* ownAccessibilityLabel() const { return a11yLabel_; }
    NSString* ownAccessibilityValue() const { return a11yValue_; }
    const unsigned long* ownAccessibilityTraits() const { return a11yTraitsSet_ ? &a11yTraits_ : nullptr; }
    int ownIsAccessibilityElement() const { return a11yElement_; }  // -1: not set

protected:
    struct PropertyAnimation {
        double start = 0, duration = 0;
        unsigned long curve = 0;
        CGRect fromFrame, toFrame;
        double fromAlpha = 1, toAlpha = 1;
        bool frame = false, alpha = false;
    };
    CGRect frame_;
    UIView* superview_ = nullptr;    // weak: cleared by the superview when it lets go
    std::vector<UIView*> subviews_;  // held: a view owns its subviews
    bool hidden_ = false, userInteraction_ = true;
    double alpha_ = 1;
    Strong<UIColor> background_;
    Strong<UIColor> tint_;
    CGAffineTransform transform_;
    long tag_ = 0, contentMode_ = UIViewContentModeScaleToFill;
    mutable Strong<CALayer> layer_;
    std::vector<UIGestureRecognizer*> recognizers_;  // held: a view owns its recognisers
    std::vector<PropertyAnimation> animations_;
    Strong<NSString> a11yLabel_, a11yValue_;
    unsigned long a11yTraits_ = 0;
    bool a11yTraitsSet_ = false;
    int a11yElement_ = -1;
    friend class UIWindow;
    void recordAnimation(bool frame, CGRect toFrame, bool alpha, double toAlpha);
    void detachFromSuperview();  // out of the superview's list; the caller releases
};

constexpr double UIWindowLevelNormal = 0;
constexpr double UIWindowLevelAlert = 2000;
constexpr double UIWindowLevelStatusBar = 1000;

// A window: a root for hit testing and drawing, ordered by level.
class UIWindow : public UIView {
    OBJC_CLASS(UIWindow, UIView)
public:
    UIWindow();
    explicit UIWindow(CGRect frame);
    ~UIWindow() override;
    static UIWindow* initWithFrame(CGRect frame) { return new UIWindow(frame); }
    double windowLevel() const { return level_; }
    void setWindowLevel(double l) { level_ = l; }
    void makeKeyAndVisible();
    // Windows are hidden until shown; every window lies on the screen's list from creation.
    static std::vector<UIWindow*> windowsByLevel();  // back to front; equal levels in creation order
    static UIWindow* keyWindow();

private:
    double level_ = UIWindowLevelNormal;
    uint64_t order_ = 0;
};
