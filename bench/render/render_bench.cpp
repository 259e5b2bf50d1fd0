// A frame of the screen with the panel up: the blurred backdrop, the artwork with the
// album overlay's blur and table over it, the labels and the ring, on the home screen.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "device/sim/Script.h"
#include "device/sim/Session.h"
#include "platform/render/Render.h"
#include "platform/uikit/UIKit.h"

namespace {

sim::Session& panelUp() {
    static std::unique_ptr<sim::Session> s = [] {
        auto session = std::make_unique<sim::Session>(sim::SessionOptions{});
        session->run(sim::parseScript(R"(pref enable true
pref cover true
launch
play 0
wait 1.5
drag icon:com.apple.Music by 0,-250 over 0.4
wait 2
tap view:art twice
wait 1.5
)"));
        return session;
    }();
    return *s;
}

// A fixed count of frames when MELODECK_BENCH_FRAMES is set, for callgrind: the difference of
// two counts is what that many frames cost, without the set-up.
void frames(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond);
    if (const char* n = std::getenv("MELODECK_BENCH_FRAMES"))
        b->Iterations(std::atoi(n));
    else
        b->MinTime(2.0);
}

// Nothing behind the blurs changes between frames: the blurs come from the cache.
void BM_PanelFrame(benchmark::State& state) {
    panelUp();
    render::Renderer r;
    r.renderScreen();
    for (auto _ : state) benchmark::DoNotOptimize(r.renderScreen());
    state.counters["blurs"] = double(r.blurRecomputations());
}
BENCHMARK(BM_PanelFrame)->Apply(frames);

// What lies behind the backdrop changes every frame (the artwork under it fades a little,
// as while the icon is dragged): the blur is worked out afresh each time.
void BM_PanelFrameBehindChanging(benchmark::State& state) {
    panelUp();
    UIView* cover = sim::libraryView("cover");
    render::Renderer r;
    r.renderScreen();  // text laid out and images read once, as in the cached frame
    int i = 0;
    for (auto _ : state) {
        cover->setAlpha(++i % 2 ? 0.95 : 0.97);
        benchmark::DoNotOptimize(r.renderScreen());
    }
    state.counters["blurs"] = double(r.blurRecomputations());
}
BENCHMARK(BM_PanelFrameBehindChanging)->Apply(frames);

}  // namespace
