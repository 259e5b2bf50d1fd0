// Installing the built deliverables into a device root, as the package would on the phone.
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "device/springboard/Host.h"
#include "device/springboard/Library.h"
#include "platform/mediaplayer/MediaPlayer.h"

namespace fs = std::filesystem;

namespace springboard {

std::string builtLibraryPath() { return MELODECK_DYLIB_PATH; }
std::string builtFilterListPath() { return MELODECK_FILTER_PATH; }
std::string builtResourcesFolder() { return MELODECK_RESOURCES_DIR; }

namespace {

bool isFile(const std::string& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

// Beside the target, then renamed over it: a process that has the old library loaded
// keeps its own copy, and nobody sees half a file.
void copyFile(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::path tmp = to;
    tmp += "." + std::to_string(getpid()) + ".tmp";
    fs::copy_file(from, tmp, fs::copy_options::overwrite_existing);
    fs::rename(tmp, to);
}

// Each target is its own device path, so that a link anywhere below the root is followed and
// one that leads outside it refuses the write.
void copyFolder(const std::string& deviceRoot, const fs::path& from, const std::string& to) {
    std::error_code ec;
    if (!fs::is_directory(from, ec)) return;
    for (auto& e : fs::recursive_directory_iterator(from)) {
        fs::path target = pathInRoot(deviceRoot, to + fs::relative(e.path(), from).string());
        if (e.is_directory())
            fs::create_directories(target);
        else if (e.is_regular_file())
            copyFile(e.path(), target);
    }
}

// One step of the install; a step that would write outside the device root is refused, said,
// and the others go on.
void step(const char* what, const std::function<void()>& run) {
    try {
        run();
    } catch (const device::PathError& e) {
        NSLog("Install: %s not installed: %s", what, e.what());
    }
}

}  // namespace

void installDeliverables(const std::string& deviceRoot) {
    auto in = [&](const std::string& devicePath) { return fs::path(pathInRoot(deviceRoot, devicePath)); };
    const std::string libraries = "/Library/MobileSubstrate/DynamicLibraries/";
    step("the library", [&] {
        if (isFile(builtLibraryPath())) copyFile(builtLibraryPath(), in(libraries + "Melodeck.dylib"));
        if (isFile(builtFilterListPath())) copyFile(builtFilterListPath(), in(libraries + "Melodeck.plist"));
    });
    if (!builtResourcesFolder().empty()) {
        fs::path res = builtResourcesFolder();
        step("the support folder",
             [&] { copyFolder(deviceRoot, res / "Melodeck", "/Library/Application Support/Melodeck/"); });
        step("the settings bundle", [&] {
            copyFolder(deviceRoot, res / "MelodeckSettings.bundle", "/Library/PreferenceBundles/MelodeckSettings.bundle/");
        });
        step("the PreferenceLoader entries",
             [&] { copyFolder(deviceRoot, res / "PreferenceLoader", "/Library/PreferenceLoader/Preferences/"); });
    }
    step("the music library", [&] {
        if (!isFile(in(medialibrary::kLibraryPath))) writeDemoLibrary(deviceRoot);
    });
}

}  // namespace springboard
