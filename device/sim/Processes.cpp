#include "device/sim/Processes.h"

#include "device/sim/Session.h"

#include <cmath>
#include <filesystem>
#include <iostream>

#include "platform/foundation/Foundation.h"
#include "platform/foundation/Shell.h"

namespace fs = std::filesystem;

namespace sim {
namespace {

[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

const char* const kSettingsId = "com.apple.Preferences";

std::string timeText(double t) {
    char buf[48];
    snprintf(buf, sizeof buf, "%.17g", t);
    return buf;
}

Json plistJson(id v) {
    if (!v) return Json::null();
    if (auto* s = dynamic_cast<NSString*>(v)) return Json::string(s->str());
    if (auto* n = dynamic_cast<NSNumber*>(v))
        return n->kind() == NSNumber::Kind::Bool ? Json::boolean(n->boolValue()) : Json::number(n->doubleValue());
    if (auto* a = dynamic_cast<NSArray*>(v)) {
        Json out = Json::array();
        for (unsigned long i = 0; i < a->count(); ++i) out.items.push_back(plistJson(a->objectAtIndex(i)));
        return out;
    }
    if (auto* d = dynamic_cast<NSDictionary*>(v)) {
        Json out = Json::object();
        NSArray* keys = d->allKeys();
        for (unsigned long i = 0; keys && i < keys->count(); ++i)
            if (auto* k = dynamic_cast<NSString*>(keys->objectAtIndex(i))) out.set(k->str(), plistJson(d->objectForKey(k->str())));
        return out;
    }
    return Json::string(v->description());
}

Json answerJson(const std::string& answer, const std::string& from) {
    if (answer.rfind("error ", 0) == 0) fail(answer.substr(6));
    auto j = parseJson(answer);
    if (!j) fail(from + " answered no JSON");
    return *j;
}

}  // namespace

bool isSettingsName(const std::string& name) {
    return name == "settings" || name == "springboard" || name == "prefs";
}

Processes::Processes(ProcessesOptions o) : opt_(std::move(o)) {
    device::setRoot(opt_.deviceRoot);
    if (!requests_.listen(opt_.deviceRoot)) fail("another supervisor runs for the device root " + opt_.deviceRoot);
    home_ = startHomeScreen();
}

Processes::~Processes() {
    settings_.reset();
    home_.reset();
}

std::unique_ptr<hosts::HostProcess> Processes::startHomeScreen() {
    auto h = std::make_unique<hosts::HostProcess>(
        "the home screen (com.apple.springboard)",
        std::vector<std::string>{opt_.simulator, "serve", "--device-root", opt_.deviceRoot, "--clock",
                                 timeText(clock_.now())});
    h->passTime = [this](double s) { passTime(s); };
    h->idleFd = requests_.fd();
    h->idle = [this] {
        requests_.serve([this](const std::string& r) {
            return supervisor::answer(r, opt_.deviceRoot, [this] {
                restartHomeScreen();
                return home_->pid();
            });
        });
    };
    return h;
}

// The old home screen is stopped by now (its pid file was checked); the new one boots as
// the old one did and launches, at the same moment of the clock.
void Processes::restartHomeScreen() {
    if (home_) {
        clock_.forget(home_.get());
        home_->release();
    }
    home_ = startHomeScreen();
    for (const auto& line : bootLines_) forward(*home_, line);
    if (launched_) {
        forward(*home_, "launch");
        ++launches_;
    }
}

void Processes::startSettings() {
    settings_ = std::make_unique<hosts::HostProcess>(
        std::string("the Settings app (") + kSettingsId + ")",
        std::vector<std::string>{opt_.settingsApp, "--serve", "--device-root", opt_.deviceRoot, "--profile",
                                 profile_, "--clock", timeText(clock_.now())});
    settings_->passTime = [this](double s) { passTime(s); };
    settings_->idleFd = requests_.fd();
    settings_->idle = home_->idle;
}

std::vector<hosts::HostProcess*> Processes::running() const {
    std::vector<hosts::HostProcess*> out;
    if (home_) out.push_back(home_.get());
    if (settings_) out.push_back(settings_.get());
    return out;
}

void Processes::passTime(double seconds) { clock_.advance(seconds, running()); }

pid_t Processes::homeScreenPid() const { return home_ ? home_->pid() : 0; }
pid_t Processes::settingsPid() const { return settings_ ? settings_->pid() : 0; }

std::string Processes::forward(hosts::HostProcess& host, const std::string& line) {
    std::string answer = host.request("exec " + line);
    if (answer.rfind("error ", 0) == 0) fail(answer.substr(6));
    return answer;
}

void Processes::run(const std::vector<Command>& script) {
    for (const Command& c : script) execute(c);
}

void Processes::execute(const Command& c) {
    using K = Command::Kind;
    std::string cmd = c.text.substr(0, c.text.find(' '));
    try {
        switch (c.kind) {
            case K::Wait:
                passTime(c.number);
                break;
            case K::Profile:
            case K::Uninstall:
            case K::Library:
            case K::Pref:
                if (c.kind == K::Profile) profile_ = c.word;
                forward(*home_, c.text);
                bootLines_.push_back(c.text);
                break;
            case K::Launch:
                forward(*home_, c.text);
                launched_ = true;
                ++launches_;
                break;
            case K::Open:
                if (c.word != kSettingsId) {
                    forward(*home_, c.text);
                    settingsInFront_ = false;
                    break;
                }
                if (!launched_) fail("launch first");
                if (!settings_) startSettings();
                settingsInFront_ = true;
                break;
            case K::Home:
                if (settingsInFront_ && !c.flag) {
                    settingsInFront_ = false;  // it keeps running behind the home screen
                    break;
                }
                forward(*home_, c.text);
                break;
            case K::SettingsApp:
                if (!settings_ || !settingsInFront_)
                    fail("the Settings app is not in front (open com.apple.Preferences first)");
                forward(*settings_, c.text);
                break;
            case K::Snapshot: {
                fs::path p(c.path);
                if (p.is_relative() && !opt_.outDir.empty()) p = fs::path(opt_.outDir) / p;
                p = fs::absolute(p);
                forward(settingsInFront_ ? *settings_ : *home_, "snapshot \"" + p.string() + "\"");
                break;
            }
            case K::Dump: {
                std::ostream& out = opt_.out ? *opt_.out : std::cout;
                out << dump(c.words).dump() << std::endl;
                break;
            }
            case K::Expect:
                if (isSettingsName(c.name)) {
                    checkExpectation(c, value(c.name));
                    break;
                }
                forward(*home_, c.text);
                break;
            default:
                forward(*home_, c.text);
        }
    } catch (const ScriptError&) {
        throw;
    } catch (const hosts::HostEnded& e) {
        if (settings_ && settings_->pid() <= 0) {
            settings_.reset();
            settingsInFront_ = false;
        }
        throw ScriptError(c.line, cmd + ": " + e.what());
    } catch (const std::exception& e) {
        std::string why = e.what();  // a host's own error names the command already
        throw ScriptError(c.line, why.rfind(cmd + ": ", 0) == 0 ? why : cmd + ": " + why);
    }
}

Json Processes::value(const std::string& name) {
    if (name == "settings") {
        if (!settings_) {
            Json j = Json::object();
            j.set("running", Json::boolean(false));
            j.set("pid", Json::null());
            return j;
        }
        return answerJson(settings_->request("dump"), settings_->name());
    }
    if (name == "springboard") {
        Json j = Json::object();
        j.set("pid", Json::number(double(home_->pid())));
        j.set("launches", Json::number(launches_));
        return j;
    }
    // prefs: the preferences file as it is now, null when it is missing or unreadable.
    std::string domain = home_->request("domain");
    if (domain.rfind("error ", 0) == 0) fail(domain.substr(6));
    NSDictionary* d = NSDictionary::dictionaryWithContentsOfFile(
        NSString::with("/var/mobile/Library/Preferences/" + domain + ".plist"));
    return plistJson(d);
}

// Home-screen names are answered by the home screen, the Settings side's here.
Json Processes::dump(const std::vector<std::string>& names) {
    std::vector<std::string> homeNames;
    for (const auto& n : names)
        if (!isSettingsName(n)) homeNames.push_back(n);
    std::string joined;
    for (const auto& n : homeNames) joined += (joined.empty() ? "" : " ") + n;
    Json out = Json::object();
    if (names.empty() || !homeNames.empty()) out = answerJson(home_->request("dump " + joined), home_->name());
    out.set("t", Json::number(std::round(clock_.now() * 1000) / 1000));
    for (const auto& n : names)
        if (isSettingsName(n)) out.set(n, value(n));
    if (names.empty())
        for (const char* n : {"settings", "springboard", "prefs"}) out.set(n, value(n));
    return out;
}

}  // namespace sim
