// The volume buttons: the level moves by sixteenths between 0 and 1; the phone's HUD shows
// it, or, while the panel is up, Melodeck's own bar does and the HUD stays away.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "device/sim/Json.h"
#include "tests/support/SimRun.h"
#include "tests/support/TempDir.h"

namespace {

using sim::Json;

mdtest::SimRun runScript(const std::string& script) {
    TempDir root("melodeck-volume");
    return mdtest::simulate(root.path(), script);
}

std::string repeated(const std::string& line, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += line + "\n";
    return out;
}

TEST(Volume, TheButtonsStepBySixteenthsAndHoldAtTheEnds) {
    struct Case {
        double from;
        const char* button;
        int presses;
        double level;
    };
    const Case cases[] = {
        {0.5, "up", 8, 1.0},       // eight steps from the middle reach the top
        {1.0, "up", 1, 1.0},       // and go no further
        {0.5, "down", 8, 0.0},     // the bottom
        {0.0, "down", 2, 0.0},     // and no further
        {0.8, "up", 1, 0.8125},    // between two steps: onto the next one up
        {0.8, "down", 1, 0.75},    // or down
        {0.03, "down", 1, 0.0},    // the last step down from just above 0
        {0.9375, "up", 1, 1.0},    // one step exactly
        {0.0625, "down", 1, 0.0},  // one step exactly
    };
    std::string script = "launch\n";
    for (const Case& c : cases)
        script += "volume " + std::to_string(c.from) + "\n" +
                  repeated(std::string("volume ") + c.button, c.presses) + "dump volume player\n";
    mdtest::SimRun r = runScript(script);
    ASSERT_EQ(WEXITSTATUS(r.status), 0) << r.err;
    const std::vector<Json> dumps = r.dumps();
    ASSERT_EQ(dumps.size(), std::size(cases));
    for (size_t i = 0; i < dumps.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_NEAR(dumps[i]["volume"]["level"].get<double>(), c.level, 1e-6)
            << c.presses << " x " << c.button << " from " << c.from;
        EXPECT_EQ(dumps[i]["volume"]["level"], dumps[i]["player"]["volume"])
            << "the system player's own volume";
        EXPECT_EQ(dumps[i]["volume"]["hud"], true) << "no panel: the phone's HUD shows the press";
    }
}

TEST(Volume, TheHudShowsOnTheHomeScreenAndThePanelShowsItsOwnBarInstead) {
    mdtest::SimRun r = runScript(
        "pref enable true\npref tint \"red\"\nplay 0\nvolume 0.5\nlaunch\nwait 0.5\n"
        "volume up\nwait 0.9\ndump volume volumeBar\nwait 0.5\ndump volume\n"
        "drag icon:com.apple.Music by 0,-300 over 0.5\nwait 2\n"
        "volume up\ndump volume volumeBar volumeLevel art play\n"
        "wait 0.8\nvolume down\nwait 0.8\ndump volume volumeBar volumeLevel\n"
        "wait 0.5\ndump volumeBar\n"
        "swipe 260,330 by -200,0 over 0.2\nwait 1.2\nvolume up\ndump tabled volumeBar tableView\n");
    ASSERT_EQ(WEXITSTATUS(r.status), 0) << r.err;
    const std::vector<Json> d = r.dumps();
    ASSERT_EQ(d.size(), 6u);
    // On the home screen: the HUD for a second after the press, then gone; no bar.
    EXPECT_EQ(d[0]["volume"]["hud"], true);
    EXPECT_NEAR(d[0]["volume"]["level"].get<double>(), 0.5625, 1e-6);
    EXPECT_TRUE(d[0]["volumeBar"].is_null()) << d[0]["volumeBar"];
    EXPECT_EQ(d[1]["volume"]["hud"], false) << "faded after a second";

    // With the panel up: the bar, in the tint colour, filled to the level, over no other view.
    EXPECT_EQ(d[2]["volume"]["hud"], false) << "the panel shows the level, not the HUD";
    const Json& bar = d[2]["volumeBar"];
    ASSERT_TRUE(bar.is_object());
    EXPECT_EQ(bar["hidden"], false);
    EXPECT_EQ(bar["alpha"], 1);
    const Json& level = d[2]["volumeLevel"];
    EXPECT_NEAR(level["frame"][2].get<double>(), bar["frame"][2].get<double>() * 0.625, 1e-6);
    EXPECT_EQ(level["background"], d[2]["play"]["tint"]) << "the tint colour";
    EXPECT_LE(bar["frame"][3].get<double>(), 4) << "a thin bar";
    EXPECT_LE(bar["frame"][1].get<double>() + bar["frame"][3].get<double>(),
              d[2]["art"]["frame"][1].get<double>())
        << "above the artwork";

    // A second press keeps it up a second more; then it fades and hides.
    EXPECT_EQ(d[3]["volumeBar"]["alpha"], 1);
    EXPECT_EQ(d[3]["volumeBar"]["hidden"], false);
    EXPECT_NEAR(d[3]["volumeLevel"]["frame"][2].get<double>(), bar["frame"][2].get<double>() * 0.5625, 1e-6);
    EXPECT_EQ(d[3]["volume"]["hud"], false);
    EXPECT_EQ(d[4]["volumeBar"]["hidden"], true);
    EXPECT_EQ(d[4]["volumeBar"]["alpha"], 0);

    // In the table layout it stays left of the song table.
    EXPECT_EQ(d[5]["tabled"], true);
    const Json& tabled = d[5]["volumeBar"];
    EXPECT_EQ(tabled["hidden"], false);
    EXPECT_LE(tabled["frame"][0].get<double>() + tabled["frame"][2].get<double>(),
              d[5]["tableView"]["frame"][0].get<double>());
}

// The banner shows only the panel's lower strip: the bar goes under the play button there.
TEST(Volume, TheBannerShowsTheBarInItsStrip) {
    mdtest::SimRun r = runScript(
        "pref enable true\nplay 0\nvolume 0.25\nlaunch\nwait 0.5\ngesture\nwait 1\nvolume up\n"
        "dump isBanner volume volumeBar volumeLevel play container window\n");
    ASSERT_EQ(WEXITSTATUS(r.status), 0) << r.err;
    const std::vector<Json> d = r.dumps();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]["isBanner"], true);
    EXPECT_EQ(d[0]["volume"]["hud"], false);
    const Json &bar = d[0]["volumeBar"]["frame"], &play = d[0]["play"]["frame"];
    EXPECT_EQ(d[0]["volumeBar"]["hidden"], false);
    EXPECT_GE(bar[1].get<double>(), play[1].get<double>() + play[3].get<double>()) << "under the play button";
    EXPECT_LE(bar[1].get<double>() + bar[3].get<double>(), d[0]["container"]["frame"][3].get<double>());
    const double onScreen = d[0]["window"]["frame"][1].get<double>() +
                            d[0]["container"]["frame"][1].get<double>() + bar[1].get<double>();
    EXPECT_GT(onScreen, 0) << "within the strip the banner shows";
    EXPECT_NEAR(d[0]["volumeLevel"]["frame"][2].get<double>(), bar[2].get<double>() * 0.3125, 1e-6);
}

}  // namespace
