#pragma once

#include <functional>

#include "platform/uikit/UIControls.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIViewController.h"

// Dots for the pages of a sequence, the current one darker.
class UIPageControl : public UIControl {
    OBJC_CLASS(UIPageControl, UIControl)
public:
    UIPageControl() = default;
    explicit UIPageControl(CGRect f) : UIControl(f) {}
    static constexpr double kDot = 7, kSpacing = 9;
    long numberOfPages() const { return pages_; }
    void setNumberOfPages(long n);
    long currentPage() const { return current_; }
    void setCurrentPage(long p);
    bool hidesForSinglePage() const { return hidesForSingle_; }
    void setHidesForSinglePage(bool h) { hidesForSingle_ = h, layoutSubviews(); }
    UIColor* pageIndicatorTintColor() const { return dotTint_; }
    void setPageIndicatorTintColor(UIColor* c) { dotTint_ = c, layoutSubviews(); }
    UIColor* currentPageIndicatorTintColor() const { return currentTint_; }
    void setCurrentPageIndicatorTintColor(UIColor* c) { currentTint_ = c, layoutSubviews(); }
    void layoutSubviews() override;
    const std::vector<Strong<UIView>>& dots() const { return dots_; }

private:
    long pages_ = 0, current_ = 0;
    bool hidesForSingle_ = false;
    Strong<UIColor> dotTint_, currentTint_;
    std::vector<Strong<UIView>> dots_;
};

enum UIPageViewControllerTransitionStyle : long {
    UIPageViewControllerTransitionStylePageCurl = 0,
    UIPageViewControllerTransitionStyleScroll = 1,
};
enum UIPageViewControllerNavigationOrientation : long {
    UIPageViewControllerNavigationOrientationHorizontal = 0,
    UIPageViewControllerNavigationOrientationVertical = 1,
};
enum UIPageViewControllerNavigationDirection : long {
    UIPageViewControllerNavigationDirectionForward = 0,
    UIPageViewControllerNavigationDirectionReverse = 1,
};

// Pages side by side, one shown. A horizontal swipe drags the page and its neighbour (the
// data source's pageViewController:viewControllerBeforeViewController: or ...After...);
// let go past half the width, or flicked, it moves on to the neighbour, otherwise — and
// wherever the data source answers none — it bounces back. A data source that answers
// presentationCountForPageViewController: gets a page control, a subview of this
// controller's view, made before the count is asked (so that the data source may hide it).
class UIPageViewController : public UIViewController {
    OBJC_CLASS(UIPageViewController, UIViewController)
public:
    UIPageViewController() = default;
    UIPageViewController(long style, long orientation) : style_(style), orientation_(orientation) {}
    static constexpr double kTransitionDuration = 0.3, kFlickSpeed = 300;

    id dataSource() const { return dataSource_; }
    void setDataSource(id d) { dataSource_ = d; }
    id delegate() const { return delegate_; }
    void setDelegate(id d) { delegate_ = d; }
    long transitionStyle() const { return style_; }
    long navigationOrientation() const { return orientation_; }
    UIViewController* currentViewController() const { return current_; }
    NSArray* viewControllers() const;
    void setViewControllers(NSArray* vcs, long direction, bool animated,
                            std::function<void(bool)> completion);
    UIPageControl* pageControl() const { return pageControl_; }  // nil until the count is asked

    void loadView() override;
    void dragged(long state, double dx, double velocity);

private:
    CGRect pageFrame(double dx) const;
    UIViewController* neighbour(bool after);
    void show(UIViewController* vc);
    void finish(UIViewController* from, UIViewController* to, bool forward, bool animated,
                std::function<void(bool)> done);
    void updatePageControl();
    long style_ = UIPageViewControllerTransitionStyleScroll;
    long orientation_ = UIPageViewControllerNavigationOrientationHorizontal;
    Weak<NSObject> dataSource_, delegate_;
    Strong<UIViewController> current_, incoming_;
    bool incomingAfter_ = false, busy_ = false;
    int asked_ = 0;  // the sides asked in this drag: 1 after, 2 before
    Strong<UIPageControl> pageControl_;
    Strong<UIGestureRecognizer> pan_;
};
