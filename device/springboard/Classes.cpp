// The private classes' methods. Each hookable behaviour lives in a method registered here,
// and the home screen calls it through the runtime.
#include "device/springboard/Classes.h"

#include <algorithm>
#include <cmath>

#include "device/springboard/Home.h"
#include "device/springboard/MediaController.h"
#include "platform/mediaplayer/MediaPlayer.h"

using springboard::home;

namespace {
// Converts to the base object type, so that the lambdas below return id rather than a pointer to
// one particular class, and message arguments go out as id too.
id obj(NSObject* o) { return o; }
NSString* str(const std::string& s) { return NSString::with(s); }
}  // namespace

// ---- SpringBoard ---------------------------------------------------------------------

void SpringBoard::objcMethods(Class c) {
    // The flag is set only after showHomeScreen returns, so it still reads false while the home
    // screen is being put up.
    objc::addMethod(c, "applicationDidFinishLaunching:", [](SpringBoard* self, SEL, id) {
        home().showHomeScreen();
        self->finishedLaunching = true;
    });
    // The result is null when home() holds nothing in front; clickedMenuButton below takes that as
    // no app to leave.
    objc::addMethod(c, "_accessibilityFrontMostApplication",
                    [](SpringBoard*, SEL) { return obj(home().front); });
    objc::addMethod(c, "displayIdentifier",
                    [](SpringBoard*, SEL) { return obj(NSSTR("com.apple.springboard")); });
}

// ---- applications --------------------------------------------------------------------

void SBApplication::objcMethods(Class c) {
    objc::addMethod(c, "bundleIdentifier",
                    [](SBApplication* self, SEL) { return obj(str(self->bundleIdentifier)); });
    // Answers from the same field as bundleIdentifier, so the two selectors agree for an
    // application.
    objc::addMethod(c, "displayIdentifier",
                    [](SBApplication* self, SEL) { return obj(str(self->bundleIdentifier)); });
    objc::addMethod(c, "displayName", [](SBApplication* self, SEL) { return obj(str(self->displayName)); });
}

SBApplicationController* SBApplicationController::shared() {
    // The function-local static is built on the first call and never freed, so the pointer stays
    // good for the life of the process. The other shared objects in this file are made the same
    // way.
    static SBApplicationController* c = new SBApplicationController();
    return c;
}

SBApplication* SBApplicationController::applicationWithDisplayIdentifier(const std::string& id) const {
    // The match is exact and case-sensitive. If two entries share an identifier, the earlier one
    // wins; an unknown identifier gives nullptr.
    for (SBApplication* a : applications)
        if (a->bundleIdentifier == id) return a;
    return nullptr;
}

void SBApplicationController::objcMethods(Class c) {
    // The class of a class object is its metaclass. Adding the method there makes sharedInstance
    // answer to the class itself, not to its instances.
    objc::addMethod(object_getClass(c), "sharedInstance", [](NSObject*, SEL) { return obj(shared()); });
    objc::addMethod(
        c, "applicationWithDisplayIdentifier:", [](SBApplicationController* self, SEL, NSString* id) {
            // A nil identifier is caught here, before str() is called on it, and answers nil.
            return obj(id ? self->applicationWithDisplayIdentifier(id->str()) : nullptr);
        });
}

// ---- icons ---------------------------------------------------------------------------

std::string SBIcon::displayName() const {
    // The folder test comes first because a folder has no application to take a name from. The
    // cast picks the subclass at run time, since this method is not virtual. An icon that is
    // neither a folder nor tied to an application gets an empty name.
    if (auto* f = dynamic_cast<const SBFolderIcon*>(this)) return f->folderName;
    return application ? application->displayName : "";
}

void SBIcon::objcMethods(Class c) {
    objc::addMethod(c, "application", [](SBIcon* self, SEL) { return obj(self->application); });
    objc::addMethod(c, "displayName", [](SBIcon* self, SEL) { return obj(str(self->displayName())); });
    // The lambda calls the C++ virtual, so this one registration answers true for a folder and
    // false for a plain icon.
    objc::addMethod(c, "isFolderIcon", [](SBIcon* self, SEL) { return self->isFolderIcon(); });
}

// Nothing to add: the methods registered on SBIcon already tell folders apart, through the cast in
// displayName and the virtual isFolderIcon.
void SBFolderIcon::objcMethods(Class) {}

SBIcon* SBIconModel::iconFor(const std::string& displayIdentifier) const {
    // Folder icons have a null application and must be skipped before the identifier is read.
    // Folders are not searched for their contents: an app inside one is found because the model
    // lists its icon as well.
    for (SBIcon* i : icons)
        if (i->application && i->application->bundleIdentifier == displayIdentifier) return i;
    return nullptr;
}

void SBIconModel::objcMethods(Class c) {
    objc::addMethod(c, "expectedIconForDisplayIdentifier:", [](SBIconModel* self, SEL, NSString* id) {
        return obj(id ? self->iconFor(id->str()) : nullptr);
    });
}

SBIconController* SBIconController::shared() {
    // The lambda runs once, as part of the static's initialisation, so no caller can see the
    // controller before its model is set.
    static SBIconController* c = [] {
        auto* ic = new SBIconController();
        ic->model = new SBIconModel();
        return ic;
    }();
    return c;
}

void SBIconController::objcMethods(Class c) {
    using C = SBIconController;
    objc::addMethod(object_getClass(c), "sharedInstance", [](NSObject*, SEL) { return obj(shared()); });
    objc::addMethod(c, "model", [](C* self, SEL) { return obj(self->model); });
    objc::addMethod(c, "isEditing", [](C* self, SEL) { return self->editing; });
    // Goes through home() rather than writing the field that isEditing reads, so a mode change has
    // one path for both this message and the home button.
    objc::addMethod(c, "setIsEditing:", [](C*, SEL, bool on) { home().setEditing(on); });
    // The one-tap recogniser of every icon view.
    objc::addMethod(c, "iconTapped:", [](C* self, SEL, UIGestureRecognizer* g) {
        auto* v = g ? dynamic_cast<SBIconView*>(g->view()) : nullptr;
        // Taps are ignored in editing mode, and so is any recogniser state other than ended, so
        // one tap acts once.
        if (!v || !v->icon || self->editing || g->state() != UIGestureRecognizerStateEnded) return;
        if (auto* f = dynamic_cast<SBFolderIcon*>(v->icon)) {
            home().openFolderView(f);
            return;
        }
        // Sent as a message, unlike the folder case, so a replaced activateApplicationAnimated:
        // sees icon launches. That method also holds the lock check and ignores a nil application.
        msg<void>(SBUIController::shared(), "activateApplicationAnimated:", obj(v->icon->application));
    });
    objc::addMethod(c,
                    "_folderDimmerTapped:", [](C*, SEL, UIGestureRecognizer*) { home().closeFolderView(); });
    objc::addMethod(c, "_scrollPan:", [](C*, SEL, UIGestureRecognizer* g) {
        auto* pan = dynamic_cast<UIPanGestureRecognizer*>(g);
        if (!pan) return;
        auto& h = home();
        double dx = pan->translationInView(nullptr).x;
        switch (pan->state()) {
            // While the finger is down the pages only follow it; the choice of page waits for the
            // end of the pan.
            case UIGestureRecognizerStateBegan:
            case UIGestureRecognizerStateChanged:
                h.followPan(dx);
                break;
            case UIGestureRecognizerStateEnded: {
                // A quarter of the screen, or a flick, turns the page.
                double v = pan->velocityInView(nullptr).x;
                int to = h.page;
                // Leftward movement is negative and leads to the next page. With a width of 320, a
                // drag of -90 passes -80 and adds one. The two tests are independent: the same
                // drag ending with a velocity of 600 adds one and takes one away, so the page
                // stays.
                if (dx < -h.layout.width / 4 || v < -500) ++to;
                if (dx > h.layout.width / 4 || v > 500) --to;
                h.scrollTo(to);
                break;
            }
            default:
                // A pan that is cancelled or fails settles back on the page it started from,
                // undoing what followPan moved.
                h.scrollTo(h.page);
        }
    });
}

SBIconViewMap* SBIconViewMap::homescreenMap() {
    static SBIconViewMap* m = new SBIconViewMap();
    return m;
}

SBIconView* SBIconViewMap::viewFor(SBIcon* icon) const {
    // Icons are compared by pointer, so the very same icon object must be passed. One with no
    // entry gives nullptr, which mappedIconViewForIcon: returns as nil.
    for (auto& [i, v] : views)
        if (i == icon) return v;
    return nullptr;
}

void SBIconViewMap::objcMethods(Class c) {
    objc::addMethod(object_getClass(c), "homescreenMap", [](NSObject*, SEL) { return obj(homescreenMap()); });
    objc::addMethod(c, "mappedIconViewForIcon:", [](SBIconViewMap* self, SEL, SBIcon* icon) {
        return obj(self->viewFor(icon));
    });
}

void SBIconImageView::objcMethods(Class c) {
    objc::addMethod(c, "contentsImage", [](SBIconImageView* self, SEL) { return obj(self->image()); });
}

SBIconView::SBIconView(SBIcon* i) : icon(i) {}

// Looks at the immediate superview only. A view on a page, in a folder or not yet added anywhere
// is not in the dock.
bool SBIconView::isInDock() const { return dynamic_cast<SBDockIconListView*>(superview()) != nullptr; }

void SBIconView::objcMethods(Class c) {
    objc::addMethod(c, "icon", [](SBIconView* self, SEL) { return obj(self->icon); });
    objc::addMethod(c, "isInDock", [](SBIconView* self, SEL) { return self->isInDock(); });
    // Editing is one flag on the shared controller, so every icon view gives the same answer.
    objc::addMethod(c, "isEditing", [](SBIconView*, SEL) { return SBIconController::shared()->editing; });
    objc::addMethod(c, "_iconImageView", [](SBIconView* self, SEL) { return obj(self->imageView); });
    // Registered on SBIconView itself, so that a replacement here is what a touch reaches.
    objc::addMethod(
        c, "touchesBegan:withEvent:", [](SBIconView* self, SEL cmd, NSSet* touches, UIEvent* event) {
            // The time is stored before the touch is passed on, so inherited handling already sees
            // the new value.
            self->lastTouchDown = NSRunLoop::mainRunLoop()->now();
            // The runtime form of a call to super. The search starts above SBIconView itself, not
            // above the class of self: for an instance of a subclass, the latter could find this
            // very method again and recurse without end. If no superclass has the method, the
            // touch stops here.
            Method inherited = class_getInstanceMethod(class_getSuperclass(SBIconView::class_()), cmd);
            if (inherited)
                objc::callIMP<void>(method_getImplementation(inherited), self, cmd, touches, event);
        });
}

// The list and folder views add no selectors of their own and answer only to inherited ones.
void SBIconListView::objcMethods(Class) {}
void SBDockIconListView::objcMethods(Class) {}
void SBFolderIconListView::objcMethods(Class) {}
void SBFolderView::objcMethods(Class) {}

// ---- buttons, banners, lock screen, centres -------------------------------------------

SBUIController* SBUIController::shared() {
    static SBUIController* c = new SBUIController();
    return c;
}

void SBUIController::objcMethods(Class c) {
    using C = SBUIController;
    objc::addMethod(object_getClass(c), "sharedInstance", [](NSObject*, SEL) { return obj(shared()); });
    // The home button: the first thing in the way goes away.
    objc::addMethod(c, "clickedMenuButton", [](C*, SEL) {
        auto& h = home();
        // Tested before the lock, because turning the display off sets both. The first press
        // therefore only lights the lock screen.
        if (h.displayOff) {
            h.setDisplayOff(false);
            return true;
        }
        // A locked screen swallows the press: it counts as handled, but nothing beneath the lock
        // changes.
        if (h.locked) return true;
        if (h.switcher) {
            h.showSwitcher(false);
            return true;
        }
        if (h.ncOpen) {
            h.showNotificationCenter(false);
            return true;
        }
        if (h.ccOpen) {
            // Goes by message so that a replaced dismissAnimated: runs for the home button as well
            // as for a tap on the dimmer.
            msg<void>(SBControlCenterController::shared(), "dismissAnimated:", true);
            return true;
        }
        if (h.openFolder) {
            h.closeFolderView();
            return true;
        }
        if (h.front) {
            h.returnHome();
            return true;
        }
        // Each press does one thing only. On page 2 in editing mode, a press ends editing and
        // returns before the scroll to page 0 is reached.
        if (SBIconController::shared()->editing) {
            msg<void>(SBIconController::shared(), "setIsEditing:", false);
            return true;
        }
        if (h.page != 0) {
            h.scrollTo(0);
            return true;
        }
        // False means the press found nothing to do: no app in front, nothing open, not editing,
        // and already on page 0.
        return false;
    });
    // Twice: the app switcher comes and goes.
    objc::addMethod(c, "handleMenuDoubleTap", [](C*, SEL) {
        auto& h = home();
        // The result tells the caller whether the double tap was acted on; on a dark or locked
        // screen it is refused.
        if (h.displayOff || h.locked) return false;
        h.showSwitcher(!h.switcher);
        return true;
    });
    objc::addMethod(c, "activateApplicationAnimated:", [](C*, SEL, SBApplication* app) {
        // Icon taps and switcher cards both arrive here, so this one test keeps either from
        // launching anything while locked.
        if (!home().locked && app) home().activate(app);
    });
    objc::addMethod(c, "returnToHomescreen", [](C*, SEL) { home().returnHome(); });
    objc::addMethod(c, "_switcherCardTapped:", [](C*, SEL, UIGestureRecognizer* g) {
        auto& h = home();
        // Card tags count from 1 into the recent list: tag 1 is recent[0]. Tag 0, which a missing
        // recogniser or view also yields, and tags past the end lead to the home screen instead.
        long i = g && g->view() ? g->view()->tag() : 0;
        h.showSwitcher(false);
        if (i > 0 && size_t(i) <= h.recent.size())
            msg<void>(SBUIController::shared(), "activateApplicationAnimated:", obj(h.recent[i - 1]));
        else
            h.returnHome();
    });
}

void SBBannerContext::objcMethods(Class c) {
    objc::addMethod(c, "text", [](SBBannerContext* self, SEL) { return obj(str(self->text)); });
}

SBBannerController* SBBannerController::shared() {
    static SBBannerController* c = new SBBannerController();
    return c;
}

void SBBannerController::objcMethods(Class c) {
    objc::addMethod(object_getClass(c), "sharedInstance", [](NSObject*, SEL) { return obj(shared()); });
    objc::addMethod(c, "_presentBannerForContext:reason:", [](SBBannerController*, SEL, id context, int) {
        // The context may be any object. Nil, or one of another class, still brings up a banner,
        // with the stock text.
        auto* ctx = dynamic_cast<SBBannerContext*>(context);
        home().presentBanner(ctx ? ctx->text : std::string("Notification"));
    });
    objc::addMethod(
        c, "_bannerTapped:", [](SBBannerController*, SEL, UIGestureRecognizer*) { home().hideBanner(); });
}

SBLockScreenViewController* SBLockScreenViewController::shared() {
    static SBLockScreenViewController* c = new SBLockScreenViewController();
    return c;
}

void SBLockScreenViewController::objcMethods(Class c) {
    using C = SBLockScreenViewController;
    objc::addMethod(object_getClass(c), "sharedInstance", [](NSObject*, SEL) { return obj(shared()); });
    // Locking: the screen goes dark over the lock screen; what was open closes.
    objc::addMethod(c, "_handleDisplayTurnedOff", [](C*, SEL) {
        // What is open is closed first, then the lock goes on, and the display goes dark last.
        // These are direct calls, so the control centre goes down without animation and without a
        // dismissAnimated: message.
        auto& h = home();
        h.showNotificationCenter(false);
        h.showControlCenter(false, false);
        h.showSwitcher(false);
        h.hideBanner();
        h.hideVolumeHUD();
        h.closeFolderView();
        h.setEditing(false);
        h.setLocked(true);
        h.setDisplayOff(true);
    });
    objc::addMethod(c, "prepareForUIUnlock", [](C*, SEL) {
        home().setDisplayOff(false);
        home().setLocked(false);
    });
    objc::addMethod(c, "_slideToUnlock:", [](C* self, SEL, UIGestureRecognizer* g) {
        auto* pan = dynamic_cast<UIPanGestureRecognizer*>(g);
        if (!pan || pan->state() != UIGestureRecognizerStateEnded) return;
        // The distance is the net one at lift-off, so sliding right and back again does not
        // unlock. With a width of 320 the threshold is about 106.7: 107 unlocks and 106 does not.
        // The message lets a replaced prepareForUIUnlock run.
        if (pan->translationInView(pan->view()).x >= home().layout.width / 3)
            msg<void>(self, "prepareForUIUnlock");
    });
}

SBNotificationCenterViewController* SBNotificationCenterViewController::shared() {
    static SBNotificationCenterViewController* c = new SBNotificationCenterViewController();
    return c;
}

void SBNotificationCenterViewController::objcMethods(Class c) {
    using C = SBNotificationCenterViewController;
    objc::addMethod(object_getClass(c), "sharedInstance", [](NSObject*, SEL) { return obj(shared()); });
    // About to be pulled down: the sheet is readied above the screen.
    objc::addMethod(c, "hostWillPresent", [](C*, SEL) {
        auto& h = home();
        // A sheet that is already down must stay put; moving its frame here would throw it off the
        // screen.
        if (h.ncOpen) return;
        // Shifted up by one full height, so its lower edge meets the top of the screen. The frame
        // is set before the window is unhidden, so the sheet does not show at an old position.
        h.ncWindow->setFrame(CGRectMake(0, -h.layout.height, h.layout.width, h.layout.height));
        h.ncWindow->setHidden(false);
    });
    objc::addMethod(
        c, "_grabberTapped:", [](C*, SEL, UIGestureRecognizer*) { home().showNotificationCenter(false); });
}

void SBControlCenterContainerView::objcMethods(Class c) {
    // About to come up: the sheet is readied below the screen.
    objc::addMethod(c, "controlCenterWillPresent", [](SBControlCenterContainerView* self, SEL) {
        auto& h = home();
        if (h.ccOpen) return;
        CGRect f = self->frame();
        // The top edge sits exactly at the bottom of the screen and the sheet keeps its own size.
        // As above, it is placed before its window is unhidden.
        self->setFrame(CGRectMake(0, h.layout.height, f.size.width, f.size.height));
        h.ccWindow->setHidden(false);
    });
}

SBControlCenterController* SBControlCenterController::shared() {
    static SBControlCenterController* c = new SBControlCenterController();
    return c;
}

void SBControlCenterController::objcMethods(Class c) {
    using C = SBControlCenterController;
    objc::addMethod(object_getClass(c), "sharedInstance", [](NSObject*, SEL) { return obj(shared()); });
    objc::addMethod(c, "presentAnimated:", [](C*, SEL, bool animated) {
        auto& h = home();
        // Does nothing when the sheet is already up or the display is dark. Being locked is no
        // bar, so a lit lock screen can bring it up.
        if (h.ccOpen || h.displayOff) return;
        // Anyone told of the coming sheet may dismiss it before it is up.
        h.ccPresenting = true;
        // Code run by this message may send dismissAnimated:, which clears ccPresenting. The next
        // test then sees the cleared flag and the sheet is not shown.
        msg<void>(h.ccSheet, "controlCenterWillPresent");
        if (!h.ccPresenting) return;
        h.ccPresenting = false;
        h.showControlCenter(true, animated);
    });
    objc::addMethod(c, "dismissAnimated:", [](C*, SEL, bool animated) {
        auto& h = home();
        // Cleared even when no sheet is up, since that is how a presentation still under way
        // learns that it was called off.
        h.ccPresenting = false;
        h.showControlCenter(false, animated);
    });
    objc::addMethod(c, "_dimmerTapped:", [](C* self, SEL, UIGestureRecognizer*) {
        msg<void>(self, "dismissAnimated:", true);
    });
    objc::addMethod(c, "_toggleTapped:", [](C*, SEL, UIGestureRecognizer* g) {
        UIView* t = g ? g->view() : nullptr;
        if (!t) return;
        // The background colour is the toggle's only state: white has a red of 1 and means on, the
        // 0.78 grey means off. A view without a colour counts as off, so its first tap turns it
        // white. New colours must stay on either side of 0.9.
        bool on = t->backgroundColor() && t->backgroundColor()->red() > 0.9;
        t->setBackgroundColor(on ? UIColor::colorWithWhite(0.78, 1) : UIColor::whiteColor());
    });
    objc::addMethod(c, "_playPauseTapped:", [](C*, SEL, id) {
        msg<bool>(SBMediaController::shared(), "togglePlayPause");
    });
}

VolumeControl* VolumeControl::shared() {
    static VolumeControl* c = new VolumeControl();
    return c;
}

namespace {

// The buttons move the level by sixteenths, onto the next step when it lies between two.
float steppedVolume(float level, int direction) {
    // The slack absorbs float error: a level that should be step 8 but reads 7.99999 still counts
    // as 8, so a press up reaches 9 rather than seeming to do nothing.
    constexpr double kSteps = 16, kSlack = 1e-4;
    double at = level * kSteps;
    // From 0.5 (step 8), up gives 9/16 = 0.5625 and down gives 7/16 = 0.4375. From 0.53 (step
    // 8.48), up gives 9 and down gives 8, the nearest steps on each side.
    double step = direction > 0 ? std::floor(at + kSlack) + 1 : std::ceil(at - kSlack) - 1;
    // At full volume a press up computes 17/16 and is held at 1; at silence a press down computes
    // -1/16 and is held at 0.
    return float(std::clamp(step / kSteps, 0.0, 1.0));
}

void pressVolume(VolumeControl* self, int direction) {
    auto* player = MPMusicPlayerController::iPodMusicPlayer();
    player->setVolume(steppedVolume(player->volume(), direction));
    // The level is read back from the player, so the HUD shows what the player now reports rather
    // than what was asked for. It appears even when the level was already at its limit.
    msg<void>(self, "_presentVolumeHUDWithVolume:", player->volume());
}

}  // namespace

void VolumeControl::objcMethods(Class c) {
    using C = VolumeControl;
    objc::addMethod(object_getClass(c), "sharedVolumeControl", [](NSObject*, SEL) { return obj(shared()); });
    objc::addMethod(c, "increaseVolume", [](C* self, SEL) { pressVolume(self, +1); });
    objc::addMethod(c, "decreaseVolume", [](C* self, SEL) { pressVolume(self, -1); });
    objc::addMethod(
        c, "_presentVolumeHUDWithVolume:", [](C*, SEL, float level) { home().showVolumeHUD(level); });
}

void registerSpringBoardClasses() {
    // Building the list does the work: calling class_() is the first use that makes the runtime
    // know a class. One left out would stay unknown until other code used it, so a new class
    // belongs here too. The loop body only marks the variable as used.
    for (Class c : {SpringBoard::class_(),
                    SBApplication::class_(),
                    SBApplicationController::class_(),
                    SBIcon::class_(),
                    SBFolderIcon::class_(),
                    SBIconModel::class_(),
                    SBIconController::class_(),
                    SBIconViewMap::class_(),
                    SBIconImageView::class_(),
                    SBIconView::class_(),
                    SBIconListView::class_(),
                    SBDockIconListView::class_(),
                    SBFolderIconListView::class_(),
                    SBFolderView::class_(),
                    SBUIController::class_(),
                    SBBannerContext::class_(),
                    SBBannerController::class_(),
                    SBLockScreenViewController::class_(),
                    SBNotificationCenterViewController::class_(),
                    SBControlCenterContainerView::class_(),
                    SBControlCenterController::class_(),
                    VolumeControl::class_(),
                    SBMediaController::class_()})
        (void)c;
}
