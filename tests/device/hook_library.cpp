// A small library for the loader and hook tests: at load it records what it found and
// replaces three of the home screen's methods; the tests read its log through dlsym.
#include <string>

#include "platform/foundation/Foundation.h"
#include "platform/substrate/substrate.h"
#include "platform/uikit/UIKit.h"

namespace {

std::string& log() {
    static std::string* s = new std::string();
    return *s;
}
void note(const std::string& what) { log() += what + ";"; }

Slot<void(NSObject*, SEL, id)> origLaunch;
Slot<bool(NSObject*, SEL)> origMenu;
Slot<void(NSObject*, SEL, NSSet*, UIEvent*)> origTouches;

void launched(NSObject* self, SEL cmd, id app) {
    note("launch");
    origLaunch(self, cmd, app);
}

bool menu(NSObject* self, SEL cmd) {
    note("menu");
    return origMenu(self, cmd);
}

void touches(NSObject* self, SEL cmd, NSSet* t, UIEvent* e) {
    origTouches(self, cmd, t, e);
    auto* touch = static_cast<UITouch*>(e->allTouches()->anyObject());
    id icon = msg<id>(touch->view(), "icon");
    id app = msg<id>(icon, "application");
    NSString* name = static_cast<NSString*>(msg<id>(app, "bundleIdentifier"));
    note("touch:" + (name ? name->str() : std::string("?")));
}

__attribute__((constructor)) void install() {
    Class sb = objc_getClass("SpringBoard");
    note(sb ? "load:SpringBoard" : "load:none");
    MSHookMessageEx(sb, sel_registerName("applicationDidFinishLaunching:"), &launched, &origLaunch);
    MSHookMessageEx(objc_getClass("SBUIController"), sel_registerName("clickedMenuButton"), &menu, &origMenu);
    MSHookMessageEx(objc_getClass("SBIconView"), sel_registerName("touchesBegan:withEvent:"), &touches,
                    &origTouches);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* testhook_log() { return log().c_str(); }
