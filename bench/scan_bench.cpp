// A fresh scan of 2,000 tagged MP3s, 167 of them with a cover of their own (a 500 x 500
// JPEG, as covers usually come), beside a loop that only reads each file's tags and length
// with TagLib: the floor a scan can reach. Goal: 10,000 files/s and at least half the floor.
#include <benchmark/benchmark.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "device/springboard/Scanner.h"
#include "tests/support/JpegBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tones.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 2000, kCovers = 167, kSide = 500;
constexpr double kGoalFilesPerSecond = 10000;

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
                                                           mdtest::Jpeg::Baseline, unsigned(i + 1));
                pic->setPicture(TagLib::ByteVector(jpeg.data(), unsigned(jpeg.size())));
                tag->addFrame(pic);
            }
            f.save(TagLib::MPEG::File::ID3v2);
        }
        return d;
    }();
    return folder->path();
}

void report(benchmark::State& state, int files) {
    state.counters["files_per_s"] = benchmark::Counter(double(files), benchmark::Counter::kIsRate);
    state.counters["goal_files_per_s"] = kGoalFilesPerSecond;
}

// Every iteration scans into an empty device folder: no cover is there from before.
void BM_FreshScan(benchmark::State& state) {
    const std::string folder = music() + "/Music";
    for (auto _ : state) {
        state.PauseTiming();
        TempDir root("melodeck-bench-scanroot");
        const std::string library = root.path() + "/Library.plist";
        state.ResumeTiming();
        auto r = springboard::scanFolder(folder, library);
        if (!r.ok || r.added != size_t(kFiles)) state.SkipWithError(("scan failed: " + r.error).c_str());
        state.PauseTiming();
        size_t covers = 0;
        for (const auto& f : fs::directory_iterator(root.path() + "/Artwork")) covers += f.is_regular_file();
        state.counters["covers"] = double(covers);
        state.ResumeTiming();
    }
    report(state, kFiles);
}
BENCHMARK(BM_FreshScan)->Unit(benchmark::kMillisecond)->MinTime(2);

// The floor: the same files opened with TagLib, their tags and length read, nothing written.
void BM_TagLibOnly(benchmark::State& state) {
    std::vector<fs::path> files;
    for (const auto& f : fs::recursive_directory_iterator(music() + "/Music"))
        if (f.is_regular_file()) files.push_back(f.path());
    for (auto _ : state) {
        size_t seen = 0;
        for (const auto& p : files) {
            TagLib::FileRef ref(p.c_str(), true, TagLib::AudioProperties::Average);
            if (ref.tag() && !ref.tag()->title().isEmpty() && ref.audioProperties() &&
                ref.audioProperties()->lengthInMilliseconds() > 0)
                ++seen;
        }
        benchmark::DoNotOptimize(seen);
    }
    report(state, int(files.size()));
}
BENCHMARK(BM_TagLibOnly)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
