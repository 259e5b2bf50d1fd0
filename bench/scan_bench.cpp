// A fresh scan of 2,000 tagged MP3s, 167 of them with a cover of their own (a 500 x 500
// JPEG, as covers usually come), and re-scans of them, beside a loop that only reads each
// file's tags and length with TagLib on one thread: the floor a scan was measured against
// (goal: 10,000 files/s and at least half the floor); and the check of what GStreamer can
// decode alone: what that check adds to a scan.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/audio/Decodable.h"
#include "device/springboard/Scanner.h"
#include "tests/support/JpegBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tones.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 2000, kCovers = 167, kSide = 500;
constexpr double kGoalFilesPerSecond = 10000;
size_t coverBytes = 0;

double cpuSeconds() {  // of every thread of the process
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

// The music folder, made once: one second of tone copied 2,000 times, each copy tagged.
const std::string& music() {
    static TempDir* folder = [] {
        auto* d = new TempDir("melodeck-bench-scan");
        mdtest::makeTones(d->path(), 1, {{"tone.mp3", "Tone", "libmp3lame"}});
        const fs::path tone = fs::path(d->path()) / "tone.mp3";
        for (int i = 0; i < kFiles; ++i) {
            char name[64];
            snprintf(name, sizeof name, "Artist %02d/Album %03d/%04d Song.mp3", i % 40, i / 12, i);
            const fs::path p = fs::path(d->path()) / "Music" / name;
            fs::create_directories(p.parent_path());
            fs::copy_file(tone, p);
            TagLib::MPEG::File f(p.c_str());
            TagLib::ID3v2::Tag* tag = f.ID3v2Tag(true);
            tag->setTitle("Song " + TagLib::String(std::to_string(i)));
            tag->setArtist("Artist " + TagLib::String(std::to_string(i % 40)));
            tag->setAlbum("Album " + TagLib::String(std::to_string(i / 12)));
            if (i % 12 == 0 && i / 12 < kCovers) {
                auto* pic = new TagLib::ID3v2::AttachedPictureFrame;
                pic->setMimeType("image/jpeg");
                pic->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
                const uint8_t shade = uint8_t(i / 12 * 37);
                const std::string jpeg = mdtest::jpegBytes(kSide, kSide, {shade, uint8_t(255 - shade), 128},
                                                           mdtest::Jpeg::Baseline, unsigned(i + 1), 3);
                coverBytes += jpeg.size();
                pic->setPicture(TagLib::ByteVector(jpeg.data(), unsigned(jpeg.size())));
                tag->addFrame(pic);
            }
            f.save(TagLib::MPEG::File::ID3v2);
        }
        return d;
    }();
    return folder->path();
}

// Files a second of the clock, and per second of processor time over all threads (which a
// shared machine disturbs less).
void report(benchmark::State& state, int files, double cpu) {
    state.counters["files_per_s"] =
        benchmark::Counter(double(files), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["cpu_files_per_s"] = double(files) * double(state.iterations()) / cpu;
    state.counters["goal_files_per_s"] = kGoalFilesPerSecond;
}

// Every iteration scans into an empty device folder (no cover is there from before), or, for a
// re-scan, into the device of a scan just made: of the same files, or with `changed` of them
// touched (each then read again, its cover written again only if missing). Making and
// removing the device folders is not timed.
void scan(benchmark::State& state, bool again, int changed) {
    const std::string folder = music() + "/Music";
    std::vector<fs::path> files;
    for (const auto& f : fs::recursive_directory_iterator(folder))
        if (f.is_regular_file()) files.push_back(f.path());
    std::sort(files.begin(), files.end());
    double cpu = 0;
    size_t unchanged = 0;
    // Removed only after the runs: ext4 passes over the inodes freed in the last half minute
    // when it makes a file, so removing each run's device before the next made every cover
    // the next run wrote slower, the more the longer the benchmark ran.
    std::vector<std::unique_ptr<TempDir>> scanned;
    for (auto _ : state) {
        state.PauseTiming();
        auto root = std::make_unique<TempDir>("melodeck-bench-scanroot");
        const std::string library = root->path() + "/Library.plist";
        if (again) {
            springboard::scanFolder(folder, library);
            for (int i = 0; i < changed; ++i)
                fs::last_write_time(files[size_t(i) * files.size() / size_t(changed)],
                                    fs::file_time_type::clock::now());
        }
        const double before = cpuSeconds();
        state.ResumeTiming();
        auto r = springboard::scanFolder(folder, library);
        cpu += cpuSeconds() - before;
        state.PauseTiming();
        if (!r.ok || r.added != size_t(kFiles)) state.SkipWithError(("scan failed: " + r.error).c_str());
        unchanged = r.unchanged;
        size_t covers = 0;
        for (const auto& f : fs::directory_iterator(root->path() + "/Artwork")) covers += f.is_regular_file();
        state.counters["covers"] = double(covers);
        state.counters["cover_kb"] = double(coverBytes) / kCovers / 1024;
        scanned.push_back(std::move(root));
        state.ResumeTiming();
    }
    scanned.clear();
    state.counters["read_again"] = double(kFiles - int(unchanged));
    report(state, kFiles, cpu);
}

void BM_FreshScan(benchmark::State& state) { scan(state, false, 0); }
BENCHMARK(BM_FreshScan)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void BM_RescanUnchanged(benchmark::State& state) { scan(state, true, 0); }
BENCHMARK(BM_RescanUnchanged)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// A re-scan after 20 files (1 %) were touched.
void BM_RescanTwentyTouched(benchmark::State& state) { scan(state, true, 20); }
BENCHMARK(BM_RescanTwentyTouched)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// The floor: the same files opened with TagLib, their tags and length read, nothing written.
// (A function of its own, so that an instruction count can be taken of it alone.)
[[gnu::noinline]] size_t readTags(const std::vector<fs::path>& files) {
    size_t seen = 0;
    for (const auto& p : files) {
        TagLib::FileRef ref(p.c_str(), true, TagLib::AudioProperties::Average);
        if (ref.tag() && !ref.tag()->title().isEmpty() && ref.audioProperties() &&
            ref.audioProperties()->lengthInMilliseconds() > 0)
            ++seen;
    }
    return seen;
}

void BM_TagLibOnly(benchmark::State& state) {
    std::vector<fs::path> files;
    for (const auto& f : fs::recursive_directory_iterator(music() + "/Music"))
        if (f.is_regular_file()) files.push_back(f.path());
    const double before = cpuSeconds();
    for (auto _ : state) benchmark::DoNotOptimize(readTags(files));
    report(state, int(files.size()), cpuSeconds() - before);
}
BENCHMARK(BM_TagLibOnly)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void BM_DecodableCheckAlone(benchmark::State& state) {
    std::vector<fs::path> files;
    for (const auto& f : fs::recursive_directory_iterator(music() + "/Music"))
        if (f.is_regular_file()) files.push_back(f.path());
    audio::whyUndecodable(files[0]);  // GStreamer's start is the process's, not the scan's
    const double before = cpuSeconds();
    for (auto _ : state)
        for (const auto& file : files) benchmark::DoNotOptimize(audio::whyUndecodable(file));
    report(state, int(files.size()), cpuSeconds() - before);
}
BENCHMARK(BM_DecodableCheckAlone)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same files checked by as many threads as the scan's readers may be: whether the check
// spreads over them.
void BM_DecodableCheckOnThreads(benchmark::State& state) {
    std::vector<fs::path> files;
    for (const auto& f : fs::recursive_directory_iterator(music() + "/Music"))
        if (f.is_regular_file()) files.push_back(f.path());
    audio::whyUndecodable(files[0]);
    for (auto _ : state) {
        std::atomic<size_t> next{0};
        std::vector<std::jthread> threads(size_t(state.range(0)));
        for (auto& t : threads)
            t = std::jthread([&] {
                for (size_t i; (i = next++) < files.size();)
                    benchmark::DoNotOptimize(audio::whyUndecodable(files[i]));
            });
    }
    state.counters["files_per_s"] =
        benchmark::Counter(double(files.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodableCheckOnThreads)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
