// The Settings app's extension list: a PreferenceLoader entry and a bundle's Info.plist,
// from one input split at the first "\n--- Info.plist ---\n" (the entry before it). Any
// bytes, no crash; the entry may name the bundle "Fuzz".
#include "device/settings_app/Entries.h"
#include "tests/fuzz/FuzzRoot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    objc::AutoreleasePool pool;
    constexpr std::string_view kSplit = "\n--- Info.plist ---\n";
    std::string_view input = fuzz::bytesOf(data, size);
    size_t split = input.find(kSplit);
    std::string_view entry = input.substr(0, split);
    std::string_view info = split == std::string_view::npos ? "" : input.substr(split + kSplit.size());
    fuzz::writeDeviceFile(std::string(settingsapp::kEntriesFolder) + "Fuzz.plist", entry);
    fuzz::writeDeviceFile(std::string(settingsapp::kBundlesFolder) + "Fuzz.bundle/Info.plist", info);
    fuzz::writeDeviceFile(std::string(settingsapp::kBundlesFolder) + "Fuzz.bundle/Fuzz", "not a library");
    for (const settingsapp::Entry& e : settingsapp::readEntries({}))
        if (!e.bundle.empty()) settingsapp::loadBundle(e.bundle);
    return 0;
}
