/*
 * Boots a home screen in the test's own process and checks that it behaves as a phone's does, both
 * through the host's C++ interface and through the messages a library would send. Each test builds
 * a Fixture with its options, then acts as a finger, a button or a system event. Time moves only
 * as far as a test advances it, so an animation or a timeout needs an advance before its result is
 * checked. The deliverables are left out of every fixture, so what is seen is the host's own work,
 * save where a hook is put in on purpose. The last tests read the files and icons that a new
 * device starts with.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "device/springboard/Apps.h"
#include "platform/substrate/substrate.h"
#include "tests/support/Fixture.h"

using springboard::Fixture;
using springboard::FixtureOptions;

namespace {

// The library is named in the options rather than loaded later, because it also hooks the launch
// method and has to be in place before that runs.
FixtureOptions withHookLibrary() {
    FixtureOptions o;
    o.deliverables = false;
    o.dylibs = {{HOOK_LIBRARY_PATH}};
    return o;
}

// The returned pointer is into the library's own string, which a later note may move, so it is
// copied at once. The log is never cleared. Entries end in a semicolon, and the tests search with
// it so that one identifier cannot match the start of a longer one.
std::string hookLog(Fixture& fx) { return fx.symbol<const char*()>("testhook_log")(); }

id shared(const char* cls) { return msg<id>(objc_getClass(cls), "sharedInstance"); }

// The Music icon's view as the system finds it: by name, through message sends alone.
UIView* musicIconView() {
    // Each step feeds the next: the controller gives the model, the model the icon, and the map
    // the icon's view. The result has to be asked for again after a rebuild, which puts another
    // view behind the same icon.
    id model = msg<id>(shared("SBIconController"), "model");
    id icon = msg<id>(model, "expectedIconForDisplayIdentifier:", NSSTR("com.apple.Music"));
    id map = msg<id>(objc_getClass("SBIconViewMap"), "homescreenMap");
    return static_cast<UIView*>(msg<id>(map, "mappedIconViewForIcon:", icon));
}

// The class is read from the object at run time, not from its C++ type. "nil" stands for a null,
// so a failed comparison prints something readable.
std::string className(id o) { return o ? class_getName(object_getClass(o)) : "nil"; }

// Uses the screen frame, since the finger works in screen points; an icon's own frame is relative
// to its dock or page and would put the touch elsewhere.
CGPoint centre(UIView* v) {
    CGRect f = v->screenFrame();
    return {f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2};
}

TEST(Host, AHookOnTheMenuButtonRunsWhenTheHomeButtonIsPressed) {
    Fixture fx(withHookLibrary());
    // Gives the press something to close: the front app going from Safari to none shows that the
    // original method ran, not just the hook's note.
    fx.host().openApp("com.apple.mobilesafari");
    fx.host().pressHome();
    EXPECT_NE(hookLog(fx).find("menu;"), std::string::npos) << hookLog(fx);
    // The home screen's own handling still ran behind the hook.
    EXPECT_EQ(fx.host().frontApp(), "");
}

TEST(Host, AHookOnIconTouchesRunsForAFingerOnAnyIcon) {
    Fixture fx(withHookLibrary());
    for (const char* id :
         {"com.apple.Music", "com.apple.mobilesafari", "com.apple.Preferences", "com.apple.camera"}) {
        // Asked for by identifier for each app, so dock and page icons go through the same check.
        UIView* v = fx.host().iconViewFor(id);
        ASSERT_NE(v, nullptr) << id;
        uikit::fingerDown(centre(v));
        uikit::fingerUp();
        fx.advance(1);
        EXPECT_NE(hookLog(fx).find(std::string("touch:") + id + ";"), std::string::npos)
            << id << ": " << hookLog(fx);
        fx.host().pressHome();  // the tap opened the app
    }
}

TEST(Host, ATapOnAnIconOpensItsAppAndHomeComesBack) {
    FixtureOptions o;
    o.deliverables = false;
    Fixture fx(o);
    uikit::fingerDown(centre(fx.host().iconViewFor("com.apple.mobilesafari")));
    uikit::fingerUp();
    fx.advance(0.5);
    EXPECT_EQ(fx.host().frontApp(), "com.apple.mobilesafari");
    // The same fact by the route a library takes: the front application is an object with an
    // identifier while an app is open, and nil on the home screen.
    id front = msg<id>(fx.host().application(), "_accessibilityFrontMostApplication");
    EXPECT_EQ(static_cast<NSString*>(msg<id>(front, "displayIdentifier"))->str(), "com.apple.mobilesafari");
    EXPECT_FALSE(fx.host().appWindow()->isHidden());
    fx.host().pressHome();
    EXPECT_EQ(msg<id>(fx.host().application(), "_accessibilityFrontMostApplication"), nullptr);
    EXPECT_TRUE(fx.host().appWindow()->isHidden());
}

TEST(Host, TheMusicIconAnswersTheSystemsQuestionsByMessage) {
    FixtureOptions o;
    o.deliverables = false;
    Fixture fx(o);
    UIView* music = musicIconView();
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music, fx.host().iconViewFor("com.apple.Music"));
    EXPECT_EQ(className(music), "SBIconView");
    id app = msg<id>(msg<id>(music, "icon"), "application");
    EXPECT_EQ(static_cast<NSString*>(msg<id>(app, "bundleIdentifier"))->str(), "com.apple.Music");

    // In the dock: the superview is the dock, whose height is the dock's.
    EXPECT_TRUE(msg<bool>(music, "isInDock"));
    UIView* dock = static_cast<UIView*>(msg<id>(music, "superview"));
    EXPECT_EQ(dock, fx.host().dockView());
    EXPECT_DOUBLE_EQ(msg<CGRect>(dock, "frame").size.height, 96);
    // The dock ends at the foot of a screen 568 points high, so its top is at 472.
    EXPECT_DOUBLE_EQ(msg<CGRect>(dock, "frame").origin.y, 568 - 96);
    CGRect f = msg<CGRect>(music, "frame");
    EXPECT_LE(f.origin.y + f.size.height, 96);  // in the dock's coordinates

    id image = msg<id>(music, "_iconImageView");
    EXPECT_TRUE(object_isKindOfClass(image, objc_getClass("UIImageView")));
    EXPECT_NE(msg<id>(image, "contentsImage"), nullptr);
    EXPECT_GT(msg<CGRect>(image, "frame").size.width, 0);

    // A page icon lies under the status bar, in a page's list.
    UIView* settings = fx.host().iconViewFor("com.apple.Preferences");
    EXPECT_FALSE(msg<bool>(settings, "isInDock"));
    EXPECT_EQ(className(msg<id>(settings, "superview")), "SBIconListView");
    EXPECT_DOUBLE_EQ(static_cast<UIView*>(msg<id>(settings, "superview"))->screenFrame().origin.y, 20);

    EXPECT_EQ(static_cast<NSString*>(msg<id>(UIApplication::sharedApplication(), "displayIdentifier"))->str(),
              "com.apple.springboard");
    // One object under two names: a library that goes through UIApplication reaches the very
    // application the host drives.
    EXPECT_EQ(UIApplication::sharedApplication(), fx.host().application());
}

TEST(Host, FoldersRebuildsAndEditingAreWhatTheSystemSees) {
    FixtureOptions o;
    o.deliverables = false;
    Fixture fx(o);
    UIView* before = musicIconView();

    // Into the folder and out again: back where it was, from the dock or from a page.
    for (const char* app : {"com.apple.Music", "com.apple.Preferences"}) {
        UIView* v = fx.host().iconViewFor(app);
        // The parent and the frame are saved before the move, to be compared after the return. The
        // same view goes through the folder and back, so v stays good all along, unlike a pointer
        // held across a rebuild.
        UIView* home = v->superview();
        CGRect frame = v->frame();
        fx.host().moveIconIntoFolder(app);
        EXPECT_EQ(className(msg<id>(v, "superview")), "SBFolderIconListView") << app;
        EXPECT_FALSE(msg<bool>(v, "isInDock")) << app;
        EXPECT_EQ(fx.host().folderOf(app), "Utilities");
        fx.host().moveIconOutOfFolder(app);
        EXPECT_EQ(v->superview(), home) << app;
        EXPECT_EQ(v->frame(), frame) << app;
        EXPECT_EQ(fx.host().folderOf(app), "");
    }
    EXPECT_TRUE(msg<bool>(musicIconView(), "isInDock"));

    fx.host().rebuildIconViews();
    UIView* after = musicIconView();
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    // The old view is off the screen: a library that kept its pointer would be working on a view
    // nobody sees.
    EXPECT_EQ(before->superview(), nullptr);
    EXPECT_EQ(after->superview(), fx.host().dockView());

    fx.host().setEditing(true);
    // Asked of every icon view, in the dock and on the pages alike, as editing is a state of the
    // whole home screen.
    for (UIView* v : fx.host().iconViews()) EXPECT_TRUE(msg<bool>(v, "isEditing"));
    fx.host().pressHome();  // the home button ends editing
    for (UIView* v : fx.host().iconViews()) EXPECT_FALSE(msg<bool>(v, "isEditing"));
}

TEST(Host, AnUninstalledAppIsNoneToTheSystem) {
    FixtureOptions o;
    o.deliverables = false;
    o.uninstalled = {"com.apple.Music"};
    Fixture fx(o);
    id apps = shared("SBApplicationController");
    EXPECT_EQ(msg<id>(apps, "applicationWithDisplayIdentifier:", NSSTR("com.apple.Music")), nullptr);
    // The control: Safari is found by the same message, so the nil above comes from the
    // uninstalled option and not from a wrong class or selector.
    EXPECT_NE(msg<id>(apps, "applicationWithDisplayIdentifier:", NSSTR("com.apple.mobilesafari")), nullptr);
    id model = msg<id>(shared("SBIconController"), "model");
    EXPECT_EQ(msg<id>(model, "expectedIconForDisplayIdentifier:", NSSTR("com.apple.Music")), nullptr);
    EXPECT_EQ(fx.host().iconViewFor("com.apple.Music"), nullptr);
}

// Replacements installed by a test, standing in for the system's.
Slot<void(NSObject*, SEL)> origWillPresent;
// At file level, as is the slot above, because the replacement is a plain function and can capture
// nothing.
int willPresentCalls = 0;
// Runs the original first, then closes the control centre from inside the announcement, while the
// call that opens it is still under way.
void dismissAtOnce(NSObject* self, SEL cmd) {
    ++willPresentCalls;
    origWillPresent(self, cmd);
    msg<void>(shared("SBControlCenterController"), "dismissAnimated:", false);
}

TEST(Host, AControlCentreDismissedWhileItIsAnnouncedStaysClosed) {
    FixtureOptions o;
    o.deliverables = false;
    Fixture fx(o);
    fx.host().openControlCenter();
    EXPECT_TRUE(fx.host().controlCenterOpen());
    EXPECT_FALSE(fx.host().controlCenterWindow()->isHidden());
    // The ordinary course first: open, closed by the button, and hidden once the closing has had a
    // second to run.
    fx.host().pressHome();
    fx.advance(1);
    EXPECT_FALSE(fx.host().controlCenterOpen());
    EXPECT_TRUE(fx.host().controlCenterWindow()->isHidden());

    MSHookMessageEx(objc_getClass("SBControlCenterContainerView"),
                    sel_registerName("controlCenterWillPresent"), &dismissAtOnce, &origWillPresent);
    fx.host().openControlCenter();
    // Shows that the replacement ran. Without this, an opening that did nothing at all would pass
    // the two checks below, which are made with no time advanced.
    EXPECT_EQ(willPresentCalls, 1);
    EXPECT_FALSE(fx.host().controlCenterOpen());
    EXPECT_TRUE(fx.host().controlCenterWindow()->isHidden());
}

TEST(Host, SystemEventsChangeWhatTheDeviceShows) {
    FixtureOptions o;
    o.deliverables = false;
    Fixture fx(o);
    // One device goes through the whole sequence, so each part starts from what the one before
    // left; a new step has to leave the home screen clear for the next.
    auto& h = fx.host();

    h.openNotificationCenter();
    EXPECT_TRUE(h.notificationCenterOpen());
    h.pressHome();
    fx.advance(1);
    EXPECT_FALSE(h.notificationCenterOpen());
    EXPECT_TRUE(h.notificationCenterWindow()->isHidden());

    h.showSystemBanner("Mail: hello");
    EXPECT_TRUE(h.systemBannerShown());
    EXPECT_EQ(h.systemBannerText(), "Mail: hello");
    EXPECT_FALSE(h.bannerWindow()->isHidden());
    // Longer than a banner stays up, so it has gone by itself with no press or touch.
    fx.advance(6);
    EXPECT_FALSE(h.systemBannerShown());

    h.openApp("com.apple.Maps");
    h.lock();
    EXPECT_TRUE(h.locked());
    EXPECT_FALSE(h.displayOn());
    EXPECT_FALSE(h.displayOffWindow()->isHidden());
    h.pressHome();  // wakes the display; the lock screen stays
    EXPECT_TRUE(h.displayOn());
    EXPECT_TRUE(h.locked());
    EXPECT_FALSE(h.lockScreenWindow()->isHidden());
    h.unlock();
    EXPECT_FALSE(h.locked());
    EXPECT_TRUE(h.lockScreenWindow()->isHidden());
    EXPECT_EQ(h.frontApp(), "com.apple.Maps");  // what was open is still there

    // The first press leaves Maps, which unlocking brought back; the double press then opens the
    // switcher from the home screen, and a single one closes it.
    h.pressHome();
    h.pressHomeTwice();
    EXPECT_TRUE(h.switcherOpen());
    h.pressHome();
    EXPECT_FALSE(h.switcherOpen());
}

TEST(Host, BootRefusesBadOptionsAndASecondBoot) {
    springboard::Options bad;
    // Both refusals are invalid_argument, for what the options hold: first as they are by default,
    // then with a directory but a profile that does not exist.
    EXPECT_THROW(springboard::Host::shared().boot(bad), std::invalid_argument);
    bad.deviceRoot = "/tmp";
    bad.profile = "nokia3310";
    EXPECT_THROW(springboard::Host::shared().boot(bad), std::invalid_argument);
    FixtureOptions o;
    o.deliverables = false;
    Fixture fx(o);
    springboard::Options again;
    again.deviceRoot = fx.root();
    // Another kind of error, because here it is the state that is wrong: the fixture has already
    // booted the host, whatever the new options say.
    EXPECT_THROW(fx.host().boot(again), std::logic_error);
}

}  // namespace

namespace {

// Moves in equal steps with 0.02 s before each, as a real finger would, rather than in one jump.
// From x = 40 to 260 in 8 steps the finger passes 67.5, 95 and so on, and the last step lands
// exactly on the end point. The half second after the release lets the slide or the page turn
// settle before the caller checks it.
void drag(Fixture& fx, CGPoint from, CGPoint to, int steps = 8) {
    uikit::fingerDown(from);
    for (int i = 1; i <= steps; ++i) {
        fx.advance(0.02);
        uikit::fingerMove({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    }
    uikit::fingerUp();
    fx.advance(0.5);
}

TEST(Host, AFingerSlidesTheLockScreenOpenAndTurnsPages) {
    FixtureOptions o;
    o.deliverables = false;
    Fixture fx(o);
    auto& h = fx.host();

    h.lock();
    // Locking turned the display off; this lights it without unlocking, so there is a lock screen
    // to slide.
    h.wake();
    drag(fx, {40, 400}, {90, 400});  // too short
    EXPECT_TRUE(h.locked());
    // 220 points across, against the 50 of the try before, which left the device locked.
    drag(fx, {40, 400}, {260, 400});
    EXPECT_FALSE(h.locked());

    // From an empty spot of the first page: a swipe to the left shows the second.
    ASSERT_EQ(h.pageCount(), 2);
    drag(fx, {250, 380}, {60, 380});
    EXPECT_EQ(h.currentPage(), 1);
    // The page's own position is checked as well as its number: an origin of 0 means it has come
    // to rest on the screen, not part of the way.
    EXPECT_DOUBLE_EQ(h.pageView(1)->frame().origin.x, 0);
    h.pressHome();  // back to the first page
    fx.advance(0.5);
    EXPECT_EQ(h.currentPage(), 0);
    EXPECT_DOUBLE_EQ(h.pageView(0)->frame().origin.x, 0);
}

}  // namespace

namespace {

TEST(Host, ANewDeviceHasThePhonesFoldersAndItsAppsPictures) {
    FixtureOptions o;
    o.deliverables = false;
    Fixture fx(o);
    for (const char* f :
         {"/var/mobile/Library/Preferences", "/var/run", "/var/log", "/Library/Application Support",
          "/Library/MobileSubstrate/DynamicLibraries", "/Library/PreferenceBundles"})
        EXPECT_TRUE(std::filesystem::is_directory(fx.hostPath(f))) << f;
    for (const auto& app : fx.host().apps()) {
        // The cast gives null when the answer is no UIImage, so the assertion below covers both a
        // missing picture and one of the wrong kind.
        auto* icon = dynamic_cast<UIImage*>(msg<id>(
            msg<id>(fx.host().iconViewFor(app.displayIdentifier), "_iconImageView"), "contentsImage"));
        ASSERT_NE(icon, nullptr) << app.displayIdentifier;
        // In points: the files checked in the next test are 120 pixels wide, two to the point.
        EXPECT_DOUBLE_EQ(icon->size().width, 60) << app.displayIdentifier;
    }
}

// Each app's icon on a new device is the picture the build made of its source: those bytes, a
// whole 120-pixel square with its corners clear, the app's colour at its foot, a glyph on it,
// and no two apps alike.
TEST(Host, ANewDevicesIconsAreTheBuiltPictures) {
    FixtureOptions o;
    o.deliverables = false;
    Fixture fx(o);
    // Holds every icon's pixels seen so far, to find two apps that look the same.
    std::set<std::string> pictures;
    for (const springboard::DeviceApp& app : springboard::deviceApps()) {
        SCOPED_TRACE(app.identifier);
        std::string_view built = springboard::iconPNG(app.identifier);
        ASSERT_FALSE(built.empty()) << "no icon source";
        std::string path = fx.hostPath(springboard::iconPath(app));
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), built);

        cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
        ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_image_surface_get_width(s), 120);
        ASSERT_EQ(cairo_image_surface_get_height(s), 120);
        // The format matters to the reads below: each pixel is one 32-bit word with alpha in the
        // top byte, then red, green and blue.
        ASSERT_EQ(cairo_image_surface_get_format(s), CAIRO_FORMAT_ARGB32);
        cairo_surface_flush(s);
        const int stride = cairo_image_surface_get_stride(s);
        const auto* data = reinterpret_cast<const char*>(cairo_image_surface_get_data(s));
        // Rows are found in bytes, by the stride, and only then is the row read as words; the
        // stride is cairo's to choose and need not be taken as four times the width.
        auto pixel = [&](int x, int y) { return reinterpret_cast<const uint32_t*>(data + y * stride)[x]; };
        EXPECT_EQ(pixel(0, 0) >> 24, 0u) << "a rounded corner";
        // The middle of the bottom row, clear of the rounded corners. Cairo stores colour
        // multiplied by alpha, so the full alpha checked next is what lets the channels be
        // compared with the app's colour directly.
        uint32_t foot = pixel(60, 119);
        EXPECT_EQ(foot >> 24, 0xffu);
        const double channels[] = {app.style.bottom.r, app.style.bottom.g, app.style.bottom.b};
        // Shifts of 16, 8 and 0 pick red, green and blue. A channel of 0.5 is 127.5 of 255, so
        // values from 125 to 130 pass.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(int(foot >> (16 - 8 * c) & 0xff), channels[c] * 255, 3) << "channel " << c;
        // The glyph: pixels far from the gradient, which the left edge of each row shows.
        int glyph = 0;
        // Looks at 60 rows of 100 pixels, 6,000 in all, of which more than 150 must stand out.
        // These rows lie between the rounded corners, so the pixel at x = 3 is plain background.
        for (int y = 30; y < 90; ++y)
            for (int x = 10; x < 110; ++x) {
                // Compared within its own row, so the gradient's change from top to bottom is not
                // taken for a glyph. One channel more than 40 levels off is enough.
                uint32_t p = pixel(x, y), edge = pixel(3, y);
                int far = 0;
                for (int shift : {0, 8, 16})
                    far = std::max(far, std::abs(int(p >> shift & 0xff) - int(edge >> shift & 0xff)));
                glyph += far > 40;
            }
        EXPECT_GT(glyph, 150) << "a glyph on the gradient";
        // The string copies the whole picture, so it outlives the surface destroyed below. An
        // insert that adds nothing means an earlier app had the same pixels.
        EXPECT_TRUE(pictures.insert(std::string(data, size_t(stride) * 120)).second) << "alike another";
        cairo_surface_destroy(s);
    }
}

}  // namespace
