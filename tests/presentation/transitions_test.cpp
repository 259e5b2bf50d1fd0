// Present and dismiss, the collapse drag on the icon copy, the layout switch and the
// gesture-delegate answers, as journeys over the virtual clock.
#include "platform/genie/Genie.h"
#include "tests/presentation/Journey.h"

namespace {

using namespace journey;

// Shrinks a frame by 5 on each side, as the genie's target is measured: 60 by 60 at (10, 20)
// becomes 50 by 50 at (15, 25).
CGRect inset(CGRect f) { return {{f.origin.x + 5, f.origin.y + 5}, {f.size.width - 10, f.size.height - 10}}; }

class PresentFromDock : public PanelJourney, public ::testing::WithParamInterface<bool> {};

// A tenth of the way from the top of the screen to the dock, 15 higher in the table layout.
TEST_P(PresentFromDock, PutsTheIconATenthOfTheWayToTheDock) {
    const bool table = GetParam();
    // Set before the drag, since the present chooses the icon's resting height by the layout.
    md_global<bool>("tabled") = table;
    ASSERT_TRUE(iconInDock());
    const double H = screenHeight(), W = screenWidth();
    const double dock = iconListHeight();
    const CGSize size = iconFrame().size;

    dragIconUp();
    // The 0.1 s fling, the 0.5 s icon move and a little slack. The panel is still unfolding, but
    // the icon has arrived.
    wait(0.1 + 0.5 + 0.05);
    // Turns the icon's y inside the dock into a screen y. With a height of 480 and a dock of 96, o
    // is 384, so the icon must rest at screen y 38.4, or at 23.4 in the table layout.
    const double o = H - dock;
    EXPECT_NEAR(iconFrame().origin.y + o, (H - dock) / 10 - (table ? 15 : 0), 1e-9);
    EXPECT_NEAR(iconFrame().origin.x, (W - size.width) * 0.5, 1e-9);
    // The icon is moved and not scaled, so the copy can lie over it edge to edge.
    EXPECT_EQ(iconFrame().size, size);
    EXPECT_RECT_NEAR(view("music")->screenFrame(), icon()->screenFrame());
}

INSTANTIATE_TEST_SUITE_P(Layout, PresentFromDock, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Table" : "Normal"); });

TEST_F(PanelJourney, PanelUnfoldsOutOfTheIconCopyAndIsShownOnlyWhenTheGenieCompletes) {
    auto& sb = springboard::Host::shared();
    dragIconUp();
    // The later deadlines are counted from this moment, so the time used by the steps between does
    // not add up.
    const double released = now();

    // The fold starts when the icon has arrived: out of the copy's inset frame, by the bottom edge.
    wait(0.1 + 0.5 + 0.1);
    const GenieFold* fold = genieFoldFor(view("container"), now());
    ASSERT_NE(fold, nullptr);
    EXPECT_TRUE(fold->expanding);
    EXPECT_EQ(fold->edge, GenieEdge::Bottom);
    EXPECT_EQ(fold->target, inset(view("music")->frame()));
    // Start plus duration gives the end of the unfold, 1.3 s after release, without the test
    // having to wait for it.
    EXPECT_NEAR(fold->start + fold->duration, released + 0.1 + 0.5 + 0.7, 1e-6);

    // Presenting is not yet shown: the home button and the control centre behave as usual.
    sb.openControlCenter();
    EXPECT_TRUE(sb.controlCenterOpen());
    sb.pressHome();
    EXPECT_FALSE(sb.controlCenterOpen());
    EXPECT_FALSE(md_global<bool>("isShow"));

    // Stops at 1.25 s after release, 0.05 s short of the end; the next 0.1 s crosses it. The two
    // checks thus pin the moment isShow changes.
    wait(released + 1.25 - now());
    EXPECT_FALSE(md_global<bool>("isShow"));
    wait(0.1);
    EXPECT_TRUE(md_global<bool>("isShow"));
    EXPECT_FALSE(view("container")->isHidden());
}

TEST_F(PanelJourney, BackdropTapDismissesInThreeStepsAndTheIconReturnsHome) {
    const CGRect home = iconFrame();
    presentFromIcon();
    // Taken before the tap, because the copy travels home with the icon later in the dismissal.
    const CGRect r = inset(view("music")->frame());
    const CGSize overlay = view("blurTable")->frame().size;

    tapAt(kBackdropPoint);
    const double tapped = now();
    EXPECT_FALSE(window()->isUserInteractionEnabled());
    // 0.2 s: the album overlay slides out to the right.
    EXPECT_EQ(view("blurTable")->frame(), CGRectMake(overlay.width, 0, overlay.width, overlay.height));
    // Just past the 0.2 s slide, so the fold into the copy is running.
    wait(0.25);
    const GenieFold* fold = genieFoldFor(view("container"), now());
    ASSERT_NE(fold, nullptr);
    EXPECT_FALSE(fold->expanding);
    EXPECT_EQ(fold->edge, GenieEdge::Bottom);
    EXPECT_EQ(fold->target, r);
    EXPECT_FALSE(view("container")->isHidden());
    // 0.7 s: folded into the copy, then hidden.
    wait(tapped + 0.2 + 0.7 + 0.05 - now());
    EXPECT_TRUE(view("container")->isHidden());
    // The icon still has its way home to go, so the panel counts as shown although its container
    // is hidden.
    EXPECT_TRUE(md_global<bool>("isShow"));
    EXPECT_EQ(iconFrame(), home);  // model value of the 0.5 s move home
    EXPECT_DOUBLE_EQ(view("cover")->alpha(), 0.0);
    // 0.5 s: the icon is home and the panel gone.
    wait(tapped + 1.4 - 0.1 - now());
    EXPECT_TRUE(md_global<bool>("isShow"));
    wait(0.15);
    EXPECT_FALSE(md_global<bool>("isShow"));
    EXPECT_TRUE(view("music")->isHidden());
    EXPECT_EQ(iconFrame(), md_global<CGRect>("saved"));
    EXPECT_RECT_NEAR(view("music")->screenFrame(), icon()->screenFrame());
}

TEST_F(PanelJourney, DismissWithoutACompletionStillDismisses) {
    presentFromIcon();
    // An empty block stands for no completion; the clean-up of flag, copy and icon must not depend
    // on the caller passing one.
    msg<void>(spring(), "dismis:", Block());
    wait(1.5);
    EXPECT_FALSE(md_global<bool>("isShow"));
    EXPECT_TRUE(view("music")->isHidden());
    EXPECT_EQ(iconFrame(), md_global<CGRect>("saved"));
}

TEST_F(PanelJourney, DismisWithNoActionResignsTheSearchFieldEvenWithNothingShowing) {
    auto* field = dynamic_cast<UITextField*>(view("searchBar"));
    ASSERT_NE(field, nullptr);
    field->becomeFirstResponder();
    // Without focus to begin with, the check that it is given up would prove nothing.
    ASSERT_TRUE(field->isFirstResponder());
    msg<void>(spring(), "dismisWithNoAction");
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(md_global<bool>("isShow"));
    EXPECT_FALSE(md_global<bool>("isBanner"));
}

// The parameter is the finger's travel from the centre of the copy, in points.
class CollapseDrag : public PanelJourney, public ::testing::WithParamInterface<CGPoint> {};

// Whichever way the copy is dragged and released, the icon goes home.
TEST_P(CollapseDrag, AlwaysEndsHome) {
    presentFromIcon();
    const CGPoint start = centerOf(view("music"));
    const CGPoint travel = GetParam();
    uikit::fingerDown(start);
    wait(kStep);
    // A move without travel begins the drag. Touches on the window must be off from here on,
    // before the copy has gone anywhere.
    uikit::fingerMove(start);
    wait(kStep);
    EXPECT_FALSE(window()->isUserInteractionEnabled());
    // Half the travel first, so the copy has to follow two changes and end at the total, not at
    // the sum of both offsets.
    uikit::fingerMove({start.x + travel.x / 2, start.y + travel.y / 2});
    wait(kStep);
    uikit::fingerMove({start.x + travel.x, start.y + travel.y});
    wait(kStep);
    // The copy follows the finger and the icon follows the copy.
    EXPECT_DOUBLE_EQ(centerOf(view("music")).x, start.x + travel.x);
    EXPECT_DOUBLE_EQ(centerOf(view("music")).y, start.y + travel.y);
    EXPECT_RECT_NEAR(view("music")->screenFrame(), icon()->screenFrame());
    // The panel folds at once into the middle of the bottom edge, by its top edge.
    wait(0.2);
    const GenieFold* fold = genieFoldFor(view("container"), NSRunLoop::mainRunLoop()->now());
    ASSERT_NE(fold, nullptr);
    EXPECT_FALSE(fold->expanding);
    EXPECT_EQ(fold->edge, GenieEdge::Top);
    // A target one point wide and without height: for a 320 by 480 screen it is (160, 480, 1, 0).
    // The fold runs while the finger is still down.
    EXPECT_EQ(fold->target, CGRectMake(screenWidth() * 0.5, screenHeight(), 1, 0));
    uikit::fingerUp();
    // Release needs just the 0.1 s fling and the 0.5 s move home, because the fold was already
    // started by the drag.
    wait(0.1 + 0.5 + 0.05);
    EXPECT_FALSE(md_global<bool>("isShow"));
    EXPECT_TRUE(view("music")->isHidden());
    EXPECT_EQ(iconFrame(), md_global<CGRect>("saved"));
    EXPECT_DOUBLE_EQ(view("cover")->alpha(), 0.0);
    // The fold has its own clock, so the container is checked later than the icon and the flags.
    wait(0.5);
    EXPECT_TRUE(view("container")->isHidden());
}

// No travel at all, straight down, up to the left, and down to the right: short and long ways in
// different directions.
INSTANTIATE_TEST_SUITE_P(Travel, CollapseDrag,
                         ::testing::Values(CGPoint{0, 0}, CGPoint{0, 120}, CGPoint{-60, -40},
                                           CGPoint{80, 300}),
                         [](const auto& info) {
                             // Test names cannot hold a minus sign, so the sign becomes a word:
                             // (-60, -40) gives Left60Up40, and zero counts as Right or Down.
                             const CGPoint t = info.param;
                             return (t.x < 0 ? "Left" : "Right") + std::to_string(int(std::abs(t.x))) +
                                    (t.y < 0 ? "Up" : "Down") + std::to_string(int(std::abs(t.y)));
                         });

// A swipe over the panel body, away from its buttons and artwork.
void swipe(double dx) {
    const CGPoint a = kPanelBodyPoint;
    uikit::fingerDown(a);
    wait(kStep);
    uikit::fingerMove({a.x + dx / 2, a.y});
    wait(kStep);
    uikit::fingerMove({a.x + dx, a.y});
    wait(kStep);
    uikit::fingerUp();
}

// Frames of the views that the layout switch moves, captured together so that two moments can be
// compared.
struct Layout {
    CGRect icon, music, container1, play, back, next, art, tableView, top, bottom;
};
Layout layout() {
    // The values must stay in the order of the members: all are rectangles, so a swapped pair
    // would still compile.
    return {iconFrame(),
            view("music")->frame(),
            view("container1")->frame(),
            view("play")->frame(),
            view("back")->frame(),
            view("next")->frame(),
            view("art")->frame(),
            view("tableView")->frame(),
            view("top")->frame(),
            view("bottom")->frame()};
}
void expectSameLayout(const Layout& a, const Layout& b) {
    EXPECT_RECT_NEAR(a.icon, b.icon);
    EXPECT_RECT_NEAR(a.music, b.music);
    EXPECT_RECT_NEAR(a.container1, b.container1);
    EXPECT_RECT_NEAR(a.play, b.play);
    EXPECT_RECT_NEAR(a.back, b.back);
    EXPECT_RECT_NEAR(a.next, b.next);
    EXPECT_RECT_NEAR(a.art, b.art);
    EXPECT_RECT_NEAR(a.tableView, b.tableView);
    EXPECT_RECT_NEAR(a.top, b.top);
    EXPECT_RECT_NEAR(a.bottom, b.bottom);
}
CGRect moved(CGRect f, double dx, double dy) { return {{f.origin.x + dx, f.origin.y + dy}, f.size}; }
// For views whose place in the table layout is a fixed x, where moved() is for those shifted by a
// distance.
CGRect atX(CGRect f, double x) { return {{x, f.origin.y}, f.size}; }

TEST_F(PanelJourney, SwipeRightInTheNormalLayoutChangesNothing) {
    presentFromIcon();
    const Layout before = layout();
    const CGPoint a = kPanelBodyPoint;
    uikit::fingerDown(a);
    wait(kStep);
    uikit::fingerMove({a.x + 40, a.y});
    wait(kStep);
    // The pan has been taken up although there is nothing to the right to switch to; the views
    // must stay put while it lasts.
    EXPECT_TRUE(md_global<bool>("isGrabbing"));
    expectSameLayout(layout(), before);
    uikit::fingerMove({a.x + 120, a.y});
    wait(kStep);
    uikit::fingerUp();
    EXPECT_FALSE(md_global<bool>("isGrabbing"));
    EXPECT_FALSE(md_global<bool>("tabled"));
    wait(0.5);
    expectSameLayout(layout(), before);
}

TEST_F(PanelJourney, OnePointSwipeLeftSwitchesToTheTableAndBackRight) {
    presentFromIcon();
    const double W = screenWidth();
    // The distance by which the controls move down in the table layout, read from the live setting
    // so the test holds for other values too.
    const float max = md_global<float>("max");
    const Layout normal = layout();

    // One point is enough because the direction decides and not the distance.
    swipe(-1);
    EXPECT_TRUE(md_global<bool>("tabled"));
    // Still true after the release, until the settling animation ends; the wait of 0.45 s goes
    // past that.
    EXPECT_TRUE(md_global<bool>("isGrabbing"));
    wait(0.45);
    EXPECT_FALSE(md_global<bool>("isGrabbing"));
    const Layout table = layout();
    EXPECT_RECT_NEAR(table.icon, moved(normal.icon, 0, -15));
    EXPECT_RECT_NEAR(table.music, moved(normal.music, 0, -15));
    EXPECT_RECT_NEAR(table.container1, moved(normal.container1, 0, max));
    EXPECT_RECT_NEAR(table.play, moved(normal.play, 0, max));
    EXPECT_RECT_NEAR(table.back, moved(normal.back, 0, max));
    EXPECT_RECT_NEAR(table.next, moved(normal.next, 0, max));
    // The artwork leaves by one screen width, and the table with its top and bottom moves in to a
    // quarter of it. At a width of 320 these are x -320 and x 80.
    EXPECT_RECT_NEAR(table.art, atX(normal.art, -W));
    EXPECT_RECT_NEAR(table.tableView, atX(normal.tableView, 0.25 * W));
    EXPECT_RECT_NEAR(table.top, atX(normal.top, 0.25 * W));
    EXPECT_RECT_NEAR(table.bottom, atX(normal.bottom, 0.25 * W));

    // A swipe left in the table layout does nothing; one right goes back.
    swipe(-50);
    EXPECT_TRUE(md_global<bool>("tabled"));
    // False straight after the release, unlike after the swipe that switched: a swipe the layout
    // refuses leaves no animation to wait for.
    EXPECT_FALSE(md_global<bool>("isGrabbing"));
    wait(0.45);
    expectSameLayout(layout(), table);
    swipe(1);
    EXPECT_FALSE(md_global<bool>("tabled"));
    wait(0.45);
    expectSameLayout(layout(), normal);
}

TEST_F(PanelJourney, SwipeFollowsTheFingerUntilReleased) {
    presentFromIcon();
    const double W = screenWidth();
    const float max = md_global<float>("max");
    const Layout normal = layout();
    const CGPoint a = kPanelBodyPoint;
    uikit::fingerDown(a);
    wait(kStep);
    uikit::fingerMove({a.x - 80, a.y});
    wait(kStep);
    // The share of the width travelled, which scales the vertical moves: 80 of 320 gives 0.25, so
    // the icon is 3.75 higher and play is a quarter of max lower. It is a float, hence the
    // tolerances of 1e-4.
    const float p = 80 / static_cast<float>(W);
    const Layout mid = layout();
    EXPECT_NEAR(mid.icon.origin.y, normal.icon.origin.y - 15 * p, 1e-4);
    EXPECT_NEAR(mid.music.origin.y, normal.music.origin.y - 15 * p, 1e-4);
    EXPECT_NEAR(mid.play.origin.y, normal.play.origin.y + p * max, 1e-4);
    // Horizontal moves follow the finger point for point. The table comes from 1.5 widths, off the
    // right edge: at a width of 320 it is at 480 - 80 = 400.
    EXPECT_DOUBLE_EQ(mid.tableView.origin.x, 1.5 * W - 80);
    EXPECT_DOUBLE_EQ(mid.art.origin.x, normal.art.origin.x - 80);
    uikit::fingerUp();
    // The layout is decided at the release itself, before anything has settled.
    EXPECT_TRUE(md_global<bool>("tabled"));
}

TEST_F(PanelJourney, TabledSurvivesADismissAndThePanelComesBackInTheTableLayout) {
    presentFromIcon();
    // The resting height in the normal layout, against which the second present must come out 15
    // higher.
    const double normalY = iconFrame().origin.y;
    swipe(-30);
    wait(0.5);
    msg<void>(spring(), "dismisWithNoAction");
    wait(1.5);
    ASSERT_FALSE(md_global<bool>("isShow"));
    EXPECT_TRUE(md_global<bool>("tabled"));

    presentFromIcon();
    EXPECT_DOUBLE_EQ(iconFrame().origin.y, normalY - 15);
    EXPECT_DOUBLE_EQ(view("art")->frame().origin.x, -screenWidth());
    EXPECT_DOUBLE_EQ(view("tableView")->frame().origin.x, 0.25 * screenWidth());
}

TEST_F(PanelJourney, InBannerModeTheSwitchNeverMovesTheIcon) {
    showBanner();
    pullBannerOpen();
    // The switch works on a banner when its window is at the top of the screen, so the pull has to
    // be complete first.
    ASSERT_EQ(window()->frame().origin.y, 0);
    const CGRect iconBefore = iconFrame();
    const CGRect musicBefore = view("music")->frame();
    const CGPoint a = kPanelBodyPoint;
    uikit::fingerDown(a);
    wait(kStep);
    uikit::fingerMove({a.x - 100, a.y});
    wait(kStep);
    EXPECT_EQ(iconFrame(), iconBefore);
    // The copy belongs to the panel and rises as usual. In the panel's own mode the icon rises
    // with it, but here it must not.
    EXPECT_LT(view("music")->frame().origin.y, musicBefore.origin.y);
    uikit::fingerUp();
    wait(0.5);
    EXPECT_TRUE(md_global<bool>("tabled"));
    EXPECT_EQ(iconFrame(), iconBefore);
    EXPECT_RECT_NEAR(view("music")->frame(), moved(musicBefore, 0, -15));
}

TEST_F(PanelJourney, SwitchDoesNothingWhileTheBannerIsOnlyPartlyDown) {
    showBanner();
    wait(0.6);
    const Layout before = layout();
    // The body's pan is live in the window, but the window is not at the top of the screen.
    ASSERT_NE(window()->frame().origin.y, 0);
    const CGRect body = view("container")->screenFrame();
    // Near the bottom of the body, since that is the part of a partly lowered banner that is on
    // the screen. The assertion after it makes sure the finger can reach the point.
    const CGPoint a = {body.origin.x + 20, body.origin.y + body.size.height - 5};
    ASSERT_GT(a.y, 0);
    uikit::fingerDown(a);
    wait(kStep);
    uikit::fingerMove({a.x - 100, a.y});
    wait(kStep);
    uikit::fingerUp();
    wait(0.5);
    EXPECT_FALSE(md_global<bool>("tabled"));
    // Together with the unchanged layout this shows that the pan was refused, not begun and then
    // undone.
    EXPECT_FALSE(md_global<bool>("isGrabbing"));
    expectSameLayout(layout(), before);
}

class StartsOnAButton : public PanelJourney, public ::testing::WithParamInterface<const char*> {};

// play is covered by its ring, which takes the touch: still a button's touch.
TEST_P(StartsOnAButton, NeverStartsTheSwitch) {
    presentFromIcon();
    const Layout before = layout();
    const CGPoint a = centerOf(view(GetParam()));
    uikit::fingerDown(a);
    wait(kStep);
    // As small as the swipe that switches the layout when it starts on the body, so the different
    // outcome comes from where the touch began.
    uikit::fingerMove({a.x - 1, a.y});
    wait(kStep);
    uikit::fingerMove({a.x - 100, a.y});
    wait(kStep);
    EXPECT_FALSE(md_global<bool>("isGrabbing"));
    uikit::fingerUp();
    wait(0.5);
    EXPECT_FALSE(md_global<bool>("tabled"));
    // Nor does a plain tap on it reach the backdrop.
    tapAt(a);
    // Longer than the 1.4 s of a dismissal, so a tap that had reached the backdrop would have
    // cleared isShow by now.
    wait(1.5);
    EXPECT_TRUE(md_global<bool>("isShow"));
    // The button's own action may start playback, which moves the buttons; the switch's
    // horizontal moves and the icon's lift must not have happened.
    const Layout after = layout();
    EXPECT_RECT_NEAR(after.icon, before.icon);
    EXPECT_RECT_NEAR(after.music, before.music);
    EXPECT_RECT_NEAR(after.art, before.art);
    EXPECT_RECT_NEAR(after.tableView, before.tableView);
    EXPECT_RECT_NEAR(after.top, before.top);
    EXPECT_RECT_NEAR(after.bottom, before.bottom);
}

INSTANTIATE_TEST_SUITE_P(Button, StartsOnAButton, ::testing::Values("play", "back", "next"),
                         [](const auto& info) { return std::string(info.param); });

// Puts the questions to the delegate directly, with no finger and no recognizer, so the answer has
// to come from the touched view alone.
TEST_F(PanelJourney, DelegateAnswers) {
    UIView* play = view("play");
    UIView* ring = view("ring");
    struct Case {
        UIView* v;
        bool receives;
    };
    const Case cases[] = {
        {view("back"), false}, {play, false},
        {ring, false},  // inside the play button
        {view("main"), true},  {view("container"), true},
        {view("music"), true},
    };
    for (const Case& c : cases) {
        auto* t = new UITouch();
        // Sets the touched view by hand in place of hit testing, which lets the ring and the
        // button under it be asked about separately.
        t->view_ = c.v;
        EXPECT_EQ(msg<bool>(spring(), "gestureRecognizer:shouldReceiveTouch:",
                            static_cast<UIGestureRecognizer*>(nullptr), t),
                  c.receives)
            << c.v->description();
        // The answer is no even for null recognizers, so it cannot depend on which two are asked
        // about.
        EXPECT_FALSE(msg<bool>(
            spring(), "gestureRecognizer:shouldRecognizeSimultaneouslyWithGestureRecognizer:",
            static_cast<UIGestureRecognizer*>(nullptr), static_cast<UIGestureRecognizer*>(nullptr)));
    }
}

}  // namespace
