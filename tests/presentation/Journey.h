// Scripted journeys over the panel: a launched home screen with the library loaded, a
// finger, the virtual clock, and the panel read through the library's own globals.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <utility>

#include "core/Identifiers.h"
#include "device/springboard/Host.h"
#include "platform/uikit/UIKit.h"
#include "tests/support/Fixture.h"
#include "tests/support/MelodeckTest.h"

// Readable frames in failure messages.
inline void PrintTo(const CGRect& r, std::ostream* os) { *os << NSStringFromCGRect(r); }
inline void PrintTo(const CGPoint& p, std::ostream* os) { *os << NSStringFromCGPoint(p); }
inline void PrintTo(const CGSize& s, std::ostream* os) { *os << "{" << s.width << ", " << s.height << "}"; }

namespace journey {

// Frames reached by different sums of the same moves agree to rounding.
inline ::testing::AssertionResult rectNear(const char* ea, const char* eb, CGRect a, CGRect b) {
    const double e = 1e-6;
    if (std::abs(a.origin.x - b.origin.x) < e && std::abs(a.origin.y - b.origin.y) < e &&
        std::abs(a.size.width - b.size.width) < e && std::abs(a.size.height - b.size.height) < e)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << ea << " is " << NSStringFromCGRect(a) << ", " << eb << " is " << NSStringFromCGRect(b);
}
#define EXPECT_RECT_NEAR(a, b) EXPECT_PRED_FORMAT2(::journey::rectNear, a, b)

// One frame of a finger's travel.
constexpr double kStep = 1.0 / 60;
// On the backdrop, clear of the panel body and the icon copy.
constexpr CGPoint kBackdropPoint = {20, 120};
// On the panel body, clear of its artwork, buttons and tables in both layouts.
constexpr CGPoint kPanelBodyPoint = {20, 200};

inline void wait(double s) {
    if (s > 0) NSRunLoop::mainRunLoop()->advance(s);
}

inline UIView* view(const char* name) {
    UIView* v = md_view(name);
    if (!v) throw std::runtime_error(std::string("no view named ") + name);
    return v;
}
inline double now() { return NSRunLoop::mainRunLoop()->now(); }
inline UIWindow* window() { return dynamic_cast<UIWindow*>(view("window")); }
inline UIView* icon() { return md_global<UIView*>("musicIcon"); }
inline id spring() { return md_global<id>("Spring"); }
inline CGRect iconFrame() { return icon()->frame(); }
inline double screenWidth() { return md_global<CGRect>("rect").size.width; }
inline double screenHeight() { return md_global<CGRect>("rect").size.height; }

// The home screen's answers, asked as the library asks them.
inline bool iconInDock() { return msg<bool>(icon(), "isInDock"); }
inline double iconListHeight() { return icon()->superview()->frame().size.height; }
inline bool mediaPlaying() {
    return msg<bool>(msg<id>(objc_getClass("SBMediaController"), "sharedInstance"), "isPlaying");
}

inline CGPoint centerOf(const UIView* v) {
    const CGRect f = v->screenFrame();
    return {f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2};
}
inline CGPoint iconCenter() { return centerOf(icon()); }

inline std::string imageOf(UIView* v) {
    auto* iv = dynamic_cast<UIImageView*>(v);
    return iv && iv->image() ? iv->image()->fileName() : "";
}

inline void tapAt(CGPoint p) {
    uikit::fingerDown(p);
    wait(kStep);
    uikit::fingerUp();
    wait(kStep);
}

// Finger on the Music icon, up the screen, released; the fling and `present` follow.
inline void dragIconUp() {
    const CGPoint c = iconCenter();
    uikit::fingerDown(c);
    wait(kStep);
    for (double dy = 0; dy >= -240; dy -= 40) {
        uikit::fingerMove({c.x, c.y + dy});
        wait(kStep);
    }
    uikit::fingerUp();
}

inline void presentFromIcon() {
    dragIconUp();
    wait(0.1 + 0.5 + 0.7 + 0.05);
    ASSERT_TRUE(md_global<bool>("isShow"));
}

inline void showBanner() {
    msg<void>(spring(), "showBanner");
    wait(0.55);
    ASSERT_TRUE(md_global<bool>("isBanner"));
}

// The grab handle pulled down and released: the full panel opens.
inline void pullBannerOpen() {
    const CGPoint g = centerOf(view("grabs"));
    uikit::fingerDown(g);
    wait(kStep);
    for (double dy = 0; dy <= 200; dy += 50) {
        uikit::fingerMove({g.x, g.y + dy});
        wait(kStep);
    }
    uikit::fingerUp();
    wait(0.55);
}

inline void swipeLeftOnPanel() {
    const CGPoint a = kPanelBodyPoint;
    uikit::fingerDown(a);
    wait(kStep);
    uikit::fingerMove({a.x - 30, a.y});
    wait(kStep);
    uikit::fingerUp();
    wait(0.45);
}

// A fresh device with the library loaded and launched; each test runs in its own process.
class PanelJourney : public ::testing::Test {
protected:
    explicit PanelJourney(springboard::FixtureOptions o = options()) : fixture_(std::move(o)) {}
    void SetUp() override {
        ASSERT_TRUE(mdtest::libraryLoaded());
        ASSERT_NE(icon(), nullptr);
        wait(0.2);
        ASSERT_TRUE(md_global<bool>("enabled"));
    }
    // The master switch on, as the setup wizard leaves it.
    static springboard::FixtureOptions options() {
        springboard::FixtureOptions o;
        o.files.push_back(
            {md_test_preferencesPath(),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
             "  <key>enable</key>\n  <true/>\n  <key>checked</key>\n  <false/>\n</dict>\n</plist>\n"});
        return o;
    }
    springboard::Fixture fixture_;
};

}  // namespace journey
