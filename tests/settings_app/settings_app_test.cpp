/*
 * Exercises the Settings app, with good and bad preference entries, first inside the test process
 * and then through the simulator. In process, a test fills a temporary device root with
 * installTestPages, launches the shared App on it, sends it commands, and reads its state as JSON
 * and its complaints from the system log under that root. The other tests hand scripts to the
 * simulator and judge a run by its exit status, its dumps, its error text or the files it leaves.
 * The root is filled before launch because the rows and pages come from the files in it.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "device/settings_app/App.h"
#include "device/settings_app/Commands.h"
#include "device/springboard/Host.h"
#include "tests/support/Fixture.h"
#include "tests/support/SimRun.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using settingsapp::Json;

namespace {

// The parent folders are made first because an ofstream does not create them. The stream is a
// temporary, so the file is flushed and closed when the statement ends and the next line can
// already read it. An existing file is replaced.
void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// The body goes in as it is, without escaping, so callers pass finished XML. An empty array or
// dictionary is a valid body and is used for entries that must be refused.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// Builds a link row with one extra pair that says what the row opens: "detail" with a class name,
// or "bundle" with the name of a folder in PreferenceBundles, given without its ".bundle" ending.
// For instance, "bundle" with "Nowhere" leads to /Library/PreferenceBundles/Nowhere.bundle.
std::string entry(const std::string& label, const std::string& key, const std::string& value) {
    return plist(
        "<dict><key>entry</key><dict><key>cell</key><string>PSLinkCell</string><key>label</key><string>" +
        label + "</string><key>" + key + "</key><string>" + value + "</string></dict></dict>");
}

using mdtest::readFile;
using mdtest::SimRun;
using mdtest::simulate;

// The test library (filter: the Settings app), the bundle, and entries good and bad. Beside
// the installed package, whose library has a MelodeckSettingsController of its own, the
// "Library" entry names the test library's page by its other name.
void installTestPages(const fs::path& root, const char* libraryPage = "MelodeckSettingsController") {
    fs::path libs = root / "Library/MobileSubstrate/DynamicLibraries";
    fs::create_directories(libs);
    fs::copy_file(PAGE_LIBRARY_PATH, libs / "PageLibrary.dylib", fs::copy_options::overwrite_existing);
    // The filter list lies beside the library under the same base name, which is how the two are
    // paired. Its one bundle identifier restricts the library to the Settings app.
    writeFile(
        libs / "PageLibrary.plist",
        plist("<dict><key>Filter</key><dict><key>Bundles</key><array><string>com.apple.Preferences</string>"
              "</array></dict></dict>"));
    // The executable is copied without an extension because its name must equal
    // CFBundleExecutable. The principal class has the same name as the library's default page, so
    // one process comes to hold two classes called MelodeckSettingsController.
    fs::path bundle = root / "Library/PreferenceBundles/TestPage.bundle";
    fs::create_directories(bundle);
    fs::copy_file(PAGE_BUNDLE_PATH, bundle / "TestPage", fs::copy_options::overwrite_existing);
    writeFile(bundle / "Info.plist",
              plist("<dict><key>CFBundleExecutable</key><string>TestPage</string><key>NSPrincipalClass</key>"
                    "<string>MelodeckSettingsController</string></dict>"));
    // Twelve entries are put here. Library, Bundle and Faulting become rows; Faulting is listed
    // since its class exists, and the crash comes when its row is tapped.
    fs::path entries = root / "Library/PreferenceLoader/Preferences";
    writeFile(entries / "Library.plist", entry("Library", "detail", libraryPage));
    writeFile(entries / "Bundle.plist", entry("Bundle", "bundle", "TestPage"));
    writeFile(entries / "Faulting.plist", entry("Faulting", "detail", "FaultingController"));
    // From here on each entry is wrong in its own way, and the listing test expects one log line
    // with the reason for each of the nine. A new bad entry needs its line there too.
    writeFile(entries / "Missing.plist", entry("Missing", "bundle", "Nowhere"));
    writeFile(entries / "NoClass.plist", entry("NoClass", "detail", "NoSuchController"));
    writeFile(entries / "Garbage.plist", "this is no property list");
    writeFile(entries / "NoLabel.plist", plist("<dict><key>entry</key><dict/></dict>"));
    // The link's target exists on the host, so the refusal must come from where the link leads and
    // not from a dangling link. create_symlink throws when the name is already taken, so this
    // function can run once for a given root.
    fs::create_symlink("/etc/passwd", entries / "Outside.plist");
    // The folder's name ends in .plist, so a check of the name alone would let it through.
    fs::create_directories(entries / "Folder.plist");
    writeFile(entries / "List.plist", plist("<array/>"));
    writeFile(entries / "Platform.plist", entry("Platform", "detail", "NSObject"));
    writeFile(entries / "View.plist", entry("View", "detail", "UIView"));
}

// No simulator lets time go by for the in-process tests, so they advance the main run loop
// themselves. It also serves as the callback through which a command spends the time it needs.
void pass(double seconds) { NSRunLoop::mainRunLoop()->advance(seconds); }

// Row 0 is the group in which a test page names its origin. Two pages share one class name here,
// so this title tells them apart where the dump's "page" field cannot.
std::string firstGroup(const Json& settings) { return settings["rows"][0]["title"].get<std::string>(); }

// The principal class is the one the bundle's executable exports an entry for: an executable
// that defines a class of that name but no entry for it opens no page.
TEST(SettingsApp, ABundleWithoutTheEntryOfItsPrincipalClassOpensNoPage) {
    TempDir root("melodeck-settings");
    installTestPages(root.path());
    // A second bundle is added beside the good one. Its Info.plist is complete and its executable
    // loads, so the missing entry is the one thing left to stop the page.
    fs::path bundle = fs::path(root.path()) / "Library/PreferenceBundles/NoEntry.bundle";
    fs::create_directories(bundle);
    fs::copy_file(PAGE_LIBRARY_PATH, bundle / "NoEntry");
    writeFile(bundle / "Info.plist",
              plist("<dict><key>CFBundleExecutable</key><string>NoEntry</string><key>NSPrincipalClass</key>"
                    "<string>MelodeckSettingsController</string></dict>"));
    writeFile(fs::path(root.path()) / "Library/PreferenceLoader/Preferences/NoEntry.plist",
              entry("NoEntry", "bundle", "NoEntry"));
    settingsapp::App::shared().launch({root.path()});
    settingsapp::execute("tap row:\"NoEntry\"", [](double s) { pass(s); });
    // Half a second lets a page that was being pushed arrive, so a stack of one below means that
    // nothing opened and not that the page was still on its way.
    pass(0.5);
    EXPECT_EQ(settingsapp::settingsDump()["stack"].size(), 1u) << "no page opened";
    std::string log = readFile(fs::path(root.path()) / "var/log/syslog");
    EXPECT_NE(
        log.find("cannot load the bundle /Library/PreferenceBundles/NoEntry.bundle: the bundle's executable "
                 "has no entry for its principal class MelodeckSettingsController"),
        std::string::npos)
        << log;
}

// Runs in one process from the list to both pages. The names alone cannot prove which page opened,
// so the test compares the class objects and the images they came from.
TEST(SettingsApp, ListsItsRowsLeavesBadEntriesOutAndOpensBothControllersOfOneName) {
    TempDir root("melodeck-settings");
    installTestPages(root.path());
    settingsapp::App::shared().launch({root.path()});

    std::vector<std::string> titles;
    Json list = settingsapp::settingsDump();
    // Rows without a title, such as unnamed groups, have no string there and are passed over.
    for (const auto& row : list["rows"])
        if (row["title"].is_string()) titles.push_back(row["title"]);
    // The device's own four rows come first, then the three good entries in alphabetical order,
    // though installTestPages writes Library before Bundle.
    EXPECT_EQ(titles, (std::vector<std::string>{"General", "Sounds", "Wallpapers & Brightness", "Privacy",
                                                "Bundle", "Faulting", "Library"}));
    // The reasons are logged during launch, so the log can be read before any row is tapped.
    std::string log = readFile(fs::path(root.path()) / "var/log/syslog");
    for (const char* bad :
         {"Garbage.plist is left out: not a property list",
          "Missing.plist is left out: the bundle /Library/PreferenceBundles/Nowhere.bundle has no readable "
          "Info.plist",
          "NoClass.plist is left out: class NoSuchController not found in the loaded libraries",
          "NoLabel.plist is left out: the entry has no label",
          "Outside.plist is left out: it is a link leading outside the device root",
          "Folder.plist is left out: it is a folder, not a file",
          "List.plist is left out: it holds a property list of another kind (NSMutableArray), not a "
          "dictionary",
          "Platform.plist is left out: class NSObject is the device's own, not a page of a library",
          "View.plist is left out: class UIView is the device's own, not a page of a library"})
        EXPECT_NE(log.find(bad), std::string::npos) << bad << "\n" << log;

    // Despite the name, time does pass: whatever a command asks for is handed on to the run loop.
    auto noTime = [](double s) { pass(s); };
    settingsapp::execute("tap row:\"Library\"", noTime);
    pass(0.5);
    Json page = settingsapp::settingsDump();
    EXPECT_EQ(page["page"], "MelodeckSettingsController");
    EXPECT_EQ(firstGroup(page), "library page");
    // The class is taken from the live controller, because a lookup by name can answer just one of
    // the two. It is kept to be compared with the bundle's class further down.
    Class libraryClass =
        object_getClass(settingsapp::App::shared().navigationController()->topViewController());
    EXPECT_EQ(fs::path(objc::imageOf(libraryClass)).filename(), "PageLibrary.dylib");

    // The Bundle row is on the root list, so the library's page has to be popped, and the pop
    // given time to finish, before the tap.
    settingsapp::execute("back", noTime);
    pass(0.5);
    settingsapp::execute("tap row:\"Bundle\"", noTime);
    pass(0.5);
    page = settingsapp::settingsDump();
    EXPECT_EQ(page["page"], "MelodeckSettingsController");
    EXPECT_EQ(firstGroup(page), "bundle page");
    Class bundleClass =
        object_getClass(settingsapp::App::shared().navigationController()->topViewController());
    EXPECT_NE(bundleClass, libraryClass);
    EXPECT_EQ(fs::path(objc::imageOf(bundleClass)).filename(), "TestPage");
    // The name keeps answering the first definition; the second is logged as a duplicate.
    EXPECT_EQ(objc_getClass("MelodeckSettingsController"), libraryClass);
    // The log is read again because the string still holds the copy made before either page was
    // opened.
    log = readFile(fs::path(root.path()) / "var/log/syslog");
    EXPECT_NE(log.find("Class MelodeckSettingsController is implemented in both"), std::string::npos) << log;

    // Once more from the root: each row opens its own page again.
    settingsapp::execute("back", noTime);
    pass(0.5);
    settingsapp::execute("tap row:\"Library\"", noTime);
    pass(0.5);
    EXPECT_EQ(firstGroup(settingsapp::settingsDump()), "library page");
}

// ---- both hosts as processes, driven by the simulator ----------------------------------

TEST(SettingsProcess, ASwitchWrittenInTheSettingsAppIsAppliedByTheHomeScreensPoll) {
    // The script takes three dumps: the home screen before the change, the Settings app just after
    // the switch is tapped, and both once home is in front again. Comparing them follows the value
    // from one process through the preferences file into the other.
    TempDir root("melodeck-two");
    springboard::installBuiltPackage(root.path());
    installTestPages(root.path(), "PageLibraryController");
    SimRun r = simulate(root.path(), R"(launch
wait 0.5
dump springboard prefs art
open com.apple.Preferences
tap row:"Library"
wait 0.5
tap row:"square"
dump settings prefs
wait 0.2
home
dump springboard settings prefs art
)");
    // A failed run may have printed fewer dumps, so status and count are asserted before anything
    // is indexed.
    ASSERT_EQ(r.status, 0) << r.err;
    auto d = r.dumps();
    ASSERT_EQ(d.size(), 3u) << r.out;
    // Before the first write there may be no preferences at all, which dumps as null, or some
    // without this key. Both mean that the switch was not yet set.
    EXPECT_TRUE(d[0]["prefs"].is_null() || !d[0]["prefs"].contains("square")) << d[0];
    EXPECT_EQ(d[0]["art"]["cornerRadius"], 50);
    // Written by the Settings process...
    EXPECT_EQ(d[1]["prefs"]["square"], true);
    // Row 0 is the group naming the page, so the first switch is row 1.
    EXPECT_EQ(d[1]["settings"]["rows"][1]["value"], true);
    // ...and applied by the home screen's next poll, which marks it so.
    EXPECT_EQ(d[2]["prefs"]["checked"], true);
    // The radius falls from 50 in the first dump to 0, which shows that the home screen acted on
    // the value and did not merely see it.
    EXPECT_EQ(d[2]["art"]["cornerRadius"], 0);
    // Different process ids show two real processes. The home screen's id is the same in the first
    // and last dumps, so the setting reached a running process and was not picked up by a restart.
    long home = d[2]["springboard"]["pid"], settings = d[2]["settings"]["pid"];
    EXPECT_NE(home, settings);
    EXPECT_EQ(d[0]["springboard"]["pid"], home);
    EXPECT_EQ(d[2]["settings"]["running"], true);
    EXPECT_EQ(d[2]["settings"]["page"], "PageLibraryController");
}

// Two rows of the test page run shell commands. The restart must reach the home screen, while the
// other command must be refused without touching the host, and the Settings app has to live
// through both.
TEST(SettingsProcess, KillallRestartsTheHomeScreenAndNoHostCommandRuns) {
    TempDir root("melodeck-two");
    springboard::installBuiltPackage(root.path());
    installTestPages(root.path(), "PageLibraryController");
    SimRun r = simulate(root.path(), R"(launch
wait 0.5
dump springboard
open com.apple.Preferences
tap row:"Library"
wait 0.5
tap row:"host command"
tap row:"restart"
wait 0.5
dump springboard settings
home
expect isShow == false
)");
    ASSERT_EQ(r.status, 0) << r.err;
    auto d = r.dumps();
    ASSERT_EQ(d.size(), 2u) << r.out;
    EXPECT_EQ(d[0]["springboard"]["launches"], 1);
    EXPECT_EQ(d[1]["springboard"]["launches"], 2);
    EXPECT_NE(d[1]["springboard"]["pid"], d[0]["springboard"]["pid"]);
    EXPECT_EQ(d[1]["settings"]["page"], "PageLibraryController") << "the Settings app keeps running";
    // The file alone would also be absent if the row had never been tapped. The refusal in the
    // log, checked next, shows that the command was tried.
    EXPECT_FALSE(fs::exists(fs::path(root.path()) / "witness"));
    std::string log = readFile(fs::path(root.path()) / "var/log/syslog");
    EXPECT_NE(log.find("Shell: refused \"touch "), std::string::npos) << log;
    // Counts the launch lines in the log, stepping one character past each find so that the same
    // line is not found twice. Exactly two are expected, the first start and the restart, which
    // agrees with the counter in the dumps.
    size_t launches = 0;
    for (size_t at = log.find("SpringBoard: finished launching"); at != std::string::npos;
         at = log.find("SpringBoard: finished launching", at + 1))
        ++launches;
    EXPECT_EQ(launches, 2u);
}

// The script ends with a dump that must not appear: once the Settings process dies, the simulator
// has to stop and report it instead of going on with the home screen.
TEST(SettingsProcess, ASettingsCrashFailsTheRunNamingTheSettingsApp) {
    TempDir root("melodeck-two");
    springboard::installBuiltPackage(root.path());
    installTestPages(root.path(), "PageLibraryController");
    SimRun r = simulate(
        root.path(), "launch\nopen com.apple.Preferences\ntap row:\"Faulting\"\nwait 1\ndump springboard\n");
    // The status is in the form that wait gives, so the exit code has to be extracted. A code of 1
    // means that the simulator itself ended in order, though its child was killed by a signal.
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    // The text stops before the number because the process id differs from run to run.
    EXPECT_NE(r.err.find("the Settings app (com.apple.Preferences) (pid "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("signal 11 (Segmentation fault)"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("\"springboard\""), std::string::npos) << "the run went on";
}

}  // namespace
namespace {

// ---- the Settings app's commands and names, through both processes ----------------------

struct ScriptCase {
    // Becomes the test's name through testName, so names must differ in more than punctuation:
    // "a-b" and "a b" would both give a_b, and GoogleTest refuses duplicate names.
    const char* name;
    const char* script;  // its expect lines say what must hold
};

// Each case opens the test library's page first (after its own lines before launch).
const ScriptCase kSettingsScripts[] = {
    {"a picker stops on a row and tells its delegate", R"(launch
@page
tap row:"picker"
expect settings.picker.rows.count == 3
expect settings.picker.rows ~= "blue"
expect settings.picker.selected == 0
picker select 2
expect settings.picker.selected == 2
expect log ~= "test page: picked blue"
)"},
    {"a mail is shown as the composer and sent", R"(launch
@page
tap row:"mail"
wait 0.5
expect settings.composer.kind == "mail"
expect settings.composer.to.0 == "someone@example.invalid"
expect settings.composer.subject == "Hello"
expect settings.composer.body == "A mail body"
expect settings.presented == "MFMailComposeViewController"
composer send
wait 0.5
expect settings.composer == null
expect log ~= "test page: mail finished 2"
)"},
    {"without a mail account no composer opens", R"(device mail off
launch
@page
tap row:"mail"
wait 0.5
expect settings.composer == null
expect log ~= "test page: no mail account"
)"},
    {"an iPod texts once the device can, and the composer's Cancel button cancels", R"(profile ipod5
device text on
launch
@page
tap row:"text"
wait 0.5
expect settings.composer.kind == "message"
expect settings.composer.body == "A text"
tap button:"Cancel"
wait 0.5
expect settings.composer == null
expect log ~= "test page: text finished 0"
)"},
    {"an iPod cannot text by default", R"(profile ipod5
launch
@page
tap row:"text"
expect settings.composer == null
expect log ~= "test page: no text messaging"
)"},
    {"a link to an app that is not installed opens nothing", R"(launch
@page
tap row:"link"
expect openedURLs.count == 0
expect frontApp == "com.apple.Preferences"
)"},
    {"a link to an installed app brings it in front", R"(install-app package-manager
launch
@page
tap row:"link"
expect openedURLs.0 == "cydia://package/com.example.melodeck"
expect frontApp == "com.saurik.Cydia"
home
open com.apple.Preferences
expect settings.page == "PageLibraryController"
)"},
    {"a row far down the page is scrolled to and tapped", R"(launch
@page
tap row:"far"
expect log ~= "test page: far row"
)"},
    {"the Settings app runs on the iPad", R"(profile ipad3
launch
@page
tap row:"square"
expect prefs.square == true
expect settings.rows.1.value == true
)"},
    {"a tap on the Settings icon opens the Settings app; home leaves it running", R"(launch
tap icon:com.apple.Preferences
wait 0.5
expect frontApp == "com.apple.Preferences"
expect settings.running == true
tap row:"Library"
wait 0.5
home
wait 0.5
expect frontApp == ""
expect settings.page == "PageLibraryController"
)"},
    {"the finger in the Settings app: down, cancelled by the system", R"(launch
@page
finger down 160,200
finger cancel
finger down 160,200
finger up
)"},
    {"the library's Settings-side names come from the Settings process", R"(pref firstBoot true
launch
open com.apple.Preferences
tap row:"Melodeck"
wait 0.5
expect settings.rows.0.cellClass == "HeaderCellForMelodeck"
tap row:"Configuration"
wait 0.5
expect where.class == "styleController"
tap row:"Apex Support"
wait 0.5
expect value1 == true
expect settings.alert.buttons ~= "Yes"
alert "No"
wait 0.5
expect settings.alert == null
tap navbar:back
wait 0.5
tap navbar:right
wait 0.5
expect settings.composer.kind == "tweet"
composer cancel
wait 0.5
expect settings.presented == null
)"},
    {"a support file removed before launch is missing in the Settings app", R"(support remove Melodeck.png
launch
open com.apple.Preferences
expect settings.rows.9.title == "Melodeck"
expect settings.rows.9.icon == null
)"},
};

std::string expanded(const std::string& script) {
    std::string out = script;
    const std::string page = "@page\n", open = "open com.apple.Preferences\ntap row:\"Library\"\nwait 0.5\n";
    if (size_t at = out.find(page); at != std::string::npos) out.replace(at, page.size(), open);
    return out;
}

// A case's name as a test name: its words joined.
std::string testName(std::string name) {
    // GoogleTest takes just letters, digits and underscores in a parameter's name. The cast is
    // needed because isalnum is undefined for negative values, which a plain char may hold.
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// Two processes for each case: one test each, so that the cases spread over the cores.
class SettingsScripts : public ::testing::TestWithParam<ScriptCase> {};

// The status is the whole check, since an expect line that does not hold ends the run with an
// error; the error text is printed to tell which line it was.
TEST_P(SettingsScripts, RunThroughBothProcessesAndTheirExpectationsHold) {
    TempDir root("melodeck-scripts");
    springboard::installBuiltPackage(root.path());
    installTestPages(root.path(), "PageLibraryController");
    SimRun r = simulate(root.path(), expanded(GetParam().script));
    EXPECT_EQ(r.status, 0) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsScripts, ::testing::ValuesIn(kSettingsScripts),
                         [](const auto& info) { return testName(info.param.name); });

// What is not there fails the run at its line, naming it.
const std::pair<const char*, const char*> kFailingScripts[] = {
    {"launch\n@page\ntap row:\"nowhere\"\n",
     "line 5: tap: no row titled \"nowhere\" on PageLibraryController"},
    {"launch\n@page\ntap button:\"nowhere\"\n", "line 5: tap: no button titled \"nowhere\""},
    {"launch\n@page\nalert \"OK\"\n", "line 5: alert: no alert shows"},
    {"launch\n@page\npicker select 0\n", "line 5: picker: no picker shows"},
    {"launch\n@page\ntap row:\"picker\"\npicker select 3\n", "line 6: picker: the picker has no row 3"},
    {"launch\n@page\ncomposer send\n", "line 5: composer: no composer shows"},
    {"launch\n@page\ntap navbar:right\n", "line 5: tap: the navigation bar has no right button"},
    {"launch\n@page\ndump nothing\n", "line 5: dump: unknown name \"nothing\""},
    {"launch\ndump where\n", "line 2: dump: unknown name \"where\" (the Settings app answers it"},
    {"launch\nback\n", "line 2: back: the Settings app is not in front"},
    {"launch\n@page\ntap icon:com.apple.Music\n", "line 5: tap: icon:com.apple.Music is on the home screen"},
    {"launch\n@page\nfinger down 10,10\nfinger cancel\nfinger up\n",
     "line 7: finger: the finger is not down"},
    {"install-app solitaire\nlaunch\n", "line 1: install-app: unknown app \"solitaire\""},
    {"support remove nothing.png\nlaunch\n",
     "line 1: support: the support folder has no file \"nothing.png\""},
    {"support remove ../x\nlaunch\n", "line 1: support: bad name \"../x\""},
};

// The parameter pairs a script with a part of the error text it must produce.
class FailingScripts : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(FailingScripts, WhatIsNotThereFailsTheRunNamingItsLine) {
    auto [script, message] = GetParam();
    // Prints the script as written in the table, so its line numbers are those before expansion.
    SCOPED_TRACE(script);
    TempDir root("melodeck-scripts");
    springboard::installBuiltPackage(root.path());
    installTestPages(root.path(), "PageLibraryController");
    SimRun r = simulate(root.path(), expanded(script));
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    // A search and not a comparison, since some expected messages are cut short, such as the one
    // that ends in "the Settings app answers it".
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
}

// Named by what the run must say, up to where it names the thing.
INSTANTIATE_TEST_SUITE_P(Settings, FailingScripts, ::testing::ValuesIn(kFailingScripts),
                         [](const auto& info) {
                             // The index keeps the names distinct even where the first 40
                             // characters agree. The third case, for example, becomes
                             // 2_line_5__alert__no_alert_shows.
                             return std::to_string(info.index) + "_" +
                                    testName(std::string(info.param.second).substr(0, 40));
                         });

}  // namespace

namespace {

// Returns the raw result of system, where 0 means success. The arguments pass through a shell
// unquoted, so paths given here must not contain spaces.
int simulateArgs(const std::string& args) {
    return system((std::string(SIM_PATH) + " " + args + " >/dev/null 2>&1").c_str());
}

// The recording shows the app in front: a run that opens the Settings app records other
// frames than the same run that stays on the home screen.
TEST(SettingsRecording, TheGifShowsTheSettingsAppInFront) {
    TempDir dir("melodeck-gif");
    fs::path d(dir.path());
    // Both scripts wait for the same second after their last command, and the open command is
    // their one difference.
    writeFile(d / "home.txt", "launch\nwait 1\n");
    writeFile(d / "settings.txt", "launch\nopen com.apple.Preferences\nwait 1\n");
    for (const char* name : {"home", "settings"})
        ASSERT_EQ(simulateArgs("run " + (d / name).string() + ".txt --gif " + (d / name).string() + ".gif"),
                  0);
    std::string home = readFile(d / "home.gif"), settings = readFile(d / "settings.gif");
    // Equal or missing recordings must not pass: the size rules out an empty file, and the
    // comparison below rules out two recordings of the same screen.
    EXPECT_GT(settings.size(), 1000u);
    EXPECT_NE(home, settings);
}

// The window runs both hosts: a tap on the Settings icon brings the Settings app in front.
// The window's time is real: 6 s leave the script's second room on a busy two-core machine,
// where 3 s did not.
TEST(SettingsWindow, ATapOnTheSettingsIconOpensTheSettingsApp) {
    TempDir dir("melodeck-window");
    fs::path d(dir.path());
    writeFile(d / "w.txt",
              "launch\ntap icon:com.apple.Preferences\nwait 0.5\ntap row:\"General\"\nwait 0.5\n"
              "snapshot general.png\ndump settings\n");
    std::string out = (d / "out").string();
    // SDL's dummy video driver and the emptied DISPLAY let the window run on a machine without a
    // screen. Both output streams go to one file, so a failure can show everything that was
    // printed.
    int status = system(("SDL_VIDEODRIVER=dummy DISPLAY= " + std::string(SIM_PATH) + " window " +
                         (d / "w.txt").string() + " --seconds 6 --out " + d.string() + " >" + out + " 2>&1")
                            .c_str());
    EXPECT_EQ(status, 0) << readFile(out);
    // The window was not started through simulate, so a result is put together by hand from its
    // output just to use the same dump parser.
    auto d2 = SimRun{0, readFile(out), ""}.dumps();
    ASSERT_EQ(d2.size(), 1u) << readFile(out);
    // Two pages on the stack are the root list and General, so the tap on the row worked as well
    // as the one on the icon.
    EXPECT_EQ(d2[0]["settings"]["stack"].size(), 2u);
    EXPECT_EQ(d2[0]["settings"]["title"], "General");
    EXPECT_TRUE(fs::exists(d / "general.png"));
}

}  // namespace
