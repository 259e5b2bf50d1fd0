// A run with the home screen and the Settings app as processes of their own: melodeck-sim
// starts and watches both, is the master of their clocks (every passing of time steps both
// in lockstep), forwards each command to the app in front, answers the shell's restart
// requests as the supervisor of the device root, and reports a host that ends. `run`,
// `tour` and `window` all drive the hosts this way.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "device/sim/Json.h"
#include "device/sim/Progress.h"
#include "device/sim/Script.h"
#include "device/supervisor/Hosts.h"
#include "device/supervisor/Supervisor.h"

namespace sim {

struct ProcessesOptions {
    std::string deviceRoot;       // installed already
    std::string outDir;           // where relative snapshot names land
    std::string simulator;        // this program (started again as the home screen)
    std::string settingsApp;      // the settings-app program
    std::string software;         // named in every picture written ("" → none)
    std::ostream* out = nullptr;  // dumps; standard output when none
};

class Processes {
public:
    explicit Processes(ProcessesOptions o);
    ~Processes();
    void run(const std::vector<Command>& script);  // throws ScriptError naming the line
    void execute(const Command& c);

    // How time passes: the lockstep clock at once, or (the window) paced frame by frame
    // through `advance`, which moves the clock with advanceClock.
    void setAdvance(std::function<void(double seconds)> advance) { advance_ = std::move(advance); }
    void advanceClock(double seconds);
    // Shown while a long wait passes (on a terminal), and cleared before a dump prints.
    void setProgress(Progress* p) { progress_ = p; }
    // Called at every `interval` of the clock once launched (a recording's frames).
    void setFrameObserver(double interval, std::function<void()> fn);
    double now() const { return clock_.now(); }

    bool launched() const { return launched_; }
    bool settingsInFront() const { return settingsInFront_; }
    const std::string& profile() const { return profile_; }
    render::Frame frontFrame(double scale = 0);  // the screen of the app in front (0: the profile's scale)
    Json dump(const std::vector<std::string>& names, bool presentation = false);

    pid_t homeScreenPid() const;
    pid_t settingsPid() const;  // 0 when it does not run

private:
    std::unique_ptr<hosts::HostProcess> startHomeScreen(bool restarted = false);
    void startSettings();
    void bringSettingsToFront();
    void restartHomeScreen();
    void passTime(double seconds);
    void wait(double seconds);
    std::vector<hosts::Clocked*> running() const;
    Json value(const std::string& name, bool presentation = false);
    std::string forward(hosts::HostProcess& host, const std::string& line);
    void forwardToHome(const std::string& line);
    void forwardToSettings(const std::string& line);
    void settingsFinger(const Command& c);
    void snapshot(const Command& c);

    ProcessesOptions opt_;
    hosts::Lockstep clock_;
    supervisor::Requests requests_;
    std::unique_ptr<hosts::HostProcess> home_, settings_;
    bool settingsInFront_ = false;
    std::string profile_ = "iphone5s";
    bool launched_ = false;
    int launches_ = 0;
    std::function<void(double)> advance_;
    double frameInterval_ = 0, nextFrame_ = 0;
    std::function<void()> frameObserver_;
    Progress* progress_ = nullptr;
};

// The names the Settings side answers in dumps (the simulator answers "springboard" and
// "prefs" itself).
bool isSettingsName(const std::string& name);
// Where the name of an `expect` subject NAME.FIELD ends: the wizard's names hold a dot.
size_t nameLength(const std::string& subject);

}  // namespace sim
