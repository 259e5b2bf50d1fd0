/*
 * Picks the extension libraries of one folder that ask for a given bundle identifier, and opens
 * them in this process. A library counts only when a property list of the same base name beside it
 * holds the identifier. Each match is turned from a device path into a host path before dlopen
 * sees it, and a failure is kept in that library's result while the loop goes on.
 */
#include "device/loader/Loader.h"

#include <dlfcn.h>

#include "platform/device/DeviceRoot.h"
#include "platform/foundation/Foundation.h"

namespace loader {
namespace {

// A plist that cannot be read, a Filter that is no dictionary and a Bundles that is no array all
// count as no match. The identifier must be equal to the last byte; there are no wildcards.
bool filterNames(const std::string& filterPath, const std::string& bundleIdentifier) {
    NSDictionary* plist = NSDictionary::dictionaryWithContentsOfFile(NSString::with(filterPath));
    auto* filter = plist ? dynamic_cast<NSDictionary*>(plist->objectForKey("Filter")) : nullptr;
    auto* bundles = filter ? dynamic_cast<NSArray*>(filter->objectForKey("Bundles")) : nullptr;
    if (!bundles) return false;
    for (id b : *bundles)
        if (auto* s = dynamic_cast<NSString*>(b); s && s->str() == bundleIdentifier) return true;
    return false;
}

}  // namespace

std::vector<std::string> librariesFor(const std::string& bundleIdentifier) {
    std::vector<std::string> out;
    NSArray* names = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(NSSTR(kLibraryFolder));
    if (!names) return out;
    const std::string ext = ".dylib";
    for (id n : *names) {
        const std::string& name = static_cast<NSString*>(n)->str();
        // Skips a file named just ".dylib" too, and keeps the unsigned subtraction from wrapping
        // on shorter names.
        if (name.size() <= ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
            continue;
        std::string base = std::string(kLibraryFolder) + name.substr(0, name.size() - ext.size());
        if (filterNames(base + ".plist", bundleIdentifier)) out.push_back(base + ext);
    }
    return out;
}

std::vector<Library> loadLibraries(const std::string& bundleIdentifier) {
    std::vector<Library> out;
    for (const std::string& path : librariesFor(bundleIdentifier)) {
        Library lib{path, false, ""};
        auto host = device::tryHostPath(path);
        if (!host) {
            lib.error = "the path leaves the device root";
        } else {
            // Clears an older error, so that the text read after a failed dlopen belongs to this
            // library.
            dlerror();
            if (dlopen(host->c_str(), RTLD_NOW | RTLD_GLOBAL)) {
                lib.loaded = true;
            } else {
                // Read once into a variable, because dlerror forgets its message when asked and a
                // second call would give null.
                const char* e = dlerror();
                lib.error = e ? e : "unknown error";
            }
        }
        if (!lib.loaded)
            NSLog("Substrate: could not load %@: %@", NSString::with(path), NSString::with(lib.error));
        out.push_back(std::move(lib));
    }
    return out;
}

}  // namespace loader
