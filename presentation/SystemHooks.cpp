// The home screen's own reactions to the home button, locking, the notification and control
// centres and incoming banners would happen behind the panel's window or over it: each of
// them takes the panel or the banner away first, and is otherwise left as it was.
#include "core/Methods.h"
#include "core/State.h"

namespace md {

namespace {

bool showing() { return isShow || isBanner; }

void dismissShowing() {
    if (showing()) msg<void>(Spring, "dismisWithNoAction");
}

void closeControlCenter() {
    static const Class controller = objc_getClass("SBControlCenterController");
    if (!controller) return;
    msg<void>(msg<id>(controller, "sharedInstance"), "dismissAnimated:", false);
}

}  // namespace

// The press is ours while something shows: it must not also reach the home screen.
bool clickedMenuButton(id self, SEL cmd) {
    if (!showing()) return orig_clickedMenuButton(self, cmd);
    msg<void>(Spring, "dismisWithNoAction");
    return YES;
}

bool handleMenuDoubleTap(id self, SEL cmd) {
    if (!showing()) return orig_handleMenuDoubleTap(self, cmd);
    msg<void>(Spring, "dismisWithNoAction");
    return YES;
}

void presentBannerForContext(id self, SEL cmd, id context, int reason) {
    dismissShowing();
    orig_presentBannerForContext(self, cmd, context, reason);
}

void handleDisplayTurnedOff(id self, SEL cmd) {
    orig_handleDisplayTurnedOff(self, cmd);
    dismissShowing();
}

void prepareForUIUnlock(id self, SEL cmd) {
    orig_prepareForUIUnlock(self, cmd);
    dismissShowing();
}

void hostWillPresent(id self, SEL cmd) {
    orig_hostWillPresent(self, cmd);
    dismissShowing();
}

// Over the panel the control centre closes at once; over a fully pulled banner it wins and
// the banner goes; a banner only partly down is left under it.
void controlCenterWillPresent(id self, SEL cmd) {
    orig_controlCenterWillPresent(self, cmd);
    if (isShow) closeControlCenter();
    if (isBanner && window && window->frame().origin.y == 0) {
        msg<void>(Spring, "dismissBanner");
        closeControlCenter();
    }
}

}  // namespace md
