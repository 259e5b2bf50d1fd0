// The window as a person uses it: under a real X server (Xvfb, started here), driven by the
// events a mouse and a keyboard make (xdotool, through XTEST). What happened is read from
// the pictures on the X screen and from dumps of the session's recording, replayed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/WindowSession.h"

namespace fs = std::filesystem;
using mdtest::Xvfb;

namespace {

using WindowX = mdtest::WindowSession;
using mdtest::errorLines;
using mdtest::inputsOf;

// A drag of 20 motions and a click reach the phone as exactly their lines, in order.
TEST_F(WindowX, EveryMotionOfADragAndTheClickAfterItAreRecorded) {
    // On the home screen (a script: no first run), over the free part of the first page.
    std::string script = (fs::path(files.path()) / "home.txt").string();
    std::ofstream(script) << "launch\n";
    ASSERT_TRUE(open({script}).found) << mdtest::readFile(err());
    settle(1);
    drag(180, 430, 100, -40);
    settle(0.3);
    click(240, 420);
    settle(0.3);
    // A drag that leaves the window and is released out there: the finger stops at the
    // screen's edge and the release still ends the touch.
    drag(250, 430, 200, 0, 4);
    settle(0.3);
    click(240, 420);
    settle(0.5);
    closeWindow();
    std::vector<std::string> in = inputsOf(mdtest::readFile(recording()));
    ASSERT_EQ(in.size(), 32u) << mdtest::readFile(recording());
    EXPECT_EQ(in[0], "finger down 180,430");
    for (int i = 1; i <= 20; ++i) EXPECT_EQ(in[i].rfind("finger move ", 0), 0u) << in[i];
    EXPECT_EQ(in[20], "finger move 280,390");
    EXPECT_EQ(in[21], "finger up");
    EXPECT_EQ(in[22], "finger down 240,420");
    EXPECT_EQ(in[23], "finger up");
    const std::vector<std::string> outside{
        "finger down 250,430", "finger move 300,430", "finger move 319,430", "finger move 319,430",
        "finger move 319,430", "finger up",           "finger down 240,420", "finger up"};
    EXPECT_EQ(std::vector<std::string>(in.begin() + 24, in.end()), outside);
    EXPECT_EQ(errorLines(mdtest::readFile(err())), "") << mdtest::readFile(err());
}

// A zoom the X screen has no room for is reduced to what fits, and said; the window is on it.
TEST_F(WindowX, AZoomThatDoesNotFitIsReducedAndTheWindowIsOnScreen) {
    std::string script = (fs::path(files.path()) / "ipad.txt").string();
    std::ofstream(script) << "profile ipad3\nlaunch\n";
    ASSERT_TRUE(open({script, "--zoom", "2"}).found) << mdtest::readFile(err());
    EXPECT_GE(place.x, 0);
    EXPECT_GE(place.y, 0);
    EXPECT_LE(place.x + place.width, 1280);
    EXPECT_LE(place.y + place.height, 1024);
    EXPECT_LT(place.width, 768) << "the iPad's 1024 points high do not fit 1024 pixels with the hint line";
    EXPECT_NE(mdtest::readFile(out()).find("--zoom 2 does not fit the screen"), std::string::npos)
        << mdtest::readFile(out());
    // The finger still lands where the pointer is: the window's centre is the screen's.
    drag(place.width / 2.0, place.width * 4 / 3.0 / 2, 10, 0, 2);
    closeWindow();
    std::vector<std::string> in = inputsOf(mdtest::readFile(recording()));
    ASSERT_FALSE(in.empty()) << mdtest::readFile(recording());
    EXPECT_EQ(in[0].rfind("finger down 38", 0), 0u) << in[0];
}

// The newcomer's journey, every step by real input: the first run's wizard, Melodeck turned on
// in it, home, the panel and what is on it, the Settings app by its icon, and the panel again.
TEST_F(WindowX, ANewcomerReachesThePanelByMouseAndKeys) {
    ASSERT_TRUE(open().found) << mdtest::readFile(err());
    EXPECT_GE(place.x, 0);
    EXPECT_GE(place.y, 0);
    EXPECT_LE(place.x + place.width, 1280);
    EXPECT_LE(place.y + place.height, 1024);
    using Json = nlohmann::ordered_json;
    // What a step's dump must show: "" when it does, else what it shows instead.
    using Holds = std::function<std::string(const Json&)>;
    auto is = [](const char* name, Json want) -> Holds {
        return [=](const Json& d) {
            return d[name] == want ? ""
                                   : std::string(name) + " is " + d[name].dump() + ", not " + want.dump();
        };
    };
    struct Step {
        const char* name;
        std::function<void()> act;
        double settle;      // seconds for what it starts to finish
        const char* dumps;  // the names its check reads
        Holds holds;
        bool shows = true;  // changes the picture
    };
    // Where things are on the phone (iPhone 5s, in points), as its snapshots show them.
    const double musicX = 274, musicY = 522, settingsX = 274, settingsY = 320, melodeckRowY = 331;
    const double nextX = 251, nextY = 516, searchY = 157;
    auto swipeLeft = [&] { drag(300, 200, -280, 0, 12); };
    auto swipeAcrossPanel = [&] { drag(260, 330, -200, 0, 12); };
    std::string title;  // of what plays, before next
    const std::vector<Step> journey{
        {"the first run greets with the wizard",
         [&] { ASSERT_TRUE(recorded("tap row:\"Melodeck\"", 60)) << mdtest::readFile(recording()); }, 1.5,
         "frontApp wizard.main",
         [](const Json& d) {
             return d["frontApp"] == "com.apple.Preferences" && !d["wizard.main"].is_null()
                        ? ""
                        : "no wizard in front: " + d.dump();
         }},
        {"drag the welcome page away", [&] { drag(60, 300, 200, 0); }, 1.8,
         "wizard.container wizard._controller",
         [](const Json& d) {
             return d["wizard.container"]["frame"][0] >= 300 && d["wizard._controller"].is_object()
                        ? ""
                        : "the welcome page is at " + d["wizard.container"]["frame"].dump();
         }},
        {"turn \"enable\" on", [&] { click(160, 448); }, 0.8, "prefs",
         [](const Json& d) { return d["prefs"]["enable"] == true ? "" : "prefs: " + d["prefs"].dump(); }},
        {"swipe through the pages to the last",
         [&] {
             for (int page = 0; page < 8; ++page) swipeLeft(), settle(0.6);
         },
         0.2, "wizard._controller",
         [](const Json& d) {
             return d["wizard._controller"]["index"] == 8 ? "" : "at page " + d["wizard._controller"].dump();
         }},
        {"finish through the tutorial",
         [&] {
             click(160, 406);  // into the tutorial
             settle(2.4);
             for (int page = 0; page < 3; ++page) swipeLeft(), settle(0.6);
             click(160, 406);  // done
         },
         1.2, "wizard.main settings",
         [](const Json& d) {
             return d["wizard.main"].is_null() && d["settings"]["title"] == "Melodeck"
                        ? ""
                        : "the wizard did not close: " + d.dump();
         }},
        {"F1 goes home", [&] { key("F1"); }, 1.2, "frontApp", is("frontApp", "")},
        {"F8 plays", [&] { key("F8"); }, 0.5, "player",
         [](const Json& d) {
             return d["player"]["playbackState"] == 1 ? "" : "player: " + d["player"].dump();
         },
         false},
        {"F10 is the volume button down: the phone's HUD", [&] { key("F10"); }, 0.3, "volume",
         [](const Json& d) {
             return d["volume"]["level"] == 0.9375 && d["volume"]["hud"] == true
                        ? ""
                        : "volume: " + d["volume"].dump();
         }},
        {"drag the Music icon up: the panel unfolds", [&] { drag(musicX, musicY, 0, -250, 24); }, 2.2,
         "isShow", is("isShow", true)},
        {"Ctrl+U is the volume button up: the panel's own bar, no HUD", [&] { key("ctrl+u"); }, 0.3,
         "volume volumeBar",
         [](const Json& d) {
             return d["volume"]["level"] == 1 && d["volume"]["hud"] == false &&
                            d["volumeBar"]["hidden"] == false
                        ? ""
                        : "volume: " + d["volume"].dump() + ", bar: " + d["volumeBar"].dump();
         },
         false},
        {"swipe across the panel: the song table", [&] { swipeAcrossPanel(); }, 1.2, "tabled nowPlaying",
         is("tabled", true)},
        {"the wheel scrolls the song table",
         [&] { x->xdotool("mousemove " + at(160, 300) + " sleep 0.05 click --repeat 2 --delay 80 5"); }, 0.8,
         "tableView",
         [](const Json& d) {
             return d["tableView"]["contentOffset"][1] > 80
                        ? ""
                        : "offset " + d["tableView"]["contentOffset"].dump();
         }},
        {"drag the song table down to its search field", [&] { drag(160, 300, 0, 160, 24); }, 1.0,
         "tableView",
         [](const Json& d) {
             return d["tableView"]["contentOffset"][1] == 0
                        ? ""
                        : "offset " + d["tableView"]["contentOffset"].dump();
         }},
        {"click next", [&] { click(nextX, nextY); }, 1.6, "nowPlaying", nullptr},
        {"type a search with Backspace",
         [&] {
             click(160, searchY);
             settle(0.4);
             x->xdotool("type --delay 60 Nightx");
             key("BackSpace");
         },
         0.6, "result searchBar",
         [](const Json& d) {
             return d["searchBar"]["text"] == "Night" &&
                            d["result"].dump().find("Night Train") != std::string::npos
                        ? ""
                        : "the search shows " + d.dump();
         }},
        {"F1 dismisses the panel", [&] { key("Return"), settle(0.4), key("F1"); }, 1.8, "isShow",
         is("isShow", false)},
        {"click the Settings icon and open Melodeck",
         [&] {
             click(settingsX, settingsY);
             settle(1.2);
             click(160, melodeckRowY);
         },
         1.0, "frontApp settings",
         [](const Json& d) {
             return d["settings"]["title"] == "Melodeck" ? ""
                                                         : "the Settings app shows " + d["settings"].dump();
         }},
        {"the right button goes home, and the Music icon's drag unfolds the panel again",
         [&] {
             x->xdotool("mousemove " + at(160, 200) + " click 3");
             settle(1.2);
             drag(musicX, musicY, 0, -250, 24);
         },
         2.2, "isShow", is("isShow", true)},
    };
    for (const Step& step : journey) {
        Xvfb::Picture before = screen();
        step.act();
        if (::testing::Test::HasFatalFailure()) return;
        settle(step.settle);
        Xvfb::Picture after = screen();
        // Each step shows on the X screen: the phone's picture changed.
        if (step.shows) {
            EXPECT_GT(after.difference(before, 0, 0, 320, 568), 0.05)
                << "step \"" << step.name << "\" showed nothing";
        }
        check(step.name, step.dumps);
    }
    std::vector<Json> dumps = replay();
    ASSERT_EQ(dumps.size(), journey.size()) << mdtest::readFile(recording());
    for (size_t i = 0; i < journey.size(); ++i)
        if (journey[i].holds) {
            std::string why;
            try {
                why = journey[i].holds(dumps[i]);
            } catch (const std::exception& e) {
                why = std::string(e.what()) + " in " + dumps[i].dump();
            }
            EXPECT_EQ(why, "") << "step \"" << journey[i].name << "\" did not happen";
        }
    // Next changed the song.
    auto dumpOf = [&](const std::string& name) -> const Json& {
        for (size_t i = 0; i < journey.size(); ++i)
            if (journey[i].name == name) return dumps[i];
        throw std::logic_error("no step " + name);
    };
    EXPECT_NE(dumpOf("click next")["nowPlaying"]["title"],
              dumpOf("swipe across the panel: the song table")["nowPlaying"]["title"])
        << "step \"click next\" did not happen";
    EXPECT_EQ(errorLines(mdtest::readFile(err())), "") << mdtest::readFile(err());
}

}  // namespace
