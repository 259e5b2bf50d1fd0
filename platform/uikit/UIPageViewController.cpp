/*
 * Draws a row of page dots and runs a controller that shows one page at a time, turned by a
 * horizontal drag or by a call. Both ways of turning meet in finish(), which swaps the current
 * page, sends the appearance messages, slides the views and then refreshes the dots. A drag
 * reaches dragged() through the pan recognizer made in loadView(), and the neighbouring page comes
 * from the data source. While a turn is running, busy_ makes further drags do nothing and further
 * calls report false.
 */
#include "platform/uikit/UIPageViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/Messaging.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"

namespace {

// A pan that begins only on a mostly horizontal first move: a vertical one is the page's
// own (a picker, a table).
class PagePanGestureRecognizer : public UIPanGestureRecognizer {
    OBJC_CLASS(PagePanGestureRecognizer, UIPanGestureRecognizer)
public:
    PagePanGestureRecognizer() = default;
    void touchesBegan(UITouch* t, UIEvent* e) override {
        // The start point is kept in screen coordinates, so later moves are measured against the
        // touch itself and not against a view that may be sliding.
        down_ = t->screen_;
        UIPanGestureRecognizer::touchesBegan(t, e);
    }
    void touchesMoved(UITouch* t, UIEvent* e) override {
        // Tested on moves only while the gesture is undecided; once the pan has begun, the finger
        // may wander vertically. A tie counts as vertical: a move of (3, 3) fails, (4, 3) goes on
        // to the base class.
        if (state_ == UIGestureRecognizerStatePossible &&
            std::fabs(t->screen_.x - down_.x) <= std::fabs(t->screen_.y - down_.y)) {
            state_ = UIGestureRecognizerStateFailed;
            return;
        }
        UIPanGestureRecognizer::touchesMoved(t, e);
    }
    CGPoint down_;
};
void PagePanGestureRecognizer::objcMethods(Class) {}

}  // namespace

// ---- page control -------------------------------------------------------------------------

void UIPageControl::setNumberOfPages(long n) {
    pages_ = std::max(0L, n);
    // Shrinking the count pulls the current page back into range: from page 4 of 5, a count of 3
    // leaves page 2. The inner max keeps the upper bound at 0 when there are no pages, since
    // std::clamp needs low <= high.
    current_ = std::clamp(current_, 0L, std::max(0L, pages_ - 1));
    layoutSubviews();
}

void UIPageControl::setCurrentPage(long p) {
    // Clamped against the present count, so the count has to be set first: with no pages yet, any
    // index becomes 0.
    current_ = std::clamp(p, 0L, std::max(0L, pages_ - 1));
    layoutSubviews();
}

// Rebuilds every dot from scratch, which is why the setters can call it after any change of count,
// page or colour.
void UIPageControl::layoutSubviews() {
    for (auto& d : dots_) d->removeFromSuperview();
    dots_.clear();
    if (pages_ == 0 || (hidesForSingle_ && pages_ == 1)) return;
    // The row is centred on dots plus the gaps between them. Three pages take 3 * 7 + 2 * 9 = 39
    // points, so in a width of 320 the first dot starts at 140.5 and the next at 156.5.
    double total = double(pages_) * kDot + double(pages_ - 1) * kSpacing;
    double x = (frame_.size.width - total) / 2, y = (frame_.size.height - kDot) / 2;
    UIColor* dim = dotTint_ ? dotTint_.get() : UIColor::colorWithWhite(0.8, 1);
    UIColor* lit = currentTint_ ? currentTint_.get() : UIColor::colorWithWhite(0.4, 1);
    for (long i = 0; i < pages_; ++i, x += kDot + kSpacing) {
        auto dot = objc::adopt(new UIView({{x, y}, {kDot, kDot}}));
        dot->layer()->setCornerRadius(kDot / 2);
        dot->setBackgroundColor(i == current_ ? lit : dim);
        dot->setUserInteractionEnabled(false);
        addSubview(dot);
        dots_.push_back(dot);
    }
}

void UIPageControl::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(c, "numberOfPages", [](UIPageControl* self, SEL) { return self->numberOfPages(); });
    addMethod(c, "setNumberOfPages:", [](UIPageControl* self, SEL, long n) { self->setNumberOfPages(n); });
    addMethod(c, "currentPage", [](UIPageControl* self, SEL) { return self->currentPage(); });
    addMethod(c, "setCurrentPage:", [](UIPageControl* self, SEL, long p) { self->setCurrentPage(p); });
    addMethod(c, "setHidesForSinglePage:", [](UIPageControl* self, SEL, bool h) {
        self->setHidesForSinglePage(h);
    });
    addMethod(c, "setPageIndicatorTintColor:", [](UIPageControl* self, SEL, UIColor* col) {
        self->setPageIndicatorTintColor(col);
    });
    addMethod(c, "setCurrentPageIndicatorTintColor:", [](UIPageControl* self, SEL, UIColor* col) {
        self->setCurrentPageIndicatorTintColor(col);
    });
}

// ---- page view controller -------------------------------------------------------------------

NSArray* UIPageViewController::viewControllers() const {
    // Holds at most one element; before any page is set the array is empty, not nil.
    return NSArray::arrayWithObjects(current_ ? std::vector<id>{current_.get()} : std::vector<id>{});
}

void UIPageViewController::loadView() {
    view_ = objc::adopt(new UIView(UIScreen::mainScreen()->bounds()));
    view_->setClipsToBounds(true);
    pan_ = objc::adopt(new PagePanGestureRecognizer());
    pan_->addTarget(this, sel_registerName("_pan:"));
    view_->addGestureRecognizer(pan_);
    // A page set earlier is put into the new view; view_ must already exist here, as show() sizes
    // the page from it.
    if (current_) show(current_);
}

CGRect UIPageViewController::pageFrame(double dx) const {
    CGSize s = view_ ? view_->frame().size : CGSize{};
    return {{dx, 0}, s};
}

void UIPageViewController::show(UIViewController* vc) {
    UIView* v = vc->view();
    v->setFrame(pageFrame(0));
    // Index 0 puts the page beneath the other subviews, so the page control stays visible on top.
    if (v->superview() != view_.get()) view_->insertSubview(v, 0);
}

// Returns null when there is no current page or the data source does not implement the method;
// dragged() treats that as the end of the sequence.
UIViewController* UIPageViewController::neighbour(bool after) {
    const char* sel = after ? "pageViewController:viewControllerAfterViewController:"
                            : "pageViewController:viewControllerBeforeViewController:";
    id ds = dataSource_;
    if (!current_ || !uikit::answers(ds, sel)) return nullptr;
    return msg<UIViewController*>(ds, sel, this, current_.get());
}

void UIPageViewController::updatePageControl() {
    id ds = dataSource_;
    if (!uikit::answers(ds, "presentationCountForPageViewController:")) return;
    // Makes sure view_ is loaded before its size is read below.
    view();
    if (!pageControl_) {
        CGSize s = view_->frame().size;
        pageControl_ = objc::adopt(new UIPageControl({{0, s.height - 37}, {s.width, 37}}));
        pageControl_->setUserInteractionEnabled(false);
        view_->addSubview(pageControl_);
    }
    long n = msg<long>(ds, "presentationCountForPageViewController:", this);
    // The count goes in before the index, because setCurrentPage() clamps to the count.
    pageControl_->setNumberOfPages(n);
    if (uikit::answers(ds, "presentationIndexForPageViewController:"))
        pageControl_->setCurrentPage(msg<long>(ds, "presentationIndexForPageViewController:", this));
}

void UIPageViewController::finish(UIViewController* from, UIViewController* to, bool forward, bool animated,
                                  std::function<void(bool)> done) {
    // The completion holds strong references, so this controller and both pages outlive the slide
    // even if their owners let go.
    Strong<UIPageViewController> self = this;
    Strong<UIViewController> f = from, t = to;
    busy_ = true;
    // Changed before the slide starts, so updatePageControl() below already asks the data source
    // with the new page as current.
    current_ = to;
    to->parent_ = this;
    sendAppearance(from, "viewWillDisappear:", animated);
    sendAppearance(to, "viewWillAppear:", animated);
    UIView::animateWithDuration(
        animated ? kTransitionDuration : 0, 0, 0,
        [&] {
            to->view()->setFrame(pageFrame(0));
            if (from) {
                double w = view_->frame().size.width;
                from->view()->setFrame(pageFrame(forward ? -w : w));
            }
        },
        [self, f, t, animated, done](bool) {
            if (f && f != self->current_) {
                f->view()->removeFromSuperview();
                f->parent_ = nullptr;
            }
            // Cleared before the callbacks, so that they may start another turn; with busy_ still
            // set, it would be refused.
            self->busy_ = false;
            sendAppearance(f, "viewDidDisappear:", animated);
            sendAppearance(t, "viewDidAppear:", animated);
            if (done) done(true);
        });
    updatePageControl();
}

void UIPageViewController::setViewControllers(NSArray* vcs, long direction, bool animated,
                                              std::function<void(bool)> completion) {
    auto* to = dynamic_cast<UIViewController*>(vcs ? vcs->firstObject() : nullptr);
    // Only the first element is used. With no controller there, or during a turn, the completion
    // is told false from the run loop and not from inside this call.
    if (!to || busy_) {
        if (completion) NSRunLoop::mainRunLoop()->performAfter(0, [completion] { completion(false); });
        return;
    }
    view();
    Strong<UIViewController> from = current_;
    // Setting the page already shown has no old page to slide out; without this, finish() would
    // treat the same controller as both leaving and arriving.
    if (from == to) from = nullptr;
    double w = view_->frame().size.width;
    // An animated turn starts the new page just outside the edge: at x = 320 for forward in a 320
    // wide view, at -320 for reverse. Otherwise it starts in place.
    to->view()->setFrame(pageFrame(
        animated && from ? (direction == UIPageViewControllerNavigationDirectionForward ? w : -w) : 0));
    if (to->view()->superview() != view_.get()) view_->insertSubview(to->view(), 0);
    finish(from, to, direction == UIPageViewControllerNavigationDirectionForward, animated && from,
           std::move(completion));
}

void UIPageViewController::dragged(long state, double dx, double velocity) {
    if (!current_ || busy_) return;
    double w = view_->frame().size.width;
    // A finger moving left pulls in the page after the current one.
    bool after = dx < 0;
    // The data source is asked when a drag pulls the page to a side, again only if it turns.
    if (state == UIGestureRecognizerStateBegan) asked_ = 0;
    int side = dx < 0 ? 1 : dx > 0 ? 2 : 0;
    if (side && !(asked_ & side)) {
        if (incoming_ && incoming_ != current_) incoming_->view()->removeFromSuperview();
        incoming_ = neighbour(after);
        asked_ = side;
        incomingAfter_ = after;
        // A data source that answers with the current page is treated as having none, as one view
        // cannot stand in both places.
        if (incoming_ == current_) incoming_ = nullptr;
        if (incoming_) view_->insertSubview(incoming_->view(), 0);
    }
    if (incoming_ && incomingAfter_ != after) {
        incoming_->view()->removeFromSuperview();
        incoming_ = nullptr;
    }
    if (state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateChanged) {
        // Where there is no page to come, the page follows at a third of the finger.
        double shown = incoming_ ? dx : dx / 3;
        current_->view()->setFrame(pageFrame(shown));
        // The neighbour keeps exactly one width away: in a 320 wide view, dx = -100 puts the
        // current page at -100 and the next at 220. Without a neighbour the current page would be
        // at about -33.
        if (incoming_) incoming_->view()->setFrame(pageFrame(shown + (after ? w : -w)));
        return;
    }
    Strong<UIViewController> to = incoming_;
    incoming_ = nullptr;
    // A flick counts only in the direction of the drag, so a page dragged left but thrown back to
    // the right returns.
    bool flicked = std::fabs(velocity) > kFlickSpeed && (velocity < 0) == after;
    // With a width of 320, letting go at dx = -170 turns the page, and so does dx = -40 at
    // velocity -500. A cancelled gesture does not turn, however far it went.
    bool goes = to && state == UIGestureRecognizerStateEnded && (std::fabs(dx) > w / 2 || flicked);
    if (goes) {
        Strong<UIViewController> from = current_;
        Weak<UIPageViewController> self = this;
        // The delegate hears only of turns made by dragging, once the slide is over;
        // setViewControllers() reports through its own completion instead.
        finish(from, to, after, true, [self, from, to](bool) {
            id del = self ? self->delegate_.get() : nullptr;
            if (uikit::answers(
                    del,
                    "pageViewController:didFinishAnimating:previousViewControllers:transitionCompleted:"))
                msg<void>(
                    del, "pageViewController:didFinishAnimating:previousViewControllers:transitionCompleted:",
                    self.get(), true, NSArray::arrayWithObjects({from.get()}), true);
        });
        return;
    }
    // Back where it was.
    Strong<UIViewController> cur = current_;
    UIView::animateWithDuration(
        kTransitionDuration, 0, 0,
        [&] {
            cur->view()->setFrame(pageFrame(0));
            if (to) to->view()->setFrame(pageFrame(after ? w : -w));
        },
        [to, cur](bool) {
            // The neighbour's view stays in place until it has slid back out, then leaves the
            // hierarchy.
            if (to && to != cur) to->view()->removeFromSuperview();
        });
}

namespace {
std::function<void(bool)> fromBlock(const Block& b) {
    // A null block becomes an empty function, which the `if (done)` and `if (completion)` tests
    // rely on.
    if (!b) return nullptr;
    return [b](bool finished) { b.call<void>(finished); };
}
}  // namespace

void UIPageViewController::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(c, "initWithTransitionStyle:navigationOrientation:options:",
              [](UIPageViewController* self, SEL, long style, long orientation,
                 NSDictionary*) -> UIPageViewController* {
                  self->style_ = style;
                  self->orientation_ = orientation;
                  return self;
              });
    addMethod(c, "dataSource", [](UIPageViewController* self, SEL) { return self->dataSource(); });
    addMethod(c, "setDataSource:", [](UIPageViewController* self, SEL, id d) { self->setDataSource(d); });
    addMethod(c, "delegate", [](UIPageViewController* self, SEL) { return self->delegate(); });
    addMethod(c, "setDelegate:", [](UIPageViewController* self, SEL, id d) { self->setDelegate(d); });
    addMethod(c, "viewControllers", [](UIPageViewController* self, SEL) { return self->viewControllers(); });
    addMethod(c, "setViewControllers:direction:animated:completion:",
              [](UIPageViewController* self, SEL, NSArray* vcs, long dir, bool a, Block done) {
                  self->setViewControllers(vcs, dir, a, fromBlock(done));
              });
    addMethod(c, "_pan:", [](UIPageViewController* self, SEL, UIPanGestureRecognizer* g) {
        // Only the horizontal parts are passed on, measured in this controller's own view, which
        // stays still while the pages move.
        self->dragged(g->state(), g->translationInView(self->view()).x, g->velocityInView(self->view()).x);
    });
}
