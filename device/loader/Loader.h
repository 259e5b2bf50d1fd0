// The substrate loader: loads the extension libraries whose filter names this process.
#pragma once

#include <string>
#include <vector>

namespace loader {

constexpr const char* kLibraryFolder = "/Library/MobileSubstrate/DynamicLibraries/";

struct Library {
    std::string path;  // device path of the .dylib
    bool loaded = false;
    std::string error;  // why it did not load ("" when it did)
};

// The libraries of the folder whose filter list's Filter → Bundles holds `bundleIdentifier`,
// in name order. Nothing is loaded.
std::vector<std::string> librariesFor(const std::string& bundleIdentifier);

// Loads them (RTLD_NOW | RTLD_GLOBAL: their load-time initialisers run now, and their
// exported functions are found through RTLD_DEFAULT). A library that fails is logged
// with its path and the reason, and the others still load.
std::vector<Library> loadLibraries(const std::string& bundleIdentifier);

}  // namespace loader
