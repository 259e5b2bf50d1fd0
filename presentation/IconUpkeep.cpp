// Keeping the drag recogniser on the Music icon: the home screen rebuilds its icon views,
// moves icons into folders and enters editing mode, so the attachment is checked ten
// times a second.
#include <cstring>

#include "core/Host.h"
#include "core/Methods.h"
#include "core/Preferences.h"
#include "core/State.h"

namespace md {

namespace {
const char* const kMusicApp = "com.apple.Music";
// Made once: the upkeep runs ten times a second for the life of the home screen.
NSString* musicApp() {
    static NSString* const s = NSSTR(kMusicApp);
    return s;
}
}  // namespace

bool lookUpMusicIcon() {
    NSString* identifier = musicApp();
    if (!host::applicationWithDisplayIdentifier(identifier)) {
        NSLog("<Melodeck> Error while hooking Music app!");
        return false;
    }
    musicIcon = host::mappedIconViewForIcon(host::expectedIconForDisplayIdentifier(identifier));
    return true;
}

void attachDragRecognizer() {
    if (!musicIcon) return;
    auto* pan = objc::autoreleased(new UIPanGestureRecognizer(Spring, "sposta:"));
    stripIconRecognizers();
    host::addGestureRecognizerTo(musicIcon, pan);
    host::setUserInteractionEnabledOf(musicIcon, YES);
    pan->setCancelsTouchesInView(YES);
}

void stripIconRecognizers() {
    if (!musicIcon) return;
    // A copy: removing changes the icon's own list while we walk it.
    NSArray* recognizers = NSArray::arrayWithArray(host::gestureRecognizersOf(musicIcon));
    for (id g : *recognizers)
        host::removeGestureRecognizerFrom(musicIcon, dynamic_cast<UIGestureRecognizer*>(g));
}

bool musicIconInFolder() {
    UIView* parent = host::superviewOf(musicIcon);
    return parent && std::strcmp(class_getName(object_getClass(parent)), "SBFolderIconListView") == 0;
}

void Loping1(id self, SEL cmd) {
    if (!enabled) return;
    static NSString* const apex = NSSTR("apex");
    if (getPrefBool(apex, NO)) return;

    NSString* shown = host::iconViewBundleIdentifier(musicIcon);
    if (!shown || shown->str() != kMusicApp) {
        stripIconRecognizers();
        if (!lookUpMusicIcon()) return;
        if (musicIconInFolder()) {
            added = NO;
            return;
        }
        attachDragRecognizer();
        added = YES;
        return;
    }

    bool inFolder = musicIconInFolder();
    if (added && inFolder) {
        stripIconRecognizers();
        added = NO;
    } else if (!added && !inFolder) {
        attachDragRecognizer();
        added = YES;
    }
    if (added && host::iconViewIsEditing(musicIcon)) {
        stripIconRecognizers();
        added = NO;
    }
}

}  // namespace md
