// A large library, launched: time and peak resident memory of the home screen against a bare
// libplist parse of the same library file, and the search's keystrokes at that size. Every
// measure is a process of its own, this program started afresh (fork and exec) by a parent
// that never holds the library: a child's peak would otherwise include what its parent held
// when it forked. The library file is written by such a child too.
//   parse  the file read into a buffer of its size and parsed by libplist, the tree kept
//   home   the home screen in this process: boot, launch and its first frame (timed), then
//          the search: the first keystroke after launch, warm keystrokes, and the first
//          keystroke after each of five changes of the song list (the "cloud" switch)
//   sim    `melodeck-sim run` on a script: the library, launch, the search typed, a dump
// Usage: bench_library_peak [--binary] [--runs N] [SONGS ...]   (default 100000; 3 runs, the
//        parse and the home screen interleaved, medians shown)
//        bench_library_peak write FILE [SONGS [covers] [binary]]   (the library file alone)
#include <cairo.h>
#include <fcntl.h>
#include <plist/plist.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/panel/DeviceLibrary.h"
#include "bench/panel/Library.h"
#include "platform/render/Render.h"
#include "tests/support/Fixture.h"
#include "tests/support/MelodeckTest.h"

namespace fs = std::filesystem;

namespace {

constexpr double kGoal = 1.5;  // the home screen's time and peak at most this many parses

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Processor time so far, what a busy shared machine's waiting leaves out: of this thread (a
// keystroke), or of every thread of the process (a launch, whose parse has a thread of its own).
double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
double threadSeconds() { return cpuSeconds(CLOCK_THREAD_CPUTIME_ID); }
double processSeconds() { return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

// A child's figures, one "name value" a line on its standard output.
void report(const char* name, double value) { printf("%s %.9g\n", name, value); }

int parseOnly(const std::string& file) {
    const auto t0 = Clock::now();
    const double c0 = processSeconds();
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) return 1;
    std::vector<char> bytes(size_t(st.st_size));
    for (size_t got = 0; got < bytes.size();) {
        ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0) return 1;
        got += size_t(n);
    }
    close(fd);
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), uint32_t(bytes.size()), &root);
    report("parse", since(t0));
    report("parse_cpu", processSeconds() - c0);
    return root && plist_dict_get_item(root, "items") ? 0 : 1;
}

const char* const kEnabled =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
    "  <key>enable</key>\n  <true/>\n  <key>checked</key>\n  <false/>\n</dict>\n</plist>\n";

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int homeScreen(const std::string& file) {
    char tmpl[] = "/tmp/melodeck-peak-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string root = tmpl;
    fs::path library = springboard::pathInRoot(root, medialibrary::kLibraryPath);
    fs::create_directories(library.parent_path());
    fs::copy_file(file, library);
    fs::path prefs = springboard::pathInRoot(root, md_test_preferencesPath());
    fs::create_directories(prefs.parent_path());
    std::ofstream(prefs) << kEnabled;
    springboard::installBuiltPackage(root);

    auto& host = springboard::Host::shared();
    const auto t0 = Clock::now();
    const double c0 = processSeconds();
    {
        objc::AutoreleasePool pool;
        springboard::Options o;
        o.deviceRoot = root;
        host.boot(o);
        host.launch();
        report("launch", since(t0));
        report("launch_cpu", processSeconds() - c0);
        render::Frame first = render::renderScreen();
        report("frame", since(t0));
        report("frame_cpu", processSeconds() - c0);
        if (!first) return 1;
    }
    NSRunLoop::mainRunLoop()->advance(0.5);

    auto* field = md_global<UITextField*>("searchBar");
    struct Keys {
        std::vector<double> wall, cpu;
        void report(const std::string& name) const {
            ::report(name.c_str(), median(wall));
            ::report((name + "_cpu").c_str(), median(cpu));
        }
    };
    auto key = [&](const char* text, Keys& into) {
        objc::AutoreleasePool pool;
        field->setText(NSSTR(text));
        const auto t = Clock::now();
        const double c = threadSeconds();
        msg<void>(host.application(), "textDidChange:", field);
        into.cpu.push_back(threadSeconds() - c);
        into.wall.push_back(since(t));
    };
    Keys first, warm, changed;
    key("love", first);
    first.report("first_key");
    const unsigned long found = md_global<NSMutableArray*>("result")->count();
    for (int i = 0; i < 15; ++i) key(i % 2 ? "love" : "night", warm);
    warm.report("warm_key");
    for (int i = 0; i < 5; ++i) {
        {
            objc::AutoreleasePool pool;
            md_test_writePref("cloud", i % 2 == 0);
        }
        NSRunLoop::mainRunLoop()->advance(0.3);  // the poll applies it: the list is refilled
        key(i % 2 ? "love" : "night", changed);
    }
    changed.report("changed_key");
    report("matches", double(found));
    fs::remove_all(root);
    return found > 0 ? 0 : 1;
}

int simulator(const std::string& file) {
    fs::path script = fs::path(file).replace_extension(".txt");
    std::ofstream(script)
        << "pref enable true\nlibrary file " << file
        << "\nlaunch\nwait 0.5\ndrag icon:com.apple.Music by 0,-250 over 0.4\nwait 2\n"
           "swipe 260,330 by -200,0 over 0.3\nwait 1\ndrag view:tableView by 0,80 over 0.4\n"
           "wait 0.8\ntap view:searchBar\nwait 0.3\ntype \"love\"\nwait 0.5\n"
           "expect isSearching == true\ndump isSearching result\n";
    execl(SIM_PATH, SIM_PATH, "run", script.c_str(), static_cast<char*>(nullptr));
    perror(SIM_PATH);
    return 1;
}

struct Run {
    long peakKiB = -1;
    double wall = 0, cpu = 0;
    std::map<std::string, double> figures;  // what the child reported
    std::string out;                        // its standard output
};

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// This program again, started afresh in the given mode, and what it used.
Run runChild(const std::vector<std::string>& args) {
    Run r;
    int pipeFd[2];
    if (pipe(pipeFd) != 0) return r;
    const auto t0 = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFd[1], STDOUT_FILENO);
        close(pipeFd[0]);
        close(pipeFd[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("/proc/self/exe"));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(pipeFd[1]);
    char buf[65536];
    for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;) r.out.append(buf, size_t(n));
    close(pipeFd[0]);
    int status = 0;
    rusage use{};
    if (pid < 0 || wait4(pid, &status, 0, &use) != pid) return r;
    r.wall = since(t0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "bench_library_peak: the %s run failed (status %d)\n%s\n", args[0].c_str(), status,
                r.out.c_str());
        return r;
    }
    r.peakKiB = use.ru_maxrss;
    r.cpu = seconds(use.ru_utime) + seconds(use.ru_stime);
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        char name[64];
        double v = 0;
        if (sscanf(line.c_str(), "%63s %lf", name, &v) == 2) r.figures[name] = v;
    }
    return r;
}

// A 600 × 600 picture beside the library file, the cover of every song.
bool writeCover(const fs::path& png) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 600, 600);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 600, 600);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.9, 0.3, 0.2);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.1, 0.2, 0.7);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    cairo_destroy(cr);
    bool ok = cairo_surface_write_to_png(s, png.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

bool writeLibraryFile(const std::string& file, size_t songs, bool covers, bool binary) {
    std::vector<springboard::LibraryEntry> entries = mdbench::mixedDeviceLibrary(songs);
    if (covers) {
        if (!writeCover(fs::path(file).parent_path() / "cover.png")) return false;
        for (auto& e : entries) e.artwork = "cover.png";
    }
    objc::AutoreleasePool pool;
    return springboard::writeLibrary(
        file, entries, binary ? springboard::LibraryEncoding::Binary : springboard::LibraryEncoding::XML);
}

template <class F>
double medianOf(const std::vector<Run>& runs, F&& f) {
    std::vector<double> v;
    for (const Run& r : runs) v.push_back(f(r));
    return median(v);
}

// One library size: its file written, then the parse and the home screen `runs` times each,
// interleaved, and the simulator once.
bool measure(size_t songs, bool binary, int runs) {
    char tmpl[] = "/tmp/melodeck-peak-lib-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    const std::string file = std::string(tmpl) + "/Library.plist";
    bool ok = true;
    std::vector<std::string> write = {"write", file, std::to_string(songs)};
    if (binary) write.push_back("binary");
    if (runChild(write).peakKiB < 0) {
        fs::remove_all(tmpl);
        return false;
    }
    std::vector<Run> parses, homes;
    for (int i = 0; i < runs; ++i) {
        parses.push_back(runChild({"parse", file}));
        homes.push_back(runChild({"home", file}));
        ok &= parses.back().peakKiB > 0 && homes.back().peakKiB > 0;
    }
    Run sim = runChild({"sim", file});
    ok &= sim.peakKiB > 0 && sim.out.find("\"isSearching\":true") != std::string::npos;
    if (!ok) {
        fs::remove_all(tmpl);
        return false;
    }
    auto fig = [](const char* name) { return [name](const Run& r) { return r.figures.at(name); }; };
    auto peak = [](const Run& r) { return double(r.peakKiB) / 1024; };
    auto cpu = [](const Run& r) { return r.cpu; };
    const double parse = medianOf(parses, fig("parse")), parsePeak = medianOf(parses, peak);
    const double launch = medianOf(homes, fig("launch")), frame = medianOf(homes, fig("frame"));
    const double parseCpu = medianOf(parses, fig("parse_cpu"));
    const double launchCpu = medianOf(homes, fig("launch_cpu")), frameCpu = medianOf(homes, fig("frame_cpu"));
    const double homePeak = medianOf(homes, peak), simPeak = double(sim.peakKiB) / 1024;
    printf("%zu songs, %s file of %.1f MB, medians of %d runs (goal: at most %.1f x the parse)\n", songs,
           binary ? "binary" : "XML", double(fs::file_size(file)) / 1e6, runs, kGoal);
    printf("  bare parse      %8.3f s   peak %7.1f MB   (CPU %.3f s, the whole process %.3f s)\n", parse,
           parsePeak, parseCpu, medianOf(parses, cpu));
    printf("  launch          %8.3f s = %.2f x   (CPU %.3f s = %.2f x)\n", launch, launch / parse, launchCpu,
           launchCpu / parseCpu);
    printf("  first frame     %8.3f s = %.2f x   (CPU %.3f s = %.2f x; the process's whole run %.3f s)\n",
           frame, frame / parse, frameCpu, frameCpu / parseCpu, medianOf(homes, cpu));
    printf("  home peak                    %7.1f MB = %.2f x\n", homePeak, homePeak / parsePeak);
    printf("  sim peak                     %7.1f MB = %.2f x   (the run took %.2f s)\n", simPeak,
           simPeak / parsePeak, sim.wall);
    auto ms = [&](const char* name) { return medianOf(homes, fig(name)) * 1e3; };
    printf(
        "  keystroke: first after launch %.3f ms, warm %.3f ms, first after a list change %.3f ms (%.0f "
        "matches)\n             thread CPU: %.3f ms, %.3f ms, %.3f ms\n",
        ms("first_key"), ms("warm_key"), ms("changed_key"), medianOf(homes, fig("matches")),
        ms("first_key_cpu"), ms("warm_key_cpu"), ms("changed_key_cpu"));
    fflush(stdout);
    fs::remove_all(tmpl);
    return true;
}

}  // namespace

int main(int argc, char** argv) try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string mode = args.empty() ? "" : args[0];
    if (args.size() == 2 && mode == "parse") return parseOnly(args[1]);
    if (args.size() == 2 && mode == "home") return homeScreen(args[1]);
    if (args.size() == 2 && mode == "sim") return simulator(args[1]);
    if (args.size() >= 2 && args.size() <= 5 && mode == "write") {
        auto has = [&](const char* w) { return std::find(args.begin() + 2, args.end(), w) != args.end(); };
        return writeLibraryFile(args[1], args.size() >= 3 ? size_t(std::stoul(args[2])) : 100000,
                                has("covers"), has("binary"))
                   ? 0
                   : 1;
    }

    bool binary = false;
    int runs = 3;
    std::vector<size_t> sizes;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--binary")
            binary = true;
        else if (args[i] == "--runs" && i + 1 < args.size())
            runs = std::max(1, std::stoi(args[++i]));
        else
            sizes.push_back(size_t(std::stoul(args[i])));
    }
    if (sizes.empty()) sizes.push_back(100000);
    bool ok = true;
    for (size_t songs : sizes) ok &= measure(songs, binary, runs);
    return ok ? 0 : 1;
} catch (const std::exception& e) {  // a song count that is no number
    fprintf(stderr, "bench_library_peak: %s\n", e.what());
    return 2;
}
