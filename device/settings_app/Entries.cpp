/*
 * Turns the entry property lists of the preferences folder into Entry values, and the bundle
 * folders and class names they carry into classes. readEntries passes each .plist to entryFrom,
 * where a failed check throws Bad with a reason; it is caught for each entry, so one bad file
 * costs only its own row. Reading an entry runs no bundle code: it checks the Info.plist and the
 * executable, while loadBundle does the loading and remembers the class. Library classes are
 * sought only in what is already loaded.
 */
#include "device/settings_app/Entries.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "platform/device/DeviceRoot.h"
#include "platform/foundation/Foundation.h"
#include "platform/runtime/ClassEntry.h"

namespace settingsapp {
namespace {

// The reason an entry or a bundle is refused. It does not derive from std::exception, so it must
// be caught within this file, as readEntries and loadBundle do.
struct Bad {
    std::string why;
};

NSDictionary* dictionaryAt(const std::string& path) {
    return NSDictionary::dictionaryWithContentsOfFile(NSString::with(path));
}

// A missing dictionary, a missing key and a value that is no string all give "", which the callers
// treat as not given.
std::string text(NSDictionary* d, const char* key) {
    auto* s = d ? dynamic_cast<NSString*>(d->objectForKey(key)) : nullptr;
    return s ? s->str() : "";
}

// True only when the path resolves within the device root and the file can be read; it reads the
// contents to find out.
bool isFile(const std::string& devicePath) {
    auto host = device::tryHostPath(devicePath);
    return host && device::readHostFile(*host).has_value();
}

// Both are non-empty once bundleInfo has returned.
struct BundleInfo {
    std::string executable, principalClass;
};

// Throws Bad at the first check that fails. entryFrom calls it for the checks alone, loadBundle
// also for the names.
BundleInfo bundleInfo(const std::string& folder) {
    NSDictionary* info = dictionaryAt(folder + "/Info.plist");
    if (!info) throw Bad{"the bundle " + folder + " has no readable Info.plist"};
    BundleInfo b{text(info, "CFBundleExecutable"), text(info, "NSPrincipalClass")};
    if (b.executable.empty()) throw Bad{"the bundle's Info.plist names no CFBundleExecutable"};
    if (b.principalClass.empty()) throw Bad{"the bundle's Info.plist names no NSPrincipalClass"};
    if (!isFile(folder + "/" + b.executable))
        throw Bad{"the bundle's executable " + folder + "/" + b.executable + " is missing"};
    return b;
}

// The host file of an image as the runtime records it (the dynamic loader's own name).
std::string imageName(void* handle) {
    link_map* map = nullptr;
    if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return "";
    return map->l_name ? map->l_name : "";
}

// An image's classes are known once it is loaded (each library registers its own at load,
// as the platform's frameworks do).
Class classOfImage(void* handle, const std::string& name) {
    return objc::classInImage(imageName(handle), name.c_str());
}

// Why a device file gives no dictionary, as precisely as can be said.
std::string whyNoDictionary(const std::string& devicePath) {
    // Called once dictionaryAt has given nothing. The tests go from the path to the file to its
    // contents, so the first that fails gives the closest reason.
    std::string host;
    try {
        host = device::hostPath(devicePath);
    } catch (const device::PathError&) {
        return "it is a link leading outside the device root";
    }
    struct stat st {};
    // lstat looks at a link itself, so a dangling link passes here. The stat after it then fails
    // for such a link, or else refills st from the target, and the tests of kind and size below
    // judge the target.
    if (lstat(host.c_str(), &st) != 0) return std::string("it cannot be read (") + std::strerror(errno) + ")";
    if (S_ISLNK(st.st_mode) && stat(host.c_str(), &st) != 0) return "it is a link to nothing";
    if (S_ISDIR(st.st_mode)) return "it is a folder, not a file";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    // The size is tested before the file is read. The shift turns bytes into whole megabytes:
    // 16777216 would print as 16.
    if (size_t(st.st_size) > plist::kMaxFileBytes)
        return "it is larger than " + std::to_string(plist::kMaxFileBytes >> 20) + " MB";
    auto bytes = device::readHostFile(host);
    if (!bytes) return std::string("it cannot be read (") + std::strerror(errno) + ")";
    // A value that parses here is an array, a string or the like, since a dictionary would have
    // been accepted earlier.
    if (id value = plist::parse(*bytes))
        return std::string("it holds a property list of another kind (") +
               class_getName(object_getClass(value)) + "), not a dictionary";
    return "not a property list";
}

// A class of the device itself (its frameworks, the Settings app) rather than of a page:
// opening it shows nothing.
bool isPlatformClass(Class c) {
    // Built on the first call and never refreshed, so the frameworks must have registered their
    // classes by then. A class counts as the device's own when it shares an image with one of
    // these anchors.
    static const std::vector<std::string> platform = [] {
        std::vector<std::string> images;
        for (const char* anchor : {"NSObject", "NSString", "UIView", "UIViewController", "PSListController"})
            if (Class a = objc_getClass(anchor)) images.push_back(objc::imageOf(a));
        return images;
    }();
    const std::string image = objc::imageOf(c);
    return std::find(platform.begin(), platform.end(), image) != platform.end();
}

// Every check throws Bad. When an entry names both a bundle and a detail class, the bundle wins
// and the class is not looked at.
Entry entryFrom(const std::string& path, const std::vector<std::string>& libraries) {
    NSDictionary* file = dictionaryAt(path);
    if (!file) throw Bad{whyNoDictionary(path)};
    auto* entry = dynamic_cast<NSDictionary*>(file->objectForKey("entry"));
    if (!entry) throw Bad{"no \"entry\" dictionary"};
    Entry e{path, text(entry, "label"), text(entry, "icon"), "", ""};
    if (e.label.empty()) throw Bad{"the entry has no label"};
    std::string bundle = text(entry, "bundle"), detail = text(entry, "detail");
    if (!bundle.empty()) {
        // A bundle "Foo" becomes /Library/PreferenceBundles/Foo.bundle, and a relative icon
        // "icon.png" becomes that folder plus /icon.png; an icon starting with a slash is kept as
        // it is.
        e.bundle = std::string(kBundlesFolder) + bundle + ".bundle";
        bundleInfo(e.bundle);
        if (!e.icon.empty() && e.icon[0] != '/') e.icon = e.bundle + "/" + e.icon;
    } else if (!detail.empty()) {
        // Resolved only to check that it exists; the entry keeps the name, not the class.
        Class c = libraryClass(detail, libraries);
        if (!c) throw Bad{"class " + detail + " not found in the loaded libraries"};
        // Needed because libraryClass falls back to the whole runtime, where a name such as
        // UIViewController would be found.
        if (isPlatformClass(c))
            throw Bad{"class " + detail + " is the device's own, not a page of a library"};
        e.className = detail;
    } else {
        throw Bad{"the entry names neither a bundle nor a detail class"};
    }
    return e;
}

}  // namespace

std::vector<Entry> readEntries(const std::vector<std::string>& loadedLibraries) {
    std::vector<Entry> out;
    NSArray* names = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(NSSTR(kEntriesFolder));
    // A folder that cannot be listed gives no names and so an empty result.
    for (unsigned long i = 0; names && i < names->count(); ++i) {
        std::string name = static_cast<NSString*>(names->objectAtIndex(i))->str();
        // ".plist" has 6 characters, so 7 is the shortest name with something before it. The size
        // test must come first, or size() - 6 would wrap around for shorter names.
        if (name.size() < 7 || name.compare(name.size() - 6, 6, ".plist") != 0) continue;
        std::string path = kEntriesFolder + name;
        try {
            out.push_back(entryFrom(path, loadedLibraries));
        } catch (const Bad& b) {
            NSLog("Preferences: the entry %@ is left out: %@", NSString::with(path), NSString::with(b.why));
        }
    }
    return out;
}

Class libraryClass(const std::string& name, const std::vector<std::string>& loadedLibraries) {
    for (const std::string& lib : loadedLibraries) {
        auto host = device::tryHostPath(lib);
        // RTLD_NOLOAD answers a handle only for a library already in the process and loads
        // nothing. The handle still counts as a reference, which the dlclose below gives back; the
        // library stays mapped through its earlier load.
        void* handle = host ? dlopen(host->c_str(), RTLD_NOW | RTLD_NOLOAD) : nullptr;
        Class c = handle ? classOfImage(handle, name) : nullptr;
        if (handle) dlclose(handle);
        if (c) return c;
    }
    return objc_getClass(name.c_str());
}

Class loadBundle(const std::string& folder) {
    // Keyed by the folder as given. Only successes are stored, so a bundle that failed is tried
    // again on the next call.
    static std::map<std::string, Class> loaded;
    if (auto it = loaded.find(folder); it != loaded.end()) return it->second;
    try {
        BundleInfo info = bundleInfo(folder);
        auto host = device::tryHostPath(folder + "/" + info.executable);
        if (!host) throw Bad{"the executable's path leaves the device root"};
        // Clears any older error, so that the text read below belongs to this dlopen.
        dlerror();
        // RTLD_LOCAL keeps the bundle's symbols out of global lookups, so bundles with equal
        // symbol names do not meet; the class entry is therefore looked up through this handle.
        void* handle = dlopen(host->c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* e = dlerror();
            throw Bad{std::string("cannot load the executable: ") + (e ? e : "unknown error")};
        }
        // The principal class through the executable's entry for it (OBJC_EXPORT_CLASS).
        using ClassEntry = Class (*)();
        auto entry =
            reinterpret_cast<ClassEntry>(dlsym(handle, objc::classEntrySymbol(info.principalClass).c_str()));
        Class c = entry ? entry() : nullptr;
        if (!c)
            throw Bad{"the bundle's executable has no entry for its principal class " + info.principalClass};
        // The handle stays open, because the remembered class lives in that image.
        return loaded[folder] = c;
    } catch (const Bad& b) {
        NSLog("Preferences: cannot load the bundle %@: %@", NSString::with(folder), NSString::with(b.why));
        return nullptr;
    }
}

}  // namespace settingsapp
