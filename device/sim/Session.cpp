#include "device/sim/Session.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "device/springboard/Host.h"
#include "device/springboard/Library.h"
#include "device/springboard/MediaController.h"
#include "device/springboard/Scanner.h"
#include "platform/activator/libactivator.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/NSLog.h"
#include "platform/mediaplayer/MediaPlayer.h"
#include "platform/render/Render.h"
#include "platform/uikit/UIKit.h"

namespace fs = std::filesystem;

namespace sim {

// ---- the library's entries ------------------------------------------------------

const char* inspectLibrary(const char* names) {
    using Fn = const char* (*)(const char*);
    auto fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "melodeck_inspect"));
    return fn ? fn(names) : nullptr;
}

UIView* libraryView(const char* name) {
    using Fn = UIView* (*)(const char*);
    auto fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "melodeck_view"));
    return fn ? fn(name) : nullptr;
}

const char* libraryPreferencesDomain() {
    using Fn = const char* (*)();
    auto fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "melodeck_preferences_domain"));
    return fn ? fn() : nullptr;
}

namespace {

[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

Json rectJson(CGRect r) {
    return Json::array({Json::number(r.origin.x), Json::number(r.origin.y), Json::number(r.size.width),
                        Json::number(r.size.height)});
}
Json colorJson(const UIColor* c) {
    if (!c) return Json::null();
    return Json::array({Json::number(c->red()), Json::number(c->green()), Json::number(c->blue()),
                        Json::number(c->alpha())});
}

// A view as the library's inspection entry shows one.
Json viewJson(const UIView* v) {
    if (!v) return Json::null();
    Json o = Json::object();
    o.set("frame", rectJson(v->frame()));
    o.set("alpha", Json::number(v->alpha()));
    o.set("hidden", Json::boolean(v->isHidden()));
    o.set("userInteraction", Json::boolean(v->isUserInteractionEnabled()));
    o.set("tint", colorJson(v->tintColor()));
    o.set("background", colorJson(v->backgroundColor()));
    o.set("cornerRadius", Json::number(v->layer() ? v->layer()->cornerRadius() : 0));
    o.set("recognizers", Json::number(double(v->gestureRecognizers().size())));
    return o;
}

const std::vector<std::string>& hostNames() {
    static const std::vector<std::string> names = {"musicIcon",          "frontApp", "controlCenter",
                                                   "notificationCenter", "locked",   "systemBanner",
                                                   "nowPlaying",         "log"};
    return names;
}

std::string joined(const std::vector<std::string>& v, const char* sep) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : sep) + s;
    return out;
}

}  // namespace

// ---- the session ----------------------------------------------------------------

Session::Session(SessionOptions o) : opt_(std::move(o)) { prepareRoot(); }

Session::~Session() {
    if (uikit::fingerIsDown()) uikit::fingerUp();
    if (temporary_ && !opt_.keepRoot) {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
}

void Session::prepareRoot() {
    if (opt_.deviceRoot.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "melodeck-sim-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        if (!mkdtemp(buf.data()))
            fail("cannot make a temporary device root: " + std::string(std::strerror(errno)));
        root_ = buf.data();
        temporary_ = true;
        if (opt_.keepRoot) std::cerr << "melodeck-sim: device root " << root_ << "\n";
    } else {
        std::error_code ec;
        fs::create_directories(opt_.deviceRoot, ec);
        if (!fs::is_directory(opt_.deviceRoot))
            fail("the device root " + opt_.deviceRoot + " is not a folder");
        root_ = fs::absolute(opt_.deviceRoot).lexically_normal().string();
        if (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    }
    device::setRoot(root_);
    springboard::installDeliverables(root_);
    medialibrary::reload();
}

void Session::setFrameObserver(double interval, std::function<void()> fn) {
    frameInterval_ = interval;
    frameObserver_ = std::move(fn);
    nextFrame_ = NSRunLoop::mainRunLoop()->now();
}

void Session::run(const std::vector<Command>& script) {
    for (const Command& c : script) execute(c);
}

void Session::execute(const Command& c) {
    using K = Command::Kind;
    auto& host = springboard::Host::shared();
    std::string cmd = c.text.substr(0, c.text.find(' '));
    try {
        switch (c.kind) {
            case K::Profile:
                if (!device::setProfile(c.word)) fail("unknown profile \"" + c.word + "\"");
                profile_ = c.word;
                break;
            case K::Uninstall:
                uninstalled_.push_back(c.word);
                break;
            case K::Library:
                setLibrary(c);
                break;
            case K::Pref:
                writePref(c.word, c.value);
                break;
            case K::Launch:
                launch();
                break;
            case K::Wait:
                advance(c.number);
                break;
            case K::Play: {
                NSArray* items = medialibrary::allItems();
                unsigned long n = items ? items->count() : 0;
                if (c.number >= double(n))
                    fail("there is no item " + std::to_string(long(c.number)) + ": the library has " +
                         std::to_string(n) + (n == 1 ? " item" : " items"));
                auto* player = MPMusicPlayerController::iPodMusicPlayer();
                player->setQueueWithItems(items);
                player->setNowPlayingItem(
                    dynamic_cast<MPMediaItem*>(items->objectAtIndex((unsigned long)c.number)));
                player->play();
                break;
            }
            case K::PlayOther:
                host.otherAppPlay(c.words[0], c.words[1], c.words[2], c.number);
                break;
            case K::Pause:
                MPMusicPlayerController::iPodMusicPlayer()->pause();
                break;
            case K::Resume:
                MPMusicPlayerController::iPodMusicPlayer()->play();
                break;
            case K::Stop:
                MPMusicPlayerController::iPodMusicPlayer()->stop();
                if (host.otherAppPlaying()) host.otherAppStop();
                break;
            case K::FingerDown:
                if (uikit::fingerIsDown()) fail("the finger is down already (finger up first)");
                uikit::fingerDown(resolve(c.from));
                break;
            case K::FingerMove:
                if (!uikit::fingerIsDown()) fail("the finger is not down (finger down first)");
                uikit::fingerMove(resolve(c.from));
                break;
            case K::FingerUp:
                if (!uikit::fingerIsDown()) fail("the finger is not down");
                uikit::fingerUp();
                break;
            case K::Drag:
            case K::Swipe: {
                CGPoint a = resolve(c.from);
                CGPoint b = c.toTarget ? resolve(c.to) : CGPoint{a.x + c.by.x, a.y + c.by.y};
                drag(a, b, c.over);
                break;
            }
            case K::Tap: {
                CGPoint p = resolve(c.from);
                tap(p);
                if (c.flag) {
                    advance(0.1);
                    tap(p);
                }
                break;
            }
            case K::Type:
            case K::Key: {
                auto* field = dynamic_cast<UITextField*>(UIResponder::currentFirstResponder());
                if (!field) fail("no text field has the focus (tap one first)");
                if (c.kind == K::Type)
                    field->insertText(c.word);
                else if (c.word == "return")
                    field->returnKey();
                else
                    field->deleteBackward();
                break;
            }
            case K::Home:
                c.flag ? host.pressHomeTwice() : host.pressHome();
                break;
            case K::Lock:
                host.lock();
                break;
            case K::Unlock:
                host.unlock();
                break;
            case K::NotificationCentre:
                host.openNotificationCenter();
                break;
            case K::ControlCentre:
                host.openControlCenter();
                break;
            case K::SystemBanner:
                host.showSystemBanner();
                break;
            case K::Gesture: {
                NSArray* names = LASharedActivator->availableListenerNames();
                if (!names || names->count() == 0) fail("no Activator listener is registered");
                auto* name = dynamic_cast<NSString*>(names->objectAtIndex(0));
                host.sendActivatorEvent(name ? name->str() : "", c.word);
                break;
            }
            case K::Folder:
            case K::Open: {
                auto apps = host.installedApps();
                if (std::find(apps.begin(), apps.end(), c.word) == apps.end())
                    fail("unknown app \"" + c.word + "\" (installed: " + joined(apps, ", ") + ")");
                if (c.kind == K::Open)
                    host.openApp(c.word);
                else if (c.flag)
                    host.moveIconIntoFolder(c.word);
                else
                    host.moveIconOutOfFolder(c.word);
                break;
            }
            case K::Editing:
                host.setEditing(c.flag);
                break;
            case K::RebuildIcons:
                host.rebuildIconViews();
                break;
            case K::GoHome:
                host.goHome();
                break;
            case K::Dump: {
                std::ostream& out = opt_.out ? *opt_.out : std::cout;
                out << dump(c.words).dump() << std::endl;
                break;
            }
            case K::Expect:
                expect(c);
                break;
            case K::Snapshot:
                if (!snapshot(c.path)) fail("cannot write " + snapshotPath(c.path));
                break;
        }
    } catch (const ScriptError&) {
        throw;
    } catch (const std::exception& e) {
        throw ScriptError(c.line, cmd + ": " + e.what());
    }
}

void Session::setLibrary(const Command& c) {
    std::string target = device::hostPath(medialibrary::kLibraryPath);
    fs::path dir = fs::path(target).parent_path();
    fs::create_directories(dir);
    if (c.word == "demo") {
        if (!springboard::writeDemoLibrary(root_)) fail("cannot write the demo library");
    } else if (c.word == "file") {
        // A library property list, with the artwork files it names beside it.
        fs::path src = fs::absolute(c.path);
        if (!fs::is_regular_file(src)) fail("\"" + c.path + "\" is not a file");
        fs::copy_file(src, target, fs::copy_options::overwrite_existing);
        NSDictionary* lib = NSDictionary::dictionaryWithContentsOfFile(NSSTR(medialibrary::kLibraryPath));
        auto* items = lib ? dynamic_cast<NSArray*>(lib->objectForKey("items")) : nullptr;
        if (!items) {
            fs::remove(target);
            fail("\"" + c.path + "\" is not a library file (a property list with \"items\")");
        }
        for (id item : *items) {
            auto* d = dynamic_cast<NSDictionary*>(item);
            auto* art = d ? dynamic_cast<NSString*>(d->objectForKey("artwork")) : nullptr;
            if (!art || art->str().empty() || art->str()[0] == '/' ||
                art->str().find("..") != std::string::npos)
                continue;
            fs::path from = src.parent_path() / art->str(), to = dir / art->str();
            if (!fs::is_regular_file(from)) continue;
            fs::create_directories(to.parent_path());
            fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        }
    } else {
        if (!fs::is_directory(c.path)) fail("\"" + c.path + "\" is not a folder");
        springboard::ScanResult r = springboard::scanFolder(c.path, target);
        if (!r.ok) fail("cannot read the music folder \"" + c.path + "\": " + r.error);
        for (const auto& [file, why] : r.skipped)
            std::cerr << "melodeck-sim: skipped " << file << ": " << why << "\n";
    }
    medialibrary::reload();
}

void Session::launch() {
    auto& host = springboard::Host::shared();
    springboard::Options o;
    o.deviceRoot = root_;
    o.profile = profile_;
    o.uninstalled = uninstalled_;
    o.virtualClock = !opt_.realClock;
    medialibrary::reload();
    host.boot(o);
    host.launch();
    launched_ = true;
    nextFrame_ = NSRunLoop::mainRunLoop()->now();
    // What the loader said stays in the log; say it here as well when the library is missing.
    for (const auto& failed : host.failedLibraries())
        std::cerr << "melodeck-sim: could not load " << failed << "\n";
}

void Session::advance(double seconds) {
    if (seconds < 0) seconds = 0;
    if (advance_) {
        advance_(seconds);
        return;
    }
    NSRunLoop* loop = NSRunLoop::mainRunLoop();
    double end = loop->now() + seconds;
    if (frameObserver_ && launched_ && frameInterval_ > 0) {
        while (nextFrame_ <= end + 1e-9) {
            if (nextFrame_ > loop->now()) loop->advance(nextFrame_ - loop->now());
            frameObserver_();
            nextFrame_ += frameInterval_;
        }
    }
    if (end > loop->now())
        loop->advance(end - loop->now());
    else
        loop->advance(0);
}

void Session::drag(CGPoint from, CGPoint to, double seconds) {
    if (uikit::fingerIsDown()) fail("the finger is down already (finger up first)");
    int moves = std::max(1, int(std::lround(seconds * 60)));
    uikit::fingerDown(from);
    for (int i = 1; i <= moves; ++i) {
        advance(seconds / moves);
        double k = double(i) / moves;
        uikit::fingerMove({from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k});
    }
    uikit::fingerUp();
}

void Session::tap(CGPoint at) {
    if (uikit::fingerIsDown()) fail("the finger is down already (finger up first)");
    uikit::fingerDown(at);
    advance(0.05);
    uikit::fingerUp();
}

CGPoint Session::resolve(const Target& t) {
    if (t.kind == Target::At) return {t.at.x, t.at.y};
    UIView* v = nullptr;
    if (t.kind == Target::Icon) {
        v = springboard::Host::shared().iconViewFor(t.name);
        if (!v) {
            auto apps = springboard::Host::shared().installedApps();
            fail("unknown icon \"" + t.name + "\" (icons: " + joined(apps, ", ") + ")");
        }
    } else {
        if (!dlsym(RTLD_DEFAULT, "melodeck_view")) fail("view:" + t.name + ": Melodeck is not loaded");
        v = libraryView(t.name.c_str());
        if (!v) {
            const char* answer = inspectLibrary(t.name.c_str());
            auto j = answer ? parseJson(answer) : std::nullopt;
            if (j && j->find(t.name)) fail("the view \"" + t.name + "\" does not exist (yet)");
            fail("unknown view \"" + t.name + "\"");
        }
    }
    CGRect f = v->screenFrame();
    return {f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2};
}

std::vector<std::string> Session::logSinceLastDump(bool consume) {
    std::vector<std::string> lines;
    auto path = device::tryHostPath(kSystemLogPath);
    if (!path) return lines;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return lines;
    in.seekg(0, std::ios::end);
    size_t size = size_t(in.tellg());
    size_t from = logOffset_ <= size ? logOffset_ : 0;
    in.seekg(std::streamoff(from));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream s(text);
    std::string line;
    while (std::getline(s, line))
        if (!line.empty()) lines.push_back(line);
    if (consume) logOffset_ = size;
    return lines;
}

Json Session::hostValue(const std::string& name) {
    auto& host = springboard::Host::shared();
    if (name == "musicIcon") return viewJson(host.iconViewFor("com.apple.Music"));
    if (name == "frontApp") return Json::string(host.frontApp());
    if (name == "controlCenter") return Json::boolean(host.controlCenterOpen());
    if (name == "notificationCenter") return Json::boolean(host.notificationCenterOpen());
    if (name == "locked") return Json::boolean(host.locked());
    if (name == "systemBanner") return Json::boolean(host.systemBannerShown());
    if (name == "nowPlaying") {
        SBMediaController* mc = SBMediaController::shared();
        NSString* title = mc ? mc->nowPlayingTitle() : nullptr;
        if (!title) return Json::null();
        auto text = [](NSString* s) { return s ? Json::string(s->str()) : Json::null(); };
        Json o = Json::object();
        o.set("title", text(title));
        o.set("artist", text(mc->nowPlayingArtist()));
        o.set("album", text(mc->nowPlayingAlbum()));
        o.set("playing", Json::boolean(mc->isPlaying()));
        o.set("elapsed", Json::number(std::round(mc->trackElapsedTime() * 1000) / 1000));
        o.set("duration", Json::number(mc->trackDuration()));
        return o;
    }
    return Json::null();
}

Json Session::dump(const std::vector<std::string>& names) {
    Json out = Json::object();
    out.set("t", Json::number(std::round(NSRunLoop::mainRunLoop()->now() * 1000) / 1000));
    std::optional<Json> lib;
    if (const char* answer = inspectLibrary(joined(names, " ").c_str())) lib = parseJson(answer);
    auto isHost = [](const std::string& n) {
        return std::find(hostNames().begin(), hostNames().end(), n) != hostNames().end();
    };
    auto hostOrLog = [&](const std::string& n) {
        return n == "log" ? [&] {
            Json a = Json::array();
            for (auto& l : logSinceLastDump(true)) a.items.push_back(Json::string(l));
            return a;
        }()
                          : hostValue(n);
    };
    if (names.empty()) {
        if (lib && lib->type == Json::Object)
            for (auto& [k, v] : lib->members) out.set(k, v);
        for (const auto& n : hostNames())
            if (!out.find(n)) out.set(n, hostOrLog(n));
        return out;
    }
    for (const auto& n : names) {
        if (n == "t") continue;
        if (const Json* v = lib ? lib->find(n) : nullptr)
            out.set(n, *v);
        else if (isHost(n))
            out.set(n, hostOrLog(n));
        else if (!lib)
            fail("unknown name \"" + n + "\" (Melodeck is not loaded; the host knows " +
                 joined(hostNames(), ", ") + ")");
        else
            fail("unknown name \"" + n + "\"");
    }
    return out;
}

namespace {

// One step into a dumped value: a frame's x/y/w/h, a colour's r/g/b/a, a list's count,
// a list's index or an object's member.
std::optional<Json> step(const Json& v, const std::string& part) {
    if (v.type == Json::Array) {
        if (part == "count") return Json::number(double(v.items.size()));
        static const char* xywh[] = {"x", "y", "w", "h"};
        static const char* rgba[] = {"r", "g", "b", "a"};
        if (v.items.size() == 4)
            for (int i = 0; i < 4; ++i)
                if (part == xywh[i] || part == rgba[i]) return v.items[size_t(i)];
        if (v.items.size() == 2) {
            if (part == "x") return v.items[0];
            if (part == "y") return v.items[1];
        }
        char* end = nullptr;
        long i = std::strtol(part.c_str(), &end, 10);
        if (!part.empty() && *end == 0 && i >= 0 && size_t(i) < v.items.size()) return v.items[size_t(i)];
        return std::nullopt;
    }
    if (v.type == Json::String && part == "count") return Json::number(double(v.s.size()));
    if (v.type == Json::Object)
        if (const Json* m = v.find(part)) return *m;
    return std::nullopt;
}

}  // namespace

void Session::expect(const Command& c) {
    Json all = Json::object();
    Json value;
    std::optional<Json> lib;
    if (const char* answer = inspectLibrary(c.name.c_str())) lib = parseJson(answer);
    if (c.name == "t") {
        value = Json::number(NSRunLoop::mainRunLoop()->now());
    } else if (const Json* v = lib ? lib->find(c.name) : nullptr) {
        value = *v;
    } else if (std::find(hostNames().begin(), hostNames().end(), c.name) != hostNames().end()) {
        if (c.name == "log") {
            value = Json::array();
            for (auto& l : logSinceLastDump(false)) value.items.push_back(Json::string(l));
        } else {
            value = hostValue(c.name);
        }
    } else {
        fail("unknown name \"" + c.name + "\"");
    }
    std::string subject = c.name;
    if (!c.field.empty()) {
        std::istringstream parts(c.field);
        std::string part;
        while (std::getline(parts, part, '.')) {
            auto next = step(value, part);
            if (!next) fail(subject + " (" + value.typeName() + ") has no field \"" + part + "\"");
            value = *next;
            subject += "." + part;
        }
    }
    const Json& want = c.value;
    const std::string& op = c.op;
    bool holds = false;
    if (op == "==" || op == "!=") {
        bool same = value.type == want.type &&
                    (value.type == Json::Null || (value.type == Json::Bool && value.b == want.b) ||
                     (value.type == Json::Number && value.n == want.n) ||
                     (value.type == Json::String && value.s == want.s));
        holds = op == "==" ? same : !same;
    } else if (op == "~=") {
        if (want.type == Json::Number && value.type == Json::Number)
            holds = std::fabs(value.n - want.n) <= 0.01;
        else if (want.type == Json::String && value.type == Json::String)
            holds = value.s.find(want.s) != std::string::npos;
        else if (want.type == Json::String && value.type == Json::Array)
            holds = std::any_of(value.items.begin(), value.items.end(), [&](const Json& i) {
                return i.type == Json::String && i.s.find(want.s) != std::string::npos;
            });
        else
            fail(subject + " is " + value.dump() +
                 ": ~= compares numbers, or finds a text in a text or list");
    } else {
        if (value.type != Json::Number || want.type != Json::Number)
            fail(subject + " is " + value.dump() + ": " + op + " compares numbers");
        holds = op == "<"    ? value.n < want.n
                : op == "<=" ? value.n <= want.n
                : op == ">"  ? value.n > want.n
                             : value.n >= want.n;
    }
    if (!holds)
        fail(subject + " " + op + " " + want.dump() + " does not hold: " + subject + " is " + value.dump());
}

std::string Session::snapshotPath(const std::string& name) const {
    fs::path p(name);
    if (p.is_relative() && !opt_.outDir.empty()) p = fs::path(opt_.outDir) / p;
    return p.string();
}

bool Session::snapshot(const std::string& name) {
    std::string path = snapshotPath(name);
    std::error_code ec;
    if (fs::path(path).has_parent_path()) fs::create_directories(fs::path(path).parent_path(), ec);
    return render::Renderer::shared().renderScreen().writePNG(path);
}

// ---- preferences ----------------------------------------------------------------

std::string Session::preferencesDomain() {
    if (!domain_.empty()) return domain_;
    if (const char* d = libraryPreferencesDomain()) return domain_ = d;
    // Before launch the library is not loaded here; a child process opens it and says.
    std::string lib = device::hostPath("/Library/MobileSubstrate/DynamicLibraries/Melodeck.dylib");
    if (!fs::is_regular_file(lib)) fail("Melodeck.dylib is not installed in the device root (is it built?)");
    int fds[2];
    if (pipe(fds) != 0) fail("cannot ask Melodeck.dylib for its preferences domain");
    std::cout.flush();
    std::cerr.flush();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        void* h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
        using Fn = const char* (*)();
        auto fn = h ? reinterpret_cast<Fn>(dlsym(h, "melodeck_preferences_domain")) : nullptr;
        const char* d = fn ? fn() : nullptr;
        if (d) {
            ssize_t n = write(fds[1], d, std::strlen(d));
            (void)n;
        }
        _exit(d ? 0 : 1);
    }
    close(fds[1]);
    std::string d;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) d.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    if (pid < 0 || d.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("Melodeck.dylib did not tell its preferences domain");
    return domain_ = d;
}

void Session::writePref(const std::string& key, const Json& value) {
    std::string path = "/var/mobile/Library/Preferences/" + preferencesDomain() + ".plist";
    fs::create_directories(fs::path(device::hostPath(path)).parent_path());
    id v = nullptr;
    switch (value.type) {
        case Json::Bool:
            v = NSNumber::numberWithBool(value.b);
            break;
        case Json::Number:
            v = value.n == std::floor(value.n) && std::fabs(value.n) < 9e15
                    ? NSNumber::numberWithLongLong((long long)value.n)
                    : NSNumber::numberWithDouble(value.n);
            break;
        case Json::String:
            v = NSSTR(value.s.c_str());
            break;
        default:
            fail("a preference is true, false, a number or a text");
    }
    // The Settings side's write sequence, under the file's lock.
    std::string why;
    bool ok = plist::updateDictionaryFile(path, [&](NSMutableDictionary* d) {
        d->setObject(v, key);
        d->setObject(NSNumber::numberWithBool(false), "checked");
    }, &why) == plist::Update::Written;
    if (!ok) fail("cannot write " + path + ": " + why);
}

}  // namespace sim
