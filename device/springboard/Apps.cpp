#include "device/springboard/Apps.h"

#include <algorithm>

#include "platform/uikit/UIKit.h"

namespace springboard {

namespace {
using P = DeviceApp::Place;
DeviceApp app(std::string id, std::string name, P place = P::Page, int page = 0, std::string folder = "") {
    return {std::move(id), std::move(name), place, page, std::move(folder), {}, false};
}
DeviceApp withSchemes(DeviceApp a, std::vector<std::string> schemes, bool optional = false) {
    a.urlSchemes = std::move(schemes);
    a.optional = optional;
    return a;
}
}  // namespace

// Each app (its icon is icons/<identifier>.svg), where it sits, its links.
const std::vector<DeviceApp>& deviceApps() {
    static const std::vector<DeviceApp> apps = {
        app("com.apple.MobileSMS", "Messages"),
        app("com.apple.mobilecal", "Calendar"),
        app("com.apple.mobileslideshow", "Photos"),
        app("com.apple.camera", "Camera"),
        app("com.apple.weather", "Weather"),
        app("com.apple.mobiletimer", "Clock"),
        app("com.apple.Maps", "Maps"),
        app("com.apple.videos", "Videos"),
        app("com.apple.mobilenotes", "Notes"),
        app("com.apple.reminders", "Reminders"),
        app("com.apple.stocks", "Stocks"),
        app("com.apple.gamecenter", "Game Center"),
        app("com.apple.MobileStore", "iTunes Store"),
        app("com.apple.AppStore", "App Store"),
        app("com.apple.Passbook", "Passbook"),
        app("com.apple.Preferences", "Settings"),
        app("com.apple.calculator", "Calculator", P::Folder, 0, "Utilities"),
        app("com.apple.compass", "Compass", P::Folder, 0, "Utilities"),
        app("com.apple.VoiceMemos", "Voice Memos", P::Folder, 0, "Utilities"),
        app("com.apple.MobileAddressBook", "Contacts", P::Folder, 0, "Utilities"),
        app("com.apple.podcasts", "Podcasts", P::Page, 1),
        app("com.apple.iBooks", "iBooks", P::Page, 1),
        withSchemes(app("com.saurik.Cydia", "Cydia", P::Page, 1), {"cydia"}, true),
        withSchemes(app("com.tapbots.Tweetbot", "Tweetbot", P::Page, 1), {"tweetbot"}, true),
        withSchemes(app("com.nibirutech.tweetings", "Tweetings", P::Page, 1), {"tweetings"}, true),
        withSchemes(app("com.atebits.Tweetie2", "Twitter", P::Page, 1), {"twitter"}, true),
        app("com.apple.mobilephone", "Phone", P::Dock),
        withSchemes(app("com.apple.mobilemail", "Mail", P::Dock), {"mailto"}),
        withSchemes(app("com.apple.mobilesafari", "Safari", P::Dock), {"http", "https"}),
        app(kMusicApp, "Music", P::Dock),
    };
    return apps;
}

const DeviceApp* findDeviceApp(const std::string& identifier) {
    for (auto& a : deviceApps())
        if (a.identifier == identifier) return &a;
    return nullptr;
}

void writeInstallationList(const std::vector<std::string>& installed) {
    auto* user = NSMutableDictionary::dictionary();
    for (const DeviceApp& a : deviceApps()) {
        if (std::find(installed.begin(), installed.end(), a.identifier) == installed.end()) continue;
        auto* entry = NSMutableDictionary::dictionary();
        entry->setObject(NSString::with(a.name), "CFBundleDisplayName");
        std::vector<id> schemes;
        for (const std::string& s : a.urlSchemes) schemes.push_back(NSString::with(s));
        auto* type = NSMutableDictionary::dictionary();
        type->setObject(NSArray::arrayWithObjects(schemes), "CFBundleURLSchemes");
        entry->setObject(NSArray::arrayWithObjects({type}), "CFBundleURLTypes");
        user->setObject(entry, a.identifier);
    }
    auto* list = NSMutableDictionary::dictionary();
    list->setObject(user, "User");
    NSFileManager::defaultManager()->createDirectoryAtPath(NSSTR("/var/mobile/Library/Caches"), true);
    if (!list->writeToFile(NSSTR(UIApplication::kInstallationList), true))
        NSLog("SpringBoard: the installation list could not be written");
}

std::string iconPath(const DeviceApp& app) {
    std::string folder;
    for (char c : app.name)
        if (c != ' ') folder += c;
    return "/Applications/" + folder + ".app/Icon@2x.png";
}

}  // namespace springboard
