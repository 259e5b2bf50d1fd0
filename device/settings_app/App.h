// The simulated Settings app ("com.apple.Preferences"): boots a device root in a process
// of its own, runs the substrate loader, and shows a navigation controller whose root page
// lists the system's own rows and one row for each PreferenceLoader entry.
#pragma once

#include <string>
#include <vector>

#include "device/settings_app/Entries.h"
#include "platform/preferences/PSListController.h"
#include "platform/uikit/UINavigationController.h"

namespace settingsapp {

constexpr const char* kBundleIdentifier = "com.apple.Preferences";

struct Options {
    std::string deviceRoot;  // required
    std::string profile = "iphone5s";
    bool virtualClock = true;
    bool loadLibraries = true;
};

// The root page: General, Sounds, Wallpapers & Brightness, Privacy, then the entries.
class PrefsListController : public PSListController {
    OBJC_CLASS(PrefsListController, PSListController)
public:
    PrefsListController() = default;
    NSArray* specifiers() override;
    void didSelect(NSIndexPath* ip) override;
};

class App {
public:
    static App& shared();  // the one Settings app of this process
    // Boots the device root and the profile, runs the loader and shows the root page.
    void launch(const Options& o);
    bool launched() const;

    UIWindow* window() const;
    UINavigationController* navigationController() const;
    const std::vector<Entry>& entries() const;
    const std::vector<std::string>& loadedLibraries() const;
};

}  // namespace settingsapp
