// Scripts run by the simulator with both hosts as processes, and what they print.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/settings_app/Commands.h"
#include "tests/support/TempDir.h"

namespace simrun {

namespace fs = std::filesystem;
using settingsapp::Json;

// Writes a script to a temporary directory, runs the simulator on it through the shell, and hands
// back the status and both output streams, from which dumps() picks the JSON lines.
inline void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

inline std::string readAll(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct SimRun {
    // Holds what system() returns, on POSIX a wait status and not the exit code: an exit with 1
    // reads as 256.
    int status = -1;
    std::string out, err;
};

inline SimRun simulate(const std::string& root, const std::string& script) {
    TempDir files("melodeck-settings-run");
    fs::path s = fs::path(files.path()) / "script", o = fs::path(files.path()) / "out", e = fs::path(files.path()) / "err";
    writeFile(s, script);
    std::string command = std::string(SIM_PATH) + " run " + s.string() + " --device-root " + root + " >" +
                          o.string() + " 2>" + e.string();
    SimRun r;
    r.status = system(command.c_str());
    // Read while files is still in scope, as the outputs lie in its directory.
    r.out = readAll(o);
    r.err = readAll(e);
    return r;
}

// The JSON lines of a run's output, in order.
inline std::vector<Json> dumps(const std::string& out) {
    std::vector<Json> v;
    std::istringstream in(out);
    // Lines not starting with a brace are skipped; a broken JSON line throws.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == '{') v.push_back(Json::parse(line));
    return v;
}

}  // namespace simrun
