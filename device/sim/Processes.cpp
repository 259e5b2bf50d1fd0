#include "device/sim/Processes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "device/sim/PngText.h"
#include "device/sim/Session.h"
#include "device/supervisor/Accessibility.h"
#include "platform/device/DeviceRoot.h"

namespace fs = std::filesystem;

namespace sim {
namespace {

const char* const kSettingsId = "com.apple.Preferences";

// The library's own names that only mean something in the Settings app.
const char* const kSettingsSideNames[] = {"settings", "settingsMemory", "openedURLs", "where",
                                          "value1",   "header",         "card"};
constexpr const char* kWizardNames = "wizard.";

std::string timeText(double t) {
    char buf[48];
    snprintf(buf, sizeof buf, "%.17g", t);
    return buf;
}

std::string pointText(CGPoint p) {
    std::ostringstream o;
    o.precision(17);
    o << p.x << "," << p.y;
    return o.str();
}

Json answerJson(const std::string& answer, const std::string& from) {
    if (answer.rfind("error ", 0) == 0) fail(answer.substr(6));
    auto j = parseJson(answer);
    if (!j) fail(from + " answered no JSON");
    return *j;
}

// What an "ok" answer adds after its word: "ok front APP" (the home screen's front app),
// "ok open APP" (the Settings app opened a link in that app).
std::string answerApp(const std::string& answer, const char* word) {
    std::string head = std::string("ok ") + word + " ";
    return answer.rfind(head, 0) == 0 ? answer.substr(head.size()) : "";
}

}  // namespace

bool isSettingsName(const std::string& name) {
    return std::any_of(std::begin(kSettingsSideNames), std::end(kSettingsSideNames),
                       [&](const char* n) { return name == n; }) ||
           name.rfind(kWizardNames, 0) == 0;
}

size_t nameLength(const std::string& subject) {
    size_t from = subject.rfind(kWizardNames, 0) == 0 ? std::strlen(kWizardNames) : 0;
    return std::min(subject.find('.', from), subject.size());
}

namespace {
// accessibility: the screen in front, whichever app that is.
bool isSimulatorName(const std::string& name) {
    return name == "springboard" || name == "prefs" || name == "accessibility";
}
}  // namespace

Processes::Processes(ProcessesOptions o) : opt_(std::move(o)) {
    device::setRoot(opt_.deviceRoot);
    std::string why;
    if (!requests_.listen(opt_.deviceRoot, &why)) fail(why);
    home_ = startHomeScreen();
}

Processes::~Processes() {
    settings_.reset();
    home_.reset();
}

std::unique_ptr<hosts::HostProcess> Processes::startHomeScreen(bool restarted) {
    std::vector<std::string> args{opt_.simulator,  "serve",   "--device-root",
                                  opt_.deviceRoot, "--clock", timeText(clock_.now())};
    if (restarted) args.insert(args.end(), {"--restarted", "--profile", profile_});
    auto h = std::make_unique<hosts::HostProcess>("the home screen (com.apple.springboard)", std::move(args));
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

// The old home screen is stopped by now (its pid file was checked); the new one boots the
// device as it is on disk now (the script's lines before launch shaped it once, and the
// person may have changed it since) and launches, at the same moment of the clock.
void Processes::restartHomeScreen() {
    if (home_) {
        clock_.forget(home_.get());
        home_->release();
    }
    home_ = startHomeScreen(true);
    if (launched_) {
        forward(*home_, "launch");
        ++launches_;
    }
    if (settingsInFront_) forward(*home_, std::string("open ") + kSettingsId);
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

void Processes::bringSettingsToFront() {
    if (!settings_) startSettings();
    settingsInFront_ = true;
}

std::vector<hosts::Clocked*> Processes::running() const {
    std::vector<hosts::Clocked*> out;
    if (home_) out.push_back(home_.get());
    if (settings_) out.push_back(settings_.get());
    return out;
}

void Processes::setFrameObserver(double interval, std::function<void()> fn) {
    frameInterval_ = interval;
    frameObserver_ = std::move(fn);
    nextFrame_ = clock_.now();
}

void Processes::passTime(double seconds) {
    if (advance_)
        advance_(std::max(0.0, seconds));
    else
        advanceClock(seconds);
}

// A long wait on a terminal passes a second at a time, saying how far it is.
void Processes::wait(double seconds) {
    constexpr double kLong = 3;
    if (!progress_ || !progress_->shown() || seconds < kLong) return passTime(seconds);
    const double end = clock_.now() + seconds;
    for (double done = 1; clock_.now() < end; ++done) {
        passTime(std::min(end, clock_.now() + 1) - clock_.now());
        progress_->wait(std::min(done, seconds), seconds);
    }
    progress_->clear();
}

void Processes::advanceClock(double seconds) {
    double end = clock_.now() + std::max(0.0, seconds);
    if (frameObserver_ && launched_ && frameInterval_ > 0)
        while (nextFrame_ <= end + 1e-9) {
            if (nextFrame_ > clock_.now()) clock_.advance(nextFrame_ - clock_.now(), running());
            frameObserver_();
            nextFrame_ += frameInterval_;
        }
    clock_.advance(std::max(0.0, end - clock_.now()), running());
}

render::Frame Processes::frontFrame(double scale) {
    return (settingsInFront_ ? *settings_ : *home_).frame(scale);
}

pid_t Processes::homeScreenPid() const { return home_ ? home_->pid() : 0; }
pid_t Processes::settingsPid() const { return settings_ ? settings_->pid() : 0; }

std::string Processes::forward(hosts::HostProcess& host, const std::string& line) {
    std::string answer = host.request("exec " + line);
    if (answer.rfind("error ", 0) == 0) fail(answer.substr(6));
    return answer;
}

// The home screen says which app it shows after each line: a tap on the Settings icon
// brings the Settings app's process in front, and any other app takes its place.
void Processes::forwardToHome(const std::string& line) {
    std::string front = answerApp(forward(*home_, line), "front");
    if (front == kSettingsId)
        bringSettingsToFront();
    else
        settingsInFront_ = false;
}

// A link the Settings app opens brings its app in front, on the home screen.
void Processes::forwardToSettings(const std::string& line) {
    std::string opened = answerApp(forward(*settings_, line), "open");
    if (!opened.empty()) forwardToHome("open " + opened);
}

// The finger in the Settings app: the simulator moves it step by step, as in a drag on
// the home screen, and lets time pass in between for both processes.
void Processes::settingsFinger(const Command& c) {
    auto pointOf = [&](const Target& t) -> CGPoint {
        if (t.kind == Target::Label) return hosts::labelledPoint(value("accessibility"), t.name);
        if (t.kind != Target::At)
            fail(t.text() + " is on the home screen; the Settings app is in front (home first, or give X,Y)");
        return {t.at.x, t.at.y};
    };
    auto touchOf = [&](const Target& t) { return onScreen(pointOf(t), profile_); };
    const std::string finger = c.is("finger") && c.number == 2 ? "finger 2 " : "finger ";
    FingerSteps steps{[&](CGPoint p) { forwardToSettings(finger + "down " + pointText(p)); },
                      [&](CGPoint p) { forwardToSettings(finger + "move " + pointText(p)); },
                      [&] { forwardToSettings(finger + "up"); }, [&](double s) { passTime(s); }};
    if (c.is("finger")) {
        if (c.word == "down" || c.word == "move")
            forwardToSettings(finger + c.word + " " +
                              pointText(c.word == "down" ? touchOf(c.from) : pointOf(c.from)));
        else
            forwardToSettings(finger + c.word);
    } else if (c.is("tap")) {
        CGPoint p = touchOf(c.from);
        tapWith(p, steps);
        if (c.flag) {
            passTime(0.1);
            tapWith(p, steps);
        }
    } else {
        CGPoint a = touchOf(c.from);
        CGPoint b = c.toTarget ? pointOf(c.to) : CGPoint{a.x + c.by.x, a.y + c.by.y};
        stroke(a, b, c.over, steps);
    }
}

void Processes::snapshot(const Command& c) {
    fs::path p(c.path);
    if (p.is_relative() && !opt_.outDir.empty()) p = fs::path(opt_.outDir) / p;
    p = fs::absolute(p);
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    forward(settingsInFront_ ? *settings_ : *home_, "snapshot \"" + p.string() + "\"");
    if (!opt_.software.empty() && !addPngText(p.string(), "Software", opt_.software))
        fail("cannot name the software in " + p.string());
}

void Processes::run(const std::vector<Command>& script) {
    for (const Command& c : script) execute(c);
}

void Processes::execute(const Command& c) {
    std::string cmd = c.entry ? c.entry->name : "";
    const bool gesture = c.is("tap") || c.is("drag") || c.is("swipe") || c.is("finger");
    try {
        if (c.is("wait")) {
            wait(c.number);
        } else if (c.entry && c.entry->when != When::Launched && !launched_ && !c.is("launch")) {
            if (c.is("profile")) profile_ = c.word;
            forward(*home_, c.text);
        } else if (c.is("launch")) {
            forward(*home_, c.text);
            launched_ = true;
            ++launches_;
            nextFrame_ = clock_.now();
        } else if (c.word == kSettingsTarget) {
            if (!settings_ || !settingsInFront_)
                fail("the Settings app is not in front (open com.apple.Preferences first)");
            forwardToSettings(c.text);
        } else if (settingsInFront_ && gesture) {
            settingsFinger(c);
        } else if (settingsInFront_ && (c.is("type") || c.is("key") || c.is("accessibility"))) {
            forwardToSettings(c.text);
        } else if (c.is("snapshot")) {
            snapshot(c);
        } else if (c.is("dump")) {
            std::ostream& out = opt_.out ? *opt_.out : std::cout;
            Json d = dump(c.words, c.flag);
            if (progress_) progress_->clear();
            out << dumpJson(d) << std::endl;
        } else if (c.is("expect") && c.from.kind == Target::Label) {
            checkLabelled(c, value("accessibility"));
        } else if (c.is("expect") && (isSettingsName(c.name) || isSimulatorName(c.name))) {
            checkExpectation(c, fieldOf(value(c.name, c.flag), c.name, c.field));
        } else {
            forwardToHome(c.text);
        }
    } catch (const ScriptError&) {
        throw;
    } catch (const hosts::Interrupted&) {
        throw;
    } catch (const hosts::HostEnded& e) {
        hosts::throwIfInterrupted();  // the same signal ended the host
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

Json Processes::value(const std::string& name, bool presentation) {
    if (name == "springboard") return Json{{"pid", home_->pid()}, {"launches", launches_}};
    // prefs: the preferences file as it is now (null when missing or unreadable), read by
    // the home screen as it reads its other names.
    if (name == "prefs") return answerJson(home_->request("dump prefsFile"), home_->name())["prefsFile"];
    if (name == "accessibility") {
        hosts::HostProcess& front = settings_ && settingsInFront_ ? *settings_ : *home_;
        return answerJson(front.request("dump accessibility"), front.name())["accessibility"];
    }
    if (!settings_) {
        if (name == "settings") return Json{{"running", false}, {"pid", nullptr}};
        fail("unknown name " + shown(name) +
             " (the Settings app answers it; open com.apple.Preferences first)");
    }
    std::string request = std::string("dump ") + (presentation ? "--presentation " : "") + name;
    return answerJson(settings_->request(request), settings_->name())[name];
}

// Home-screen names are answered by the home screen, the Settings side's by the Settings
// app, the simulator's own here.
Json Processes::dump(const std::vector<std::string>& names, bool presentation) {
    std::string homeNames;
    for (const auto& n : names)
        if (!isSettingsName(n) && !isSimulatorName(n)) homeNames += (homeNames.empty() ? "" : " ") + n;
    Json home = Json::object();
    if (names.empty() || !homeNames.empty())
        home = answerJson(
            home_->request(std::string("dump ") + (presentation ? "--presentation " : "") + homeNames),
            home_->name());
    Json out = Json::object();
    out["t"] = jsonNumber(std::round(clock_.now() * 1000) / 1000);
    for (const auto& n : names) out[n] = home.contains(n) ? home[n] : value(n, presentation);
    if (names.empty()) {
        for (auto& [k, v] : home.items())
            if (k != "t") out[k] = v;
        for (const char* n : {"settings", "springboard", "prefs"}) out[n] = value(n);
        if (settings_) out["openedURLs"] = value("openedURLs");
    }
    return out;
}

}  // namespace sim
