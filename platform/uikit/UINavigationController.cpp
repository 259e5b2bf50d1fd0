/*
 * Keeps a stack of view controllers and shows the top one below a bar with its title and buttons.
 * Pushing and popping change the stack first and then run a transition, which swaps the views and
 * has the bar rebuilt from the new top. Edits to a shown navigation item or bar button item reach
 * the bar too, and it is rebuilt in the same way. Button taps travel back through the runtime
 * selectors "_fire:" and "_back:", whose names must match their registrations. One flag bars a
 * second push or pop while a transition runs.
 */
#include "platform/uikit/UINavigationController.h"

#include <algorithm>

#include "platform/uikit/Messaging.h"
#include "platform/uikit/UIScreen.h"

// ---- bar button items -------------------------------------------------------------------

UIBarButtonItem* UIBarButtonItem::initWithTitle(NSString* title, long style, id target, SEL action) {
    // The new object is returned without autorelease, so the caller takes over its reference.
    auto* b = new UIBarButtonItem();
    b->title_ = title, b->style_ = style, b->target_ = target, b->action_ = action;
    return b;
}

UIBarButtonItem* UIBarButtonItem::initWithImage(UIImage* image, long style, id target, SEL action) {
    auto* b = new UIBarButtonItem();
    b->image_ = image, b->style_ = style, b->target_ = target, b->action_ = action;
    return b;
}

void UIBarButtonItem::setTitle(NSString* t) { title_ = t, changed(); }
void UIBarButtonItem::setImage(UIImage* i) { image_ = i, changed(); }
void UIBarButtonItem::setStyle(long s) { style_ = s, changed(); }
void UIBarButtonItem::setTintColor(UIColor* c) { tint_ = c, changed(); }
void UIBarButtonItem::setAccessibilityLabel(NSString* s) { accessibilityLabel_ = s, changed(); }

void UIBarButtonItem::fire() {
    // The enabled flag is read at the tap itself. The item passes itself as the sender, so the
    // action receives the bar button item and not the button view that was touched.
    if (enabled_) uikit::detail::sendTargetAction(target_, action_, this);
}

void UIBarButtonItem::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(c, "initWithTitle:style:target:action:",
              [](UIBarButtonItem* self, SEL, NSString* t, long s, id target, SEL a) -> UIBarButtonItem* {
                  // Fills the object that was already allocated and writes the fields directly, so
                  // changed() does not run during initialisation.
                  self->title_ = t, self->style_ = s, self->target_ = target, self->action_ = a;
                  return self;
              });
    addMethod(c, "initWithImage:style:target:action:",
              [](UIBarButtonItem* self, SEL, UIImage* i, long s, id target, SEL a) -> UIBarButtonItem* {
                  self->image_ = i, self->style_ = s, self->target_ = target, self->action_ = a;
                  return self;
              });
    addMethod(c, "title", [](UIBarButtonItem* self, SEL) { return self->title(); });
    addMethod(c, "setTitle:", [](UIBarButtonItem* self, SEL, NSString* t) { self->setTitle(t); });
    addMethod(c, "image", [](UIBarButtonItem* self, SEL) { return self->image(); });
    addMethod(c, "setImage:", [](UIBarButtonItem* self, SEL, UIImage* i) { self->setImage(i); });
    addMethod(c, "style", [](UIBarButtonItem* self, SEL) { return self->style(); });
    addMethod(c, "setStyle:", [](UIBarButtonItem* self, SEL, long s) { self->setStyle(s); });
    addMethod(c, "target", [](UIBarButtonItem* self, SEL) { return self->target(); });
    addMethod(c, "setTarget:", [](UIBarButtonItem* self, SEL, id t) { self->setTarget(t); });
    addMethod(c, "action", [](UIBarButtonItem* self, SEL) { return self->action(); });
    addMethod(c, "setAction:", [](UIBarButtonItem* self, SEL, SEL a) { self->setAction(a); });
    addMethod(c, "tintColor", [](UIBarButtonItem* self, SEL) { return self->tintColor(); });
    addMethod(c, "setTintColor:", [](UIBarButtonItem* self, SEL, UIColor* col) { self->setTintColor(col); });
    addMethod(c, "isEnabled", [](UIBarButtonItem* self, SEL) { return self->isEnabled(); });
    addMethod(c, "setEnabled:", [](UIBarButtonItem* self, SEL, bool e) { self->setEnabled(e); });
    addMethod(c, "accessibilityLabel", [](UIBarButtonItem* self, SEL) { return self->accessibilityLabel(); });
    addMethod(c, "setAccessibilityLabel:", [](UIBarButtonItem* self, SEL, NSString* s) {
        self->setAccessibilityLabel(s);
    });
    // The selector that the bar's buttons send. The button arrives as the argument and is dropped,
    // since fire() names the item as sender.
    addMethod(c, "_fire:", [](UIBarButtonItem* self, SEL, id) { self->fire(); });
}

// ---- navigation items ----------------------------------------------------------------------

void UINavigationItem::setTitle(NSString* t) { title_ = t, changed(); }
void UINavigationItem::setRightBarButtonItem(UIBarButtonItem* b) { right_ = b, changed(); }
void UINavigationItem::setLeftBarButtonItem(UIBarButtonItem* b) { left_ = b, changed(); }
void UINavigationItem::setHidesBackButton(bool h) { hidesBack_ = h, changed(); }
// An item has a bar only while its controller is the one shown. At other times the new values just
// wait in the item until show() reads them.
void UINavigationItem::changed() {
    if (bar_) bar_->refresh();
}

void UINavigationItem::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(c, "title", [](UINavigationItem* self, SEL) { return self->title(); });
    addMethod(c, "setTitle:", [](UINavigationItem* self, SEL, NSString* t) { self->setTitle(t); });
    addMethod(c, "rightBarButtonItem",
              [](UINavigationItem* self, SEL) { return self->rightBarButtonItem(); });
    addMethod(c, "setRightBarButtonItem:", [](UINavigationItem* self, SEL, UIBarButtonItem* b) {
        self->setRightBarButtonItem(b);
    });
    addMethod(c, "leftBarButtonItem", [](UINavigationItem* self, SEL) { return self->leftBarButtonItem(); });
    addMethod(c, "setLeftBarButtonItem:", [](UINavigationItem* self, SEL, UIBarButtonItem* b) {
        self->setLeftBarButtonItem(b);
    });
    addMethod(
        c, "setHidesBackButton:", [](UINavigationItem* self, SEL, bool h) { self->setHidesBackButton(h); });
}

// ---- the bar ----------------------------------------------------------------------------------

namespace {
// The top 20 points of the bar stay free and everything is laid out below them. The margin
// separates buttons from the bar's edges and the title from the buttons. The padding is counted
// once on each side of a button's content.
constexpr double kStatusBar = 20, kMargin = 8, kButtonPadding = 6;

// Bold serves the title and buttons of the Done style; other text buttons, the back button
// included, use the regular weight.
UIFont* barFont(bool bold) { return bold ? UIFont::boldSystemFontOfSize(17) : UIFont::systemFontOfSize(17); }
}  // namespace

UINavigationBar::UINavigationBar(CGRect f) : UIView(f) {
    setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
    titleLabel_ = objc::adopt(new UILabel(CGRectZero));
    titleLabel_->setFont(barFont(true));
    titleLabel_->setTextAlignment(NSTextAlignmentCenter);
    addSubview(titleLabel_);
    // The line takes the last half point inside the bar: for a height of 64 it starts at 63.5.
    hairline_ = objc::adopt(new UIView({{0, f.size.height - 0.5}, {f.size.width, 0.5}}));
    hairline_->setBackgroundColor(UIColor::colorWithWhite(0.7, 1));
    addSubview(hairline_);
}

// Builds a fresh button sized to its content, with its origin still at zero; place() moves it and
// adds it to the bar.
Strong<UIButton> UINavigationBar::buttonFor(UIBarButtonItem* item) {
    auto b = objc::adopt(new UIButton(CGRectZero));
    // The item's own tint, else the bar's (inherited through the view tree).
    if (item->tintColor()) b->setTintColor(item->tintColor());
    UIColor* tint = b->tintColor();
    // An image takes precedence, and the title is then not shown. A 22-point image gives a button
    // 22 + 2 * 6 = 34 points wide.
    if (item->image()) {
        b->setImage(item->image(), UIControlStateNormal);
        CGSize s = item->image()->size();
        b->setFrame({{0, 0}, {s.width + 2 * kButtonPadding, kHeight}});
    } else {
        b->setTitle(item->title(), UIControlStateNormal);
        b->titleLabel()->setFont(barFont(item->style() == UIBarButtonItemStyleDone));
        b->titleLabel()->setTextColor(tint);
        // Measured after the title and font are set, since the width depends on both.
        CGSize s = b->titleLabel()->sizeThatFits({0, 0});
        b->setFrame({{0, 0}, {s.width + 2 * kButtonPadding, kHeight}});
    }
    if (item->accessibilityLabel()) b->setAccessibilityLabel(item->accessibilityLabel());
    b->addTarget(item, "_fire:", UIControlEventTouchUpInside);
    // The item can outlive the bar, so the handler holds the bar weakly: it neither keeps it alive
    // nor calls it once it is gone.
    Weak<UINavigationBar> bar = this;
    item->setChangeHandler([bar] {
        if (bar) bar->refresh();
    });
    return b;
}

// The button's width must be set beforehand, as the right-hand position is computed from it. In a
// bar 320 wide, a 50-point button goes to x = 8 on the left or 320 - 8 - 50 = 262 on the right.
void UINavigationBar::place(UIButton* b, bool leftSide) {
    CGSize s = b->frame().size;
    double x = leftSide ? kMargin : frame_.size.width - kMargin - s.width;
    b->setFrame({{x, kStatusBar}, s});
    addSubview(b);
}

void UINavigationBar::show(UIViewController* top, NSString* previousTitle) {
    // The previous controller's item is detached first, otherwise later edits to it would keep
    // rebuilding a bar that no longer shows it. Showing the same controller again skips this.
    if (top_ && top_ != top) top_->navigationItem()->setBar(nullptr);
    top_ = top;
    previousTitle_ = previousTitle;
    if (top) top->navigationItem()->setBar(this);
    refresh();
}

// Rebuilds all buttons from the current items instead of updating them, so any change can be
// answered by calling this. The title is laid out last because its room depends on the buttons.
void UINavigationBar::refresh() {
    // The old buttons leave the bar before new ones are made; otherwise each refresh would stack
    // another set on top.
    for (Strong<UIButton>* b : {&back_, &right_, &left_}) {
        if (*b) (*b)->removeFromSuperview();
        *b = nullptr;
    }
    UIViewController* top = top_;
    UINavigationItem* item = top ? top->navigationItem() : nullptr;
    double w = frame_.size.width;
    // The navigation item's title comes first, then the controller's own title, then none.
    NSString* title = item && item->title() ? item->title() : top ? top->title() : nullptr;
    titleLabel_->setText(title);
    // A left item takes the place of the back button, so at most one of left_ and back_ is set.
    // The back button further needs a previous title and an item that does not hide it.
    if (item && item->leftBarButtonItem()) {
        left_ = buttonFor(item->leftBarButtonItem());
        place(left_, true);
    } else if (item && previousTitle_ && !item->hidesBackButton()) {
        back_ = objc::adopt(new UIButton(CGRectZero));
        // The chevron and the previous title, in the bar's tint.
        back_->setTitle(NSString::stringWithFormat("\u2039 %@", previousTitle_.get()), UIControlStateNormal);
        back_->titleLabel()->setFont(barFont(false));
        back_->titleLabel()->setTextColor(back_->tintColor());
        back_->titleLabel()->setTextAlignment(NSTextAlignmentLeft);
        CGSize s = back_->titleLabel()->sizeThatFits({0, 0});
        // A long previous title is held to a third of the bar, about 106.7 points of 320, to leave
        // room for the title.
        back_->setFrame({{0, 0}, {std::min(s.width + kButtonPadding, w / 3), kHeight}});
        if (backTarget_) back_->addTarget(backTarget_, backAction_, UIControlEventTouchUpInside);
        place(back_, true);
    }
    if (item && item->rightBarButtonItem()) {
        right_ = buttonFor(item->rightBarButtonItem());
        place(right_, false);
    }
    // Centred on the bar when it fits between the buttons, else in the room they leave.
    double left = 0, right = w;
    for (UIButton* b : {back_.get(), left_.get()})
        if (b) left = std::max(left, CGRectGetMaxX(b->frame()) + kMargin);
    if (right_) right = right_->frame().origin.x - kMargin;
    double room = std::max(0.0, right - left);
    double width = std::min(room, titleLabel_->sizeThatFits({0, 0}).width);
    // With a bar of 320, a left button ending at 100 and a right one starting at 262, the room
    // runs from 108 to 254. A title 120 wide would be centred at x = 100, which is under the left
    // button's margin, so it is moved to 108.
    double x = std::clamp((w - width) / 2, left, right - width);
    titleLabel_->setFrame({{x, kStatusBar}, {width, kHeight}});
}

void UINavigationBar::objcMethods(Class c) {
    objc::addMethod(c, "topItem", [](UINavigationBar* self, SEL) {
        UIViewController* top = self->top_;
        return top ? top->navigationItem() : nullptr;
    });
}

// ---- the navigation controller --------------------------------------------------------------

UINavigationController* UINavigationController::initWithRootViewController(UIViewController* root) {
    auto* nav = new UINavigationController();
    // No view exists yet, so this push only fills the stack; loadView later puts the root on
    // display.
    if (root) nav->pushViewController(root, false);
    return nav;
}

UINavigationBar* UINavigationController::navigationBar() {
    // Asking for the view first makes loadView run if it has not, and that is what creates the
    // bar.
    view();
    return bar_;
}

CGRect UINavigationController::contentFrame() const {
    // Before the view exists the screen's size stands in for it. The height is kept from going
    // negative when the view is shorter than the bar.
    CGSize s = view_ ? view_->frame().size : UIScreen::mainScreen()->bounds().size;
    double top = kBarBottom;
    return {{0, top}, {s.width, std::max(0.0, s.height - top)}};
}

// The order matters: contentFrame() reads view_, the top controller's view needs content_, and
// updateBar() does nothing without bar_.
void UINavigationController::loadView() {
    CGRect screen = UIScreen::mainScreen()->bounds();
    view_ = objc::adopt(new UIView(screen));
    view_->setBackgroundColor(UIColor::whiteColor());
    content_ = objc::adopt(new UIView(contentFrame()));
    // Clipping keeps views that slide during a transition within the content area.
    content_->setClipsToBounds(true);
    view_->addSubview(content_);
    bar_ = objc::adopt(new UINavigationBar({{0, 0}, {screen.size.width, kBarBottom}}));
    // Set before updateBar(), because a back button is wired to its target only when it is built.
    bar_->setBackTarget(this, sel_registerName("_back:"));
    // Added after the content, so the bar lies in front of it.
    view_->addSubview(bar_);
    // Controllers pushed before the view was loaded were only recorded. The top one is put in
    // place now, while those below wait until a pop uncovers them.
    if (UIViewController* top = topViewController()) {
        top->view()->setFrame({{0, 0}, content_->frame().size});
        content_->addSubview(top->view());
    }
    updateBar();
}

bool UINavigationController::onScreen() const {
    return view_ && view_->window() && !view_->window()->isHidden();
}

NSString* UINavigationController::titleOf(UIViewController* vc) const {
    if (!vc) return nullptr;
    UINavigationItem* item = vc->navigationItem();
    return item->title() ? item->title() : vc->title();
}

// Reads the stack as it stands, so callers change the stack first. A root alone gives no previous
// title and therefore no back button; an untitled controller beneath the top gives "Back", so the
// button still appears.
void UINavigationController::updateBar() {
    if (!bar_) return;
    NSString* previous = nullptr;
    if (stack_.size() > 1) {
        previous = titleOf(stack_[stack_.size() - 2]);
        if (!previous) previous = NSSTR("Back");
    }
    bar_->show(topViewController(), previous);
}

// Swaps the view of one controller for another. The caller must already have changed the stack,
// and on screen there must be a controller to go to. The first push has none to leave. Whichever
// path is taken, done is called at the end, at once when off screen and after the animation
// otherwise.
void UINavigationController::transition(UIViewController* from, UIViewController* to, bool forward,
                                        bool animated, std::function<void()> done) {
    // Off screen the stack only changes; the controllers are told when it shows.
    if (!onScreen()) {
        // isViewLoaded() is asked first, so that a view is not created merely to be removed.
        if (from && from->isViewLoaded()) from->view()->removeFromSuperview();
        if (to && view_) {
            to->view()->setFrame({{0, 0}, content_->frame().size});
            content_->addSubview(to->view());
        }
        updateBar();
        if (done) done();
        return;
    }
    CGSize size = content_->frame().size;
    // With a width of 320 the right place starts at 320 and the left one at about -106.7. Going
    // forward, the new view crosses the full width while the old one drifts a third as far; going
    // back, both run in reverse.
    CGRect here{{0, 0}, size}, right{{size.width, 0}, size}, left{{-size.width / 3, 0}, size};
    UIView* toView = to->view();
    toView->setFrame(animated ? (forward ? right : left) : here);
    // The view nearer the top of the stack must be in front: an arriving one goes above, while one
    // uncovered by a pop goes underneath the view that is leaving.
    if (forward)
        content_->addSubview(toView);
    else
        content_->insertSubview(toView, 0);
    sendAppearance(from, "viewWillDisappear:", animated);
    sendAppearance(to, "viewWillAppear:", animated);
    updateBar();
    // Set before the animation starts, since its completion is what clears the flag.
    transitioning_ = true;
    // A popped controller has already left the stack, so these references keep it, its successor
    // and this object alive until the completion has run.
    Strong<UIViewController> f = from, t = to;
    Strong<UINavigationController> self = this;
    // The first block captures locals by reference and so must run before this method returns. The
    // completion may run later and therefore copies all it needs.
    UIView::animateWithDuration(
        animated ? kTransitionDuration : 0, 0, 0,
        [&] {
            toView->setFrame(here);
            if (from) from->view()->setFrame(forward ? left : right);
        },
        [self, f, t, animated, done](bool) {
            if (f) f->view()->removeFromSuperview();
            // Cleared before the controllers are told, so that they can push or pop from
            // viewDidAppear: or viewDidDisappear:. The done callback follows, which means a popped
            // controller still has its parent while it hears that it disappeared.
            self->transitioning_ = false;
            sendAppearance(f, "viewDidDisappear:", animated);
            sendAppearance(t, "viewDidAppear:", animated);
            if (done) done();
        });
}

void UINavigationController::pushViewController(UIViewController* vc, bool animated) {
    // Nothing happens for null, for a controller already in this stack or for one that has a
    // parent, so a controller appears at most once.
    if (!vc || std::find(stack_.begin(), stack_.end(), vc) != stack_.end() || vc->parent_) return;
    if (transitioning_) {
        NSLog("UINavigationController: %@ pushed while another transition runs; not pushed", vc);
        return;
    }
    // The old top is read before the stack grows; afterwards topViewController() would no longer
    // give the one being left.
    UIViewController* from = topViewController();
    stack_.emplace_back(vc);
    vc->parent_ = this;
    transition(from, vc, true, animated, nullptr);
}

// The root is never popped. Null also comes back while a transition runs, in which case the stack
// is unchanged.
UIViewController* UINavigationController::popViewControllerAnimated(bool animated) {
    if (stack_.size() < 2 || transitioning_) return nullptr;
    // Holds the controller past pop_back(), which drops the stack's own reference.
    Strong<UIViewController> gone = stack_.back();
    stack_.pop_back();
    transition(gone, topViewController(), false, animated, [gone] { gone->parent_ = nullptr; });
    // The local reference ends on return, so an autoreleased one is added to keep the result valid
    // until the pool drains.
    return static_cast<UIViewController*>(gone->retain()->autorelease());  // the caller's for the moment
}

void UINavigationController::popToRootViewControllerAnimated(bool animated) {
    if (stack_.size() < 2 || transitioning_) return;
    Strong<UIViewController> gone = stack_.back();
    // Handles only the controllers between root and top: in a stack of four these are 1 and 2.
    // Number 3 is the one on display, so the transition takes it away and its parent is cleared
    // when that finishes.
    for (size_t i = 1; i + 1 < stack_.size(); ++i) {
        if (stack_[i]->isViewLoaded()) stack_[i]->view()->removeFromSuperview();
        stack_[i]->parent_ = nullptr;
    }
    stack_.resize(1);
    transition(gone, topViewController(), false, animated, [gone] { gone->parent_ = nullptr; });
}

UIViewController* UINavigationController::visibleViewController() const {
    // A controller presented by the top one counts as visible in its place; only one level of
    // presentation is followed.
    UIViewController* top = topViewController();
    return top && top->presentedViewController() ? top->presentedViewController() : top;
}

// Ordered from the root to the top, as bare pointers that hold nothing; later pushes and pops do
// not alter the returned list.
std::vector<UIViewController*> UINavigationController::viewControllers() const {
    std::vector<UIViewController*> out;
    for (const auto& vc : stack_) out.push_back(vc);
    return out;
}

// This and the next three pass the container's own appearance on to the top controller. That is
// how a controller pushed while off screen hears that it is shown, as transition() sends nothing
// in that case.
void UINavigationController::viewWillAppear(bool a) {
    sendAppearance(topViewController(), "viewWillAppear:", a);
}
void UINavigationController::viewDidAppear(bool a) {
    sendAppearance(topViewController(), "viewDidAppear:", a);
}
void UINavigationController::viewWillDisappear(bool a) {
    sendAppearance(topViewController(), "viewWillDisappear:", a);
}
void UINavigationController::viewDidDisappear(bool a) {
    sendAppearance(topViewController(), "viewDidDisappear:", a);
}

namespace {
NSArray* arrayOf(const std::vector<UIViewController*>& v) {
    return NSArray::arrayWithObjects(std::vector<id>(v.begin(), v.end()));
}
}  // namespace

void UINavigationController::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(c,
              "initWithRootViewController:", [](UINavigationController* self, SEL, UIViewController* root) {
                  // The root is pushed only into an empty stack, so sending the message again does
                  // not add a second controller.
                  if (root && self->stack_.empty()) self->pushViewController(root, false);
                  return self;
              });
    addMethod(c, "pushViewController:animated:",
              [](UINavigationController* self, SEL, UIViewController* vc, bool a) {
                  self->pushViewController(vc, a);
              });
    addMethod(c, "popViewControllerAnimated:", [](UINavigationController* self, SEL, bool a) {
        return self->popViewControllerAnimated(a);
    });
    addMethod(c, "popToRootViewControllerAnimated:", [](UINavigationController* self, SEL, bool a) {
        self->popToRootViewControllerAnimated(a);
    });
    addMethod(c, "topViewController",
              [](UINavigationController* self, SEL) { return self->topViewController(); });
    addMethod(c, "visibleViewController",
              [](UINavigationController* self, SEL) { return self->visibleViewController(); });
    addMethod(c, "viewControllers",
              [](UINavigationController* self, SEL) { return arrayOf(self->viewControllers()); });
    addMethod(c, "navigationBar", [](UINavigationController* self, SEL) { return self->navigationBar(); });
    // Sent by the back button set up in loadView. A second tap during the animation has no effect,
    // because the pop refuses while a transition runs.
    addMethod(c,
              "_back:", [](UINavigationController* self, SEL, id) { self->popViewControllerAnimated(true); });
}
