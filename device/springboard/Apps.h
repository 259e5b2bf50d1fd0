// The apps of the simulated phone and where the default home screen puts them.
#pragma once

#include <string>
#include <vector>

#include "device/springboard/Art.h"

namespace springboard {

struct DeviceApp {
    std::string identifier;
    std::string name;
    art::IconStyle style;
    // Where it sits on a new device: a page, the dock, or a folder of page 0.
    enum class Place { Page, Dock, Folder } place = Place::Page;
    int page = 0;
    std::string folder;
};

const std::vector<DeviceApp>& deviceApps();
const DeviceApp* findDeviceApp(const std::string& identifier);

// The device path of an app's icon picture ("/Applications/Music.app/Icon@2x.png").
std::string iconPath(const DeviceApp& app);

constexpr const char* kMusicApp = "com.apple.Music";

}  // namespace springboard
