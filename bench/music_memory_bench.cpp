// An hour of music through the window's own sound, sped up: a folder of 1,000 files of 3.6 s
// (the six formats the player decodes) played through its queue by the launched home
// screen's system player, GStreamer decoding into a null sink that takes buffers as fast as
// they come, the run loop's clock stepped along with the sound. What the process keeps (heap,
// live objects, resident memory) after the first 100 files against after all 1,000.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gst/gst.h>

#include "device/audio/GstOutput.h"
#include "tests/support/Fixture.h"
#include "tests/support/MelodeckTest.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tones.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kFiles = 1000, kWarmUp = 100;
constexpr double kSeconds = 3.6;  // a file: 1,000 of them are an hour

// The folder: each format's tone copied over and over, every file its own.
std::vector<springboard::LibraryEntry> folder(const std::string& dir) {
    mdtest::makeTones(dir, kSeconds);
    const auto& tones = mdtest::toneFormats();
    std::vector<springboard::LibraryEntry> entries;
    for (size_t i = 0; i < kFiles; ++i) {
        const fs::path from = fs::path(dir) / tones[i % tones.size()].file;
        char name[32];
        snprintf(name, sizeof name, "%04zu", i);
        const fs::path to = fs::path(dir) / "folder" / (name + from.extension().string());
        fs::create_directories(to.parent_path());
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        springboard::LibraryEntry e;
        e.title = std::string("Song ") + name;
        e.artist = "Tone Maker";
        e.album = "Album " + std::to_string(i / 12);
        e.duration = kSeconds;
        e.file = to.string();
        entries.push_back(std::move(e));
    }
    return entries;
}

size_t residentKB() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
    return 0;
}

struct Usage {
    double heap, objects, resident;
};
Usage usage() {
    return {double(mallinfo2().uordblks), double(objc::liveObjects()), double(residentKB()) * 1024};
}

void BM_PlayingThroughAThousandFiles(benchmark::State& state) {
    TempDir dir("melodeck-bench-hour");
    springboard::FixtureOptions o;
    o.files.push_back(
        {md_test_preferencesPath(),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
         "  <key>enable</key>\n  <true/>\n  <key>checked</key>\n  <false/>\n</dict>\n</plist>\n"});
    o.library = folder(dir.path());
    springboard::Fixture phone(o);
    audio::GstOptions a;
    a.nullSink = a.unpaced = true;
    std::string why;
    auto out = audio::GstOutput::create(a, &why);
    if (!out) {
        state.SkipWithError(("no GStreamer: " + why).c_str());
        return;
    }
    auto* player = MPMusicPlayerController::iPodMusicPlayer();
    NSMutableArray* songs = md_global<NSMutableArray*>("songList");
    {
        objc::AutoreleasePool pool;
        player->setAudioOutput(out.get(), true);
        player->setQueueWithQuery(md_global<MPMediaQuery*>("fullList"));
        player->setNowPlayingItem(static_cast<MPMediaItem*>(songs->objectAtIndex(0)));
        player->play();
    }
    auto* loop = NSRunLoop::mainRunLoop();
    // Where the sound is in the hour; the clock waits a moment for it when it lags.
    auto heard = [&] {
        MPMediaItem* now = player->nowPlayingItem();
        const unsigned long i = now ? songs->indexOfObject(now) : kFiles;
        return i == NSNotFound ? double(kFiles) * kSeconds
                               : double(i) * kSeconds + player->currentPlaybackTime();
    };
    Usage warm{};
    double clock = 0, waitedReal = 0, shown = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bool warmed = false;
        while (player->playbackState() == MPMusicPlaybackStatePlaying &&
               std::chrono::steady_clock::now() - started < std::chrono::minutes(20)) {
            const double at = heard();
            if (!warmed && at >= kWarmUp * kSeconds) warm = usage(), warmed = true;
            if (at >= shown + 100 * kSeconds) {
                shown = at;
                fprintf(stderr, "bench_music_memory: %4.0f files, %6.0f s simulated, resident %zu KB\n",
                        at / kSeconds, clock, residentKB());
            }
            // The clock may not stop for the sound: its turns move the player on to the next file.
            if (at + 0.5 < clock) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                waitedReal += 200e-6;
            }
            loop->advance(0.02);
            clock += 0.02;
        }
    }
    const Usage end = usage();
    state.counters["files_played"] = double(heard() / kSeconds);
    state.counters["simulated_s"] = clock;
    state.counters["heap_growth_bytes"] = end.heap - warm.heap;
    state.counters["objects_growth"] = end.objects - warm.objects;
    state.counters["resident_growth_bytes"] = end.resident - warm.resident;
    state.counters["resident_bytes"] = end.resident;
    state.counters["waiting_on_sound_s"] = waitedReal;
    player->setAudioOutput(nullptr, false);
}
// The same 1,000 files through a bare playbin into the same sink, one after the other: what
// GStreamer itself keeps per file played, for the figure above to be read against.
void BM_BarePlaybinThroughAThousandFiles(benchmark::State& state) {
    TempDir dir("melodeck-bench-playbin");
    const std::vector<springboard::LibraryEntry> files = folder(dir.path());
    gst_init(nullptr, nullptr);
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (!playbin || !sink) {
        state.SkipWithError("no playbin");
        return;
    }
    g_object_set(sink, "sync", FALSE, nullptr);
    g_object_set(playbin, "audio-sink", sink, "flags", 0x2 | 0x10, nullptr);
    GstBus* bus = gst_element_get_bus(playbin);
    Usage warm{};
    for (auto _ : state)
        for (size_t i = 0; i < files.size(); ++i) {
            if (i == kWarmUp) warm = usage();
            gst_element_set_state(playbin, GST_STATE_NULL);
            gchar* uri = gst_filename_to_uri(files[i].file.c_str(), nullptr);
            g_object_set(playbin, "uri", uri, nullptr);
            g_free(uri);
            gst_element_set_state(playbin, GST_STATE_PLAYING);
            GstMessage* m = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND,
                                                       GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
            if (m) gst_message_unref(m);
        }
    const Usage end = usage();
    state.counters["heap_growth_bytes"] = end.heap - warm.heap;
    state.counters["resident_growth_bytes"] = end.resident - warm.resident;
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(playbin);
}
BENCHMARK(BM_BarePlaybinThroughAThousandFiles)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK(BM_PlayingThroughAThousandFiles)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
