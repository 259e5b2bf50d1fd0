#pragma once

#include <vector>

#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIControls.h"
#include "platform/uikit/UIViewController.h"

class UINavigationBar;

// What a controller shows in a navigation bar while it is on top: a title (else the
// controller's own), a left and a right button.
class UINavigationItem : public NSObject {
    OBJC_CLASS(UINavigationItem, NSObject)
public:
    UINavigationItem() = default;
    NSString* title() const { return title_; }
    void setTitle(NSString* t);
    UIBarButtonItem* rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(UIBarButtonItem* b);
    UIBarButtonItem* leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(UIBarButtonItem* b);
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool h);

    // The bar showing this item is told of every change.
    void setBar(UINavigationBar* bar) { bar_ = bar; }
    void changed();

private:
    Strong<NSString> title_;
    Strong<UIBarButtonItem> right_, left_;
    bool hidesBack_ = false;
    Weak<UINavigationBar> bar_;
};

// The bar at the top of a navigation controller: the top controller's title in the
// middle, a back button titled by the previous controller's title (else "Back") on the
// left, the top item's buttons on either side.
class UINavigationBar : public UIView {
    OBJC_CLASS(UINavigationBar, UIView)
public:
    UINavigationBar() = default;
    explicit UINavigationBar(CGRect f);
    static constexpr double kHeight = 44;  // below the 20 points of the status bar

    // Shows the top controller's item; `previousTitle` null: no back button.
    void show(UIViewController* top, NSString* previousTitle);
    void refresh();  // the shown item changed

    UILabel* titleLabel() const { return titleLabel_; }
    UIButton* backButton() const { return back_; }    // nil when none shows
    UIButton* rightButton() const { return right_; }  // nil when none shows
    UIButton* leftButton() const { return left_; }
    void setBackTarget(id target, SEL action) { backTarget_ = target, backAction_ = action; }

private:
    Strong<UIButton> buttonFor(UIBarButtonItem* item);
    void place(UIButton* b, bool leftSide);
    Weak<UIViewController> top_;
    Strong<NSString> previousTitle_;
    Strong<UILabel> titleLabel_;
    Strong<UIButton> back_, right_, left_;
    Strong<UIView> hairline_;
    Weak<NSObject> backTarget_;
    SEL backAction_ = nullptr;
};

// A stack of controllers under a navigation bar. Pushing slides the new one in from the
// right, popping slides the top one out to the right (kTransitionDuration, when animated);
// the two are sent their appearance messages while this controller is on screen.
class UINavigationController : public UIViewController {
    OBJC_CLASS(UINavigationController, UIViewController)
public:
    UINavigationController() = default;
    static UINavigationController* initWithRootViewController(UIViewController* root);
    static constexpr double kTransitionDuration = 0.35;
    static constexpr double kBarBottom = 20 + UINavigationBar::kHeight;  // the bar covers the status bar

    void pushViewController(UIViewController* vc, bool animated);
    UIViewController* popViewControllerAnimated(bool animated);  // nil at the root
    void popToRootViewControllerAnimated(bool animated);
    UIViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }
    UIViewController* visibleViewController() const;
    std::vector<UIViewController*> viewControllers() const;
    UINavigationBar* navigationBar();
    bool isTransitioning() const { return transitioning_; }
    CGRect contentFrame() const;  // where the top controller's view lies, below the bar

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    bool onScreen() const;
    void transition(UIViewController* from, UIViewController* to, bool forward, bool animated,
                    std::function<void()> done);
    void updateBar();
    NSString* titleOf(UIViewController* vc) const;
    std::vector<Strong<UIViewController>> stack_;
    Strong<UINavigationBar> bar_;
    Strong<UIView> content_;
    bool transitioning_ = false;
};
