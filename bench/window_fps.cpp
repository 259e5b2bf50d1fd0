// Not a benchmark suite: the window's frame rate under a real X server (Xvfb, started here)
// while a drag runs, while a table is dragged and while the panel unfolds and folds, with the
// CPU the window process and the hosts take. The window reports what it did four times a
// second (MELODECK_WINDOW_STATS); each phase of the script lies between two dumps.
//
//   build/bench/bench_window_fps [ZOOM]
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/Xserver.h"

namespace fs = std::filesystem;

namespace {

const char* const kScript = R"(pref enable true
play 0
launch
wait 2
dump isShow
drag icon:com.apple.Music by 0,-300 over 4
dump isShow
wait 2.5
swipe 260,330 by -200,0 over 0.3
wait 1.2
dump tabled
drag view:tableView by 0,-150 over 4
dump tabled
wait 1
dump isShow
home
wait 1.2
drag icon:com.apple.Music by 0,-250 over 0.4
wait 2.2
home
wait 1.2
drag icon:com.apple.Music by 0,-250 over 0.4
wait 2.2
dump isShow
dump isShow
wait 3
dump isShow
)";

const char* const kPhases[] = {"a drag of the Music icon (4 s)", "a drag of the song table (4 s)",
                               "the panel folding and unfolding, twice", "still, a song playing (3 s)"};
// Each phase: the numbers of the dumps it lies between.
const int kBounds[][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}};

struct Stats {
    double real = 0, shown = 0, frames = 0, cpu = 0, hosts = 0;
};

int measure(const std::string& zoom) {
    TempDir files("melodeck-window-fps");
    fs::path script = fs::path(files.path()) / "script.txt", out = fs::path(files.path()) / "out";
    std::ofstream(script) << kScript;
    mdtest::Xvfb x(1920, 1440);  // room for the iPhone at zoom 2
    pid_t window = mdtest::spawn({SIM_PATH, "window", script.string(), "--zoom", zoom, "--seconds", "120",
                                  "--device-root", (fs::path(files.path()) / "device").string()},
                                 {x.env(), "MELODECK_WINDOW_STATS=1"}, out.string());
    // Closed (as its window's close button does) once the script's last dump is out.
    auto dumped = [&] {
        std::ifstream in(out);
        int n = 0;
        for (std::string line; std::getline(in, line);) n += line.rfind("{\"t\"", 0) == 0;
        return n;
    };
    for (int i = 0; i < 1200 && dumped() < 8 && waitpid(window, nullptr, WNOHANG) == 0; ++i) usleep(100000);
    usleep(300000);
    mdtest::stop(window);
    // The stats lines, and for each dump the stats line last before it and first after it.
    std::vector<Stats> stats;
    std::vector<size_t> dumps;  // how many stats lines came before each dump
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("{\"t\"", 0) == 0) dumps.push_back(stats.size());
        std::istringstream l(line);
        std::string word;
        Stats s;
        if (!(l >> word) || word != "window-stats") continue;
        l >> word >> s.real >> word >> s.shown >> word >> s.frames >> word >> s.cpu >> word >> s.hosts;
        stats.push_back(s);
    }
    if (dumps.size() < 8 || stats.empty()) {
        std::cerr << "bench_window_fps: the window did not run its script (" << dumps.size() << " dumps)\n";
        return 1;
    }
    std::printf("zoom %s, Xvfb %s\n%-42s %8s %8s %10s %10s\n", zoom.c_str(), x.name().c_str(), "phase",
                "shown/s", "frames/s", "window CPU", "hosts CPU");
    for (size_t i = 0; i < std::size(kPhases); ++i) {
        // Whole quarter seconds inside the phase.
        size_t a = dumps[size_t(kBounds[i][0])], b = dumps[size_t(kBounds[i][1])];
        if (b == 0 || b - 1 <= a || b - 1 >= stats.size()) continue;
        const Stats &from = stats[a], &to = stats[b - 1];
        double t = to.real - from.real;
        std::printf("%-42s %8.1f %8.1f %9.1f%% %9.1f%%\n", kPhases[i], (to.shown - from.shown) / t,
                    (to.frames - from.frames) / t, 100 * (to.cpu - from.cpu) / t,
                    100 * (to.hosts - from.hosts) / t);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return measure(argc > 1 ? argv[1] : "1");
    } catch (const std::exception& e) {
        std::cerr << "bench_window_fps: " << e.what() << "\n";
        return 1;
    }
}
