#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/uikit/UIView.h"

// The process's application object. The home screen's is an instance of its own subclass.
class UIApplication : public UIResponder {
    OBJC_CLASS(UIApplication, UIResponder)
public:
    static UIApplication* sharedApplication();
    static void setSharedApplication(UIApplication* app);
    // A URL opens in the installed app that claims its scheme (the device's installation
    // list, kInstallationList): the opening is logged to the system log and the device's
    // application opener brings that app in front. A scheme no app claims opens nothing.
    bool canOpenURL(NSString* url) const;
    bool openURL(NSString* url);
    // The app that claims a URL's scheme ("" when none).
    static std::string applicationForURL(NSString* url);
    // What the device does to bring an app in front (the home screen's host sets it).
    static void setApplicationOpener(std::function<void(const std::string& bundleIdentifier)> opener);
    // Another handler of links no installed app claims (the simulator's record of them).
    static void setURLHandler(std::function<bool(NSString*)> handler);
    // Every URL this process opened, in order.
    static const std::vector<std::string>& openedURLs();

    // The installed apps and their URL schemes, as a device host writes them at boot:
    // {"User": {bundle identifier: {"CFBundleDisplayName", "CFBundleURLTypes":
    // [{"CFBundleURLSchemes": [...]}]}}}.
    static constexpr const char* kInstallationList =
        "/var/mobile/Library/Caches/com.apple.mobile.installation.plist";
};
