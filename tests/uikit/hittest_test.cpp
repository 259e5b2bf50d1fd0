/*
 * Checks which view a point on the screen belongs to. uikit::hitTestScreen goes through the shown
 * windows from the front and then down into subviews, and the tests vary what decides the answer:
 * visibility, alpha, user interaction, window level, transforms and scrolling. One test sends a
 * real touch as well, to see that the view found is also the one that fires its action. The last
 * covers messages to nil and the rules for adding subviews.
 */
#include <gtest/gtest.h>

#include "platform/uikit/UIKit.h"

namespace {

class Tapped : public NSObject {
    OBJC_CLASS(Tapped, NSObject)
public:
    std::vector<id> senders;
};
void Tapped::objcMethods(Class c) {
    objc::addMethod(c, "pressed:", [](Tapped* self, SEL, UIButton* b) { self->senders.push_back(b); });
}

UIWindow* shownWindow(double level) {
    auto* w = new UIWindow(CGRectMake(0, 0, 320, 568));
    w->setWindowLevel(level);
    w->makeKeyAndVisible();
    return w;
}

TEST(HitTest, SkipsHiddenFadedAndNonInteractiveViewsAndHonoursOrder) {
    struct Case {
        const char* what;
        // Gets the front view and spoils either that view or, through superview(), its parent. A
        // spoilt parent takes its whole subtree out, so the answer is then the view behind both.
        void (*spoil)(UIView*);
        int hit;  // 0 the view, 1 its superview, 2 the view behind both
    };
    const Case cases[] = {
        {"plain", [](UIView*) {}, 0},
        {"hidden", [](UIView* v) { v->setHidden(true); }, 1},
        {"alpha below 0.01", [](UIView* v) { v->setAlpha(0.009); }, 1},
        {"alpha at 0.01", [](UIView* v) { v->setAlpha(0.01); }, 0},
        {"no user interaction", [](UIView* v) { v->setUserInteractionEnabled(false); }, 1},
        {"parent without user interaction",
         [](UIView* v) { v->superview()->setUserInteractionEnabled(false); }, 2},
        {"hidden parent", [](UIView* v) { v->superview()->setHidden(true); }, 2},
        {"faded parent", [](UIView* v) { v->superview()->setAlpha(0); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UIWindow* w = shownWindow(0);
        auto* back = new UIView(CGRectMake(0, 0, 320, 568));
        auto* holder = new UIView(CGRectMake(10, 10, 200, 200));
        auto* front = new UIView(CGRectMake(10, 10, 50, 50));
        w->addSubview(back);
        w->addSubview(holder);
        holder->addSubview(front);
        c.spoil(front);
        UIView* expected[] = {front, holder, back};
        // The front view covers 20 to 70 on screen, 10 from the holder and 10 of its own, so the
        // point lies inside all three views.
        EXPECT_EQ(uikit::hitTestScreen({30, 30}), expected[c.hit]);
        w->setHidden(true);
    }
}

TEST(HitTest, TheFrontMostShownWindowByLevelTakesTheTouchUnlessItRefusesTouches) {
    UIWindow* home = shownWindow(UIWindowLevelNormal);
    // Level 11001. It is shown before the status window and must still end up in front, so level
    // outranks the order of showing.
    UIWindow* panel = shownWindow(UIWindowLevelStatusBar + 10001);
    UIWindow* status = shownWindow(UIWindowLevelStatusBar);
    EXPECT_EQ(UIWindowLevelStatusBar, 1000);
    auto order = UIWindow::windowsByLevel();
    // A lower bound, so that other windows in the process do not fail the test.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order.back(), panel);

    EXPECT_EQ(uikit::hitTestScreen({5, 5}), panel);
    panel->setUserInteractionEnabled(false);  // lets touches through to the windows behind
    EXPECT_EQ(uikit::hitTestScreen({5, 5}), status);
    status->setHidden(true);
    EXPECT_EQ(uikit::hitTestScreen({5, 5}), home);
    EXPECT_EQ(uikit::hitTestScreen({500, 5}), nullptr);  // off every window
}

TEST(HitTest, WindowsAreHiddenUntilShown) {
    auto* w = new UIWindow(CGRectMake(0, 0, 320, 568));
    w->setWindowLevel(5000);
    EXPECT_TRUE(w->isHidden());
    EXPECT_NE(uikit::hitTestScreen({1, 1}), w);
    // Clearing the hidden flag is enough to make the window take touches; it need not become the
    // key window.
    msg<void>(w, "setHidden:", false);
    EXPECT_EQ(uikit::hitTestScreen({1, 1}), w);
}

TEST(HitTest, ATouchOnAButtonsImageFindsTheButtonAndSendsItsTouchDown) {
    UIWindow* w = shownWindow(0);
    auto* b = UIButton::buttonWithType(0);
    b->setFrame(CGRectMake(100, 100, 50, 50));
    auto px = std::make_shared<ImagePixels>();
    px->width = px->height = 20;
    // Four bytes for each of the 20 pixels in a row.
    px->stride = 80;
    px->data.assign(80 * 20, 0xff);
    b->setImage(UIImage::imageWithPixels(px, 1), UIControlStateNormal);
    w->addSubview(b);
    auto* target = new Tapped();
    msg<void>(b, "addTarget:action:forControlEvents:", static_cast<id>(target), sel_registerName("pressed:"),
              static_cast<unsigned long>(UIControlEventTouchDown));

    CGRect img = b->imageView()->screenFrame();
    // Centred in the button: 100 + (50 - 20) / 2 = 115.
    EXPECT_EQ(img, CGRectMake(115, 115, 20, 20));
    // The image view lies under the point but takes no touches itself, so the button is the
    // answer.
    EXPECT_EQ(uikit::hitTestScreen({125, 125}), b);
    uikit::fingerDown({125, 125});
    ASSERT_EQ(target->senders.size(), 1u);
    EXPECT_EQ(target->senders[0], b);
    uikit::fingerUp();
    EXPECT_EQ(target->senders.size(), 1u);  // touch down only
}

TEST(HitTest, TransformsAndContentOffsetsMoveWhereSubviewsAre) {
    UIWindow* w = shownWindow(0);
    auto* big = new UIView(CGRectMake(100, 100, 20, 20));
    big->setTransform(CGAffineTransformMakeScale(3, 3));  // about its centre: covers 80..140
    w->addSubview(big);
    EXPECT_EQ(uikit::hitTestScreen({85, 85}), big);
    // The point lies 25 left of the centre on screen, which is 25 / 3 in the view's own unscaled
    // coordinates, where the centre is at 10. This gives about 1.67.
    EXPECT_NEAR(big->convertPointFromView({85, 85}, nullptr).x, 10 - 25.0 / 3, 1e-9);

    auto* scroll = new UIScrollView(CGRectMake(0, 200, 320, 100));
    auto* row = new UIView(CGRectMake(0, 150, 320, 40));
    scroll->addSubview(row);
    scroll->setContentSize({320, 400});
    w->addSubview(scroll);
    // Unscrolled, the row would lie at y 350 to 390, but the scroll view ends at 300. A subview is
    // not found outside its parent's bounds, so the window answers.
    EXPECT_EQ(uikit::hitTestScreen({10, 360}), w);  // below the scroll view
    EXPECT_EQ(uikit::hitTestScreen({10, 260}), scroll);
    // Scrolling by 100 lifts the row to 200 + 150 - 100 = 250, so the point at y 260 that found
    // the scroll view now finds the row.
    scroll->setContentOffset({0, 100});
    EXPECT_EQ(uikit::hitTestScreen({10, 260}), row);
    EXPECT_EQ(row->screenFrame(), CGRectMake(0, 250, 320, 40));
}

TEST(HitTest, AMessageToNilDoesNothingAndAnswersZero) {
    UIView* none = nullptr;
    EXPECT_NO_THROW(msg<void>(none, "setFrame:", CGRectMake(1, 2, 3, 4)));
    EXPECT_EQ(msg<CGRect>(none, "frame"), CGRectZero);
    EXPECT_EQ(msg<UIView*>(none, "superview"), nullptr);
    EXPECT_FALSE(msg<bool>(none, "isHidden"));
    auto* v = new UIView(CGRectMake(0, 0, 5, 5));
    // Here the receiver exists and the argument is null, unlike the calls above; nothing may be
    // added in that case either.
    EXPECT_NO_THROW(v->addSubview(nullptr));
    EXPECT_NO_THROW(msg<void>(v, "addSubview:", none));
    EXPECT_TRUE(v->subviews().empty());
    // A view cannot become a subview of its own descendant.
    auto* child = new UIView(CGRectMake(0, 0, 1, 1));
    v->addSubview(child);
    // Must be refused without disturbing the existing link. If it went through, each view would be
    // the other's superview and a walk up the chain would never end.
    child->addSubview(v);
    EXPECT_EQ(v->superview(), nullptr);
    EXPECT_EQ(child->superview(), v);
}

}  // namespace
