#include "device/sim/Processes.h"

#include "device/sim/Session.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <filesystem>
#include <iostream>

#include "platform/foundation/DeviceRoot.h"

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
    std::string cmd = c.spec ? c.spec->name : "";
    try {
        if (c.is("wait")) {
            passTime(c.number);
        } else if (c.spec && c.spec->when != When::Launched && !launched_ && !c.is("launch")) {
            if (c.is("profile")) profile_ = c.word;
            forward(*home_, c.text);
            bootLines_.push_back(c.text);
        } else if (c.is("launch")) {
            forward(*home_, c.text);
            launched_ = true;
            ++launches_;
        } else if (c.is("open") && c.word == kSettingsId) {
            if (!settings_) startSettings();
            settingsInFront_ = true;
        } else if (c.is("open")) {
            forward(*home_, c.text);
            settingsInFront_ = false;
        } else if (c.is("home") && settingsInFront_ && !c.flag) {
            settingsInFront_ = false;  // it keeps running behind the home screen
        } else if (c.is("back") || (c.is("tap") && c.word == kSettingsTarget)) {
            if (!settings_ || !settingsInFront_)
                fail("the Settings app is not in front (open com.apple.Preferences first)");
            forward(*settings_, c.text);
        } else if (c.is("snapshot")) {
            fs::path p(c.path);
            if (p.is_relative() && !opt_.outDir.empty()) p = fs::path(opt_.outDir) / p;
            p = fs::absolute(p);
            forward(settingsInFront_ ? *settings_ : *home_, "snapshot \"" + p.string() + "\"");
        } else if (c.is("dump")) {
            std::ostream& out = opt_.out ? *opt_.out : std::cout;
            out << dumpJson(dump(c.words, c.flag)) << std::endl;
        } else if (c.is("expect") && isSettingsName(c.name)) {
            checkExpectation(c, step(value(c.name), c.name, c.field));
        } else {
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
        if (!settings_) return Json{{"running", false}, {"pid", nullptr}};
        return answerJson(settings_->request("dump"), settings_->name());
    }
    if (name == "springboard") return Json{{"pid", home_->pid()}, {"launches", launches_}};
    // prefs: the preferences file as it is now (null when missing or unreadable), read by
    // the home screen as it reads its other names.
    return answerJson(home_->request("dump prefsFile"), home_->name())["prefsFile"];
}

// Home-screen names are answered by the home screen, the Settings side's here.
Json Processes::dump(const std::vector<std::string>& names, bool presentation) {
    std::string homeNames;
    for (const auto& n : names)
        if (!isSettingsName(n)) homeNames += (homeNames.empty() ? "" : " ") + n;
    Json out = Json::object();
    if (names.empty() || !homeNames.empty())
        out = answerJson(home_->request(std::string("dump ") + (presentation ? "--presentation " : "") + homeNames),
                         home_->name());
    out["t"] = jsonNumber(std::round(clock_.now() * 1000) / 1000);
    for (const auto& n : names)
        if (isSettingsName(n)) out[n] = value(n);
    if (names.empty())
        for (const char* n : {"settings", "springboard", "prefs"}) out[n] = value(n);
    return out;
}

// FIELD steps into a value as the home screen's expect does: members and list indexes.
Json Processes::step(Json v, const std::string& name, const std::string& field) {
    std::string subject = name;
    std::istringstream parts(field);
    for (std::string part; !field.empty() && std::getline(parts, part, '.');) {
        if (v.is_object() && v.contains(part)) {
            v = Json(v[part]);
        } else if (v.is_array() && !part.empty() && std::all_of(part.begin(), part.end(), ::isdigit) &&
                   std::stoul(part) < v.size()) {
            v = Json(v[std::stoul(part)]);
        } else if (v.is_array() && part == "count") {
            v = v.size();
        } else {
            fail(subject + " (" + typeName(v) + ") has no field " + shown(part));
        }
        subject += "." + part;
    }
    return v;
}

}  // namespace sim
