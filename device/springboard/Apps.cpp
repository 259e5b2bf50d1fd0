/*
 * Keeps the fixed table of the simulated phone's apps and answers from it. Two small helpers build
 * the rows, and the table is made on the first call of deviceApps. Lookup by identifier and the
 * writing of the installation list both walk that one table, so a new app needs only a new row to
 * reach them. The icon path is worked out from a row's name alone.
 */
#include "device/springboard/Apps.h"

#include <algorithm>

#include "platform/uikit/UIKit.h"

namespace springboard {

namespace {
using P = DeviceApp::Place;
DeviceApp app(std::string id, std::string name, art::RGB colour, P place = P::Page, int page = 0,
              std::string folder = "") {
    // Filled by position, so the values must keep the order of DeviceApp's members; the empty
    // braces leave the app without links until withSchemes sets them.
    return {std::move(id), std::move(name), {colour}, place, page, std::move(folder), {}, false};
}
// Works on its own copy of the row and replaces both fields, so leaving out the last argument
// makes the app not optional, as for Mail and Safari.
DeviceApp withSchemes(DeviceApp a, std::vector<std::string> schemes, bool optional = false) {
    a.urlSchemes = std::move(schemes);
    a.optional = optional;
    return a;
}
}  // namespace

// Each app with the foot colour of its icon (icons/<identifier>.svg), where it sits, its links.
const std::vector<DeviceApp>& deviceApps() {
    // Built once and never changed afterwards, which keeps pointers and references to its rows
    // valid between calls.
    static const std::vector<DeviceApp> apps = {
        app("com.apple.MobileSMS", "Messages", {0.1, 0.75, 0.2}),
        app("com.apple.mobilecal", "Calendar", {0.93, 0.93, 0.93}),
        app("com.apple.mobileslideshow", "Photos", {0.95, 0.95, 0.95}),
        app("com.apple.camera", "Camera", {0.45, 0.47, 0.5}),
        app("com.apple.weather", "Weather", {0.1, 0.45, 0.9}),
        app("com.apple.mobiletimer", "Clock", {0, 0, 0}),
        app("com.apple.Maps", "Maps", {0.35, 0.65, 0.95}),
        app("com.apple.videos", "Videos", {0.1, 0.1, 0.12}),
        app("com.apple.mobilenotes", "Notes", {0.98, 0.85, 0.35}),
        app("com.apple.reminders", "Reminders", {0.94, 0.94, 0.94}),
        app("com.apple.stocks", "Stocks", {0.05, 0.05, 0.06}),
        app("com.apple.gamecenter", "Game Center", {0.85, 0.85, 0.9}),
        app("com.apple.MobileStore", "iTunes Store", {0.7, 0.2, 0.9}),
        app("com.apple.AppStore", "App Store", {0.1, 0.45, 0.95}),
        app("com.apple.Passbook", "Passbook", {0.05, 0.1, 0.2}),
        app("com.apple.Preferences", "Settings", {0.45, 0.47, 0.5}),
        app("com.apple.calculator", "Calculator", {0.12, 0.12, 0.13}, P::Folder, 0, "Utilities"),
        app("com.apple.compass", "Compass", {0.05, 0.05, 0.06}, P::Folder, 0, "Utilities"),
        app("com.apple.VoiceMemos", "Voice Memos", {0.05, 0.05, 0.06}, P::Folder, 0, "Utilities"),
        app("com.apple.MobileAddressBook", "Contacts", {0.65, 0.65, 0.67}, P::Folder, 0, "Utilities"),
        app("com.apple.podcasts", "Podcasts", {0.5, 0.2, 0.8}, P::Page, 1),
        app("com.apple.iBooks", "iBooks", {0.95, 0.5, 0.1}, P::Page, 1),
        withSchemes(app("com.saurik.Cydia", "Cydia", {0.5, 0.32, 0.15}, P::Page, 1), {"cydia"}, true),
        withSchemes(app("com.tapbots.Tweetbot", "Tweetbot", {0.2, 0.35, 0.7}, P::Page, 1), {"tweetbot"},
                    true),
        withSchemes(app("com.nibirutech.tweetings", "Tweetings", {0.1, 0.5, 0.8}, P::Page, 1), {"tweetings"},
                    true),
        withSchemes(app("com.atebits.Tweetie2", "Twitter", {0.2, 0.55, 0.9}, P::Page, 1), {"twitter"}, true),
        app("com.apple.mobilephone", "Phone", {0.1, 0.75, 0.2}, P::Dock),
        withSchemes(app("com.apple.mobilemail", "Mail", {0.1, 0.45, 0.95}, P::Dock), {"mailto"}),
        withSchemes(app("com.apple.mobilesafari", "Safari", {0.82, 0.87, 0.93}, P::Dock), {"http", "https"}),
        app(kMusicApp, "Music", {0.93, 0.2, 0.35}, P::Dock),
    };
    return apps;
}

const DeviceApp* findDeviceApp(const std::string& identifier) {
    // By reference, because the address returned must be that of the table's row and not of a loop
    // copy.
    for (auto& a : deviceApps())
        if (a.identifier == identifier) return &a;
    return nullptr;
}

void writeInstallationList(const std::vector<std::string>& installed) {
    auto* user = NSMutableDictionary::dictionary();
    for (const DeviceApp& a : deviceApps()) {
        // Only the given list decides: `optional` is not looked at, and an identifier without a
        // row in the table is passed over.
        if (std::find(installed.begin(), installed.end(), a.identifier) == installed.end()) continue;
        auto* entry = NSMutableDictionary::dictionary();
        entry->setObject(NSString::with(a.name), "CFBundleDisplayName");
        std::vector<id> schemes;
        for (const std::string& s : a.urlSchemes) schemes.push_back(NSString::with(s));
        auto* type = NSMutableDictionary::dictionary();
        type->setObject(NSArray::arrayWithObjects(schemes), "CFBundleURLSchemes");
        // One URL type carries all the schemes of an app: Safari gets a single type with "http"
        // and "https". An app without links still gets a type, made from an empty vector.
        entry->setObject(NSArray::arrayWithObjects({type}), "CFBundleURLTypes");
        user->setObject(entry, a.identifier);
    }
    auto* list = NSMutableDictionary::dictionary();
    list->setObject(user, "User");
    NSFileManager::defaultManager()->createDirectoryAtPath(NSSTR("/var/mobile/Library/Caches"), true);
    // A failure is only logged; the caller is not told.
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
