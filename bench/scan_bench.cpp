// The folder scan on 2,000 tagged MP3s (one in twelve with its own cover), beside the tag
// library reading the same files alone and the check of what GStreamer can decode alone:
// what that check adds to a scan.
#include <benchmark/benchmark.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/audio/Decodable.h"
#include "device/springboard/Scanner.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tones.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 2000;

struct Folder {
    TempDir dir{"melodeck-bench-scan"};
    std::vector<std::string> files;
    Folder() {
        mdtest::makeTones(dir.path(), 3, {{"tone.mp3", "Tone", "libmp3lame"}});
        if (std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=s=500x500 -frames:v 1 '" +
                         dir.path() + "/cover.jpg'")
                            .c_str()) != 0)
            throw std::runtime_error("ffmpeg could not make a cover");
        std::ifstream in(dir.path() + "/cover.jpg", std::ios::binary);
        const std::string jpeg((std::istreambuf_iterator<char>(in)), {});
        fs::create_directories(dir.path() + "/music");
        for (int i = 0; i < kFiles; ++i) {
            const std::string to = dir.path() + "/music/" + std::to_string(1000 + i) + ".mp3";
            fs::copy_file(dir.path() + "/tone.mp3", to, fs::copy_options::overwrite_existing);
            TagLib::MPEG::File f(to.c_str());
            TagLib::ID3v2::Tag* tag = f.ID3v2Tag(true);
            tag->setTitle("Song " + TagLib::String(std::to_string(i)));
            tag->setArtist("Artist " + TagLib::String(std::to_string(i / 40)));
            tag->setAlbum("Album " + TagLib::String(std::to_string(i / 12)));
            if (i % 12 == 0) {
                // The same picture with a comment of its own: a cover of its own to the scan.
                std::string bytes = jpeg.substr(0, 2) + "\xff\xfe" + std::string(1, '\0') + char(2 + 4) +
                                    std::to_string(1000 + i) + jpeg.substr(2);
                auto* p = new TagLib::ID3v2::AttachedPictureFrame;
                p->setMimeType("image/jpeg");
                p->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
                p->setPicture(TagLib::ByteVector(bytes.data(), unsigned(bytes.size())));
                tag->addFrame(p);
            }
            f.save();
            files.push_back(to);
        }
    }
};

Folder& folder() {
    static Folder* f = new Folder;
    return *f;
}

void perFile(benchmark::State& state) {
    state.counters["files_per_s"] =
        benchmark::Counter(double(kFiles), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ScanFolder(benchmark::State& state) {
    Folder& f = folder();
    for (auto _ : state) {
        TempDir root("melodeck-bench-scanroot");
        auto r = springboard::scanFolder(f.dir.path() + "/music", root.path() + "/Library.plist");
        if (!r.ok || r.added != size_t(kFiles)) state.SkipWithError(("the scan failed: " + r.error).c_str());
    }
    perFile(state);
}
BENCHMARK(BM_ScanFolder)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_TagLibAlone(benchmark::State& state) {
    Folder& f = folder();
    for (auto _ : state)
        for (const auto& file : f.files) {
            TagLib::FileRef ref(file.c_str(), true, TagLib::AudioProperties::Average);
            benchmark::DoNotOptimize(ref.audioProperties()->lengthInMilliseconds());
        }
    perFile(state);
}
BENCHMARK(BM_TagLibAlone)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_DecodableCheckAlone(benchmark::State& state) {
    Folder& f = folder();
    audio::whyUndecodable(f.files[0]);  // GStreamer's start is the process's, not the scan's
    for (auto _ : state)
        for (const auto& file : f.files) benchmark::DoNotOptimize(audio::whyUndecodable(file));
    perFile(state);
}
BENCHMARK(BM_DecodableCheckAlone)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
