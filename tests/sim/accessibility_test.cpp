// The screen as a screen reader reads it, through the simulator: every control of every
// screen of the tour has a label, elements are reached by their labels, and the ring steps.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "device/sim/Json.h"
#include "device/sim/Tour.h"
#include "tests/support/SimRun.h"
#include "tests/support/TempDir.h"

namespace {

using sim::Json;

// A run on a fresh device root of its own.
mdtest::SimRun runScript(const std::string& script) {
    // Nothing carries over between two calls, so each script has to set the preferences, start the
    // song and launch for itself, even inside one test.
    TempDir root("melodeck-accessibility");
    return mdtest::simulate(root.path(), script);
}

// Compares whole trait names, so a longer trait that merely contains `trait` does not count.
bool has(const Json& element, const char* trait) {
    for (const auto& t : element["traits"])
        if (t == trait) return true;
    return false;
}

// Takes the first exact match and returns a pointer into `elements`. The array must outlive the
// pointer, which is why callers keep their dumps in a named local. A label that is absent gives
// nullptr, so check before dereferencing.
const Json* labelled(const Json& elements, const std::string& label) {
    for (const auto& e : elements)
        if (e["label"] == label) return &e;
    return nullptr;
}

// The tour's script with the screen read out at each of its pictures.
std::string tourReadAtEveryStep() {
    std::istringstream in(sim::kTourScript);
    std::string out, line;
    while (std::getline(in, line)) {
        // getline drops the newline. Putting it back also ends a last line that had none, so an
        // added dump starts on its own line.
        out += line + "\n";
        // rfind from position 0 is a prefix test. The dump goes after the snapshot and before the
        // next command, so it reads the same screen the picture shows.
        if (line.rfind("snapshot ", 0) == 0) out += "dump accessibility\n";
    }
    return out;
}

TEST(Accessibility, EveryElementOfEveryTourScreenHasALabel) {
    mdtest::SimRun r = runScript(tourReadAtEveryStep());
    ASSERT_EQ(WEXITSTATUS(r.status), 0) << r.err;
    const std::vector<Json> dumps = r.dumps();
    // Without a floor, a tour with no dumps would skip the loop and its label checks would pass
    // unseen.
    ASSERT_GE(dumps.size(), 25u);
    // Gathered over the whole tour, since a control needs to turn up on one screen only.
    std::set<std::string> read;
    for (size_t step = 0; step < dumps.size(); ++step) {
        const Json& elements = dumps[step]["accessibility"];
        ASSERT_TRUE(elements.is_array()) << step;
        EXPECT_FALSE(elements.empty()) << "step " << step << " reads nothing";
        for (const auto& e : elements) {
            EXPECT_FALSE(e["label"].get<std::string>().empty()) << "step " << step << ": " << e;
            // Only elements that can be operated are collected, so plain text reading "No" or
            // "Close" cannot stand in for the button.
            if (has(e, "button") || has(e, "switch") || has(e, "adjustable") || has(e, "searchField"))
                read.insert(e["label"]);
        }
    }
    // A set counts a label as 0 or 1, so 1 means at least one screen read it, however many did.
    for (const char* control : {"Pause", "Previous track", "Next track", "Song position", "Search",
                                "Enable Melodeck", "Apex Support", "No", "Yes", "Close"})
        EXPECT_EQ(read.count(control), 1u) << control << " is read on some screen of the tour";
}

TEST(Accessibility, ThePanelReadsItsControlsAndTheyAnswerTheirLabels) {
    // The five dumps are, in order: the open panel, after the next track, after the increment,
    // after the decrement and after the pause. Only the first, third and fifth carry the elements.
    mdtest::SimRun r = runScript(
        "pref enable true\nplay 0\nlaunch\nwait 0.5\ndrag icon:com.apple.Music by 0,-300 over 0.5\nwait 2\n"
        "dump accessibility player\ntap label:\"Next track\"\nwait 0.5\ndump player\n"
        "accessibility increment label:\"Song position\"\nwait 0.1\ndump player accessibility\n"
        "accessibility decrement label:\"Song position\"\nwait 0.1\ndump player\n"
        "tap label:\"Pause\"\nwait 0.5\ndump player accessibility\n");
    ASSERT_EQ(WEXITSTATUS(r.status), 0) << r.err;
    const std::vector<Json> dumps = r.dumps();
    // The indexes below rely on this exact count; a dump added to the script shifts them.
    ASSERT_EQ(dumps.size(), 5u);
    const Json& panel = dumps[0]["accessibility"];
    for (const char* control : {"Previous track", "Pause", "Next track"})
        EXPECT_NE(labelled(panel, control), nullptr) << control << " in " << panel;
    const Json* ring = labelled(panel, "Song position");
    ASSERT_NE(ring, nullptr) << panel;
    EXPECT_TRUE(has(*ring, "adjustable"));
    EXPECT_NE((*ring)["value"].get<std::string>().find(" seconds of "), std::string::npos) << *ring;
    const std::string first = dumps[0]["player"]["nowPlayingItem"];
    EXPECT_NE(dumps[1]["player"]["nowPlayingItem"], first) << "the next song plays";
    const double at = dumps[1]["player"]["currentPlaybackTime"];
    // The song keeps playing, so 15 seconds of step and 0.1 of wait add up: from 0.5 the time
    // should be near 15.6.
    EXPECT_NEAR(dumps[2]["player"]["currentPlaybackTime"].get<double>(), at + 15.1, 0.2);
    // The step back cancels the step forward and leaves the two waits of 0.1, so from 0.5 the time
    // should be near 0.7.
    EXPECT_NEAR(dumps[3]["player"]["currentPlaybackTime"].get<double>(), at + 0.2, 0.2);
    // 2 is the paused state of MPMusicPlaybackState.
    EXPECT_EQ(dumps[4]["player"]["playbackState"], 2);
    EXPECT_NE(labelled(dumps[4]["accessibility"], "Play"), nullptr) << "the button reads what it does now";
}

TEST(Accessibility, TheSettingsPagesReadRowsAndSwitchesAndALabelNotOnScreenFails) {
    mdtest::SimRun r = runScript(
        "pref firstBoot true\npref enable true\nlaunch\nopen com.apple.Preferences\ntap label:\"Melodeck\"\n"
        "wait 0.5\ndump accessibility settings\n");
    ASSERT_EQ(WEXITSTATUS(r.status), 0) << r.err;
    const std::vector<Json> dumps = r.dumps();
    ASSERT_EQ(dumps.size(), 1u);
    // Proves that the tap on the label left the Settings list, before the rows are read as this
    // page's.
    EXPECT_EQ(dumps[0]["settings"]["page"], "MelodeckSettingsController");
    const Json* enable = labelled(dumps[0]["accessibility"], "Enable Melodeck");
    ASSERT_NE(enable, nullptr) << dumps[0]["accessibility"];
    EXPECT_TRUE(has(*enable, "switch"));
    // Follows from `pref enable true` at the top of the script.
    EXPECT_EQ((*enable)["value"], "on");

    // A failing command ends its run with status 1, so each refusal needs a run of its own.
    mdtest::SimRun missing = runScript("launch\ntap label:\"Nowhere\"\n");
    EXPECT_EQ(WEXITSTATUS(missing.status), 1);
    EXPECT_NE(missing.err.find("no element labelled \"Nowhere\" on screen"), std::string::npos)
        << missing.err;
    mdtest::SimRun notLabel = runScript("launch\naccessibility increment view:ring\n");
    EXPECT_EQ(WEXITSTATUS(notLabel.status), 1);
    EXPECT_NE(notLabel.err.find("name the element by its label"), std::string::npos) << notLabel.err;
}

// expect label:"TEXT" asks the app in front: the element is on screen, and a field of it as
// dump accessibility shows it holds; each failure says what is there instead.
TEST(Accessibility, ExpectationsOnALabelledElement) {
    // A failed expect ends the run with status 1, so a 0 at the end vouches for them all. On these
    // texts and traits `~=` asks whether the value contains the given one.
    mdtest::SimRun r = runScript(
        "pref firstBoot true\npref enable true\nplay 0\nlaunch\nwait 0.5\n"
        "drag icon:com.apple.Music by 0,-300 over 0.5\nwait 2\n"
        "expect label:\"Next track\"\nexpect label:\"Pause\".traits ~= \"button\"\n"
        "expect label:\"Song position\".value ~= \" seconds of \"\n"
        "expect label:\"Song position\".frame.w > 10\n"
        "home\nwait 1\nopen com.apple.Preferences\ntap label:\"Melodeck\"\nwait 0.5\n"
        "expect label:\"Enable Melodeck\".value == \"on\"\nexpect label:\"Share\".traits ~= \"button\"\n");
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;

    struct Case {
        const char* line;
        const char* says;
    };
    // One case for each way to fail: a value that is null, a list entry picked by index that
    // differs, a field that does not exist, and a label not on screen.
    const Case cases[] = {
        {"expect label:\"Pause\".value == \"loud\"",
         "label:\"Pause\".value == \"loud\" does not hold: label:\"Pause\".value is null"},
        {"expect label:\"Pause\".traits.0 == \"switch\"", "label:\"Pause\".traits.0 is \"button\""},
        {"expect label:\"Pause\".colour == 1", "has no field \"colour\""},
        {"expect label:\"Nowhere\"", "no element labelled \"Nowhere\" on screen (on screen: "},
    };
    for (const Case& c : cases) {
        // The shared opening brings the panel up so that "Pause" can be found. std::string is
        // needed because two character pointers cannot be joined with +.
        mdtest::SimRun bad = runScript(
            "pref enable true\nplay 0\nlaunch\nwait 0.5\n"
            "drag icon:com.apple.Music by 0,-300 over 0.5\nwait 2\n" +
            std::string(c.line) + "\n");
        EXPECT_EQ(WEXITSTATUS(bad.status), 1) << c.line;
        // Status 1 could come from any line of the script; the message ties it to the expect under
        // test.
        EXPECT_NE(bad.err.find(c.says), std::string::npos) << c.line << " → " << bad.err;
    }
    // A hidden element is not on screen: the panel's controls once it is gone.
    mdtest::SimRun gone = runScript(
        "pref enable true\nplay 0\nlaunch\nwait 0.5\ndrag icon:com.apple.Music by 0,-300 over 0.5\nwait 2\n"
        "home\nwait 2\nexpect label:\"Next track\"\n");
    EXPECT_EQ(WEXITSTATUS(gone.status), 1);
    EXPECT_NE(gone.err.find("no element labelled \"Next track\""), std::string::npos) << gone.err;
}

// The banner reads as the panel does, and its handle says which way it moves the banner.
TEST(Accessibility, TheBannerReadsItsControlsAndWhichWayItsHandleMoves) {
    // isBanner stays true after the pull while the handle's value changes, so the value follows
    // where the banner stands and not whether it is there.
    mdtest::SimRun r = runScript(
        "pref enable true\nplay 0\nlaunch\nwait 0.5\ngesture\nwait 1\n"
        "expect label:\"Grab handle\".value == \"pull down to open\"\n"
        "expect label:\"Next track\".traits ~= \"button\"\nexpect label:\"Song position\".traits ~= "
        "\"adjustable\"\n"
        "drag view:grabs by 0,400 over 0.5\nwait 1\nexpect isBanner == true\n"
        "expect label:\"Grab handle\".value == \"pull up to close\"\n");
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
}

}  // namespace
