// What the scanner asks before a file goes into the library: can the installed GStreamer
// decode it. The tone files of every format pass; what holds no audio it knows, and a
// container whose stream no decoder takes, do not, each with a reason that names it.
#include "device/audio/Decodable.h"

#include <gst/base/gsttypefindhelper.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "tests/support/TempDir.h"
#include "tests/support/Tones.h"

namespace {

TEST(Decodable, EveryFormatThePlayerPlaysPassesAndWhatItCannotDecodeSaysWhy) {
    TempDir dir("melodeck-decodable");
    mdtest::makeTones(dir.path(), 1);
    for (const auto& t : mdtest::toneFormats())
        EXPECT_EQ(audio::whyUndecodable(dir.path() + "/" + t.file), std::nullopt) << t.file;
    // The caps the tag library names for the stream inside a container, as the scanner passes them.
    EXPECT_EQ(audio::whyUndecodable(dir.path() + "/3 Vorbis.ogg", "audio/x-vorbis"), std::nullopt);
    EXPECT_EQ(audio::whyUndecodable(dir.path() + "/5 Aac.m4a", "audio/mpeg, mpegversion=(int)4"),
              std::nullopt);

    // A picture under an audio file's name (written by the same tool), a text, an empty file,
    // a long ID3 tag with nothing after it, and a stream no decoder takes.
    const std::string png = dir.path() + "/picture.mp3";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=blue:s=32x32 -frames:v 1 "
                           "-f image2 -c:v png '" +
                           png + "'")
                              .c_str()),
              0);
    std::ofstream(dir.path() + "/text.flac") << "fLa, then words of a text that is not audio at all\n";
    std::ofstream(dir.path() + "/empty.opus").flush();
    {
        std::ofstream tag(dir.path() + "/tag only.mp3", std::ios::binary);
        const char header[10] = {'I', 'D', '3', 3, 0, 0, 0, 0, 0x40, 0};  // 8,192 bytes of tag
        tag.write(header, sizeof header);
        tag << std::string(8192, '\0');
    }
    struct Case {
        std::string file, codec, reason;
    };
    const Case cases[] = {
        {"picture.mp3", "", "PNG"},
        {"text.flac", "", "does not recognise"},
        {"empty.opus", "", "no audio"},
        {"tag only.mp3", "", "no audio"},
        {"3 Vorbis.ogg", "audio/x-no-such-codec", "audio/x-no-such-codec"},
    };
    for (const Case& c : cases) {
        auto why = audio::whyUndecodable(dir.path() + "/" + c.file, c.codec);
        ASSERT_TRUE(why.has_value()) << c.file;
        EXPECT_NE(why->find(c.reason), std::string::npos) << c.file << ": " << *why;
    }
}

// The type finders called through their loaded features answer what GStreamer's own helper
// answers, for every format's start, cut short, damaged here and there, or not audio at all.
TEST(Decodable, TheTypeFoundIsTheOneGStreamersHelperFinds) {
    TempDir dir("melodeck-typefind");
    mdtest::makeTones(dir.path(), 1);
    std::vector<std::vector<uint8_t>> heads = {{}, {'I', 'D', '3'}, std::vector<uint8_t>(4096, 0)};
    for (const auto& t : mdtest::toneFormats()) {
        std::ifstream in(dir.path() + "/" + t.file, std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        if (bytes.size() > 10 && bytes[0] == 'I' && bytes[1] == 'D' &&
            bytes[2] == '3') {  // as the check sees it
            const size_t tag =
                10 + (size_t(bytes[6]) << 21 | size_t(bytes[7]) << 14 | size_t(bytes[8]) << 7 | bytes[9]);
            bytes.erase(bytes.begin(), bytes.begin() + std::min(tag, bytes.size()));
        }
        for (size_t cut : {size_t(4096), size_t(700), size_t(64), size_t(11)})
            heads.emplace_back(bytes.begin(), bytes.begin() + std::min(cut, bytes.size()));
    }
    std::mt19937 rng(5);
    for (size_t i = 0, known = heads.size(); i < 200; ++i) {
        std::vector<uint8_t> h = heads[rng() % known];
        for (int flips = 1 + int(rng() % 8); flips-- && !h.empty();) h[rng() % h.size()] = uint8_t(rng());
        heads.push_back(std::move(h));
    }
    ASSERT_FALSE(audio::contentTypeOf(heads[3]).empty());  // GStreamer is started, and finds types
    auto helper = [](const std::vector<uint8_t>& h) {
        if (h.empty()) return std::string();  // it takes no empty data
        GstCaps* caps = gst_type_find_helper_for_data(nullptr, h.data(), h.size(), nullptr);
        if (!caps) return std::string();
        gchar* text = gst_caps_to_string(caps);
        std::string s = text;
        g_free(text);
        gst_caps_unref(caps);
        return s;
    };
    for (size_t i = 0; i < heads.size(); ++i)
        EXPECT_EQ(audio::contentTypeOf(heads[i]), helper(heads[i])) << i;
    // And the same from several threads at once.
    std::vector<std::string> found(heads.size());
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (size_t i = size_t(t); i < heads.size(); i += 4)
                    found[i] = audio::contentTypeOf(heads[i]);
            });
    }
    for (size_t i = 0; i < heads.size(); ++i) EXPECT_EQ(found[i], helper(heads[i])) << i;
}

}  // namespace
