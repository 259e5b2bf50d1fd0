/*
 * Implements the view tree and what hangs on it: the one first responder, animation blocks,
 * geometry, hit testing, the methods offered by selector, and windows. A superview owns one
 * reference to each view in its list, while the pointer back up is plain, so adding, moving and
 * removing are careful about the order of retain, detach and release. Changes to frame and alpha
 * go through recordAnimation, which stores the final value at once and, inside an animation block,
 * adds an entry that the presentation methods interpolate over time. Points travel between views
 * one superview at a time through a pair of inverse mappings, and hit testing uses the same
 * downward step.
 */
#include "platform/uikit/UIView.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/Accessibility.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/UIGestureRecognizer.h"

// ---- first responder --------------------------------------------------------

namespace {
// The slot holds no reference, so the responder's destructor has to clear it. It is returned by
// reference so that callers can assign to it.
UIResponder*& firstResponder() {
    static UIResponder* r = nullptr;
    return r;
}
}  // namespace

void UIResponder::objcMethods(Class c) {
    objc::addMethod(c, "becomeFirstResponder",
                    [](UIResponder* self, SEL) { return self->becomeFirstResponder(); });
    objc::addMethod(c, "resignFirstResponder",
                    [](UIResponder* self, SEL) { return self->resignFirstResponder(); });
    objc::addMethod(c, "isFirstResponder", [](UIResponder* self, SEL) { return self->isFirstResponder(); });
    objc::addMethod(c, "canBecomeFirstResponder",
                    [](UIResponder* self, SEL) { return self->canBecomeFirstResponder(); });
}

// Answers false and changes nothing when this object may not take the role or the present holder
// refuses to give it up.
bool UIResponder::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    // A reference to the slot, not a copy: the old holder's resignFirstResponder may set it to
    // null, and the assignment below then writes the new holder into the same place.
    UIResponder*& cur = firstResponder();
    if (cur == this) return true;
    // The one that has it must let it go first (it says goodbye to its delegate).
    if (cur && !cur->resignFirstResponder()) return false;
    cur = this;
    return true;
}

// Calling this on an object that is not first responder still answers true and leaves the real
// holder in place.
bool UIResponder::resignFirstResponder() {
    if (firstResponder() == this) firstResponder() = nullptr;
    return true;
}

UIResponder::~UIResponder() {
    if (firstResponder() == this) firstResponder() = nullptr;
}

bool UIResponder::isFirstResponder() const { return firstResponder() == this; }
UIResponder* UIResponder::currentFirstResponder() { return firstResponder(); }

// ---- animation blocks --------------------------------------------------------

namespace uikit {

// Blocks can nest, and the last entry is the innermost one, whose timing applies to a change made
// now.
std::vector<AnimationContext>& animationStack() {
    static std::vector<AnimationContext> s;
    return s;
}

namespace {
// One coordinate of a cubic Bézier from (0,0) to (1,1) with control points p1, p2.
double bezier(double t, double p1, double p2) {
    // The term for the start point is missing because that point is 0, and the end point's factor
    // is 1. With t = 0.5, p1 = 0.42 and p2 = 0.58 this gives 0.1575 + 0.2175 + 0.125 = 0.5.
    double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}
// Maps progress in time, x, to progress in value: it finds the curve parameter t whose x
// coordinate matches, then returns the y coordinate at that t.
double bezierCurve(double x, double x1, double y1, double x2, double y2) {
    // Solve x(t) = x by bisection: monotone for control points inside the unit square.
    double lo = 0, hi = 1, t = x;
    // Sixty halvings shrink the interval to about 2^-60, finer than a double can resolve near 1,
    // so no tolerance test is needed.
    for (int i = 0; i < 60; ++i) {
        t = (lo + hi) / 2;
        if (bezier(t, x1, x2) < x)
            lo = t;
        else
            hi = t;
    }
    return bezier(t, y1, y2);
}
}  // namespace

double applyCurve(unsigned long options, double f) {
    // Written as a negated test so that NaN lands here as well. A negative fraction means a
    // delayed animation has not begun, and 0 keeps it at its starting value.
    if (!(f > 0)) return 0;
    if (f >= 1) return 1;
    // Two bits of the options choose the curve and the rest are ignored here. The short
    // animateWithDuration overloads pass 0, which falls to the default, easing in and out.
    switch (options & (3ul << 16)) {
        case UIViewAnimationOptionCurveLinear:
            return f;
        case UIViewAnimationOptionCurveEaseIn:
            return bezierCurve(f, 0.42, 0, 1, 1);
        case UIViewAnimationOptionCurveEaseOut:
            return bezierCurve(f, 0, 0, 0.58, 1);
        default:
            return bezierCurve(f, 0.42, 0, 0.58, 1);
    }
}

double lerp(double a, double b, double f) { return a + (b - a) * f; }
CGRect lerp(const CGRect& a, const CGRect& b, double f) {
    return {{lerp(a.origin.x, b.origin.x, f), lerp(a.origin.y, b.origin.y, f)},
            {lerp(a.size.width, b.size.width, f), lerp(a.size.height, b.size.height, f)}};
}

// Animation start times are taken from this run loop clock, so a time handed to the presentation
// methods must come from the same clock to be comparable.
double now() { return NSRunLoop::mainRunLoop()->now(); }

}  // namespace uikit

void UIView::animateWithDuration(double duration, const std::function<void()>& animations) {
    animateWithDuration(duration, 0, 0, animations, nullptr);
}

void UIView::animateWithDuration(double duration, const std::function<void()>& animations,
                                 std::function<void(bool)> completion) {
    animateWithDuration(duration, 0, 0, animations, std::move(completion));
}

void UIView::animateWithDuration(double duration, double delay, unsigned long options,
                                 const std::function<void()>& animations,
                                 std::function<void(bool)> completion) {
    // A NaN, infinite or negative duration becomes 0, which recordAnimation treats as an immediate
    // change.
    if (!std::isfinite(duration) || duration < 0) duration = 0;
    if (!std::isfinite(delay) || delay < 0) delay = 0;
    auto& stack = uikit::animationStack();
    // The start time is taken once here, so all changes made directly in this block run in step,
    // however long the block itself takes.
    stack.push_back({duration, delay, options, uikit::now()});
    if (animations) {
        // The entry must also go when the block throws; left behind, it would make later,
        // unrelated changes animate with this timing.
        try {
            animations();
        } catch (...) {
            stack.pop_back();
            throw;
        }
    }
    stack.pop_back();
    // Scheduled by time alone, whether or not the block changed anything, and told true even if a
    // later change replaced its animations. With a delay of 0.2 and a duration of 0.3 it is due
    // after 0.5 seconds.
    if (completion)
        NSRunLoop::mainRunLoop()->performAfter(delay + duration, [c = std::move(completion)] { c(true); });
}

bool UIView::inAnimationBlock() { return !uikit::animationStack().empty(); }

// The shown values are read before anything is altered, so a change made in mid-flight continues
// from where the view appears. If a linear move from x = 0 to 100 is half done and the view is
// sent back to 0, the new animation starts at 50.
void UIView::recordAnimation(bool frame, CGRect toFrame, bool alpha, double toAlpha) {
    const auto& stack = uikit::animationStack();
    double t = uikit::now();
    CGRect fromFrame = presentationFrame(t);
    double fromAlpha = presentationAlpha(t);
    // A new value of a property replaces its running animation; done ones go too.
    for (auto& a : animations_) {
        if (frame) a.frame = false;
        if (alpha) a.alpha = false;
    }
    // An entry goes once neither property is left in it or its end has passed. This also keeps the
    // list from growing as a view is animated again and again.
    std::erase_if(animations_, [t](const PropertyAnimation& a) {
        return (!a.frame && !a.alpha) || a.start + a.duration <= t;
    });
    // The stored values jump to the target even inside a block, so frame(), layout and hit testing
    // work with the end state while the movement is still being shown.
    if (frame) frame_ = toFrame;
    if (alpha) alpha_ = toAlpha;
    // Outside a block, or with no duration, the stored value is all there is to do.
    if (stack.empty() || stack.back().duration <= 0) return;
    const auto& ctx = stack.back();
    PropertyAnimation a;
    a.start = ctx.start + ctx.delay;
    a.duration = ctx.duration;
    a.curve = ctx.options;
    a.frame = frame;
    a.alpha = alpha;
    a.fromFrame = fromFrame;
    a.toFrame = toFrame;
    a.fromAlpha = fromAlpha;
    a.toAlpha = toAlpha;
    // A property already shown at its target needs no entry, so setting the same value in a block
    // does not make the view count as animating.
    if ((frame && fromFrame != toFrame) || (alpha && fromAlpha != toAlpha)) animations_.push_back(a);
}

// Looks for the newest entry that moves the frame and blends its two ends; once that entry is
// over, or when there is none, the stored frame counts. For a linear move of x from 0 to 100 that
// starts at 10 and lasts 2, t = 10.5 gives f = 0.25 and x = 25. Before the start f is negative,
// and applyCurve holds the old frame.
CGRect UIView::presentationFrame(double t) const {
    for (auto it = animations_.rbegin(); it != animations_.rend(); ++it) {
        if (!it->frame) continue;
        if (t >= it->start + it->duration) break;
        double f = it->duration > 0 ? (t - it->start) / it->duration : 1;
        return uikit::lerp(it->fromFrame, it->toFrame, uikit::applyCurve(it->curve, f));
    }
    return frame_;
}

// Works like presentationFrame, but skips entries that only move the frame, so the two properties
// can run with different timings.
double UIView::presentationAlpha(double t) const {
    for (auto it = animations_.rbegin(); it != animations_.rend(); ++it) {
        if (!it->alpha) continue;
        if (t >= it->start + it->duration) break;
        double f = it->duration > 0 ? (t - it->start) / it->duration : 1;
        return uikit::lerp(it->fromAlpha, it->toAlpha, uikit::applyCurve(it->curve, f));
    }
    return alpha_;
}

// Only the end is tested, so an animation still waiting out its delay counts as well.
bool UIView::isAnimating(double t) const {
    return std::any_of(animations_.begin(), animations_.end(), [t](const PropertyAnimation& a) {
        return (a.frame || a.alpha) && t < a.start + a.duration;
    });
}

// ---- views -------------------------------------------------------------------

UIView::UIView(CGRect frame) : frame_(frame) {}

// Subviews and recognisers may be held elsewhere and live on, so their pointers to this view are
// cleared before the reference is released. The layer's plain link back is cut for the same
// reason.
UIView::~UIView() {
    for (UIView* v : subviews_) {
        v->superview_ = nullptr;
        v->release();
    }
    for (UIGestureRecognizer* g : recognizers_) {
        g->attachTo(nullptr);
        g->release();
    }
    if (layer_) layer_->setDelegateView(nullptr);
}

// The layer is made on first request and given the current frame then; from that point setFrame
// keeps it in step. That is why setFrame can skip a view that has no layer yet.
CALayer* UIView::layer() const {
    if (!layer_) {
        layer_ = objc::adopt(new CALayer());
        layer_->setDelegateView(const_cast<UIView*>(this));
        layer_->setFrame(frame_);
    }
    return layer_;
}

void UIView::setFrame(CGRect f) {
    // Must be read before recordAnimation overwrites the frame.
    CGSize old = frame_.size;
    recordAnimation(true, f, false, 0);
    if (layer_) layer_->setFrame(f);
    // Subviews are placed relative to this view, so a mere move leaves them valid and only a new
    // size calls for layout.
    if (old != f.size) layoutSubviews();
}

CGPoint UIView::center() const { return {CGRectGetMidX(frame_), CGRectGetMidY(frame_)}; }

void UIView::setCenter(CGPoint c) {
    // The size stays as it is, so this never triggers layout. A 40 by 20 view centred at (100, 50)
    // gets its origin at (80, 40).
    setFrame({{c.x - frame_.size.width / 2, c.y - frame_.size.height / 2}, frame_.size});
}

void UIView::setAlpha(double a) {
    // NaN would pass through clamp, whose comparisons are false for it, so it is turned into fully
    // opaque first.
    if (std::isnan(a)) a = 1;
    recordAnimation(false, frame_, true, std::clamp(a, 0.0, 1.0));
}

void UIView::setHidden(bool h) { hidden_ = h; }

// The nearest colour set on the way up wins, starting with this view. The fallback is one shared
// object that is never released.
UIColor* UIView::tintColor() const {
    for (const UIView* v = this; v; v = v->superview_)
        if (v->tint_) return v->tint_;
    static UIColor* systemBlue = new UIColor(0, 0.478, 1, 1);
    return systemBlue;
}

void UIView::addSubview(UIView* v) {
    if (!v || v == this) return;
    // Adding an ancestor would close a loop in the tree, and the walks along superview_ would then
    // never end.
    if (isDescendantOfView(v)) {
        NSLog("UIView addSubview: %@ is an ancestor of %@; not added", v, this);
        return;
    }
    v->retain();  // before it leaves its old superview, which may hold it alone
    if (v->superview_) {
        v->detachFromSuperview();
        // Drops the old superview's reference; the one taken above now belongs to the new
        // superview. Using detachFromSuperview instead of removeFromSuperview lets a moved view
        // stay first responder and hear of the move just once.
        v->release();
    }
    subviews_.push_back(v);
    v->superview_ = this;
    v->didMoveToSuperview();
}

void UIView::insertSubview(UIView* v, unsigned long index) {
    if (!v || v == this || isDescendantOfView(v)) return;
    v->retain();
    if (v->superview_) {
        v->detachFromSuperview();
        v->release();
    }
    // Limited only after the detach, because moving a view within the same superview shortens the
    // list. With A, B, C, moving A to index 3 leaves two entries, so the index becomes 2 and A
    // goes last.
    index = std::min<unsigned long>(index, subviews_.size());
    subviews_.insert(subviews_.begin() + long(index), v);
    v->superview_ = this;
    v->didMoveToSuperview();
}

// The end of the list is the front: hit testing asks it first. Only the position changes, so the
// reference count is left alone, and a view that is not a subview is ignored.
void UIView::bringSubviewToFront(UIView* v) {
    auto it = std::find(subviews_.begin(), subviews_.end(), v);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.push_back(v);
}

void UIView::sendSubviewToBack(UIView* v) {
    auto it = std::find(subviews_.begin(), subviews_.end(), v);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), v);
}

// Needs a superview. It does not release the superview's reference: the caller must do so or pass
// it on.
void UIView::detachFromSuperview() {
    std::erase(superview_->subviews_, this);
    superview_ = nullptr;
}

void UIView::removeFromSuperview() {
    if (!superview_) return;
    // The view is detached first so that didMoveToSuperview finds no superview. The release has to
    // stay last, since it may destroy this object and no member may be touched afterwards.
    detachFromSuperview();
    if (isFirstResponder()) resignFirstResponder();
    didMoveToSuperview();
    release();  // the superview's reference: a view nobody else holds goes now
}

UIWindow* UIView::window() const {
    for (const UIView* v = this; v; v = v->superview_)
        if (auto* w = objc::as<UIWindow>(v)) return const_cast<UIWindow*>(w);
    return nullptr;
}

// A view counts as a descendant of itself; null is an ancestor of nothing.
bool UIView::isDescendantOfView(const UIView* v) const {
    if (!v) return false;
    for (const UIView* p = this; p; p = p->superview_)
        if (p == v) return true;
    return false;
}

void UIView::addGestureRecognizer(UIGestureRecognizer* g) {
    if (!g) return;
    if (UIView* old = g->view()) {
        if (old == this) return;
        std::erase(old->recognizers_, g);  // the reference moves with it
    } else {
        // Balanced by the release in removeGestureRecognizer or in the view's destructor.
        g->retain();
    }
    recognizers_.push_back(g);
    g->attachTo(this);
}

void UIView::removeGestureRecognizer(UIGestureRecognizer* g) {
    if (!g || g->view() != this) return;
    // Unlinked on both sides before the release, which may destroy the recogniser.
    std::erase(recognizers_, g);
    g->attachTo(nullptr);
    g->release();
}

// ---- coordinates ---------------------------------------------------------------

CGPoint UIView::pointToSuperview(CGPoint p) const {
    // The transform works about the centre of the frame, so the point is first turned into an
    // offset from the centre, with the content origin taken off. For a frame at (10, 20) of size
    // 100 by 50, with no scrolling, the point (0, 0) becomes (-50, -25) and lands at (10, 20);
    // with a scale of 2 the offset doubles and it lands at (-40, -5).
    double hw = frame_.size.width / 2, hh = frame_.size.height / 2;
    CGPoint o = contentOrigin();
    double qx = p.x - o.x - hw, qy = p.y - o.y - hh;
    const auto& t = transform_;
    double rx = t.a * qx + t.c * qy + t.tx, ry = t.b * qx + t.d * qy + t.ty;
    return {frame_.origin.x + hw + rx, frame_.origin.y + hh + ry};
}

// The exact reverse of pointToSuperview, so a change to one must be matched in the other. The
// translation is undone first, then the matrix.
bool UIView::pointFromSuperview(CGPoint p, CGPoint* out) const {
    double hw = frame_.size.width / 2, hh = frame_.size.height / 2;
    const auto& t = transform_;
    double rx = p.x - frame_.origin.x - hw - t.tx, ry = p.y - frame_.origin.y - hh - t.ty;
    double det = t.a * t.d - t.b * t.c;
    // A transform that flattens the view, such as a scale of 0, has no inverse. The caller gets
    // false and *out is left unwritten.
    if (std::fabs(det) < 1e-12) return false;
    double qx = (t.d * rx - t.c * ry) / det, qy = (-t.b * rx + t.a * ry) / det;
    CGPoint o = contentOrigin();
    *out = {qx + hw + o.x, qy + hh + o.y};
    return true;
}

// Climbs through the root's own frame into the space outside it, then descends into the target.
// That outer space is the common ground for views in different trees, and a null target means the
// result stays there.
CGPoint UIView::convertPointToView(CGPoint p, const UIView* to) const {
    for (const UIView* v = this; v; v = v->superview_) p = v->pointToSuperview(p);
    return to ? to->convertPointFromView(p, nullptr) : p;
}

CGPoint UIView::convertPointFromView(CGPoint p, const UIView* from) const {
    if (from) p = from->convertPointToView(p, nullptr);
    // Each downward step needs the point in the superview's coordinates, so the chain is collected
    // going up and walked back from the root.
    std::vector<const UIView*> chain;
    for (const UIView* v = this; v; v = v->superview_) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        CGPoint q;
        // One view on the way that cannot be inverted makes the point meaningless, and NaN marks
        // that: it fails ordered comparisons such as range checks.
        if (!(*it)->pointFromSuperview(p, &q)) return {NAN, NAN};
        p = q;
    }
    return p;
}

// Under rotation the corners no longer form an upright rectangle, so the result is the smallest
// upright one around all four. A 100 by 50 rectangle turned by 90 degrees comes out as 50 by 100.
CGRect UIView::convertRectToView(CGRect r, const UIView* to) const {
    CGPoint corners[4] = {r.origin,
                          {CGRectGetMaxX(r), r.origin.y},
                          {r.origin.x, CGRectGetMaxY(r)},
                          {CGRectGetMaxX(r), CGRectGetMaxY(r)}};
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (auto c : corners) {
        CGPoint p = convertPointToView(c, to);
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

CGRect UIView::screenFrame() const { return convertRectToView(bounds(), nullptr); }

// ---- hit testing -----------------------------------------------------------------

UIView* UIView::hitTest(CGPoint p, UIEvent* e) {
    // Takes the point in this view's own coordinates. A refusal here covers the whole subtree,
    // since the subviews are never asked. The stored alpha counts, so a view fading out to 0 stops
    // taking touches as soon as the fade is set up.
    if (hidden_ || alpha_ < 0.01 || !userInteraction_) return nullptr;
    // Subviews that stick out of this view cannot be hit there, because the point must first lie
    // inside this one. The question goes by selector so that a class can replace the test.
    if (!msg<bool>(this, "pointInside:withEvent:", p, e)) return nullptr;
    // Later subviews lie in front, so the search runs from the end and the first hit wins. A
    // subview whose transform has no inverse is passed over.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        CGPoint q;
        if (!(*it)->pointFromSuperview(p, &q)) continue;
        // Through the runtime, so that a class that replaces hit testing is asked.
        if (UIView* hit = msg<UIView*>(*it, "hitTest:withEvent:", q, e)) return hit;
    }
    return this;
}

bool UIView::pointInside(CGPoint p, UIEvent*) const { return CGRectContainsPoint(bounds(), p); }

// Keeps the origin; going through setFrame means a changed size also brings a layout pass.
void UIView::sizeToFit() {
    CGSize s = sizeThatFits(frame_.size);
    setFrame({frame_.origin, s});
}

std::string UIView::description() const {
    char buf[200];
    // snprintf cuts the text to the buffer, so a very long class name shortens the result instead
    // of overrunning it.
    snprintf(buf, sizeof buf, "<%s: %p; frame = (%g %g; %g %g)%s>",
             class_getName(object_getClass(const_cast<UIView*>(this))), static_cast<const void*>(this),
             frame_.origin.x, frame_.origin.y, frame_.size.width, frame_.size.height,
             hidden_ ? "; hidden = YES" : "");
    return buf;
}

namespace {
// Makes a snapshot: adding or removing views while going through the array does not disturb it.
NSArray* arrayOf(const auto& v) {
    std::vector<id> items(v.begin(), v.end());
    return NSArray::arrayWithObjects(std::move(items));
}
}  // namespace

// Each entry forwards to the C++ method, so where that method is virtual, as with layoutSubviews
// and hitTest, a C++ subclass's override is reached through the selector without registering it
// again.
void UIView::objcMethods(Class c) {
    using objc::addMethod;
    uikit::addAccessibilityMethods(c);
    addMethod(c, "initWithFrame:", [](UIView* self, SEL, CGRect f) -> UIView* {
        // Goes through setFrame, so an initial size different from the present one already runs
        // layoutSubviews.
        self->setFrame(f);
        return self;
    });
    addMethod(c, "frame", [](UIView* self, SEL) { return self->frame(); });
    addMethod(c, "setFrame:", [](UIView* self, SEL, CGRect f) { self->setFrame(f); });
    addMethod(c, "bounds", [](UIView* self, SEL) { return self->bounds(); });
    addMethod(c, "center", [](UIView* self, SEL) { return self->center(); });
    addMethod(c, "setCenter:", [](UIView* self, SEL, CGPoint p) { self->setCenter(p); });
    addMethod(c, "superview", [](UIView* self, SEL) { return self->superview(); });
    addMethod(c, "subviews", [](UIView* self, SEL) { return arrayOf(self->subviews()); });
    addMethod(c, "window", [](UIView* self, SEL) { return self->window(); });
    addMethod(c, "addSubview:", [](UIView* self, SEL, UIView* v) { self->addSubview(v); });
    addMethod(c, "bringSubviewToFront:", [](UIView* self, SEL, UIView* v) { self->bringSubviewToFront(v); });
    addMethod(c, "sendSubviewToBack:", [](UIView* self, SEL, UIView* v) { self->sendSubviewToBack(v); });
    addMethod(c, "removeFromSuperview", [](UIView* self, SEL) { self->removeFromSuperview(); });
    addMethod(
        c, "isDescendantOfView:", [](UIView* self, SEL, UIView* v) { return self->isDescendantOfView(v); });
    addMethod(c, "gestureRecognizers", [](UIView* self, SEL) { return arrayOf(self->gestureRecognizers()); });
    addMethod(c, "addGestureRecognizer:", [](UIView* self, SEL, UIGestureRecognizer* g) {
        self->addGestureRecognizer(g);
    });
    addMethod(c, "removeGestureRecognizer:", [](UIView* self, SEL, UIGestureRecognizer* g) {
        self->removeGestureRecognizer(g);
    });
    addMethod(c, "setUserInteractionEnabled:", [](UIView* self, SEL, bool e) {
        self->setUserInteractionEnabled(e);
    });
    addMethod(c, "isUserInteractionEnabled",
              [](UIView* self, SEL) { return self->isUserInteractionEnabled(); });
    addMethod(c, "setHidden:", [](UIView* self, SEL, bool h) { self->setHidden(h); });
    addMethod(c, "isHidden", [](UIView* self, SEL) { return self->isHidden(); });
    addMethod(c, "alpha", [](UIView* self, SEL) { return self->alpha(); });
    addMethod(c, "setAlpha:", [](UIView* self, SEL, double a) { self->setAlpha(a); });
    addMethod(c, "backgroundColor", [](UIView* self, SEL) { return self->backgroundColor(); });
    addMethod(c,
              "setBackgroundColor:", [](UIView* self, SEL, UIColor* col) { self->setBackgroundColor(col); });
    addMethod(c, "tintColor", [](UIView* self, SEL) { return self->tintColor(); });
    addMethod(c, "setTintColor:", [](UIView* self, SEL, UIColor* col) { self->setTintColor(col); });
    addMethod(c, "tag", [](UIView* self, SEL) { return self->tag(); });
    addMethod(c, "setTag:", [](UIView* self, SEL, long t) { self->setTag(t); });
    addMethod(c, "layer", [](UIView* self, SEL) { return self->layer(); });
    addMethod(c, "transform", [](UIView* self, SEL) { return self->transform(); });
    addMethod(c, "setTransform:", [](UIView* self, SEL, CGAffineTransform t) { self->setTransform(t); });
    addMethod(c, "sizeToFit", [](UIView* self, SEL) { self->sizeToFit(); });
    addMethod(c, "layoutSubviews", [](UIView* self, SEL) { self->layoutSubviews(); });
    addMethod(c, "hitTest:withEvent:", [](UIView* self, SEL, CGPoint p, UIEvent* e) {
        return self->hitTest(p, e);
    });
    addMethod(c, "pointInside:withEvent:", [](UIView* self, SEL, CGPoint p, UIEvent* e) {
        return self->pointInside(p, e);
    });
    // The responder chain: a view that does not handle a touch hands it to its superview.
    for (const char* sel : {"touchesBegan:withEvent:", "touchesMoved:withEvent:", "touchesEnded:withEvent:",
                            "touchesCancelled:withEvent:"}) {
        // One handler serves all four selectors, because it passes on cmd, the selector it was
        // called with. The type string describes a void method taking two objects after self and
        // the selector.
        class_addMethod(c, sel_registerName(sel),
                        objc::makeIMPFrom<void(UIView*, SEL, NSSet*, UIEvent*)>(
                            [](UIView* self, SEL cmd, NSSet* touches, UIEvent* e) {
                                msg<void>(self->superview(), cmd, touches, e);
                            }),
                        "v@:@@");
    }
}

// ---- windows ------------------------------------------------------------------------

namespace {
// The list is allocated once and never destroyed, so a window that dies while the program shuts
// down can still remove itself. It holds plain pointers and keeps no window alive.
std::vector<UIWindow*>& allWindows() {
    static std::vector<UIWindow*>* w = new std::vector<UIWindow*>();
    return *w;
}
UIWindow*& theKeyWindow() {
    static UIWindow* w = nullptr;
    return w;
}
// Numbers windows in order of creation, to settle the order of those on the same level.
uint64_t nextWindowOrder() {
    static uint64_t n = 0;
    return ++n;
}
}  // namespace

UIWindow::UIWindow() {
    // A new window stays hidden until makeKeyAndVisible or setHidden shows it.
    hidden_ = true;
    order_ = nextWindowOrder();
    allWindows().push_back(this);
}

UIWindow::UIWindow(CGRect frame) : UIView(frame) {
    hidden_ = true;
    order_ = nextWindowOrder();
    allWindows().push_back(this);
}

// Both the list and the key window slot hold plain pointers, which would dangle if they were not
// cleared here.
UIWindow::~UIWindow() {
    std::erase(allWindows(), this);
    if (theKeyWindow() == this) theKeyWindow() = nullptr;
}

void UIWindow::makeKeyAndVisible() {
    hidden_ = false;
    theKeyWindow() = this;
}

// Sorts a copy, lowest level first, and by age within a level. Windows created in turn with levels
// 0, 2 and 0 come out as first, third, second.
std::vector<UIWindow*> UIWindow::windowsByLevel() {
    std::vector<UIWindow*> w = allWindows();
    std::stable_sort(w.begin(), w.end(), [](UIWindow* a, UIWindow* b) {
        if (a->level_ != b->level_) return a->level_ < b->level_;
        return a->order_ < b->order_;
    });
    return w;
}

UIWindow* UIWindow::keyWindow() { return theKeyWindow(); }

void UIWindow::objcMethods(Class c) {
    objc::addMethod(c, "makeKeyAndVisible", [](UIWindow* self, SEL) { self->makeKeyAndVisible(); });
    objc::addMethod(c, "windowLevel", [](UIWindow* self, SEL) { return self->windowLevel(); });
    objc::addMethod(c, "setWindowLevel:", [](UIWindow* self, SEL, double l) { self->setWindowLevel(l); });
    // Registered on the class of the class object, which makes it a class method: it is sent to
    // the class itself and not to a window.
    objc::addMethod(object_getClass(c), "keyWindow", [](NSObject*, SEL) { return UIWindow::keyWindow(); });
}
