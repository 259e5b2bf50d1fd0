// Loading Melodeck.dylib by hand, as the substrate loader does, into processes that have
// none or some of the home screen's classes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/device/DeviceProfile.h"
#include "platform/device/DeviceRoot.h"
#include "platform/mediaplayer/MediaPlayer.h"
#include "platform/uikit/UIKit.h"
#include "tests/support/MelodeckTest.h"
#include "tests/support/TempDir.h"

namespace {

// The flags matter: RTLD_NOW makes an unresolved symbol fail here rather than at a later call, and
// RTLD_GLOBAL puts the library's symbols in the global scope. The handle is not closed, and a
// second dlopen in the same process would not run the library's initialisers again, so the tests
// that call this need a process each. The assertion leaves just this helper when it fails; the
// calling test goes on.
void load() {
    void* h = dlopen(MELODECK_DYLIB, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(h, nullptr) << dlerror();
}

// Names that must still be unknown to the runtime after a load into a process without a home
// screen, which shows that loading does not create them.
const char* const kHomeScreenClasses[] = {"SpringBoard",
                                          "SBIconView",
                                          "SBUIController",
                                          "SBBannerController",
                                          "SBLockScreenViewController",
                                          "SBNotificationCenterViewController",
                                          "SBControlCenterContainerView"};

// The added methods and their type strings, in the order they are added.
const std::vector<std::pair<std::string, std::string>> kAdded = {
    {"deviceNumber", "i@:"},
    {"presentBanner:", "v@:@"},
    {"showBanner", "v@:"},
    {"dismissBanner", "v@:"},
    {"textDidChange:", "v@:@"},
    {"textFieldDidBeginEditing:", "v@:@"},
    {"textFieldDidEndEditing:", "v@:@"},
    {"textFieldShouldReturn:", "B@:@"},
    {"spostaTodo:", "v@:@"},
    {"showTable", "v@:"},
    {"dismisWithNoAction", "v@:"},
    {"gestureRecognizer:shouldReceiveTouch:", "B@:@@"},
    {"gestureRecognizer:shouldRecognizeSimultaneouslyWithGestureRecognizer:", "B@:@@"},
    {"playStop", "v@:"},
    {"playBackSong", "v@:"},
    {"playNextSong", "v@:"},
    {"change:", "v@:@"},
    {"changePreferences", "v@:"},
    {"changesPrefs", "v@:"},
    {"infoMusic", "v@:"},
    {"Loping1", "v@:"},
    {"sposta:", "v@:@"},
    {"sposta1:", "v@:@"},
    {"dismis:", "v@:@?"},
    {"present", "v@:"},
};

// One method the library is expected to take over, with the implementation it had beforehand, so
// that a test can tell a replaced method from one left alone.
struct Replaced {
    const char* cls;
    const char* sel;
    IMP before;
};

// A stand-in home screen: the seven classes with the methods the library replaces, and a
// SpringBoard that already has `present` of its own.
std::vector<Replaced> makeHomeScreenClasses(int* launches, int* ownPresents) {
    // The method bodies below capture nothing, so they reach the counters through these statics.
    // They point at the caller's own variables, which must therefore outlive every message sent to
    // these classes.
    static int* launched;
    static int* presented;
    launched = launches;
    presented = ownPresents;
    // The subclass of UIApplication stands for the running application; the other six derive
    // straight from NSObject. Its two methods are added in the order that the table test later
    // expects to find at the head of the class's method list.
    Class sb = objc_allocateClassPair(UIApplication::class_(), "SpringBoard");
    objc::addMethod(sb, "applicationDidFinishLaunching:", [](id, SEL, id) { ++*launched; });
    objc::addMethod(sb, "present", [](id, SEL) { ++*presented; });
    objc_registerClassPair(sb);
    // The class is registered before it has methods. The runtime allows methods to be added to a
    // registered class, so the callers below can do it in one expression.
    auto make = [](const char* name) {
        Class c = objc_allocateClassPair(NSObject::class_(), name);
        objc_registerClassPair(c);
        return c;
    };
    objc::addMethod(make("SBIconView"), "touchesBegan:withEvent:", [](id, SEL, NSSet*, UIEvent*) {});
    Class ui = make("SBUIController");
    objc::addMethod(ui, "clickedMenuButton", [](id, SEL) { return true; });
    objc::addMethod(ui, "handleMenuDoubleTap", [](id, SEL) { return true; });
    objc::addMethod(make("SBBannerController"), "_presentBannerForContext:reason:", [](id, SEL, id, int) {});
    Class lock = make("SBLockScreenViewController");
    objc::addMethod(lock, "_handleDisplayTurnedOff", [](id, SEL) {});
    objc::addMethod(lock, "prepareForUIUnlock", [](id, SEL) {});
    objc::addMethod(make("SBNotificationCenterViewController"), "hostWillPresent", [](id, SEL) {});
    objc::addMethod(make("SBControlCenterContainerView"), "controlCenterWillPresent", [](id, SEL) {});

    // Nine methods over seven classes: SBUIController and SBLockScreenViewController have two
    // each. The implementations start null and are filled in by the loop below.
    std::vector<Replaced> r = {
        {"SpringBoard", "applicationDidFinishLaunching:", nullptr},
        {"SBIconView", "touchesBegan:withEvent:", nullptr},
        {"SBUIController", "clickedMenuButton", nullptr},
        {"SBUIController", "handleMenuDoubleTap", nullptr},
        {"SBBannerController", "_presentBannerForContext:reason:", nullptr},
        {"SBLockScreenViewController", "_handleDisplayTurnedOff", nullptr},
        {"SBLockScreenViewController", "prepareForUIUnlock", nullptr},
        {"SBNotificationCenterViewController", "hostWillPresent", nullptr},
        {"SBControlCenterContainerView", "controlCenterWillPresent", nullptr},
    };
    // This has to run before the library is loaded. Afterwards the lookup would give the library's
    // implementation, and the comparison in the test could no longer show a change.
    for (auto& e : r)
        e.before =
            method_getImplementation(class_getInstanceMethod(objc_getClass(e.cls), sel_registerName(e.sel)));
    return r;
}

// The device root is set before the test body, and so before the library is loaded and can look at
// the device. `tmp_` must stay declared ahead of `root_`, because members are initialised in order
// and `root_` takes its path from it.
class Install : public ::testing::Test {
protected:
    void SetUp() override { device::setRoot(root_); }
    TempDir tmp_{"melodeck-core-install"};
    std::string root_ = tmp_.path();
};

}  // namespace

TEST_F(Install, WithoutHomeScreenClassesOnlyTheGlobalsAreSet) {
    Class app = UIApplication::class_();
    // UIApplication exists even without a SpringBoard class, so its method count would show
    // methods added to the wrong class. The NSObject check below covers the root class in the same
    // way.
    const size_t methodsBefore = app->order.size();
    load();
    for (const char* name : kHomeScreenClasses) EXPECT_EQ(objc_getClass(name), nullptr) << name;
    EXPECT_EQ(app->order.size(), methodsBefore);
    EXPECT_FALSE(class_respondsToSelector(NSObject::class_(), sel_registerName("deviceNumber")));

    // The global has to match the screen the platform reports, and the next line pins that to the
    // 4-inch size, so a pair of equal but empty rectangles would not pass.
    EXPECT_EQ(md_global<CGRect>("rect"), UIScreen::mainScreen()->bounds());
    EXPECT_EQ(md_global<CGRect>("rect"), CGRectMake(0, 0, 320, 568));
    NSMutableArray* result = md_global<NSMutableArray*>("result");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->count(), 0u);
    EXPECT_EQ(md_global<MPMusicPlayerController*>("musicPlayer"), MPMusicPlayerController::iPodMusicPlayer());
}

TEST_F(Install, AddsInTableOrderKeepsExistingMethodsAndReplacesNine) {
    int launches = 0, ownPresents = 0;
    std::vector<Replaced> replaced = makeHomeScreenClasses(&launches, &ownPresents);
    Class sb = objc_getClass("SpringBoard");
    // Taken before the load, to be compared with what the class answers afterwards.
    IMP ownPresent = method_getImplementation(class_getInstanceMethod(sb, sel_registerName("present")));
    load();

    // Everything the table adds, with its type string, in the table's order after what the
    // class had; `present` was there already and stays the home screen's.
    std::vector<std::string> order;
    // `order` lists the class's own selectors in the order they were added, which a lookup by name
    // could not show.
    for (SEL s : sb->order) order.push_back(sel_getName(s));
    // The class's two methods come first, then the 25 of the table less `present`, 26 in all. A
    // second `present` at the end would show that the existing one had been added again.
    std::vector<std::string> expected = {"applicationDidFinishLaunching:", "present"};
    for (auto& [sel, types] : kAdded)
        if (sel != "present") expected.push_back(sel);
    EXPECT_EQ(order, expected);
    // In the type strings the return type comes first, then `@` for self and `:` for the selector,
    // then the arguments: `B@:@` returns a bool and takes one object, and `@?` is a block.
    for (auto& [sel, types] : kAdded)
        EXPECT_STREQ(method_getTypeEncoding(class_getInstanceMethod(sb, sel_registerName(sel.c_str()))),
                     sel == "present" ? "v@:" : types.c_str())
            << sel;
    EXPECT_EQ(method_getImplementation(class_getInstanceMethod(sb, sel_registerName("present"))), ownPresent);
    id springBoard = class_createInstance(sb);
    msg<void>(springBoard, "present");
    EXPECT_EQ(ownPresents, 1);

    for (auto& e : replaced) {
        Method m = class_getInstanceMethod(objc_getClass(e.cls), sel_registerName(e.sel));
        ASSERT_NE(m, nullptr) << e.cls << " " << e.sel;
        EXPECT_NE(method_getImplementation(m), e.before) << e.cls << " " << e.sel << " is not replaced";
    }
    EXPECT_EQ(launches, 0);  // installing runs nothing
    EXPECT_NE(md_global<NSMutableArray*>("result"), nullptr);
}

TEST_F(Install, DeviceNumberReadsTheLastThreeCharacters) {
    int launches = 0, ownPresents = 0;
    makeHomeScreenClasses(&launches, &ownPresents);
    load();
    id springBoard = class_createInstance(objc_getClass("SpringBoard"));
    // The last three characters of "iPhone7,2" are "7,2", which gives 7. For "iPhone10,1" they are
    // "0,1", so the answer is 0, not 10. Names shorter than three characters are covered too: "7"
    // gives 7, and "iP", with no digit, gives 0.
    const std::pair<const char*, int> cases[] = {
        {"iPhone3,1", 3},  {"iPhone4,1", 4},  {"iPhone6,1", 6}, {"iPhone7,2", 7}, {"iPod5,1", 5},
        {"iPhone10,1", 0}, {"iPhone10,3", 0}, {"iP", 0},        {"7", 7},
    };
    for (auto [machine, number] : cases) {
        // The machine changes between calls on one instance, so the method must read it at each
        // call and not keep an earlier answer.
        device::setMachineOverride(machine);
        EXPECT_EQ(msg<int>(springBoard, "deviceNumber"), number) << machine;
    }
}

// Only the entry points leave the deliverables: every dynamic symbol they define, the
// standard library's templates included, is one the loader or the simulator asks for.
TEST(Library, ExportsOnlyItsEntryPoints) {
    const std::pair<const char*, std::set<std::string>> cases[] = {
        {MELODECK_DYLIB,
         {"melodeck_function", "melodeck_global", "melodeck_inspect", "melodeck_preferences_domain",
          "melodeck_view"}},
        {MELODECK_BUNDLE, {"OBJC_CLASS_$_MelodeckSettingsController"}},
    };
    for (const auto& [file, entries] : cases) {
        // `--defined-only` leaves out the symbols the file merely imports. Those lines have a
        // blank address, which would upset the splitting on spaces below.
        FILE* nm = popen((std::string("nm -D --defined-only '") + file + "'").c_str(), "r");
        ASSERT_NE(nm, nullptr);
        std::set<std::string> exported;
        char line[4096];
        while (fgets(line, sizeof line, nm)) {
            std::string s(line);
            // A line reads "0000000000001139 T melodeck_view" and a newline: the first space is at
            // 16, the second at 18, so the name starts at 19. The newline is dropped next.
            s = s.substr(s.find(' ', s.find(' ') + 1) + 1);  // past the address and the kind
            s.pop_back();
            exported.insert(s);
        }
        // A failed nm would leave the set empty or cut short, so its exit status is checked before
        // the names. Comparing whole sets then catches a missing entry point as well as an extra
        // one.
        ASSERT_EQ(pclose(nm), 0) << file;
        EXPECT_EQ(exported, entries) << file;
    }
}
