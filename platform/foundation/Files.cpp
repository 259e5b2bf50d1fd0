/*
 * Answers file queries at device paths, writes the log and looks up user defaults. The file
 * methods first turn the device path into a host path with device::tryHostPath; a nil path, or one
 * with no host path, ends as false or nil. Both log functions go through logLine, which serves
 * standard error and the file at kSystemLogPath. The defaults live in one shared object, created
 * on first use and dropped by the reset.
 */
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>

#include "platform/device/DeviceRoot.h"
#include "platform/foundation/Foundation.h"

namespace fs = std::filesystem;

void NSFileManager::objcMethods(Class) {}

NSFileManager* NSFileManager::defaultManager() {
    static NSFileManager* m = new NSFileManager();
    return m;
}

bool NSFileManager::fileExistsAtPath(const NSString* p) const {
    auto h = p ? device::tryHostPath(p->str()) : std::nullopt;
    std::error_code ec;
    // With the error-code overload a filesystem error does not throw; it reads as a missing file.
    return h && fs::exists(*h, ec);
}
bool NSFileManager::isReadableFileAtPath(const NSString* p) const {
    auto h = p ? device::tryHostPath(p->str()) : std::nullopt;
    std::error_code ec;
    // A directory can pass the access test too, so the regular-file test is what makes it answer
    // false.
    return h && fs::is_regular_file(*h, ec) && access(h->c_str(), R_OK) == 0;
}
bool NSFileManager::createDirectoryAtPath(const NSString* p, bool intermediates) const {
    auto h = p ? device::tryHostPath(p->str()) : std::nullopt;
    if (!h) return false;
    std::error_code ec;
    if (intermediates)
        fs::create_directories(*h, ec);
    else
        fs::create_directory(*h, ec);
    // Success is judged by the directory being there, so one that existed already answers true.
    return !ec && fs::is_directory(*h, ec);
}
bool NSFileManager::removeItemAtPath(const NSString* p) const {
    auto h = p ? device::tryHostPath(p->str()) : std::nullopt;
    if (!h) return false;
    std::error_code ec;
    // The count is 0 when nothing was there, which answers false. On an error remove_all returns
    // the largest count, so ec must be tested as well.
    return fs::remove_all(*h, ec) > 0 && !ec;
}
NSArray* NSFileManager::contentsOfDirectoryAtPath(const NSString* p) const {
    auto h = p ? device::tryHostPath(p->str()) : std::nullopt;
    std::error_code ec;
    if (!h || !fs::is_directory(*h, ec)) return nullptr;
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(*h, ec)) names.push_back(e.path().filename().string());
    // Directory iteration has no set order; sorting makes the listing repeatable.
    std::sort(names.begin(), names.end());
    auto* a = NSMutableArray::array();
    for (auto& n : names) a->addObject(NSString::with(n));
    return a;
}

namespace {

void logLine(const std::string& text, bool debug) {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    localtime_r(&tv.tv_sec, &local);
    char stamp[64];
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    char ms[8];
    // The stamp stops at whole seconds, so the milliseconds are added here: 42000 microseconds
    // give ".042".
    snprintf(ms, sizeof ms, ".%03d", static_cast<int>(tv.tv_usec / 1000));
    std::string line = std::string(stamp) + ms + " " + device::processName() + "[" +
                       std::to_string(getpid()) + "] " + (debug ? "<Debug>: " : "") + text + "\n";
    // This condition covers standard error alone; the file below gets debug lines either way.
    if (!debug || getenv("MELODECK_VERBOSE")) std::cerr << line << std::flush;
    if (auto h = device::tryHostPath(kSystemLogPath)) {
        std::error_code ec;
        fs::create_directories(fs::path(*h).parent_path(), ec);
        // Appended whole, never through a link.
        int fd = open(h->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ssize_t n = write(fd, line.data(), line.size());
            (void)n;
            close(fd);
        }
    }
}

}  // namespace

void NSLogLine(const std::string& text) { logLine(text, false); }
void NSLogDebugLine(const std::string& text) { logLine(text, true); }

void NSUserDefaults::objcMethods(Class) {}

namespace {
Strong<NSUserDefaults>& standardDefaults() {
    static auto* d = new Strong<NSUserDefaults>();  // outlives the objects freed at exit
    return *d;
}
}  // namespace

NSUserDefaults* NSUserDefaults::standardUserDefaults() {
    auto& d = standardDefaults();
    if (!d) {
        d = objc::adopt(new NSUserDefaults());
        d->own_ = NSMutableDictionary::dictionary();
    }
    return d;
}
// The next standardUserDefaults() builds a new object with an empty own_, so values set before are
// gone from it.
void NSUserDefaults::resetStandardUserDefaults() { standardDefaults() = nullptr; }

id NSUserDefaults::objectForKey(const NSString* key) const {
    return key ? objectForKey(key->str()) : nullptr;
}
// The first hit wins: own_, then the global file, then the built-in "en" list for AppleLanguages.
// Any other key answers nil.
id NSUserDefaults::objectForKey(const std::string& key) const {
    if (id v = own_->objectForKey(key)) return v;
    // Global preferences are read as they are now, so another process's change shows.
    auto* global = NSDictionary::dictionaryWithContentsOfFile(NSSTR(kGlobalPreferencesPath));
    if (id v = global ? global->objectForKey(key) : nullptr) return v;
    if (key == "AppleLanguages") {
        auto* a = NSMutableArray::array();
        a->addObject(NSSTR("en"));
        return a;
    }
    return nullptr;
}
// The value goes into own_ only, where it hides a global one of the same key.
void NSUserDefaults::setObject(id value, const std::string& key) { own_->setObject(value, key); }

namespace {
// The runtime's diagnostics (duplicate classes) belong in the system log.
const bool runtimeLogsToTheSystemLog = (objc::setLogSink(&NSLogDebugLine), true);
}  // namespace
