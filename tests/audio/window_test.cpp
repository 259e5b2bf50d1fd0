// The window as a person uses it as a music player, under a real X server with real input: a
// folder of songs, the panel dragged out of the Music icon with the mouse, play, next and
// pause clicked on it, the sound into a null sink, and playerctl on a session bus of the
// test's own as the desktop's remote. What the panel showed is read back from the session's
// recording, replayed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/SessionBus.h"
#include "tests/support/Tones.h"
#include "tests/support/WindowSession.h"

namespace {

std::string playerctl(const std::string& args) {
    return mdtest::commandOutput("playerctl -p melodeck " + args);
}

// Asks until the answer is the one expected, or 15 s have passed; answers the last.
std::string soon(const std::string& args, const std::string& expected) {
    std::string said;
    for (int i = 0; i < 150 && (said = playerctl(args)) != expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return said;
}

class MusicWindow : public mdtest::WindowSession {
protected:
    void SetUp() override {
        for (const char* p : {"Xvfb", "xdotool", "playerctl", "dbus-daemon", "gdbus"})
            if (!mdtest::onPath(p)) GTEST_SKIP() << p << " is not installed (scripts/setup.sh installs it)";
        unsetenv("MELODECK_AUDIO");
        environment = {"MELODECK_AUDIO_SINK=null"};
        WindowSession::SetUp();
    }
};

TEST_F(MusicWindow, ThePanelShowsWhatPlaysAndTheMouseAndTheDesktopDriveIt) {
    mdtest::SessionBus bus;  // the window finds it in the environment it inherits
    const std::string music = files.path() + "/music", script = files.path() + "/start.txt";
    std::filesystem::create_directories(music);
    mdtest::makeTones(
        music, 30,
        {{"a.flac", "Song A", "flac"}, {"b.ogg", "Song B", "libvorbis"}, {"c.mp3", "Song C", "libmp3lame"}});
    std::ofstream(script) << "pref enable true\nvolume 0.5\nlaunch\n";
    ASSERT_TRUE(open({script, "--music", music}).found) << mdtest::readFile(err());
    // Where the panel's controls are (iPhone 5s, in points), as its snapshots show them: the
    // buttons move down once something plays.
    const double musicX = 274, musicY = 522, playX = 160, nextX = 251, idleY = 411, playingY = 456;
    settle(1.5);
    drag(musicX, musicY, 0, -250, 24);
    settle(2.2);
    check("the panel is out", "isShow");

    mdtest::Xvfb::Picture before = screen();
    click(playX, idleY);
    EXPECT_EQ(soon("status", "Playing"), "Playing") << mdtest::readFile(err());
    EXPECT_EQ(soon("metadata title", "Song A"), "Song A");
    EXPECT_EQ(playerctl("metadata artist"), "Tone Maker");
    EXPECT_EQ(playerctl("metadata album"), "Test Tones");
    settle(2.5);  // a refresh of the panel
    EXPECT_GT(screen().difference(before, 0, 0, 320, 568), 0.05) << "playing showed nothing";
    check("play", "title nowPlaying player");
    key("ctrl+u");  // the volume button up
    EXPECT_EQ(soon("volume", "0.562500"), "0.562500") << "the volume button's step reaches the desktop";

    // What the desktop hears of a change made in the panel: the signal, not only new answers.
    const std::string signals = files.path() + "/signals";
    pid_t monitor =
        mdtest::spawn({"gdbus", "monitor", "--session", "--dest", "org.mpris.MediaPlayer2.melodeck",
                       "--object-path", "/org/mpris/MediaPlayer2"},
                      {}, signals);
    settle(0.5);
    click(nextX, playingY);
    EXPECT_EQ(soon("metadata title", "Song B"), "Song B");
    settle(0.3);
    mdtest::stop(monitor);
    const std::string heard = mdtest::readFile(signals);
    EXPECT_NE(heard.find("PropertiesChanged"), std::string::npos) << heard;
    EXPECT_NE(heard.find("Song B"), std::string::npos) << heard;
    settle(2.5);
    check("next", "title nowPlaying");

    click(playX, playingY);
    EXPECT_EQ(soon("status", "Paused"), "Paused");
    settle(0.5);
    check("pause", "player");

    // The desktop's remote: what it does is what the panel does.
    playerctl("play-pause");
    EXPECT_EQ(soon("status", "Playing"), "Playing");
    playerctl("next");
    EXPECT_EQ(soon("metadata title", "Song C"), "Song C");
    playerctl("position 20");
    settle(0.5);
    const double at = std::atof(playerctl("position").c_str());
    EXPECT_GE(at, 20);
    EXPECT_LT(at, 21.5);
    settle(2.5);
    check("the desktop's next and seek", "title nowPlaying player");

    std::vector<nlohmann::ordered_json> dumps = replay();
    ASSERT_EQ(dumps.size(), 5u) << mdtest::readFile(recording());
    EXPECT_EQ(dumps[0]["isShow"], true);
    EXPECT_EQ(dumps[1]["title"]["text"], "Song A");
    EXPECT_EQ(dumps[1]["nowPlaying"]["title"], "Song A");
    EXPECT_EQ(dumps[1]["player"]["playbackState"], 1);
    EXPECT_EQ(dumps[2]["title"]["text"], "Song B");
    EXPECT_EQ(dumps[2]["nowPlaying"]["title"], "Song B");
    EXPECT_EQ(dumps[3]["player"]["playbackState"], 2);
    EXPECT_EQ(dumps[4]["title"]["text"], "Song C");
    EXPECT_EQ(dumps[4]["player"]["playbackState"], 1);
    EXPECT_GE(dumps[4]["nowPlaying"]["elapsed"].get<double>(), 20);
    EXPECT_EQ(mdtest::errorLines(mdtest::readFile(err())), "") << mdtest::readFile(err());
}

}  // namespace
