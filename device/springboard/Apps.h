// The apps of the simulated phone and where the default home screen puts them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "device/springboard/Art.h"

namespace springboard {

struct DeviceApp {
    std::string identifier;
    std::string name;
    // The foot of the icon's gradient, for what takes the app's colour: its square in a
    // folder's icon, its bar when it is open. The icon itself is icons/<identifier>.svg.
    struct IconStyle {
        art::RGB bottom;
    } style;
    // Where it sits on a new device: a page, the dock, or a folder of page 0.
    enum class Place { Page, Dock, Folder } place = Place::Page;
    int page = 0;
    std::string folder;
    std::vector<std::string> urlSchemes;  // the links it opens ("http", "cydia", ...)
    bool optional = false;                // on a device only when installed there
};

// The optional apps put on a device, and every app's URL schemes, as the installation list
// that any process of the device reads (UIApplication::kInstallationList).
void writeInstallationList(const std::vector<std::string>& installedIdentifiers);

const std::vector<DeviceApp>& deviceApps();
const DeviceApp* findDeviceApp(const std::string& identifier);

// The device path of an app's icon picture ("/Applications/Music.app/Icon@2x.png").
std::string iconPath(const DeviceApp& app);
// An app's icon as the build rasterised it from icons/<identifier>.svg and carried it in
// this library: a PNG's bytes; empty for an identifier without one.
std::string_view iconPNG(std::string_view identifier);

constexpr const char* kMusicApp = "com.apple.Music";

}  // namespace springboard
