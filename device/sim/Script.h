// The simulator's script language: one command a line, "#" starts a comment. A script is
// read whole and checked before anything runs, so that a bad line costs nothing.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/sim/Json.h"

namespace sim {

// A failing line: its number and what is wrong with it.
class ScriptError : public std::runtime_error {
public:
    ScriptError(int line, const std::string& what) : std::runtime_error(what), line(line) {}
    int line;
};

struct Point {
    double x = 0, y = 0;
};

// Where a finger goes: screen points, the centre of an icon, or of a view the system names.
struct Target {
    enum Kind { At, Icon, View } kind = At;
    Point at;
    std::string name;
    std::string text() const;
};

struct Command {
    enum Kind {
        Profile,
        Uninstall,
        Library,
        Pref,
        Launch,
        Wait,
        Play,
        PlayOther,
        Pause,
        Resume,
        Stop,
        FingerDown,
        FingerMove,
        FingerUp,
        Drag,
        Tap,
        Swipe,
        Type,
        Key,
        Home,
        Lock,
        Unlock,
        NotificationCentre,
        ControlCentre,
        SystemBanner,
        Gesture,
        Folder,
        Editing,
        RebuildIcons,
        Open,
        GoHome,
        Dump,
        Expect,
        Snapshot,
        SettingsApp,  // a command of the Settings app in front, forwarded as written
    };
    Kind kind = Launch;
    int line = 0;
    std::string text;  // the line as written, without its comment

    std::string word;                // profile name, app id, library kind, key, pref key, gesture mode, ...
    std::string path;                // library path, snapshot file
    std::vector<std::string> words;  // dump names; play other: title, artist, album
    double number = 0;               // wait seconds, play index, play other seconds
    bool flag = false;               // twice, in, on
    Target from, to;                 // drag/swipe/tap start; drag end target
    Point by;                        // drag/swipe offset
    bool toTarget = false;           // drag ... to TARGET
    double over = 0.3;               // drag/swipe duration
    Json value;                      // pref value, expect value
    std::string name, field, op;     // expect NAME[.FIELD] OP VALUE

    // May stand before `launch` (the others need the device launched).
    bool beforeLaunch() const {
        return kind == Profile || kind == Uninstall || kind == Library || kind == Pref;
    }
};

// Parses a whole script; throws ScriptError for the first bad line.
std::vector<Command> parseScript(const std::string& text);
Command parseLine(const std::string& line, int number);  // throws ScriptError

// The language for --help.
extern const char* const kScriptHelp;

}  // namespace sim
