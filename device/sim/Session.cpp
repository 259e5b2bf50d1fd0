/*
 * Runs a simulated device inside this process. The constructor prepares a device root, new and
 * temporary or given by the caller, and registers two sources of values, the library and the home
 * screen. Commands come in through execute; those that may stand anywhere wait until launch has
 * booted the host and run just before it launches. Strokes and taps pass their time through
 * advance, which moves the main run loop's clock and calls the frame observer on the way. dump and
 * value merge what the sources answer into JSON, and the destructor undoes what the session left
 * on the root.
 */
#include "device/sim/Session.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "core/Identifiers.h"
#include "device/installer/Package.h"
#include "device/springboard/Host.h"
#include "device/springboard/Library.h"
#include "device/springboard/MediaController.h"
#include "device/springboard/Scanner.h"
#include "device/supervisor/Accessibility.h"
#include "platform/activator/libactivator.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/DeviceRoot.h"
#include "platform/device/TemporaryFile.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/NSLog.h"
#include "platform/genie/Genie.h"
#include "platform/mediaplayer/MediaPlayer.h"
#include "platform/messageui/ComposeSheet.h"
#include "platform/render/Render.h"
#include "platform/uikit/UIKit.h"

namespace fs = std::filesystem;

namespace sim {

namespace {
// Paths in messages may run to this length, far beyond the 40 that shown() allows by default.
constexpr size_t kShownPath = 1024;
// mkdtemp adds six characters to this prefix, and removeLeftOverRoots recognises a root by exactly
// that length, 13 + 6, so the two must change together.
constexpr const char* kTemporaryRootPrefix = "melodeck-sim-";
// The state of a temporary root shows in this file: locked while its run lives, unlocked when the
// run died, absent when the root is kept or still being made.
constexpr const char* kRunLock = ".melodeck-sim-run";
constexpr const char* kPreferencesPath = MELODECK_PREFERENCES_FOLDER MELODECK_PREFERENCES_DOMAIN ".plist";
}  // namespace

// ---- the library's entries ------------------------------------------------------

const char* inspectLibrary(const char* names) {
    using Fn = const char* (*)(const char*);
    // Looked up by name among the loaded libraries at each call, so nothing links against the
    // library and one loaded later is still found. Null here means it is not loaded.
    auto fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "melodeck_inspect"));
    return fn ? fn(names) : nullptr;
}

// Null may mean that the library is not loaded or that it gave no view; resolve looks the symbol
// up itself to tell the two apart.
UIView* libraryView(const char* name) {
    using Fn = UIView* (*)(const char*);
    auto fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "melodeck_view"));
    return fn ? fn(name) : nullptr;
}

// Carries only the reason: execute adds the command's name and its line.
void fail(const std::string& why) { throw std::runtime_error(why); }

namespace {

// A host file's bytes put at a host path of the device through a temporary file beside it.
void copyInto(const fs::path& from, const std::string& to) {
    // Read completely before the target is touched, so an unreadable source leaves the target as
    // it was.
    auto bytes = device::readHostFile(from.string());
    std::string why;
    if (!bytes) fail(from.string() + " is not a readable file");
    if (!device::writeFileAtomically(to, {reinterpret_cast<const char*>(bytes->data()), bytes->size()},
                                     device::root(), &why))
        fail(why);
}

// The names a dump without names asks for. A new one needs an entry here and a branch in
// hostValues, or full dumps pass over it.
const std::vector<std::string>& hostNames() {
    static const std::vector<std::string> names = {
        "frontApp", "controlCenter", "notificationCenter", "locked", "systemBanner", "nowPlaying",
        "player",   "prefsFile",     "activator",          "genie",  "dismissed",    "log",
        "icons",    "screen",        "accessibility",      "volume"};
    return names;
}

std::string joined(const std::vector<std::string>& v, const char* sep) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : sep) + s;
    return out;
}

// The library's inspection entry, asked for the names (all of them when none).
std::optional<Json> libraryValues(const DumpRequest& r) {
    // An absent library gives nullopt, which dump takes as a missing source, while an answer that
    // is no JSON object fails the command. The presentation option travels as the first word of
    // the same string, as in "--presentation NAME NAME".
    std::string names = joined(r.names, " ");
    if (r.presentation) names = "--presentation " + names;
    const char* answer = inspectLibrary(names.c_str());
    if (!answer) return std::nullopt;
    std::string why;
    auto j = parseJson(answer, &why);
    if (!j || !j->is_object()) fail("the inspection entry answered no JSON object: " + why);
    return j;
}

}  // namespace

// ---- the session ----------------------------------------------------------------

Session::Session(SessionOptions o) : opt_(std::move(o)) {
    prepareRoot();
    addDumpSource({"Melodeck", libraryValues});
    addDumpSource({"the home screen", [this](const DumpRequest& r) { return hostValues(r); }});
}

std::ostream& Session::out() const { return opt_.out ? *opt_.out : std::cout; }

Session::~Session() {
    // A command that threw in the middle of a stroke leaves its finger down in UIKit's state,
    // which outlives this object.
    for (int finger : {1, 2})
        if (uikit::fingerIsDown(finger)) uikit::fingerUp(finger);
    try {
        // Comes before the removal, since files in a folder without write permission cannot be
        // deleted. The error is only printed, because an exception must not leave a destructor.
        if (prefsReadOnly_) setPrefsReadOnly(false);
    } catch (const std::exception& e) {
        std::cerr << "melodeck-sim: " << e.what() << "\n";
    }
    if (temporary_ && !opt_.keepRoot) {
        std::error_code ec;
        fs::remove_all(root_, ec);
    } else if (temporary_) {
        unlink((root_ + "/" + kRunLock).c_str());  // kept: no later run takes it for a left-over
    }
    // Closed last: while the lock is held, another run's sweep leaves the root alone, even when it
    // is half deleted.
    if (runLock_ >= 0) close(runLock_);
}

namespace {

// The temporary roots of runs that were killed (SIGKILL, a crash): a root whose lock file
// nobody holds. Only this user's folders of the simulator's own names are looked at.
void removeLeftOverRoots(const fs::path& folder) {
    // With an error code, a folder that cannot be read gives an empty loop instead of an
    // exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        struct stat st {};
        // lstat looks at the entry itself, so a symbolic link with a fitting name is no folder
        // here and is skipped.
        if (name.size() != std::strlen(kTemporaryRootPrefix) + 6 ||
            name.rfind(kTemporaryRootPrefix, 0) != 0 || lstat(e.path().c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
            continue;
        int fd = open((e.path() / kRunLock).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;  // a kept root, or one still being made
        // The system drops a lock when its process ends, so getting it at once shows that the
        // owner is gone; a living owner makes the call fail without waiting. The descriptor stays
        // open during the removal, which keeps a second sweep off the same root.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) fs::remove_all(e.path(), ec);
        close(fd);
    }
}

// The lock file of a new temporary root, locked before it has its name, so that no other
// run's sweep finds it unheld.
int lockRun(const std::string& root) {
    const std::string made = root + "/" + kRunLock + ".new";
    int fd = open(made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The lock belongs to the open file and not to its name, so it survives the rename. The steps
    // run strictly in this order, and the first that fails ends the chain with its errno.
    if (fd < 0 || flock(fd, LOCK_EX) != 0 || rename(made.c_str(), (root + "/" + kRunLock).c_str()) != 0)
        fail("cannot lock the temporary device root " + root + ": " + std::strerror(errno));
    // The caller has to keep this descriptor open, as closing it gives up the lock.
    return fd;
}

}  // namespace

// Leaves root_ set, made known to the device layer and, unless the caller says it is installed
// already, filled with the package and a library. Only a root made here counts as temporary and
// may be deleted at the end.
void Session::prepareRoot() {
    if (opt_.deviceRoot.empty()) {
        const fs::path folder = fs::temp_directory_path();
        removeLeftOverRoots(folder);
        std::string tmpl = (folder / (std::string(kTemporaryRootPrefix) + "XXXXXX")).string();
        // mkdtemp writes the final name over the X's, so it needs a writable copy that ends in a
        // zero byte.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        if (!mkdtemp(buf.data()))
            fail("cannot make a temporary device root: " + std::string(std::strerror(errno)));
        root_ = device::canonicalRoot(buf.data());
        temporary_ = true;
        runLock_ = lockRun(root_);
        if (opt_.keepRoot) std::cerr << "melodeck-sim: device root " << root_ << "\n";
    } else {
        // The error code is not read because the next test covers it, and a folder that was there
        // before passes as well.
        std::error_code ec;
        fs::create_directories(opt_.deviceRoot, ec);
        if (!fs::is_directory(opt_.deviceRoot))
            fail("the device root " + opt_.deviceRoot + " is not a folder");
        root_ = device::canonicalRoot(opt_.deviceRoot);
    }
    // Device paths resolve under this root from here on, so it is set before anything is read
    // through one.
    device::setRoot(root_);
    if (!opt_.installed) {
        try {
            // The simulator boots what was built, an older version than the root has included.
            installer::Options o;
            o.force = true;
            o.say = [](const std::string& line) { std::cerr << "melodeck-sim: " << line << "\n"; };
            installer::installPackage(opt_.package.empty() ? MELODECK_PACKAGE : opt_.package, root_, o);
        } catch (const installer::PackageError& e) {
            // The message says that nothing was installed only when the error is not marked
            // incomplete.
            fail(std::string(e.what()) + (e.incomplete ? "" : "; nothing was installed"));
        }
        if (!springboard::writeDemoLibraryIfNone(root_)) fail("cannot write the demo library into " + root_);
    }
    medialibrary::reload();
}

// The first frame is due at the present instant, not one interval later. launch() sets this again,
// so a recording begins with the launch.
void Session::setFrameObserver(double interval, std::function<void()> fn) {
    frameInterval_ = interval;
    frameObserver_ = std::move(fn);
    nextFrame_ = NSRunLoop::mainRunLoop()->now();
}

void Session::run(const std::vector<Command>& script) {
    for (const Command& c : script) execute(c);
}

// Setup commands run at once, before the boot, because they fill the settings that launch() hands
// to the host.
void Session::execute(const Command& c) {
    // Before launch these shape the state the home screen boots into: they run once the
    // device is booted, just before it launches.
    if (!booted_ && c.entry->when == When::Anytime) {
        // The copy keeps its own line number, so a failure during launch is still reported at the
        // line that was written.
        atBoot_.push_back(c);
        return;
    }
    try {
        objc::AutoreleasePool pool;  // what a command makes for a moment goes with it
        c.entry->run(*this, c);
    } catch (const ScriptError&) {
        // A command held back for the boot fails inside launch with its own name and line.
        // Wrapping it again would blame the launch line.
        throw;
    } catch (const std::exception& e) {
        throw ScriptError(c.line, std::string(c.entry->name) + ": " + e.what());
    }
}

// profile_ changes only after the device layer has accepted the name, so launch never passes on an
// unknown one from here.
void Session::setProfile(const std::string& name) {
    if (!device::setProfile(name)) fail("unknown profile " + shown(name));
    profile_ = name;
}

// "demo" and "file" are matched by name, and every other kind is taken as a folder of music to
// scan. All three end with a library at the same device path.
void Session::setLibrary(const std::string& kind, const std::string& path) {
    std::string target = device::hostPath(medialibrary::kLibraryPath);
    fs::path dir = fs::path(target).parent_path();
    fs::create_directories(dir);
    if (kind == "demo") {
        if (!springboard::writeDemoLibrary(root_)) fail("cannot write the demo library");
    } else if (kind == "file") {
        // A library property list, with the artwork files it names beside it.
        fs::path src = fs::absolute(path);
        if (!fs::is_regular_file(src)) fail(shown(path, kShownPath) + " is not a file");
        // The copy goes in first because readLibraryFile takes no path and reads the device's own
        // file. One that does not parse is removed again.
        copyInto(src, target);
        std::optional<medialibrary::File> lib = medialibrary::readLibraryFile();
        if (!lib) {
            fs::remove(target);
            fail(shown(path, kShownPath) + " is not a library file (a property list with \"items\")");
        }
        for (const std::string& art : lib->relativeArtwork) {
            // With ".." in its name the copy could land outside the library's folder, so such
            // artwork is left out.
            if (art.find("..") != std::string::npos) continue;
            fs::path from = src.parent_path() / art, to = dir / art;
            // Missing artwork is no error: the library comes in without that picture.
            if (!fs::is_regular_file(from)) continue;
            fs::create_directories(to.parent_path());
            copyInto(from, to.string());
        }
        medialibrary::useItems(lib->items);  // read once: the home screen takes these
        return;
    } else {
        if (!fs::is_directory(path)) fail(shown(path, kShownPath) + " is not a folder");
        // On a terminal the scan shows its bar (and each file skipped, with why, as it goes).
        std::optional<springboard::ScanProgress> bar;
        // The bar exists only when standard error is a terminal. std::ref matters below: a
        // std::function would otherwise copy the bar, and finish() would act on an object that saw
        // no events.
        if (isatty(STDERR_FILENO)) bar.emplace(std::cerr, true, "melodeck-sim: ");
        std::function<void(const springboard::ScanEvent&)> onEvent;
        if (bar) onEvent = std::ref(*bar);
        springboard::ScanResult r = springboard::scanFolder(path, target, onEvent);
        if (bar) bar->finish();
        if (!r.ok) fail("cannot read the music folder " + shown(path, kShownPath) + ": " + r.error);
        // Without a bar nothing has been said about skipped files yet, so they are listed here
        // after the scan.
        for (const auto& [file, why] : r.skipped)
            if (!bar) std::cerr << "melodeck-sim: skipped " << file << ": " << why << "\n";
    }
    medialibrary::reload();
}

// The order is fixed: boot with the collected settings, run the commands that waited, then launch
// the home screen.
void Session::launch() {
    auto& host = springboard::Host::shared();
    springboard::Options o;
    o.deviceRoot = root_;
    o.profile = profile_;
    o.uninstalled = uninstalled_;
    o.installed = installed_;
    o.restored = opt_.restarted;
    host.boot(o);
    // Has to be set before the loop: execute would otherwise queue each command again, into the
    // very vector being walked.
    booted_ = true;
    for (const Command& c : atBoot_) execute(c);
    atBoot_.clear();
    host.launch();
    launched_ = true;
    // Frames are counted from the launch, whenever the observer was set.
    nextFrame_ = NSRunLoop::mainRunLoop()->now();
    // What the loader said stays in the log; say it here as well when the library is missing.
    for (const auto& failed : host.failedLibraries())
        std::cerr << "melodeck-sim: could not load " << failed << "\n";
}

// Moves the clock by `seconds`, stopping at each frame due on the way. A negative time counts as
// none.
void Session::advance(double seconds) {
    if (seconds < 0) seconds = 0;
    // A function set here takes over the whole step, so the frame loop below is not reached.
    if (advance_) {
        advance_(seconds);
        return;
    }
    NSRunLoop* loop = NSRunLoop::mainRunLoop();
    double end = loop->now() + seconds;
    if (frameObserver_ && launched_ && frameInterval_ > 0) {
        // The small allowance lets a frame due exactly at the end count in spite of rounding. With
        // an interval of 0.5 and the next frame due now at 10, one second gives frames at 10, 10.5
        // and 11, and 11.5 stays due for the next call.
        while (nextFrame_ <= end + 1e-9) {
            if (nextFrame_ > loop->now()) loop->advance(nextFrame_ - loop->now());
            frameObserver_();
            nextFrame_ += frameInterval_;
        }
    }
    // Covers what is left after the last frame. The allowance can carry the clock just past the
    // end, hence the floor at zero.
    loop->advance(std::max(0.0, end - loop->now()));
}

// Plays a stroke through the four steps it is given, so it does not depend on which process the
// finger acts in. At 60 moves a second, 0.3 seconds make 18 moves; a stroke of no duration still
// makes one, so it reaches its end.
void stroke(CGPoint from, CGPoint to, double seconds, const FingerSteps& f) {
    int moves = std::max(1, int(std::lround(seconds * 60)));
    f.down(from);
    for (int i = 1; i <= moves; ++i) {
        // The wait precedes each move, so the waits add up to the whole duration and the finger
        // lifts right after the last move.
        f.wait(seconds / moves);
        // Worked out from the count instead of added up, so rounding does not gather and the last
        // move has k equal to 1.
        double k = double(i) / moves;
        f.move({from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k});
    }
    f.up();
}

// The short hold puts down and up at different instants of the clock.
void tapWith(CGPoint at, const FingerSteps& f) {
    f.down(at);
    f.wait(0.05);
    f.up();
}

namespace {

// Checked as the steps are made, before the stroke begins, because a finger held down by an
// earlier command would get mixed up with it. The steps refer to the session and must not outlive
// it.
FingerSteps thisProcessFinger(Session& s) {
    if (uikit::fingerIsDown()) fail("the finger is down already (finger up first)");
    return {[](CGPoint p) { uikit::fingerDown(p); }, [](CGPoint p) { uikit::fingerMove(p); },
            [] { uikit::fingerUp(); }, [&s](double t) { s.advance(t); }};
}

}  // namespace

void Session::drag(CGPoint from, CGPoint to, double seconds) {
    stroke(from, to, seconds, thisProcessFinger(*this));
}

void Session::tap(CGPoint at) { tapWith(at, thisProcessFinger(*this)); }

// Returns the point unchanged or throws. The edges belong to the screen: on one 320 wide, x = 320
// passes and 321 fails. With an unknown profile there is nothing to measure against, and the point
// passes unchecked.
CGPoint onScreen(CGPoint p, const std::string& profileName) {
    const device::Profile* screen = device::findProfile(profileName);
    if (!screen) return p;
    if (p.x >= 0 && p.y >= 0 && p.x <= screen->width && p.y <= screen->height) return p;
    std::ostringstream why;
    why << "the point " << p.x << "," << p.y << " is off the screen (" << screen->name << ": "
        << screen->width << " x " << screen->height << " points, x from 0 to " << screen->width
        << ", y from 0 to " << screen->height << ")";
    fail(why.str());
}

// Written points come back as they are, and labels are looked up in the accessibility elements.
// Icons and views lead to a UIView whose centre on screen is the answer.
CGPoint Session::resolve(const Target& t) {
    if (t.kind == Target::At) return {t.at.x, t.at.y};
    if (t.kind == Target::Label) return hosts::labelledPoint(hosts::accessibilityJson(), t.name);
    UIView* v = nullptr;
    if (t.kind == Target::Icon) {
        v = springboard::Host::shared().iconViewFor(t.name);
        if (!v) {
            auto apps = springboard::Host::shared().installedApps();
            fail("unknown icon " + shown(t.name) + " (icons: " + joined(apps, ", ") + ")");
        }
    } else {
        // Looked up separately since a null from libraryView would not say whether the library or
        // the view is missing.
        if (!dlsym(RTLD_DEFAULT, "melodeck_view")) fail("view:" + shown(t.name) + ": Melodeck is not loaded");
        v = libraryView(t.name.c_str());
        if (!v) {
            // Asking the inspection entry for the same name tells a view that is known but not
            // there now from a name nobody knows.
            auto lib = libraryValues({{t.name}, false, false});
            if (lib && lib->contains(t.name)) fail("the view " + shown(t.name) + " does not exist (yet)");
            fail("unknown view " + shown(t.name));
        }
    }
    // A frame at 10,20 of 100 by 40 gives the point 60,40.
    CGRect f = v->screenFrame();
    return {f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2};
}

// Only a point written as X,Y is held to the screen's bounds; the centre of a named element is
// used as found.
CGPoint Session::resolveTouch(const Target& t) {
    CGPoint p = resolve(t);
    return t.kind == Target::At ? onScreen(p, device::profile().name) : p;
}

// Returns the log's lines from the remembered offset on, without empty ones. A log that does not
// exist yet gives an empty list, not an error.
std::vector<std::string> Session::logSinceLastDump(bool consume) {
    std::vector<std::string> lines;
    auto path = device::tryHostPath(kSystemLogPath);
    if (!path) return lines;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return lines;
    in.seekg(0, std::ios::end);
    size_t size = size_t(in.tellg());
    // A log now shorter than the offset was cut or replaced, so it is read from its start: offset
    // 500 and size 120 give 0.
    size_t from = logOffset_ <= size ? logOffset_ : 0;
    in.seekg(std::streamoff(from));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream s(text);
    std::string line;
    while (std::getline(s, line))
        if (!line.empty()) lines.push_back(line);
    // Without `consume` the offset stays, and the same lines can be read again by the next
    // request.
    if (consume) logOffset_ = size;
    return lines;
}

namespace {

// Without a title the whole value is null. With one, a missing artist or album is null inside the
// object. The elapsed time is rounded to milliseconds.
Json nowPlaying() {
    SBMediaController* mc = SBMediaController::shared();
    NSString* title = mc ? mc->nowPlayingTitle() : nullptr;
    if (!title) return nullptr;
    auto text = [](NSString* s) { return s ? Json(s->str()) : Json(nullptr); };
    return {{"title", text(title)},
            {"artist", text(mc->nowPlayingArtist())},
            {"album", text(mc->nowPlayingAlbum())},
            {"playing", mc->isPlaying()},
            {"elapsed", jsonNumber(std::round(mc->trackElapsedTime() * 1000) / 1000)},
            {"duration", jsonNumber(mc->trackDuration())}};
}

// The system player as the system reads it.
Json playerValue() {
    auto* p = MPMusicPlayerController::iPodMusicPlayer();
    MPMediaItem* item = p->nowPlayingItem();
    // An item whose title is missing or not a string shows as null, just like no item at all.
    auto* title = item ? dynamic_cast<NSString*>(item->valueForProperty(MPMediaItemPropertyTitle)) : nullptr;
    return {{"playbackState", p->playbackState()},
            {"currentPlaybackTime", jsonNumber(std::round(p->currentPlaybackTime() * 1000) / 1000)},
            {"nowPlayingItem", title ? Json(title->str()) : Json(nullptr)},
            {"volume", jsonNumber(p->volume())}};
}

// A property-list value as JSON; types JSON lacks show as their class name.
Json plistValue(id v) {
    if (auto* n = dynamic_cast<NSNumber*>(v)) {
        // Tested before the number is read as a double, so that a stored true stays true and does
        // not become 1.
        if (n->kind() == NSNumber::Kind::Bool) return n->boolValue();
        return jsonNumber(n->doubleValue());
    }
    if (auto* s = dynamic_cast<NSString*>(v)) return s->str();
    if (auto* d = dynamic_cast<NSDictionary*>(v)) {
        Json o = Json::object();
        // JSON keys are text, so entries under other kinds of key are left out.
        for (id k : *d->allKeys())
            if (auto* key = dynamic_cast<NSString*>(k))
                o[key->str()] = plistValue(d->objectForKey(key->str()));
        return o;
    }
    if (auto* a = dynamic_cast<NSArray*>(v)) {
        Json l = Json::array();
        for (id item : *a) l.push_back(plistValue(item));
        return l;
    }
    return v ? Json(class_getName(object_getClass(v))) : Json(nullptr);
}

// The preferences file as it is on disk now; null when it is missing or unreadable.
Json prefsFileValue() {
    return plistValue(NSDictionary::dictionaryWithContentsOfFile(NSSTR(kPreferencesPath)));
}

Json textOrNull(NSString* s) { return s ? Json(s->str()) : Json(nullptr); }

Json rectValue(CGRect r) {
    return {jsonNumber(r.origin.x), jsonNumber(r.origin.y), jsonNumber(r.size.width),
            jsonNumber(r.size.height)};
}

// The first listener's answers, asked the way the gesture library asks them.
Json activatorValue() {
    // Null when no listener is registered. For the scales 1, 2 and 3 an icon counts as present
    // when either the image or its data is answered.
    LAActivator* a = LASharedActivator;
    NSArray* names = a->availableListenerNames();
    auto* name = names && names->count() ? dynamic_cast<NSString*>(names->objectAtIndex(0)) : nullptr;
    if (!name) return nullptr;
    Json icon = Json::object(), small = Json::object();
    for (double scale : {1.0, 2.0, 3.0}) {
        std::string k = std::to_string(int(scale));
        icon[k] = a->iconForListenerName(name, scale) || a->iconDataForListenerName(name, scale);
        small[k] = a->smallIconForListenerName(name, scale) || a->smallIconDataForListenerName(name, scale);
    }
    Json modes = Json::array();
    if (NSArray* m = a->compatibleEventModesForListenerWithName(name))
        for (id mode : *m)
            if (auto* s = dynamic_cast<NSString*>(mode)) modes.push_back(s->str());
    return {{"listener", name->str()},
            {"title", textOrNull(a->localizedTitleForListenerName(name))},
            {"description", textOrNull(a->localizedDescriptionForListenerName(name))},
            {"group", textOrNull(a->localizedGroupForListenerName(name))},
            {"icon", icon},
            {"smallIcon", small},
            {"modes", modes}};
}

Json foldValue(const GenieFold* f) {
    if (!f) return nullptr;
    // Indexed by the numeric value of the fold's edge, so the order has to follow that
    // enumeration.
    static const char* edges[] = {"top", "left", "bottom", "right"};
    double t = NSRunLoop::mainRunLoop()->now();
    return {{"rect", rectValue(f->target)},
            {"edge", edges[int(f->edge)]},
            {"expanding", f->expanding},
            {"viewFrame", rectValue(f->viewFrame)},
            {"start", jsonNumber(std::round(f->start * 1000) / 1000)},
            {"duration", jsonNumber(f->duration)},
            {"progress", jsonNumber(std::round(f->progress(t) * 1000) / 1000)}};
}

// The genie fold running now, and the one started last (kept after it ends).
Json genieValue() {
    const GenieFold* last = genieLastFold();
    // Sought on the view of the last fold, so "current" is null once that view has no fold running
    // at this instant.
    const GenieFold* current = last ? genieFoldFor(last->view, NSRunLoop::mainRunLoop()->now()) : nullptr;
    return {{"current", foldValue(current)}, {"last", foldValue(last)}};
}

Json screenValue() {
    const device::Profile& p = device::profile();
    return {{"profile", p.name}, {"width", jsonNumber(p.width)}, {"height", jsonNumber(p.height)}};
}

Json dismissedValue() {
    Json out = Json::object();
    // Keyed by surface, with the instant rounded to milliseconds.
    for (const auto& [surface, d] : springboard::Host::shared().dismissals())
        out[surface] = {{"t", jsonNumber(std::round(d.at * 1000) / 1000)}, {"animated", d.animated}};
    return out;
}

}  // namespace

// Answers the names it knows and passes over the rest in silence, since another source may know
// them. dump reports a name that no source answered.
std::optional<Json> Session::hostValues(const DumpRequest& r) {
    auto& host = springboard::Host::shared();
    Json out = Json::object();
    for (const auto& name : r.names.empty() ? hostNames() : r.names) {
        if (name == "frontApp")
            out[name] = host.frontApp();
        else if (name == "controlCenter")
            out[name] = host.controlCenterOpen();
        else if (name == "notificationCenter")
            out[name] = host.notificationCenterOpen();
        else if (name == "locked")
            out[name] = host.locked();
        else if (name == "systemBanner")
            out[name] = host.systemBannerShown();
        else if (name == "nowPlaying")
            out[name] = nowPlaying();
        else if (name == "player")
            out[name] = playerValue();
        else if (name == "prefsFile")
            out[name] = prefsFileValue();
        else if (name == "activator")
            out[name] = activatorValue();
        else if (name == "genie")
            out[name] = genieValue();
        else if (name == "dismissed")
            out[name] = dismissedValue();
        else if (name == "log")
            out[name] = logSinceLastDump(r.consume);
        else if (name == "icons")
            out[name] = plistValue(host.iconState());
        else if (name == "screen")
            out[name] = screenValue();
        else if (name == "accessibility")
            out[name] = hosts::accessibilityJson();
        else if (name == "volume")
            out[name] = {{"level", jsonNumber(MPMusicPlayerController::iPodMusicPlayer()->volume())},
                         {"hud", host.volumeHUDShown()}};
    }
    return out;
}

// Asks each source in turn for the same request and joins the answers. Every dump has the time
// "t", in seconds rounded to milliseconds, whether it was asked for or not.
Json Session::dump(const DumpRequest& request) {
    Json out = Json::object();
    out["t"] = jsonNumber(std::round(NSRunLoop::mainRunLoop()->now() * 1000) / 1000);
    std::vector<std::string> absent;  // the sources that are not there
    for (const DumpSource& source : sources_) {
        auto values = source.read(request);
        if (!values) {
            absent.push_back(source.label);
            continue;
        }
        // The first answer for a key stands, so the order of the sources decides, and none can
        // replace the "t" set above.
        for (auto& [k, v] : values->items())
            if (!out.contains(k)) out[k] = v;
    }
    // The message lists the sources that are not loaded, because the name may belong to one of
    // them.
    for (const auto& n : request.names)
        if (!out.contains(n))
            fail("unknown name " + shown(n) +
                 (absent.empty() ? "" : " (" + joined(absent, ", ") + " is not loaded)"));
    if (request.names.empty()) return out;
    // In the order asked.
    Json ordered = Json::object();
    ordered["t"] = out["t"];
    for (const auto& n : request.names) ordered[n] = out[n];
    return ordered;
}

// Follows a dotted path one part at a time: "last.edge" on genie steps into last, then into edge.
// The subject grows along with it, so an error at the second step names genie.last. An empty field
// returns the value itself.
Json fieldOf(Json value, const std::string& name, const std::string& field) {
    std::string subject = name;
    std::istringstream parts(field);
    std::string part;
    while (!field.empty() && std::getline(parts, part, '.')) {
        auto next = stepInto(value, part);
        if (!next) fail(subject + " (" + typeName(value) + ") has no field " + shown(part));
        value = std::move(*next);
        subject += "." + part;
    }
    return value;
}

// Here "t" is the clock's exact value, not the rounded one of a dump. The request consumes
// nothing, so reading the log this way leaves its lines for the next dump.
Json Session::value(const std::string& name, const std::string& field, bool presentation) {
    Json value =
        name == "t" ? Json(NSRunLoop::mainRunLoop()->now()) : dump({{name}, false, presentation})[name];
    return fieldOf(std::move(value), name, field);
}

// Relative names go under the output folder when there is one; absolute names stand as they are.
std::string Session::snapshotPath(const std::string& name) const {
    fs::path p(name);
    if (p.is_relative() && !opt_.outDir.empty()) p = fs::path(opt_.outDir) / p;
    return p.string();
}

// An error in making the folder is not reported here; the result is that of writing the picture.
bool Session::snapshot(const std::string& name) {
    std::string path = snapshotPath(name);
    std::error_code ec;
    if (fs::path(path).has_parent_path()) fs::create_directories(fs::path(path).parent_path(), ec);
    return render::Renderer::shared().renderScreen().writePNG(path);
}

// ---- preferences ----------------------------------------------------------------

namespace {

id preferenceValue(const Json& value) {
    if (value.is_boolean()) return NSNumber::numberWithBool(value.get<bool>());
    // Has to precede the general number test, which integers pass too: 3 is stored as a whole
    // number, 3.5 as a double.
    if (value.is_number_integer()) return NSNumber::numberWithLongLong(value.get<long long>());
    if (value.is_number()) return NSNumber::numberWithDouble(value.get<double>());
    if (value.is_string()) return NSSTR(value.get_ref<const std::string&>().c_str());
    fail("a preference is true, false, a number or a text");
}

}  // namespace

// Writes the value and resets "checked" to false in one edit. writeRawPref is the counterpart that
// changes the key alone.
void Session::writePref(const std::string& key, const Json& value) {
    std::string path = kPreferencesPath;
    fs::create_directories(fs::path(device::hostPath(path)).parent_path());
    // Converted before the update starts, so a null or a list fails without touching the file.
    id v = preferenceValue(value);
    // The Settings side's write sequence, under the file's lock.
    std::string why;
    // Any result other than Written counts as a failure, and the reason goes into the message.
    bool ok = plist::updateDictionaryFile(
                  path,
                  [&](plist::DictionaryEdit& d) {
                      d.setObject(v, key);
                      d.setObject(NSNumber::numberWithBool(false), "checked");
                  },
                  &why) == plist::Update::Written;
    if (!ok) fail("cannot write " + path + ": " + why);
}

namespace {

// Sets one key of a device property list, keeping the others.
void setDeviceValue(const char* devicePath, const std::string& key, id value) {
    fs::create_directories(fs::path(device::hostPath(devicePath)).parent_path());
    NSMutableDictionary* d = NSMutableDictionary::dictionaryWithContentsOfFile(NSSTR(devicePath));
    // A file that is missing or cannot be read as a dictionary starts as an empty one.
    if (!d) d = NSMutableDictionary::dictionary();
    d->setObject(value, key);
    if (!d->writeToFile(NSSTR(devicePath), true)) fail("cannot write " + std::string(devicePath));
}

constexpr const char* kSupportFolder = "/Library/Application Support/Melodeck/";

}  // namespace

// "mail" selects the mail account, and any other word selects text messaging.
void Session::setDeviceAccount(const std::string& which, bool on) {
    setDeviceValue(messageui::kDeviceSettings, which == "mail" ? "MailAccount" : "TextMessaging",
                   NSNumber::numberWithBool(on));
}

// The whole list is replaced, with the codes in the order given, which for this key is the order
// of preference.
void Session::setLanguages(const std::vector<std::string>& codes) {
    auto* list = NSMutableArray::array();
    for (const auto& c : codes) list->addObject(NSString::with(c));
    setDeviceValue(kGlobalPreferencesPath, "AppleLanguages", list);
}

// An empty host file asks for the file to be removed, and removing one that is not there is an
// error. Otherwise the host file is copied in, with folders made as needed.
void Session::changeSupportFile(const std::string& name, const std::string& hostFile) {
    std::string target = device::hostPath(std::string(kSupportFolder) + name);
    std::error_code ec;
    if (hostFile.empty()) {
        if (!fs::remove(target, ec)) fail("the support folder has no file " + shown(name, kShownPath));
        return;
    }
    if (!fs::is_regular_file(hostFile)) fail(shown(hostFile, kShownPath) + " is not a file");
    fs::create_directories(fs::path(target).parent_path());
    copyInto(hostFile, target);
}

// Reads, changes and writes the file without the lock that writePref takes, and leaves "checked"
// as it is.
void Session::writeRawPref(const std::string& key, const Json& value) {
    std::string path = kPreferencesPath;
    fs::create_directories(fs::path(device::hostPath(path)).parent_path());
    NSMutableDictionary* d = NSMutableDictionary::dictionaryWithContentsOfFile(NSSTR(path.c_str()));
    if (!d) d = NSMutableDictionary::dictionary();
    d->setObject(preferenceValue(value), key);
    if (!d->writeToFile(NSSTR(path.c_str()), true)) fail("cannot write " + path);
}

// Puts the bytes in place without parsing them, so the content need not be a property list. They
// are read before the target is opened, since opening empties it.
void Session::writeRawPrefsFile(const std::string& hostFile) {
    auto bytes = device::readHostFile(hostFile);
    if (!bytes) fail(shown(hostFile, kShownPath) + " is not a readable file");
    std::string target = device::hostPath(kPreferencesPath);
    fs::create_directories(fs::path(target).parent_path());
    // In place, as a plain program writes, but never through a link.
    int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    // A write that stores fewer bytes than asked counts as a failure.
    bool ok = fd >= 0 && write(fd, bytes->data(), bytes->size()) == ssize_t(bytes->size());
    // close comes before the test of `ok`, so the descriptor is closed after a failed write too.
    if (fd < 0 || close(fd) != 0 || !ok) fail("cannot write " + std::string(kPreferencesPath));
}

// Switches the preferences file and its folder between unwritable and writable. The state is
// remembered so that the destructor can lift it.
void Session::setPrefsReadOnly(bool on) {
    std::string file = device::hostPath(kPreferencesPath);
    std::string folder = fs::path(file).parent_path().string();
    fs::create_directories(folder);
    // The folder is included because replacing a file by renaming a new one over it needs write
    // permission on the folder, not on the old file.
    std::vector<std::string> paths = {folder};
    if (fs::exists(file)) paths.push_back(file);
    for (const auto& p : paths) {
        bool isFolder = fs::is_directory(p);
        // Permission bits do not stop root, so root uses the immutable flag as well. Failing to
        // set it is an error, failing to clear it is not. Clearing comes before the bits are
        // restored, as an immutable file would refuse that change.
        if (geteuid() == 0 && !device::setImmutable(p, on) && on)
            fail("cannot make " + p + " unwritable here: " + std::strerror(errno));
        std::error_code ec;
        // The modes are fixed values, 0555 and 0444 or 0755 and 0644; the ones in force before are
        // not remembered.
        fs::permissions(p,
                        on ? (isFolder ? fs::perms(0555) : fs::perms(0444))
                           : (isFolder ? fs::perms(0755) : fs::perms(0644)),
                        ec);
    }
    prefsReadOnly_ = on;
}

}  // namespace sim
