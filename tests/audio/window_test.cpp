// The window as a person uses it as a music player: a folder of songs, the panel dragged out
// of the Music icon, the sound into a null sink, and playerctl on a session bus of the test's
// own as the desktop's remote.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/SessionBus.h"
#include "tests/support/SimRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tones.h"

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

TEST(MusicWindow, ThePanelShowsWhatPlaysAndTheDesktopDrivesIt) {
    mdtest::SessionBus bus;
    TempDir dir("melodeck-music-window");
    const std::string music = dir.path() + "/music";
    std::filesystem::create_directories(music);
    mdtest::makeTones(
        music, 30,
        {{"a.flac", "Song A", "flac"}, {"b.ogg", "Song B", "libvorbis"}, {"c.mp3", "Song C", "libmp3lame"}});
    std::ofstream(dir.path() + "/script.txt")
        << "pref enable true\nlaunch\nwait 0.5\ndrag icon:com.apple.Music by 0,-250 over 0.4\nwait 1\n"
           "play 0\nwait 1.5\ndump title nowPlaying\nvolume 0.5\nvolume up\ntap view:next\nwait 1.5\n"
           "dump title nowPlaying\n";
    pid_t window = fork();
    if (window == 0) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("MELODECK_AUDIO_SINK", "null", 1);
        unsetenv("DISPLAY");
        unsetenv("MELODECK_AUDIO");
        if (!freopen((dir.path() + "/out.txt").c_str(), "w", stdout)) _exit(126);
        if (!freopen((dir.path() + "/err.txt").c_str(), "w", stderr)) _exit(126);
        execl(SIM_PATH, SIM_PATH, "window", (dir.path() + "/script.txt").c_str(), "--music", music.c_str(),
              "--seconds", "18", "--device-root", (dir.path() + "/root").c_str(), nullptr);
        _exit(127);
    }
    // The script's tap on next is what the desktop sees first; then the desktop acts.
    ASSERT_EQ(soon("metadata title", "Song B"), "Song B") << mdtest::readFile(dir.path() + "/err.txt");
    EXPECT_EQ(playerctl("metadata artist"), "Tone Maker");
    EXPECT_EQ(playerctl("metadata album"), "Test Tones");
    EXPECT_EQ(playerctl("volume"), "0.562500") << "the volume button's step reaches the desktop";
    EXPECT_EQ(soon("status", "Playing"), "Playing");
    playerctl("next");
    EXPECT_EQ(soon("metadata title", "Song C"), "Song C");
    playerctl("position 20");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double at = std::stod(playerctl("position"));
    EXPECT_GE(at, 20);
    EXPECT_LT(at, 21.5);
    playerctl("play-pause");
    EXPECT_EQ(soon("status", "Paused"), "Paused");
    int status = 0;
    waitpid(window, &status, 0);  // at the end of its --seconds
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << mdtest::readFile(dir.path() + "/err.txt");

    mdtest::SimRun r;
    r.out = mdtest::readFile(dir.path() + "/out.txt");
    auto dumps = r.dumps();
    ASSERT_EQ(dumps.size(), 2u) << r.out << mdtest::readFile(dir.path() + "/err.txt");
    EXPECT_EQ(dumps[0]["title"]["text"], "Song A");
    EXPECT_EQ(dumps[0]["nowPlaying"]["title"], "Song A");
    EXPECT_GT(dumps[0]["nowPlaying"]["elapsed"].get<double>(), 1.0);  // by the sound's clock
    EXPECT_EQ(dumps[1]["title"]["text"], "Song B");
    EXPECT_EQ(dumps[1]["nowPlaying"]["title"], "Song B");
}

}  // namespace
