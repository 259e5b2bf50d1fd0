/*
 * Carries a finger's touch from press to release. A press hit-tests the windows, collects the
 * recognisers from the hit view up through its superviews, and starts them before the view itself
 * gets the touch. Moves and the release also reach the recognisers first, so that one which claims
 * the touch can have the view cancelled before the view sees that event. Recognisers call back
 * into mayRecognize and didRecognize, which arbitrate within the finger that holds them. Moves,
 * releases and cancels without a press before them do nothing.
 */
#include <algorithm>
#include <cmath>

#include "platform/uikit/TouchDispatcher.h"
#include "platform/uikit/UIView.h"

// Any number but 2 gives the first finger, the same object as shared().
TouchDispatcher& TouchDispatcher::finger(int n) {
    static TouchDispatcher second;
    return n == 2 ? second : shared();
}

// A recogniser belongs to a finger while it is in that finger's active_, which down fills and the
// end of the sequence empties. With null, the callers have nobody to arbitrate against:
// mayRecognize says yes and didRecognize does nothing.
TouchDispatcher* TouchDispatcher::holding(const UIGestureRecognizer* g) {
    for (TouchDispatcher* d : {&finger(1), &finger(2)})
        if (std::find(d->active_.begin(), d->active_.end(), g) != d->active_.end()) return d;
    return nullptr;
}

TouchDispatcher& TouchDispatcher::shared() {
    static TouchDispatcher* d = new TouchDispatcher();
    return *d;
}

UIView* TouchDispatcher::hitTest(CGPoint screen) {
    auto windows = UIWindow::windowsByLevel();
    // Walked from the end of the list, so that the window in front is asked first and the first
    // view found wins.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        UIWindow* w = *it;
        // A window that takes no touches lets them through to the windows behind it.
        if (w->isHidden() || w->alpha() < 0.01 || !w->isUserInteractionEnabled()) continue;
        CGPoint p;
        if (!w->pointFromSuperview(screen, &p)) continue;
        if (UIView* hit = msg<UIView*>(w, "hitTest:withEvent:", p, static_cast<UIEvent*>(nullptr)))
            return hit;
    }
    return nullptr;
}

// A recogniser that has ended, failed or been cancelled gets no further events of this touch until
// a reset.
bool TouchDispatcher::live(const UIGestureRecognizer* g) {
    if (!g->isEnabled()) return false;
    long s = g->state();
    return s == UIGestureRecognizerStatePossible || s == UIGestureRecognizerStateBegan ||
           s == UIGestureRecognizerStateChanged;
}

void TouchDispatcher::deliver(const char* sel) {
    // Once the view has been sent a cancel, this flag keeps later moves and the release from
    // reaching it.
    if (!viewTouchesLive_ || !hitView_) return;
    // Through the runtime, so that a replaced touch method of the view's class runs.
    msg<void>(hitView_, sel, event_->touches_, event_);
}

// Every touch event is delivered in a pool of its own, as the platform's event loop does.
void TouchDispatcher::down(CGPoint screen) {
    objc::AutoreleasePool pool;
    // A press while the finger is still down first closes the old sequence as a release, before
    // its touch and lists are replaced.
    if (touch_) up();
    double t = NSRunLoop::mainRunLoop()->now();
    UIView* hit = hitTest(screen);

    touch_ = objc::adopt(new UITouch());
    touch_->view_ = hit;
    touch_->window_ = hit ? hit->window() : nullptr;
    touch_->screen_ = touch_->previous_ = screen;
    touch_->phase_ = UITouchPhaseBegan;
    touch_->timestamp_ = t;
    // A press soon after the last release and close to the last press raises the tap count: three
    // quick presses on one spot count 1, 2, 3, and a late or distant one starts again at 1. A
    // negative lastUp_ means nothing was released yet; the 1e-9 absorbs rounding when the gap
    // equals the interval.
    bool repeat =
        lastUp_ >= 0 && t - lastUp_ <= UITapGestureRecognizer::kTapInterval + 1e-9 &&
        std::hypot(screen.x - lastDown_.x, screen.y - lastDown_.y) <= UITapGestureRecognizer::kMaxMovement;
    touch_->tapCount_ = repeat ? lastTapCount_ + 1 : 1;
    lastTapCount_ = touch_->tapCount_;
    lastDown_ = screen;
    event_ = objc::adopt(new UIEvent());
    event_->touches_ = NSSet::setWithObject(touch_);
    event_->timestamp_ = t;
    hitView_ = hit;

    active_.clear();
    for (UIView* v = hit; v; v = v->superview()) {
        for (UIGestureRecognizer* g : v->gestureRecognizers()) {
            if (!g->isEnabled()) continue;
            // The delegate is asked only if it implements the method. A refused recogniser stays
            // out of active_ and so sees nothing of the whole sequence.
            id d = g->delegate();
            if (d &&
                msg<bool>(d,
                          "respondsToSelector:", sel_registerName("gestureRecognizer:shouldReceiveTouch:")) &&
                !msg<bool>(d, "gestureRecognizer:shouldReceiveTouch:", g, touch_))
                continue;
            active_.push_back(g);
        }
    }
    // A tap left waiting that this touch does not reach is over.
    for (UIGestureRecognizer* g : waiting_)
        if (std::find(active_.begin(), active_.end(), g) == active_.end()) g->reset();
    waiting_.clear();

    viewTouchesLive_ = hit != nullptr;
    // The loop runs over a copy, because a handler may lead to a change of active_; the copy's
    // strong references also keep the recognisers alive meanwhile.
    auto gs = active_;
    for (UIGestureRecognizer* g : gs) {
        // One still in the possible state is not reset, so what it gathered from earlier taps
        // survives into this touch.
        if (g->state() != UIGestureRecognizerStatePossible) g->reset();
        g->touch_ = touch_;
        g->touchesBegan(touch_, event_);
    }
    deliver("touchesBegan:withEvent:");
}

void TouchDispatcher::move(CGPoint screen) {
    objc::AutoreleasePool pool;
    if (!touch_) return;
    // Saved before the overwrite, so the pair spans just this move: after x went 10, 14, 20,
    // previous is 14 and current 20.
    touch_->previous_ = touch_->screen_;
    touch_->screen_ = screen;
    touch_->phase_ = UITouchPhaseMoved;
    touch_->timestamp_ = event_->timestamp_ = NSRunLoop::mainRunLoop()->now();
    auto gs = active_;
    for (UIGestureRecognizer* g : gs)
        if (live(g)) g->touchesMoved(touch_, event_);
    deliver("touchesMoved:withEvent:");
}

void TouchDispatcher::up() {
    objc::AutoreleasePool pool;
    if (!touch_) return;
    touch_->phase_ = UITouchPhaseEnded;
    touch_->timestamp_ = event_->timestamp_ = NSRunLoop::mainRunLoop()->now();
    auto gs = active_;
    for (UIGestureRecognizer* g : gs)
        if (live(g)) g->touchesEnded(touch_, event_);
    // If a recogniser claimed the touch in the loop above, the view has already had its cancel and
    // gets no ended event here.
    deliver("touchesEnded:withEvent:");
    viewTouchesLive_ = false;
    endSequence();
}

void TouchDispatcher::cancel() {
    if (!touch_) return;
    touch_->phase_ = UITouchPhaseCancelled;
    touch_->timestamp_ = event_->timestamp_ = NSRunLoop::mainRunLoop()->now();
    auto gs = active_;
    for (UIGestureRecognizer* g : gs) {
        if (live(g)) g->touchesCancelled(touch_, event_);
        g->reset();
    }
    // Emptied before endSequence, so that a cancelled tap is not put in waiting_ for a further
    // touch.
    active_.clear();
    deliver("touchesCancelled:withEvent:");
    viewTouchesLive_ = false;
    endSequence();
}

// Notes the release time for the next press's tap count, then sorts the recognisers: those
// awaiting another tap go to waiting_ without a reset, the others are reset. One still began or
// changed is cancelled first, so its gesture does not stay open.
void TouchDispatcher::endSequence() {
    lastUp_ = touch_->timestamp_;
    for (UIGestureRecognizer* g : active_) {
        if (g->isWaitingForAnotherTouch()) {
            waiting_.push_back(g);
            continue;
        }
        if (g->state() == UIGestureRecognizerStateBegan || g->state() == UIGestureRecognizerStateChanged)
            g->touchesCancelled(touch_, event_);
        g->reset();
    }
    active_.clear();
    touch_ = nullptr;
    event_ = nullptr;
    hitView_ = nullptr;
}

// One yes is enough, from either delegate; each is asked with its own recogniser as the first
// argument.
bool TouchDispatcher::simultaneous(UIGestureRecognizer* a, UIGestureRecognizer* b) {
    static SEL sel =
        sel_registerName("gestureRecognizer:shouldRecognizeSimultaneouslyWithGestureRecognizer:");
    auto asks = [](UIGestureRecognizer* x, UIGestureRecognizer* y) {
        id d = x->delegate();
        return d && msg<bool>(d, "respondsToSelector:", sel) && msg<bool>(d, sel, x, y);
    };
    return asks(a, b) || asks(b, a);
}

// Another recogniser of the same finger that has begun, changed or ended blocks g unless the pair
// may run together. Possible and failed ones do not block.
bool TouchDispatcher::mayRecognize(UIGestureRecognizer* g) {
    TouchDispatcher* holder = holding(g);
    if (!holder) return true;
    auto& d = *holder;
    for (UIGestureRecognizer* o : d.active_) {
        if (o == g) continue;
        long s = o->state();
        bool has = s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateChanged ||
                   s == UIGestureRecognizerStateEnded;
        if (has && !simultaneous(g, o)) return false;
    }
    return true;
}

void TouchDispatcher::didRecognize(UIGestureRecognizer* g) {
    TouchDispatcher* holder = holding(g);
    if (!holder) return;
    auto& d = *holder;
    // Setting the state to failed makes live() false, so the losers get no more events and are
    // reset when the sequence ends.
    for (UIGestureRecognizer* o : d.active_)
        if (o != g && o->state() == UIGestureRecognizerStatePossible && !simultaneous(g, o))
            o->state_ = UIGestureRecognizerStateFailed;
    if (g->cancelsTouchesInView() && d.viewTouchesLive_ && d.hitView_) {
        // The phase reads cancelled only while the view is told. Recognisers share this touch
        // object, so the real phase, such as moved, is put back for them.
        long phase = d.touch_->phase_;
        d.touch_->phase_ = UITouchPhaseCancelled;
        d.deliver("touchesCancelled:withEvent:");
        d.touch_->phase_ = phase;
        d.viewTouchesLive_ = false;
    }
}

namespace uikit {
void fingerDown(CGPoint screen) { TouchDispatcher::shared().down(screen); }
void fingerMove(CGPoint screen) { TouchDispatcher::shared().move(screen); }
void fingerUp() { TouchDispatcher::shared().up(); }
bool fingerIsDown() { return TouchDispatcher::shared().isDown(); }
void fingerDown(int finger, CGPoint screen) { TouchDispatcher::finger(finger).down(screen); }
void fingerMove(int finger, CGPoint screen) { TouchDispatcher::finger(finger).move(screen); }
void fingerUp(int finger) { TouchDispatcher::finger(finger).up(); }
void fingerCancel(int finger) { TouchDispatcher::finger(finger).cancel(); }
bool fingerIsDown(int finger) { return TouchDispatcher::finger(finger).isDown(); }
UIView* hitTestScreen(CGPoint screen) { return TouchDispatcher::hitTest(screen); }
}  // namespace uikit
