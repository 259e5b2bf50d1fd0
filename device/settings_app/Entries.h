// The Settings app's list of extension pages: one entry property list a page in
// /Library/PreferenceLoader/Preferences/, and the bundles of /Library/PreferenceBundles/.
#pragma once

#include <string>
#include <vector>

#include "platform/runtime/objc.h"

namespace settingsapp {

constexpr const char* kEntriesFolder = "/Library/PreferenceLoader/Preferences/";
constexpr const char* kBundlesFolder = "/Library/PreferenceBundles/";

// An entry: its row's label and icon, and what the row opens: a bundle's principal class
// or a controller class of a library the loader loaded.
struct Entry {
    std::string path;  // the entry file (a device path)
    std::string label;
    std::string icon;       // a device path, or "" when none
    std::string bundle;     // the bundle folder (a device path), "" for a library's class
    std::string className;  // the library's class ("" for a bundle until it is loaded)
};

// The entries of the folder in name order. A bad one (not a property list, no entry, no
// label, a missing bundle or executable, a class no loaded library has) is logged with
// its path and the reason, and left out.
std::vector<Entry> readEntries(const std::vector<std::string>& loadedLibraries);

// A controller class of the loaded libraries: the first library (in load order) that
// defines it, else whatever the runtime knows by that name; none when nobody has it.
Class libraryClass(const std::string& name, const std::vector<std::string>& loadedLibraries);

// Loads a bundle folder's executable (once) and answers its principal class, found in the
// bundle's own image; none, with a log line naming the bundle and why, when that fails.
Class loadBundle(const std::string& bundleFolder);

}  // namespace settingsapp
