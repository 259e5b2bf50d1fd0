#include "device/sim/Script.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "platform/foundation/DeviceProfile.h"

namespace sim {

const char* const kScriptHelp =
    R"(Scripts: one command a line; "#" starts a comment. Points are X,Y in screen points.
  profile iphone4|iphone4s|iphone5|iphone5s|ipod5|ipad3   (before launch; default iphone5s)
  uninstall APP_ID                      the app is not on the device (before launch)
  library demo | library folder PATH | library file PATH
                                        the music library: the demo one, a music folder
                                        (read with its tags), or a Library.plist file
  pref KEY true|false|NUMBER|"TEXT"     writes the preferences file as the Settings app does
  launch                                boots the home screen with Melodeck loaded
  wait SECONDS                          lets virtual time pass
  play N                                plays library item N (from 0) through the system player
  play other "TITLE" "ARTIST" "ALBUM" SECONDS
                                        another app plays a track of that length
  pause | resume | stop                 the system player (stop also stops the other app)
  finger down TARGET | finger move TARGET | finger up
  drag TARGET by DX,DY [over SECONDS]   press, move at 60 moves a second, lift
  drag TARGET to TARGET [over SECONDS]  (0.3 s when no duration is given)
  swipe TARGET by DX,DY [over SECONDS]
  tap TARGET [twice]                    press and lift 0.05 s later; twice: again 0.1 s after
  type "TEXT" | key return | key backspace
                                        the keyboard of the focused text field
  home [twice] | lock | unlock | notification-centre | control-centre | system-banner
  gesture [MODE]                        the Activator event (MODE: springboard, application or
                                        lockscreen; default: the mode the device is in)
  folder APP_ID in|out | editing on|off | rebuild-icons | open APP_ID | go-home
  open com.apple.Preferences            (run) starts the Settings app if needed, brings it to the front
  tap row:"TITLE" | tap row:#N | back   (run) the Settings app in front: a row (a switch row toggles),
                                        the navigation bar's back button
  dump [NAME ...]                       prints {"t": seconds, "NAME": value, ...} on one line
  expect NAME[.FIELD] ==|!=|<|<=|>|>=|~= VALUE
                                        fails the run unless the dumped value holds; FIELD
                                        is frame.x, frame.y, frame.w, frame.h, alpha, hidden,
                                        cornerRadius, tint.a, count, ...; VALUE a number,
                                        true, false, null or "text"; ~= is within 0.01 for
                                        numbers and "contains" for texts and lists of texts
  snapshot FILE.png                     writes a picture of the screen (under --out, if given)
TARGET is X,Y, icon:APP_ID (the centre of that icon on screen) or view:NAME (the centre of
the view the system holds under that name). Only drag, swipe, tap and wait take virtual time.
)";

std::string Target::text() const {
    switch (kind) {
        case Icon:
            return "icon:" + name;
        case View:
            return "view:" + name;
        default: {
            std::ostringstream o;
            o << at.x << "," << at.y;
            return o.str();
        }
    }
}

namespace {

struct Token {
    std::string text;
    bool quoted = false;
};

std::vector<Token> tokenize(const std::string& line, int number, std::string* clean) {
    std::vector<Token> out;
    size_t i = 0, n = line.size();
    size_t end = n;
    while (i < n) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') {
            end = i;
            break;
        }
        Token t;
        if (c == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\' && i < n && (line[i] == '"' || line[i] == '\\')) d = line[i++];
                t.text += d;
            }
            if (!closed) throw ScriptError(number, "unterminated text (a \" is missing)");
        } else {
            // A text inside a word (row:"Wallpapers & Brightness") stays in it, quotes and all.
            bool inText = false;
            while (i < n && (inText || (line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#'))) {
                if (line[i] == '"') inText = !inText;
                t.text += line[i++];
            }
            if (inText) throw ScriptError(number, "unterminated text (a \" is missing)");
        }
        out.push_back(std::move(t));
    }
    if (clean) {
        *clean = line.substr(0, end);
        while (!clean->empty() && (clean->back() == ' ' || clean->back() == '\t' || clean->back() == '\r'))
            clean->pop_back();
    }
    return out;
}

bool parseDouble(const std::string& s, double& v) {
    if (s.empty()) return false;
    const char* b = s.data();
    const char* e = b + s.size();
    if (*b == '+') ++b;
    auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e && std::isfinite(v);
}

struct LineParser {
    std::vector<Token> t;
    int line;
    size_t i = 1;
    std::string cmd;

    [[noreturn]] void fail(const std::string& why) const { throw ScriptError(line, why); }
    bool more() const { return i < t.size(); }
    const Token& peek() const { return t[i]; }
    std::string next(const char* what) {
        if (!more()) fail(cmd + ": " + what + " is missing");
        return t[i++].text;
    }
    void done() const {
        if (more()) fail(cmd + ": unexpected \"" + t[i].text + "\"");
    }
    double number(const char* what) {
        std::string s = next(what);
        double v;
        if (!parseDouble(s, v)) fail(cmd + ": bad number \"" + s + "\" for " + what);
        return v;
    }
    double seconds(const char* what) {
        double v = number(what);
        if (v < 0) fail(cmd + ": " + what + " must not be negative");
        return v;
    }
    Point point(const std::string& s, const char* what) {
        size_t comma = s.find(',');
        if (comma == std::string::npos) fail(cmd + ": bad point \"" + s + "\" for " + what + " (write X,Y)");
        Point p;
        if (!parseDouble(s.substr(0, comma), p.x) || !parseDouble(s.substr(comma + 1), p.y))
            fail(cmd + ": bad number in \"" + s + "\" for " + what + " (write X,Y)");
        return p;
    }
    Target target(const char* what) {
        std::string s = next(what);
        Target tg;
        if (s.rfind("icon:", 0) == 0) {
            tg.kind = Target::Icon;
            tg.name = s.substr(5);
        } else if (s.rfind("view:", 0) == 0) {
            tg.kind = Target::View;
            tg.name = s.substr(5);
        } else {
            tg.at = point(s, what);
            return tg;
        }
        if (tg.name.empty()) fail(cmd + ": \"" + s + "\" names nothing");
        return tg;
    }
    void keyword(const char* w) {
        std::string s = next(w);
        if (s != w) fail(cmd + ": expected \"" + w + "\", not \"" + s + "\"");
    }
    void over(Command& c) {
        if (!more()) return;
        keyword("over");
        c.over = seconds("the duration");
    }
    Json value(const char* what) {
        if (!more()) fail(cmd + ": " + what + " is missing");
        const Token& tok = t[i++];
        if (tok.quoted) return Json::string(tok.text);
        if (tok.text == "true") return Json::boolean(true);
        if (tok.text == "false") return Json::boolean(false);
        if (tok.text == "null") return Json::null();
        double v;
        if (parseDouble(tok.text, v)) return Json::number(v);
        fail(cmd + ": bad value \"" + tok.text + "\" (write true, false, null, a number or \"text\")");
    }
};

}  // namespace

// Targets only the Settings app has: its rows, bar and alert buttons.
bool isSettingsTarget(const std::string& s) {
    return s.rfind("row:", 0) == 0 || s.rfind("button:", 0) == 0 || s == "navbar:right" || s == "navbar:back";
}

Command parseLine(const std::string& text, int number) {
    Command c;
    c.line = number;
    LineParser p{tokenize(text, number, &c.text), number, 1, {}};
    if (p.t.empty()) throw ScriptError(number, "empty line");
    if (p.t[0].quoted) throw ScriptError(number, "a line starts with a command, not a text");
    p.cmd = p.t[0].text;
    const std::string& w = p.cmd;
    using K = Command::Kind;
    if (w == "profile") {
        c.kind = K::Profile;
        c.word = p.next("the profile name");
        if (!device::findProfile(c.word)) {
            std::string names;
            for (const auto& pr : device::profiles()) names += (names.empty() ? "" : ", ") + pr.name;
            p.fail("unknown profile \"" + c.word + "\" (one of " + names + ")");
        }
    } else if (w == "uninstall") {
        c.kind = K::Uninstall;
        c.word = p.next("the app identifier");
    } else if (w == "library") {
        c.kind = K::Library;
        c.word = p.next("demo, folder or file");
        if (c.word == "folder" || c.word == "file")
            c.path = p.next("the path");
        else if (c.word != "demo")
            p.fail("unknown library \"" + c.word + "\" (demo, folder PATH or file PATH)");
    } else if (w == "pref") {
        c.kind = K::Pref;
        c.word = p.next("the key");
        c.value = p.value("the value");
        if (c.value.type == Json::Null)
            p.fail("pref: bad value \"null\" (write true, false, a number or \"text\")");
    } else if (w == "launch") {
        c.kind = K::Launch;
    } else if (w == "wait") {
        c.kind = K::Wait;
        c.number = p.seconds("the seconds");
    } else if (w == "play") {
        if (p.more() && p.peek().text == "other" && !p.peek().quoted) {
            ++p.i;
            c.kind = K::PlayOther;
            c.words.push_back(p.next("the title"));
            c.words.push_back(p.next("the artist"));
            c.words.push_back(p.next("the album"));
            c.number = p.seconds("the seconds");
            if (c.number <= 0) p.fail("play other: the track needs a length above 0 seconds");
        } else {
            c.kind = K::Play;
            c.number = p.number("the item number");
            if (c.number < 0 || c.number != std::floor(c.number))
                p.fail("play: the item number must be a whole number from 0");
        }
    } else if (w == "pause") {
        c.kind = K::Pause;
    } else if (w == "resume") {
        c.kind = K::Resume;
    } else if (w == "stop") {
        c.kind = K::Stop;
    } else if (w == "finger") {
        std::string what = p.next("down, move or up");
        if (what == "down") {
            c.kind = K::FingerDown;
            c.from = p.target("the point");
        } else if (what == "move") {
            c.kind = K::FingerMove;
            c.from = p.target("the point");
        } else if (what == "up") {
            c.kind = K::FingerUp;
        } else {
            p.fail("finger: expected down, move or up, not \"" + what + "\"");
        }
    } else if (w == "drag" || w == "swipe") {
        c.kind = w == "drag" ? K::Drag : K::Swipe;
        c.from = p.target("the start");
        std::string how = p.next(w == "drag" ? "\"by\" or \"to\"" : "\"by\"");
        if (how == "by") {
            c.by = p.point(p.next("the offset"), "the offset");
        } else if (how == "to" && w == "drag") {
            c.toTarget = true;
            c.to = p.target("the end");
        } else {
            p.fail(w + ": expected " + (w == "drag" ? "\"by\" or \"to\"" : "\"by\"") + ", not \"" + how +
                   "\"");
        }
        p.over(c);
    } else if (w == "back" || (w == "tap" && p.more() && isSettingsTarget(p.t[p.i].text))) {
        c.kind = K::SettingsApp;
        if (w == "tap") p.next("the target");
    } else if (w == "tap") {
        c.kind = K::Tap;
        c.from = p.target("the target");
        if (p.more()) {
            p.keyword("twice");
            c.flag = true;
        }
    } else if (w == "type") {
        c.kind = K::Type;
        c.word = p.next("the text");
    } else if (w == "key") {
        c.kind = K::Key;
        c.word = p.next("return or backspace");
        if (c.word != "return" && c.word != "backspace")
            p.fail("key: unknown key \"" + c.word + "\" (return or backspace)");
    } else if (w == "home") {
        c.kind = K::Home;
        if (p.more()) {
            p.keyword("twice");
            c.flag = true;
        }
    } else if (w == "lock") {
        c.kind = K::Lock;
    } else if (w == "unlock") {
        c.kind = K::Unlock;
    } else if (w == "notification-centre") {
        c.kind = K::NotificationCentre;
    } else if (w == "control-centre") {
        c.kind = K::ControlCentre;
    } else if (w == "system-banner") {
        c.kind = K::SystemBanner;
    } else if (w == "gesture") {
        c.kind = K::Gesture;
        c.word = p.more() ? p.next("the mode") : "";  // none: the mode the device is in
        if (!c.word.empty() && c.word != "springboard" && c.word != "application" && c.word != "lockscreen")
            p.fail("gesture: unknown mode \"" + c.word + "\" (springboard, application or lockscreen)");
    } else if (w == "folder") {
        c.kind = K::Folder;
        c.word = p.next("the app identifier");
        std::string dir = p.next("in or out");
        if (dir != "in" && dir != "out") p.fail("folder: expected in or out, not \"" + dir + "\"");
        c.flag = dir == "in";
    } else if (w == "editing") {
        c.kind = K::Editing;
        std::string v = p.next("on or off");
        if (v != "on" && v != "off") p.fail("editing: expected on or off, not \"" + v + "\"");
        c.flag = v == "on";
    } else if (w == "rebuild-icons") {
        c.kind = K::RebuildIcons;
    } else if (w == "open") {
        c.kind = K::Open;
        c.word = p.next("the app identifier");
    } else if (w == "go-home") {
        c.kind = K::GoHome;
    } else if (w == "dump") {
        c.kind = K::Dump;
        while (p.more()) c.words.push_back(p.next("a name"));
    } else if (w == "expect") {
        c.kind = K::Expect;
        std::string subject = p.next("the name");
        size_t dot = subject.find('.');
        c.name = subject.substr(0, dot);
        if (dot != std::string::npos) c.field = subject.substr(dot + 1);
        if (c.name.empty() || (dot != std::string::npos && c.field.empty()))
            p.fail("expect: bad name \"" + subject + "\" (write NAME or NAME.FIELD)");
        c.op = p.next("the comparison");
        static const char* ops[] = {"==", "!=", "<", "<=", ">", ">=", "~="};
        bool known = false;
        for (const char* o : ops) known = known || c.op == o;
        if (!known) p.fail("expect: unknown comparison \"" + c.op + "\" (==, !=, <, <=, >, >= or ~=)");
        c.value = p.value("the value");
    } else if (w == "snapshot") {
        c.kind = K::Snapshot;
        c.path = p.next("the file name");
        if (c.path.size() < 5 || c.path.compare(c.path.size() - 4, 4, ".png") != 0)
            p.fail("snapshot: the file name must end in .png");
    } else {
        p.fail("unknown command \"" + w + "\"");
    }
    p.done();
    return c;
}

std::vector<Command> parseScript(const std::string& text) {
    std::vector<Command> out;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool launched = false;
    while (std::getline(in, line)) {
        ++number;
        std::string clean;
        if (tokenize(line, number, &clean).empty()) continue;
        Command c = parseLine(line, number);
        if (c.kind == Command::Launch) {
            if (launched) throw ScriptError(number, "launch: the device is launched already");
            launched = true;
        } else if (launched && (c.kind == Command::Profile || c.kind == Command::Uninstall ||
                                c.kind == Command::Library)) {
            throw ScriptError(number, c.text.substr(0, c.text.find(' ')) + " must come before launch");
        } else if (!launched && !c.beforeLaunch()) {
            throw ScriptError(number, c.text.substr(0, c.text.find(' ')) +
                                          " needs the device launched: put \"launch\" before it");
        }
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace sim
