// What the scanner asks before a file goes into the library: can the installed GStreamer
// decode it. The tone files of every format pass; what holds no audio it knows, and a
// container whose stream no decoder takes, do not, each with a reason that names it.
#include "device/audio/Decodable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

}  // namespace
