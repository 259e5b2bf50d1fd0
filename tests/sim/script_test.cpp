// The script language: what a line means, and what is wrong with a bad one.
#include "device/sim/Script.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include "device/sim/Json.h"
#include "device/sim/Progress.h"
#include "device/sim/Window.h"
#include "platform/foundation/DeviceLayerOnly.h"

#include <fstream>
#include <random>
#include <sstream>

namespace {

using sim::Command;
using sim::parseLine;
using sim::parseScript;
using sim::ScriptError;
using sim::Target;

// The one variable c is overwritten by successive parseLine calls, so the checks after an
// assignment see that line's command alone. The second argument is the line number, and it comes
// back in c.line.
TEST(ScriptTest, LinesMeanWhatTheySay) {
    Command c = parseLine("drag icon:com.apple.Music by 0,-150 over 0.6", 3);
    EXPECT_TRUE(c.is("drag"));
    EXPECT_EQ(c.line, 3);
    EXPECT_EQ(c.from.kind, Target::Icon);
    EXPECT_EQ(c.from.name, "com.apple.Music");
    EXPECT_EQ(c.by.y, -150);
    EXPECT_DOUBLE_EQ(c.over, 0.6);

    // With "to" the end point goes into c.to and toTarget is set, whereas "by" above filled the
    // offset c.by. Leaving out "over" gives the duration 0.3.
    c = parseLine("drag view:music to 160,40", 1);
    EXPECT_TRUE(c.toTarget);
    EXPECT_EQ(c.from.kind, Target::View);
    EXPECT_EQ(c.to.kind, Target::At);
    EXPECT_EQ(c.to.at.x, 160);
    EXPECT_DOUBLE_EQ(c.over, 0.3) << "the default duration";

    // A # that starts a word begins a comment. The comment and the blanks before it are cut from
    // text, while the # in "row:#3" further down stays because it follows other characters of its
    // word.
    c = parseLine("tap 10.5,20 twice   # the artwork", 1);
    EXPECT_TRUE(c.is("tap"));
    EXPECT_TRUE(c.flag);
    EXPECT_EQ(c.from.at.x, 10.5);
    EXPECT_EQ(c.text, "tap 10.5,20 twice") << "the comment is not part of the line";
    EXPECT_EQ(parseLine("tap row:#3  # the designer", 1).text, "tap row:#3") << "a # inside a word stays";

    // Without the C++ escapes the line reads: play other "Song \"One\"" "The Band" "Album # 2" 30.
    // The three quoted texts become c.words with their quotes removed and \" turned into a plain
    // quote, and the last word becomes c.number.
    c = parseLine("play other \"Song \\\"One\\\"\" \"The Band\" \"Album # 2\" 30", 1);
    EXPECT_TRUE(c.is("play"));
    EXPECT_EQ(c.word, "other");
    ASSERT_EQ(c.words.size(), 3u);
    EXPECT_EQ(c.words[0], "Song \"One\"");
    EXPECT_EQ(c.words[2], "Album # 2") << "a # inside a text is no comment";
    EXPECT_EQ(c.number, 30);

    // The name ends at the first dot and the rest is the field, further dots included: art.frame.x
    // gives "art" and "frame.x".
    c = parseLine("expect art.frame.x ~= 53.33", 1);
    EXPECT_EQ(c.name, "art");
    EXPECT_EQ(c.field, "frame.x");
    EXPECT_EQ(c.op, "~=");
    EXPECT_EQ(c.value, 53.33);

    struct Pref {
        const char* line;
        sim::Json value;
    };
    for (const Pref& p : {Pref{"pref enable true", true}, Pref{"pref blur \"dark\"", "dark"},
                          Pref{"pref size 2.5", 2.5}, Pref{"pref count 3", 3}}) {
        c = parseLine(p.line, 1);
        EXPECT_TRUE(c.is("pref")) << p.line;
        EXPECT_EQ(c.value, p.value) << p.line;
        // The type needs a check of its own because JSON numbers compare by value: 3 and 3.0 are
        // equal, so a count read as a floating-point number would pass the line above.
        EXPECT_EQ(c.value.type(), p.value.type()) << p.line;
    }
    EXPECT_EQ(parseLine("gesture", 1).word, "") << "the device's own mode";
    EXPECT_EQ(parseLine("gesture lockscreen", 1).word, "lockscreen");
    EXPECT_EQ(parseLine("dump isShow art", 1).words.size(), 2u);
    EXPECT_TRUE(parseLine("folder com.apple.Music in", 1).flag);

    EXPECT_EQ(parseLine("volume up", 1).word, "up");
    EXPECT_EQ(parseLine("volume down", 1).word, "down");
    // The command has two forms that fill different members: a button name goes into word, a level
    // into number. An empty word is what tells a level from a press.
    c = parseLine("volume 0.25", 1);
    EXPECT_EQ(c.word, "") << "a level is no button";
    EXPECT_EQ(c.number, 0.25);

    // The quotes hold the label together, so its comma and spaces belong to the name. What follows
    // the closing quote is read as the field and then the comparison.
    c = parseLine("expect label:\"Jump, Big Band\".traits ~= \"selected\"", 1);
    EXPECT_EQ(c.from.kind, Target::Label);
    EXPECT_EQ(c.from.name, "Jump, Big Band");
    EXPECT_EQ(c.field, "traits");
    EXPECT_EQ(c.op, "~=");
    c = parseLine("expect label:\"v1.2 notes\"", 1);
    EXPECT_EQ(c.from.name, "v1.2 notes") << "a dot inside the label is part of it";
    EXPECT_EQ(c.field, "");
    EXPECT_EQ(c.op, "") << "on screen is all it asks";
}

// A case passes only if parseLine throws a ScriptError that carries the line number handed in and
// a message containing the expected words. An exception of another type is not caught here and
// fails the test.
TEST(ScriptTest, BadLinesNameTheirProblem) {
    struct Case {
        const char* line;
        // Matched as a part of the message, so the message may say more around it.
        const char* says;
    };
    // Some cases differ from a valid line by one detail. "languages en-gb" fails on its lower-case
    // region where en-GB is accepted, and "wait 1e999" is a well-formed number too large for a
    // double. null is refused as a preference value but offered as a value to compare with, so the
    // two lists in the messages differ.
    const Case cases[] = {
        {"jump 10,10", "unknown command \"jump\""},
        {"wait soon", "bad number \"soon\""},
        {"wait -1", "must not be negative"},
        {"wait 1e999", "bad number"},
        {"tap 10;20", "bad point \"10;20\""},
        {"tap 10,x", "bad number in \"10,x\""},
        {"tap icon:", "names nothing"},
        {"tap", "the target is missing"},
        {"tap 1,1 thrice", "expected \"twice\""},
        {"drag 1,1 over 2", "expected by or to, not \"over\""},
        {"drag 1,1 by 5,5 over", "the duration is missing"},
        {"swipe 1,1 to 2,2", "expected \"by\""},
        {"profile iphone9", "unknown profile \"iphone9\""},
        {"library cloud", "unknown library \"cloud\""},
        {"pref enable yes", "bad value \"yes\""},
        {"expect isShow = true", "unknown comparison \"=\""},
        {"expect .x == 1", "bad name"},
        {"expect isShow ==", "the value is missing"},
        {"snapshot home.jpg", "must end in .png"},
        {"type \"open", "unterminated text"},
        {"key escape", "unknown key \"escape\""},
        {"play 1.5", "whole number"},
        {"play other \"a\" \"b\" \"c\" 0", "above 0 seconds"},
        {"home now", "expected \"twice\""},
        {"gesture sideways", "expected springboard, application or lockscreen, not \"sideways\""},
        {"editing maybe", "expected on or off"},
        {"launch now", "unexpected \"now\""},
        {"finger sideways", "expected down, move, up or cancel"},
        {"finger 3 down 1,1", "expected down, move, up or cancel, not \"3\""},
        {"seek soon", "bad number \"soon\""},
        {"seek other", "the seconds is missing"},
        {"place com.apple.Music page 1 1.5,2", "whole numbers"},
        {"place com.apple.Music 1 1,2", "expected \"page\""},
        {"prefs-file readonly maybe", "expected on or off"},
        {"prefs-file erase", "expected write, set or readonly"},
        {"pref enable yes", "(write true, false, a number or \"text\")"},
        {"pref enable null", "bad value \"null\" (write true, false, a number or \"text\")"},
        {"prefs-file set enable null", "(write true, false, a number or \"text\")"},
        {"expect isShow == yes", "(write true, false, null, a number or \"text\")"},
        {"languages english", "bad language code \"english\""},
        {"languages en_GB", "bad language code \"en_GB\""},
        {"languages en-gb", "bad language code"},
        {"languages x", "bad language code"},
        {"languages en-", "bad language code"},
        {"languages zh-hans", "bad language code"},
        {"languages zh-Hans-", "bad language code"},
        {"languages es-4190", "bad language code"},
        {"prefs-file write /nonexistent", "\"/nonexistent\" is not a readable file"},
        {"volume loud", "expected up, down or a level from 0 to 1, not \"loud\""},
        {"volume 1.5", "the volume is a level from 0 to 1"},
        {"volume -0.1", "the volume is a level from 0 to 1"},
        {"volume", "up, down or the level is missing"},
        {"volume up 2", "unexpected \"2\""},
        {"expect label:Play", "bad element \"label:Play\""},
        {"expect label:\"Play\"x == 1", "bad field \"x\""},
        {"expect label:\"Play\" == 1", "name the field to compare"},
        {"expect label:\"Play\".value ==", "the value is missing"},
        {"expect --presentation label:\"Play\"", "--presentation does not apply"},
    };
    for (const Case& c : cases) {
        try {
            parseLine(c.line, 7);
            // Reached only if nothing was thrown. ADD_FAILURE records the failure and goes on, so
            // one accepted line does not hide the cases after it.
            ADD_FAILURE() << "accepted: " << c.line;
        } catch (const ScriptError& e) {
            EXPECT_EQ(e.line, 7) << c.line;
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
                << c.line << " → " << e.what() << " (wanted: " << c.says << ")";
        }
    }
}

// The value forms of a preference are one list: the parser reads them, --help and the
// README write the same.
TEST(ScriptTest, ThePreferencesValueFormsAreOneList) {
    // The two calls give two notations: this one the compact usage form without null, the (true,
    // false) one the prose form with null.
    const std::string forms = sim::valueForms(false, true);
    EXPECT_EQ(forms, "true|false|NUMBER|\"TEXT\"");
    EXPECT_EQ(sim::valueForms(true, false), "true, false, null, a number or \"text\"");
    EXPECT_EQ(std::string(sim::findCommand("pref")->usage), "KEY " + forms);
    // The path starts at the source directory, so the test does not depend on where it is run. If
    // the file cannot be opened, text stays empty and the search below fails.
    std::ifstream readme(std::string(MELODECK_SOURCE_DIR) + "/device/sim/README.md");
    std::string text{std::istreambuf_iterator<char>(readme), std::istreambuf_iterator<char>()};
    std::string row = "`pref KEY " + forms + "`";
    // A bar inside a Markdown table cell must be written \|, so the expected row gets a backslash
    // before each bar. The insertion moves the bar one place on, so the search resumes two places
    // on: the first bar, at 14, moves to 15 and the next search starts at 16. Resuming at 15 would
    // find the same bar again and never end.
    for (size_t at = row.find('|'); at != std::string::npos; at = row.find('|', at + 2)) row.insert(at, "\\");
    EXPECT_NE(text.find(row), std::string::npos) << "the README writes " << row;
    for (const char* line : {"pref enable true", "pref enable false", "pref tint \"red\"", "pref blur 2060"})
        EXPECT_NO_THROW(parseLine(line, 1)) << line;
}

// Language codes have the shape the phone stores; one ISO does not know is taken with a note.
TEST(ScriptTest, LanguageCodesAreCheckedAndAnUnknownOneNoted) {
    for (const char* line :
         {"languages en", "languages en-GB zh-Hans es-419 zh-Hant-TW", "languages pt-BR it"})
        EXPECT_TRUE(parseLine(line, 1).note.empty()) << line;
    // An unknown code is no error: parseLine returns normally, keeps xx in its place in words and
    // only fills in note.
    Command c = parseLine("languages xx en", 1);
    EXPECT_EQ(c.words, (std::vector<std::string>{"xx", "en"}));
    EXPECT_NE(c.note.find("\"xx\" is well-formed, but ISO knows no language xx"), std::string::npos)
        << c.note;
    // The region is looked up apart from the language: en is known here, and the note is about QQ
    // alone.
    EXPECT_NE(parseLine("languages en-QQ", 1).note.find("region QQ"), std::string::npos);
}

// On a terminal one line redrawn in place: the step, then the simulated time of its wait;
// elsewhere nothing at all.
TEST(ScriptTest, ProgressShowsOnATerminalOnly) {
    for (bool terminal : {true, false}) {
        std::ostringstream out;
        {
            // The inner block ends p's life before out is read, so anything its destructor wrote
            // would show up in the comparison too.
            sim::Progress p(out, terminal);
            p.step(3, 80, "tap row:\"" + std::string(100, 'x') + "\"");
            p.wait(12, 30);
            p.clear();
        }
        if (!terminal) {
            EXPECT_EQ(out.str(), "");
            continue;
        }
        // The line is cut to 70 characters: 16 for the part up to and including the opening quote,
        // 51 of the 100 x's and 3 for the dots. The closing quote falls away with the rest.
        const std::string step = "[3/80] tap row:\"" + std::string(70 - 3 - 16, 'x') + "...";
        // \r returns to the start of the line and \033[K erases to its end, so a shorter text
        // leaves nothing of a longer one behind. The three calls write this sequence three times,
        // the last time with no text after it. No newline is written, which keeps it all on one
        // line.
        EXPECT_EQ(out.str(), "\r\033[K" + step + "\r\033[K[3/80] wait: 12 of 30 s (simulated)\r\033[K");
    }
}

// parseScript sees the whole text, so it can refuse a line that is valid by itself but stands on
// the wrong side of launch.
TEST(ScriptTest, ScriptsCheckTheOrderOfLaunch) {
    struct Case {
        const char* script;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"pref enable true\n\n# tap first\ntap 1,1\nlaunch\n", 4, "needs the device launched"},
        {"launch\nprofile iphone4\n", 2, "must come before launch"},
        {"launch\nwait 1\nlaunch\n", 3, "launched already"},
        {"profile ipad3\nlaunch\nwait 1\nwait x\n", 4, "bad number"},
    };
    for (const Case& c : cases) {
        try {
            parseScript(c.script);
            ADD_FAILURE() << "accepted: " << c.script;
        } catch (const ScriptError& e) {
            EXPECT_EQ(e.line, c.line) << c.script;
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.script << " → " << e.what();
        }
    }
    // Six lines give five commands, as the comment yields none. The last command, at index 4,
    // still carries its line in the text, 6.
    auto ok = parseScript(
        "# a comment\nprofile iphone4\nuninstall com.apple.Music\nlibrary demo\nlaunch\nwait 1\n");
    ASSERT_EQ(ok.size(), 5u);
    EXPECT_EQ(ok[4].line, 6);
}

TEST(ScriptTest, JsonRoundTripsExactly) {
    const char* text =
        R"({"t":1.5,"art":{"frame":[53.33,11,213.33,213.33],"hidden":false,"text":null},)"
        R"("songList":["A \"quoted\" title","\u00e8","\ud83c\udfb5"],"elapsed":1234.5678,"big":0.1})";
    auto j = sim::parseJson(text);
    // An ASSERT, because the checks below dereference j.
    ASSERT_TRUE(j);
    EXPECT_EQ((*j)["art"]["frame"][2], 213.33);
    EXPECT_EQ((*j)["songList"][1], "\xc3\xa8");
    EXPECT_EQ((*j)["songList"][2], "\xf0\x9f\x8e\xb5") << "a surrogate pair is one character";
    std::string again = sim::dumpJson(*j);
    EXPECT_NE(again.find("1234.5678"), std::string::npos) << again;
    // Sorted members would put "art" before "t", so finding "t" directly before "art" proves that
    // the order of the text was kept.
    EXPECT_NE(again.find("\"t\":1.5,\"art\""), std::string::npos) << "members keep their order: " << again;
    EXPECT_EQ(sim::parseJson(again), j);
    // Compared for exact equality, so the dump has to write enough digits to read back as the very
    // same double.
    for (double v : {1234.5678, 0.1, 1e-7, 290.6666666666667, 123456789.123})
        EXPECT_EQ(sim::parseJson(sim::dumpJson(sim::jsonNumber(v)))->get<double>(), v);
    // A whole number is written without a decimal point. JSON has no form for NaN, so the next
    // line expects null.
    EXPECT_EQ(sim::dumpJson(sim::jsonNumber(320)), "320");
    EXPECT_EQ(sim::dumpJson(sim::jsonNumber(NAN)), "null");
    // Neither 0xC0 nor 0xAF can stand here in UTF-8. Each of the two bytes is replaced by U+FFFD,
    // which is the three bytes EF BF BD.
    EXPECT_EQ(sim::dumpJson("bad \xc0\xaf byte"), "\"bad \xef\xbf\xbd\xef\xbf\xbd byte\"")
        << "a dump of text that is not UTF-8 does not fail";
}

TEST(ScriptTest, JsonRefusesWhatIsNotJson) {
    // Among these are things a lenient reader might let through: a trailing comma, a leading zero,
    // a second value after the first, a raw tab inside a string, and a high surrogate with no low
    // one after it.
    for (const char* bad : {"{", "[1,]", "{\"a\" 1}", "tru", "\"open", "1 2", "0x10", "-infinity", "01", "1.",
                            "NaN", "\"\\uD800\\u0041\"", "\"\\uD800\"", "\"tab\there\"", "{\"a\":1,}", "'a'"})
        EXPECT_FALSE(sim::parseJson(bad)) << bad;
}

// Every input of the window is the script line a replay runs; the line reads back as a
// command of the table.
TEST(ScriptTest, WindowInputsAreScriptLines) {
    // SDL_Event is a union, so the position has to go into the member that matches the type:
    // motion for a move, button for a press or release. For a move the button argument is unused.
    auto mouse = [](Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x, e.motion.y = y;
        } else {
            e.button.button = button, e.button.x = x, e.button.y = y;
        }
        return e;
    };
    auto key = [](SDL_Keycode k, Uint16 mod = 0) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        e.key.keysym.mod = mod;
        return e;
    };
    auto text = [](const char* t) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // The event holds its text in an array of fixed size. snprintf cuts a longer text to fit
        // and ends it with a zero.
        std::snprintf(e.text.text, sizeof e.text.text, "%s", t);
        return e;
    };
    sim::WindowState up, down, field, shown;
    down.fingerDown = true;
    field.textField = true;
    // With all of these on, the toggle keys must give the opposite command: F3 unlocks, F4 closes,
    // F8 pauses and F9 turns editing off. Two snapshots so far make the next file melodeck-3.png.
    shown.locked = shown.notificationCentre = shown.controlCentre = shown.editing = shown.playing = true;
    shown.snapshots = 2;
    sim::WindowState paused;
    // Has an item but is not playing, so F8 resumes it. The same key gives "play 0" in the state
    // without an item.
    paused.hasItem = true;
    // A 320 × 568 screen at zoom 2, the hint line below it.
    sim::WindowState onScreen, dragging;
    // These sizes are in window pixels: 320 × 2 = 640 and 568 × 2 = 1136.
    onScreen.width = dragging.width = 640, onScreen.height = dragging.height = 1136;
    dragging.fingerDown = true;
    struct Case {
        SDL_Event e;
        sim::WindowState s;
        double zoom;
        const char* line;
    };
    // Positions are divided by the zoom: 30,41 at zoom 2 is 15,20.5. A press below the screen, at
    // y 1140 of 1136, gives nothing, but a drag that leaves it is held at the last pixel: x 900
    // becomes 639, which is 319.5, and y 1500 becomes 1135, which is 567.5. A release outside
    // still gives "finger up", so the touch ends. Moves count only with the finger down, and typed
    // text only in a text field.
    const Case cases[] = {
        {mouse(SDL_MOUSEBUTTONDOWN, 30, 41), up, 2, "finger down 15,20.5"},
        {mouse(SDL_MOUSEBUTTONDOWN, 30, 41), down, 1, ""},
        {mouse(SDL_MOUSEMOTION, 7, 9), down, 1, "finger move 7,9"},
        {mouse(SDL_MOUSEMOTION, 7, 9), up, 1, ""},
        {mouse(SDL_MOUSEBUTTONUP, 7, 9), down, 1, "finger up"},
        {mouse(SDL_MOUSEBUTTONUP, 7, 9, SDL_BUTTON_RIGHT), down, 1, ""},
        {mouse(SDL_MOUSEBUTTONDOWN, 7, 9, SDL_BUTTON_RIGHT), up, 1, "home"},
        {mouse(SDL_MOUSEBUTTONDOWN, 7, 9, SDL_BUTTON_RIGHT), down, 1, ""},
        {mouse(SDL_MOUSEBUTTONDOWN, 7, 9, SDL_BUTTON_MIDDLE), up, 1, ""},
        {mouse(SDL_MOUSEBUTTONDOWN, 100, 1140), onScreen, 2, ""},
        {mouse(SDL_MOUSEBUTTONDOWN, 100, 1135), onScreen, 2, "finger down 50,567.5"},
        {mouse(SDL_MOUSEMOTION, -30, 1500), dragging, 2, "finger move 0,567.5"},
        {mouse(SDL_MOUSEMOTION, 900, -4), dragging, 2, "finger move 319.5,0"},
        {mouse(SDL_MOUSEMOTION, 301, 3), dragging, 1.5, "finger move 200.66666666666666,2"},
        {mouse(SDL_MOUSEBUTTONUP, 900, 1500), dragging, 2, "finger up"},
        {text("say \"hi\" \\ # now"), field, 1, "type \"say \\\"hi\\\" \\\\ # now\""},
        {text("x"), up, 1, ""},
        {key(SDLK_RETURN), field, 1, "key return"},
        {key(SDLK_BACKSPACE), field, 1, "key backspace"},
        {key(SDLK_RETURN), up, 1, ""},
        {key(SDLK_F1), up, 1, "home"},
        {key(SDLK_h, KMOD_LCTRL), up, 1, "home"},
        {key(SDLK_F2), up, 1, "home twice"},
        {key(SDLK_F3), up, 1, "lock"},
        {key(SDLK_F3), shown, 1, "unlock"},
        {key(SDLK_F4), up, 1, "notification-centre"},
        {key(SDLK_F4), shown, 1, "notification-centre close"},
        {key(SDLK_c, KMOD_RCTRL), up, 1, "control-centre"},
        {key(SDLK_F5), shown, 1, "control-centre close"},
        {key(SDLK_F6), up, 1, "system-banner"},
        {key(SDLK_F7), up, 1, "gesture"},
        {key(SDLK_F8), up, 1, "play 0"},
        {key(SDLK_F8), paused, 1, "resume"},
        {key(SDLK_F8), shown, 1, "pause"},
        {key(SDLK_F9), up, 1, "editing on"},
        {key(SDLK_F9), shown, 1, "editing off"},
        {key(SDLK_F12), shown, 1, "snapshot melodeck-3.png"},
        {key(SDLK_F10), up, 1, "volume down"},
        {key(SDLK_j, KMOD_LCTRL), up, 1, "volume down"},
        {key(SDLK_F11), shown, 1, "volume up"},
        {key(SDLK_u, KMOD_LCTRL), field, 1, "volume up"},
        {key(SDLK_u), field, 1, ""},
        {key(SDLK_a), up, 1, ""},
    };
    for (const Case& c : cases) {
        std::string line = sim::inputLine(c.e, c.s, c.zoom);
        EXPECT_EQ(line, c.line);
        // An empty line means that the event stands for no command, so only the others are read
        // back by the parser.
        if (!line.empty()) {
            EXPECT_NO_THROW(parseLine(line, 1)) << line;
        }
    }
    // The quotes and the backslash are escaped on the way out and restored on the way in, and the
    // # inside the quotes does not start a comment.
    EXPECT_EQ(parseLine(sim::inputLine(text("say \"hi\" \\ # now"), field, 1), 1).word,
              "say \"hi\" \\ # now");
}

// A recorded wait, replayed from the same instant, ends exactly where the session was: it is
// written so that it reads back as the same number.
TEST(ScriptTest, RecordedWaitsLandExactly) {
    // The fixed seed gives the same pairs on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> time(0, 3600);
    for (int i = 0; i < 20000; ++i) {
        // The divisor runs from 1 to 1000, so the start times cover several magnitudes: up to 3600
        // at first, below 3.6 when i % 1000 is 999. The wait added is at most about 514 seconds.
        // Small and large starts round differently when the wait is added.
        double from = time(rng) / (1 + i % 1000), to = from + time(rng) / 7;
        // The difference goes through text and back, as a recorded wait does. A digit lost in
        // scriptNumber could move the sum below off the recorded end.
        double wait = sim::parseLine("wait " + sim::scriptNumber(to - from), 1).number;
        // Exact equality is meant here, not a tolerance. hexfloat prints the doubles without
        // rounding, so a failing pair can be copied from the message.
        EXPECT_EQ(from + wait, to) << std::hexfloat << from << " " << to;
    }
}

}  // namespace
