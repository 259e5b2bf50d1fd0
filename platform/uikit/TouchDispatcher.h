// A finger of the device (the first, or a second one down at the same time): hit testing,
// delivery to views and recognisers, and the arbitration between recognisers.
#pragma once

#include <vector>

#include "platform/uikit/UIGestureRecognizer.h"

class TouchDispatcher {
public:
    static TouchDispatcher& shared();       // the first finger
    static TouchDispatcher& finger(int n);  // 1 or 2

    void down(CGPoint screen);
    void move(CGPoint screen);
    void up();
    void cancel();  // the system takes the touch away: recognisers and the view are cancelled
    bool isDown() const { return touch_ != nullptr; }
    static UIView* hitTest(CGPoint screen);

    // Asked by a recogniser about to recognise: NO when another one already has the touch
    // and the two may not recognise together.
    static bool mayRecognize(UIGestureRecognizer* g);
    // A recogniser recognised: those that may not go with it fail; its view's touches are
    // cancelled when it says so.
    static void didRecognize(UIGestureRecognizer* g);

private:
    static bool simultaneous(UIGestureRecognizer* a, UIGestureRecognizer* b);
    static bool live(const UIGestureRecognizer* g);
    static TouchDispatcher* holding(const UIGestureRecognizer* g);  // the finger g follows
    void deliver(const char* sel);
    void endSequence();

    // A touch sequence holds what it delivers to, so that nothing goes in the middle of it.
    Strong<UITouch> touch_;
    Strong<UIEvent> event_;
    Strong<UIView> hitView_;
    bool viewTouchesLive_ = false;
    std::vector<Strong<UIGestureRecognizer>> active_;   // deepest view first
    std::vector<Strong<UIGestureRecognizer>> waiting_;  // taps between their taps
    double lastUp_ = -1;
    CGPoint lastDown_;
    long lastTapCount_ = 0;
};
