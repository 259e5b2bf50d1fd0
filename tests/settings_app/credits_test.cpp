// The credits page in the Settings app as a person uses it: the rows are touched, the card's
// buttons tapped where they are on screen, the links handed to the apps that claim them.
#include <gtest/gtest.h>

#include "platform/device/DeviceRoot.h"
#include "settings/Credits.h"
#include "tests/support/Fixture.h"
#include "tests/support/SimRun.h"

namespace {

using Json = nlohmann::ordered_json;
using mdtest::SimRun;
using mdtest::simulate;

// On the 320 × 568 screen the close button's centre is at 160,550; the third item of the
// other-works strip (the own entry) at 240,300, of the contacts (Follow) at 240,456.
const char* kScript = R"(pref firstBoot true
install-app package-manager
launch
open com.apple.Preferences
tap row:"Melodeck"
wait 0.5
tap row:"Credits and Contacts"
wait 0.5
dump settings where
tap row:#1
wait 1
dump card
# The card's figures, stepped into as any dumped frame and colour.
expect card.portrait.frame.x == 110
expect card.lines.2.frame.y ~= 377.4
expect card.closeTitleColor.b ~= 0.839216
expect card.role.text.count == 9
tap 160,550
wait 1
dump card
tap row:#3
wait 1
tap 240,456
wait 1
dump card openedURLs
open com.apple.Preferences
tap 240,300
wait 1
dump card openedURLs frontApp
)";

TEST(CreditsInTheSettingsApp, TouchedRowsOpenTheirCardsAndItsButtonsDoWhatTheySay) {
    TempDir root("melodeck-credits");
    springboard::installBuiltPackage(root.path());
    SimRun r = simulate(root.path(), kScript);
    ASSERT_EQ(r.status, 0) << r.err;
    auto d = r.dumps();
    ASSERT_EQ(d.size(), 5u) << r.out;

    const Json& page = d[0]["settings"];
    EXPECT_EQ(page["page"], "creatorsController");
    EXPECT_EQ(d[0]["where"]["class"], "creatorsController");
    ASSERT_EQ(page["rows"].size(), 4u) << page;
    for (auto [row, cellClass] : {std::pair{1, "developerCell"}, {3, "designerCell"}}) {
        EXPECT_EQ(page["rows"][row]["cellClass"], cellClass);
        EXPECT_EQ(page["rows"][row]["height"], 94) << page["rows"][row];
    }

    EXPECT_EQ(d[1]["card"]["name"]["text"], md::DeveloperName) << d[1];
    EXPECT_TRUE(d[2]["card"].is_null()) << "the close button closes the card";

    // The designer's follow link goes to the browser and leaves the card.
    EXPECT_EQ(d[3]["card"]["name"]["text"], md::DesignerName) << d[3];
    EXPECT_EQ(d[3]["openedURLs"], Json::array({std::string("http://") + md::FollowWebHost +
                                               "/intent/follow?screen_name=" + md::DesignerHandle}));

    // The own entry opens in the package manager and closes the card.
    EXPECT_TRUE(d[4]["card"].is_null()) << d[4];
    EXPECT_EQ(d[4]["openedURLs"].back(), std::string("cydia://package/") + md::PackageId);
    EXPECT_EQ(d[4]["frontApp"], "com.saurik.Cydia");
}

}  // namespace
