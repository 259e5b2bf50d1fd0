#pragma once

#include <string>
#include <vector>

#include "platform/uikit/UIView.h"

class UIWindow;

enum UITouchPhase : long {
    UITouchPhaseBegan = 0,
    UITouchPhaseMoved = 1,
    UITouchPhaseStationary = 2,
    UITouchPhaseEnded = 3,
    UITouchPhaseCancelled = 4,
};

class UITouch : public NSObject {
    OBJC_CLASS(UITouch, NSObject)
public:
    UIView* view() const { return view_; }
    UIWindow* window() const { return window_; }
    CGPoint locationInView(const UIView* v) const;  // nil: screen points
    CGPoint previousLocationInView(const UIView* v) const;
    long phase() const { return phase_; }
    double timestamp() const { return timestamp_; }
    long tapCount() const { return tapCount_; }

    // Set by the touch dispatcher; a touch holds the view it began in.
    Strong<UIView> view_;
    Strong<UIWindow> window_;
    CGPoint screen_, previous_;
    long phase_ = UITouchPhaseBegan;
    double timestamp_ = 0;
    long tapCount_ = 1;
};

class UIEvent : public NSObject {
    OBJC_CLASS(UIEvent, NSObject)
public:
    NSSet* allTouches() const { return touches_; }
    double timestamp() const { return timestamp_; }
    Strong<NSSet> touches_;
    double timestamp_ = 0;
};

enum UIGestureRecognizerState : long {
    UIGestureRecognizerStatePossible = 0,
    UIGestureRecognizerStateBegan = 1,
    UIGestureRecognizerStateChanged = 2,
    UIGestureRecognizerStateEnded = 3,
    UIGestureRecognizerStateCancelled = 4,
    UIGestureRecognizerStateFailed = 5,
    UIGestureRecognizerStateRecognized = UIGestureRecognizerStateEnded,
};

// Target-action through the runtime: the action is sent with the recogniser as its argument
// (or none for an action without a colon). The delegate is asked by selector
// gestureRecognizer:shouldReceiveTouch: and
// gestureRecognizer:shouldRecognizeSimultaneouslyWithGestureRecognizer:.
class UIGestureRecognizer : public NSObject {
    OBJC_CLASS(UIGestureRecognizer, NSObject)
public:
    UIGestureRecognizer() = default;
    UIGestureRecognizer(id target, SEL action);
    UIGestureRecognizer(id target, const char* action)
        : UIGestureRecognizer(target, sel_registerName(action)) {}
    void addTarget(id target, SEL action);
    void removeTarget(id target, SEL action);
    long state() const { return state_; }
    UIView* view() const { return view_; }
    id delegate() const { return delegate_; }
    void setDelegate(id d) { delegate_ = d; }
    bool cancelsTouchesInView() const { return cancelsTouches_; }
    void setCancelsTouchesInView(bool c) { cancelsTouches_ = c; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);  // disabling a recognising one cancels it
    CGPoint locationInView(const UIView* v) const;
    unsigned long numberOfTouches() const;
    virtual id valueForKey(const std::string& key) const;
    std::vector<SEL> actions() const {
        std::vector<SEL> out;
        for (const Target& t : targets_) out.push_back(t.action);
        return out;
    }

    // Driven by the touch dispatcher.
    virtual void touchesBegan(UITouch* t, UIEvent* e) {}
    virtual void touchesMoved(UITouch* t, UIEvent* e) {}
    virtual void touchesEnded(UITouch* t, UIEvent* e) {}
    virtual void touchesCancelled(UITouch* t, UIEvent* e);
    virtual void reset();
    void attachTo(UIView* v) { view_ = v; }
    // A recogniser in the middle of a multi-touch gesture (a tap waiting for its next tap)
    // keeps its state from one touch to the next.
    virtual bool isWaitingForAnotherTouch() const { return false; }

protected:
    friend class TouchDispatcher;
    void setState(long s);  // sends the actions for began, changed, ended, cancelled
    void sendActions();
    struct Target {
        Weak<NSObject> target;
        SEL action;
    };  // targets are not held
    std::vector<Target> targets_;
    long state_ = UIGestureRecognizerStatePossible;
    UIView* view_ = nullptr;  // weak: the view holds its recognisers and detaches them
    Weak<NSObject> delegate_;
    bool cancelsTouches_ = true, enabled_ = true;
    Strong<UITouch> touch_;
};

// Taps: the platform's interval between taps of one gesture is 0.35 s.
class UITapGestureRecognizer : public UIGestureRecognizer {
    OBJC_CLASS(UITapGestureRecognizer, UIGestureRecognizer)
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    UITapGestureRecognizer() = default;
    long numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(long n) { taps_ = n; }
    long numberOfTouchesRequired() const { return touches_; }
    void setNumberOfTouchesRequired(long n) { touches_ = n; }
    static constexpr double kTapInterval = 0.35;
    static constexpr double kMaxMovement = 10;

    void touchesBegan(UITouch* t, UIEvent* e) override;
    void touchesMoved(UITouch* t, UIEvent* e) override;
    void touchesEnded(UITouch* t, UIEvent* e) override;
    void reset() override;
    bool isWaitingForAnotherTouch() const override;

private:
    long taps_ = 1, touches_ = 1, count_ = 0;
    double lastUp_ = -1;
    CGPoint down_;
};

// Pans: begin at the first move of the finger, whatever its distance (a one-point swipe
// is a pan); report changed on every further move and
// ended on lift. "_firstScreenLocation" and "_lastScreenLocation" (NSValue of CGPoint)
// answer valueForKey:.
class UIPanGestureRecognizer : public UIGestureRecognizer {
    OBJC_CLASS(UIPanGestureRecognizer, UIGestureRecognizer)
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    UIPanGestureRecognizer() = default;
    CGPoint translationInView(const UIView* v) const;
    void setTranslation(CGPoint t, const UIView* v);
    CGPoint velocityInView(const UIView* v) const;  // points per second, from the recent moves
    id valueForKey(const std::string& key) const override;
    static constexpr double kHysteresis = 0;

    void touchesBegan(UITouch* t, UIEvent* e) override;
    void touchesMoved(UITouch* t, UIEvent* e) override;
    void touchesEnded(UITouch* t, UIEvent* e) override;
    void reset() override;

private:
    CGPoint first_, last_, translationBase_;
    std::vector<std::pair<double, CGPoint>> samples_;  // recent (time, screen point)
};

// The finger: tests and the simulator inject touches at screen points; they are
// delivered at the run loop's current time. Hit testing walks the shown windows from the
// front-most level down.
namespace uikit {
void fingerDown(CGPoint screen);
void fingerMove(CGPoint screen);
void fingerUp();
bool fingerIsDown();
// The same for finger 1 or 2; a cancelled touch ends as the system ends one it takes away.
void fingerDown(int finger, CGPoint screen);
void fingerMove(int finger, CGPoint screen);
void fingerUp(int finger);
void fingerCancel(int finger);
bool fingerIsDown(int finger);
UIView* hitTestScreen(CGPoint screen);  // the view a touch there would land on, if any
}  // namespace uikit
