// The preferences file between the Settings side and the home screen: lookups, the 0.1 s
// poll and the application of every setting, across the real file.
#include <fcntl.h>

#include <chrono>

#include "tests/core/CoreTest.h"

using namespace coretest;
using springboard::Fixture;
using springboard::FixtureOptions;

namespace {

// The library's own lookups, as the panel calls them.
id getPref(const char* key, id def) { return md_function<id (*)(NSString*, id)>("getPref")(NSSTR(key), def); }
// The default counts only while there is no file at all. Once a file exists, a missing key reads
// as false even when def is true, which the tests below rely on.
bool getPrefBool(const char* key, bool def) {
    return md_function<bool (*)(NSString*, bool)>("getPrefBool")(NSSTR(key), def);
}
UIColor* color(const char* key) { return md_function<UIColor* (*)(NSString*)>("color")(NSSTR(key)); }

// Components run from 0 to 1. It stays a plain aggregate so that the case tables can write a
// colour as {1, 0.5, 0, 1}.
struct RGBA {
    double r, g, b, a;
};
// A failed ASSERT in a helper leaves only the helper, and the calling test goes on. The text in
// what is therefore needed to tell which case and view failed, since the reported line is the same
// for all of them.
void expectColor(const UIColor* c, RGBA e, const std::string& what) {
    ASSERT_NE(c, nullptr) << what;
    EXPECT_NEAR(c->red(), e.r, 1e-9) << what;
    EXPECT_NEAR(c->green(), e.g, 1e-9) << what;
    EXPECT_NEAR(c->blue(), e.b, 1e-9) << what;
    EXPECT_NEAR(c->alpha(), e.a, 1e-9) << what;
}
// Overload for layer colours such as the artwork's border, which are CGColor and not UIColor; the
// pointer type picks it. It compares red and alpha.
void expectColor(const CGColor* c, RGBA e, const std::string& what) {
    ASSERT_NE(c, nullptr) << what;
    EXPECT_NEAR(c->r, e.r, 1e-9) << what;
    EXPECT_NEAR(c->a, e.a, 1e-9) << what;
}

// The colour the lookups fall back to when a name is absent, unknown or not a text.
constexpr RGBA kBlack{0, 0, 0, 1};

// 50 is the round artwork and 0 the square one, so this one number shows whether "square" has been
// applied.
double artRadius() { return md_view("art")->layer()->cornerRadius(); }

// Puts the bytes down exactly as given, replacing the whole file and leaving "checked" to whatever
// the contents say. The temporary stream is closed at the end of the statement, so a lookup on the
// next line already sees the new contents.
void writeRaw(const Fixture& f, const std::string& contents) {
    std::ofstream(f.hostPath(md_test_preferencesPath()), std::ios::binary | std::ios::trunc) << contents;
}

}  // namespace

TEST(Preferences, FreshDeviceGetsOnlyCheckedAndReadsAbsentValues) {
    FixtureOptions o;
    // The launch is held back because the first poll runs during it, and the folder has to exist
    // by then for that poll to be able to write its file.
    o.launch = false;
    Fixture f(o);
    // A phone has the folder; no file in it yet.
    std::filesystem::create_directories(f.hostPath("/var/mobile/Library/Preferences"));
    f.host().launch();
    NSDictionary* d = md_test_readPrefs();
    ASSERT_NE(d, nullptr) << "the first poll, at launch, writes the file";
    // The poll stores its marker and nothing else: no default values are written for the other
    // settings, so those keys stay absent.
    EXPECT_EQ(d->keys(), std::vector<std::string>{"checked"});
    EXPECT_TRUE(checkedInFile());
    // The file now exists: lookup defaults no longer apply.
    EXPECT_FALSE(getPrefBool("cover", true));
    // The default passed in is not returned, because the file exists and merely lacks the key.
    EXPECT_EQ(getPref("blur", NSSTR("adaptive_light")), nullptr);
    expectColor(color("tint"), kBlack, "tint");
    expectColor(color("font_tint"), kBlack, "font_tint");
    expectColor(md_view("back")->ownTintColor(), kBlack, "back");
    expectColor(md_global<UILabel*>("title")->textColor(), kBlack, "title");
    EXPECT_FALSE(md_global<bool>("enabled"));
    // Without "enable" in the file the setting reads as off, so no gesture recognizer is attached
    // to the music icon.
    EXPECT_TRUE(recognizersOf(musicIconView()).empty());
}

TEST(Preferences, ColourNamesAppliedToEveryTintedView) {
    Fixture f(withPrefs({{"enable", yes()}}));
    f.advance(0.05);  // between two polls, so that each 0.1 s below holds exactly one
    struct Case {
        id name;  // nil: the key removed
        RGBA rgba;
    };
    // Names are matched exactly and in lower case. "Clear" differs from "clear" only in its first
    // letter and ends up as plain black with alpha 1 instead of 0.45; an empty text, a number and
    // a boolean take the same fallback.
    const Case cases[] = {
        {str("black"), {0, 0, 0, 1}},
        {str("white"), {1, 1, 1, 1}},
        {str("gray"), {0.5, 0.5, 0.5, 1}},
        {str("red"), {1, 0, 0, 1}},
        {str("green"), {0, 1, 0, 1}},
        {str("blue"), {0, 0, 1, 1}},
        {str("cyan"), {0, 1, 1, 1}},
        {str("magenta"), {1, 0, 1, 1}},
        {str("orange"), {1, 0.5, 0, 1}},
        {str("purple"), {0.5, 0, 0.5, 1}},
        {str("brown"), {0.6, 0.4, 0.2, 1}},
        {str("clear"), {0, 0, 0, 0.45}},  // not transparent: black at 45 %
        {str("Clear"), kBlack},
        {str("pink"), kBlack},
        {str(""), kBlack},
        {NSNumber::numberWithInt(1), kBlack},
        {yes(), kBlack},
        {nil, kBlack},
    };
    for (const Case& c : cases) {
        const std::string what = c.name ? c.name->description() : "absent";
        // A nil value removes the key. Writing also sets "checked" to NO, which is what makes the
        // next poll apply the change. Both keys get the same name, so one expected colour serves
        // all the views below.
        md_test_writePref("tint", c.name);
        md_test_writePref("font_tint", c.name);
        f.advance(0.1);
        // The lookup is tested before the views, so a wrong colour name can be told from a view
        // that was not updated.
        expectColor(color("tint"), c.rgba, what);
        for (const char* v : {"back", "play", "next", "search_icon", "grabs"})
            expectColor(md_view(v)->ownTintColor(), c.rgba, what + " tint of " + v);
        for (const char* v : {"top", "bottom"})
            expectColor(md_view(v)->backgroundColor(), c.rgba, what + " " + v);
        for (const char* v : {"tableView", "tablev"})
            expectColor(static_cast<UITableView*>(md_view(v))->separatorColor(), c.rgba, what + " " + v);
        // The ring has two colours of its own, and both follow the setting.
        expectColor(md_global<ProgressRingView*>("ring")->primaryColor(), c.rgba, what + " ring");
        expectColor(md_global<ProgressRingView*>("ring")->secondaryColor(), c.rgba, what + " ring");
        expectColor(md_view("art")->layer()->borderColor(), c.rgba, what + " art border");
        for (const char* v : {"title", "artist"})
            expectColor(static_cast<UILabel*>(md_view(v))->textColor(), c.rgba, what + " text of " + v);
        expectColor(md_global<UITextField*>("searchBar")->textColor(), c.rgba, what + " search text");
        // A placeholder's colour lives in its attributed string, so changing it means setting a
        // new string; the text itself must still be "Search" afterwards.
        auto* placeholder = md_global<UITextField*>("searchBar")->attributedPlaceholder();
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(placeholder->string()->str(), "Search");
        expectColor(placeholder->foregroundColor(), c.rgba, what + " placeholder");
    }
}

TEST(Preferences, BlurStyleTable) {
    Fixture f(withPrefs({{"enable", yes()}}));
    f.advance(0.05);  // between two polls, so that each 0.1 s below holds exactly one
    struct Case {
        id key;
        long style;
        const char* settingsClass;
    };
    // Each row ties a stored name to the backdrop's style number and to the class of its settings
    // object. The number 2030 is the style of "dark", yet stored as a number it is no known name
    // and gives 2060, as an unknown or absent value does.
    const Case cases[] = {
        {str("adaptive_light"), 2060, "_UIBackdropViewSettingsAdaptiveLight"},
        {str("dark"), 2030, "_UIBackdropViewSettingsDark"},
        {str("ultra_light"), 2010, "_UIBackdropViewSettingsUltraLight"},
        {str("light_low"), 2029, "_UIBackdropViewSettingsLightLow"},
        {str("dark_low"), 2039, "_UIBackdropViewSettingsDarkLow"},
        {str("ultra_dark"), 2050, "_UIBackdropViewSettingsUltraDark"},
        {str("passcode"), 3900, "_UIBackdropViewSettingsPasscodePaddle"},
        {str("light"), 2020, "_UIBackdropViewSettingsLight"},
        {str("colored"), 2040, "_UIBackdropViewSettingsColored"},
        {str("semi_light"), 2070, "_UIBackdropViewSettingsSemiLight"},
        {str("flat_semi_light"), 2071, "_UIBackdropViewSettingsFlatSemiLight"},
        {str("ultra_colored"), 2080, "_UIBackdropViewSettingsUltraColored"},
        {str("light_keyboard"), 3901, "_UIBackdropViewSettingsLightKeyboard"},
        {str("Dark"), 2060, "_UIBackdropViewSettingsAdaptiveLight"},  // case matters
        {str("blur"), 2060, "_UIBackdropViewSettingsAdaptiveLight"},
        {NSNumber::numberWithInt(2030), 2060, "_UIBackdropViewSettingsAdaptiveLight"},
        {nil, 2060, "_UIBackdropViewSettingsAdaptiveLight"},
    };
    for (const Case& c : cases) {
        const std::string what = c.key ? c.key->description() : "absent";
        md_test_writePref("blur", c.key);
        f.advance(0.1);
        // Two backdrops follow the one setting, and both have to change in the same poll.
        for (const char* name : {"main", "blurTable"}) {
            auto* b = static_cast<_UIBackdropView*>(md_view(name));
            EXPECT_EQ(b->style(), c.style) << what << " " << name;
            ASSERT_NE(b->inputSettings(), nullptr);
            EXPECT_STREQ(class_getName(object_getClass(b->inputSettings())), c.settingsClass) << what;
            EXPECT_EQ(b->inputSettings()->style, c.style) << what;
            // This compares pointers: the settings in effect must be the very object that was
            // handed in, not an equal one.
            EXPECT_EQ(b->appliedSettings(), b->inputSettings()) << what;
        }
    }
}

TEST(Preferences, ArtworkShape) {
    Fixture f(withPrefs({{"enable", yes()}}));
    f.advance(0.05);  // between two polls, so that each 0.1 s below holds exactly one
    EXPECT_DOUBLE_EQ(artRadius(), 50.0);
    // Each value gives another radius than the one before it (0, 50, 0, 50, 0, 50), so a poll that
    // applied nothing would fail at the next step. The texts "no" and "YES" count as booleans, and
    // removing the key goes back to 50.
    const std::pair<id, double> cases[] = {{yes(), 0.0},      {no(), 50.0},      {yes(), 0.0},
                                           {str("no"), 50.0}, {str("YES"), 0.0}, {nil, 50.0}};
    for (auto [value, radius] : cases) {
        md_test_writePref("square", value);
        f.advance(0.1);
        EXPECT_DOUBLE_EQ(artRadius(), radius) << (value ? value->description() : "absent");
    }
}

TEST(Preferences, CheckedYesMeansNothingToDo) {
    Fixture f(withPrefs({{"enable", yes()}}));
    f.advance(0.05);  // between two polls, so that each 0.1 s below holds exactly one
    Counter<10>::install("changesPrefs");
    // The new value is in the file but "checked" stays YES, so the poll has no sign that anything
    // changed.
    md_test_writePref("square", true, /*markChanged=*/false);
    const std::string before = readHostFile(f.hostPath(md_test_preferencesPath()));
    // Long enough for at least five polls, so the zero below does not hang on a single tick.
    f.advance(0.55);
    EXPECT_EQ(Counter<10>::calls, 0);
    EXPECT_DOUBLE_EQ(artRadius(), 50.0);
    EXPECT_EQ(readHostFile(f.hostPath(md_test_preferencesPath())), before) << "the poll wrote nothing";
}

TEST(Preferences, TwoWritesWithinATickApplyOnceWithTheLaterValue) {
    Fixture f(withPrefs({{"enable", yes()}}));
    f.advance(0.05);  // between two polls, so that each 0.1 s below holds exactly one
    Counter<11>::install("changesPrefs");
    // The writes fall at 0.05 s and 0.07 s, both before the poll at 0.1 s. That poll reads the
    // file once, finds the later value and sets "checked" back to YES, so the later polls find
    // nothing to do.
    md_test_writePref("square", false);
    f.advance(0.02);
    md_test_writePref("square", true);
    f.advance(0.05);  // the next poll
    EXPECT_EQ(Counter<11>::calls, 1);
    EXPECT_DOUBLE_EQ(artRadius(), 0.0);
    EXPECT_TRUE(checkedInFile());
    f.advance(0.5);
    EXPECT_EQ(Counter<11>::calls, 1);
}

TEST(Preferences, ApexLeavesTheIconAndEnabledAlone) {
    Fixture f(withPrefs({{"enable", yes()}}));
    f.advance(0.05);  // between two polls, so that each 0.1 s below holds exactly one
    // Kept to compare the recognizers themselves later: equal lists mean the same object is still
    // attached, not one removed and added again.
    auto attached = recognizersOf(musicIconView());
    ASSERT_EQ(attached.size(), 1u);
    ASSERT_TRUE(md_global<bool>("enabled"));
    Counter<12>::install("changesPrefs");

    // Leaves "checked" at YES; it is the write of "enable" after it that makes the poll act. Both
    // values are in the file by then, so the single application already sees "apex" on.
    md_test_writePref("apex", true, /*markChanged=*/false);  // as the Settings side writes it
    md_test_writePref("enable", false);
    f.advance(0.1);
    EXPECT_EQ(Counter<12>::calls, 1);
    // The file now says enable = NO, yet with "apex" on the preferences are applied without
    // touching this flag or the icon's recognizer.
    EXPECT_TRUE(md_global<bool>("enabled"));
    EXPECT_EQ(recognizersOf(musicIconView()), attached);

    // Turning "apex" off is enough: "enable" has been NO in the file since the earlier write, and
    // this application takes it up.
    md_test_writePref("apex", false);
    f.advance(0.1);
    EXPECT_FALSE(md_global<bool>("enabled"));
    EXPECT_TRUE(recognizersOf(musicIconView()).empty());
    EXPECT_TRUE(md_global<bool>("added")) << "applying the preferences never changes added";
}

namespace {
// Two and Four are in the cloud.
const std::vector<springboard::LibraryEntry> kPartlyCloud = {{"One", "A", "X", 100, false, ""},
                                                             {"Two", "A", "X", 100, true, ""},
                                                             {"Three", "B", "Y", 100, false, ""},
                                                             {"Four", "B", "Y", 100, true, ""},
                                                             {"Five", "C", "Z", 100, false, ""}};

// Reads the global anew on each call, so it also follows a list that has been replaced by another
// object. The elements are taken to be MPMediaItem without a check.
std::vector<std::string> songListTitles() {
    std::vector<std::string> t;
    for (id item : *md_global<NSMutableArray*>("songList"))
        t.push_back(static_cast<MPMediaItem*>(item)->title->str());
    return t;
}
}  // namespace

TEST(Preferences, CloudRefillsInPlaceWhenOffAndReplacesWhenOn) {
    FixtureOptions o = withPrefs({{"enable", yes()}});
    o.library = kPartlyCloud;
    Fixture f(o);
    f.advance(0.05);
    auto titles = songListTitles;
    const std::vector<std::string> local = {"One", "Three", "Five"};
    const std::vector<std::string> all = {"One", "Two", "Three", "Four", "Five"};
    EXPECT_EQ(titles(), local);

    // The list object is kept as well as its titles, because turning "cloud" on and off differ in
    // whether the object itself is exchanged.
    NSMutableArray* before = md_global<NSMutableArray*>("songList");
    md_test_writePref("cloud", true);
    f.advance(0.1);
    NSMutableArray* on = md_global<NSMutableArray*>("songList");
    EXPECT_NE(on, before) << "on replaces the list";
    EXPECT_EQ(titles(), all);
    // Five rows match the five songs with the cloud ones included; before the change the list held
    // three.
    EXPECT_EQ(md_global<UITableView*>("tableView")->numberOfRowsInSection(0), 5) << "the table was reloaded";

    md_test_writePref("cloud", false);
    f.advance(0.1);
    // Compared with the list made when "cloud" went on: its contents are refilled with the three
    // local songs while the object stays, so a holder of that pointer sees the new songs.
    EXPECT_EQ(md_global<NSMutableArray*>("songList"), on) << "off keeps the list object";
    EXPECT_EQ(titles(), local);
}

// With no preferences file the cloud's songs stay out, as when "cloud" is off. (The poll
// writes the file before it applies anything; here its folder is a file, so none can be made.)
TEST(Preferences, CloudIsOffWithoutAFile) {
    FixtureOptions o;
    o.library = kPartlyCloud;
    // Setting up this plain file at the folder's path makes every attempt to create the
    // preferences file below it fail.
    o.files.push_back({"/var/mobile/Library/Preferences", "a file where the folder would be"});
    Fixture f(o);
    f.advance(0.25);
    // Still no file after more than two poll intervals, so the checks below really run without
    // one.
    ASSERT_EQ(md_test_readPrefs(), nullptr);
    EXPECT_FALSE(getPrefBool("cloud", false));
    EXPECT_EQ(songListTitles(), (std::vector<std::string>{"One", "Three", "Five"}));
}

// The name becomes the suffix of the generated test's name, and googletest accepts only letters,
// digits and underscores there, hence no spaces or dashes.
struct BadFile {
    const char* name;
    std::string contents;
};
class BadPreferences : public ::testing::TestWithParam<BadFile> {};

// Runs in two rounds. The first lets the launch poll meet the bad contents and put them right; the
// second puts the same contents back and calls the lookups before another poll can replace them.
TEST_P(BadPreferences, FallBackThenRepairChecked) {
    Fixture f(withPrefsFile(GetParam().contents));
    f.advance(0.05);
    // Launch ran the first poll and applied what could be read: nothing usable.
    EXPECT_FALSE(md_global<bool>("enabled"));
    EXPECT_TRUE(recognizersOf(musicIconView()).empty());
    expectColor(md_view("play")->ownTintColor(), kBlack, "play");
    expectColor(md_global<UILabel*>("artist")->textColor(), kBlack, "artist");
    // 2060 is the style used for an absent or unknown "blur", so the unusable contents act like an
    // empty set of preferences.
    EXPECT_EQ(static_cast<_UIBackdropView*>(md_view("main"))->style(), 2060);
    EXPECT_DOUBLE_EQ(artRadius(), 50.0);
    // The poll leaves a readable file with "checked" set to YES behind, even where the contents
    // were no property list or had an array or a text as root.
    EXPECT_TRUE(checkedInFile()) << "the poll repaired \"checked\"";

    // The same file again, read by every lookup while it is there.
    writeRaw(f, GetParam().contents);
    // The default is true but the answer is false: a file that exists but cannot be used still
    // counts as present, so its keys read as absent.
    EXPECT_FALSE(getPrefBool("cover", true));
    EXPECT_FALSE(getPrefBool("cloud", false));
    expectColor(color("tint"), kBlack, "tint");
    expectColor(color("font_tint"), kBlack, "font_tint");
    // The next poll meets the bad contents for the second time and must repair them again, now
    // with the program already running.
    f.advance(0.1);
    EXPECT_TRUE(checkedInFile());
    EXPECT_EQ(static_cast<_UIBackdropView*>(md_view("blurTable"))->style(), 2060);
}

namespace {
// Values without a boolValue under the boolean keys, and non-texts under the others.
const char* kWrongTypes = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>enable</key><date>2013-01-01T00:00:00Z</date>
<key>cover</key><data>AQ==</data>
<key>cloud</key><array><true/></array>
<key>square</key><dict/>
<key>apex</key><date>2013-01-01T00:00:00Z</date>
<key>blur</key><true/>
<key>tint</key><integer>3</integer>
<key>font_tint</key><array><string>red</string></array>
<key>checked</key><data>AQ==</data>
</dict></plist>
)";
// A valid file cut at half its length. It asks for enabled, red and dark, all different from the
// fallbacks the test expects, so settings taken from the readable half would make the test fail.
std::string truncated() {
    std::string xml = prefsXML({{"enable", yes()}, {"tint", str("red")}, {"blur", str("dark")}});
    return xml.substr(0, xml.size() / 2);
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Preferences, BadPreferences,
    ::testing::Values(BadFile{"Empty", ""}, BadFile{"NotAPropertyList", "enable = YES; tint = red;"},
                      BadFile{"Truncated", truncated()},
                      BadFile{"ArrayRoot", plist::toXML(NSArray::arrayWithObjects({NSSTR("enable"), yes()}))},
                      BadFile{"StringRoot", plist::toXML(NSSTR("enable"))},
                      BadFile{"WrongValueTypes", kWrongTypes}),
    [](const auto& info) { return std::string(info.param.name); });

// Another program stores a boolean as it likes (`defaults write ... -int 1`): every boolean
// read answers as the phone's boolValue answers for the stored value.
TEST(Preferences, StoredValuesReadAsBooleansAsBoolValueAnswers) {
    // Some unrelated key is stored so that the file exists while "enable" and "square" are still
    // absent.
    Fixture f(withPrefs({{"firstBoot", yes()}}));
    struct Case {
        const char* what;
        id value;
        bool on;
    };
    // Numbers are on when they are not zero, which includes -1 and 0.5. In texts, leading spaces
    // and zeros are skipped, so "  007" is decided by its 7, while "0" and the empty text are off.
    // A date has no boolValue and reads as off.
    const Case cases[] = {
        {"1", NSNumber::numberWithLongLong(1), true},
        {"0", NSNumber::numberWithLongLong(0), false},
        {"2", NSNumber::numberWithLongLong(2), true},
        {"-1", NSNumber::numberWithLongLong(-1), true},
        {"1.0", NSNumber::numberWithDouble(1.0), true},
        {"0.0", NSNumber::numberWithDouble(0.0), false},
        {"0.5", NSNumber::numberWithDouble(0.5), true},
        {"\"YES\"", NSSTR("YES"), true},
        {"\"no\"", NSSTR("no"), false},
        {"\"true\"", NSSTR("true"), true},
        {"\"1\"", NSSTR("1"), true},
        {"\"0\"", NSSTR("0"), false},
        {"\"  007\"", NSSTR("  007"), true},
        {"\"\"", NSSTR(""), false},
        {"a date", NSDate::dateWithTimeIntervalSinceReferenceDate(1), false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(md_test_writePref("enable", c.value));
        ASSERT_TRUE(md_test_writePref("square", c.value));
        // Longer than the 0.1 s between polls, so at least one poll falls within it wherever the
        // clock stands; the loop needs no fixed offset.
        f.advance(0.15);  // the next poll applies both
        // The default is the opposite of the expected answer, so a lookup that merely returned its
        // default would fail in each case.
        EXPECT_EQ(getPrefBool("square", !c.on), c.on) << c.what;
        EXPECT_EQ(md_global<bool>("enabled"), c.on) << c.what;
        EXPECT_DOUBLE_EQ(artRadius(), c.on ? 0.0 : 50.0) << c.what;
        // The recognizer is attached exactly while the setting is on, so the icon must gain or
        // lose it as the cases switch between the two.
        EXPECT_EQ(recognizersOf(musicIconView()).empty(), !c.on) << c.what;
    }
}

TEST(Preferences, WriteFromAnotherProcessAppliedWithinATick) {
    Fixture f(withPrefs({{"enable", yes()}}));
    f.advance(0.25);
    // Waiting for the other process to end, with 0 as its result, makes sure the value is in the
    // file before the second writer starts.
    ASSERT_EQ(waitFor(spawnWriter(f.root(), {"set", "square", "YES"})), 0);
    ASSERT_EQ(waitFor(spawnWriter(f.root(), {"set", "tint", "red"})), 0);
    // The clock has not been advanced since the writes, so no poll has run and the mark left by
    // the writers is still there.
    EXPECT_FALSE(checkedInFile());
    // Moves from 0.25 s to 0.35 s, which holds one poll; it applies the changes of both processes
    // together.
    f.advance(0.1);
    EXPECT_TRUE(checkedInFile());
    EXPECT_DOUBLE_EQ(artRadius(), 0.0);
    expectColor(md_view("next")->ownTintColor(), {1, 0, 0, 1}, "next");
}

TEST(Preferences, ConcurrentWritersAndThePollLoseNothing) {
    Fixture f(withPrefs({{"enable", yes()}}));
    f.advance(0.05);  // between two polls, so that each 0.1 s below holds exactly one
    constexpr int kWrites = 200;
    // The two processes use different prefixes, a0 to a199 and b0 to b199, so neither overwrites
    // the other's keys, and a key missing at the end means that some rewrite of the whole file
    // dropped it.
    pid_t a = spawnWriter(f.root(), {"many", "a", std::to_string(kWrites)});
    pid_t b = spawnWriter(f.root(), {"many", "b", std::to_string(kWrites)});
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // The home screen polls as fast as it can meanwhile, each tick rewriting the file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int running = 2, ticks = 0, status = 0;
    // The limit is in real time, because the writers are real processes and do not follow the
    // fixture's clock; it keeps a stuck writer from hanging the test.
    while (running > 0 && std::chrono::steady_clock::now() < deadline) {
        f.advance(0.1);
        ++ticks;
        // With WNOHANG, waitpid returns 0 for a writer that is still running and its pid once it
        // has ended. The pid is then set to 0 so that it is skipped from there on: a second wait
        // on it would fail, and waitpid with 0 would mean any child of the process group.
        for (pid_t* p : {&a, &b})
            if (*p > 0 && waitpid(*p, &status, WNOHANG) == *p) {
                // The writer exits with 1 as soon as one write fails, so status 0 means that all
                // its writes were reported as done.
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                *p = 0;
                --running;
            }
    }
    ASSERT_EQ(running, 0) << "the writers did not finish in time";
    // The last write may have come after the last poll of the loop and left "checked" at NO; this
    // poll settles it before the file is examined.
    f.advance(0.1);
    NSDictionary* d = md_test_readPrefs();
    ASSERT_NE(d, nullptr);
    // Counts over all 400 keys instead of stopping at the first, so a failure shows how much was
    // lost and after how many polls.
    int missing = 0;
    for (const char* prefix : {"a", "b"})
        for (int i = 0; i < kWrites; ++i)
            if (!d->objectForKey(prefix + std::to_string(i))) ++missing;
    EXPECT_EQ(missing, 0) << "after " << ticks << " polls";
    EXPECT_TRUE(checkedInFile());
    // This key was there before the writers started, so it also shows that no rewrite began from
    // an empty or half-read file.
    EXPECT_NE(d->objectForKey("enable"), nullptr);
}

TEST(Preferences, SettingsSideWriteSequence) {
    Fixture f(withPrefs({{"enable", yes()}}));
    f.advance(0.05);
    ASSERT_TRUE(checkedInFile());
    // The library's own write function, not the test helper. Its last argument says whether to set
    // "checked" to NO along with the value, and so whether the next poll will act.
    auto write = md_function<bool (*)(NSString*, id, bool)>("writePreference");
    EXPECT_TRUE(write(NSSTR("tint"), str("blue"), true));
    NSDictionary* d = md_test_readPrefs();
    EXPECT_EQ(d->objectForKey("tint")->description(), "blue");
    EXPECT_NE(d->objectForKey("enable"), nullptr) << "the rest of the file is kept";
    // The same write that stored the colour also cleared the mark, so the poll below has something
    // to apply.
    EXPECT_FALSE(checkedInFile());
    f.advance(0.1);
    EXPECT_TRUE(checkedInFile());
    expectColor(md_view("back")->ownTintColor(), {0, 0, 1, 1}, "back");

    EXPECT_TRUE(write(NSSTR("apex"), yes(), false));  // the one key written without marking
    // "checked" was YES from the poll before and stays so, which means that this write alone
    // causes no application of the settings.
    EXPECT_TRUE(checkedInFile());
    // Passing nil removes the key and still reports success, so a setting can be put back to
    // absent.
    EXPECT_TRUE(write(NSSTR("tint"), nil, true));
    EXPECT_EQ(md_test_readPrefs()->objectForKey("tint"), nullptr);
}
