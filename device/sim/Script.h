// The simulator's script language: one command a line, "#" starts a comment. A script is
// read whole and checked before anything runs, so that a bad line costs nothing. Every
// command is one row of the command table (Commands.cpp): its name, how its arguments read,
// what it does when run and its help line; the parser and --help both come from that table.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "device/sim/Json.h"

namespace sim {

class Session;

// A failing line: its number and what is wrong with it.
class ScriptError : public std::runtime_error {
public:
    ScriptError(int line, const std::string& what) : std::runtime_error(what), line(line) {}
    int line;
};

// What a script may ask for, at most: every time and count is checked against these before
// anything runs, so that no line can hold the run for ever.
constexpr double kMaxWaitSeconds = 3600;        // one wait
constexpr double kMaxGestureSeconds = 60;       // one drag or swipe (60 moves a second)
constexpr double kMaxTrackSeconds = 24 * 3600;  // another app's track
constexpr double kMaxItemNumber = 1e6;          // a library item
constexpr size_t kMaxLineBytes = 64 * 1024;     // one line of a script

// A word of the script as messages show it: quoted, control bytes escaped, a long one cut.
std::string shown(std::string_view word, size_t most = 40);

// A number and a text as a script line writes them: read back, each is the same value.
std::string scriptNumber(double v);
std::string scriptText(std::string_view text);  // "TEXT", with \" and \\ escaped

// The forms of a value a line writes, from one list: the parser reads them, --help and the
// messages name them. A preference takes every form but null. `syntax`: as --help writes
// them ("true|false|NUMBER|\"TEXT\""), else as a message does ("true, false, a number or \"text\"").
std::string valueForms(bool withNull, bool syntax);

struct Point {
    double x = 0, y = 0;
};

// Where a finger goes: screen points, the centre of an icon, of a view the system names, or
// of the first element on screen with an accessibility label.
struct Target {
    enum Kind { At, Icon, View, Label } kind = At;
    Point at;
    std::string name;
    std::string text() const;
};

struct CommandEntry;

// One parsed line. The fields are shared by the commands; each row of the table says which
// of them its parser fills and its runner reads.
struct Command {
    const CommandEntry* entry = nullptr;
    int line = 0;
    std::string text;  // the line as written, without its comment

    std::string word;                // profile name, app id, library kind, key, mode, ...
    std::string path;                // library path, snapshot file, a file to write
    std::vector<std::string> words;  // dump names; play other: title, artist, album
    double number = 0;               // seconds, an item number
    bool flag = false;               // twice, in, on
    Target from, to;                 // drag/swipe/tap start; drag end target
    Point by;                        // drag/swipe offset
    bool toTarget = false;           // drag ... to TARGET
    double over = 0.3;               // drag/swipe duration
    Json value;                      // pref value, expect value
    std::string name, field, op;     // expect NAME[.FIELD] OP VALUE
    std::string note;                // said as the script is read (a code accepted though unknown)

    bool is(std::string_view command) const;
};

// A tokenised line, read argument by argument; each reader fails naming the command and
// what it expected.
class LineReader {
public:
    struct Token {
        std::string text;
        bool quoted = false;
    };
    LineReader(std::vector<Token> tokens, int line);

    const std::string& command() const { return command_; }
    int line() const { return line_; }
    bool more() const { return i_ < t_.size(); }
    // The next token is this bare word (not a "text"); consumed when it is.
    bool accept(const char* word);
    std::string next(const char* what);
    std::string oneOf(const char* what, std::initializer_list<const char*> choices);
    void keyword(const char* word);
    double number(const char* what);
    double seconds(const char* what, double most);  // from 0 to `most`
    Point point(const char* what);
    Target target(const char* what);
    Json value(const char* what, bool withNull = true);  // one of valueForms(withNull)
    void done() const;                                   // nothing may follow
    [[noreturn]] void fail(const std::string& why) const;

private:
    Point pointOf(const std::string& s, const char* what) const;
    std::vector<Token> t_;
    int line_;
    size_t i_ = 1;
    std::string command_;
};

// When a command may stand in a script.
enum class When {
    Setup,     // before launch only (it shapes what boots)
    Anytime,   // before launch it shapes the boot, after it acts on the running device
    Launched,  // needs the device launched
};

struct CommandEntry {
    const char* name;
    const char* usage;  // its arguments, as --help shows them
    const char* help;   // what it does
    When when;
    void (*parse)(LineReader& in, Command& c);  // fills c; in.done() follows
    void (*run)(Session& s, const Command& c);  // throws std::exception to fail the line
};

// A tap's `word` when its target is one of the Settings app's (the target is in `path`).
constexpr const char* kSettingsTarget = "settings";

// Whether `value` (of the name `c` expects) holds what `c` says; throws naming both when not.
void checkExpectation(const Command& c, const Json& value);
// The same for `expect label:"TEXT"...`, over the front app's accessibility elements.
void checkLabelled(const Command& c, const Json& elements);

// Every command, in the order --help lists them.
const std::vector<CommandEntry>& commandTable();
const CommandEntry* findCommand(std::string_view name);

// Parses a whole script; throws ScriptError for the first bad line.
std::vector<Command> parseScript(const std::string& text);
Command parseLine(const std::string& line, int number);  // throws ScriptError

// The language for --help, from the table.
std::string scriptHelp();

}  // namespace sim
