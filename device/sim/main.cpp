// melodeck-sim: the simulated phone with Melodeck installed, run by scripts, toured, or
// played with in a window.
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>

#include "device/audio/GstOutput.h"
#include "device/installer/Package.h"
#include "device/sim/Desktop.h"
#include "device/sim/Gif.h"
#include "device/sim/Processes.h"
#include "device/sim/Script.h"
#include "device/sim/Session.h"
#include "device/sim/Tour.h"
#include "device/sim/Window.h"
#include "device/springboard/Host.h"
#include "device/springboard/Library.h"
#include "device/springboard/Scanner.h"
#include "device/supervisor/CrashReport.h"
#include "device/supervisor/Hosts.h"
#include "device/supervisor/Supervisor.h"
#include "platform/device/DeviceRoot.h"
#include "platform/foundation/Shell.h"
#include "platform/mediaplayer/MediaPlayer.h"
#include "platform/render/Render.h"

#ifndef MELODECK_VERSION
#define MELODECK_VERSION "0"
#endif

namespace fs = std::filesystem;

namespace {

struct Args {
    std::string script;   // run, window
    std::string folder;   // scan
    std::string package;  // install, remove
    bool force = false;   // install: a downgrade
    bool purge = false;   // remove: the configuration too
    std::string deviceRoot, out, gif, record;
    std::string music;  // window: the folder the library is scanned from
    bool keepRoot = false;
    bool verbose = false;
    double seconds = 0;
    double clock = 0;     // serve: the master time the host starts at
    std::string profile;  // serve: the device of a restarted home screen
    bool restarted = false;
    int zoom = 1;
};

std::string readAll(std::istream& in) {
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a path names when it is no regular file ("a folder", "a character device", ...);
// "" for a file, and for what is not there (whose own message says so).
std::string notAFile(const std::string& path) {
    std::error_code ec;
    switch (fs::status(path, ec).type()) {
        case fs::file_type::directory:
            return "a folder";
        case fs::file_type::character:
            return "a character device";
        case fs::file_type::block:
            return "a block device";
        case fs::file_type::fifo:
            return "a pipe";
        case fs::file_type::socket:
            return "a socket";
        default:
            return "";
    }
}

// Reads and checks a script; prints the failing line and answers nothing when it is bad.
std::optional<std::vector<sim::Command>> loadScript(const std::string& name, std::string* label) {
    std::string text;
    if (name == "-") {
        text = readAll(std::cin);
        *label = "standard input";
    } else {
        if (std::string what = notAFile(name); !what.empty() && what != "a pipe") {
            std::cerr << "melodeck-sim: the script " << name << " is " << what << ", not a file\n";
            return std::nullopt;
        }
        std::ifstream in(name, std::ios::binary);
        if (!in) {
            std::cerr << "melodeck-sim: cannot read the script " << name << "\n";
            return std::nullopt;
        }
        text = readAll(in);
        *label = name;
    }
    try {
        auto script = sim::parseScript(text);
        for (const auto& c : script)
            if (!c.note.empty())
                std::cerr << "melodeck-sim: " << *label << ": line " << c.line << ": note: " << c.note
                          << "\n";
        return script;
    } catch (const sim::ScriptError& e) {
        std::cerr << "melodeck-sim: " << *label << ": line " << e.line << ": " << e.what() << "\n";
        return std::nullopt;
    }
}

sim::SessionOptions sessionOptions(const Args& a, const std::string& outDir) {
    sim::SessionOptions o;
    o.deviceRoot = a.deviceRoot;
    o.keepRoot = a.keepRoot;
    o.package = a.package;
    o.outDir = outDir;
    return o;
}

sim::ProcessesOptions processesOptions(const sim::Session& root, const std::string& outDir) {
    sim::ProcessesOptions p;
    p.deviceRoot = root.root();
    p.outDir = outDir;
    p.simulator = fs::read_symlink("/proc/self/exe").string();
    // The Settings app lies where the build put it relative to this program, so the device's
    // programs keep working when their folders are moved together.
    p.settingsApp = (fs::path(p.simulator).parent_path() / SETTINGS_APP_PATH).lexically_normal().string();
    p.software = "melodeck-sim " MELODECK_VERSION;
    return p;
}

// The window's home screen plays aloud (scripts and the tour never do): the window says so
// through the environment it starts the home screen in. "on": the sound keeps the player's
// time; "follow": the virtual clock keeps it and the sound follows (a recorded session, so
// that it replays exactly); anything else: silent.
constexpr const char* kSoundVariable = "MELODECK_AUDIO";
std::string soundMode() {
    const char* v = getenv(kSoundVariable);
    std::string mode = v ? v : "";
    return mode == "on" || mode == "follow" ? mode : "";
}

// The system player's sound, or none (said why) when GStreamer cannot start.
std::unique_ptr<audio::GstOutput> startSound(const std::string& deviceRoot) {
    if (soundMode().empty()) return nullptr;
    if (!springboard::writeDemoSoundsIfNone(deviceRoot))
        std::cerr << "melodeck-sim: the demo songs' sounds cannot be written; they play silently\n";
    audio::GstOptions o;
    const char* sink = getenv("MELODECK_AUDIO_SINK");
    o.nullSink = sink && std::string(sink) == "null";
    o.say = [](const std::string& line) { std::cerr << "melodeck-sim: " << line << std::endl; };
    std::string why;
    auto out = audio::GstOutput::create(o, &why);
    if (!out) std::cerr << "melodeck-sim: no sound (" << why << "); the player keeps its own clock\n";
    return out;
}

// A run (or the tour) on the virtual clock with the home screen and the Settings app as
// processes, with an optional recording of the app in front.
int runProcesses(const std::vector<sim::Command>& script, const std::string& label, const Args& a,
                 const std::string& outDir, const std::string& gifPath, bool tour) {
    unsetenv(kSoundVariable);                      // scripts keep the virtual clock, silent
    sim::Session root(sessionOptions(a, outDir));  // only the device root and its installation
    sim::GifRecorder gif;
    try {
        sim::Processes run(processesOptions(root, outDir));
        if (!gifPath.empty()) run.setFrameObserver(0.1, [&] { gif.add(run.frontFrame(), 0.1); });
        sim::Progress progress(std::cerr, isatty(STDERR_FILENO));
        run.setProgress(&progress);
        for (size_t i = 0; i < script.size(); ++i) {
            if (tour) progress.step(i + 1, script.size(), script[i].text);
            run.execute(script[i]);
        }
        progress.clear();
        if (!gifPath.empty() && run.launched()) gif.add(run.frontFrame(), 1.0);
    } catch (const sim::ScriptError& e) {
        std::cerr << "melodeck-sim: " << label << ": line " << e.line << ": " << e.what() << "\n";
        return 1;
    }
    if (!gifPath.empty()) {
        std::string why;
        if (!gif.write(gifPath, &why)) {
            std::cerr << "melodeck-sim: " << why << "\n";
            return 1;
        }
    }
    if (tour) {
        size_t pictures = 0;
        for (const auto& c : script) pictures += c.is("snapshot");
        std::cout << "melodeck-sim: the tour's " << pictures
                  << " pictures and its animation (tour.gif) are in "
                  << fs::absolute(outDir).lexically_normal().string() << "/" << std::endl;
    }
    return 0;
}

// The home screen of a two-process run: the simulator's own commands on a root installed
// already, on the clock the parent steps. Each line's answer names the app in front.
int serveHomeScreen(const Args& a) {
    supervisor::nameThisProcess(supervisor::kHomeScreenProcessName);
    hosts::Served served(hosts::kChannelFd, a.clock);
    sim::SessionOptions o;
    o.deviceRoot = a.deviceRoot;
    o.installed = true;
    o.restarted = a.restarted;
    sim::Session session(o);
    if (!a.profile.empty()) session.setProfile(a.profile);
    std::unique_ptr<audio::GstOutput> sound = startSound(a.deviceRoot);
    auto* player = MPMusicPlayerController::iPodMusicPlayer();
    if (sound) player->setAudioOutput(sound.get(), soundMode() == "on");
    session.setAdvance([&](double s) { served.passTime(s); });
    supervisor::writePidFile(supervisor::kHomeScreenPidFile);
    served.serve([&](const std::string& r) -> std::string {
        std::string verb = r.substr(0, r.find(' '));
        std::string rest = verb.size() < r.size() ? r.substr(verb.size() + 1) : "";
        try {
            if (verb == "exec") {
                session.execute(sim::parseLine(rest, 0));
                auto& host = springboard::Host::shared();
                return session.launched() ? "ok front " + host.frontApp() : "ok";
            }
            if (verb == "dump") {
                hosts::DumpAsk ask = hosts::parseDump(rest);
                return sim::dumpJson(session.dump({ask.names, true, ask.presentation}));
            }
            return "error unknown request \"" + verb + "\"";
        } catch (const std::exception& e) {
            return std::string("error ") + e.what();
        }
    });
    player->setAudioOutput(nullptr);
    supervisor::removeOwnPidFile(supervisor::kHomeScreenPidFile);
    return 0;
}

// The device root of the commands that work on a lasting one.
std::string lastingRoot(const Args& a) { return device::useRoot(a.deviceRoot); }

// What the installer says and what the package's scripts ask, for the person at the terminal;
// "killall SpringBoard" goes to the device's shell, which asks the root's supervisor.
installer::Options installerOptions(const Args& a, const std::string& root) {
    installer::Options o;
    o.force = a.force;
    o.say = [](const std::string& line) { std::cout << "melodeck-sim: " << line << std::endl; };
    o.run = [root](const std::string& command) {
        std::string absolute = fs::absolute(root).lexically_normal().string();
        bool running = supervisor::liveHomeScreen(absolute) != 0;
        if (running) device::setRoot(absolute);
        bool restarted = running && shell::run(command.c_str()) == 0;
        std::cout << "melodeck-sim: \"" << command << "\": "
                  << (restarted ? "the home screen restarts"
                      : running ? "the home screen could not be restarted (see the device's log)"
                                : "no home screen runs on this device root")
                  << std::endl;
    };
    return o;
}

int install(const Args& a) {
    std::string root = lastingRoot(a);
    if (std::string what = notAFile(a.package); !what.empty()) {
        std::cerr << "melodeck-sim: " << a.package << " is " << what
                  << ", not a package file; nothing was installed\n";
        return 1;
    }
    try {
        installer::Package p = installer::installPackage(a.package, root, installerOptions(a, root));
        std::cout << "melodeck-sim: installed " << p.name() << " " << p.version() << " (" << p.entries.size()
                  << " pieces) into " << fs::absolute(root).lexically_normal().string() << std::endl;
        return 0;
    } catch (const installer::PackageError& e) {
        std::cerr << "melodeck-sim: " << e.what()
                  << (e.incomplete ? "; the installation is incomplete\n" : "; nothing was installed\n");
        return 1;
    }
}

int removeCommand(const Args& a) {
    std::string root = lastingRoot(a);
    try {
        installer::removePackage(a.package, root, a.purge, installerOptions(a, root));
        std::cout << "melodeck-sim: " << (a.purge ? "purged " : "removed ") << a.package << " from "
                  << fs::absolute(root).lexically_normal().string() << std::endl;
        return 0;
    } catch (const installer::PackageError& e) {
        std::cerr << "melodeck-sim: " << e.what()
                  << (e.incomplete ? "; the removal is incomplete\n" : "; nothing was removed\n");
        return 1;
    }
}

int listCommand(const Args& a) {
    std::string root = lastingRoot(a);
    try {
        auto packages = installer::listPackages(root);
        if (packages.empty()) std::cout << "melodeck-sim: no packages are installed in " << root << std::endl;
        for (const auto& p : packages)
            std::cout << p.name << " "
                      << (installer::isVersion(p.version) ? p.version : installer::shown(p.version, 40))
                      << " " << p.kib << " KiB, " << p.files << (p.files == 1 ? " file" : " files")
                      << (p.configOnly ? " (removed; its configuration kept)" : "") << "\n";
        return 0;
    } catch (const installer::PackageError& e) {
        std::cerr << "melodeck-sim: " << e.what() << "\n";
        return 1;
    }
}

int scan(const Args& a) {
    const std::string& folder = a.folder;
    if (!fs::is_directory(folder) && !fs::is_regular_file(folder)) {
        std::cerr << "melodeck-sim: \"" << folder << "\" is not a folder or a file\n";
        return 1;
    }
    std::string root = lastingRoot(a);
    fs::create_directories(root);
    device::setRoot(fs::absolute(root).string());
    std::string library = device::hostPath(medialibrary::kLibraryPath);
    fs::create_directories(fs::path(library).parent_path());
    springboard::ScanProgress progress(std::cerr, isatty(STDERR_FILENO), "");
    auto r = springboard::scanFolder(folder, library, std::ref(progress));
    progress.finish();
    if (!r.ok) {
        std::cerr << "melodeck-sim: cannot build the library: " << r.error << "\n";
        return 1;
    }
    std::cout << "melodeck-sim: " << r.added << (r.added == 1 ? " song" : " songs") << " ("
              << r.skipped.size() << " skipped) in " << library
              << "\n  use it with: melodeck-sim run SCRIPT --device-root " << fs::absolute(root).string()
              << std::endl;
    return 0;
}

int runWindow(const Args& a) {
    // Before anything boots: without a display there is nothing to wait for.
    std::string why;
    if (!sim::haveDisplay(why)) {
        std::cerr << "melodeck-sim: " << why << "\n";
        return 2;
    }
    std::vector<sim::Command> script;
    std::string label = "window";
    if (!a.script.empty()) {
        auto s = loadScript(a.script, &label);
        if (!s) return 1;
        script = *s;
    }
    // The folder's scan is the session's first line, so that a recording replays on it.
    if (!a.music.empty()) {
        if (!fs::is_directory(a.music)) {
            std::cerr << "melodeck-sim: \"" << a.music << "\" is not a folder\n";
            return 1;
        }
        sim::Command library =
            sim::parseLine("library folder " + sim::scriptText(fs::absolute(a.music).string()), 0);
        script.insert(script.begin(), library);
    }
    if (!getenv(kSoundVariable)) setenv(kSoundVariable, a.record.empty() ? "on" : "follow", 1);
    sim::WindowOptions w;
    w.seconds = a.seconds;
    w.zoom = a.zoom;
    w.outDir = a.out;
    w.record = a.record;
    sim::Session root(sessionOptions(a, a.out));
    try {
        sim::Processes run(processesOptions(root, a.out));
        auto desktop = sim::attachDesktop(run, w);
        return sim::runWindow(run, script, w);
    } catch (const sim::ScriptError& e) {
        std::cerr << "melodeck-sim: " << label << ": line " << e.line << ": " << e.what() << "\n";
        return 1;
    }
}

// Every value is a finite number (CLI11's ranges let "nan" through).
const CLI::Validator kFinite(
    [](std::string& s) {
        char* end = nullptr;
        double v = std::strtod(s.c_str(), &end);
        return !s.empty() && *end == 0 && std::isfinite(v) ? std::string() : "not a finite number: " + s;
    },
    "FINITE");

// The command line: every subcommand with exactly the options it takes.
void describe(CLI::App& app, Args& a) {
    app.require_subcommand(1);
    app.set_version_flag("--version", "melodeck-sim " MELODECK_VERSION);
    auto root = [&](CLI::App* c) {
        c->add_option("--device-root", a.deviceRoot,
                      "the device's folder (default: a fresh temporary one, removed at the end)");
    };
    auto session = [&](CLI::App* c, const char* outHelp) {
        root(c);
        c->add_flag("--keep-root", a.keepRoot, "keep the temporary device root and print where it is");
        c->add_option("--package", a.package,
                      "the .deb installed into the device root (default: the one built)");
        c->add_flag("--verbose", a.verbose,
                    "also print the system log's debug lines (a class defined twice, ...); dump log has "
                    "them always");
        c->add_option("--out", a.out, outHelp);
    };
    auto* run = app.add_subcommand("run",
                                   "runs a script on the virtual clock; exit status 0, or 1 with the "
                                   "failing line and why");
    run->add_option("SCRIPT", a.script, "the script file, or - for standard input")->required();
    session(run, "where snapshots go (relative names in scripts land here)");
    run->add_option("--gif", a.gif, "also record an animated GIF of the run");
    auto* tour = app.add_subcommand("tour", "runs the built-in tour: a picture of every step and tour.gif");
    session(tour, "where the pictures go (default ./tour)");
    auto* window = app.add_subcommand("window",
                                      "opens the phone in a window, time passing at the real pace, "
                                      "after running the script if one is given (it launches first "
                                      "when the script does not)");
    window->add_option("SCRIPT", a.script, "a script to run first");
    session(window, "where snapshots go");
    window->add_option("--seconds", a.seconds, "quit after N seconds (0: when the window is closed)")
        ->check(kFinite)
        ->check(CLI::Range(0.0, sim::kMaxWindowSeconds));
    window->add_option("--zoom", a.zoom, "window pixels a point")->check(CLI::Range(1, 4));
    window->add_option("--music", a.music,
                       "the music library: scans this folder of audio files into the device first (as "
                       "\"library folder\" does); without it, the demo library");
    window->add_option(
        "--record", a.record,
        "writes the session as a script: the script's lines, then what was done in the window "
        "(finger, keys, typed text) with the waits between; \"melodeck-sim run FILE\" replays it");
    // The home screen's process of a two-process run, started by `run` itself.
    auto* serve = app.add_subcommand("serve", "")->group("");
    serve->add_option("--device-root", a.deviceRoot)->required();
    serve->add_option("--clock", a.clock);
    serve->add_option("--profile", a.profile);
    serve->add_flag("--restarted", a.restarted);
    auto* scan = app.add_subcommand("scan",
                                    "builds the device's music library from a folder of audio files, or "
                                    "from one file; exit 1 when no song could be read");
    scan->add_option("FOLDER", a.folder, "the folder, or one audio file")->required();
    root(scan);
    scan->get_option("--device-root")
        ->description("the device's folder (default: $MELODECK_DEVICE_ROOT, else the per-user one)");
    auto* install = app.add_subcommand("install",
                                       "installs a Debian package's files into the device root; a "
                                       "package that is damaged or would write outside the root "
                                       "writes nothing");
    install->add_option("PACKAGE", a.package, "the .deb file")->required();
    install->add_flag("--force", a.force, "install an older version over a newer one");
    auto* remove = app.add_subcommand("remove",
                                      "removes an installed package's files; files changed since are "
                                      "kept aside, its configuration stays unless --purge");
    remove->add_option("PACKAGE", a.package, "the package's name")->required();
    remove->add_flag("--purge", a.purge, "remove its configuration too (the preferences it wrote)");
    auto* list = app.add_subcommand("list", "lists the installed packages, their versions and sizes");
    for (CLI::App* c : {install, remove, list}) {
        root(c);
        c->get_option("--device-root")
            ->description("the device's folder (default: $MELODECK_DEVICE_ROOT, else the per-user one)");
    }
}

// What the parser left over, in the order it was written.
std::string unexpected(const CLI::App& app, int argc, char** argv) {
    std::vector<std::string> left = app.remaining();
    for (const CLI::App* c : app.get_subcommands())
        for (auto& r : c->remaining()) left.push_back(r);
    std::string out;
    for (int i = 1; i < argc; ++i)
        if (auto it = std::find(left.begin(), left.end(), argv[i]); it != left.end()) {
            out += std::string(" ") + argv[i];
            left.erase(it);
        }
    return out;
}

}  // namespace

int main(int argc, char** argv) try {
    supervisor::reportCrashes();
    Args a;
    CLI::App app("melodeck-sim: the simulated phone with Melodeck installed", "melodeck-sim");
    describe(app, a);
    // A first word that is no command would otherwise read as "a subcommand is required".
    for (int i = 1; i < argc && argv[i][0] != '-'; ++i) {
        auto all = app.get_subcommands([](CLI::App*) { return true; });
        if (std::any_of(all.begin(), all.end(), [&](CLI::App* c) { return c->check_name(argv[i]); })) break;
        std::cerr << "melodeck-sim: unknown command \"" << argv[i]
                  << "\" (run, tour, window, scan, install, remove or list)\n";
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help("", CLI::AppFormatMode::All) << "\n"
                  << sim::scriptHelp() << "\n"
                  << sim::kWindowKeys;
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion&) {
        std::cout << "melodeck-sim " MELODECK_VERSION << std::endl;
        return 0;
    } catch (const CLI::ExtrasError&) {
        std::cerr << "melodeck-sim: The following arguments were not expected:" << unexpected(app, argc, argv)
                  << " (see melodeck-sim --help)\n";
        return 2;
    } catch (const CLI::ParseError& e) {
        std::cerr << "melodeck-sim: " << e.what() << " (see melodeck-sim --help)\n";
        return 2;
    }
    const std::string command = app.get_subcommands().front()->get_name();
    // One name for the root in every process of the run, whatever their folders.
    if (!a.deviceRoot.empty()) a.deviceRoot = device::canonicalRoot(a.deviceRoot);
    signal(SIGPIPE, SIG_IGN);  // a peer that has gone is an error to handle, not an end
    if (command != "serve") hosts::endOnSignals();
    if (a.verbose) setenv("MELODECK_VERBOSE", "1", 1);  // the hosts this run starts say them too
    try {
        if (command == "run") {
            std::string label;
            auto script = loadScript(a.script, &label);
            if (!script) return 1;
            return runProcesses(*script, label, a, a.out, a.gif, false);
        }
        if (command == "tour") {
            std::string out = a.out.empty() ? "tour" : a.out;
            fs::create_directories(out);
            auto script = sim::parseScript(sim::kTourScript);
            return runProcesses(script, "the tour", a, out, (fs::path(out) / "tour.gif").string(), true);
        }
        if (command == "window") return runWindow(a);
        if (command == "install") return install(a);
        if (command == "remove") return removeCommand(a);
        if (command == "list") return listCommand(a);
        if (command == "serve") return serveHomeScreen(a);
        return scan(a);
    } catch (const hosts::Interrupted& e) {
        // Everything the run made is undone by now; the run ends as the signal ends it.
        std::cerr << "melodeck-sim: " << e.what() << "\n";
        signal(e.signal, SIG_DFL);
        raise(e.signal);
        return 128 + e.signal;
    } catch (const sim::ScriptError& e) {
        std::cerr << "melodeck-sim: line " << e.line << ": " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "melodeck-sim: " << e.what() << "\n";
        return 1;
    }
} catch (const std::exception& e) {  // before a command runs: the command line's own set-up
    std::cerr << "melodeck-sim: " << e.what() << "\n";
    return 1;
}
