// The home screen's classes, reached by name through the runtime only.
#include "core/Host.h"

namespace md::host {

namespace {
// The class is looked up by name again on each call, so no class object of the home screen is kept
// here; sharedInstance is then sent to the class itself.
id shared(const char* className) { return msg<id>(objc_getClass(className), "sharedInstance"); }
}  // namespace

id applicationWithDisplayIdentifier(NSString* displayIdentifier) {
    return msg<id>(shared("SBApplicationController"), "applicationWithDisplayIdentifier:", displayIdentifier);
}

id expectedIconForDisplayIdentifier(NSString* displayIdentifier) {
    // The icon model hangs off the shared icon controller, so this takes two sends: one for the
    // model, one for the icon it expects under the identifier.
    id model = msg<id>(shared("SBIconController"), "model");
    return msg<id>(model, "expectedIconForDisplayIdentifier:", displayIdentifier);
}

UIView* mappedIconViewForIcon(id icon) {
    // homescreenMap is sent to the class itself, not to a shared instance, so shared() doesn't fit
    // here.
    id map = msg<id>(objc_getClass("SBIconViewMap"), "homescreenMap");
    return objc::as<UIView>(msg<id>(map, "mappedIconViewForIcon:", icon));
}

NSString* iconViewBundleIdentifier(UIView* iconView) {
    // Walks from the view to its icon, to that icon's application, to the identifier; each later
    // send goes to the result of the one before.
    id icon = msg<id>(iconView, "icon");
    id application = msg<id>(icon, "application");
    return objc::as<NSString>(msg<id>(application, "bundleIdentifier"));
}

bool iconViewIsInDock(UIView* iconView) { return msg<bool>(iconView, "isInDock"); }
bool iconViewIsEditing(UIView* iconView) { return msg<bool>(iconView, "isEditing"); }

UIView* iconImageView(UIView* iconView) { return objc::as<UIView>(msg<id>(iconView, "_iconImageView")); }

UIImage* iconImageViewContentsImage(UIView* imageView) {
    return objc::as<UIImage>(msg<id>(imageView, "contentsImage"));
}

// Going by message name, these serve views that belong to the home screen, such as the Music icon
// in the launch code; views the library builds itself are used there through their member
// functions.
CGRect frameOf(UIView* v) { return msg<CGRect>(v, "frame"); }
void setFrameOf(UIView* v, CGRect f) { msg<void>(v, "setFrame:", f); }
UIView* superviewOf(UIView* v) { return objc::as<UIView>(msg<id>(v, "superview")); }
NSArray* gestureRecognizersOf(UIView* v) { return objc::as<NSArray>(msg<id>(v, "gestureRecognizers")); }
void addGestureRecognizerTo(UIView* v, UIGestureRecognizer* g) { msg<void>(v, "addGestureRecognizer:", g); }
void removeGestureRecognizerFrom(UIView* v, UIGestureRecognizer* g) {
    msg<void>(v, "removeGestureRecognizer:", g);
}
void setUserInteractionEnabledOf(UIView* v, bool enabled) {
    msg<void>(v, "setUserInteractionEnabled:", enabled);
}

id frontMostApplication(id springBoard) { return msg<id>(springBoard, "_accessibilityFrontMostApplication"); }

id sharedApplication() { return msg<id>(objc_getClass("UIApplication"), "sharedApplication"); }

NSString* displayIdentifierOf(id application) {
    return objc::as<NSString>(msg<id>(application, "displayIdentifier"));
}

void dismissControlCenter(bool animated) {
    msg<void>(shared("SBControlCenterController"), "dismissAnimated:", animated);
}

id mediaController() {
    // Looked up by name at first use and kept: the host has one for its whole life.
    static id controller = nullptr;
    // A null answer isn't kept: the next call looks again, so asking before the controller can be
    // found doesn't leave it null for good.
    if (!controller) controller = shared("SBMediaController");
    return controller;
}

// The playback calls from here on go through mediaController(), so whichever runs first does the
// lookup and none needs setting up beforehand.
bool isPlaying() { return msg<bool>(mediaController(), "isPlaying"); }
bool togglePlayPause() { return msg<bool>(mediaController(), "togglePlayPause"); }
double trackElapsedTime() { return msg<double>(mediaController(), "trackElapsedTime"); }
double trackDuration() { return msg<double>(mediaController(), "trackDuration"); }
UIImage* artwork() { return objc::as<UIImage>(msg<id>(mediaController(), "artwork")); }
NSString* nowPlayingTitle() { return objc::as<NSString>(msg<id>(mediaController(), "nowPlayingTitle")); }
NSString* nowPlayingArtist() { return objc::as<NSString>(msg<id>(mediaController(), "nowPlayingArtist")); }
NSString* nowPlayingAlbum() { return objc::as<NSString>(msg<id>(mediaController(), "nowPlayingAlbum")); }

}  // namespace md::host
