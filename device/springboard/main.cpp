// The home-screen process: boots a device root, launches the home screen on the real clock
// and runs until it is told to stop, keeping its pid file under the device root meanwhile.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "device/springboard/Host.h"
#include "device/supervisor/CrashReport.h"
#include "device/supervisor/Supervisor.h"
#include "platform/device/DeviceRoot.h"

namespace {

volatile sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

int usage(const char* self) {
    fprintf(stderr,
            "usage: %s [--device-root DIR] [--profile NAME] [--uninstall DISPLAY_ID]... [--no-libraries]\n"
            "Runs the simulated home screen of a device root until SIGTERM or SIGINT.\n",
            self);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    supervisor::reportCrashes();
    springboard::Options o;
    o.virtualClock = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--device-root") {
            const char* v = value();
            if (!v) return usage(argv[0]);
            o.deviceRoot = v;
        } else if (a == "--profile") {
            const char* v = value();
            if (!v) return usage(argv[0]);
            o.profile = v;
        } else if (a == "--uninstall") {
            const char* v = value();
            if (!v) return usage(argv[0]);
            o.uninstalled.push_back(v);
        } else if (a == "--no-libraries") {
            o.loadLibraries = false;
        } else {
            return usage(argv[0]);
        }
    }
    auto root = device::startProgram("springboard", o.deviceRoot);
    if (!root) return 1;
    o.deviceRoot = *root;
    if (const char* p = getenv("MELODECK_PROFILE"); p && o.profile == "iphone5s") o.profile = p;

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    auto& host = springboard::Host::shared();
    try {
        objc::AutoreleasePool pool;  // the outermost pool; each run-loop call has its own
        host.boot(o);
    } catch (const std::exception& e) {
        fprintf(stderr, "springboard: %s\n", e.what());
        return 1;
    }

    supervisor::nameThisProcess(supervisor::kHomeScreenProcessName);
    supervisor::writePidFile(supervisor::kHomeScreenPidFile);

    auto* loop = NSRunLoop::mainRunLoop();
    // A misused message in a loaded library is reported and the home screen goes on, so
    // that one bad call does not leave the device without its home screen.
    auto guarded = [](const char* what, auto&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            NSLog("SpringBoard: %@ failed: %@", NSSTR(what), NSString::with(e.what()));
        }
    };
    guarded("launch", [&] {
        objc::AutoreleasePool pool;
        host.launch();
    });
    while (!stopRequested) guarded("a run-loop call", [&] { loop->runFor(0.05); });

    // Only our own pid file goes: a newer home screen may have written its own meanwhile.
    supervisor::removeOwnPidFile(supervisor::kHomeScreenPidFile);
    return 0;
}
