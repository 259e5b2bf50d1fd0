/*
 * Runs a view controller's life: its view is made on first use, it can slide over another
 * controller and back, and it can be the root of a window. A presentation is a pair of links,
 * presented_ on the host and presenting_ on the guest, set before the slide starts and cleared
 * only when the dismissing slide has ended. Loading and appearance hooks go out as messages by
 * selector, and the table near the end leads those selectors back to the C++ methods. Root
 * controllers are kept in a map beside the windows.
 */
#include "platform/uikit/UIViewController.h"

#include <unordered_map>

#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPageViewController.h"
#include "platform/uikit/UIPickerView.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UISwitch.h"

namespace {

CGRect screenBounds() { return UIScreen::mainScreen()->bounds(); }

// The same size moved down by its own height: {0, 0, 320, 480} becomes {0, 480, 320, 480}, just
// past the lower edge.
CGRect below(CGRect r) { return {{r.origin.x, r.origin.y + r.size.height}, r.size}; }

// The map is never deleted, so it stays usable while other statics are destroyed. An entry holds
// its controller, but the window is only a key.
std::unordered_map<const UIWindow*, Strong<UIViewController>>& rootControllers() {
    static auto* m = new std::unordered_map<const UIWindow*, Strong<UIViewController>>();
    return *m;
}

// Where a controller presented by one that lies in no window shows; it lives for the process.
UIWindow* presentationWindow() {
    static UIWindow* w = new UIWindow(screenBounds());
    return w;
}

}  // namespace

// ---- the view and its appearance ------------------------------------------------------

UIViewController::UIViewController() = default;
UIViewController::~UIViewController() = default;

// loadView must set the view without asking for view() first, or it would re-enter here without
// end. If it sets none, a plain screen-sized view is used. viewDidLoad is sent once view_ is set,
// so it may call view() itself.
UIView* UIViewController::view() {
    if (!view_) {
        msg<void>(this, "loadView");
        if (!view_) view_ = objc::adopt(new UIView(screenBounds()));
        msg<void>(this, "viewDidLoad");
    }
    return view_;
}

// A view set before the first view() call means loadView and viewDidLoad are not sent; setting
// null makes the next view() load again.
void UIViewController::setView(UIView* v) { view_ = v; }

void UIViewController::loadView() { view_ = objc::adopt(new UIView(screenBounds())); }

void UIViewController::sendAppearance(UIViewController* vc, const char* sel, bool animated) {
    msg<void>(vc, sel, animated);
}

void UIViewController::setTitle(NSString* t) {
    title_ = t;
    // Tests the field, since calling navigationItem() would create an item just to notify it.
    if (navigationItem_) navigationItem_->changed();
}

UINavigationItem* UIViewController::navigationItem() {
    if (!navigationItem_) navigationItem_ = objc::adopt(new UINavigationItem());
    return navigationItem_;
}

UINavigationController* UIViewController::navigationController() const {
    // The search starts at the parent, so a navigation controller never answers with itself, and
    // the nearest enclosing one wins.
    for (UIViewController* p = parent_; p; p = p->parent_)
        if (auto* nav = dynamic_cast<UINavigationController*>(p)) return nav;
    return nullptr;
}

// ---- presenting ---------------------------------------------------------------------------

UIViewController* UIViewController::presentationRoot() {
    // Links sit on the outermost parent, so all controllers in one tree share a single
    // presentation slot.
    UIViewController* c = this;
    while (c->parent_) c = c->parent_;
    return c;
}

void UIViewController::presentViewController(UIViewController* vc, bool animated,
                                             std::function<void()> completion) {
    UIViewController* host = presentationRoot();
    if (!vc || vc == host || vc->presenting_) return;
    if (host->presented_) {
        NSLog("UIViewController: %@ already presents %@; %@ is not presented", host, host->presented_.get(),
              vc);
        return;
    }
    // Linked before view() is called, because that may run viewDidLoad, which can then already ask
    // for the presenter.
    host->presented_ = vc;
    vc->presenting_ = host;
    UIView* v = vc->view();
    // isViewLoaded comes first so that looking for a window does not load the host's view.
    UIWindow* window = host->isViewLoaded() ? host->view()->window() : nullptr;
    if (!window) {
        window = presentationWindow();
        window->makeKeyAndVisible();
    }
    CGRect screen = screenBounds();
    // Set outside the animation block, so it applies at once and gives the slide its start: on a
    // screen 480 high, y runs from 480 to 0.
    v->setFrame(animated ? below(screen) : screen);
    window->addSubview(v);
    sendAppearance(host, "viewWillDisappear:", animated);
    sendAppearance(vc, "viewWillAppear:", animated);
    // The completion runs later on the run loop, even with duration 0, so it holds both
    // controllers until then.
    Strong<UIViewController> shown = vc, under = host;
    UIView::animateWithDuration(
        animated ? kPresentDuration : 0, 0, 0, [v, screen] { v->setFrame(screen); },
        [shown, under, animated, completion](bool) {
            sendAppearance(under, "viewDidDisappear:", animated);
            sendAppearance(shown, "viewDidAppear:", animated);
            if (completion) completion();
        });
}

void UIViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    UIViewController* self = presentationRoot();
    // What lies on top goes first. If A presents B and B presents C, asking B or C removes C; with
    // only B shown, asking A or B removes B.
    UIViewController* host = self->presented_ ? self : self->presenting_.get();
    // While the slide runs, a second call is dropped and its completion is not run.
    if (!host || !host->presented_ || host->presented_->dismissing_) return;
    Strong<UIViewController> vc = host->presented_.get(), under = host;
    // What the dismissed one presents itself goes with it, at once.
    if (vc->presented_) vc->dismissViewControllerAnimated(false);
    vc->dismissing_ = true;
    UIView* v = vc->view();
    sendAppearance(vc, "viewWillDisappear:", animated);
    sendAppearance(host, "viewWillAppear:", animated);
    CGRect to = below(screenBounds());
    UIView::animateWithDuration(
        animated ? kPresentDuration : 0, 0, 0, [v, to] { v->setFrame(to); },
        [vc, under, animated, completion](bool) {
            vc->view()->removeFromSuperview();
            // Checked after the removal above, so the shared window hides once its last view has
            // left; the next presentation that needs it shows it again.
            if (presentationWindow()->subviews().empty()) presentationWindow()->setHidden(true);
            vc->dismissing_ = false;
            vc->presenting_ = nullptr;
            // Both links are cleared before the messages below, so a hook or the completion can
            // present again straight away.
            under->presented_ = nullptr;
            sendAppearance(vc, "viewDidDisappear:", animated);
            sendAppearance(under, "viewDidAppear:", animated);
            if (completion) completion();
        });
}

// ---- windows ---------------------------------------------------------------------------------

void UIWindowSetRootViewController(UIWindow* window, UIViewController* vc) {
    if (!window) return;
    auto& roots = rootControllers();
    if (auto it = roots.find(window); it != roots.end()) {
        // Setting the same root again changes nothing and sends no appearance messages.
        if (it->second == vc) return;
        // The view leaves the window before the entry is erased, as erasing may release the
        // controller.
        if (it->second->isViewLoaded()) it->second->view()->removeFromSuperview();
        roots.erase(it);
    }
    if (!vc) return;
    roots[window] = vc;
    UIView* v = vc->view();
    // The origin is zero because the frame is in the window's own coordinates, wherever the window
    // lies.
    v->setFrame({{0, 0}, window->frame().size});
    UIViewController::sendAppearance(vc, "viewWillAppear:", false);
    window->addSubview(v);
    UIViewController::sendAppearance(vc, "viewDidAppear:", false);
}

UIViewController* UIWindowRootViewController(const UIWindow* window) {
    // Uses find, since indexing would insert an empty entry for a window without a root.
    auto& roots = rootControllers();
    auto it = roots.find(window);
    return it == roots.end() ? nullptr : it->second.get();
}

namespace {
using Completion = std::function<void()>;
Completion fromBlock(const Block& b) {
    // A null block becomes an empty function, which the "if (completion)" tests skip; a wrapping
    // lambda would count as set.
    if (!b) return nullptr;
    return [b] { b.call<void>(); };
}
}  // namespace

// When no subclass replaces a selector, a message such as loadView sent by view() lands in these
// lambdas, which call the C++ method.
void UIViewController::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(c, "view", [](UIViewController* self, SEL) { return self->view(); });
    addMethod(c, "setView:", [](UIViewController* self, SEL, UIView* v) { self->setView(v); });
    addMethod(c, "isViewLoaded", [](UIViewController* self, SEL) { return self->isViewLoaded(); });
    addMethod(c, "loadView", [](UIViewController* self, SEL) { self->loadView(); });
    addMethod(c, "viewDidLoad", [](UIViewController* self, SEL) { self->viewDidLoad(); });
    addMethod(c, "viewWillAppear:", [](UIViewController* self, SEL, bool a) { self->viewWillAppear(a); });
    addMethod(c, "viewDidAppear:", [](UIViewController* self, SEL, bool a) { self->viewDidAppear(a); });
    addMethod(c,
              "viewWillDisappear:", [](UIViewController* self, SEL, bool a) { self->viewWillDisappear(a); });
    addMethod(c, "viewDidDisappear:", [](UIViewController* self, SEL, bool a) { self->viewDidDisappear(a); });
    // The nib name and bundle are ignored; the view still comes from loadView.
    addMethod(c, "initWithNibName:bundle:", [](UIViewController* self, SEL, NSString*, id) { return self; });
    addMethod(c, "title", [](UIViewController* self, SEL) { return self->title(); });
    addMethod(c, "setTitle:", [](UIViewController* self, SEL, NSString* t) { self->setTitle(t); });
    addMethod(c, "navigationItem", [](UIViewController* self, SEL) { return self->navigationItem(); });
    addMethod(c, "navigationController",
              [](UIViewController* self, SEL) { return self->navigationController(); });
    addMethod(c, "parentViewController",
              [](UIViewController* self, SEL) { return self->parentViewController(); });
    addMethod(c, "presentedViewController",
              [](UIViewController* self, SEL) { return self->presentedViewController(); });
    addMethod(c, "presentingViewController",
              [](UIViewController* self, SEL) { return self->presentingViewController(); });
    addMethod(c, "presentViewController:animated:completion:",
              [](UIViewController* self, SEL, UIViewController* vc, bool a, Block done) {
                  self->presentViewController(vc, a, fromBlock(done));
              });
    addMethod(
        c, "dismissViewControllerAnimated:completion:", [](UIViewController* self, SEL, bool a, Block done) {
            self->dismissViewControllerAnimated(a, fromBlock(done));
        });
    addMethod(c, "shouldAutorotate", [](UIViewController* self, SEL) { return self->shouldAutorotate(); });
    addMethod(c, "supportedInterfaceOrientations",
              [](UIViewController* self, SEL) { return self->supportedInterfaceOrientations(); });
    Class window = UIWindow::class_();
    addMethod(window, "rootViewController",
              [](UIWindow* self, SEL) { return UIWindowRootViewController(self); });
    addMethod(window, "setRootViewController:", [](UIWindow* self, SEL, UIViewController* vc) {
        UIWindowSetRootViewController(self, vc);
    });
}

namespace {
// Known by name from load time, as every class of the framework.
const bool controllersRegistered = [] {
    // The class_() calls are made for their effect and the results dropped; the bool exists so
    // that its initialiser runs them.
    for (Class c :
         {UIViewController::class_(), UINavigationController::class_(), UINavigationBar::class_(),
          UINavigationItem::class_(), UIBarButtonItem::class_(), UISwitch::class_(), UIAlertView::class_(),
          UIPickerView::class_(), UIPageControl::class_(), UIPageViewController::class_()})
        (void)c;
    return true;
}();
}  // namespace
