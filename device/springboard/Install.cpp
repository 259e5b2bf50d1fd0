// Installing the built deliverables into a device root, as the package would on the phone.
#include <unistd.h>

#include <filesystem>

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

void copyFolder(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::is_directory(from, ec)) return;
    for (auto& e : fs::recursive_directory_iterator(from)) {
        fs::path target = to / fs::relative(e.path(), from);
        if (e.is_directory())
            fs::create_directories(target);
        else if (e.is_regular_file())
            copyFile(e.path(), target);
    }
}

}  // namespace

void installDeliverables(const std::string& deviceRoot) {
    auto in = [&](const std::string& devicePath) { return fs::path(pathInRoot(deviceRoot, devicePath)); };
    const std::string libraries = "/Library/MobileSubstrate/DynamicLibraries/";
    if (isFile(builtLibraryPath())) copyFile(builtLibraryPath(), in(libraries + "Melodeck.dylib"));
    if (isFile(builtFilterListPath())) copyFile(builtFilterListPath(), in(libraries + "Melodeck.plist"));
    if (!builtResourcesFolder().empty()) {
        fs::path res = builtResourcesFolder();
        copyFolder(res / "Melodeck", in("/Library/Application Support/Melodeck/"));
        copyFolder(res / "MelodeckSettings.bundle",
                   in("/Library/PreferenceBundles/MelodeckSettings.bundle/"));
        copyFolder(res / "PreferenceLoader", in("/Library/PreferenceLoader/Preferences/"));
    }
    if (!isFile(in(medialibrary::kLibraryPath))) writeDemoLibrary(deviceRoot);
}

}  // namespace springboard
