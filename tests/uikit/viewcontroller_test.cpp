/*
 * Checks view controller presentation, navigation and bar buttons on a run loop that the tests
 * advance by hand. Controllers made by logged() append their appearance callbacks to the one list
 * behind calls(), which a test clears before the step it wants to examine. The usual path is to
 * install a root controller in a shown window, start a transition, check what must hold at once,
 * then advance the loop past the duration and check what only the end brings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uikit/UIKit.h"

namespace {

NSRunLoop* loop() { return NSRunLoop::mainRunLoop(); }

// A controller class of the system's kind: made at run time, its appearance methods
// replaced; each one notes "name:selector" and calls the framework's own.
std::vector<std::string>& calls() {
    // One list serves the whole test process, so entries stay from test to test until someone
    // clears them.
    static std::vector<std::string> c;
    return c;
}

Class loggedClass() {
    // The initialiser runs on the first call only, so the class name is registered once however
    // many controllers are made.
    static Class k = [] {
        Class c = objc_allocateClassPair(UIViewController::class_(), "LoggedController");
        for (const char* sel :
             {"viewWillAppear:", "viewDidAppear:", "viewWillDisappear:", "viewDidDisappear:"}) {
            class_addMethod(c, sel_registerName(sel),
                            objc::makeIMPFrom<void(UIViewController*, SEL, bool)>(
                                [](UIViewController* self, SEL cmd, bool a) {
                                    // The title is read at the time of the call, so renaming a
                                    // controller changes its later entries: the one pushed as
                                    // "About" logs "Info:viewWillDisappear:" after its rename.
                                    // logged() sets a title before it returns the controller, so
                                    // there is one to read here.
                                    calls().push_back(self->title()->str() + ":" + cmd->name);
                                    // The lookup starts at UIViewController and not at the class
                                    // of self, where it would find this same replacement and
                                    // recurse without end.
                                    Method m = class_getInstanceMethod(UIViewController::class_(), cmd);
                                    objc::callIMP<void>(m->imp, self, cmd, a);
                                }),
                            "v@:B");
        }
        objc_registerClassPair(c);
        return c;
    }();
    return k;
}

UIViewController* logged(const char* title) {
    auto* vc = static_cast<UIViewController*>(msg<id>(loggedClass(), "new"));
    vc->setTitle(NSSTR(title));
    return vc;
}

UIWindow* shownWindow() {
    auto* w = new UIWindow(UIScreen::mainScreen()->bounds());
    w->makeKeyAndVisible();
    return w;
}

TEST(ViewController, ViewIsMadeOnFirstUseThroughTheRuntime) {
    Class c = objc_allocateClassPair(UIViewController::class_(), "OwnViewController");
    // A label stands in for the plain view, so the dynamic_cast below succeeds only if this
    // override supplied the view.
    objc::addMethod(c, "loadView",
                    [](UIViewController* self, SEL) { self->setView(new UILabel(CGRectMake(0, 0, 5, 5))); });
    objc_registerClassPair(c);
    auto* vc = static_cast<UIViewController*>(msg<id>(c, "new"));
    // This has to come before the first request for the view, since that request is what loads it.
    EXPECT_FALSE(vc->isViewLoaded());
    EXPECT_NE(dynamic_cast<UILabel*>(msg<UIView*>(vc, "view")), nullptr);
    // loadView makes a new label each time it runs, so equal pointers show that the second request
    // did not run it again.
    EXPECT_EQ(vc->view(), vc->view());
}

TEST(ViewController, PresentAndDismissSlideOverTheScreenAndCompleteOnceAfterTheirDuration) {
    calls().clear();
    UIWindow* w = shownWindow();
    UIViewController* root = logged("root");
    UIWindowSetRootViewController(w, root);
    UIViewController* card = logged("card");
    // Drops whatever installing the root has logged, leaving only the callbacks of the present.
    calls().clear();
    int presented = 0;
    double t0 = loop()->now();
    root->presentViewController(card, true, [&] { ++presented; });
    const double H = UIScreen::mainScreen()->bounds().size.height;
    EXPECT_EQ(root->presentedViewController(), card);
    EXPECT_EQ(card->presentingViewController(), root);
    EXPECT_EQ(card->view()->frame().origin.y, 0);                        // the model is the end
    EXPECT_NEAR(card->view()->presentationFrame(t0).origin.y, H, 1e-9);  // it starts below the screen
    EXPECT_EQ(calls(), (std::vector<std::string>{"root:viewWillDisappear:", "card:viewWillAppear:"}));
    // The two steps bracket the end of the slide: the first stops 0.01 s short of it, the second
    // goes 0.01 s past it.
    loop()->advance(UIViewController::kPresentDuration - 0.01);
    EXPECT_EQ(presented, 0);
    loop()->advance(0.02);
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(calls().back(), "card:viewDidAppear:");
    EXPECT_EQ(uikit::hitTestScreen({10, 100})->isDescendantOfView(card->view()), true);

    // A second present while one shows does nothing, and its completion never runs.
    int refused = 0;
    root->presentViewController(logged("other"), false, [&] { ++refused; });
    calls().clear();
    int dismissed = 0;
    msg<void>(card, "dismissViewControllerAnimated:completion:", true, Block([&] { ++dismissed; }));
    EXPECT_EQ(calls(), (std::vector<std::string>{"card:viewWillDisappear:", "root:viewWillAppear:"}));
    loop()->advance(UIViewController::kPresentDuration + 0.01);
    // The extra five seconds give a repeated completion, or the refused one, time to show up in
    // the counters.
    loop()->advance(5);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(card->view()->superview(), nullptr);
    // The will pair is logged when the dismissal starts and the did pair when it ends; in both,
    // the controller that leaves comes first.
    EXPECT_EQ(calls(), (std::vector<std::string>{"card:viewWillDisappear:", "root:viewWillAppear:",
                                                 "card:viewDidDisappear:", "root:viewDidAppear:"}));
}

TEST(ViewController, UnanimatedPresentCompletesOnTheNextTurn) {
    UIViewController* root = new UIViewController();  // in no window: it gets one of its own
    UIViewController* card = new UIViewController();
    int done = 0;
    root->presentViewController(card, false, [&] { ++done; });
    // Even without animation the completion is not run inside the call. advance(0) then runs it
    // without moving the time forward.
    EXPECT_EQ(done, 0);
    loop()->advance(0);
    EXPECT_EQ(done, 1);
    ASSERT_NE(card->view()->window(), nullptr);
    EXPECT_FALSE(card->view()->window()->isHidden());
    root->dismissViewControllerAnimated(false, [&] { ++done; });  // from the presenter
    loop()->advance(0);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(card->presentingViewController(), nullptr);
}

TEST(Navigation, PushAndPopSlideTellBothControllersAndShowTitlesInTheBar) {
    calls().clear();
    UIWindow* w = shownWindow();
    UIViewController* a = logged("General");
    auto* nav = UINavigationController::initWithRootViewController(a);
    UIWindowSetRootViewController(w, nav);
    // A root installed without a transition gets both callbacks at once, with no advance of the
    // loop.
    EXPECT_EQ(calls(), (std::vector<std::string>{"General:viewWillAppear:", "General:viewDidAppear:"}));
    UINavigationBar* bar = nav->navigationBar();
    EXPECT_EQ(bar->titleLabel()->text()->str(), "General");
    EXPECT_EQ(bar->backButton(), nullptr);

    calls().clear();
    UIViewController* b = logged("About");
    msg<void>(nav, "pushViewController:animated:", static_cast<id>(b), true);
    EXPECT_EQ(b->navigationController(), nav);
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_EQ(calls(), (std::vector<std::string>{"General:viewWillDisappear:", "About:viewWillAppear:"}));
    double t0 = loop()->now();
    // The model frame is already at its end, so the start of the slide can only be seen by
    // sampling the presentation frame at t0.
    EXPECT_NEAR(b->view()->presentationFrame(t0).origin.x, 320, 1e-9);  // it comes in from the right
    EXPECT_EQ(bar->titleLabel()->text()->str(), "About");
    ASSERT_NE(bar->backButton(), nullptr);
    // The back button is named after the controller underneath, so "About" on top of "General"
    // shows "General" behind the angle mark.
    EXPECT_EQ(bar->backButton()->titleForState(UIControlStateNormal)->str(), "\u2039 General");
    loop()->advance(UINavigationController::kTransitionDuration + 0.01);
    // Two will callbacks at the push and two did callbacks at its end make four.
    EXPECT_EQ(calls().size(), 4u);
    EXPECT_EQ(a->view()->superview(), nullptr);

    // The title set while appearing shows; the back button pops.
    b->setTitle(NSSTR("Info"));
    EXPECT_EQ(bar->titleLabel()->text()->str(), "Info");
    calls().clear();
    // Fingers work in screen coordinates, so the button's frame is taken in those too.
    CGRect back = bar->backButton()->screenFrame();
    uikit::fingerDown({CGRectGetMidX(back), CGRectGetMidY(back)});
    uikit::fingerUp();
    // The stack changes as soon as the finger lifts, while the did callbacks wait for the slide to
    // end.
    EXPECT_EQ(nav->topViewController(), a);
    loop()->advance(1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"Info:viewWillDisappear:", "General:viewWillAppear:",
                                                 "Info:viewDidDisappear:", "General:viewDidAppear:"}));
    EXPECT_EQ(b->view()->superview(), nullptr);
    EXPECT_EQ(b->navigationController(), nullptr);
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);  // the root stays
}

// Keeps every sender it receives, so a test can check both who sent the action and how many times
// it fired.
class Target : public NSObject {
    OBJC_CLASS(Target, NSObject)
public:
    std::vector<id> senders;
};
void Target::objcMethods(Class c) {
    objc::addMethod(c, "share:", [](Target* self, SEL, id sender) { self->senders.push_back(sender); });
}

TEST(Navigation, RightBarButtonSendsItsActionWithTheItemAndTakesItsTint) {
    UIWindow* w = shownWindow();
    auto* page = new UIViewController();
    auto* nav = UINavigationController::initWithRootViewController(page);
    UIWindowSetRootViewController(w, nav);
    auto* target = new Target();
    auto* item = static_cast<UIBarButtonItem*>(msg<id>(
        msg<id>(UIBarButtonItem::class_(), "alloc"), "initWithTitle:style:target:action:", NSSTR("Share"),
        long(UIBarButtonItemStyleBordered), static_cast<id>(target), sel_registerName("share:")));
    msg<void>(item, "setTintColor:", UIColor::redColor());
    // The page is already showing when its item changes, so the bar has to pick up the new button
    // without another push.
    msg<void>(msg<id>(page, "navigationItem"), "setRightBarButtonItem:", static_cast<id>(item));
    UIButton* right = nav->navigationBar()->rightButton();
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->titleLabel()->textColor()->red(), 1);
    CGRect f = right->screenFrame();
    // On a screen 320 points wide, a left edge beyond 200 puts the button on the right-hand side.
    EXPECT_GT(f.origin.x, 200);
    uikit::fingerDown({CGRectGetMidX(f), CGRectGetMidY(f)});
    uikit::fingerUp();
    // The sender is the bar button item and not the UIButton that took the touch, and one tap
    // gives exactly one entry.
    EXPECT_EQ(target->senders, (std::vector<id>{item}));
}

}  // namespace
