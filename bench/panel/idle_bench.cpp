// The home screen idle with a song playing, at 10,000 songs: one iteration is one simulated
// second of the virtual clock (refreshes, the preferences poll, the icon upkeep). Run under
// callgrind by scripts/idle-cost.sh, which counts only the iterations.
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <memory>

#include "bench/panel/DeviceLibrary.h"
#include "tests/support/Fixture.h"
#include "tests/support/MelodeckTest.h"

namespace {

constexpr size_t kSongs = 10000;
constexpr int kSeconds = 20;

std::unique_ptr<springboard::Fixture> playingPhone() {
    springboard::FixtureOptions o;
    o.library = mdbench::deviceLibrary(kSongs, 100000);  // still playing when the run ends
    auto* prefs = NSMutableDictionary::dictionary();     // the master switch on: the upkeep runs
    prefs->setObject(NSNumber::numberWithBool(true), "enable");
    o.files.push_back({md_test_preferencesPath(), plist::toXML(prefs)});
    auto phone = std::make_unique<springboard::Fixture>(std::move(o));
    NSMutableArray* list = md_global<NSMutableArray*>("songList");
    MPMusicPlayerController* player = MPMusicPlayerController::iPodMusicPlayer();
    player->setQueueWithQuery(md_global<MPMediaQuery*>("fullList"));
    player->setNowPlayingItem(static_cast<MPMediaItem*>(list->objectAtIndex(list->count() / 2)));
    player->play();
    phone->advance(3);  // the show animation and the first refreshes behind us
    return phone;
}

void BM_IdleSecondWhilePlaying(benchmark::State& state) {
    auto phone = playingPhone();
    CALLGRIND_TOGGLE_COLLECT;
    for (auto _ : state) phone->advance(1);
    CALLGRIND_TOGGLE_COLLECT;
    state.counters["album"] = double(md_global<NSMutableArray*>("songArtist")->count());
    state.counters["playing"] = double(MPMusicPlayerController::iPodMusicPlayer()->playbackState() == 1);
}
BENCHMARK(BM_IdleSecondWhilePlaying)->Iterations(kSeconds)->Unit(benchmark::kMicrosecond);

}  // namespace
