// The two host processes: the Settings app from process start to its first frame, and a
// lockstep second of the home screen with the Settings app against the home screen alone.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "device/sim/Processes.h"
#include "device/springboard/Host.h"
#include "device/supervisor/Hosts.h"
#include "tests/support/Fixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

sim::ProcessesOptions optionsFor(const std::string& root) {
    sim::ProcessesOptions o;
    o.deviceRoot = root;
    o.simulator = SIM_PATH;
    o.settingsApp = SETTINGS_APP_PATH;
    return o;
}

void run(sim::Processes& p, const char* line) { p.execute(sim::parseLine(line, 1)); }

void BM_SettingsAppStartToFirstFrame(benchmark::State& state) {
    TempDir root("melodeck-bench-hosts");
    springboard::installBuiltPackage(root.path());
    std::string frame = (fs::path(root.path()) / "frame.png").string();
    for (auto _ : state) {
        hosts::HostProcess app("the Settings app",
                               {SETTINGS_APP_PATH, "--serve", "--device-root", root.path()});
        std::string answer = app.request("exec snapshot " + frame);
        if (answer != "ok") state.SkipWithError(answer.c_str());
    }
}
BENCHMARK(BM_SettingsAppStartToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// One virtual second: the home screen alone (arg 0) or with the Settings app open (arg 1).
void BM_LockstepWaitOne(benchmark::State& state) {
    TempDir root("melodeck-bench-hosts");
    springboard::installBuiltPackage(root.path());
    sim::Processes p(optionsFor(root.path()));
    run(p, "launch");
    if (state.range(0)) {
        run(p, "open com.apple.Preferences");
        run(p, "home");
    }
    run(p, "wait 1");
    for (auto _ : state) run(p, "wait 1");
}
BENCHMARK(BM_LockstepWaitOne)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
