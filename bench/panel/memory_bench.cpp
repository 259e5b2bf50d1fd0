// What the home screen keeps as it runs, at 10,000 songs with a song playing: heap growth
// per simulated second over an hour, per preference change (the "cloud" switch and a number)
// and per search keystroke. Each measures after a warm-up that fills every cache, so what
// is left is what the run keeps. Each benchmark runs once: its counters are the figures.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

#include "bench/panel/DeviceLibrary.h"
#include "bench/panel/Library.h"
#include "tests/support/Fixture.h"
#include "tests/support/MelodeckTest.h"

namespace {

constexpr size_t kSongs = 10000;

// The master switch on, as the setup wizard leaves it.
springboard::FixtureOptions options() {
    springboard::FixtureOptions o;
    o.files.push_back(
        {md_test_preferencesPath(),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
         "  <key>enable</key>\n  <true/>\n  <key>checked</key>\n  <false/>\n</dict>\n</plist>\n"});
    std::vector<springboard::LibraryEntry> entries = mdbench::mixedDeviceLibrary(kSongs);
    o.library = std::move(entries);
    return o;
}

// One launched home screen for the process, a song playing.
void phone() {
    static std::unique_ptr<springboard::Fixture> fixture = [] {
        auto f = std::make_unique<springboard::Fixture>(options());
        objc::AutoreleasePool pool;
        auto* player = MPMusicPlayerController::iPodMusicPlayer();
        player->setQueueWithQuery(md_global<MPMediaQuery*>("fullList"));
        player->setNowPlayingItem(
            static_cast<MPMediaItem*>(md_global<NSMutableArray*>("songList")->objectAtIndex(0)));
        player->play();
        return f;
    }();
}

void wait(double seconds) { NSRunLoop::mainRunLoop()->advance(seconds); }

// A user action, delivered as the platform delivers an event: in a pool of its own.
template <class F>
void event(F&& f) {
    objc::AutoreleasePool pool;
    f();
}

struct Usage {
    size_t heap, objects;
};
Usage usage() { return {mallinfo2().uordblks, objc::liveObjects()}; }

// The growth from `before` to now, per step, as counters.
void report(benchmark::State& state, const Usage& before, double steps, const char* per) {
    const Usage after = usage();
    const double bytes = double(after.heap) - double(before.heap);
    state.counters["growth_bytes"] = bytes;
    state.counters[std::string("bytes_per_") + per] = bytes / steps;
    state.counters["growth_objects"] = double(after.objects) - double(before.objects);
    state.counters["heap_bytes"] = double(after.heap);
}

// The first minute warms up; the growth is measured over the other 59.
void BM_IdlePlayingHour(benchmark::State& state) {
    phone();
    for (auto _ : state) {
        wait(60);
        const Usage before = usage();
        wait(3540);
        state.PauseTiming();
        report(state, before, 3540, "simulated_second");
        state.ResumeTiming();
    }
}

void changePreference(int i, bool cloud) {
    event([&] {
        if (cloud)
            md_test_writePref("cloud", i % 2 == 0);
        else
            md_test_writePref("max", NSNumber::numberWithInt(40 + i % 30));
    });
    wait(0.2);
}

// Arg 1: "cloud" switched on and off; arg 0: the number of songs shown.
void BM_PreferenceChange(benchmark::State& state) {
    phone();
    const bool cloud = state.range(0) != 0;
    constexpr int kChanges = 200;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) changePreference(i, cloud);
        const Usage before = usage();
        for (int i = 0; i < kChanges; ++i) changePreference(i, cloud);
        state.PauseTiming();
        report(state, before, kChanges, "change");
        state.ResumeTiming();
    }
}

// One key of "love" typed or taken back, each a frame apart.
void BM_SearchKeystroke(benchmark::State& state) {
    phone();
    auto* field = dynamic_cast<UITextField*>(md_view("searchBar"));
    if (!field) {
        state.SkipWithError("no search field");
        return;
    }
    event([&] { field->becomeFirstResponder(); });
    auto word = [&] {
        for (char c : std::string("love")) {
            event([&] { field->insertText(std::string(1, c)); });
            wait(1.0 / 60);
        }
        for (int k = 0; k < 4; ++k) {
            event([&] { field->deleteBackward(); });
            wait(1.0 / 60);
        }
    };
    constexpr int kWords = 100;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) word();
        const Usage before = usage();
        for (int i = 0; i < kWords; ++i) word();
        state.PauseTiming();
        report(state, before, kWords * 8, "keystroke");
        state.ResumeTiming();
    }
    event([&] { field->resignFirstResponder(); });
}

BENCHMARK(BM_IdlePlayingHour)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreferenceChange)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystroke)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
