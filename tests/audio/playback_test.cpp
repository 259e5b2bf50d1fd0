// The system player with real sound: tone files of every format scanned into the device,
// played through GStreamer into a null sink (whose clock runs as a sound card's would),
// with Melodeck's panel following.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "device/audio/GstOutput.h"
#include "device/springboard/Scanner.h"
#include "tests/support/Fixture.h"
#include "tests/support/MelodeckTest.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tones.h"

namespace fs = std::filesystem;

namespace {

constexpr double kToneSeconds = 2;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

double wall() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Real time passes, and the run loop's clock with it, as in the window.
void live(double seconds) {
    const double end = wall() + seconds;
    for (double last = wall(); last < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const double now = wall();
        NSRunLoop::mainRunLoop()->advance(now - last);
        last = now;
    }
}

// Lives until `done` holds (answers true) or `limit` seconds have passed.
template <class F>
bool liveUntil(F done, double limit) {
    const double end = wall() + limit;
    while (!done() && wall() < end) live(0.005);
    return done();
}

class PlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        music_ = new TempDir("melodeck-tones");
        mdtest::makeTones(music_->path(), kToneSeconds);
        std::ofstream(music_->path() + "/7 Broken.mp3") << "this is no audio at all";
    }
    static void TearDownTestSuite() {
        delete music_;
        music_ = nullptr;
    }

    void SetUp() override {
        TempDir scratch("melodeck-scan");
        const std::string library = scratch.path() + "/Library.plist";
        scan_ = springboard::scanFolder(music_->path(), library);
        ASSERT_TRUE(scan_.ok) << scan_.error;
        springboard::FixtureOptions o;
        o.files = {{medialibrary::kLibraryPath, readFile(library)}};
        fixture_ = std::make_unique<springboard::Fixture>(o);
        audio::GstOptions g;
        g.nullSink = true;
        std::string why;
        output_ = audio::GstOutput::create(g, &why);
        ASSERT_TRUE(output_) << why;
        player()->setAudioOutput(output_.get());
    }
    void TearDown() override {
        player()->setAudioOutput(nullptr);
        output_.reset();
    }

    static MPMusicPlayerController* player() { return MPMusicPlayerController::iPodMusicPlayer(); }
    static NSArray* items() { return medialibrary::allItems(); }
    static MPMediaItem* item(unsigned long i) { return static_cast<MPMediaItem*>(items()->objectAtIndex(i)); }
    static std::string playing() {
        MPMediaItem* m = player()->nowPlayingItem();
        return m && m->title ? m->title->str() : "<none>";
    }
    static void playItem(unsigned long i) {
        player()->setQueueWithItems(items());
        player()->setNowPlayingItem(item(i));
        player()->play();
    }
    static TempDir* music_;
    springboard::ScanResult scan_;
    std::unique_ptr<springboard::Fixture> fixture_;
    std::unique_ptr<audio::GstOutput> output_;
};

TempDir* PlaybackTest::music_ = nullptr;

TEST_F(PlaybackTest, EveryFormatIsScannedWithItsFileAndAnUndecodableOneIsSkipped) {
    ASSERT_EQ(scan_.added, mdtest::toneFormats().size());
    ASSERT_EQ(scan_.skipped.size(), 1u);
    EXPECT_EQ(fs::path(scan_.skipped[0].first).filename(), "7 Broken.mp3");
    EXPECT_FALSE(scan_.skipped[0].second.empty());
    for (unsigned long i = 0; i < items()->count(); ++i) {
        const auto& tone = mdtest::toneFormats()[i];
        EXPECT_EQ(item(i)->file, (fs::path(music_->path()) / tone.file).string()) << tone.title;
        auto* url = dynamic_cast<NSURL*>(item(i)->valueForProperty(MPMediaItemPropertyAssetURL));
        ASSERT_TRUE(url) << tone.title;
        EXPECT_EQ(url->absoluteString()->str().rfind("file:///", 0), 0u) << url->absoluteString()->str();
    }
}

// The whole queue plays, each file to its end by the sound's clock, then the player stops.
TEST_F(PlaybackTest, TheQueuePlaysThroughEveryFormatByTheAudioClock) {
    playItem(0);
    std::vector<std::string> order;
    std::map<std::string, double> reached;
    const double limit = wall() + 6 * kToneSeconds + 6;
    while (player()->nowPlayingItem() && wall() < limit) {
        std::string now = playing();
        if (order.empty() || order.back() != now) order.push_back(now);
        reached[now] = std::max(reached[now], player()->currentPlaybackTime());
        live(0.01);
    }
    std::vector<std::string> titles;
    for (unsigned long i = 0; i < items()->count(); ++i) titles.push_back(item(i)->title->str());
    ASSERT_EQ(titles.size(), mdtest::toneFormats().size());
    EXPECT_EQ(order, titles);
    for (const auto& t : titles)
        EXPECT_GT(reached[t], kToneSeconds - 0.15) << t << " did not play to its end";
    EXPECT_EQ(player()->playbackState(), MPMusicPlaybackStateStopped);
    EXPECT_FALSE(player()->nowPlayingItem());
}

TEST_F(PlaybackTest, TimeFollowsTheSoundPausingStopsItAndASeekLands) {
    playItem(1);
    ASSERT_TRUE(liveUntil([] { return player()->currentPlaybackTime() > 0.1; }, 2));
    // The run loop's clock stands still; the sound's does not.
    double before = player()->currentPlaybackTime(), at = wall();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double moved = player()->currentPlaybackTime() - before, real = wall() - at;
    EXPECT_NEAR(moved, real, 0.06);

    player()->pause();
    live(0.05);
    double paused = player()->currentPlaybackTime();
    live(0.3);
    EXPECT_NEAR(player()->currentPlaybackTime(), paused, 0.002);
    EXPECT_EQ(player()->playbackState(), MPMusicPlaybackStatePaused);

    struct Seek {
        double to;
        bool playing;
    };
    for (Seek s : {Seek{0.2, false}, Seek{0.9, false}, Seek{0.3, true}}) {
        if (s.playing) player()->play();
        player()->setCurrentPlaybackTime(s.to);
        at = wall();
        live(0.15);
        double expected = s.to + (s.playing ? wall() - at : 0);
        EXPECT_NEAR(player()->currentPlaybackTime(), expected, 0.05) << s.to << (s.playing ? " playing" : "");
        EXPECT_NEAR(output_->position(), expected, 0.05) << s.to;
    }
}

// A recorded session keeps the run loop's clock, so that it replays exactly: the player's
// time is that clock's, and the sound follows it, put back in place when it strays.
TEST_F(PlaybackTest, FollowingTheClockTheSoundStaysWithIt) {
    player()->setAudioOutput(output_.get(), false);
    auto* loop = NSRunLoop::mainRunLoop();
    const double start = loop->now();
    playItem(1);
    const double drift = MPMusicPlayerController::kMaxDrift + 0.05;
    auto offset = [&] { return output_->position() - player()->currentPlaybackTime(); };
    // However late the sound begins on a busy machine, it is soon where the clock is.
    EXPECT_TRUE(liveUntil([&] { return output_->position() > 0.05 && std::abs(offset()) < drift; }, 4))
        << "the sound is " << offset() << " s off the clock";
    EXPECT_DOUBLE_EQ(player()->currentPlaybackTime(), loop->now() - start);
    // A slow frame: the clock stands still while the sound goes on.
    for (const double end = wall() + 4; offset() <= drift && wall() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(offset(), drift) << "the sound stood still with the clock";
    EXPECT_TRUE(liveUntil([&] { return std::abs(offset()) < drift; }, 2))
        << "the sound was not put back: " << offset() << " s off the clock";
    EXPECT_DOUBLE_EQ(player()->currentPlaybackTime(), loop->now() - start);
}

// The panel's back and next change what plays, and its labels follow the sound.
TEST_F(PlaybackTest, NextAndBackChangeTheSongAndThePanelsLabels) {
    auto label = [](const char* name) {
        NSString* t = md_global<UILabel*>(name)->text();
        return t ? t->str() : "<none>";
    };
    id sb = springboard::Host::shared().application();
    const double lock = double(md_global<float>("time_wait"));
    auto lockFree = [] { return !md_global<bool>("changeTrack"); };
    playItem(2);
    EXPECT_TRUE(liveUntil([&] { return label("title") == "Vorbis"; }, 2 * lock + 0.5));
    EXPECT_EQ(label("artist"), "Tone Maker");
    struct Step {
        const char* action;
        const char* title;
    };
    for (Step s : {Step{"playNextSong", "Opus"}, Step{"playNextSong", "Aac"}, Step{"playBackSong", "Opus"}}) {
        ASSERT_TRUE(liveUntil(lockFree, lock + 0.2));
        msg<void>(sb, s.action);
        EXPECT_EQ(playing(), s.title) << s.action;
        EXPECT_LT(player()->currentPlaybackTime(), 0.05) << s.title << " starts at its beginning";
        // By the next refresh at the latest, with room for a loaded machine.
        EXPECT_TRUE(liveUntil([&] { return label("title") == s.title; }, 2 * lock + 0.5))
            << s.action << ": the label shows " << label("title") << ", " << playing() << " plays, state "
            << player()->playbackState() << " at " << player()->currentPlaybackTime() << " of " << lock;
        EXPECT_GT(player()->currentPlaybackTime(), 0.02) << s.title << " plays";
    }
}

// A file that ends long before its item (a demo song's chime) leaves the rest of the item to
// the clock, in silence; then the queue moves on.
TEST(ShortFile, TheItemPlaysOnToItsLengthInSilence) {
    TempDir music("melodeck-chime");
    mdtest::makeTones(music.path(), 0.5, {{"chime.flac", "Chime", "flac"}});
    springboard::LibraryEntry chime{"Chime", "Tone Maker", "Test Tones", 2.5, false, ""};
    chime.file = music.path() + "/chime.flac";
    springboard::LibraryEntry after{"After", "Tone Maker", "Test Tones", 60, false, ""};
    springboard::FixtureOptions o;
    o.library = std::vector<springboard::LibraryEntry>{chime, after};
    springboard::Fixture fixture(o);
    audio::GstOptions g;
    g.nullSink = true;
    std::string why;
    auto output = audio::GstOutput::create(g, &why);
    ASSERT_TRUE(output) << why;
    auto* player = MPMusicPlayerController::iPodMusicPlayer();
    player->setAudioOutput(output.get());
    NSArray* items = medialibrary::allItems();
    player->setQueueWithItems(items);
    player->setNowPlayingItem(static_cast<MPMediaItem*>(items->objectAtIndex(0)));
    player->play();
    auto titleNow = [&] { return player->nowPlayingItem() ? player->nowPlayingItem()->title->str() : ""; };
    // Well past the file's half second, however late the sound began.
    EXPECT_TRUE(liveUntil([&] { return player->currentPlaybackTime() > 1.0 || titleNow() != "Chime"; }, 6));
    EXPECT_EQ(titleNow(), "Chime");
    EXPECT_EQ(player->playbackState(), MPMusicPlaybackStatePlaying);
    EXPECT_GT(player->currentPlaybackTime(), 1.0);
    EXPECT_TRUE(liveUntil([&] { return titleNow() == "After"; }, 4)) << "still " << titleNow();
    player->setAudioOutput(nullptr);
}

}  // namespace

namespace {

// Where no audio device answers (no sound server, no sound card, as on a server), the music
// plays on into a null sink at the pace of its clock, and one line says so.
TEST(NoAudioDevice, TheMusicPlaysIntoANullSinkAndOneLineSaysSo) {
    TempDir dir("melodeck-nodevice");
    mdtest::makeTones(dir.path(), 3, {{"tone.flac", "Tone", "flac"}});
    setenv("PULSE_SERVER", ("unix:" + dir.path() + "/no-server").c_str(), 1);
    std::ofstream(dir.path() + "/alsa.conf") << "# no cards, no default device\n";
    setenv("ALSA_CONFIG_PATH", (dir.path() + "/alsa.conf").c_str(), 1);
    std::vector<std::string> said;
    audio::GstOptions o;
    o.say = [&](const std::string& line) { said.push_back(line); };
    std::string why;
    auto out = audio::GstOutput::create(o, &why);
    ASSERT_TRUE(out) << why;
    out->load(dir.path() + "/tone.flac");
    out->play();
    // However late the sound begins on a busy machine.
    for (const double end = wall() + 10; out->startLatency() < 0 && wall() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(out->startLatency(), 0) << "no sound came out";
    EXPECT_TRUE(out->intoNullSink());
    EXPECT_EQ(said, std::vector<std::string>{"no audio device answered: the music plays into a null sink"});
    // At the pace of a clock: a second on in a second, not through the file at once.
    const double from = out->position();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_NEAR(out->position() - from, 1.0, 0.4);
    EXPECT_TRUE(out->events().empty());
}

}  // namespace
