#include <gtest/gtest.h>
#include <sys/wait.h>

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

void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

std::string entry(const std::string& label, const std::string& key, const std::string& value) {
    return plist("<dict><key>entry</key><dict><key>cell</key><string>PSLinkCell</string><key>label</key><string>" +
                 label + "</string><key>" + key + "</key><string>" + value + "</string></dict></dict>");
}

using mdtest::readFile;
using mdtest::simulate;
using mdtest::SimRun;

// The test library (filter: the Settings app), the bundle, and entries good and bad. Beside
// the installed package, whose library has a MelodeckSettingsController of its own, the
// "Library" entry names the test library's page by its other name.
void installTestPages(const fs::path& root, const char* libraryPage = "MelodeckSettingsController") {
    fs::path libs = root / "Library/MobileSubstrate/DynamicLibraries";
    fs::create_directories(libs);
    fs::copy_file(PAGE_LIBRARY_PATH, libs / "PageLibrary.dylib", fs::copy_options::overwrite_existing);
    writeFile(libs / "PageLibrary.plist",
              plist("<dict><key>Filter</key><dict><key>Bundles</key><array><string>com.apple.Preferences</string>"
                    "</array></dict></dict>"));
    fs::path bundle = root / "Library/PreferenceBundles/TestPage.bundle";
    fs::create_directories(bundle);
    fs::copy_file(PAGE_BUNDLE_PATH, bundle / "TestPage", fs::copy_options::overwrite_existing);
    writeFile(bundle / "Info.plist",
              plist("<dict><key>CFBundleExecutable</key><string>TestPage</string><key>NSPrincipalClass</key>"
                    "<string>MelodeckSettingsController</string></dict>"));
    fs::path entries = root / "Library/PreferenceLoader/Preferences";
    writeFile(entries / "Library.plist", entry("Library", "detail", libraryPage));
    writeFile(entries / "Bundle.plist", entry("Bundle", "bundle", "TestPage"));
    writeFile(entries / "Faulting.plist", entry("Faulting", "detail", "FaultingController"));
    writeFile(entries / "Missing.plist", entry("Missing", "bundle", "Nowhere"));
    writeFile(entries / "NoClass.plist", entry("NoClass", "detail", "NoSuchController"));
    writeFile(entries / "Garbage.plist", "this is no property list");
    writeFile(entries / "NoLabel.plist", plist("<dict><key>entry</key><dict/></dict>"));
}

void pass(double seconds) { NSRunLoop::mainRunLoop()->advance(seconds); }

std::string firstGroup(const Json& settings) { return settings["rows"][0]["title"].get<std::string>(); }

TEST(SettingsApp, ListsItsRowsLeavesBadEntriesOutAndOpensBothControllersOfOneName) {
    TempDir root("melodeck-settings");
    installTestPages(root.path());
    settingsapp::App::shared().launch({root.path()});

    std::vector<std::string> titles;
    Json list = settingsapp::settingsDump();
    for (const auto& row : list["rows"])
        if (row["title"].is_string()) titles.push_back(row["title"]);
    EXPECT_EQ(titles, (std::vector<std::string>{"General", "Sounds", "Wallpapers & Brightness", "Privacy", "Bundle",
                                                "Faulting", "Library"}));
    std::string log = readFile(fs::path(root.path()) / "var/log/syslog");
    for (const char* bad : {"Garbage.plist is left out: not a property list",
                            "Missing.plist is left out: the bundle /Library/PreferenceBundles/Nowhere.bundle has no readable Info.plist",
                            "NoClass.plist is left out: class NoSuchController not found in the loaded libraries",
                            "NoLabel.plist is left out: the entry has no label"})
        EXPECT_NE(log.find(bad), std::string::npos) << bad << "\n" << log;

    auto noTime = [](double s) { pass(s); };
    settingsapp::execute("tap row:\"Library\"", noTime);
    pass(0.5);
    Json page = settingsapp::settingsDump();
    EXPECT_EQ(page["page"], "MelodeckSettingsController");
    EXPECT_EQ(firstGroup(page), "library page");
    Class libraryClass = object_getClass(settingsapp::App::shared().navigationController()->topViewController());
    EXPECT_EQ(fs::path(objc::imageOf(libraryClass)).filename(), "PageLibrary.dylib");

    settingsapp::execute("back", noTime);
    pass(0.5);
    settingsapp::execute("tap row:\"Bundle\"", noTime);
    pass(0.5);
    page = settingsapp::settingsDump();
    EXPECT_EQ(page["page"], "MelodeckSettingsController");
    EXPECT_EQ(firstGroup(page), "bundle page");
    Class bundleClass = object_getClass(settingsapp::App::shared().navigationController()->topViewController());
    EXPECT_NE(bundleClass, libraryClass);
    EXPECT_EQ(fs::path(objc::imageOf(bundleClass)).filename(), "TestPage");
    // The name keeps answering the first definition; the second is logged as a duplicate.
    EXPECT_EQ(objc_getClass("MelodeckSettingsController"), libraryClass);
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
    ASSERT_EQ(r.status, 0) << r.err;
    auto d = r.dumps();
    ASSERT_EQ(d.size(), 3u) << r.out;
    EXPECT_TRUE(d[0]["prefs"].is_null() || !d[0]["prefs"].contains("square")) << d[0];
    EXPECT_EQ(d[0]["art"]["cornerRadius"], 50);
    // Written by the Settings process...
    EXPECT_EQ(d[1]["prefs"]["square"], true);
    EXPECT_EQ(d[1]["settings"]["rows"][1]["value"], true);
    // ...and applied by the home screen's next poll, which marks it so.
    EXPECT_EQ(d[2]["prefs"]["checked"], true);
    EXPECT_EQ(d[2]["art"]["cornerRadius"], 0);
    long home = d[2]["springboard"]["pid"], settings = d[2]["settings"]["pid"];
    EXPECT_NE(home, settings);
    EXPECT_EQ(d[0]["springboard"]["pid"], home);
    EXPECT_EQ(d[2]["settings"]["running"], true);
    EXPECT_EQ(d[2]["settings"]["page"], "PageLibraryController");
}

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
    EXPECT_FALSE(fs::exists(fs::path(root.path()) / "witness"));
    std::string log = readFile(fs::path(root.path()) / "var/log/syslog");
    EXPECT_NE(log.find("Shell: refused \"touch "), std::string::npos) << log;
    size_t launches = 0;
    for (size_t at = log.find("SpringBoard: finished launching"); at != std::string::npos;
         at = log.find("SpringBoard: finished launching", at + 1))
        ++launches;
    EXPECT_EQ(launches, 2u);
}

TEST(SettingsProcess, ASettingsCrashFailsTheRunNamingTheSettingsApp) {
    TempDir root("melodeck-two");
    springboard::installBuiltPackage(root.path());
    installTestPages(root.path(), "PageLibraryController");
    SimRun r = simulate(root.path(), "launch\nopen com.apple.Preferences\ntap row:\"Faulting\"\nwait 1\ndump springboard\n");
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    EXPECT_NE(r.err.find("the Settings app (com.apple.Preferences) (pid "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("signal 11 (Segmentation fault)"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("\"springboard\""), std::string::npos) << "the run went on";
}

}  // namespace
