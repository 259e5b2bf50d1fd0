// The leak finder: a long run of the home screen with a song playing, preferences changing,
// searches, presents and dismisses and banners keeps as many objects alive, and as much
// heap, at its end as after its first minute.
#include <malloc.h>

#include "Journey.h"
#include "platform/mediaplayer/MediaPlayer.h"

namespace journey {
namespace {

// Songs enough to fill the tables many times over; the benchmark runs the full library.
constexpr int kSongs = 2000;

// The journeys' device (the master switch on) with a library of kSongs.
struct Journeys : PanelJourney {
    using PanelJourney::options;
};
springboard::FixtureOptions longRun() {
    springboard::FixtureOptions o = Journeys::options();
    std::vector<springboard::LibraryEntry> songs(kSongs);
    for (int i = 0; i < kSongs; ++i) {
        songs[size_t(i)].title = "Song " + std::to_string(i) + (i % 7 ? "" : " love");
        songs[size_t(i)].artist = "Artist " + std::to_string(i % 40);
        songs[size_t(i)].album = "Album " + std::to_string(i % 150);
        songs[size_t(i)].duration = 180 + i % 120;
        songs[size_t(i)].cloud = i % 5 == 0;
    }
    o.library = songs;
    return o;
}

class LongRun : public ::testing::Test {
protected:
    springboard::Fixture fixture_{longRun()};
};

// One user action, delivered as the platform delivers an event: in a pool of its own.
template <class F>
void event(F&& f) {
    objc::AutoreleasePool pool;
    f();
}

void playFirstSong() {
    event([] {
        auto* player = MPMusicPlayerController::iPodMusicPlayer();
        player->setQueueWithQuery(md_global<MPMediaQuery*>("fullList"));
        player->setNowPlayingItem(
            static_cast<MPMediaItem*>(md_global<NSMutableArray*>("songList")->objectAtIndex(0)));
        player->play();
    });
}

// The actions of the run, spread over its minutes: preference i, search i, and so on.
struct Load {
    int prefs, searches, presents, banners;
};

void changePreference(int i) {
    event([i] {
        if (i % 2)
            md_test_writePref("cloud", i % 4 == 1);
        else
            md_test_writePref("max", NSNumber::numberWithInt(40 + i % 30));
    });
    wait(0.2);
}

void search(int i) {
    auto* field = dynamic_cast<UITextField*>(view("searchBar"));
    event([&] {
        field->becomeFirstResponder();
        field->insertText(i % 2 ? "love" : "Song 1");
    });
    wait(0.1);
    event([&] { msg<void>(spring(), "dismisWithNoAction"); });
    wait(0.1);
}

void presentAndDismiss() {
    event([] { dragIconUp(); });
    wait(0.1 + 0.5 + 0.7 + 0.05);
    event([] { msg<void>(spring(), "dismisWithNoAction"); });
    wait(1.5);
}

void banner() {
    event([] { msg<void>(spring(), "showBanner"); });
    wait(0.55);
    event([] { msg<void>(spring(), "dismissBanner"); });
    wait(1);
}

// A minute of the run with the given share of each action.
void minute(const Load& load) {
    double spent = 0;
    auto timed = [&](int n, void (*f)(int)) {
        for (int k = 0; k < n; ++k) {
            double t = NSRunLoop::mainRunLoop()->now();
            f(k);
            spent += NSRunLoop::mainRunLoop()->now() - t;
        }
    };
    timed(load.prefs, changePreference);
    timed(load.searches, search);
    timed(load.presents, [](int) { presentAndDismiss(); });
    timed(load.banners, [](int) { banner(); });
    if (spent < 60) wait(60 - spent);
}

size_t heapInUse() { return mallinfo2().uordblks; }

}  // namespace

TEST_F(LongRun, AnHourOfUseKeepsTheObjectsAndHeapOfItsFirstMinute) {
    ASSERT_TRUE(mdtest::libraryLoaded());
    wait(0.2);
    playFirstSong();
    ASSERT_TRUE(mediaPlaying());
    // The first minute does a bit of everything, so every cache it fills is full.
    minute({8, 4, 1, 1});
    const size_t objects = objc::liveObjects();
    const auto byClass = objc::liveObjectsByClass();
    const size_t heap = heapInUse();

    // The rest of the hour: 500 preference changes, 200 searches, 50 presents and 50 banners.
    for (int m = 1; m < 60; ++m) minute({m < 52 ? 9 : 8, m < 23 ? 4 : 3, m < 50 ? 1 : 0, m < 50 ? 1 : 0});
    ASSERT_TRUE(mediaPlaying());

    RecordProperty("objects_after_first_minute", std::to_string(objects));
    RecordProperty("objects_after_hour", std::to_string(objc::liveObjects()));
    RecordProperty("heap_after_first_minute", std::to_string(heap));
    RecordProperty("heap_after_hour", std::to_string(heapInUse()));
    const auto after = objc::liveObjectsByClass();
    for (const auto& [cls, n] : after) {
        auto it = byClass.find(cls);
        size_t was = it == byClass.end() ? 0 : it->second;
        EXPECT_LE(n, was + 20) << cls << ": " << was << " after the first minute";
    }
    EXPECT_LE(objc::liveObjects(), objects + 100);
    EXPECT_LE(heapInUse(), heap + 4 * 1024 * 1024) << "heap after the first minute: " << heap;
}

}  // namespace journey
