// A simulated phone for a test, in the test's own process: a temporary device root with the
// built package (or a chosen library) installed, a profile, a music library, and the home
// screen booted and launched on the virtual clock. Tests advance the run loop and read
// frames. One fixture a process (each test runs in its own). Its targets are built with
// md_uses_package, which names the package.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "device/installer/Package.h"
#include "device/springboard/Host.h"
#include "device/springboard/Library.h"
#include "platform/mediaplayer/MediaPlayer.h"

namespace springboard {

// A device root as the simulator makes one: the built package installed, and the demo music
// library when the root has none.
inline void installBuiltPackage(const std::string& root) {
    installer::installPackage(MELODECK_PACKAGE, root);
    if (!writeDemoLibraryIfNone(root)) throw std::runtime_error("cannot write the demo library into " + root);
}

struct FixtureOptions {
    std::string profile = "iphone5s";
    std::vector<std::string> uninstalled;  // e.g. {"com.apple.Music"}
    bool deliverables = true;              // install the built package
    // Extra libraries for DynamicLibraries/: a built .dylib and the bundle identifiers of
    // its filter list.
    struct Dylib {
        std::string path;
        std::vector<std::string> bundles = {"com.apple.springboard"};
    };
    std::vector<Dylib> dylibs;
    // The music library: the demo library when unset; an empty list gives an empty one.
    std::optional<std::vector<LibraryEntry>> library;
    // Files to put into the device before boot: device path → contents.
    std::vector<std::pair<std::string, std::string>> files;
    bool launch = true;
};

class Fixture {
public:
    explicit Fixture(FixtureOptions o = {}) : options_(std::move(o)) {
        char tmpl[] = "/tmp/melodeck-device-XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("Fixture: cannot make a temporary device root");
        root_ = tmpl;
        namespace fs = std::filesystem;
        if (options_.library) writeLibrary(pathInRoot(root_, medialibrary::kLibraryPath), *options_.library);
        if (options_.deliverables)
            installBuiltPackage(root_);
        else if (!options_.library)
            writeDemoLibrary(root_);
        for (const auto& d : options_.dylibs) installDylib(d);
        for (const auto& [devicePath, contents] : options_.files) {
            fs::path p = pathInRoot(root_, devicePath);
            fs::create_directories(p.parent_path());
            FILE* f = fopen(p.c_str(), "wb");
            if (!f) throw std::runtime_error("Fixture: cannot write " + devicePath);
            fwrite(contents.data(), 1, contents.size(), f);
            fclose(f);
        }
        Options host;
        host.deviceRoot = root_;
        host.profile = options_.profile;
        host.uninstalled = options_.uninstalled;
        Host::shared().boot(host);
        if (options_.launch) Host::shared().launch();
    }
    ~Fixture() {
        // Kept for a look when asked; the loaded libraries stay mapped either way.
        if (!getenv("MELODECK_KEEP_DEVICE_ROOT")) {
            std::error_code ec;
            std::filesystem::remove_all(root_, ec);
        }
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    Host& host() { return Host::shared(); }
    const std::string& root() const { return root_; }
    std::string hostPath(const std::string& devicePath) const { return pathInRoot(root_, devicePath); }
    void advance(double seconds) { NSRunLoop::mainRunLoop()->advance(seconds); }
    double now() const { return NSRunLoop::mainRunLoop()->now(); }
    // An exported function of a loaded library (nullptr when none exports it).
    template <class F>
    F* symbol(const char* name) const {
        return reinterpret_cast<F*>(dlsym(RTLD_DEFAULT, name));
    }

private:
    void installDylib(const FixtureOptions::Dylib& d) {
        namespace fs = std::filesystem;
        fs::path folder = pathInRoot(root_, "/Library/MobileSubstrate/DynamicLibraries/");
        fs::create_directories(folder);
        std::string base = fs::path(d.path).stem().string();
        fs::copy_file(d.path, folder / (base + ".dylib"), fs::copy_options::overwrite_existing);
        std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n  "
            "<key>Filter</key>\n"
            "  <dict>\n    <key>Bundles</key>\n    <array>\n";
        for (const auto& b : d.bundles) xml += "      <string>" + b + "</string>\n";
        xml += "    </array>\n  </dict>\n</dict>\n</plist>\n";
        FILE* f = fopen((folder / (base + ".plist")).c_str(), "wb");
        if (!f) throw std::runtime_error("Fixture: cannot write the filter list of " + base);
        fwrite(xml.data(), 1, xml.size(), f);
        fclose(f);
    }

    FixtureOptions options_;
    std::string root_;
};

}  // namespace springboard
