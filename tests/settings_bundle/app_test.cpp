// The installed package in the Settings app: its two entries open the library's root page
// and the bundle's page, and the bundle's rows write the bundle's own file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "device/installer/Package.h"
#include "tests/support/SimRun.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

using mdtest::readFile;

std::vector<std::string> titles(const Json& settings) {
    std::vector<std::string> out;
    for (const auto& row : settings["rows"])
        out.push_back(row["title"].is_string() ? row["title"].get<std::string>() : "");
    return out;
}

// The script on a fresh device root with the package installed, the Settings app in front.
mdtest::SimRun inTheSettingsApp(const TempDir& root, const std::string& script) {
    installer::installPackage(MELODECK_PACKAGE, root.path());
    return mdtest::simulate(root.path(), "launch\nopen com.apple.Preferences\n" + script);
}

TEST(BundleInTheSettingsApp, EachEntryOpensItsOwnPageAndTheBundlesRowsWriteItsOwnFile) {
    TempDir root("melodeck-bundle-app");
    mdtest::SimRun run = inTheSettingsApp(root, R"(dump settings
tap row:"MelodeckSettings"
wait 0.5
dump settings
tap row:"Switch"
wait 0.2
dump settings prefs
back
wait 0.5
tap row:"Melodeck"
wait 0.5
dump settings
)");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<Json> dumps = run.dumps();
    ASSERT_EQ(dumps.size(), 4u) << run.err;
    std::vector<std::string> entries = titles(dumps[0]["settings"]);
    EXPECT_NE(std::find(entries.begin(), entries.end(), "Melodeck"), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), "MelodeckSettings"), entries.end());

    const Json& bundle = dumps[1]["settings"];
    EXPECT_EQ(bundle["page"], "MelodeckSettingsController");
    EXPECT_EQ(titles(bundle), (std::vector<std::string>{"Examples", "Switch", "Text", "Version", "Name",
                                                        "Melodeck on the web", "Follow us",
                                                        "Visit the web site", "Make a donation"}));
    EXPECT_EQ(bundle["rows"][3]["value"], "1.0") << bundle["rows"][3];
    EXPECT_EQ(bundle["rows"][4]["value"], "ValueOfAnExampleSetting");

    // The switch row's value is the boolean its switch shows, the stored value beside it
    // where that differs: nothing stored yet, then the text the bundle answers.
    const Json& off = bundle["rows"][1];
    EXPECT_EQ(off["value"], false) << off;
    ASSERT_TRUE(off.contains("stored")) << off;
    EXPECT_TRUE(off["stored"].is_null()) << off;
    const Json& on = dumps[2]["settings"]["rows"][1];
    EXPECT_EQ(on["value"], true) << on;
    EXPECT_EQ(on["stored"], "1") << on;

    // The switch is saved in the bundle's file; the live preferences are not touched.
    EXPECT_TRUE(dumps[2]["prefs"].is_null() || !dumps[2]["prefs"].contains("SwitchExample")) << dumps[2];
    std::string own =
        readFile(fs::path(root.path()) / "var/mobile/Library/Preferences/com.melodeck.settingsbundle.plist");
    EXPECT_NE(own.find("<key>SwitchExample</key>"), std::string::npos) << own;
    EXPECT_NE(
        readFile(fs::path(root.path()) / "var/log/syslog").find("saved key 'SwitchExample' with value '1'"),
        std::string::npos);

    // The library's root page is another page of the same class name.
    const Json& library = dumps[3]["settings"];
    EXPECT_EQ(library["page"], "MelodeckSettingsController");
    EXPECT_NE(titles(library), titles(bundle));
}

// The bundle and the library both define the page class: the platform says so once, at the
// debug level, in the system log; a run prints it only with --verbose.
TEST(BundleInTheSettingsApp, TheClassDefinedTwiceIsADebugLinePrintedOnlyWhenVerbose) {
    const char* said = "Class MelodeckSettingsController is implemented in both";
    const std::string script =
        "launch\nopen com.apple.Preferences\ntap row:\"MelodeckSettings\"\nwait 0.5\ndump log\n";
    for (bool verbose : {false, true}) {
        TempDir root(verbose ? "melodeck-bundle-verbose" : "melodeck-bundle-quiet");
        installer::installPackage(MELODECK_PACKAGE, root.path());
        mdtest::SimRun run = mdtest::simulate(root.path(), script, verbose ? "--verbose" : "");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find(said) != std::string::npos, verbose) << run.err;
        std::vector<Json> dumps = run.dumps();
        ASSERT_EQ(dumps.size(), 1u) << run.out;
        std::string lines = dumps[0]["log"].dump();
        size_t at = lines.find(said);
        ASSERT_NE(at, std::string::npos) << lines;
        EXPECT_EQ(lines.find(said, at + 1), std::string::npos) << "said once";
        EXPECT_NE(lines.find(std::string("<Debug>: objc: ") + said), std::string::npos) << lines;
    }
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(BundleInTheSettingsApp, TextRowsShowTheirValueAndSaveAnEditThroughTheBundlesSetter) {
    TempDir root("melodeck-bundle-text");
    mdtest::SimRun run = inTheSettingsApp(root, R"(tap row:"MelodeckSettings"
wait 0.5
expect settings.rows.2.value == "Go Red Sox!"
tap row:"Text"
key backspace
type " Go Sox"
expect settings.rows.2.value == "Go Red Sox Go Sox"
key return
wait 0.1
expect settings.rows.2.value == "Go Red Sox Go Sox"
tap row:"Name"
type " typed"
key return
expect settings.rows.4.value == "ValueOfAnExampleSetting"
tap row:"Version"
type "1"
back
wait 0.5
tap row:"MelodeckSettings"
wait 0.5
dump settings
)");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<Json> dumps = run.dumps();
    ASSERT_EQ(dumps.size(), 1u) << run.err;
    const Json& rows = dumps[0]["settings"]["rows"];
    EXPECT_EQ(rows[2]["value"], "Go Red Sox Go Sox");
    EXPECT_EQ(rows[3]["value"], "1.0") << "the version row answers its fixed value";
    EXPECT_EQ(rows[4]["value"], "ValueOfAnExampleSetting");

    const char* own = "/var/mobile/Library/Preferences/com.melodeck.settingsbundle.plist";
    std::string file = readFile(fs::path(root.path()) / (own + 1));
    EXPECT_NE(file.find("<key>TextExample</key>\n\t<string>Go Red Sox Go Sox</string>"), std::string::npos)
        << file;
    EXPECT_NE(file.find("<key>TemplateVersionExample</key>\n\t<string>1.01</string>"), std::string::npos)
        << "leaving the page ends the edit and saves it: " << file;
    EXPECT_EQ(file.find("NameOfAnExampleSetting"), std::string::npos) << file;

    std::string log = readFile(fs::path(root.path()) / "var/log/syslog");
    EXPECT_EQ(count(log, "saved key 'TextExample' with value 'Go Red Sox Go Sox' to plist '" +
                             std::string(own) + "'"),
              1u)
        << log;
    EXPECT_EQ(count(log, "saved key 'TemplateVersionExample' with value '1.01'"), 1u) << log;
    EXPECT_EQ(count(log, "saved key"), 2u) << log;
}

}  // namespace
