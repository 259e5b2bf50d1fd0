#pragma once

#include <functional>

#include "platform/uikit/UIView.h"

class UINavigationItem;
class UINavigationController;

enum UIInterfaceOrientationMask : unsigned long {
    UIInterfaceOrientationMaskPortrait = 1 << 1,
    UIInterfaceOrientationMaskPortraitUpsideDown = 1 << 2,
    UIInterfaceOrientationMaskLandscapeRight = 1 << 3,
    UIInterfaceOrientationMaskLandscapeLeft = 1 << 4,
    UIInterfaceOrientationMaskLandscape = (1 << 3) | (1 << 4),
    UIInterfaceOrientationMaskAll = (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4),
    UIInterfaceOrientationMaskAllButUpsideDown = (1 << 1) | (1 << 3) | (1 << 4),
};

// A view controller. Its view is made on first use ("loadView", then "viewDidLoad", both
// through the runtime so that a subclass's own ones run). The appearance messages
// ("viewWillAppear:", "viewDidAppear:", "viewWillDisappear:", "viewDidDisappear:") are
// sent by its container or presenter through the runtime as well.
//
// Presenting covers the screen with the presented controller's view, sliding it up from
// the bottom when animated (kPresentDuration); dismissing slides it down again. Either
// end may dismiss. A completion runs once, on the run loop, after the animation.
class UIViewController : public UIResponder {
    OBJC_CLASS(UIViewController, UIResponder)
public:
    UIViewController();
    ~UIViewController() override;  // where its navigation item is a whole type
    static constexpr double kPresentDuration = 0.4;

    UIView* view();  // loads it when needed
    bool isViewLoaded() const { return bool(view_); }
    void setView(UIView* v);
    virtual void loadView();  // a plain view of the screen's bounds
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}

    NSString* title() const { return title_; }
    void setTitle(NSString* t);
    UINavigationItem* navigationItem();
    UINavigationController* navigationController() const;  // the nearest one holding this
    UIViewController* parentViewController() const { return parent_; }

    void presentViewController(UIViewController* vc, bool animated,
                               std::function<void()> completion = nullptr);
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);
    UIViewController* presentedViewController() const { return presented_; }
    UIViewController* presentingViewController() const { return presenting_; }

    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned long supportedInterfaceOrientations() const {
        return UIInterfaceOrientationMaskAllButUpsideDown;
    }

    // Sends one of the appearance messages through the runtime.
    static void sendAppearance(UIViewController* vc, const char* sel, bool animated);

protected:
    friend class UINavigationController;
    friend class UIPageViewController;
    UIViewController* presentationRoot();  // the outermost container holding this one
    Strong<UIView> view_;
    Strong<NSString> title_;
    Strong<UINavigationItem> navigationItem_;
    Weak<UIViewController> parent_;
    Strong<UIViewController> presented_;
    Weak<UIViewController> presenting_;
    bool dismissing_ = false;
};

// The controller whose view fills a window ("rootViewController"): its view is put in the
// window at the window's size, and it is told that it appears.
void UIWindowSetRootViewController(UIWindow* window, UIViewController* vc);
UIViewController* UIWindowRootViewController(const UIWindow* window);
