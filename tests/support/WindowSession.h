// The window as a person uses it, for the tests that drive it: under a real X server (Xvfb,
// started for each test), by the events a mouse and a keyboard make (xdotool, through XTEST).
// What happened is read from the pictures on the X screen and from dumps of the session's
// recording, replayed. The targets define SIM_PATH.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/SimRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xserver.h"

namespace mdtest {

// What the simulator said that is not one of the window's notices about sound and the
// desktop (no audio device, no session bus on a bare X server): a failed input, say.
inline std::string errorLines(const std::string& err) {
    std::istringstream lines(err);
    std::string line, out;
    while (std::getline(lines, line))
        if (line.rfind("melodeck-sim: ", 0) == 0 && line.find("null sink") == std::string::npos &&
            line.find("no session bus") == std::string::npos)
            out += line + "\n";
    return out;
}

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// The recorded inputs: every line after launch that is not a wait or a comment.
inline std::vector<std::string> inputsOf(const std::string& recording) {
    std::vector<std::string> v;
    bool launched = false;
    for (const auto& l : linesOf(recording)) {
        if (l == "launch") {
            launched = true;
            continue;
        }
        if (launched && l.rfind("wait ", 0) != 0 && l.rfind('#', 0) != 0) v.push_back(l);
    }
    return v;
}

class WindowSession : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* p : {"Xvfb", "xdotool"})
            ASSERT_TRUE(onPath(p)) << p << " is not installed (scripts/setup.sh installs it)";
        x = std::make_unique<Xvfb>();
    }
    void TearDown() override {
        stop(window);
        x.reset();
    }

    // Starts the window on the X server; answers where it is once it shows.
    WindowPlace open(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv{
            SIM_PATH,        "window",
            "--record",      recording(),
            "--device-root", (std::filesystem::path(files.path()) / "device").string(),
            "--seconds",     "170"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        std::vector<std::string> env{x->env()};
        env.insert(env.end(), environment.begin(), environment.end());
        window = spawn(argv, env, out(), err());
        place = findWindow(*x, "Melodeck", 60);
        return place;
    }
    std::string recording() const { return (std::filesystem::path(files.path()) / "session.txt").string(); }
    std::string out() const { return (std::filesystem::path(files.path()) / "out").string(); }
    std::string err() const { return (std::filesystem::path(files.path()) / "err").string(); }

    // Input at screen points of the phone (the window shows one pixel a point).
    std::string at(double px, double py) const {
        return std::to_string(place.x + int(px)) + " " + std::to_string(place.y + int(py));
    }
    void click(double px, double py) { x->xdotool("mousemove " + at(px, py) + " sleep 0.05 click 1"); }
    // A press, `moves` motions a 60th of a second apart along the line, a release.
    void drag(double px, double py, double dx, double dy, int moves = 20) {
        std::string a = "mousemove " + at(px, py) + " sleep 0.05 mousedown 1";
        for (int i = 1; i <= moves; ++i)
            a += " sleep 0.016 mousemove " + at(px + dx * i / moves, py + dy * i / moves);
        x->xdotool(a + " sleep 0.03 mouseup 1");
    }
    void key(const std::string& name) { x->xdotool("key " + name); }
    void settle(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

    // Waits until the recording holds `line` (the window ran it).
    bool recorded(const std::string& line, double seconds) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (readFile(recording()).find("\n" + line + "\n") != std::string::npos) return true;
            settle(0.1);
        }
        return false;
    }

    // The phone's part of the window, as the X screen shows it.
    Xvfb::Picture screen() const { return x->picture(place.x, place.y, 320, 568); }

    // Marks the end of a step: its dump comes right before the next input of the recording.
    void check(const std::string& step, const std::string& names) {
        steps.push_back({step, names, linesOf(readFile(recording())).size()});
    }

    // Esc, as a person closes it; the recording is whole once it has ended.
    void closeWindow() {
        key("Escape");
        for (int i = 0; i < 100 && waitpid(window, nullptr, WNOHANG) == 0; ++i) settle(0.05);
        stop(window);
        window = 0;
    }

    // Closes the window and replays its recording with a dump after each step.
    std::vector<nlohmann::ordered_json> replay() {
        closeWindow();
        std::vector<std::string> lines = linesOf(readFile(recording())), script;
        size_t next = 0;
        for (size_t i = 0; i <= lines.size(); ++i) {
            // A step's dump goes after the waits that follow its last input: the state settled.
            const bool input = i == lines.size() || lines[i].rfind("wait ", 0) != 0;
            while (input && next < steps.size() && steps[next].lines <= i)
                script.push_back("dump " + steps[next++].names);
            if (i < lines.size()) script.push_back(lines[i]);
        }
        std::string text;
        for (const auto& l : script) text += l + "\n";
        TempDir root("melodeck-window-replay");
        SimRun r = simulate(root.path(), text);
        EXPECT_EQ(r.status, 0) << r.err << "\n" << text;
        return r.dumps();
    }

    struct Step {
        std::string name, names;
        size_t lines;
    };
    std::vector<std::string> environment;  // for the window, beside the display ("NAME=value")
    std::unique_ptr<Xvfb> x;
    TempDir files{"melodeck-window-x"};
    pid_t window = 0;
    WindowPlace place;
    std::vector<Step> steps;
};

}  // namespace mdtest
