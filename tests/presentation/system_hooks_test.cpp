// The home screen's own events while the panel or the banner shows.
#include "platform/substrate/substrate.h"
#include "tests/presentation/Journey.h"

namespace {

using namespace journey;

// Watches the panel's dismissal from outside: what the home screen had done by the time
// it was asked for.
struct DismissSpy {
    // The state is static because the replacement is a plain function that gets just self and the
    // selector.
    static inline int calls = 0;
    // displayOnAtCall starts at the value the lock test rejects, so that test cannot pass without
    // a call. bannerShownAtCall starts at the value its test expects, so that check has meaning
    // only beside the check that calls is 1.
    static inline bool displayOnAtCall = true, bannerShownAtCall = false,
                       notificationCenterOpenAtCall = false;
    // Filled in by the hook call in install(); dismis() forwards through it.
    static inline Slot<void(NSObject*, SEL)> original;
    static void dismis(NSObject* self, SEL cmd) {
        auto& sb = springboard::Host::shared();
        ++calls;
        displayOnAtCall = sb.displayOn();
        bannerShownAtCall = sb.systemBannerShown();
        notificationCenterOpenAtCall = sb.notificationCenterOpen();
        // Forwarded last, so that the host's state is read before the dismissal can change it. The
        // real dismissal still runs, which lets the tests go on to check gone().
        original(self, cmd);
    }
    // Replaces the method on the class of spring(). Tests that bring something up install it
    // afterwards, so that calls made on the way up are not counted.
    static void install() {
        MSHookMessageEx(object_getClass(spring()), sel_registerName("dismisWithNoAction"),
                        &DismissSpy::dismis, &original);
    }
};

enum class Showing { Panel, Banner };
std::string showingName(Showing s) { return s == Showing::Panel ? "Panel" : "Banner"; }

void bringUp(Showing s) {
    if (s == Showing::Panel)
        presentFromIcon();
    else
        showBanner();
}

// Flag and view are both checked because they change at different times: on a dismissal the
// panel's isShow is still true when its container is already hidden, and a banner's isBanner can
// fall while its container is still on the way out.
bool gone(Showing s) {
    return s == Showing::Panel ? !md_global<bool>("isShow") && view("music")->isHidden()
                               : !md_global<bool>("isBanner") && view("container")->isHidden();
}

// The parameter pairs what is showing with whether Home is pressed twice.
class HomeButton : public PanelJourney, public ::testing::WithParamInterface<std::tuple<Showing, bool>> {};

// The press is consumed while something shows; the next one reaches the home screen.
TEST_P(HomeButton, DismissesAndDoesNotReachTheHomeScreen) {
    auto& sb = springboard::Host::shared();
    const auto [showing, twice] = GetParam();
    bringUp(showing);
    sb.setEditing(true);  // the home screen's own press would leave editing mode
    DismissSpy::install();
    // A double press must also lead to exactly one dismissal.
    twice ? sb.pressHomeTwice() : sb.pressHome();
    EXPECT_EQ(DismissSpy::calls, 1);
    EXPECT_TRUE(sb.editing());
    wait(1.5);
    EXPECT_TRUE(gone(showing));

    // With nothing showing any more, the press ends editing mode and the count stays at 1, so the
    // hook has gone back to passing presses on.
    sb.pressHome();
    EXPECT_FALSE(sb.editing());
    EXPECT_EQ(DismissSpy::calls, 1);
}

// Two things showing times two kinds of press makes four cases, with names such as
// PanelPressedTwice.
INSTANTIATE_TEST_SUITE_P(Hooks, HomeButton,
                         ::testing::Combine(::testing::Values(Showing::Panel, Showing::Banner),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return showingName(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "PressedTwice" : "PressedOnce");
                         });

TEST_F(PanelJourney, LockingWithThePanelUpTurnsTheDisplayOffFirstThenDismisses) {
    auto& sb = springboard::Host::shared();
    presentFromIcon();
    DismissSpy::install();
    sb.lock();
    EXPECT_EQ(DismissSpy::calls, 1);
    // The display was already off when the dismissal was asked for, which proves the order: the
    // host's own work first, the dismissal second.
    EXPECT_FALSE(DismissSpy::displayOnAtCall);
    EXPECT_TRUE(sb.locked());
    wait(1.5);
    EXPECT_TRUE(gone(Showing::Panel));
}

TEST_F(PanelJourney, UnlockingWithTheBannerUpDismissesIt) {
    auto& sb = springboard::Host::shared();
    // Locking comes before the banner and the spy, so the one call counted below can come from the
    // unlock alone.
    sb.lock();
    showBanner();
    DismissSpy::install();
    sb.unlock();
    EXPECT_EQ(DismissSpy::calls, 1);
    EXPECT_FALSE(sb.locked());
    // Enough for a banner; the panel's three-step dismissal takes 1.4 s, hence the 1.5 s waits
    // elsewhere.
    wait(0.6);
    EXPECT_TRUE(gone(Showing::Banner));
}

class IncomingEvent : public PanelJourney, public ::testing::WithParamInterface<Showing> {};

TEST_P(IncomingEvent, SystemBannerStartsTheDismissalThenShowsAsUsual) {
    auto& sb = springboard::Host::shared();
    bringUp(GetParam());
    DismissSpy::install();
    sb.showSystemBanner();
    EXPECT_EQ(DismissSpy::calls, 1);
    // The reverse of the lock order: the dismissal is asked for while the system banner is not up
    // yet, and the host shows it afterwards.
    EXPECT_FALSE(DismissSpy::bannerShownAtCall);
    EXPECT_TRUE(sb.systemBannerShown());
    wait(1.5);
    EXPECT_TRUE(gone(GetParam()));
}

TEST_P(IncomingEvent, NotificationCentreOpensFirstThenDismisses) {
    auto& sb = springboard::Host::shared();
    bringUp(GetParam());
    DismissSpy::install();
    sb.openNotificationCenter();
    EXPECT_EQ(DismissSpy::calls, 1);
    EXPECT_TRUE(sb.notificationCenterOpen());
    wait(1.5);
    EXPECT_TRUE(gone(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Hooks, IncomingEvent, ::testing::Values(Showing::Panel, Showing::Banner),
                         [](const auto& info) { return showingName(info.param); });

TEST_F(PanelJourney, WithNothingShowingTheEventsAreTheHomeScreensOwn) {
    auto& sb = springboard::Host::shared();
    DismissSpy::install();
    // Opened first so that the Home press has a visible effect, closing it. Each event here is
    // checked through the host state it changes.
    sb.openControlCenter();
    EXPECT_TRUE(sb.controlCenterOpen());
    sb.pressHome();
    EXPECT_FALSE(sb.controlCenterOpen());
    sb.showSystemBanner();
    EXPECT_TRUE(sb.systemBannerShown());
    sb.openNotificationCenter();
    EXPECT_TRUE(sb.notificationCenterOpen());
    sb.lock();
    EXPECT_TRUE(sb.locked());
    sb.unlock();
    EXPECT_FALSE(sb.locked());
    EXPECT_EQ(DismissSpy::calls, 0);
}

TEST_F(PanelJourney, ControlCentreOverThePanelIsClosedAtOnceAndThePanelStays) {
    auto& sb = springboard::Host::shared();
    presentFromIcon();
    sb.openControlCenter();
    EXPECT_FALSE(sb.controlCenterOpen());
    // Longer than a full dismissal, so one started by the control centre would have ended and
    // cleared isShow.
    wait(2);
    EXPECT_TRUE(md_global<bool>("isShow"));
    EXPECT_FALSE(view("container")->isHidden());
    EXPECT_FALSE(view("music")->isHidden());
}

TEST_F(PanelJourney, ControlCentreOverAFullyPulledBannerHidesTheBanner) {
    auto& sb = springboard::Host::shared();
    showBanner();
    pullBannerOpen();
    // A window at y 0 is what separates a fully pulled banner from a partly shown one, and the
    // control centre is treated differently in the two cases.
    ASSERT_EQ(window()->frame().origin.y, 0);
    sb.openControlCenter();
    EXPECT_FALSE(sb.controlCenterOpen());
    // The flag falls at once, while the view needs the wait below before gone() can hold.
    EXPECT_FALSE(md_global<bool>("isBanner"));
    wait(0.6);
    EXPECT_TRUE(gone(Showing::Banner));
}

TEST_F(PanelJourney, ControlCentreOverAPartlyShownBannerLeavesTheBannerAlone) {
    auto& sb = springboard::Host::shared();
    showBanner();
    // Kept to show that the banner has not moved by a point after the control centre opens over
    // it.
    const CGRect w = window()->frame();
    ASSERT_NE(w.origin.y, 0);
    sb.openControlCenter();
    EXPECT_TRUE(sb.controlCenterOpen());
    wait(0.6);
    EXPECT_TRUE(md_global<bool>("isBanner"));
    EXPECT_EQ(window()->frame(), w);
    EXPECT_FALSE(view("container")->isHidden());
    EXPECT_DOUBLE_EQ(view("cover")->alpha(), 1.0);
}

}  // namespace
