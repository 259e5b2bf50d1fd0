#include "device/springboard/Apps.h"

#include <algorithm>

#include "platform/uikit/UIKit.h"

namespace springboard {

namespace {
using art::Glyph;
using P = DeviceApp::Place;
DeviceApp app(std::string id, std::string name, art::IconStyle st, P place = P::Page, int page = 0,
              std::string folder = "") {
    return {std::move(id), std::move(name), std::move(st), place, page, std::move(folder), {}, false};
}
DeviceApp withSchemes(DeviceApp a, std::vector<std::string> schemes, bool optional = false) {
    a.urlSchemes = std::move(schemes);
    a.optional = optional;
    return a;
}
art::IconStyle style(art::RGB top, art::RGB bottom, Glyph g, std::string letter = "",
                     art::RGB ink = {1, 1, 1}) {
    return {top, bottom, g, std::move(letter), ink};
}
}  // namespace

const std::vector<DeviceApp>& deviceApps() {
    static const std::vector<DeviceApp> apps = {
        app("com.apple.MobileSMS", "Messages", style({0.45, 0.9, 0.35}, {0.1, 0.75, 0.2}, Glyph::Bubble)),
        app("com.apple.mobilecal", "Calendar", style({1, 1, 1}, {0.93, 0.93, 0.93}, Glyph::CalendarDay)),
        app("com.apple.mobileslideshow", "Photos", style({1, 1, 1}, {0.95, 0.95, 0.95}, Glyph::Flower)),
        app("com.apple.camera", "Camera",
            style({0.75, 0.77, 0.8}, {0.45, 0.47, 0.5}, Glyph::Camera, "", {0.15, 0.15, 0.17})),
        app("com.apple.weather", "Weather", style({0.3, 0.7, 1}, {0.1, 0.45, 0.9}, Glyph::Sun)),
        app("com.apple.mobiletimer", "Clock", style({0.1, 0.1, 0.1}, {0, 0, 0}, Glyph::ClockFace)),
        app("com.apple.Maps", "Maps",
            style({0.55, 0.85, 0.5}, {0.35, 0.65, 0.95}, Glyph::Pin, "", {0.95, 0.3, 0.25})),
        app("com.apple.videos", "Videos", style({0.3, 0.3, 0.35}, {0.1, 0.1, 0.12}, Glyph::Play)),
        app("com.apple.mobilenotes", "Notes",
            style({1, 0.95, 0.6}, {0.98, 0.85, 0.35}, Glyph::Lines, "", {0.55, 0.45, 0.2})),
        app("com.apple.reminders", "Reminders",
            style({1, 1, 1}, {0.94, 0.94, 0.94}, Glyph::Lines, "", {0.95, 0.5, 0.1})),
        app("com.apple.stocks", "Stocks",
            style({0.2, 0.2, 0.22}, {0.05, 0.05, 0.06}, Glyph::Bars, "", {0.3, 0.85, 0.4})),
        app("com.apple.gamecenter", "Game Center",
            style({0.95, 0.95, 0.97}, {0.85, 0.85, 0.9}, Glyph::Letter, "GC", {0.6, 0.3, 0.8})),
        app("com.apple.MobileStore", "iTunes Store", style({0.95, 0.4, 0.85}, {0.7, 0.2, 0.9}, Glyph::Note)),
        app("com.apple.AppStore", "App Store", style({0.3, 0.75, 1}, {0.1, 0.45, 0.95}, Glyph::Letter, "A")),
        app("com.apple.Passbook", "Passbook",
            style({0.2, 0.25, 0.35}, {0.05, 0.1, 0.2}, Glyph::Lines, "", {0.4, 0.8, 1})),
        app("com.apple.Preferences", "Settings",
            style({0.65, 0.67, 0.7}, {0.45, 0.47, 0.5}, Glyph::Gear, "", {0.25, 0.27, 0.3})),
        app("com.apple.calculator", "Calculator",
            style({0.3, 0.3, 0.32}, {0.12, 0.12, 0.13}, Glyph::Grid, "", {0.95, 0.6, 0.1}), P::Folder, 0,
            "Utilities"),
        app("com.apple.compass", "Compass", style({0.2, 0.2, 0.22}, {0.05, 0.05, 0.06}, Glyph::Compass),
            P::Folder, 0, "Utilities"),
        app("com.apple.VoiceMemos", "Voice Memos",
            style({0.2, 0.2, 0.22}, {0.05, 0.05, 0.06}, Glyph::Wave, "", {0.95, 0.3, 0.3}), P::Folder, 0,
            "Utilities"),
        app("com.apple.MobileAddressBook", "Contacts",
            style({0.85, 0.85, 0.85}, {0.65, 0.65, 0.67}, Glyph::Person, "", {0.45, 0.45, 0.47}), P::Folder,
            0, "Utilities"),
        app("com.apple.podcasts", "Podcasts", style({0.75, 0.45, 0.95}, {0.5, 0.2, 0.8}, Glyph::Wave),
            P::Page, 1),
        app("com.apple.iBooks", "iBooks", style({1, 0.7, 0.25}, {0.95, 0.5, 0.1}, Glyph::Lines), P::Page, 1),
        withSchemes(app("com.saurik.Cydia", "Cydia",
                        style({0.75, 0.55, 0.3}, {0.5, 0.32, 0.15}, Glyph::Letter, "C"), P::Page, 1),
                    {"cydia"}, true),
        withSchemes(app("com.tapbots.Tweetbot", "Tweetbot",
                        style({0.4, 0.6, 0.9}, {0.2, 0.35, 0.7}, Glyph::Bubble), P::Page, 1),
                    {"tweetbot"}, true),
        withSchemes(app("com.nibirutech.tweetings", "Tweetings",
                        style({0.3, 0.75, 0.95}, {0.1, 0.5, 0.8}, Glyph::Bubble), P::Page, 1),
                    {"tweetings"}, true),
        withSchemes(app("com.atebits.Tweetie2", "Twitter",
                        style({0.35, 0.7, 0.95}, {0.2, 0.55, 0.9}, Glyph::Bubble), P::Page, 1),
                    {"twitter"}, true),
        app("com.apple.mobilephone", "Phone", style({0.45, 0.9, 0.35}, {0.1, 0.75, 0.2}, Glyph::Handset),
            P::Dock),
        withSchemes(app("com.apple.mobilemail", "Mail",
                        style({0.3, 0.7, 1}, {0.1, 0.45, 0.95}, Glyph::Envelope), P::Dock),
                    {"mailto"}),
        withSchemes(
            app("com.apple.mobilesafari", "Safari",
                style({0.95, 0.97, 1}, {0.82, 0.87, 0.93}, Glyph::Compass, "", {0.15, 0.5, 0.95}), P::Dock),
            {"http", "https"}),
        app(kMusicApp, "Music", style({1, 0.45, 0.35}, {0.93, 0.2, 0.35}, Glyph::Note), P::Dock),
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
