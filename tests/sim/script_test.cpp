// The script language: what a line means, and what is wrong with a bad one.
#include "device/sim/Script.h"

#include <gtest/gtest.h>

#include "device/sim/Json.h"

namespace {

using sim::Command;
using sim::parseLine;
using sim::parseScript;
using sim::ScriptError;
using sim::Target;

TEST(ScriptTest, LinesMeanWhatTheySay) {
    Command c = parseLine("drag icon:com.apple.Music by 0,-150 over 0.6", 3);
    EXPECT_TRUE(c.is("drag"));
    EXPECT_EQ(c.line, 3);
    EXPECT_EQ(c.from.kind, Target::Icon);
    EXPECT_EQ(c.from.name, "com.apple.Music");
    EXPECT_EQ(c.by.y, -150);
    EXPECT_DOUBLE_EQ(c.over, 0.6);

    c = parseLine("drag view:music to 160,40", 1);
    EXPECT_TRUE(c.toTarget);
    EXPECT_EQ(c.from.kind, Target::View);
    EXPECT_EQ(c.to.kind, Target::At);
    EXPECT_EQ(c.to.at.x, 160);
    EXPECT_DOUBLE_EQ(c.over, 0.3) << "the default duration";

    c = parseLine("tap 10.5,20 twice   # the artwork", 1);
    EXPECT_TRUE(c.is("tap"));
    EXPECT_TRUE(c.flag);
    EXPECT_EQ(c.from.at.x, 10.5);
    EXPECT_EQ(c.text, "tap 10.5,20 twice") << "the comment is not part of the line";

    c = parseLine("play other \"Song \\\"One\\\"\" \"The Band\" \"Album # 2\" 30", 1);
    EXPECT_TRUE(c.is("play"));
    EXPECT_EQ(c.word, "other");
    ASSERT_EQ(c.words.size(), 3u);
    EXPECT_EQ(c.words[0], "Song \"One\"");
    EXPECT_EQ(c.words[2], "Album # 2") << "a # inside a text is no comment";
    EXPECT_EQ(c.number, 30);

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
        EXPECT_EQ(c.value.type(), p.value.type()) << p.line;
    }
    EXPECT_EQ(parseLine("gesture", 1).word, "") << "the device's own mode";
    EXPECT_EQ(parseLine("gesture lockscreen", 1).word, "lockscreen");
    EXPECT_EQ(parseLine("dump isShow art", 1).words.size(), 2u);
    EXPECT_TRUE(parseLine("folder com.apple.Music in", 1).flag);
}

TEST(ScriptTest, BadLinesNameTheirProblem) {
    struct Case {
        const char* line;
        const char* says;
    };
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
    };
    for (const Case& c : cases) {
        try {
            parseLine(c.line, 7);
            ADD_FAILURE() << "accepted: " << c.line;
        } catch (const ScriptError& e) {
            EXPECT_EQ(e.line, 7) << c.line;
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
                << c.line << " → " << e.what() << " (wanted: " << c.says << ")";
        }
    }
}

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
    ASSERT_TRUE(j);
    EXPECT_EQ((*j)["art"]["frame"][2], 213.33);
    EXPECT_EQ((*j)["songList"][1], "\xc3\xa8");
    EXPECT_EQ((*j)["songList"][2], "\xf0\x9f\x8e\xb5") << "a surrogate pair is one character";
    std::string again = sim::dumpJson(*j);
    EXPECT_NE(again.find("1234.5678"), std::string::npos) << again;
    EXPECT_NE(again.find("\"t\":1.5,\"art\""), std::string::npos) << "members keep their order: " << again;
    EXPECT_EQ(sim::parseJson(again), j);
    for (double v : {1234.5678, 0.1, 1e-7, 290.6666666666667, 123456789.123})
        EXPECT_EQ(sim::parseJson(sim::dumpJson(sim::jsonNumber(v)))->get<double>(), v);
    EXPECT_EQ(sim::dumpJson(sim::jsonNumber(320)), "320");
    EXPECT_EQ(sim::dumpJson(sim::jsonNumber(NAN)), "null");
    EXPECT_EQ(sim::dumpJson("bad \xc0\xaf byte"), "\"bad \xef\xbf\xbd\xef\xbf\xbd byte\"")
        << "a dump of text that is not UTF-8 does not fail";
}

TEST(ScriptTest, JsonRefusesWhatIsNotJson) {
    for (const char* bad : {"{", "[1,]", "{\"a\" 1}", "tru", "\"open", "1 2", "0x10", "-infinity", "01", "1.",
                            "NaN", "\"\\uD800\\u0041\"", "\"\\uD800\"", "\"tab\there\"", "{\"a\":1,}", "'a'"})
        EXPECT_FALSE(sim::parseJson(bad)) << bad;
}

}  // namespace
