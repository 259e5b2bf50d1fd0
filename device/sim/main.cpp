// melodeck-sim: the simulated phone with Melodeck installed, run by scripts, toured, or
// played with in a window.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "device/sim/Gif.h"
#include "device/sim/Processes.h"
#include "device/sim/Script.h"
#include "device/sim/Session.h"
#include "device/sim/Tour.h"
#include "device/sim/Window.h"
#include "device/springboard/Scanner.h"
#include "device/supervisor/Hosts.h"
#include "device/supervisor/Supervisor.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/mediaplayer/MediaPlayer.h"
#include "platform/render/Render.h"

#ifndef MELODECK_VERSION
#define MELODECK_VERSION "0"
#endif

namespace fs = std::filesystem;

namespace {

const char* const kUsage = R"(melodeck-sim — the simulated phone with Melodeck installed

Usage:
  melodeck-sim run SCRIPT|- [--out DIR] [--gif FILE]
                        runs a script (- reads it from standard input) on the virtual
                        clock; exit status 0, or 1 with the failing line and why
  melodeck-sim tour [--out DIR]
                        runs the built-in tour and writes a picture of every step and an
                        animated GIF of the whole into DIR (default ./tour)
  melodeck-sim window [SCRIPT] [--seconds N] [--zoom N] [--out DIR]
                        opens the phone in a window on the real clock, after running the
                        script if one is given (without "launch" in it, it launches first)
  melodeck-sim scan FOLDER
                        builds the device's music library from a folder of audio files

Options:
  --device-root DIR     the device's folder (default: a fresh temporary one, removed at
                        the end; for scan: $MELODECK_DEVICE_ROOT, else the per-user one)
  --keep-root           keep the temporary device root and print where it is
  --out DIR             where snapshots go (relative names in scripts land here)
  --gif FILE            also record an animated GIF of the run
  --seconds N           (window) quit after N seconds
  --zoom N              (window) window pixels a point (default 1)
  --help, --version

)";

struct Args {
    std::string command;
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    bool keepRoot = false;
};

int usageError(const std::string& why) {
    std::cerr << "melodeck-sim: " << why << " (see melodeck-sim --help)\n";
    return 2;
}

std::string readAll(std::istream& in) {
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads and checks a script; prints the failing line and answers nothing when it is bad.
std::optional<std::vector<sim::Command>> loadScript(const std::string& name, std::string* label) {
    std::string text;
    if (name == "-") {
        text = readAll(std::cin);
        *label = "standard input";
    } else {
        std::ifstream in(name, std::ios::binary);
        if (!in) {
            std::cerr << "melodeck-sim: cannot read the script " << name << "\n";
            return std::nullopt;
        }
        text = readAll(in);
        *label = name;
    }
    try {
        return sim::parseScript(text);
    } catch (const sim::ScriptError& e) {
        std::cerr << "melodeck-sim: " << *label << ": line " << e.line << ": " << e.what() << "\n";
        return std::nullopt;
    }
}

double parseNumber(const std::string& s, const char* what, bool* ok) {
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    *ok = !s.empty() && end && *end == 0 && std::isfinite(v) && v >= 0;
    if (!*ok) std::cerr << "melodeck-sim: bad number \"" << s << "\" for " << what << "\n";
    return v;
}

// A run on the virtual clock with the home screen and the Settings app as processes.
int runProcesses(const std::vector<sim::Command>& script, const std::string& label, const Args& a,
                 const std::string& outDir) {
    sim::SessionOptions o;  // only the device root and its installation
    o.deviceRoot = a.values.count("device-root") ? a.values.at("device-root") : "";
    o.keepRoot = a.keepRoot;
    sim::Session root(o);
    sim::ProcessesOptions p;
    p.deviceRoot = root.root();
    p.outDir = outDir;
    p.simulator = fs::read_symlink("/proc/self/exe").string();
    p.settingsApp = SETTINGS_APP_PATH;
    try {
        sim::Processes run(p);
        run.run(script);
    } catch (const sim::ScriptError& e) {
        std::cerr << "melodeck-sim: " << label << ": line " << e.line << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}

// The home screen of a two-process run: the simulator's own commands on a root installed
// already, on the clock the parent steps.
int serveHomeScreen(const Args& a) {
    if (!a.values.count("device-root")) return usageError("serve needs --device-root");
    supervisor::nameThisProcess(supervisor::kHomeScreenProcessName);
    double start = a.values.count("clock") ? std::strtod(a.values.at("clock").c_str(), nullptr) : 0;
    hosts::Served served(hosts::kChannelFd, start);
    sim::SessionOptions o;
    o.deviceRoot = a.values.at("device-root");
    o.installed = true;
    sim::Session session(o);
    session.setAdvance([&](double s) { served.passTime(s); });
    supervisor::writePidFile(supervisor::kHomeScreenPidFile);
    served.serve([&](const std::string& r) -> std::string {
        std::string verb = r.substr(0, r.find(' '));
        std::string rest = verb.size() < r.size() ? r.substr(verb.size() + 1) : "";
        try {
            if (verb == "exec") {
                session.execute(sim::parseLine(rest, 0));
                return "ok";
            }
            if (verb == "dump") {
                std::vector<std::string> names;
                std::istringstream in(rest);
                for (std::string n; in >> n;) names.push_back(n);
                return session.dump(names).dump();
            }
            if (verb == "domain") return session.preferencesDomain();
            return "error unknown request \"" + verb + "\"";
        } catch (const std::exception& e) {
            return std::string("error ") + e.what();
        }
    });
    supervisor::removeOwnPidFile(supervisor::kHomeScreenPidFile);
    return 0;
}

// A run (or the tour) on the virtual clock, with an optional recording.
int runScript(const std::vector<sim::Command>& script, const std::string& label, const Args& a,
              const std::string& outDir, const std::string& gifPath, bool tour) {
    sim::SessionOptions o;
    o.deviceRoot = a.values.count("device-root") ? a.values.at("device-root") : "";
    o.keepRoot = a.keepRoot;
    o.outDir = outDir;
    sim::Session session(o);
    sim::GifRecorder gif;
    if (!gifPath.empty())
        session.setFrameObserver(0.1, [&] { gif.add(render::Renderer::shared().renderScreen(), 0.1); });
    try {
        session.run(script);
    } catch (const sim::ScriptError& e) {
        std::cerr << "melodeck-sim: " << label << ": line " << e.line << ": " << e.what() << "\n";
        return 1;
    }
    if (!gifPath.empty()) {
        std::string why;
        if (session.launched()) gif.add(render::Renderer::shared().renderScreen(), 1.0);
        if (!gif.write(gifPath, &why)) {
            std::cerr << "melodeck-sim: " << why << "\n";
            return 1;
        }
    }
    if (tour) {
        size_t pictures = 0;
        for (const auto& c : script) pictures += c.kind == sim::Command::Snapshot;
        std::cout << "melodeck-sim: the tour's " << pictures
                  << " pictures and its animation (tour.gif) are in "
                  << fs::absolute(outDir).lexically_normal().string() << "/" << std::endl;
    }
    return 0;
}

int scan(const Args& a) {
    if (a.positional.size() != 1) return usageError("scan needs one FOLDER");
    const std::string& folder = a.positional[0];
    if (!fs::is_directory(folder)) {
        std::cerr << "melodeck-sim: \"" << folder << "\" is not a folder\n";
        return 1;
    }
    std::string root = a.values.count("device-root") ? a.values.at("device-root") : device::root();
    fs::create_directories(root);
    device::setRoot(fs::absolute(root).string());
    std::string library = device::hostPath(medialibrary::kLibraryPath);
    fs::create_directories(fs::path(library).parent_path());
    bool tty = isatty(STDERR_FILENO);
    auto r = springboard::scanFolder(folder, library, [&](const springboard::ScanEvent& e) {
        if (e.kind == springboard::ScanEvent::Kind::Skipped) {
            std::cerr << (tty ? "\r\033[K" : "") << "skipped " << e.file << ": " << e.reason << "\n";
            return;
        }
        const int width = 30;
        int filled = e.total ? int(width * e.done / e.total) : width;
        std::string bar =
            "[" + std::string(size_t(filled), '#') + std::string(size_t(width - filled), '.') + "]";
        std::string name = fs::path(e.file).filename().string();
        if (name.size() > 40) name = name.substr(0, 37) + "...";
        std::cerr << (tty ? "\r\033[K" : "") << bar << " " << e.done << "/" << e.total << " " << name
                  << (tty ? "" : "\n") << std::flush;
    });
    if (tty) std::cerr << "\n";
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

}  // namespace

int main(int argc, char** argv) {
    Args a;
    static const std::vector<std::string> withValue = {"device-root", "out", "gif", "seconds", "zoom", "clock"};
    for (int i = 1; i < argc; ++i) {
        std::string s = argv[i];
        if (s == "--help" || s == "-h") {
            std::cout << kUsage << sim::kScriptHelp << "\n" << sim::kWindowKeys;
            return 0;
        }
        if (s == "--version") {
            std::cout << "melodeck-sim " << MELODECK_VERSION << std::endl;
            return 0;
        }
        if (s == "--keep-root") {
            a.keepRoot = true;
        } else if (s.rfind("--", 0) == 0) {
            std::string name = s.substr(2), value;
            size_t eq = name.find('=');
            if (eq != std::string::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
            } else if (std::find(withValue.begin(), withValue.end(), name) != withValue.end()) {
                if (i + 1 >= argc) return usageError("--" + name + " needs a value");
                value = argv[++i];
            }
            if (std::find(withValue.begin(), withValue.end(), name) == withValue.end())
                return usageError("unknown option " + s);
            a.values[name] = value;
        } else if (a.command.empty()) {
            a.command = s;
        } else {
            a.positional.push_back(s);
        }
    }
    if (a.command.empty()) return usageError("no command given");
    try {
        if (a.command == "run") {
            if (a.positional.size() != 1) return usageError("run needs one SCRIPT (or - for standard input)");
            std::string label;
            auto script = loadScript(a.positional[0], &label);
            if (!script) return 1;
            std::string out = a.values.count("out") ? a.values.at("out") : "";
            // A recording needs the screen in this process: it runs the home screen here.
            if (!a.values.count("gif")) return runProcesses(*script, label, a, out);
            return runScript(*script, label, a, out, a.values.at("gif"), false);
        }
        if (a.command == "tour") {
            if (!a.positional.empty()) return usageError("tour takes no arguments");
            std::string out = a.values.count("out") ? a.values.at("out") : "tour";
            fs::create_directories(out);
            auto script = sim::parseScript(sim::kTourScript);
            return runScript(script, "the tour", a, out, (fs::path(out) / "tour.gif").string(), true);
        }
        if (a.command == "window") {
            if (a.positional.size() > 1) return usageError("window takes at most one SCRIPT");
            std::vector<sim::Command> script;
            std::string label = "window";
            if (a.positional.size() == 1) {
                auto s = loadScript(a.positional[0], &label);
                if (!s) return 1;
                script = *s;
            }
            sim::WindowOptions w;
            bool ok = true;
            if (a.values.count("seconds")) w.seconds = parseNumber(a.values.at("seconds"), "--seconds", &ok);
            if (ok && a.values.count("zoom")) {
                w.zoom = int(parseNumber(a.values.at("zoom"), "--zoom", &ok));
                if (ok && (w.zoom < 1 || w.zoom > 4)) return usageError("--zoom is 1 to 4");
            }
            if (!ok) return 2;
            w.outDir = a.values.count("out") ? a.values.at("out") : "";
            sim::SessionOptions o;
            o.deviceRoot = a.values.count("device-root") ? a.values.at("device-root") : "";
            o.keepRoot = a.keepRoot;
            o.outDir = w.outDir;
            o.realClock = true;
            sim::Session session(o);
            try {
                return sim::runWindow(session, script, w);
            } catch (const sim::ScriptError& e) {
                std::cerr << "melodeck-sim: " << label << ": line " << e.line << ": " << e.what() << "\n";
                return 1;
            }
        }
        if (a.command == "scan") return scan(a);
        if (a.command == "serve") return serveHomeScreen(a);
        return usageError("unknown command \"" + a.command + "\"");
    } catch (const sim::ScriptError& e) {
        std::cerr << "melodeck-sim: line " << e.line << ": " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "melodeck-sim: " << e.what() << "\n";
        return 1;
    }
}
