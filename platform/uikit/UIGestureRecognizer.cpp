/*
 * Recognises taps and pans in a stream of touches and reports them to targets. Each recogniser is
 * a small state machine: the subclasses judge time and movement, and setState asks TouchDispatcher
 * whether a gesture may start, informs it and sends the actions. Failure is written straight to
 * state_, because targets are not told of it. A recogniser that has finished or failed must go
 * through reset() before it can recognise again. Touches keep their positions in screen
 * coordinates and convert them on request.
 */
#include "platform/uikit/UIGestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/TouchDispatcher.h"
#include "platform/uikit/UIView.h"

namespace uikit::detail {
// Declared by hand to match the definition beside the controls, which picks the arguments from the
// number of colons in the selector.
void sendTargetAction(id target, SEL action, id sender);
}

namespace {
double distance(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

// ---- touches and events ---------------------------------------------------------

void UITouch::objcMethods(Class c) {
    objc::addMethod(c, "view", [](UITouch* self, SEL) { return self->view(); });
    objc::addMethod(c, "window", [](UITouch* self, SEL) { return self->window(); });
    objc::addMethod(c,
                    "locationInView:", [](UITouch* self, SEL, UIView* v) { return self->locationInView(v); });
    objc::addMethod(c, "previousLocationInView:", [](UITouch* self, SEL, UIView* v) {
        return self->previousLocationInView(v);
    });
    objc::addMethod(c, "phase", [](UITouch* self, SEL) { return self->phase(); });
    objc::addMethod(c, "tapCount", [](UITouch* self, SEL) { return self->tapCount(); });
    objc::addMethod(c, "timestamp", [](UITouch* self, SEL) { return self->timestamp(); });
}

// Converts the stored screen point on each call, so the answer fits the view's position at that
// moment. A null view gives the screen point itself.
CGPoint UITouch::locationInView(const UIView* v) const {
    return v ? v->convertPointFromView(screen_, nullptr) : screen_;
}
CGPoint UITouch::previousLocationInView(const UIView* v) const {
    return v ? v->convertPointFromView(previous_, nullptr) : previous_;
}

void UIEvent::objcMethods(Class c) {
    objc::addMethod(c, "allTouches", [](UIEvent* self, SEL) { return self->allTouches(); });
    objc::addMethod(c, "timestamp", [](UIEvent* self, SEL) { return self->timestamp(); });
}

// ---- recognisers --------------------------------------------------------------------

UIGestureRecognizer::UIGestureRecognizer(id target, SEL action) { addTarget(target, action); }

// A pair that is already present is not added again, so each recognition calls it once. A null
// action is ignored, which lets the constructor be given none.
void UIGestureRecognizer::addTarget(id target, SEL action) {
    if (!action) return;
    for (const auto& t : targets_)
        if (t.target == target && t.action == action) return;
    targets_.push_back({target, action});
}

// Null matches anything, as in UIControl::removeTarget; two nulls remove every target.
void UIGestureRecognizer::removeTarget(id target, SEL action) {
    std::erase_if(targets_, [&](const Target& t) {
        return (!target || t.target == target) && (!action || t.action == action);
    });
}

// Recognition is the step out of Possible, either to Began for a continuous gesture or straight to
// Ended for a tap. Only that step needs the dispatcher's consent; later ones, such as Began to
// Changed, go through unasked.
void UIGestureRecognizer::setState(long s) {
    bool recognising = state_ == UIGestureRecognizerStatePossible &&
                       (s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateEnded);
    if (recognising && !TouchDispatcher::mayRecognize(this)) {
        state_ = UIGestureRecognizerStateFailed;
        return;
    }
    // Stored before the dispatcher and the targets are called, so both find the new state when
    // they ask for it.
    state_ = s;
    if (recognising) TouchDispatcher::didRecognize(this);
    if (s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateChanged ||
        s == UIGestureRecognizerStateEnded || s == UIGestureRecognizerStateCancelled)
        sendActions();
}

// Switching off in the middle of a gesture cancels it, so targets that were told of the start also
// learn of the end. In other states nothing is sent.
void UIGestureRecognizer::setEnabled(bool e) {
    enabled_ = e;
    if (!e && (state_ == UIGestureRecognizerStateBegan || state_ == UIGestureRecognizerStateChanged))
        setState(UIGestureRecognizerStateCancelled);
}

void UIGestureRecognizer::sendActions() {
    auto targets = targets_;  // an action may change the targets
    for (const auto& t : targets) uikit::detail::sendTargetAction(t.target, t.action, this);
}

// A gesture under way reports its cancellation to the targets. One that was still undecided fails
// silently, and finished states are left alone.
void UIGestureRecognizer::touchesCancelled(UITouch*, UIEvent*) {
    if (state_ == UIGestureRecognizerStateBegan || state_ == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateCancelled);
    else if (state_ == UIGestureRecognizerStatePossible)
        state_ = UIGestureRecognizerStateFailed;
}

// Sends no action. Subclasses that keep data of their own call this and then clear that data.
void UIGestureRecognizer::reset() {
    state_ = UIGestureRecognizerStatePossible;
    touch_ = nullptr;
}

// Gives the origin when no touch is being followed.
CGPoint UIGestureRecognizer::locationInView(const UIView* v) const {
    return touch_ ? touch_->locationInView(v) : CGPoint{};
}
unsigned long UIGestureRecognizer::numberOfTouches() const { return touch_ ? 1 : 0; }

// Numbers and flags are boxed, as callers expect objects. An unknown key gives null.
id UIGestureRecognizer::valueForKey(const std::string& key) const {
    if (key == "state") return NSNumber::numberWithInteger(state_);
    if (key == "view") return view_;
    if (key == "delegate") return delegate_;
    if (key == "enabled") return NSNumber::numberWithBool(enabled_);
    return nullptr;
}

void UIGestureRecognizer::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(c, "state", [](UIGestureRecognizer* self, SEL) { return self->state(); });
    addMethod(c, "view", [](UIGestureRecognizer* self, SEL) { return self->view(); });
    addMethod(c, "delegate", [](UIGestureRecognizer* self, SEL) { return self->delegate(); });
    addMethod(c, "setDelegate:", [](UIGestureRecognizer* self, SEL, id d) { self->setDelegate(d); });
    addMethod(c, "isEnabled", [](UIGestureRecognizer* self, SEL) { return self->isEnabled(); });
    addMethod(c, "setEnabled:", [](UIGestureRecognizer* self, SEL, bool e) { self->setEnabled(e); });
    addMethod(c, "cancelsTouchesInView",
              [](UIGestureRecognizer* self, SEL) { return self->cancelsTouchesInView(); });
    addMethod(c, "setCancelsTouchesInView:", [](UIGestureRecognizer* self, SEL, bool b) {
        self->setCancelsTouchesInView(b);
    });
    addMethod(
        c, "addTarget:action:", [](UIGestureRecognizer* self, SEL, id t, SEL a) { self->addTarget(t, a); });
    addMethod(c, "removeTarget:action:", [](UIGestureRecognizer* self, SEL, id t, SEL a) {
        self->removeTarget(t, a);
    });
    addMethod(
        c, "initWithTarget:action:", [](UIGestureRecognizer* self, SEL, id t, SEL a) -> UIGestureRecognizer* {
            self->addTarget(t, a);
            return self;
        });
    addMethod(c, "locationInView:", [](UIGestureRecognizer* self, SEL, UIView* v) {
        return self->locationInView(v);
    });
    addMethod(c, "numberOfTouches", [](UIGestureRecognizer* self, SEL) { return self->numberOfTouches(); });
    addMethod(c, "valueForKey:", [](UIGestureRecognizer* self, SEL, NSString* k) {
        return self->valueForKey(k ? k->str() : "");
    });
}

// ---- taps ------------------------------------------------------------------------------

void UITapGestureRecognizer::touchesBegan(UITouch* t, UIEvent*) {
    touch_ = t;
    if (touches_ > 1) {  // one finger is all the device has
        state_ = UIGestureRecognizerStateFailed;
        return;
    }
    // A tap that comes too late, or elsewhere, starts a new sequence.
    if (count_ > 0 &&
        (t->timestamp() - lastUp_ > kTapInterval + 1e-9 || distance(t->screen_, down_) > kMaxMovement))
        count_ = 0;
    // Each touch-down becomes the reference for movement, so the second tap of a double tap is
    // compared with the first one's position.
    down_ = t->screen_;
}

void UITapGestureRecognizer::touchesMoved(UITouch* t, UIEvent*) {
    // Measured from the touch-down and not from the previous move, so many small steps add up and
    // still fail the tap.
    if (distance(t->screen_, down_) > kMaxMovement) state_ = UIGestureRecognizerStateFailed;
}

void UITapGestureRecognizer::touchesEnded(UITouch* t, UIEvent*) {
    // A touch that has strayed too far or was cancelled no longer counts as a tap.
    if (state_ != UIGestureRecognizerStatePossible) return;
    ++count_;
    // The next touch-down measures its gap from this moment. The 1e-9 allowed there keeps a gap of
    // exactly kTapInterval from being lost to rounding.
    lastUp_ = t->timestamp();
    // With taps_ at 2, the first lift leaves count_ at 1 and the state at Possible; the second
    // brings it to 2 and recognises the gesture.
    if (count_ >= taps_) setState(UIGestureRecognizerStateEnded);
}

// True between the taps of a longer sequence, for example after one lift with taps_ at 2. A single
// tap never waits, as its first lift already reaches the count.
bool UITapGestureRecognizer::isWaitingForAnotherTouch() const {
    return state_ == UIGestureRecognizerStatePossible && count_ > 0 && count_ < taps_;
}

void UITapGestureRecognizer::reset() {
    UIGestureRecognizer::reset();
    // With the count at 0 the next touch-down starts a new sequence and does not look at lastUp_.
    count_ = 0;
    lastUp_ = -1;
}

void UITapGestureRecognizer::objcMethods(Class c) {
    objc::addMethod(c, "numberOfTapsRequired",
                    [](UITapGestureRecognizer* self, SEL) { return self->numberOfTapsRequired(); });
    objc::addMethod(c, "setNumberOfTapsRequired:", [](UITapGestureRecognizer* self, SEL, unsigned long n) {
        self->setNumberOfTapsRequired(long(n));
    });
    objc::addMethod(c, "numberOfTouchesRequired",
                    [](UITapGestureRecognizer* self, SEL) { return self->numberOfTouchesRequired(); });
    objc::addMethod(c, "setNumberOfTouchesRequired:", [](UITapGestureRecognizer* self, SEL, unsigned long n) {
        self->setNumberOfTouchesRequired(long(n));
    });
}

// ---- pans ------------------------------------------------------------------------------

void UIPanGestureRecognizer::touchesBegan(UITouch* t, UIEvent*) {
    touch_ = t;
    // The three points part ways later: first_ stays at the touch-down, last_ follows the finger,
    // and translationBase_ is the point that counts as zero translation.
    first_ = last_ = translationBase_ = t->screen_;
    // Replaces whatever an earlier touch left, so the velocity cannot span two touches.
    samples_.assign(1, {t->timestamp(), t->screen_});
}

void UIPanGestureRecognizer::touchesMoved(UITouch* t, UIEvent*) {
    // Position and samples are updated before setState, because the actions it sends may ask for
    // translation or velocity.
    last_ = t->screen_;
    // Samples more than half a second old are dropped, but two always stay so that a velocity can
    // be worked out after a pause. With samples at 0, 0.2 and 0.6 and a new one at 0.8, the cutoff
    // is 0.3 and the first two go.
    samples_.emplace_back(t->timestamp(), t->screen_);
    // Only the recent moves matter for the velocity.
    double cutoff = t->timestamp() - 0.5;
    while (samples_.size() > 2 && samples_.front().first < cutoff) samples_.erase(samples_.begin());
    // The first move starts the pan, however short it is. If the dispatcher refuses, the state is
    // Failed and later moves match neither branch.
    if (state_ == UIGestureRecognizerStatePossible)
        setState(UIGestureRecognizerStateBegan);
    else if (state_ == UIGestureRecognizerStateBegan || state_ == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateChanged);
}

void UIPanGestureRecognizer::touchesEnded(UITouch*, UIEvent*) {
    if (state_ == UIGestureRecognizerStateBegan || state_ == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateEnded);
    else if (state_ == UIGestureRecognizerStatePossible)
        state_ = UIGestureRecognizerStateFailed;  // a finger that never moved is no pan
}

void UIPanGestureRecognizer::reset() {
    UIGestureRecognizer::reset();
    // Without samples, velocityInView gives zero until the next touch.
    samples_.clear();
}

CGPoint UIPanGestureRecognizer::translationInView(const UIView*) const {
    return {last_.x - translationBase_.x, last_.y - translationBase_.y};
}

// Shifts the zero point so that translationInView returns t from now on. With last_.x at 130 and
// t.x at 0 the base becomes 130, and a move to 135 then reads as 5. This lets a handler take the
// movement in steps.
void UIPanGestureRecognizer::setTranslation(CGPoint t, const UIView*) {
    translationBase_ = {last_.x - t.x, last_.y - t.y};
}

CGPoint UIPanGestureRecognizer::velocityInView(const UIView*) const {
    if (samples_.size() < 2) return {0, 0};
    const auto& [tl, pl] = samples_.back();
    // The oldest sample of the last 0.1 s, else the latest one before the last.
    const std::pair<double, CGPoint>* from = nullptr;
    // Samples are stored oldest first, so the first match spans the most time within the window.
    // With samples at 0, 0.08, 0.12 and 0.15 s, the one at 0.08 is taken; if x went from 10 to 24
    // since then, the speed is 14 / 0.07 = 200 per second.
    for (const auto& s : samples_) {
        if (s.first < tl && s.first >= tl - 0.1) {
            from = &s;
            break;
        }
    }
    // Reached when the finger rested for longer than the window before its last move. Walking
    // backwards finds the nearest earlier sample.
    if (!from)
        for (auto it = samples_.rbegin(); it != samples_.rend(); ++it)
            if (it->first < tl) {
                from = &*it;
                break;
            }
    // No sample is earlier than the last one, so there is no time span to divide by.
    if (!from) return {0, 0};
    double dt = tl - from->first;
    return {(pl.x - from->second.x) / dt, (pl.y - from->second.y) / dt};
}

// Adds the two screen points to the keys of the base class, which answers for the rest.
id UIPanGestureRecognizer::valueForKey(const std::string& key) const {
    if (key == "_firstScreenLocation") return NSValue::valueWithCGPoint(first_);
    if (key == "_lastScreenLocation") return NSValue::valueWithCGPoint(last_);
    return UIGestureRecognizer::valueForKey(key);
}

void UIPanGestureRecognizer::objcMethods(Class c) {
    objc::addMethod(c, "translationInView:", [](UIPanGestureRecognizer* self, SEL, UIView* v) {
        return self->translationInView(v);
    });
    objc::addMethod(c, "setTranslation:inView:", [](UIPanGestureRecognizer* self, SEL, CGPoint t, UIView* v) {
        self->setTranslation(t, v);
    });
    objc::addMethod(c, "velocityInView:", [](UIPanGestureRecognizer* self, SEL, UIView* v) {
        return self->velocityInView(v);
    });
}
