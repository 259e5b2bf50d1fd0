// Peak resident memory of the home screen with a large library after launch and a search,
// against a bare libplist parse of the same library file. Each is measured in a process of
// its own (this program run again), its peak read from the kernel when it exits:
//   parse  the file read and parsed by libplist, the tree kept
//   home   the home screen in this process: boot, launch, the search "love" and its layout
//   sim    the simulator running the same steps as a script
// Usage: bench_library_peak [SONGS]   (default 100000)
//        bench_library_peak write FILE [SONGS [covers]]   (the library file alone, for other
//        measures; `covers`: every song with the cover written beside it)
#include <cairo.h>
#include <plist/plist.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/panel/DeviceLibrary.h"
#include "bench/panel/Library.h"
#include "tests/support/Fixture.h"
#include "tests/support/MelodeckTest.h"

namespace fs = std::filesystem;

namespace {

constexpr double kGoal = 1.5;  // the home screen's peak at most this many parses

int parseOnly(const std::string& file) {
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), uint32_t(bytes.size()), &root);
    return root && plist_dict_get_item(root, "items") ? 0 : 1;
}

const char* const kEnabled =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
    "  <key>enable</key>\n  <true/>\n  <key>checked</key>\n  <false/>\n</dict>\n</plist>\n";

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
    {
        objc::AutoreleasePool pool;
        springboard::Options o;
        o.deviceRoot = root;
        host.boot(o);
        host.launch();
    }
    NSRunLoop::mainRunLoop()->advance(0.5);
    {
        objc::AutoreleasePool pool;
        auto* field = md_global<UITextField*>("searchBar");
        field->setText(NSSTR("love"));
        msg<void>(host.application(), "textDidChange:", field);
        md_global<UITableView*>("tableView")->layoutIfNeeded();
    }
    NSRunLoop::mainRunLoop()->advance(0.5);
    const bool found = md_global<NSMutableArray*>("result")->count() > 0;
    fs::remove_all(root);
    return found ? 0 : 1;
}

int simulator(const std::string& file) {
    fs::path script = fs::path(file).replace_extension(".txt");
    std::ofstream(script)
        << "pref enable true\nlibrary file " << file
        << "\nlaunch\nwait 0.5\ndrag icon:com.apple.Music by 0,-250 over 0.4\nwait 2\n"
           "swipe 260,330 by -200,0 over 0.3\nwait 1\ndrag view:tableView by 0,80 over 0.4\nwait 0.8\n"
           "tap view:searchBar\nwait 0.3\ntype \"love\"\nwait 0.5\n";
    execl(SIM_PATH, SIM_PATH, "run", script.c_str(), static_cast<char*>(nullptr));
    perror(SIM_PATH);
    return 1;
}

// This program again in the given mode; its peak resident memory in KiB, or -1.
long peakOf(const char* self, const char* mode, const std::string& file) {
    pid_t pid = fork();
    if (pid == 0) {
        execl(self, self, mode, file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage use{};
    if (pid < 0 || wait4(pid, &status, 0, &use) != pid) return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "bench_library_peak: the %s run failed (status %d)\n", mode, status);
        return -1;
    }
    return use.ru_maxrss;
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

bool writeLibraryFile(const std::string& file, size_t songs, bool covers = false) {
    std::vector<springboard::LibraryEntry> entries = mdbench::mixedDeviceLibrary(songs);
    if (covers) {
        if (!writeCover(fs::path(file).parent_path() / "cover.png")) return false;
        for (auto& e : entries) e.artwork = "cover.png";
    }
    objc::AutoreleasePool pool;
    return springboard::writeLibrary(file, entries);
}

}  // namespace

int main(int argc, char** argv) try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 3 && mode == "parse") return parseOnly(argv[2]);
    if (argc == 3 && mode == "home") return homeScreen(argv[2]);
    if (argc == 3 && mode == "sim") return simulator(argv[2]);
    if (argc >= 3 && argc <= 5 && mode == "write")
        return writeLibraryFile(argv[2], argc >= 4 ? size_t(std::stoul(argv[3])) : 100000,
                                argc == 5 && std::string(argv[4]) == "covers")
                   ? 0
                   : 1;

    const size_t songs = argc > 1 ? size_t(std::stoul(argv[1])) : 100000;
    char tmpl[] = "/tmp/melodeck-peak-lib-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string file = std::string(tmpl) + "/Library.plist";
    if (!writeLibraryFile(file, songs)) return 1;
    printf("library: %zu songs, %.1f MB file\n", songs, double(fs::file_size(file)) / 1e6);
    const long parse = peakOf("/proc/self/exe", "parse", file);
    int failed = parse <= 0;
    for (const char* m : {"home", "sim"}) {
        const long peak = peakOf("/proc/self/exe", m, file);
        failed |= peak <= 0;
        if (parse > 0 && peak > 0)
            printf("%-5s peak %7.1f MB = %.2f x the parse's %.1f MB (goal: at most %.1f x)\n", m,
                   double(peak) / 1024, double(peak) / double(parse), double(parse) / 1024, kGoal);
    }
    fs::remove_all(tmpl);
    return failed;
} catch (const std::exception& e) {  // a song count that is no number
    fprintf(stderr, "bench_library_peak: %s\n", e.what());
    return 2;
}
