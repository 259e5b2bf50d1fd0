// melodeck-supervisor: the supervisor of a device root for hosts started by hand. It starts
// the home screen, restarts it when the shell asks ("killall SpringBoard") or when it ends
// by itself, and stops it on SIGTERM or SIGINT.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "device/supervisor/Supervisor.h"
#include "platform/device/DeviceRoot.h"
#include "platform/foundation/NSLog.h"

#ifndef SPRINGBOARD_PATH
#define SPRINGBOARD_PATH "springboard"
#endif

namespace {

volatile sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

pid_t startHomeScreen(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root;
    // The home screen lies where the build put it relative to this program.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<std::string> args = {(self.parent_path() / SPRINGBOARD_PATH).lexically_normal().string()};
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--device-root" && i + 1 < argc) {
            root = argv[++i];
        } else if (a == "--profile" && i + 1 < argc) {
            args.push_back(a);
            args.push_back(argv[++i]);
        } else {
            fprintf(stderr,
                    "usage: %s [--device-root DIR] [--profile NAME]\n"
                    "Supervises the home screen of a device root until SIGTERM or SIGINT.\n",
                    argv[0]);
            return 2;
        }
    }
    auto used = device::startProgram("melodeck-supervisor", root);
    if (!used) return 1;
    root = *used;
    // The home screen is told the root as this process resolved it, whatever its folder.
    args.push_back("--device-root");
    args.push_back(root);
    device::setProcessName("supervisor");

    supervisor::Requests requests;
    std::string why;
    if (!requests.listen(root, &why)) {
        fprintf(stderr, "melodeck-supervisor: %s\n", why.c_str());
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    pid_t home = startHomeScreen(args);
    while (!stopRequested) {
        requests.serve([&](const std::string& request) {
            return supervisor::answer(request, root, [&] { return home = startHomeScreen(args); });
        });
        int status = 0;
        if (home > 0 && waitpid(home, &status, WNOHANG) == home) {
            NSLog("supervisor: the home screen (pid %d) ended (%@); it starts again", int(home),
                  NSString::with(WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                     : "status " + std::to_string(WEXITSTATUS(status))));
            home = startHomeScreen(args);
        }
        usleep(20000);
    }
    if (home > 0) supervisor::stopProcess(home);
    return 0;
}
