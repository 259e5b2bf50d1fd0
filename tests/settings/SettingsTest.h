// The library's settings side in this process, as the Settings app shows it: the library
// loaded over an installed device root, a page in a navigation controller in a window, the
// real preferences file, the virtual clock.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "device/springboard/Host.h"
#include "platform/device/DeviceRoot.h"
#include "platform/preferences/PSListController.h"
#include "platform/uikit/Animation.h"
#include "tests/support/Fixture.h"
#include "tests/support/MelodeckTest.h"
#include "tests/support/TempDir.h"

namespace settingstest {

// The installed language file's text of a key.
inline std::string text(const char* key) {
    auto* file = NSDictionary::dictionaryWithContentsOfFile(
        NSSTR("/Library/Application Support/Melodeck/Languages/en.plist"));
    auto* s = file ? dynamic_cast<NSString*>(file->objectForKey(key)) : nullptr;
    return s ? s->str() : "(null)";
}

inline id pref(const char* key) {
    NSDictionary* d = md_test_readPrefs();
    return d ? d->objectForKey(key) : nullptr;
}
inline bool prefBool(const char* key) {
    auto* n = dynamic_cast<NSNumber*>(pref(key));
    return n && n->boolValue();
}
inline std::string prefText(const char* key) {
    auto* s = dynamic_cast<NSString*>(pref(key));
    return s ? s->str() : "";
}

inline void advance(double seconds) { NSRunLoop::mainRunLoop()->advance(seconds); }

// A new instance of a class of the library, by name.
inline id make(const char* className) { return msg<id>(msg<id>(objc_getClass(className), "alloc"), "init"); }

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        springboard::installBuiltPackage(root_.path());
        device::setRoot(root_.path());
        std::filesystem::create_directories(device::hostPath("/var/mobile/Library/Preferences"));
        ASSERT_NE(dlopen(MELODECK_DYLIB, RTLD_NOW | RTLD_GLOBAL), nullptr) << dlerror();
    }

    UINavigationController* show(const char* pageClass = "MelodeckSettingsController") {
        window_ = new UIWindow(UIScreen::mainScreen()->bounds());
        window_->makeKeyAndVisible();
        page_ = static_cast<PSListController*>(make(pageClass));
        nav_ = UINavigationController::initWithRootViewController(page_);
        UIWindowSetRootViewController(window_, nav_);
        advance(0);
        return nav_;
    }

    static PSSpecifier* rowAt(PSListController* page, size_t i) {
        return static_cast<PSSpecifier*>(page->specifierList()->objectAtIndex(i));
    }

    TempDir root_{"melodeck-settings"};
    UIWindow* window_ = nullptr;
    UINavigationController* nav_ = nullptr;
    PSListController* page_ = nullptr;
};

}  // namespace settingstest
