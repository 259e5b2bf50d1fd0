// What runs when the substrate loads the library: the hooks first, then the three globals
// that must exist before the home screen launches.
#include <sys/utsname.h>

#include <cstring>
#include <string>

#include "core/Methods.h"
#include "core/State.h"
#include "panel/Accessibility.h"
#include "panel/Scrub.h"
#include "platform/mediaplayer/MediaPlayer.h"
#include "platform/substrate/substrate.h"

namespace md {

// Each slot receives the implementation that its hook replaced, so the hook can run the host's own
// code, as applicationDidFinishLaunching does first thing. A slot is of use only after
// installHooks has filled it, and its signature must match the method's, with self and the
// selector in front.
Slot<void(NSObject*, SEL, id)> orig_applicationDidFinishLaunching;
Slot<void(NSObject*, SEL, NSSet*, UIEvent*)> orig_touchesBegan;
Slot<bool(NSObject*, SEL)> orig_clickedMenuButton;
Slot<bool(NSObject*, SEL)> orig_handleMenuDoubleTap;
Slot<void(NSObject*, SEL, id, int)> orig_presentBannerForContext;
Slot<void(NSObject*, SEL)> orig_handleDisplayTurnedOff;
Slot<void(NSObject*, SEL)> orig_prepareForUIUnlock;
Slot<void(NSObject*, SEL)> orig_hostWillPresent;
Slot<void(NSObject*, SEL)> orig_controlCenterWillPresent;
Slot<void(NSObject*, SEL, float)> orig_presentVolumeHUDWithVolume;

int deviceNumber(id self, SEL cmd) {
    struct utsname u {};
    device_uname(&u);
    // strnlen bounds the read to the field, so the copy can't run past it even if the name fills
    // it without a terminator.
    std::string machine(u.machine, strnlen(u.machine, sizeof u.machine));
    // The generation is the digits before the comma of the last three characters
    // ("iPhone6,1" → "6,1"); two-digit generations read as 0, which the timing table maps
    // to the default.
    std::string tail = machine.size() > 3 ? machine.substr(machine.size() - 3) : machine;
    // intValue reads digits up to the first other character, so "4,1" gives 4. A tail that doesn't
    // start with a number, such as "_64" from "x86_64", gives 0 and takes the default timing too.
    return NSString::with(tail)->intValue();
}

namespace {

// The type string must describe the function by hand: the return type, then @ for self, : for the
// selector, then the arguments. "v@:@" is a void method with one object argument. class_addMethod
// doesn't replace a method that the class itself already has.
template <class F>
void add(Class cls, const char* sel, F f, const char* types) {
    class_addMethod(cls, sel_registerName(sel), objc::makeIMP(f), types);
}

void installHooks() {
    Class springBoard = objc_getClass("SpringBoard");
    // The panel has no controller object of its own: its timers, buttons, recognisers and text
    // field use the SpringBoard instance as target or delegate. The selectors here must stay
    // spelled as the launch code spells them, since only the string joins the two.
    add(springBoard, "deviceNumber", &deviceNumber, "i@:");
    MSHookMessageEx(springBoard, sel_registerName("applicationDidFinishLaunching:"),
                    &applicationDidFinishLaunching, &orig_applicationDidFinishLaunching);
    add(springBoard, "presentBanner:", &presentBanner, "v@:@");
    add(springBoard, "showBanner", &showBanner, "v@:");
    add(springBoard, "dismissBanner", &dismissBanner, "v@:");
    add(springBoard, "textDidChange:", &textDidChange, "v@:@");
    add(springBoard, "textFieldDidBeginEditing:", &textFieldDidBeginEditing, "v@:@");
    add(springBoard, "textFieldDidEndEditing:", &textFieldDidEndEditing, "v@:@");
    add(springBoard, "textFieldShouldReturn:", &textFieldShouldReturn, "B@:@");
    add(springBoard, "spostaTodo:", &spostaTodo, "v@:@");
    add(springBoard, "showTable", &showTable, "v@:");
    add(springBoard, "dismisWithNoAction", &dismisWithNoAction, "v@:");
    // The delegate methods for the recognisers that name SpringBoard as their delegate; they
    // return a BOOL, hence the B.
    add(springBoard, "gestureRecognizer:shouldReceiveTouch:", &gestureRecognizerShouldReceiveTouch, "B@:@@");
    add(springBoard, "gestureRecognizer:shouldRecognizeSimultaneouslyWithGestureRecognizer:",
        &gestureRecognizerShouldRecognizeSimultaneously, "B@:@@");
    add(springBoard, "playStop", &playStop, "v@:");
    add(springBoard, "playBackSong", &playBackSong, "v@:");
    add(springBoard, "playNextSong", &playNextSong, "v@:");
    add(springBoard, "change:", &change, "v@:@");
    add(springBoard, "changePreferences", &changePreferences, "v@:");
    add(springBoard, "changesPrefs", &changesPrefs, "v@:");
    add(springBoard, "infoMusic", &infoMusic, "v@:");
    add(springBoard, "Loping1", &Loping1, "v@:");
    add(springBoard, "sposta:", &sposta, "v@:@");
    add(springBoard, "sposta1:", &sposta1, "v@:@");
    // The argument is a block, which the encoding writes as @? and not as a plain object.
    add(springBoard, "dismis:", &dismis, "v@:@?");
    add(springBoard, "present", &present, "v@:");

    MSHookMessageEx(objc_getClass("SBIconView"), sel_registerName("touchesBegan:withEvent:"), &touchesBegan,
                    &orig_touchesBegan);
    Class ui = objc_getClass("SBUIController");
    MSHookMessageEx(ui, sel_registerName("clickedMenuButton"), &clickedMenuButton, &orig_clickedMenuButton);
    MSHookMessageEx(ui, sel_registerName("handleMenuDoubleTap"), &handleMenuDoubleTap,
                    &orig_handleMenuDoubleTap);
    MSHookMessageEx(objc_getClass("SBBannerController"), sel_registerName("_presentBannerForContext:reason:"),
                    &presentBannerForContext, &orig_presentBannerForContext);
    Class lock = objc_getClass("SBLockScreenViewController");
    MSHookMessageEx(lock, sel_registerName("_handleDisplayTurnedOff"), &handleDisplayTurnedOff,
                    &orig_handleDisplayTurnedOff);
    MSHookMessageEx(lock, sel_registerName("prepareForUIUnlock"), &prepareForUIUnlock,
                    &orig_prepareForUIUnlock);
    MSHookMessageEx(objc_getClass("SBNotificationCenterViewController"), sel_registerName("hostWillPresent"),
                    &hostWillPresent, &orig_hostWillPresent);
    MSHookMessageEx(objc_getClass("SBControlCenterContainerView"),
                    sel_registerName("controlCenterWillPresent"), &controlCenterWillPresent,
                    &orig_controlCenterWillPresent);
    MSHookMessageEx(objc_getClass("VolumeControl"), sel_registerName("_presentVolumeHUDWithVolume:"),
                    &presentVolumeHUDWithVolume, &orig_presentVolumeHUDWithVolume);
    installScrubbing(objc_getClass("ProgressRingView"));
    installRingAccessibility(objc_getClass("ProgressRingView"));
    installHandleAccessibility(objc_getClass("UIImageView"));
}

void initialiseStatics() {
    // The launch code takes the panel's width and height from this rectangle and gives the song
    // queue to this player, so both must be set before the launch hook runs.
    rect = UIScreen::mainScreen()->bounds();
    result = NSMutableArray::array();
    musicPlayer = MPMusicPlayerController::iPodMusicPlayer();
}

}  // namespace
}  // namespace md

// Constructors with a lower priority number run first, so the hooks are in place before the
// statics are set. Numbers up to 100 are reserved for the toolchain, which makes 101 the earliest
// usable one.
__attribute__((constructor(101))) static void melodeckInstallHooks() { md::installHooks(); }
__attribute__((constructor(102))) static void melodeckInitialiseStatics() { md::initialiseStatics(); }
