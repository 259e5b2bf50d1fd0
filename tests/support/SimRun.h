// Running the built simulator on a device root, as a user does, and reading what it says.
// Its targets define SIM_PATH.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace mdtest {

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct SimRun {
    int status = -1;  // as system() answers it
    std::string out, err;
    // The JSON lines of the output (the dumps), in order.
    std::vector<nlohmann::ordered_json> dumps() const {
        std::vector<nlohmann::ordered_json> v;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] == '{') v.push_back(nlohmann::ordered_json::parse(line));
        return v;
    }
};

// `melodeck-sim run SCRIPT --device-root ROOT [OPTIONS]` on a lasting root.
inline SimRun simulate(const std::string& root, const std::string& script, const std::string& options = "") {
    TempDir files("melodeck-sim-run");
    namespace fs = std::filesystem;
    fs::path s = fs::path(files.path()) / "script", o = fs::path(files.path()) / "out",
             e = fs::path(files.path()) / "err";
    std::ofstream(s) << script;
    std::string command = std::string(SIM_PATH) + " run " + s.string() + " --device-root " + root + " " +
                          options + " >" + o.string() + " 2>" + e.string();
    SimRun r;
    r.status = system(command.c_str());
    r.out = readFile(o);
    r.err = readFile(e);
    return r;
}

}  // namespace mdtest
