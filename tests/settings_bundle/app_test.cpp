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

TEST(BundleInTheSettingsApp, EachEntryOpensItsOwnPageAndTheBundlesRowsWriteItsOwnFile) {
    TempDir root("melodeck-bundle-app");
    installer::installPackage(MELODECK_PACKAGE, root.path());
    mdtest::SimRun run = mdtest::simulate(root.path(), R"(launch
open com.apple.Preferences
dump settings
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

}  // namespace
