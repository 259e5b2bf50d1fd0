// Reading the loaded Melodeck.dylib from a test: its globals by name, the JSON inspection,
// its views, and the Settings side's preference write.
#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "core/Identifiers.h"
#include "platform/foundation/Foundation.h"

class UIView;

namespace mdtest {

// A symbol of the loaded library (the loader opens it RTLD_GLOBAL); throws when it is not loaded.
template <class F>
F librarySymbol(const char* name) {
    void* p = dlsym(RTLD_DEFAULT, name);
    if (!p) throw std::runtime_error(std::string("Melodeck.dylib is not loaded (no ") + name + ")");
    return reinterpret_cast<F>(p);
}

inline bool libraryLoaded() { return dlsym(RTLD_DEFAULT, "melodeck_global") != nullptr; }

}  // namespace mdtest

// The library's global of that name ("isShow", "songList", "rect", ...); throws for an unknown name.
template <class T>
T& md_global(const char* name) {
    void* p = mdtest::librarySymbol<void* (*)(const char*)>("melodeck_global")(name);
    if (!p) throw std::runtime_error(std::string("Melodeck has no global named ") + name);
    return *static_cast<T*>(p);
}

// JSON of every global, or of the space-separated names asked for ("" for all).
inline std::string md_inspect(const char* names = "") {
    const char* s = mdtest::librarySymbol<const char* (*)(const char*)>("melodeck_inspect")(names);
    return s ? s : "";
}

// A function of the library by the name the inspection entry gives it ("getPref", "color", ...);
// throws for an unknown name.
template <class F>
F md_function(const char* name) {
    void* p = mdtest::librarySymbol<void* (*)(const char*)>("melodeck_function")(name);
    if (!p) throw std::runtime_error(std::string("Melodeck has no function named ") + name);
    return reinterpret_cast<F>(p);
}

inline UIView* md_view(const char* name) {
    return mdtest::librarySymbol<UIView* (*)(const char*)>("melodeck_view")(name);
}

// "/var/mobile/Library/Preferences/<domain>.plist", the device path of the preferences file.
inline std::string md_test_preferencesPath() {
    return std::string(MELODECK_PREFERENCES_FOLDER) + MELODECK_PREFERENCES_DOMAIN + ".plist";
}

// The Settings side's write: read the whole file, set the key, mark it unapplied ("checked"
// = NO), write it back atomically; all under the preferences file's lock. A nil value
// removes the key. `markChanged` = false writes as the "apex" switch does. On failure `why`
// says what went wrong.
inline bool md_test_writePref(const std::string& key, id value, bool markChanged = true,
                              std::string* why = nullptr) {
    NSFileManager::defaultManager()->createDirectoryAtPath(NSSTR(MELODECK_PREFERENCES_FOLDER), true);
    return plist::updateDictionaryFile(
               md_test_preferencesPath(),
               [&](plist::DictionaryEdit& d) {
                   d.setObject(value, key);  // nil removes
                   if (markChanged) d.setObject(NSNumber::numberWithBool(false), "checked");
               },
               why) == plist::Update::Written;
}
inline bool md_test_writePref(const std::string& key, bool value, bool markChanged = true) {
    return md_test_writePref(key, NSNumber::numberWithBool(value), markChanged);
}
inline bool md_test_writePref(const std::string& key, const char* value, bool markChanged = true) {
    return md_test_writePref(key, NSSTR(value), markChanged);
}

// The preferences file as the home screen would read it; nil when missing or unreadable.
inline NSDictionary* md_test_readPrefs() {
    return NSDictionary::dictionaryWithContentsOfFile(NSSTR(md_test_preferencesPath().c_str()));
}
