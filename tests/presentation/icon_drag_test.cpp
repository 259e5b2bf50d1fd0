// The drag from the Music icon, with a real finger on the home screen.
#include "tests/presentation/Journey.h"

namespace {

using namespace journey;

// A pan of no distance still has to count as a drag: it must record the icon's place, show the
// copy, and on release go through the fling into the present.
TEST_F(PanelJourney, ZeroLengthDragStillFlingsAndPresents) {
    const CGRect home = iconFrame();
    const CGPoint c = iconCenter();
    uikit::fingerDown(c);
    wait(kStep);
    // Each move repeats the touch-down point, so the drag has neither travel nor velocity, yet the
    // copy must be visible before the finger lifts.
    for (int i = 0; i < 3; ++i) {
        uikit::fingerMove(c);
        wait(kStep);
    }
    // With no travel, the recorded frame, the frame at rest and the frame during the fling are all
    // equal, which is why exact comparison works here.
    EXPECT_EQ(md_global<CGRect>("saved"), home);
    EXPECT_FALSE(view("music")->isHidden());
    uikit::fingerUp();

    // The fling at zero velocity leaves the icon where it is for its 0.1 s.
    EXPECT_EQ(iconFrame(), home);
    // This lands half way through the 0.1 s fling; the wait of 0.1 s further down brings the total
    // to 0.15 s, just past its end.
    wait(0.05);
    EXPECT_EQ(iconFrame(), home);
    EXPECT_FALSE(window()->isUserInteractionEnabled());
    // Then `present` moves the icon up and takes touches on the panel's window.
    wait(0.1);
    EXPECT_LT(iconFrame().origin.y, home.origin.y);
    EXPECT_TRUE(window()->isUserInteractionEnabled());
    EXPECT_DOUBLE_EQ(view("cover")->alpha(), 1.0);
    // The total is now 1.45 s after release, beyond the 0.1 s fling, 0.5 s icon move and 0.7 s
    // unfold, after which isShow turns true.
    wait(1.3);
    EXPECT_TRUE(md_global<bool>("isShow"));
    EXPECT_FALSE(view("container")->isHidden());
}

TEST_F(PanelJourney, BackdropFollowsTheFingerAndIsCappedAtOneDuringTheDrag) {
    // With H = 480 the divisor is 360: y 400 gives 80 / 360 = 0.22, y 300 gives 0.5, y 120 gives
    // exactly 1, and y 100 would give 1.06 but for the cap.
    const double H = screenHeight();
    struct Case {
        double fingerY, alpha;
    };
    // (H - y) / (0.75 H), capped at 1 from a quarter of the screen up.
    const Case cases[] = {
        {400, (H - 400) / (0.75 * H)}, {300, (H - 300) / (0.75 * H)}, {H / 4, 1.0}, {100, 1.0}, {10, 1.0},
    };
    // Read before the drag because the icon moves with the finger; keeping this x makes every move
    // vertical.
    const CGPoint c = iconCenter();
    uikit::fingerDown(c);
    wait(kStep);
    for (const Case& k : cases) {
        uikit::fingerMove({c.x, k.fingerY});
        wait(kStep);
        EXPECT_NEAR(view("cover")->alpha(), k.alpha, 1e-5) << "finger at y " << k.fingerY;
    }
    uikit::fingerUp();
}

TEST_F(PanelJourney, DockIconCopyLiesExactlyOverTheIcon) {
    // The offset used below converts from the dock's coordinates, so the test means nothing for an
    // icon on a page.
    ASSERT_TRUE(iconInDock());
    const double dock = iconListHeight();
    const CGRect start = icon()->screenFrame();
    const CGPoint c = iconCenter();
    uikit::fingerDown(c);
    wait(kStep);
    // The points are offsets from the touch-down and not from each other. The first has no travel,
    // so the copy is also checked before the icon has moved.
    const CGPoint path[] = {{c.x, c.y}, {c.x - 30, c.y - 40}, {c.x + 25, c.y - 200}};
    for (CGPoint p : path) {
        uikit::fingerMove(p);
        wait(kStep);
        const CGRect i = iconFrame();
        // The icon's frame is relative to the dock, whose top lies at screenHeight() - dock. With
        // a height of 480 and a dock of 96, an icon at y 10 needs its copy at y 394.
        EXPECT_EQ(view("music")->frame().origin.y, i.origin.y + (screenHeight() - dock));
        EXPECT_RECT_NEAR(view("music")->screenFrame(), icon()->screenFrame());
        // The icon's touch-down point stays under the finger.
        EXPECT_DOUBLE_EQ(icon()->screenFrame().origin.x - p.x, start.origin.x - c.x);
    }
    uikit::fingerUp();
}

TEST_F(PanelJourney, TouchOnAnotherIconLeavesSavedAlone) {
    // A rectangle no icon would have, so that any write to the global shows up as a difference.
    const CGRect sentinel = CGRectMake(1, 2, 3, 4);
    md_global<CGRect>("saved") = sentinel;
    UIView* mail = springboard::Host::shared().iconViewFor("com.apple.mobilemail");
    ASSERT_NE(mail, nullptr);
    uikit::fingerDown(centerOf(mail));
    EXPECT_EQ(md_global<CGRect>("saved"), sentinel);
    uikit::fingerMove({0, 0});  // not a tap: the app must not open
    uikit::fingerUp();
    wait(kStep);

    // The counterpart of the first half: touching the Music icon does write the global, at
    // touch-down and before any move, so the untouched sentinel above is a real result.
    uikit::fingerDown(iconCenter());
    EXPECT_EQ(md_global<CGRect>("saved"), iconFrame());
    uikit::fingerUp();
}

// Conditions under which the drag must do nothing. The first two hold before the finger goes down;
// the third begins while it is down.
enum class Blocker { Banner, Editing, AppInFront };

class IgnoredDrag : public PanelJourney, public ::testing::WithParamInterface<Blocker> {};

TEST_P(IgnoredDrag, LeavesIconCopyAndBackdropAlone) {
    auto& sb = springboard::Host::shared();
    const CGRect home = iconFrame();
    const CGPoint c = iconCenter();
    switch (GetParam()) {
        case Blocker::Banner:
            showBanner();
            break;
        case Blocker::Editing:
            sb.setEditing(true);
            wait(0.2);
            break;
        // Nothing to set up yet, since this case needs the drag's touch to begin on the home
        // screen.
        case Blocker::AppInFront:
            break;
    }
    // Read after the blocker is in place, because showing the banner may itself change the
    // backdrop and the copy; the drag must add nothing to that.
    const double coverAlpha = view("cover")->alpha();
    const bool musicHidden = view("music")->isHidden();
    uikit::fingerDown(c);
    wait(kStep);
    // An application coming to the front mid-drag: the callbacks still arrive, and are ignored.
    if (GetParam() == Blocker::AppInFront) sb.openApp("com.apple.mobilesafari");
    for (double dy : {-10.0, -60.0, -200.0}) {
        uikit::fingerMove({c.x, c.y + dy});
        wait(kStep);
    }
    uikit::fingerUp();
    // Still inside the 0.1 s a fling would take, so an icon set moving by the release would be
    // caught here.
    wait(0.05);
    EXPECT_EQ(iconFrame(), home);
    EXPECT_EQ(view("cover")->alpha(), coverAlpha);
    EXPECT_EQ(view("music")->isHidden(), musicHidden);
    // Longer than the 1.3 s a present needs from release to isShow, so one started by mistake
    // would have finished.
    wait(2);
    EXPECT_FALSE(md_global<bool>("isShow"));
}

INSTANTIATE_TEST_SUITE_P(Drag, IgnoredDrag,
                         ::testing::Values(Blocker::Banner, Blocker::Editing, Blocker::AppInFront),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Blocker::Banner:
                                     return std::string("InBannerMode");
                                 case Blocker::Editing:
                                     return std::string("InEditingMode");
                                 default:
                                     return std::string("WithAnAppInFront");
                             }
                         });

}  // namespace
