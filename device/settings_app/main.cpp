// The Settings app's process. By hand it runs on the real clock until SIGTERM or SIGINT;
// started by the simulator (--serve) it serves the simulator's requests on its channel,
// on the virtual clock that the simulator steps.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "device/settings_app/App.h"
#include "device/settings_app/Commands.h"
#include "device/supervisor/CrashReport.h"
#include "device/supervisor/Hosts.h"
#include "platform/device/DeviceRoot.h"
#include "platform/foundation/Foundation.h"

namespace {

volatile sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

int usage(const char* self) {
    fprintf(stderr,
            "usage: %s [--device-root DIR] [--profile NAME] [--no-libraries] [--serve [--clock T]]\n"
            "Runs the simulated Settings app of a device root until SIGTERM or SIGINT; with --serve,\n"
            "serves the simulator on fd 3 on its virtual clock.\n",
            self);
    return 2;
}

// "exec LINE" answers "ok", or "ok open APP" when the line opened a link in another app;
// "dump [--presentation] NAMES" the JSON object of those names (views as on screen now).
std::string answer(const std::string& request, hosts::Served& served) {
    std::string verb = request.substr(0, request.find(' '));
    std::string rest = verb.size() < request.size() ? request.substr(verb.size() + 1) : "";
    try {
        if (verb == "exec") {
            std::string app = settingsapp::execute(rest, [&](double s) { served.passTime(s); });
            return app.empty() ? "ok" : "ok open " + app;
        }
        if (verb == "dump") {
            hosts::DumpAsk ask = hosts::parseDump(rest);
            return settingsapp::dumpNames(ask.names, ask.presentation).dump();
        }
        return "error unknown request \"" + verb + "\"";
    } catch (const std::exception& e) {
        return std::string("error ") + e.what();
    }
}

}  // namespace

int main(int argc, char** argv) {
    supervisor::reportCrashes();
    settingsapp::Options o;
    o.virtualClock = false;
    bool serve = false;
    double clockStart = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--device-root" && v) {
            o.deviceRoot = argv[++i];
        } else if (a == "--profile" && v) {
            o.profile = argv[++i];
        } else if (a == "--clock" && v) {
            clockStart = std::strtod(argv[++i], nullptr);
        } else if (a == "--no-libraries") {
            o.loadLibraries = false;
        } else if (a == "--serve") {
            serve = true;
        } else {
            return usage(argv[0]);
        }
    }
    auto root = device::startProgram("settings-app", o.deviceRoot);
    if (!root) return 1;
    o.deviceRoot = *root;
    o.virtualClock = serve;

    auto& app = settingsapp::App::shared();
    std::optional<hosts::Served> served;
    if (serve) served.emplace(hosts::kChannelFd, clockStart);
    try {
        app.launch(o);
    } catch (const std::exception& e) {
        fprintf(stderr, "settings-app: %s\n", e.what());
        return 1;
    }
    if (served) {
        served->serve([&](const std::string& r) { return answer(r, *served); });
        return 0;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    auto* loop = NSRunLoop::mainRunLoop();
    while (!stopRequested) loop->runFor(0.05);
    return 0;
}
