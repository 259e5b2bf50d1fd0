// The command table: every script command with its arguments, what it does and its help
// line. A command is one row; --help and the parser read the same rows.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "device/sim/Languages.h"
#include "device/sim/Processes.h"
#include "device/sim/Session.h"
#include "device/springboard/Host.h"
#include "device/supervisor/Accessibility.h"
#include "platform/activator/libactivator.h"
#include "platform/device/DeviceProfile.h"
#include "platform/mediaplayer/MediaPlayer.h"
#include "platform/uikit/UIKit.h"

namespace sim {

namespace {

// Run functions report trouble through this exception, while parse functions use in.fail() on the
// line being read. Because it never returns, callers need no return or else after it:
// focusedField() uses its pointer straight after the check, and the ~= branch of holds() simply
// ends in a call.
[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

springboard::Host& host() { return springboard::Host::shared(); }
MPMusicPlayerController* player() { return MPMusicPlayerController::iPodMusicPlayer(); }

// The parser for commands that take no arguments: it reads nothing and leaves the Command as it
// was, so that every row of the table can have a parse function.
void none(LineReader&, Command&) {}

// The separator goes in front of an entry once there is text already, so nothing trails at the
// end: {"a", "b"} gives "a, b", one entry gives itself and an empty list gives "".
std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : ", ") + s;
    return out;
}

// Checked when the command runs and not when it is parsed, because the list comes from the host.
// runFolder, runPlace and "open" call it before they act, so an unknown app stops the command
// before it changes anything.
void requireApp(const std::string& app) {
    auto apps = host().installedApps();
    if (std::find(apps.begin(), apps.end(), app) == apps.end())
        fail("unknown app " + shown(app) + " (installed: " + joined(apps) + ")");
}

// Never returns null. The cast gives null both when nothing has the focus and when the first
// responder is something other than a text field, and both end in the same failure.
UITextField* focusedField() {
    auto* field = dynamic_cast<UITextField*>(UIResponder::currentFirstResponder());
    if (!field) fail("no text field has the focus (tap one first)");
    return field;
}

// A host file or folder a line names is checked as the script is read, so that a script
// fails before its first line runs rather than halfway through.
std::string hostPath(LineReader& in, const char* what, bool folder = false) {
    std::string path = in.next(what);
    // With an error code the filesystem checks answer false on an error instead of throwing, so a
    // path that cannot be examined ends in the same message as one that does not exist.
    std::error_code ec;
    // The || belongs to the file case only. A folder must be a directory; a file must be a regular
    // file and also open for reading, which the temporary stream tries and then closes at once.
    if (folder ? !std::filesystem::is_directory(path, ec)
               : !std::filesystem::is_regular_file(path, ec) || !std::ifstream(path, std::ios::binary))
        in.fail(shown(path) + (folder ? " is not a folder" : " is not a readable file"));
    return path;
}

// ---- setting up -------------------------------------------------------------------

// The optional apps a script can put on the device, by the names scripts use.
const std::pair<const char*, const char*> kOptionalApps[] = {{"package-manager", "com.saurik.Cydia"},
                                                             {"tweetbot", "com.tapbots.Tweetbot"},
                                                             {"tweetings", "com.nibirutech.tweetings"},
                                                             {"twitter", "com.atebits.Tweetie2"}};

// An empty result means the name is unknown. parseInstallApp relies on that to refuse a line, so
// no row of kOptionalApps may have an empty identifier.
std::string optionalAppIdentifier(const std::string& name) {
    for (auto [n, id] : kOptionalApps)
        if (name == n) return id;
    return "";
}

void parseProfile(LineReader& in, Command& c) {
    c.word = in.next("the profile name");
    // The list of profile names is built only after the lookup has failed, for the message. A
    // known profile leaves just its name in c.word, and the table's run step hands that to the
    // session.
    if (device::findProfile(c.word)) return;
    std::vector<std::string> names;
    for (const auto& p : device::profiles()) names.push_back(p.name);
    in.fail("unknown profile " + shown(c.word) + " (one of " + joined(names) + ")");
}

void parseLibrary(LineReader& in, Command& c) {
    std::string kind = in.next("demo, folder or file");
    if (kind != "demo" && kind != "folder" && kind != "file")
        in.fail("unknown library " + shown(kind) + " (demo, folder PATH or file PATH)");
    c.word = kind;
    // "demo" takes no path, so c.path stays empty. For the other two the kind decides what
    // hostPath() checks: a directory for "folder", a readable file for "file".
    if (kind != "demo") c.path = hostPath(in, "the path", kind == "folder");
}

void parsePref(LineReader& in, Command& c) {
    c.word = in.next("the key");
    c.value = in.value("the value", false);
}

// ---- playback ---------------------------------------------------------------------

void parsePlay(LineReader& in, Command& c) {
    // "other" has to be tried before the item number. It also selects the form for runPlay: c.word
    // holds "other" for another app's track and stays empty for a library item, where c.number is
    // the index and not a length.
    if (in.accept("other")) {
        c.word = "other";
        // The order of these three matters, since runPlay hands them to the host by position:
        // words[0] is the title, words[1] the artist and words[2] the album.
        c.words.push_back(in.next("the title"));
        c.words.push_back(in.next("the artist"));
        c.words.push_back(in.next("the album"));
        c.number = in.seconds("the seconds", kMaxTrackSeconds);
        if (c.number <= 0) in.fail("the track needs a length above 0 seconds");
        return;
    }
    c.number = in.number("the item number");
    // Comparing with floor() refuses fractions such as 1.5, and also a NaN, which is unequal to
    // itself. The number stays a double here; runPlay turns it into an index later.
    if (c.number < 0 || c.number != std::floor(c.number))
        in.fail("the item number must be a whole number from 0");
    // This is a fixed upper bound on what a script may write. Whether the library really has that
    // item is known only when the command runs, so runPlay checks again against the item count.
    if (c.number > kMaxItemNumber)
        in.fail("the item number must be at most " + std::to_string(long(kMaxItemNumber)));
}

void runPlay(Session&, const Command& c) {
    if (c.word == "other") {
        host().otherAppPlay(c.words[0], c.words[1], c.words[2], c.number);
        return;
    }
    NSArray* items = medialibrary::allItems();
    // A null array counts as an empty library. The check below then fails for every number, 0
    // included, so items is not dereferenced further down when it is null.
    unsigned long n = items ? items->count() : 0;
    // Items count from 0, so with three items 2 is the last that plays and 3 fails. The comparison
    // is made in double, before the number is cast to an index.
    if (c.number >= double(n))
        fail("there is no item " + std::to_string(long(c.number)) + ": the library has " + std::to_string(n) +
             (n == 1 ? " item" : " items"));
    // Inside this function the local variable hides the player() helper, so a call to player()
    // would not compile below this line.
    auto* player = MPMusicPlayerController::iPodMusicPlayer();
    // The whole library becomes the queue first, and then the wanted item is chosen from that same
    // array, so "skip next" and "skip previous" have neighbours to move to. Playback starts last,
    // once the item is set.
    player->setQueueWithItems(items);
    player->setNowPlayingItem(dynamic_cast<MPMediaItem*>(items->objectAtIndex((unsigned long)c.number)));
    player->play();
}

void parseSeek(LineReader& in, Command& c) {
    // After "other" the three words are no longer tried, so only a time can follow. The flag also
    // tells runSeek which player to move.
    c.flag = in.accept("other");
    for (const char* w : {"forward", "backward", "end"})
        if (!c.flag && in.accept(w)) {
            c.word = w;
            return;
        }
    c.number = in.seconds("the seconds", kMaxTrackSeconds);
}

void parseSkip(LineReader& in, Command& c) {
    // Only the two words are accepted; anything else, or nothing, falls out of the loop to the
    // failure below. That lets runSkip treat whatever is not "next" as "previous".
    for (const char* w : {"next", "previous"})
        if (in.accept(w)) {
            c.word = w;
            return;
        }
    in.fail("skip next or skip previous");
}

void runSkip(Session&, const Command& c) {
    // Without a current item there is nothing to skip from, so the script stops with a hint
    // instead of carrying on as if the skip had happened.
    if (!player()->nowPlayingItem()) fail("the system player has no item (play one first)");
    if (c.word == "next")
        player()->skipToNextItem();
    else
        player()->skipToPreviousItem();
}

// A level, or a press of one of the device's volume buttons.
void parseVolume(LineReader& in, Command& c) {
    for (const char* w : {"up", "down"})
        if (in.accept(w)) {
            c.word = w;
            return;
        }
    // The copy looks at the next word while the real reader stays where it is, so in.number() can
    // still read that word. Its only purpose is a better message: "volume loud" is told about up
    // and down, while "0.5" goes on to be read as a number.
    LineReader probe = in;
    std::string word = probe.next("up, down or the level");
    // The cast is needed because isalpha() is undefined for negative values, which a plain char
    // can have for bytes outside ASCII.
    if (!word.empty() && std::isalpha(static_cast<unsigned char>(word[0])))
        in.fail("expected up, down or a level from 0 to 1, not " + shown(word));
    c.number = in.number("the level");
    // Written as a negated range so that a NaN is refused too: both comparisons are false for it.
    // The ends 0 and 1 are allowed.
    if (!(c.number >= 0 && c.number <= 1)) in.fail("the volume is a level from 0 to 1");
}

void runVolume(Session&, const Command& c) {
    // An empty word means that a level was given. The level goes to the player directly, while up
    // and down go through the host as a press of a button.
    if (c.word.empty())
        player()->setVolume(float(c.number));
    else
        host().pressVolume(c.word == "up");
}

void runSeek(Session&, const Command& c) {
    // The two players are kept apart: "seek other" needs another app that is playing, and the
    // remaining forms need an item in the system player. Each is checked before anything moves.
    if (c.flag) {
        if (!host().otherAppPlaying()) fail("no other app is playing");
        host().otherAppSeek(c.number);
        return;
    }
    if (!player()->nowPlayingItem()) fail("the system player has no item (play one first)");
    // "forward" and "backward" leave the player in a seeking state that lasts over later commands;
    // "end" leaves it by setting the state to playing. With no word, c.number is the time to jump
    // to.
    if (c.word == "forward")
        player()->setPlaybackState(MPMusicPlaybackStateSeekingForward);
    else if (c.word == "backward")
        player()->setPlaybackState(MPMusicPlaybackStateSeekingBackward);
    else if (c.word == "end")
        player()->setPlaybackState(MPMusicPlaybackStatePlaying);
    else
        player()->setCurrentPlaybackTime(c.number);
}

// ---- the finger -------------------------------------------------------------------

void parseFinger(LineReader& in, Command& c) {
    // A leading 1 may be written or left out. The comma expression consumes it if it is there and
    // ignores the answer, so "finger up" and "finger 1 up" both give 1, and "finger 2 up" gives 2.
    c.number = in.accept("2") ? 2 : (in.accept("1"), 1);
    c.word = in.oneOf("down, move, up or cancel", {"down", "move", "up", "cancel"});
    // Only down and move name a point. For up and cancel c.from is left alone, and runFinger does
    // not look at it.
    if (c.word == "down" || c.word == "move") c.from = in.target("the point");
}

void runFinger(Session& s, const Command& c) {
    const int finger = int(c.number);
    const std::string which = finger == 2 ? "finger 2" : "the finger";
    if (c.word == "down") {
        // Each finger has its own order of steps: down once, then any number of moves, then up or
        // cancel. A second down is refused here, and the check after this block refuses the other
        // steps while that finger is up.
        if (uikit::fingerIsDown(finger)) fail(which + " is down already (finger up first)");
        // The first point of a touch goes through resolveTouch(), later points through resolve().
        // runDrag makes the same distinction between its start and its end.
        uikit::fingerDown(finger, s.resolveTouch(c.from));
        return;
    }
    if (!uikit::fingerIsDown(finger))
        fail(which + (c.word == "move" ? " is not down (finger down first)" : " is not down"));
    if (c.word == "move")
        uikit::fingerMove(finger, s.resolve(c.from));
    else if (c.word == "up")
        uikit::fingerUp(finger);
    else
        uikit::fingerCancel(finger);
}

// Nothing left on the line means no duration was asked for: c.over then keeps its default value
// and the session's drag receives that.
void parseOver(LineReader& in, Command& c) {
    if (!in.more()) return;
    in.keyword("over");
    c.over = in.seconds("the duration", kMaxGestureSeconds);
}

void parseDrag(LineReader& in, Command& c) {
    c.from = in.target("the start");
    std::string how = in.oneOf("\"by\" or \"to\"", {"by", "to"});
    // The two forms fill different fields: "by" an offset in c.by, "to" a second target in c.to.
    // toTarget records which one runDrag has to read.
    if (how == "by")
        c.by = in.point("the offset");
    else {
        c.toTarget = true;
        c.to = in.target("the end");
    }
    parseOver(in, c);
}

// Only the offset form exists here. toTarget keeps its default, which is what lets a swipe share
// runDrag with the drag command.
void parseSwipe(LineReader& in, Command& c) {
    c.from = in.target("the start");
    in.keyword("by");
    c.by = in.point("the offset");
    parseOver(in, c);
}

void runDrag(Session& s, const Command& c) {
    CGPoint a = s.resolveTouch(c.from);
    // An offset counts from the resolved start: from 100,200 by 0,-50 ends at 100,150. An end
    // target is resolved before the drag begins, so it does not follow a view that moves during
    // the gesture.
    CGPoint b = c.toTarget ? s.resolve(c.to) : CGPoint{a.x + c.by.x, a.y + c.by.y};
    s.drag(a, b, c.over);
}

// An optional last word that sets the flag.
void parseFlagWord(LineReader& in, Command& c, const char* word) {
    if (!in.more()) return;
    in.keyword(word);
    c.flag = true;
}

void parseTwice(LineReader& in, Command& c) { parseFlagWord(in, c, "twice"); }
void parseClose(LineReader& in, Command& c) { parseFlagWord(in, c, "close"); }

// Targets only the Settings app has: its rows, its bar and alert buttons. The line goes to
// the Settings app's process as written.
bool isSettingsTarget(const std::string& s) {
    // rfind() with position 0 can match only at the start, so it is a prefix test. Anything may
    // follow "row:" or "button:", but the two navbar names must match whole.
    return s.rfind("row:", 0) == 0 || s.rfind("button:", 0) == 0 || s == "navbar:right" || s == "navbar:back";
}

// This run function does nothing but fail. It is the run step of back, picker, alert and composer,
// and runTap calls it for Settings targets, so running such a line in this process always ends in
// the message.
void settingsAppOnly(Session&, const Command&) {
    fail("the Settings app is not in front (open com.apple.Preferences first)");
}

// The Settings app's own commands go to its process as written.
void parseSettingsLine(LineReader&, Command& c) { c.word = kSettingsTarget; }

void parsePicker(LineReader& in, Command& c) {
    in.keyword("select");
    c.number = in.number("the row");
    // The same test as for a library item: a negative, fractional or too large row is refused
    // while the script is read, before any line has run.
    if (c.number < 0 || c.number != std::floor(c.number) || c.number > kMaxItemNumber)
        in.fail("the row is a whole number from 0");
    c.word = kSettingsTarget;
}

void parseAlert(LineReader& in, Command& c) {
    // The title goes into c.path because c.word is taken by the marker for the Settings app.
    // parseComposer and the Settings form of parseTap use the two fields in the same way.
    c.path = in.next("the button's title");
    c.word = kSettingsTarget;
}

void parseComposer(LineReader& in, Command& c) {
    c.path = in.oneOf("send or cancel", {"send", "cancel"});
    c.word = kSettingsTarget;
}

// ---- the device before launch ------------------------------------------------------

void parseInstallApp(LineReader& in, Command& c) {
    c.word = in.next("the app");
    // c.word keeps the short name, and the table's run step looks the identifier up again. Since
    // unknown names stop here, that second lookup cannot come back empty.
    if (optionalAppIdentifier(c.word).empty())
        in.fail("unknown app " + shown(c.word) + " (package-manager, tweetbot, tweetings or twitter)");
}

void parseDevice(LineReader& in, Command& c) {
    c.word = in.oneOf("mail or text", {"mail", "text"});
    c.flag = in.oneOf("on or off", {"on", "off"}) == "on";
}

void parseLanguages(LineReader& in, Command& c) {
    while (in.more()) {
        c.words.push_back(in.next("a language code"));
        // An empty string from languageCodeProblem() means the code is accepted. A note, unlike a
        // problem, does not stop the line: notes from several codes are collected in c.note,
        // separated by "; ".
        if (std::string why = languageCodeProblem(c.words.back()); !why.empty()) in.fail(why);
        if (std::string note = languageCodeNote(c.words.back()); !note.empty())
            c.note += (c.note.empty() ? "" : "; ") + note;
    }
    // The loop does not run at all when the line has no codes, so the empty list has to be refused
    // here. The order of the codes is kept, as the first is the preferred one.
    if (c.words.empty()) in.fail("name at least one language code (en, it, ...)");
}

void parseSupport(LineReader& in, Command& c) {
    c.word = in.oneOf("remove or put", {"remove", "put"});
    c.name = in.next("the name in the support folder");
    // The name must stay relative to the support folder, so a leading slash and ".." are refused.
    // The search looks for two dots anywhere, which means a name like "a..b" is refused as well.
    if (c.name.empty() || c.name[0] == '/' || c.name.find("..") != std::string::npos)
        in.fail("bad name " + shown(c.name) + " (a name relative to the support folder)");
    // For "remove" the path stays empty. The table's run step passes on only the name and the
    // path, so the empty path is what distinguishes a removal from a replacement.
    if (c.word == "put") c.path = hostPath(in, "the file");
}

void parseTap(LineReader& in, Command& c) {
    if (in.more()) {
        // The target is read from a copy first. If it is a Settings target, copying the probe back
        // into the reader consumes the word; otherwise the reader has not moved and in.target()
        // reads the same word afresh.
        LineReader probe = in;
        std::string t = probe.next("the target");
        if (isSettingsTarget(t)) {
            in = probe;
            c.word = kSettingsTarget;
            c.path = t;
            return;
        }
    }
    c.from = in.target("the target");
    parseTwice(in, c);
}

void runTap(Session& s, const Command& c) {
    // settingsAppOnly() always throws, so a Settings target does not reach the touch code below,
    // where c.from was never filled in.
    if (c.word == kSettingsTarget) settingsAppOnly(s, c);
    CGPoint p = s.resolveTouch(c.from);
    s.tap(p);
    if (!c.flag) return;
    // Virtual time has to pass between the two taps. The second uses the point found for the
    // first, so it lands on the same spot even if the first tap moved the view.
    s.advance(0.1);
    s.tap(p);
}

void parseText(LineReader& in, Command& c) { c.word = in.next("the text"); }

void parseAccessibility(LineReader& in, Command& c) {
    c.word = in.oneOf("increment or decrement", {"increment", "decrement"});
    c.from = in.target("the element");
    // runAccessibility finds its element by c.from.name, read as a label, so any other kind of
    // target is refused while the script is read.
    if (c.from.kind != Target::Label) in.fail("name the element by its label (label:\"TEXT\")");
}

void runAccessibility(Session&, const Command& c) {
    UIView* element = hosts::labelledView(c.from.name);
    // Sends the element one of the two standard UIKit accessibility actions, the way VoiceOver
    // adjusts a value, so no touch is involved.
    msg<void>(element, c.word == "increment" ? "accessibilityIncrement" : "accessibilityDecrement");
}

void parseKey(LineReader& in, Command& c) {
    c.word = in.next("return or backspace");
    if (c.word != "return" && c.word != "backspace")
        in.fail("unknown key " + shown(c.word) + " (return or backspace)");
}

void runKey(Session&, const Command& c) {
    if (c.word == "return")
        focusedField()->returnKey();
    else
        focusedField()->deleteBackward();
}

// ---- buttons and system events ----------------------------------------------------

void parseGesture(LineReader& in, Command& c) {
    // The mode is optional. Without it c.word stays empty and runGesture passes the empty mode on
    // to the host.
    if (in.more()) c.word = in.oneOf("the mode", {"springboard", "application", "lockscreen"});
}

void runGesture(Session&, const Command& c) {
    // Covers both a missing list and an empty one, because the code below takes the entry at index
    // 0. Only that first listener gets the event.
    NSArray* names = LASharedActivator->availableListenerNames();
    if (!names || names->count() == 0) fail("no Activator listener is registered");
    auto* name = dynamic_cast<NSString*>(names->objectAtIndex(0));
    host().sendActivatorEvent(name ? name->str() : "", c.word);
}

// ---- the home screen --------------------------------------------------------------

void parseFolder(LineReader& in, Command& c) {
    c.word = in.next("the app identifier");
    c.flag = in.oneOf("in or out", {"in", "out"}) == "in";
}

void runFolder(Session&, const Command& c) {
    requireApp(c.word);
    c.flag ? host().moveIconIntoFolder(c.word) : host().moveIconOutOfFolder(c.word);
}

void parsePlace(LineReader& in, Command& c) {
    c.word = in.next("the app identifier");
    in.keyword("page");
    c.number = in.number("the page");
    // The pair is read as a point, so row and column travel in c.by: "2,3" puts row 2 in x and
    // column 3 in y, and runPlace passes them on in that order.
    c.by = in.point("the row and column");
    // One loop tests all three numbers. 0 and 100 are both allowed, and as fractions are refused,
    // the casts to int in runPlace lose nothing.
    for (double v : {c.number, c.by.x, c.by.y})
        if (v < 0 || v > 100 || v != std::floor(v))
            in.fail("the page, row and column are whole numbers from 0 to 100");
}

void runPlace(Session&, const Command& c) {
    requireApp(c.word);
    host().placeIcon(c.word, int(c.number), int(c.by.x), int(c.by.y));
}

void parsePrefsFile(LineReader& in, Command& c) {
    c.word = in.oneOf("write, set or readonly", {"write", "set", "readonly"});
    // Each form fills its own fields: write the path, set the name and value, readonly the flag.
    // runPrefsFile reads them by the same word, so a new form needs a branch in both functions.
    if (c.word == "write") {
        c.path = hostPath(in, "the file");
    } else if (c.word == "set") {
        c.name = in.next("the key");
        c.value = in.value("the value", false);
    } else {
        c.flag = in.oneOf("on or off", {"on", "off"}) == "on";
    }
}

void runPrefsFile(Session& s, const Command& c) {
    if (c.word == "write")
        s.writeRawPrefsFile(c.path);
    else if (c.word == "set")
        s.writeRawPref(c.name, c.value);
    else
        s.setPrefsReadOnly(c.flag);
}

void parseOnOff(LineReader& in, Command& c) { c.flag = in.oneOf("on or off", {"on", "off"}) == "on"; }

void parseApp(LineReader& in, Command& c) { c.word = in.next("the app identifier"); }

// ---- reading the state ------------------------------------------------------------

void parseDump(LineReader& in, Command& c) {
    // The option is recognised only in front of the names. Further along the line it would be
    // taken as a name. An empty list of names asks for everything.
    c.flag = in.accept("--presentation");
    while (in.more()) c.words.push_back(in.next("a name"));
}

// label:"TEXT" alone: the element is on screen; with .FIELD OP VALUE: a field of it as
// `dump accessibility` shows it (value, traits, frame).
void parseLabelledExpect(LineReader& in, Command& c, const std::string& subject) {
    if (c.flag) in.fail("--presentation does not apply to label: (its frame is the one on screen)");
    // "label:" takes six characters, so the opening quote is at index 6 and the text starts at 7.
    // In label:"OK".value the closing quote is found at 9, which gives the label OK and leaves
    // .value as the rest. The first quote after the opening one ends the label, and the size test
    // keeps the index in range.
    const size_t close = subject.size() > 7 && subject[6] == '"' ? subject.find('"', 7) : std::string::npos;
    if (close == std::string::npos)
        in.fail("bad element " + shown(subject) + " (write label:\"TEXT\" or label:\"TEXT\".FIELD)");
    c.from.kind = Target::Label;
    c.from.name = subject.substr(7, close - 7);
    std::string rest = subject.substr(close + 1);
    // What follows the closing quote must be nothing, or a dot with at least one character after
    // it. A lone dot and text stuck to the quote are both refused.
    if (!rest.empty() && (rest[0] != '.' || rest.size() == 1))
        in.fail("bad field " + shown(rest) + " after the label (write .value, .traits, .frame.x, ...)");
    if (!rest.empty()) c.field = rest.substr(1);
    // A label alone asks only whether the element is there. c.op stays empty, and checkLabelled
    // takes that as the sign to stop after finding it.
    if (!in.more() && c.field.empty()) return;
    if (c.field.empty())
        in.fail("name the field to compare: label:\"" + c.from.name + "\".value, .traits, .frame.x, ...");
    c.op = in.next("the comparison");
    c.value = in.value("the value");
}

void parseExpect(LineReader& in, Command& c) {
    c.flag = in.accept("--presentation");
    std::string subject = in.next("the name");
    if (subject.rfind("label:", 0) == 0) return parseLabelledExpect(in, c, subject);
    // The position where the name ends. If it equals the length of the subject there is no field;
    // otherwise the character there is skipped and the rest becomes c.field. An empty name, or
    // nothing after the separator, is refused below.
    size_t dot = nameLength(subject);
    bool hasField = dot < subject.size();
    c.name = subject.substr(0, dot);
    if (hasField) c.field = subject.substr(dot + 1);
    if (c.name.empty() || (hasField && c.field.empty()))
        in.fail("bad name " + shown(subject) + " (write NAME or NAME.FIELD)");
    c.op = in.next("the comparison");
    static const char* ops[] = {"==", "!=", "<", "<=", ">", ">=", "~="};
    // Checked while the script is read, so a mistyped comparison stops the script before it starts
    // rather than when this line is reached.
    if (std::none_of(std::begin(ops), std::end(ops), [&](const char* o) { return c.op == o; }))
        in.fail("unknown comparison " + shown(c.op) + " (==, !=, <, <=, >, >= or ~=)");
    c.value = in.value("the value");
}

// Anything that is not a text gives false instead of an exception, so a list with mixed entries
// can be searched. An empty part is found in every text.
bool contains(const Json& text, const std::string& part) {
    return text.is_string() && text.get_ref<const std::string&>().find(part) != std::string::npos;
}

// == and != compare values of any type. The other operators need fitting types, and a mismatch
// fails the run with the actual value instead of counting as "does not hold", so a wrong field
// name or type shows up as such.
bool holds(const Json& value, const std::string& op, const Json& want, const std::string& subject) {
    if (op == "==") return value == want;
    if (op == "!=") return value != want;
    if (op == "~=") {
        // The tolerance is absolute, whatever the size of the numbers: 0.305 matches 0.3, while
        // 0.32 does not.
        if (want.is_number() && value.is_number())
            return std::fabs(value.get<double>() - want.get<double>()) <= 0.01;
        if (want.is_string() && value.is_string()) return contains(value, want.get<std::string>());
        // One matching entry is enough, and the match is on part of the entry. An empty list gives
        // false, not a failure about types.
        if (want.is_string() && value.is_array())
            return std::any_of(value.begin(), value.end(),
                               [&](const Json& i) { return contains(i, want.get<std::string>()); });
        fail(subject + " is " + dumpJson(value) + ": ~= compares numbers, or finds a text in a text or list");
    }
    if (!value.is_number() || !want.is_number())
        fail(subject + " is " + dumpJson(value) + ": " + op + " compares numbers");
    double a = value.get<double>(), b = want.get<double>();
    return op == "<" ? a < b : op == "<=" ? a <= b : op == ">" ? a > b : a >= b;
}

}  // namespace

// This and checkLabelled stand outside the unnamed namespace, so other source files can link to
// them. A comparison that is false throws with both the wanted and the actual value; one that
// holds returns quietly.
void checkExpectation(const Command& c, const Json& value) {
    std::string subject = c.name + (c.field.empty() ? "" : "." + c.field);
    if (!holds(value, c.op, c.value, subject))
        fail(subject + " " + c.op + " " + dumpJson(c.value) + " does not hold: " + subject + " is " +
             dumpJson(value));
}

void checkLabelled(const Command& c, const Json& elements) {
    // The lookup comes before the test for an empty comparison on purpose: for a bare label it is
    // the whole check, so labelledElement() has to throw when no element has the label.
    const Json& element = hosts::labelledElement(elements, c.from.name);
    if (c.op.empty()) return;
    // c is const, so a copy is given the label's text as its name. The failure message then names
    // the element, which c.name does not for a label.
    Command named = c;
    named.name = c.from.text();
    checkExpectation(named, fieldOf(element, named.name, c.field));
}

namespace {

void runExpect(Session& s, const Command& c) {
    // The kind of c.from tells the two forms apart. parseLabelledExpect sets it to Label, and
    // parseExpect does not touch it for a plain name.
    if (c.from.kind == Target::Label) return checkLabelled(c, hosts::accessibilityJson());
    checkExpectation(c, s.value(c.name, c.field, c.flag));
}

void parseSnapshot(LineReader& in, Command& c) {
    c.path = in.next("the file name");
    // At least one character must come before the ending: "a.png" passes, ".png" does not. Testing
    // the size first also keeps size() - 4 from wrapping around. The comparison is case-sensitive.
    if (c.path.size() < 5 || c.path.compare(c.path.size() - 4, 4, ".png") != 0)
        in.fail("the file name must end in .png");
}

}  // namespace

const std::vector<CommandEntry>& commandTable() {
    using W = When;
    // The pref row takes a pointer into this string, so it must live as long as the table. Being
    // static and declared first, it is built before the table and destroyed after it.
    static const std::string prefUsage = "KEY " + valueForms(false, true);
    // Built once, on the first call, and then shared by reference. A row gives the name, the
    // arguments, the help line, when the command is allowed, the parse function and the run
    // function. The last two form a pair: the run step reads exactly the Command fields its parser
    // fills, so change them together.
    static const std::vector<CommandEntry> table = {
        {"profile", "iphone4|iphone4s|iphone5|iphone5s|ipod5|ipad3", "the device (default iphone5s)",
         W::Setup, parseProfile, [](Session& s, const Command& c) { s.setProfile(c.word); }},
        {"uninstall", "APP_ID", "the app is not on the device", W::Setup, parseApp,
         [](Session& s, const Command& c) { s.uninstall(c.word); }},
        {"library", "demo | folder PATH | file PATH",
         "the music library: the demo one, a music folder (read with its tags), or a Library.plist file",
         W::Setup, parseLibrary, [](Session& s, const Command& c) { s.setLibrary(c.word, c.path); }},
        {"install-app", "package-manager|tweetbot|tweetings|twitter",
         "installs an optional app with its icon and URL schemes (by default only the browser of these "
         "link handlers is on the device)",
         W::Setup, parseInstallApp,
         [](Session& s, const Command& c) { s.installApp(optionalAppIdentifier(c.word)); }},
        {"device", "mail on|off | text on|off",
         "whether the device has a mail account, and can send text messages", W::Setup, parseDevice,
         [](Session& s, const Command& c) { s.setDeviceAccount(c.word, c.flag); }},
        {"languages", "CODE ...", "the device's languages (\"AppleLanguages\"), the first preferred",
         W::Setup, parseLanguages, [](Session& s, const Command& c) { s.setLanguages(c.words); }},
        {"support", "remove NAME | put NAME FILE",
         "after the deliverables are installed, removes or replaces a file of Melodeck's support folder "
         "(NAME "
         "relative to it)",
         W::Setup, parseSupport, [](Session& s, const Command& c) { s.changeSupportFile(c.name, c.path); }},
        {"pref", prefUsage.c_str(), "writes the preferences file as the Settings app does", W::Anytime,
         parsePref, [](Session& s, const Command& c) { s.writePref(c.word, c.value); }},
        {"prefs-file", "write FILE | set KEY VALUE | readonly on|off",
         "as another program would: replaces the preferences file by FILE, or sets one key, with no lock and "
         "no "
         "\"checked\" stamp; readonly makes the preferences folder and file refuse every write",
         W::Anytime, parsePrefsFile, runPrefsFile},
        {"launch", "", "boots the home screen with Melodeck loaded", W::Setup, none,
         [](Session& s, const Command&) { s.launch(); }},
        {"wait", "SECONDS", "lets virtual time pass", W::Launched,
         [](LineReader& in, Command& c) { c.number = in.seconds("the seconds", kMaxWaitSeconds); },
         [](Session& s, const Command& c) { s.advance(c.number); }},
        {"play", "N | other \"TITLE\" \"ARTIST\" \"ALBUM\" SECONDS",
         "plays library item N (from 0) through the system player, the library as its queue; or another "
         "app plays a track of that length",
         W::Anytime, parsePlay, runPlay},
        {"pause", "", "pauses the system player", W::Anytime, none,
         [](Session&, const Command&) { player()->pause(); }},
        {"resume", "", "the system player plays on", W::Anytime, none,
         [](Session&, const Command&) { player()->play(); }},
        {"seek", "SECONDS | forward | backward | end | other SECONDS",
         "moves the system player to that time, or puts it in the seeking-forward or -backward state until "
         "\"seek end\"; \"other\" moves another app's track",
         W::Anytime, parseSeek, runSeek},
        {"skip", "next | previous",
         "the system player moves on to the next or back to the previous item of its queue", W::Anytime,
         parseSkip, runSkip},
        {"volume", "LEVEL | up | down",
         "the system player's volume, 0 to 1; up or down: the device's volume button, a sixteenth up or "
         "down, shown in the volume HUD (in the panel while it is up)",
         W::Anytime, parseVolume, runVolume},
        {"stop", "", "stops the system player and the other app", W::Anytime, none,
         [](Session&, const Command&) {
             player()->stop();
             // The system player is stopped in any case, but the other app only if it is playing,
             // so "stop" can be used without knowing which of the two is active.
             if (host().otherAppPlaying()) host().otherAppStop();
         }},
        {"finger", "[2] down TARGET | move TARGET | up | cancel",
         "the finger (or a second one, held at the same time), step by step; cancel: the system takes the "
         "touch away and its recognisers are cancelled",
         W::Launched, parseFinger, runFinger},
        {"drag", "TARGET by DX,DY | TARGET to TARGET [over SECONDS]",
         "press, move at 60 moves a second in a straight line, lift (0.3 s when no duration is given)",
         W::Launched, parseDrag, runDrag},
        {"swipe", "TARGET by DX,DY [over SECONDS]", "the same, for a flick", W::Launched, parseSwipe,
         runDrag},
        {"tap", "TARGET [twice] | row:\"TITLE\" | row:#N | button:\"TITLE\" | navbar:right | navbar:back",
         "press and lift 0.05 s later; twice: again 0.1 s after; in the Settings app in front: the row with "
         "that "
         "shown title (first match; scrolled into view first; a switch row toggles its switch, a text row "
         "focuses "
         "its field) or at index N of the dumped rows (group rows included); a bar, alert or composer button "
         "with that title; the navigation bar's right button (also an image-only one) or back button",
         W::Launched, parseTap, runTap},
        {"accessibility", "increment|decrement label:\"TEXT\"",
         "what a screen reader's swipe up or down does to the adjustable element with that label (the ring "
         "seeks 15 s)",
         W::Launched, parseAccessibility, runAccessibility},
        {"type", "\"TEXT\"", "types into the focused text field", W::Launched, parseText,
         [](Session&, const Command& c) { focusedField()->insertText(c.word); }},
        {"key", "return|backspace", "a key of the focused text field's keyboard", W::Launched, parseKey,
         runKey},
        {"back", "", "the Settings app in front: its navigation bar's back button", W::Launched,
         parseSettingsLine, settingsAppOnly},
        {"picker", "select N",
         "the Settings app in front: the picker showing stops on row N (its delegate is told)", W::Launched,
         parsePicker, settingsAppOnly},
        {"alert", "\"BUTTON\"", "the Settings app in front: taps the open alert's button with that title",
         W::Launched, parseAlert, settingsAppOnly},
        {"composer", "send|cancel",
         "the Settings app in front: finishes the mail, message or share sheet in front", W::Launched,
         parseComposer, settingsAppOnly},
        {"home", "[twice]", "the home button", W::Launched, parseTwice,
         [](Session&, const Command& c) { c.flag ? host().pressHomeTwice() : host().pressHome(); }},
        {"lock", "", "the sleep button: display off, lock screen", W::Launched, none,
         [](Session&, const Command&) { host().lock(); }},
        {"unlock", "", "unlocks the device", W::Launched, none,
         [](Session&, const Command&) { host().unlock(); }},
        {"notification-centre", "[close]", "opens the notification centre; close: swipes it away",
         W::Launched, parseClose,
         [](Session&, const Command& c) {
             c.flag ? host().closeNotificationCenter() : host().openNotificationCenter();
         }},
        {"control-centre", "[close]", "opens the control centre; close: swipes it away", W::Launched,
         parseClose,
         [](Session&, const Command& c) {
             c.flag ? host().closeControlCenter() : host().openControlCenter();
         }},
        {"system-banner", "", "an incoming notification banner", W::Launched, none,
         [](Session&, const Command&) { host().showSystemBanner(); }},
        {"gesture", "[springboard|application|lockscreen]",
         "the Activator event for Melodeck's listener (default: the mode the device is in)", W::Launched,
         parseGesture, runGesture},
        {"folder", "APP_ID in|out", "moves the app's icon into the first folder, or out of it", W::Anytime,
         parseFolder, runFolder},
        {"place", "APP_ID page N ROW,COLUMN",
         "puts the app's icon on page N (from 0) at that row and column of its grid, out of the dock or a "
         "folder",
         W::Anytime, parsePlace, runPlace},
        {"editing", "on|off", "the home screen's editing mode", W::Anytime, parseOnOff,
         [](Session&, const Command& c) { host().setEditing(c.flag); }},
        {"rebuild-icons", "", "the home screen rebuilds its icon views", W::Launched, none,
         [](Session&, const Command&) { host().rebuildIconViews(); }},
        {"open", "APP_ID",
         "opens the app; com.apple.Preferences starts the Settings app's process if needed "
         "and brings it to the front (home brings the home screen back while it keeps running)",
         W::Launched, parseApp,
         [](Session&, const Command& c) {
             // The check comes first so that a mistyped identifier fails with the list of
             // installed apps, before the host is asked to open anything.
             requireApp(c.word);
             host().openApp(c.word);
         }},
        {"go-home", "", "back to the home screen from an app", W::Launched, none,
         [](Session&, const Command&) { host().goHome(); }},
        {"dump", "[--presentation] [NAME ...]",
         "prints {\"t\":seconds,\"NAME\":value,...} on one line; no names: everything; --presentation: views "
         "with the frame and alpha on screen at this instant (during an animation: interpolated), the "
         "model's "
         "beside them as modelFrame and modelAlpha",
         W::Launched, parseDump,
         [](Session& s, const Command& c) {
             // std::endl also flushes, so each dump is written out at once and is not lost in the
             // buffer if a later line ends the run.
             s.out() << dumpJson(s.dump({c.words, true, c.flag})) << std::endl;
         }},
        {"expect", "[--presentation] NAME[.FIELD] ==|!=|<|<=|>|>=|~= VALUE | label:\"TEXT\"[.FIELD OP VALUE]",
         "fails the run unless the dumped value holds; FIELD is frame.x, frame.y, frame.w, frame.h, alpha, "
         "hidden, cornerRadius, tint.a, count, a list index, a member, ...; VALUE true, false, null, a "
         "number or \"text\"; ~= is within 0.01 for numbers and \"contains\" for texts and lists of texts; "
         "label: the element with that accessibility label is on screen in the app in front, and its value, "
         "traits or frame (as dump accessibility shows them) hold",
         W::Launched, parseExpect, runExpect},
        {"snapshot", "FILE.png", "writes a picture of the screen (under --out, if given)", W::Launched,
         parseSnapshot,
         [](Session& s, const Command& c) {
             // A picture that cannot be written fails the run. The message shows the path from
             // snapshotPath(), not only the name the script gave.
             if (!s.snapshot(c.path)) fail("cannot write " + s.snapshotPath(c.path));
         }},
    };
    return table;
}

}  // namespace sim
