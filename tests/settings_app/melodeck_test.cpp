// Melodeck's own pages in the Settings app and the home screen as two processes, sharing
// only the device root and its preferences file.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>

#include "platform/device/DeviceRoot.h"
#include "tests/support/Fixture.h"
#include "tests/support/MelodeckTest.h"
#include "tests/support/SimRun.h"

extern char** environ;

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using mdtest::SimRun;
using mdtest::simulate;

namespace {

// The installed language file's text of a key.
std::string text(const std::string& root, const char* key, const std::string& language = "en") {
    device::setRoot(root);
    NSDictionary* d = NSDictionary::dictionaryWithContentsOfFile(
        NSString::with("/Library/Application Support/Melodeck/Languages/" + language + ".plist"));
    auto* s = d ? dynamic_cast<NSString*>(d->objectForKey(key)) : nullptr;
    return s ? s->str() : "(null)";
}

std::string tapRow(const std::string& root, const char* key) {
    return "tap row:\"" + text(root, key) + "\"\n";
}

TEST(MelodeckSettingsProcess, TheEntryOpensTheLibrarysRootPage) {
    TempDir root("melodeck-entry");
    springboard::installBuiltPackage(root.path());
    SimRun r = simulate(root.path(),
                        "pref firstBoot true\nlaunch\nopen com.apple.Preferences\ndump settings\n"
                        "tap row:\"Melodeck\"\nwait 0.5\ndump settings\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto d = r.dumps();
    ASSERT_EQ(d.size(), 2u) << r.out;
    Json entry;
    for (const auto& row : d[0]["settings"]["rows"])
        if (row["title"] == "Melodeck") entry = row;
    ASSERT_FALSE(entry.is_null()) << d[0];
    EXPECT_EQ(entry["kind"], "link");
    EXPECT_EQ(entry["icon"], "Melodeck.png");
    const Json& page = d[1]["settings"];
    EXPECT_EQ(page["page"], "MelodeckSettingsController");
    EXPECT_EQ(page["title"], "Melodeck");
    EXPECT_EQ(page["rows"][0]["cellClass"], "HeaderCellForMelodeck");
    EXPECT_EQ(page["rows"][0]["height"], 184);
    EXPECT_EQ(page["rows"][2]["title"], text(root.path(), "enable"));
}

TEST(MelodeckSettingsProcess, TurningCoverOnIsStoredWholeAndAppliedByTheNextPoll) {
    TempDir root("melodeck-cover");
    springboard::installBuiltPackage(root.path());
    // "square" set behind the home screen's back: only a poll that sees a change applies it.
    SimRun r =
        simulate(root.path(),
                 "pref firstBoot true\npref enable true\npref tint \"red\"\nplay 0\nlaunch\n"
                 "wait 1.5\nprefs-file set square true\ndump prefs art cover\n"
                 "open com.apple.Preferences\ntap row:\"Melodeck\"\nwait 0.5\n" +
                     tapRow(root.path(), "configuration") + "wait 0.5\n" + tapRow(root.path(), "cover") +
                     "wait 0.04\ndump prefs art settings\n"
                     "wait 1\nhome\ndump cover\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto d = r.dumps();
    ASSERT_EQ(d.size(), 3u) << r.out;
    EXPECT_EQ(d[0]["art"]["cornerRadius"], 50);
    EXPECT_TRUE(d[0]["cover"]["image"].is_null());
    // Within 0.1 s of the switch: stored with every other key, and applied by the poll.
    Json prefs = d[1]["prefs"];
    EXPECT_EQ(prefs["cover"], true);
    for (auto [key, value] : {std::pair{"firstBoot", Json(true)},
                              {"enable", Json(true)},
                              {"tint", Json("red")},
                              {"square", Json(true)}})
        EXPECT_EQ(prefs[key], value) << key;
    EXPECT_EQ(prefs["checked"], true);
    EXPECT_EQ(d[1]["art"]["cornerRadius"], 0);
    EXPECT_EQ(d[1]["settings"]["page"], "styleController");
    // The backdrop shows the artwork from the next now-playing refresh on.
    EXPECT_EQ(d[2]["cover"]["image"], "demo-01.png");
}

TEST(MelodeckSettingsProcess, ApexNoChangesNothingYesStoresItAndRestartsTheHomeScreenWithoutUpkeep) {
    TempDir root("melodeck-apex");
    springboard::installBuiltPackage(root.path());
    const std::string apex = tapRow(root.path(), "apex");
    SimRun r =
        simulate(root.path(),
                 "pref firstBoot true\npref enable true\nlaunch\nwait 0.5\n"
                 "open com.apple.Preferences\ntap row:\"Melodeck\"\nwait 0.5\n" +
                     tapRow(root.path(), "configuration") + "wait 0.5\ndump springboard prefs\n" + apex +
                     "dump settings prefs\nalert \"No\"\nwait 0.5\ndump settings prefs\n" + apex +
                     "alert \"Yes\"\nwait 1\ndump springboard prefs added\n"
                     // Were the upkeep running, with "apex" off again behind its
                     // back and "enable" applied, it would attach the drag.
                     "home\nprefs-file set apex false\npref enable true\nwait 0.5\n"
                     "dump added prefs\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto d = r.dumps();
    ASSERT_EQ(d.size(), 5u) << r.out;
    const Json before = d[0]["prefs"];
    EXPECT_EQ(before["checked"], true);
    // The alert holds the change; "No" leaves the file as it was and the switch off.
    EXPECT_EQ(d[1]["prefs"], before);
    EXPECT_EQ(d[1]["settings"]["alert"]["title"], "Apex Support") << d[1]["settings"];
    EXPECT_EQ(d[2]["prefs"], before);
    EXPECT_TRUE(d[2]["settings"]["alert"].is_null());
    for (const auto& row : d[2]["settings"]["rows"]) {
        if (row["title"] == text(root.path(), "apex")) {
            EXPECT_EQ(row["value"], false) << "a switch row dumps the boolean it shows";
            EXPECT_TRUE(row.contains("stored") && row["stored"].is_null()) << row;
        }
    }
    // "Yes": stored without the change stamp, and a new home screen launched.
    Json after = before;
    after["apex"] = true;
    EXPECT_EQ(d[3]["prefs"], after);
    EXPECT_NE(d[3]["springboard"]["pid"], d[0]["springboard"]["pid"]);
    EXPECT_EQ(d[3]["springboard"]["launches"], 2);
    EXPECT_EQ(d[3]["added"], false);
    EXPECT_EQ(d[4]["prefs"]["checked"], true) << "the poll applied \"enable\"";
    EXPECT_EQ(d[4]["added"], false) << "the icon upkeep runs after a launch with apex on";
}

// The restarted home screen boots the device as it is now: what the person changed in the
// Settings app since the script's first lines, and the arrangement of the icons, are kept;
// no line before launch runs again.
TEST(MelodeckSettingsProcess, TheRestartedHomeScreenBootsTheDeviceAsItIsNow) {
    TempDir root("melodeck-restart");
    springboard::installBuiltPackage(root.path());
    SimRun r = simulate(root.path(),
                        "profile iphone4\npref firstBoot true\npref enable true\npref cover true\n"
                        "support remove tut1.png\nuninstall com.apple.stocks\nlaunch\n"
                        "place com.apple.weather page 1 0,0\nwait 0.5\ndump springboard icons\n"
                        "open com.apple.Preferences\ntap row:\"Melodeck\"\nwait 0.5\n" +
                            tapRow(root.path(), "configuration") + "wait 0.5\n" +
                            tapRow(root.path(), "cover") + "wait 0.5\n" + tapRow(root.path(), "apex") +
                            "alert \"Yes\"\nwait 1\nhome\nplay 0\nwait 1.5\n"
                            "dump springboard prefs cover icons screen log\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto d = r.dumps();
    ASSERT_EQ(d.size(), 2u) << r.out;
    const Json& after = d[1];
    EXPECT_NE(after["springboard"]["pid"], d[0]["springboard"]["pid"]);
    EXPECT_EQ(after["springboard"]["launches"], 2);
    EXPECT_EQ(after["prefs"]["cover"], false) << after["prefs"];
    EXPECT_EQ(after["prefs"]["apex"], true);
    EXPECT_TRUE(after["cover"]["image"].is_null()) << "the backdrop shows no artwork with cover off";
    EXPECT_EQ(after["icons"], d[0]["icons"]) << "the arrangement is the one before the restart";
    EXPECT_EQ(after["icons"]["iconLists"][1][0], "com.apple.weather");
    EXPECT_EQ(after["icons"].dump().find("com.apple.stocks"), std::string::npos);
    EXPECT_EQ(after["screen"]["profile"], "iphone4");
    EXPECT_EQ(after["screen"]["height"], 480);
    for (const auto& line : after["log"])
        EXPECT_EQ(line.get<std::string>().find("support"), std::string::npos);
}

// The gesture list presented over the style page is what a dump shows and `tap row:` acts
// on, until it is dismissed.
TEST(MelodeckSettingsProcess, ThePresentedGestureListIsTheFrontPage) {
    TempDir root("melodeck-gestures");
    springboard::installBuiltPackage(root.path());
    SimRun r =
        simulate(root.path(),
                 "pref firstBoot true\nlaunch\nopen com.apple.Preferences\ntap row:\"Melodeck\"\n"
                 "wait 0.5\n" +
                     tapRow(root.path(), "configuration") + "wait 0.5\n" + tapRow(root.path(), "activator") +
                     "wait 0.6\ndump settings\ntap row:\"Shake\"\nwait 0.3\n"
                     "tap button:\"" +
                     text(root.path(), "cancel") + "\"\nwait 0.6\ndump settings\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto d = r.dumps();
    ASSERT_EQ(d.size(), 2u) << r.out;
    const Json& list = d[0]["settings"];
    EXPECT_EQ(list["page"], "LAListenerSettingsViewController");
    EXPECT_EQ(list["title"], "Activator");
    EXPECT_EQ(list["presented"], "UINavigationController");
    ASSERT_GE(list["stack"].size(), 2u);
    EXPECT_EQ(list["stack"][list["stack"].size() - 2], "styleController");
    EXPECT_EQ(list["stack"].back(), "LAListenerSettingsViewController");
    std::vector<std::string> titles;
    for (const auto& row : list["rows"])
        if (row["title"].is_string()) titles.push_back(row["title"]);
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Shake"), titles.end()) << list["rows"];
    EXPECT_EQ(d[1]["settings"]["page"], "styleController");
    EXPECT_TRUE(d[1]["settings"]["presented"].is_null());
    device::setRoot(root.path());
    NSDictionary* la = NSDictionary::dictionaryWithContentsOfFile(
        NSSTR("/var/mobile/Library/Preferences/libactivator.plist"));
    auto* bindings = la ? dynamic_cast<NSDictionary*>(la->objectForKey("LAEventBindings")) : nullptr;
    auto* shake = bindings ? dynamic_cast<NSString*>(bindings->objectForKey("device.shake")) : nullptr;
    ASSERT_NE(shake, nullptr) << "the tap bound the gesture";
    EXPECT_EQ(shake->str(), "com.melodeck.listener");
}

// The wizard's first question answered in the Settings app: the home screen's next poll puts
// the drag recogniser on the Music icon.
TEST(MelodeckSettingsProcess, EnableFromTheWizardsFirstPageAttachesTheDragAtTheNextPoll) {
    TempDir root("melodeck-wizard");
    springboard::installBuiltPackage(root.path());
    SimRun r = simulate(root.path(),
                        "pref enable false\nlaunch\nwait 0.5\ndump enabled musicIcon\n"
                        "open com.apple.Preferences\ntap row:\"Melodeck\"\nwait 1.2\n"
                        "drag 60,300 by 200,0 over 0.3\nwait 1.5\ntap 160,448\nwait 0.3\n"
                        "dump prefs\nhome\nwait 0.1\ndump enabled musicIcon\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto d = r.dumps();
    ASSERT_EQ(d.size(), 3u) << r.out;
    auto drags = [](const Json& icon) {
        int n = 0;
        for (const auto& g : icon["gestureRecognizers"]) n += g["action"] == "sposta:";
        return n;
    };
    EXPECT_EQ(d[0]["enabled"], false);
    EXPECT_EQ(drags(d[0]["musicIcon"]), 0) << d[0];
    EXPECT_EQ(d[1]["prefs"]["enable"], true) << d[1];
    EXPECT_EQ(d[2]["enabled"], true);
    EXPECT_EQ(drags(d[2]["musicIcon"]), 1) << d[2];
}

// The wizard read as a script reads it: its names hold a dot of their own, and on-screen
// values come with --presentation as the home screen's do, down to a part of a row that
// moves on its own (the switch's knob and fill, between their two ends).
TEST(MelodeckSettingsProcess, AScriptReadsTheWizardByItsNamesAndOnScreenValues) {
    TempDir root("melodeck-wizard-names");
    springboard::installBuiltPackage(root.path());
    SimRun r = simulate(root.path(),
                        "launch\nopen com.apple.Preferences\ntap row:\"Melodeck\"\nwait 0.5\n"
                        "expect wizard.first.text == \"›\"\nexpect wizard.main.frame.w == 320\n"
                        "dump --presentation wizard.s\n"
                        "drag 60,300 by 200,0 over 0.3\nwait 1.5\n"
                        "expect wizard.page.rows.0.on == false\ndump wizard.page\ntap 160,448\nwait 0.1\n"
                        "dump --presentation wizard.page\nwait 0.25\nexpect wizard.page.rows.0.on == true\n"
                        "dump --presentation wizard.page\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto d = r.dumps();
    ASSERT_EQ(d.size(), 4u) << r.out;
    const Json& s = d[0]["wizard.s"];
    EXPECT_EQ(s["modelAlpha"], 0) << s;
    EXPECT_GT(s["alpha"].get<double>(), 0) << s;
    EXPECT_LT(s["alpha"].get<double>(), 1) << s;
    // x of the knob, width of the fill: before the move, in the middle of it, after it.
    for (auto [partName, fieldIndex] : {std::pair{"knob", 0}, {"fill", 2}}) {
        const char* part = partName;
        const int field = fieldIndex;
        auto at = [&](size_t k) { return d[k]["wizard.page"]["rows"][0][part][field].get<double>(); };
        ASSERT_LT(at(1), at(3)) << part << d[1] << d[3];
        EXPECT_GT(at(2), at(1)) << part << " " << d[2]["wizard.page"]["rows"][0];
        EXPECT_LT(at(2), at(3)) << part << " " << d[2]["wizard.page"]["rows"][0];
    }
}

// ---- the lost update: the poll and the Settings app writing at once --------------------

TEST(MelodeckSettingsProcess, ThePollAndTheSettingsAppWritingAtOnceLoseNoSetting) {
    constexpr int kSettings = 200;
    // 200 settings the language file names, so that the root page's setter finds their keys.
    std::vector<std::string> keys, titles;
    for (int i = 0; i < kSettings; ++i) {
        keys.push_back("lost_" + std::to_string(i));
        titles.push_back("Lost setting " + std::to_string(i));
    }
    springboard::FixtureOptions o;
    o.files.push_back({md_test_preferencesPath(), ""});
    springboard::Fixture f(o);
    NSDictionary* installed = NSDictionary::dictionaryWithContentsOfFile(
        NSSTR("/Library/Application Support/Melodeck/Languages/en.plist"));
    ASSERT_NE(installed, nullptr);
    NSMutableDictionary* language = NSMutableDictionary::dictionaryWithDictionary(installed);
    for (int i = 0; i < kSettings; ++i)
        language->setObject(NSString::with(titles[size_t(i)]), keys[size_t(i)]);
    ASSERT_TRUE(
        language->writeToFile(NSSTR("/Library/Application Support/Melodeck/Languages/en.plist"), true));
    ASSERT_TRUE(md_test_writePref("firstBoot", true, false));
    f.advance(0.05);

    std::vector<std::string> args = {MD_SETTINGS_WRITER, f.root()};
    args.insert(args.end(), titles.begin(), titles.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t writer = -1;
    ASSERT_EQ(posix_spawn(&writer, MD_SETTINGS_WRITER, nullptr, nullptr, argv.data(), environ), 0);
    // The home screen polls as fast as it can meanwhile; each settings write is a change it
    // marks applied by rewriting the whole file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0, ticks = 0;
    bool done = false;
    while (!done && std::chrono::steady_clock::now() < deadline) {
        f.advance(0.1);
        ++ticks;
        done = waitpid(writer, &status, WNOHANG) == writer;
    }
    ASSERT_TRUE(done) << "the Settings app did not finish in time";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    f.advance(0.1);
    NSDictionary* d = md_test_readPrefs();
    ASSERT_NE(d, nullptr);
    std::vector<std::string> lost;
    for (const std::string& k : keys)
        if (!d->objectForKey(k)) lost.push_back(k);
    EXPECT_TRUE(lost.empty()) << lost.size() << " lost after " << ticks << " polls, the first "
                              << lost.front();
    EXPECT_NE(d->objectForKey("firstBoot"), nullptr);
    auto* checked = dynamic_cast<NSNumber*>(d->objectForKey("checked"));
    EXPECT_TRUE(checked && checked->boolValue());
}

// The pages in each language we ship, through both processes: the rows read the language's
// texts, and what a row stores is the key, whatever the title it shows.
class PagesInALanguage : public ::testing::TestWithParam<const char*> {};

TEST_P(PagesInALanguage, ShowItsTextsAndStoreTheKeys) {
    const std::string code = GetParam();
    TempDir root("melodeck-language");
    springboard::installBuiltPackage(root.path());
    auto row = [&](const char* key) { return "tap row:\"" + text(root.path(), key, code) + "\"\n"; };
    SimRun r = simulate(root.path(), "languages " + code +
                                         "\npref firstBoot true\nlaunch\nopen com.apple.Preferences\n"
                                         "tap row:\"Melodeck\"\nwait 0.5\ndump settings\n" +
                                         row("enable") + "wait 0.5\n" + row("configuration") +
                                         "wait 0.5\ndump settings\n" + row("blur") + "wait 0.5\n" +
                                         row("dark") + "wait 0.5\ndump prefs\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto d = r.dumps();
    ASSERT_EQ(d.size(), 3u) << r.out;
    EXPECT_EQ(d[0]["settings"]["rows"][2]["title"], text(root.path(), "enable", code));
    std::vector<std::string> titles;
    for (const auto& shown : d[1]["settings"]["rows"])
        if (shown["title"].is_string()) titles.push_back(shown["title"]);
    for (const char* key :
         {"setup", "apex", "cover", "square", "cloud", "activator", "blur", "tint", "font_tint"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), text(root.path(), key, code)), titles.end())
            << key << " in " << d[1]["settings"];
    EXPECT_EQ(d[2]["prefs"]["enable"], true);
    EXPECT_EQ(d[2]["prefs"]["blur"], "dark");
}

INSTANTIATE_TEST_SUITE_P(Shipped, PagesInALanguage,
                         ::testing::Values("it", "de", "fr", "es", "pt-BR", "ja", "zh-Hans"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The style page in German, and a language we do not ship reads English.
TEST(MelodeckSettingsProcess, GermanStylePageStoresDarkForDunkelAndAnUnshippedLanguageReadsEnglish) {
    TempDir root("melodeck-language");
    springboard::installBuiltPackage(root.path());
    SimRun de = simulate(root.path(),
                         "languages de\npref firstBoot true\nlaunch\nopen com.apple.Preferences\n"
                         "tap row:\"Melodeck\"\nwait 0.5\ntap row:\"Konfiguration\"\nwait 0.5\n"
                         "tap row:\"Unschärfestil\"\nwait 0.5\ntap row:\"Dunkel\"\nwait 0.5\n"
                         "dump prefs\n");
    ASSERT_EQ(de.status, 0) << de.err;
    ASSERT_EQ(de.dumps().size(), 1u) << de.out;
    EXPECT_EQ(de.dumps()[0]["prefs"]["blur"], "dark");
    SimRun ko = simulate(root.path(),
                         "languages ko\npref firstBoot true\nlaunch\nopen com.apple.Preferences\n"
                         "tap row:\"Melodeck\"\nwait 0.5\ndump settings\n");
    ASSERT_EQ(ko.status, 0) << ko.err;
    ASSERT_EQ(ko.dumps().size(), 1u) << ko.out;
    EXPECT_EQ(ko.dumps()[0]["settings"]["rows"][2]["title"], "Enable Melodeck");
}

}  // namespace

// Opening and leaving Melodeck's page again and again keeps the Settings app's memory where
// it was after the first few times: what each request makes for a moment goes with it.
TEST(MelodeckSettingsProcess, OpeningAndLeavingThePage200TimesKeepsMemoryFlat) {
    TempDir root("melodeck-page-cycles");
    springboard::installBuiltPackage(root.path());
    constexpr int kCycles = 200, kWarm = 20;
    std::string script = "pref firstBoot true\nlaunch\nopen com.apple.Preferences\n";
    for (int i = 1; i <= kCycles; ++i) {
        script += "tap row:\"Melodeck\"\nwait 0.5\nback\nwait 0.5\n";
        if (i == kWarm || i == kCycles) script += "dump settingsMemory settings\n";
    }
    SimRun r = simulate(root.path(), script);
    ASSERT_EQ(r.status, 0) << r.err;
    auto d = r.dumps();
    ASSERT_EQ(d.size(), 2u) << r.out;
    EXPECT_EQ(d[1]["settings"]["page"], d[0]["settings"]["page"]) << "back on the root page each time";
    const Json &warm = d[0]["settingsMemory"], &last = d[1]["settingsMemory"];
    ASSERT_GT(warm["rssKB"].get<long>(), 0) << warm;
    EXPECT_LE(last["objects"].get<long>(), warm["objects"].get<long>() + 50) << warm << " then " << last;
#ifndef MELODECK_ASAN  // the sanitizer's quarantine holds freed memory on purpose
    // A leak of a page's worth a cycle would be megabytes; the allocator's own slack is not.
    EXPECT_LE(last["rssKB"].get<long>(), warm["rssKB"].get<long>() + 1024) << warm << " then " << last;
#endif
}
