// The window's sound through GStreamer into a null sink (which keeps the audio clock, as a
// sound card does): the CPU that decoding and output take while a FLAC plays, the time from
// a play request to the first buffer at the sink, and from a seek request to the pipeline
// settled at its new place.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "device/audio/GstOutput.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tones.h"

namespace {

constexpr double kSeconds = 20;

const std::string& music() {
    static TempDir* folder = [] {
        auto* d = new TempDir("melodeck-bench-audio");
        mdtest::makeTones(d->path(), kSeconds,
                          {{"tone.flac", "Flac", "flac"}, {"tone.mp3", "Mp3", "libmp3lame"}});
        return d;
    }();
    return folder->path();
}

std::unique_ptr<audio::GstOutput> output() {
    audio::GstOptions o;
    o.nullSink = true;
    std::string why;
    auto out = audio::GstOutput::create(o, &why);
    if (!out) throw std::runtime_error("no GStreamer: " + why);
    return out;
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

template <class F>
double waitFor(F value) {
    for (int i = 0; i < 2000; ++i) {
        double v = value();
        if (v >= 0) return v;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    throw std::runtime_error("the pipeline did not answer within a second");
}

// Percent of one core, over seconds of playing, after the start is over.
void BM_FlacPlaybackCpu(benchmark::State& state) {
    auto out = output();
    out->load(music() + "/tone.flac");
    out->play();
    waitFor([&] { return out->startLatency(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double percent = 0;
    for (auto _ : state) {
        const double cpu = cpuSeconds();
        const auto t = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
        percent = 100 * (cpuSeconds() - cpu) / wall;
        state.SetIterationTime(wall);
    }
    state.counters["cpu_percent_of_core"] = percent;
    state.counters["position_s"] = out->position();
}
BENCHMARK(BM_FlacPlaybackCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A file loaded and played from cold: the first buffer at the sink.
void BM_TapToFirstBuffer(benchmark::State& state) {
    auto out = output();
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the window has been open a moment
    const char* files[] = {"/tone.flac", "/tone.mp3"};
    int i = 0;
    double worst = 0;
    for (auto _ : state) {
        out->load(music() + files[i++ % 2]);
        out->play();
        double s = waitFor([&] { return out->startLatency(); });
        worst = std::max(worst, s);
        state.SetIterationTime(s);
        out->stop();
    }
    state.counters["worst_ms"] = worst * 1000;
}
BENCHMARK(BM_TapToFirstBuffer)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// While playing: a seek request until the pipeline has settled at the new place.
void BM_Seek(benchmark::State& state) {
    auto out = output();
    out->load(music() + "/tone.flac");
    out->play();
    waitFor([&] { return out->startLatency(); });
    double worst = 0, error = 0;
    int i = 0;
    for (auto _ : state) {
        double to = 1 + (i++ * 7 % 17);
        out->seek(to);
        double s = waitFor([&] { return out->seekLatency(); });
        worst = std::max(worst, s);
        state.SetIterationTime(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        error = std::max(error, std::abs(out->position() - (to + 0.03)));
    }
    state.counters["worst_ms"] = worst * 1000;
    state.counters["worst_landing_error_ms"] = error * 1000;
}
BENCHMARK(BM_Seek)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
