/*
 * Builds the windows that lie over the home screen and shows, hides and animates them. The build
 * methods create each window and keep pointers to the parts that change later, so they must run
 * before the methods that show or fill them. Window levels settle what covers what: app, switcher,
 * lock screen, status bar, notification centre, control centre, banner, volume HUD and, on top,
 * the black display-off window. Closing a surface goes through noteDismissed, which keeps the time
 * and manner of its last dismissal. Flags and timer tokens let a late callback see that its
 * surface has been opened again.
 */
#include "device/springboard/Home.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "device/springboard/HomeViews.h"

namespace springboard {

namespace {

// Works in minutes since midnight on either clock and formats them for a twelve-hour face;
// withPeriod adds AM or PM, which the status bar wants and the lock screen does not.
std::string clockText(bool withPeriod) {
    int minutes;
    if (NSRunLoop::mainRunLoop()->clock() == NSRunLoop::Clock::Virtual) {
        // A fixed morning on the virtual clock, so that every run shows the same time.
        minutes = 9 * 60 + 41 + int(NSRunLoop::mainRunLoop()->now() / 60);
    } else {
        time_t t = time(nullptr);
        tm local{};
        localtime_r(&t, &local);
        minutes = local.tm_hour * 60 + local.tm_min;
    }
    // A long virtual run can pass midnight: 15 hours in, 581 + 900 = 1481 wraps to 41, hour 0,
    // which is shown as 12:41 AM.
    minutes %= 24 * 60;
    int h = minutes / 60 % 12;
    char buf[32];
    snprintf(buf, sizeof buf, "%d:%02d%s", h == 0 ? 12 : h, minutes % 60,
             withPeriod ? (minutes < 12 * 60 ? " AM" : " PM") : "");
    return buf;
}

}  // namespace

// The status bar, over every app; it lets touches through.
void Home::buildStatusBar() {
    const double W = layout.width;
    statusBar =
        window(CGRectMake(0, 0, W, Layout::kStatusBar), UIWindowLevelStatusBar, UIColor::clearColor());
    statusBar->setUserInteractionEnabled(false);
    statusBar->addSubview(label(CGRectMake(6, 0, 44, 20), "\u25cf\u25cf\u25cf\u25cf\u25cb", 8,
                                UIColor::whiteColor(), NSTextAlignmentLeft));
    statusBar->addSubview(
        label(CGRectMake(46, 0, 80, 20), "Carrier", 12, UIColor::whiteColor(), NSTextAlignmentLeft));
    // Kept in a field because updateClock rewrites its text; the other labels here stay as built.
    clock = label(CGRectMake(0, 0, W, 20), clockText(true), 12, UIColor::whiteColor(), NSTextAlignmentCenter,
                  true);
    statusBar->addSubview(clock);
    statusBar->addSubview(
        label(CGRectMake(W - 80, 0, 44, 20), "100%", 12, UIColor::whiteColor(), NSTextAlignmentRight));
    // The outline is 24 by 10 and the fill 20 by 6, so a margin of 2 is left on every side and the
    // battery looks full.
    UIView* battery = plainView(CGRectMake(W - 32, 6, 24, 10), UIColor::clearColor());
    battery->layer()->setBorderWidth(1);
    battery->layer()->setBorderColor(UIColor::whiteColor()->CGColor());
    battery->layer()->setCornerRadius(2);
    battery->addSubview(plainView(CGRectMake(2, 2, 20, 6), UIColor::whiteColor()));
    statusBar->addSubview(battery);
}

// An app in front: a plain screen with a bar in its colour, its icon and its name.
void Home::buildAppScreen() {
    const double W = layout.width, H = layout.height;
    const CGRect screen = CGRectMake(0, 0, W, H);
    appWindow = window(screen, UIWindowLevelNormal + 1, UIColor::whiteColor());
    // The bar is 64 high and the title takes the lower 44, leaving the top 20 for the status bar's
    // text. Title, name, icon and bar colour are placeholders until activate fills them in, so one
    // window serves whichever app is in front.
    appBar = plainView(CGRectMake(0, 0, W, 64), UIColor::grayColor());
    appTitle = label(CGRectMake(0, 20, W, 44), "", 17, UIColor::whiteColor(), NSTextAlignmentCenter, true);
    appBar->addSubview(appTitle);
    appWindow->addSubview(appBar);
    appIcon = new UIImageView(CGRectMake(W / 2 - 45, H / 2 - 120, 90, 90));
    appWindow->addSubview(appIcon);
    appName = label(CGRectMake(0, H / 2 - 20, W, 40), "", 30, UIColor::colorWithWhite(0.1, 1),
                    NSTextAlignmentCenter, true);
    appWindow->addSubview(appName);
    appWindow->addSubview(label(CGRectMake(0, H / 2 + 26, W, 20), "Press Home to return", 13,
                                UIColor::colorWithWhite(0.55, 1)));
}

// The app switcher of a double press.
void Home::buildSwitcher() {
    const double W = layout.width, H = layout.height;
    const CGRect screen = CGRectMake(0, 0, W, H);
    switcherWindow = window(screen, UIWindowLevelNormal + 2, UIColor::colorWithRed(0.1, 0.1, 0.12, 0.96));
    // A holder for the cards alone, so that showSwitcher can empty and refill it without touching
    // the window.
    switcherCards = new UIView(screen);
    switcherWindow->addSubview(switcherCards);
}

// The lock screen, under the status bar.
void Home::buildLockScreen() {
    const double W = layout.width, H = layout.height;
    const CGRect screen = CGRectMake(0, 0, W, H);
    // One level below the status bar, so the lock screen covers the app and the switcher while the
    // bar stays readable above it.
    lockWindow = window(screen, UIWindowLevelStatusBar - 1, UIColor::blackColor());
    auto* lockBackground = new UIImageView(screen);
    lockBackground->setContentMode(UIViewContentModeScaleAspectFill);
    // The wallpaper view must exist by now, as its image is borrowed here. At 0.7 alpha over the
    // black window the picture is dimmed, which helps the white text stand out.
    lockBackground->setImage(wallpaper->image());
    lockBackground->setAlpha(0.7);
    lockWindow->addSubview(lockBackground);
    lockTime = label(CGRectMake(0, 50, W, 90), clockText(false), 80, UIColor::whiteColor());
    lockTime->setFont(UIFont::fontWithName("HelveticaNeue-UltraLight", 80));
    lockWindow->addSubview(lockTime);
    lockDate = label(CGRectMake(0, 140, W, 24), "Tuesday, May 14", 18, UIColor::whiteColor());
    lockWindow->addSubview(lockDate);
    lockWindow->addSubview(
        label(CGRectMake(0, H - 110, W, 30), "slide to unlock", 22, UIColor::colorWithWhite(1, 0.85)));
    lockWindow->addSubview(
        label(CGRectMake(W / 2 + 86, H - 110, 20, 30), "\u203a", 22, UIColor::colorWithWhite(1, 0.85)));
    // The recogniser sits on the whole window, so a drag may begin anywhere on it and not just on
    // the words.
    lockWindow->addGestureRecognizer(
        new UIPanGestureRecognizer(SBLockScreenViewController::shared(), "_slideToUnlock:"));
}

// The notification centre: a dark sheet from the top.
void Home::buildNotificationCentre() {
    const double W = layout.width, H = layout.height;
    const CGRect screen = CGRectMake(0, 0, W, H);
    ncWindow = window(screen, UIWindowLevelStatusBar + 10, UIColor::colorWithRed(0.08, 0.08, 0.1, 0.94));
    ncWindow->addSubview(
        label(CGRectMake(0, 26, W, 24), "Today", 17, UIColor::whiteColor(), NSTextAlignmentCenter, true));
    ncDate = label(CGRectMake(16, 70, W - 32, 36), "Tuesday, May 14th", 28, UIColor::whiteColor(),
                   NSTextAlignmentLeft);
    ncWindow->addSubview(ncDate);
    ncWindow->addSubview(label(CGRectMake(16, 112, W - 32, 40), "No Events", 15,
                               UIColor::colorWithWhite(1, 0.6), NSTextAlignmentLeft));
    // The grabber is a clear strip 44 high around a handle only 5 high, which gives a finger a
    // much larger target than what is drawn.
    UIView* grabber = plainView(CGRectMake(0, H - 44, W, 44), UIColor::clearColor());
    UIView* handle = plainView(CGRectMake(W / 2 - 18, 20, 36, 5), UIColor::colorWithWhite(1, 0.5));
    handle->layer()->setCornerRadius(2.5);
    grabber->addSubview(handle);
    grabber->addGestureRecognizer(
        new UITapGestureRecognizer(SBNotificationCenterViewController::shared(), "_grabberTapped:"));
    ncWindow->addSubview(grabber);
}

// The control centre: a light sheet from the bottom over a dimmed screen.
void Home::buildControlCentre() {
    const double W = layout.width, H = layout.height;
    const CGRect screen = CGRectMake(0, 0, W, H);
    // The sheet is at most 340 high and takes 62% of a short screen: at H = 480 it is 297.6, at H
    // = 568 the cap of 340 applies. showControlCenter reads this height back from the sheet's
    // frame.
    const double sheetH = std::min(340.0, H * 0.62);
    ccWindow = window(screen, UIWindowLevelStatusBar + 20, UIColor::clearColor());
    UIView* ccDimmer = plainView(CGRectMake(0, 0, W, H), UIColor::colorWithWhite(0, 0.25));
    // The dimmer goes in before the sheet and so lies beneath it: taps beside the sheet reach the
    // dimmer, those on the sheet do not.
    ccDimmer->addGestureRecognizer(
        new UITapGestureRecognizer(SBControlCenterController::shared(), "_dimmerTapped:"));
    ccWindow->addSubview(ccDimmer);
    ccSheet = new SBControlCenterContainerView(CGRectMake(0, H - sheetH, W, sheetH));
    ccSheet->setBackgroundColor(UIColor::colorWithRed(0.95, 0.95, 0.96, 0.95));
    UIView* ccHandle = plainView(CGRectMake(W / 2 - 18, 8, 36, 5), UIColor::colorWithWhite(0.5, 0.6));
    ccHandle->layer()->setCornerRadius(2.5);
    ccSheet->addSubview(ccHandle);
    const char* toggles[] = {"\u2708", "W", "B", "\u263e", "R"};
    // Spreads five circles 44 wide between margins of 24. With W = 320 the step is (320 - 48 - 44)
    // / 4 = 57, so the last one starts at 252 and ends at 296, 24 short of the edge.
    double step = (W - 2 * 24 - 44) / 4;
    for (int i = 0; i < 5; ++i) {
        UIView* t = plainView(CGRectMake(24 + i * step, 26, 44, 44), UIColor::colorWithWhite(0.78, 1));
        t->layer()->setCornerRadius(22);
        // Tags 100 to 104, left to right, tell the toggles apart, since all five share one action.
        t->setTag(100 + i);
        t->addSubview(label(CGRectMake(0, 0, 44, 44), toggles[i], 18, UIColor::colorWithWhite(0.2, 1),
                            NSTextAlignmentCenter, true));
        t->addGestureRecognizer(
            new UITapGestureRecognizer(SBControlCenterController::shared(), "_toggleTapped:"));
        ccSheet->addSubview(t);
    }
    UIView* track = plainView(CGRectMake(30, 96, W - 60, 3), UIColor::colorWithWhite(0.6, 1));
    track->layer()->setCornerRadius(1.5);
    ccSheet->addSubview(track);
    // The knob's centre lies 60% along the track; taking off its radius of 10 gives the left edge.
    // With W = 320 that is 30 + 156 - 10 = 176.
    UIView* knob = plainView(CGRectMake(30 + (W - 60) * 0.6 - 10, 87, 20, 20), UIColor::whiteColor());
    knob->layer()->setCornerRadius(10);
    knob->layer()->setBorderWidth(0.5);
    knob->layer()->setBorderColor(UIColor::colorWithWhite(0.6, 1)->CGColor());
    ccSheet->addSubview(knob);
    auto* playPause = new UIButton(CGRectMake(W / 2 - 30, 120, 60, 40));
    playPause->setTitle(NSSTR("\u25b6\u2759\u2759"), UIControlStateNormal);
    playPause->addTarget(SBControlCenterController::shared(),
                         "_playPauseTapped:", UIControlEventTouchUpInside);
    ccSheet->addSubview(playPause);
    ccWindow->addSubview(ccSheet);
}

// A system banner: a dark strip at the top.
void Home::buildSystemBanner() {
    const double W = layout.width;
    bannerWindow =
        window(CGRectMake(0, 0, W, 64), UIWindowLevelStatusBar + 30, UIColor::colorWithWhite(0.04, 0.94));
    // The text starts at 20, below the status bar's strip, and has 40 points for its two lines.
    bannerLabel = label(CGRectMake(12, 20, W - 24, 40), "", 13, UIColor::whiteColor(), NSTextAlignmentLeft);
    bannerLabel->setNumberOfLines(2);
    bannerWindow->addSubview(bannerLabel);
    bannerWindow->addGestureRecognizer(
        new UITapGestureRecognizer(SBBannerController::shared(), "_bannerTapped:"));
}

// The volume HUD: a light square in the middle of the screen, a speaker over sixteen marks.
void Home::buildVolumeHUD() {
    const double W = layout.width, H = layout.height, side = 150;
    volumeWindow = window(CGRectMake((W - side) / 2, (H - side) / 2, side, side), UIWindowLevelStatusBar + 40,
                          UIColor::colorWithWhite(0.92, 0.94));
    volumeWindow->setUserInteractionEnabled(false);
    volumeWindow->layer()->setCornerRadius(12);
    volumeWindow->addSubview(
        label(CGRectMake(0, 24, side, 60), "\u25c2)))", 40, UIColor::colorWithWhite(0.2, 1)));
    volumeWindow->addSubview(
        label(CGRectMake(0, 88, side, 20), "Volume", 14, UIColor::colorWithWhite(0.2, 1)));
    // Centres the row: 16 marks of 6 and 15 gaps of 1.5 take 118.5 of the 150, which leaves 15.75
    // on either side.
    const double markW = 6, gap = 1.5, left = (side - 16 * markW - 15 * gap) / 2;
    for (int i = 0; i < 16; ++i) {
        // The marks get no colour here; showVolumeHUD paints all of them each time. It also takes
        // their number from this list, so building twice would leave 32 marks.
        volumeSteps.push_back(plainView(CGRectMake(left + i * (markW + gap), 122, markW, 6), nullptr));
        volumeWindow->addSubview(volumeSteps.back());
    }
}

// Shown for a second after the last press, then faded out.
void Home::showVolumeHUD(double level) {
    if (displayOff) return;
    // Rounds to the nearest mark: a level of 0.5 lights 8, and one under 1/32 lights none.
    const long lit = std::lround(level * 16);
    for (long i = 0; i < long(volumeSteps.size()); ++i)
        volumeSteps[size_t(i)]->setBackgroundColor(UIColor::colorWithWhite(i < lit ? 0.2 : 0.75, 1));
    auto* loop = NSRunLoop::mainRunLoop();
    // Each press restarts the second of waiting; without the cancel, the timer of an earlier press
    // would start the fade too soon.
    if (volumeToken) loop->cancel(volumeToken);
    volumeWindow->setHidden(false);
    volumeWindow->setAlpha(1);
    volumeToken = loop->performAfter(1.0, [this] {
        // Zero means that no timer is waiting. It is cleared before the fade so that the end of
        // the fade can tell whether another press came meanwhile.
        volumeToken = 0;
        UIView::animateWithDuration(
            0.3, [this] { volumeWindow->setAlpha(0); },
            [this](bool) {
                // A press during the fade has set a new token, and hiding now would take away the
                // HUD it just brought back.
                if (!volumeToken) hideVolumeHUD();
            });
    });
}

// Ends the HUD at once, whether it is waiting or fading. The timer is cancelled too, so it cannot
// start a fade on a hidden window.
void Home::hideVolumeHUD() {
    if (volumeToken) NSRunLoop::mainRunLoop()->cancel(volumeToken);
    volumeToken = 0;
    volumeWindow->setHidden(true);
}

// The display turned off: black over everything, touches go nowhere.
void Home::buildDisplayOff() {
    const double W = layout.width, H = layout.height;
    const CGRect screen = CGRectMake(0, 0, W, H);
    // Far above the volume HUD, the next highest at 40 over the status bar, so it covers the other
    // windows without their being hidden.
    offWindow = window(screen, 1e6, UIColor::blackColor());
}

// Each call books the next one, so one call starts an endless chain and a second would run another
// beside it. On the virtual clock at 130 seconds the wait is 60 - 10 = 50, which lands on the full
// minute at 180.
void Home::tickClock() {
    updateClock();
    auto* loop = NSRunLoop::mainRunLoop();
    // The virtual clock only needs the minute; the real one is checked every second.
    double next = loop->clock() == NSRunLoop::Clock::Virtual ? 60 - std::fmod(loop->now(), 60.0) : 1.0;
    loop->performAfter(next, [this] { tickClock(); });
}

// Keeps one entry per surface name: a later dismissal overwrites the earlier one, so the list
// grows only with new names.
void Home::noteDismissed(const std::string& surface, bool animated) {
    Dismissal d{NSRunLoop::mainRunLoop()->now(), animated};
    for (auto& [name, last] : dismissals)
        if (name == surface) {
            last = d;
            return;
        }
    dismissals.emplace_back(surface, d);
}

void Home::activate(SBApplication* a) {
    if (!a) return;
    closeFolderView();
    // Notes a dismissal only if the switcher was open, so starting an app from the home screen
    // records none.
    showSwitcher(false);
    front = a;
    // Removing the app before putting it first keeps the list free of duplicates, with the latest
    // app at the front; showSwitcher relies on that order.
    std::erase(recent, a);
    recent.insert(recent.begin(), a);
    appName->setText(NSString::with(a->displayName));
    appTitle->setText(NSString::with(a->displayName));
    SBIcon* icon = model()->iconFor(a->bundleIdentifier);
    // Without an icon, or when no colour can be had from it, the bar falls back to mid grey.
    art::RGB c = footColour(icon ? icon->image : nullptr).value_or(art::RGB{0.5, 0.5, 0.5});
    // A light app colour would hide the white status bar text: darken it.
    double k = std::min(1.0, 0.55 / std::max(0.01, 0.3 * c.r + 0.59 * c.g + 0.11 * c.b));
    // One factor scales all three channels, so the hue stays. White has brightness 1 and is scaled
    // by 0.55; mid grey would get 1.1 and is capped at 1, unchanged. The floor of 0.01 keeps black
    // from dividing by zero.
    appBar->setBackgroundColor(UIColor::colorWithRed(c.r * k, c.g * k, c.b * k, 1));
    appIcon->setImage(icon ? icon->image : nullptr);
    appWindow->setHidden(false);
    appWindow->setAlpha(0);
    UIView::animateWithDuration(0.3, [this] { appWindow->setAlpha(1); });
}

// The app stays in the recent list, so the switcher still offers it.
void Home::returnHome() {
    if (!front) return;
    front = nullptr;
    appWindow->setHidden(true);
}

void Home::showNotificationCenter(bool on) {
    const double H = layout.height;
    ncOpen = on;
    if (on) {
        ncWindow->setHidden(false);
        // A sheet already in place is left alone, so asking again while it is open does not replay
        // the slide.
        if (ncWindow->frame().origin.y != 0) {
            ncWindow->setFrame(CGRectMake(0, -H, layout.width, H));
            UIView::animateWithDuration(
                0.3, [this] { ncWindow->setFrame(CGRectMake(0, 0, layout.width, layout.height)); });
        }
        return;
    }
    // Closing what is already hidden must not count as a dismissal.
    if (ncWindow->isHidden()) return;
    noteDismissed("notificationCenter", true);
    UIView::animateWithDuration(
        0.3, [this, H] { ncWindow->setFrame(CGRectMake(0, -H, layout.width, H)); },
        [this](bool) {
            // If the sheet was opened again while sliding out, ncOpen is true and the window must
            // stay visible.
            if (!ncOpen) ncWindow->setHidden(true);
        });
}

void Home::showControlCenter(bool on, bool animated) {
    // Only the sheet's position changes in the slides, never its size, so the height can be read
    // from its frame even halfway through.
    const double W = layout.width, H = layout.height, sheetH = ccSheet->frame().size.height;
    ccOpen = on;
    CGRect shown = CGRectMake(0, H - sheetH, W, sheetH), below = CGRectMake(0, H, W, sheetH);
    if (on) {
        ccWindow->setHidden(false);
        if (animated) {
            ccSheet->setFrame(below);
            UIView::animateWithDuration(0.3, [this, shown] { ccSheet->setFrame(shown); });
        } else {
            ccSheet->setFrame(shown);
        }
        return;
    }
    if (ccWindow->isHidden()) return;
    noteDismissed("controlCenter", animated);
    if (!animated) {
        ccWindow->setHidden(true);
        // The sheet goes back to its open position while out of sight; the animated path ends in
        // the same state.
        ccSheet->setFrame(shown);
        return;
    }
    UIView::animateWithDuration(
        0.3, [this, below] { ccSheet->setFrame(below); },
        [this, shown](bool) {
            // Opened again during the slide: the end of the old animation must neither hide the
            // window nor move the sheet.
            if (ccOpen) return;
            ccWindow->setHidden(true);
            ccSheet->setFrame(shown);
        });
}

void Home::showSwitcher(bool on) {
    // Checked before the flag is overwritten, so that only a switcher that was really open is
    // noted.
    if (switcher && !on) noteDismissed("switcher", false);
    switcher = on;
    switcherWindow->setHidden(!on);
    if (!on) return;
    // Walks a copy of the list, because removing a view changes the subviews being gone through.
    for (UIView* v : std::vector<UIView*>(switcherCards->subviews())) v->removeFromSuperview();
    // The home screen first, then the recent apps, as cards side by side.
    const double W = layout.width, H = layout.height;
    const double cw = W * 0.5, ch = H * 0.5, gap = 20;
    // At most four cards: the home screen and three apps. Card i shows recent[i - 1] and carries i
    // as its tag, with 0 for home. At W = 320 a card is 160 wide, so they start at 80, 260, 440
    // and 620, and those from 440 on lie beyond the right edge.
    for (size_t i = 0; i <= std::min<size_t>(recent.size(), 3); ++i) {
        std::string name = i == 0 ? "Home" : recent[i - 1]->displayName;
        UIView* card = plainView(CGRectMake(W / 2 - cw / 2 + i * (cw + gap), H * 0.2, cw, ch),
                                 i == 0 ? wallpaperColor : UIColor::whiteColor());
        card->layer()->setCornerRadius(6);
        card->setTag(long(i));
        card->addSubview(label(CGRectMake(0, ch / 2 - 12, cw, 24), name, 15,
                               i == 0 ? UIColor::whiteColor() : UIColor::colorWithWhite(0.1, 1),
                               NSTextAlignmentCenter, true));
        card->addGestureRecognizer(
            new UITapGestureRecognizer(SBUIController::shared(), "_switcherCardTapped:"));
        switcherCards->addSubview(card);
    }
}

void Home::presentBanner(const std::string& text) {
    auto* loop = NSRunLoop::mainRunLoop();
    // A new banner takes over the window from the old one; the old timer must go, or it would hide
    // the new text before its five seconds are up.
    if (bannerToken) loop->cancel(bannerToken);
    bannerText = text;
    bannerLabel->setText(NSString::with(text));
    bannerWindow->setHidden(false);
    bannerWindow->setFrame(CGRectMake(0, -64, layout.width, 64));
    UIView::animateWithDuration(0.3, [this] { bannerWindow->setFrame(CGRectMake(0, 0, layout.width, 64)); });
    // A banner goes away by itself, as on the phone.
    bannerToken = loop->performAfter(5.0, [this] {
        // This timer has fired, so its token is dropped first and hideBanner does not try to
        // cancel it.
        bannerToken = 0;
        hideBanner();
    });
}

void Home::hideBanner() {
    // Empty text stands for no banner, so a repeated call notes nothing. The test has to come
    // before the text is cleared below.
    if (!bannerText.empty()) noteDismissed("systemBanner", false);
    if (bannerToken) NSRunLoop::mainRunLoop()->cancel(bannerToken);
    bannerToken = 0;
    bannerText.clear();
    bannerWindow->setHidden(true);
}

// Besides covering the screen, the flag makes showVolumeHUD do nothing while the display is off.
void Home::setDisplayOff(bool off) {
    displayOff = off;
    offWindow->setHidden(!off);
}

void Home::setLocked(bool on) {
    locked = on;
    // Refreshed before the window appears, so the lock screen does not open with the time of the
    // last tick. The app in front is left as it is and is there again after unlocking.
    updateClock();
    lockWindow->setHidden(!on);
}

// Sets both clocks together so they agree; a label that is still null is passed over.
void Home::updateClock() {
    if (clock) clock->setText(NSString::with(clockText(true)));
    if (lockTime) lockTime->setText(NSString::with(clockText(false)));
}

// The lock screen wins over an app in front, because locking leaves front set. The switcher, the
// two centres and the banner do not change the answer.
std::string Home::currentMode() const {
    if (locked) return "lockscreen";
    if (front) return "application";
    return "springboard";
}

}  // namespace springboard
