// Banner mode: shown by the gesture, pulled open like the notification centre, hidden again.
#include "platform/mediaplayer/MediaPlayer.h"
#include "tests/presentation/Journey.h"

namespace {

using namespace journey;

// The result is in the coordinates of the view's superview, so it compares only with frames that
// share that superview, not with screen positions.
double bottomOf(UIView* v) { return v->frame().origin.y + v->frame().size.height; }

// A failed ASSERT here returns from this helper only and the calling test runs on, so callers
// can't take a player for granted after a failure. The final check asks the home screen's media
// controller rather than the player that was started.
void startPlaying() {
    auto* player = md_global<MPMusicPlayerController*>("musicPlayer");
    ASSERT_NE(player, nullptr);
    player->play();
    // One refresh brings the title block in.
    wait(md_global<float>("time_wait") + 0.4);
    ASSERT_TRUE(mediaPlaying());
}

// One case of the strip's height. The window keeps its full size and is moved up, so the visible
// part is the play button's height plus `extra`.
struct Height {
    const char* name;
    bool playing;
    bool labelsShown;
    float max;
    double extra;  // over the play button's height
};

class BannerHeight : public PanelJourney, public ::testing::WithParamInterface<Height> {};

TEST_P(BannerHeight, ShowsTheWindowsBottomStrip) {
    const Height& c = GetParam();
    if (c.playing) startPlaying();
    // This writes the library's own global, so it has to happen before showBanner lays the strip
    // out.
    md_global<float>("max") = c.max;
    // The alpha of the title block is what tells the layout whether labels are shown. It is set
    // after startPlaying because the refresh waited for there brings the block in and would
    // otherwise decide the alpha.
    view("container1")->setAlpha(c.labelsShown ? 1 : 0);
    showBanner();
    // With a play button 50 high, an `extra` of 100 and a screen 480 high, y is 50 + 100 - 480 =
    // -330, which leaves the bottom 150 points of the window on the screen.
    EXPECT_EQ(window()->frame(), CGRectMake(0, view("play")->frame().size.height + c.extra - screenHeight(),
                                            screenWidth(), screenHeight()));
}

// Visible labels add 60 in both pairs that differ only in them: 100 against 40, and 85 against 25.
// Playing takes off 15 only when `max` is 0: stopped with hidden labels gives 40, playing gives
// 25, while with `max` at 60 both give 40.
INSTANTIATE_TEST_SUITE_P(Banner, BannerHeight,
                         ::testing::Values(Height{"LabelsShown", true, true, 60, 100},
                                           Height{"LabelsHidden", false, false, 60, 40},
                                           Height{"LabelsHiddenWhilePlaying", true, false, 60, 40},
                                           Height{"NoShiftLabelsShownPlaying", true, true, 0, 85},
                                           Height{"NoShiftLabelsHiddenPlaying", true, false, 0, 25},
                                           Height{"NoShiftLabelsHiddenStopped", false, false, 0, 40}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelJourney, ShowBannerSlidesTheBannerLayoutDownFromAboveTheScreen) {
    const double H = screenHeight();
    msg<void>(spring(), "showBanner");
    EXPECT_TRUE(md_global<bool>("isBanner"));
    // The clock has not moved since the message, so the presentation frame is the slide's starting
    // point, a full screen height above the top. The checks down to the wait describe what is set
    // up at once, before any of the slide has run.
    EXPECT_NEAR(window()->presentationFrame(now()).origin.y, -H, 1e-6);
    EXPECT_TRUE(window()->isUserInteractionEnabled());
    EXPECT_FALSE(view("grabbers")->isHidden());
    EXPECT_EQ(imageOf(view("grabs")), "grab_dragging@2x.png");
    EXPECT_FALSE(view("music")->isHidden());
    EXPECT_FALSE(view("container")->isHidden());
    EXPECT_DOUBLE_EQ(view("cover")->alpha(), 1.0);
    const CGSize m = view("music")->frame().size;
    // The icon copy is centred across and has a tenth of the spare height above it: on a screen
    // 480 high, a copy 60 high sits at y = 42.
    EXPECT_EQ(view("music")->frame().origin,
              CGPointMake((screenWidth() - m.width) * 0.5, (H - m.height) / 10));
    wait(0.6);
    // The controls sit at the bottom of the panel, the title block just above the play button.
    const double ch = view("container")->frame().size.height;
    EXPECT_DOUBLE_EQ(view("back")->frame().origin.y, ch - view("back")->frame().size.height - 20);
    EXPECT_DOUBLE_EQ(view("play")->frame().origin.y, ch - view("play")->frame().size.height - 10);
    EXPECT_DOUBLE_EQ(view("next")->frame().origin.y, ch - view("next")->frame().size.height - 20);
    EXPECT_DOUBLE_EQ(view("container1")->frame().origin.y,
                     view("play")->frame().origin.y - view("container1")->frame().size.height - 5);
    // The grab strip begins 20 points above the window's bottom edge, so it is on the screen
    // whenever at least that much of the window is.
    EXPECT_EQ(view("grabbers")->screenFrame().origin.y + 20, window()->frame().origin.y + H);
}

TEST_F(PanelJourney, PullEndingWhereItBeganOpensTheFullPanel) {
    showBanner();
    const CGPoint g = centerOf(view("grabs"));
    uikit::fingerDown(g);
    wait(kStep);
    // A move to the same point is enough to start the grab, with a travel of zero. Release then
    // has no direction to go by, and this pins that case to opening rather than hiding.
    uikit::fingerMove(g);
    wait(kStep);
    EXPECT_TRUE(md_global<bool>("isGrabbing"));
    uikit::fingerMove(g);
    wait(kStep);
    uikit::fingerUp();
    wait(0.55);
    EXPECT_EQ(window()->frame().origin.y, 0);
    EXPECT_TRUE(md_global<bool>("isBanner"));
    EXPECT_FALSE(md_global<bool>("isGrabbing"));
    EXPECT_EQ(imageOf(view("grabs")), "grab_done@2x.png");
    // The full layout: the title block under the artwork, the buttons under it.
    const double k = view("container1")->alpha() == 0 ? -45 : 0;
    const double c1 = bottomOf(view("art")) + 10;
    EXPECT_DOUBLE_EQ(view("container1")->frame().origin.y, c1);
    EXPECT_DOUBLE_EQ(view("play")->frame().origin.y, k + bottomOf(view("container1")) + 10);
    EXPECT_DOUBLE_EQ(view("back")->frame().origin.y, k + bottomOf(view("container1")) + 20);
    EXPECT_DOUBLE_EQ(view("next")->frame().origin.y, k + bottomOf(view("container1")) + 20);
}

TEST_F(PanelJourney, PullingFollowsTheFingerAndPastTheTopUntilRelease) {
    showBanner();
    const double startY = window()->frame().origin.y;
    const CGPoint g = centerOf(view("grabs"));
    const double playScreenY = view("play")->screenFrame().origin.y;
    uikit::fingerDown(g);
    wait(kStep);
    uikit::fingerMove({g.x, g.y + 40});
    wait(kStep);
    EXPECT_DOUBLE_EQ(window()->frame().origin.y, startY + 40);
    // The buttons keep their place on the screen while the window comes down.
    EXPECT_DOUBLE_EQ(view("play")->screenFrame().origin.y, playScreenY);
    // Further down than the full opening: the window goes below the top of the screen.
    const double past = -startY + 5;
    // The finger has to stay on the screen for this travel to be possible, which depends on the
    // grab handle's height and the screen size.
    ASSERT_LT(g.y + past, screenHeight());
    uikit::fingerMove({g.x, g.y + past});
    wait(kStep);
    EXPECT_DOUBLE_EQ(window()->frame().origin.y, 5);
    uikit::fingerUp();
    wait(0.55);
    EXPECT_EQ(window()->frame().origin.y, 0);
}

TEST_F(PanelJourney, OnTheFullPanelPullingDownStaysAtTheTopAndPullingUpHides) {
    showBanner();
    pullBannerOpen();
    ASSERT_EQ(window()->frame().origin.y, 0);
    // Kept to show that a downward pull on an open panel shifts neither the window nor the layout
    // inside it.
    const CGRect c1 = view("container1")->frame();
    const CGPoint g = centerOf(view("grabs"));
    uikit::fingerDown(g);
    wait(kStep);
    for (double dy : {2.0, 5.0, 8.0}) {
        uikit::fingerMove({g.x, g.y + dy});
        wait(kStep);
        EXPECT_EQ(window()->frame().origin.y, 0);
        EXPECT_EQ(view("container1")->frame(), c1);
    }
    // The 150 is measured from the touch point, so the 8 points pulled down just before do not
    // reduce it and the window lands at exactly -150.
    uikit::fingerMove({g.x, g.y - 150});
    wait(kStep);
    EXPECT_DOUBLE_EQ(window()->frame().origin.y, -150);
    uikit::fingerUp();
    // The flag drops on release, before the hiding animation has had any time to run.
    EXPECT_FALSE(md_global<bool>("isBanner"));
    wait(0.55);
    // A hidden banner does not stay above the screen: the window returns to its full-screen frame,
    // and what hides it is the hidden container and icon copy, the clear cover and the disabled
    // touches.
    EXPECT_EQ(window()->frame(), CGRectMake(0, 0, screenWidth(), screenHeight()));
    EXPECT_TRUE(view("container")->isHidden());
    EXPECT_TRUE(view("music")->isHidden());
    EXPECT_DOUBLE_EQ(view("cover")->alpha(), 0.0);
    EXPECT_FALSE(window()->isUserInteractionEnabled());
    EXPECT_FALSE(md_global<bool>("isGrabbing"));
}

TEST_F(PanelJourney, ShowBannerInTheTableLayoutFirstReturnsToTheNormalLayoutWithoutAnimation) {
    presentFromIcon();
    swipeLeftOnPanel();
    // Dismissing leaves `tabled` set, which is how the banner can be asked for while the panel is
    // still in the table layout.
    msg<void>(spring(), "dismisWithNoAction");
    wait(1.5);
    ASSERT_TRUE(md_global<bool>("tabled"));
    const float max = md_global<float>("max");
    const double W = screenWidth();
    // Both positions are read in the table layout, where they include the shift by `max` that the
    // return to the normal layout must take off again.
    const double playY = view("play")->frame().origin.y;
    const double c1Y = view("container1")->frame().origin.y;

    msg<void>(spring(), "showBanner");
    EXPECT_FALSE(md_global<bool>("tabled"));
    // A view that is being animated shows a presentation frame different from its final one.
    // Sampling both without advancing the clock proves these views jumped straight to their
    // places.
    const double t = now();
    for (const char* name : {"art", "tableView", "top", "bottom"})
        EXPECT_EQ(view(name)->presentationFrame(t), view(name)->frame()) << name << " is animated";
    EXPECT_DOUBLE_EQ(view("art")->frame().origin.x, view("container")->frame().size.width / 6);
    EXPECT_DOUBLE_EQ(view("tableView")->frame().origin.x, 1.5 * W);
    EXPECT_DOUBLE_EQ(view("top")->frame().origin.x, 1.5 * W);
    EXPECT_DOUBLE_EQ(view("bottom")->frame().origin.x, 1.5 * W);
    EXPECT_DOUBLE_EQ(view("play")->frame().origin.y, playY - max);
    EXPECT_DOUBLE_EQ(view("container1")->frame().origin.y, c1Y - max);
}

class AfterDismissBanner : public PanelJourney, public ::testing::WithParamInterface<bool> {};

// The banner leaves the panel in the full layout, lowered by `max` in the table layout,
// ready for the icon drag.
TEST_P(AfterDismissBanner, InnerLayoutIsTheFullLayout) {
    const bool table = GetParam();
    // Read before the banner rearranges anything, so these are the positions the icon drag starts
    // from.
    const CGRect launchPlay = view("play")->frame();
    const CGRect launchContainer1 = view("container1")->frame();
    showBanner();
    pullBannerOpen();
    if (table) swipeLeftOnPanel();
    ASSERT_EQ(md_global<bool>("tabled"), table);
    msg<void>(spring(), "dismissBanner");
    wait(0.55);
    const double m = table ? md_global<float>("max") : 0;
    // In the table layout `max` is added once, here. With artwork ending at 300 and `max` at 60
    // the block sits at 370, and the buttons below follow because they are measured from its
    // bottom edge.
    EXPECT_DOUBLE_EQ(view("container1")->frame().origin.y, bottomOf(view("art")) + 10 + m);
    const double k = view("container1")->alpha() == 0 ? -45 : 0;
    EXPECT_DOUBLE_EQ(view("play")->frame().origin.y, k + bottomOf(view("container1")) + 10);
    EXPECT_DOUBLE_EQ(view("back")->frame().origin.y, k + bottomOf(view("container1")) + 20);
    EXPECT_DOUBLE_EQ(view("next")->frame().origin.y, k + bottomOf(view("container1")) + 20);
    // The table layout is left out because there the block is lowered by `max` and can't match its
    // launch frame.
    if (!table) {
        EXPECT_RECT_NEAR(view("play")->frame(), launchPlay);
        EXPECT_RECT_NEAR(view("container1")->frame(), launchContainer1);
    }
    EXPECT_TRUE(view("container")->isHidden());
    EXPECT_FALSE(md_global<bool>("isGrabbing"));
}

INSTANTIATE_TEST_SUITE_P(Layout, AfterDismissBanner, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Table" : "Normal"); });

enum class Refusal { PanelUp, Disabled };
class ShowBannerRefused : public PanelJourney, public ::testing::WithParamInterface<Refusal> {};

// The request is made both ways, by the gesture event and by the direct message, and neither may
// get through.
TEST_P(ShowBannerRefused, DoesNothing) {
    if (GetParam() == Refusal::PanelUp)
        presentFromIcon();
    else
        md_global<bool>("enabled") = false;
    // The snapshots come after the refusing state is set up, so the moves made by presenting the
    // panel are not mistaken for the banner's.
    const CGRect w = window()->frame();
    const bool grabbersHidden = view("grabbers")->isHidden();
    const CGRect m = view("music")->frame();
    springboard::Host::shared().sendActivatorEvent(MELODECK_LISTENER_NAME);
    msg<void>(spring(), "showBanner");
    // Longer than the banner's slide, so a banner that started late would be caught too.
    wait(0.6);
    EXPECT_FALSE(md_global<bool>("isBanner"));
    EXPECT_EQ(window()->frame(), w);
    EXPECT_EQ(view("grabbers")->isHidden(), grabbersHidden);
    EXPECT_EQ(view("music")->frame(), m);
}

INSTANTIATE_TEST_SUITE_P(Banner, ShowBannerRefused, ::testing::Values(Refusal::PanelUp, Refusal::Disabled),
                         [](const auto& info) {
                             return std::string(info.param == Refusal::PanelUp ? "WhilePanelIsUp"
                                                                               : "WhileDisabled");
                         });

TEST_F(PanelJourney, AnotherGestureEventRestartsTheBannerFromAboveTheScreen) {
    auto& sb = springboard::Host::shared();
    sb.sendActivatorEvent(MELODECK_LISTENER_NAME);
    wait(0.6);
    ASSERT_TRUE(md_global<bool>("isBanner"));
    const double shown = window()->frame().origin.y;
    // The halfway check below needs room between the start and the resting place.
    ASSERT_GT(shown, -screenHeight());
    sb.sendActivatorEvent(MELODECK_LISTENER_NAME);
    // The second event starts again from above the screen instead of carrying on from the resting
    // place.
    EXPECT_NEAR(window()->presentationFrame(now()).origin.y, -screenHeight(), 1e-6);
    // This falls inside the slide, so the window must be strictly between its two ends. The
    // further 0.3 makes 0.55 in all, enough for it to settle at the same height as the first time.
    wait(0.25);
    const double halfway = window()->presentationFrame(now()).origin.y;
    EXPECT_GT(halfway, -screenHeight());
    EXPECT_LT(halfway, shown);
    wait(0.3);
    EXPECT_EQ(window()->frame().origin.y, shown);
    EXPECT_TRUE(md_global<bool>("isBanner"));
}

// A banner asked for again while the last one is still leaving stays up.
TEST_F(PanelJourney, BannerShownWhileTheLastOneLeavesStaysUp) {
    showBanner();
    const double shown = window()->frame().origin.y;
    msg<void>(spring(), "dismissBanner");
    // The dismissal is still running at this point, so its ending is due after the new banner has
    // been asked for.
    wait(0.2);
    msg<void>(spring(), "showBanner");
    // Long enough for both animations to end. The checks that follow cover the state a finished
    // dismissal changes: the flag, the touches, the container, the icon copy and the cover.
    wait(1.0);
    EXPECT_TRUE(md_global<bool>("isBanner"));
    EXPECT_EQ(window()->frame().origin.y, shown);
    EXPECT_TRUE(window()->isUserInteractionEnabled());
    EXPECT_FALSE(view("container")->isHidden());
    EXPECT_FALSE(view("music")->isHidden());
    EXPECT_DOUBLE_EQ(view("cover")->alpha(), 1.0);
}

}  // namespace

namespace {

// Apex on: the Music icon takes no drag, but the gesture's banner still carries its copy.
class ApexBanner : public ::testing::Test {
protected:
    // The preferences file has to be in place when the fixture is built, so `apex` goes in through
    // the options and not by changing a global later.
    static springboard::FixtureOptions options() {
        springboard::FixtureOptions o;
        o.files.push_back({md_test_preferencesPath(),
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                           "  <key>enable</key>\n  <true/>\n  <key>apex</key>\n  <true/>\n"
                           "  <key>checked</key>\n  <false/>\n</dict>\n</plist>\n"});
        return o;
    }
    springboard::Fixture fixture_{options()};
};

TEST_F(ApexBanner, TheBannerCarriesACopyOfTheMusicIcon) {
    // This fixture has no SetUp, so the test itself checks the library and waits for the launch to
    // settle before reading the icon.
    ASSERT_TRUE(mdtest::libraryLoaded());
    wait(0.2);
    ASSERT_NE(icon(), nullptr);
    EXPECT_FALSE(md_global<bool>("added")) << "no drag on the icon under Apex";
    showBanner();
    // The same assertion inside showBanner ends only that helper, so it is repeated to stop the
    // test itself.
    ASSERT_TRUE(md_global<bool>("isBanner"));
    UIView* copy = view("music");
    EXPECT_FALSE(copy->isHidden());
    EXPECT_EQ(copy->frame().size, iconFrame().size);
    // Must pass before the first subview is taken by index.
    ASSERT_EQ(copy->subviews().size(), 1u);
    auto* image = dynamic_cast<UIImageView*>(copy->subviews()[0]);
    ASSERT_NE(image, nullptr);
    EXPECT_GT(image->frame().size.width, 0);
    EXPECT_NE(image->image(), nullptr);
}

}  // namespace
