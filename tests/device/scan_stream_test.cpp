// The scan's stream must hand the tag library what its own file stream hands it, whatever the
// order of seeks and reads; and the tag library must then read every format as from the file.
#include "device/springboard/ScannerStream.h"

#include <gtest/gtest.h>
#include <taglib/fileref.h>
#include <taglib/tfilestream.h>

#include <fstream>
#include <random>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/support/Tones.h"

namespace {

using TagLib::IOStream;

TEST(ScanStream, SeeksAndReadsAsTheTagLibrarysOwnStream) {
    TempDir dir("melodeck-scanstream");
    // A fixed seed: a failing size and step come back the same on the next run.
    std::mt19937 rng(41);
    const long block = 64 * 1024;
    // An empty file, then lengths on either side of one 64 KiB block, then several blocks with an
    // odd rest, so that reads end before, on and after a block's edge.
    for (const long size : {0L, 1L, 10L, block - 1, block, block + 1, 3 * block + 17, 20 * block + 5}) {
        SCOPED_TRACE(size);
        const std::string path = dir.path() + "/" + std::to_string(size) + ".bin";
        {
            std::string bytes(size_t(size), '\0');
            for (char& c : bytes) c = char(rng());
            std::ofstream(path, std::ios::binary) << bytes;
        }
        springboard::ScanStream ours(path);
        TagLib::FileStream theirs(path.c_str(), true);
        ASSERT_TRUE(ours.isOpen());
        EXPECT_EQ(ours.length(), theirs.length());
        const IOStream::Position whence[] = {IOStream::Beginning, IOStream::Current, IOStream::End};
        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE(step);
            // About half the steps don't seek, so their read goes on from where the last one
            // stopped. For a file of 10 bytes an offset runs from -65536 to 65546, and is counted
            // from any of the three origins.
            if (rng() % 2) {
                // Anywhere near the file: before its start, inside, past its end.
                const long offset = long(rng() % uint32_t(size + 2 * block + 1)) - block;
                const IOStream::Position p = whence[rng() % 3];
                ours.seek(offset, p);
                theirs.seek(offset, p);
            }
            // One read in eight may ask for nearly 12 blocks, the others for less than 5000 bytes,
            // zero included.
            const unsigned long length = rng() % 8 == 0 ? rng() % uint32_t(12 * block) : rng() % 5000;
            ASSERT_EQ(ours.readBlock(length), theirs.readBlock(length)) << "length " << length;
            // Stops at the first difference: once the two positions part, every later relative
            // seek would differ too.
            ASSERT_EQ(ours.tell(), theirs.tell());
        }
    }
    springboard::ScanStream missing(dir.path() + "/none.mp3");
    EXPECT_FALSE(missing.isOpen());
    EXPECT_TRUE(missing.readBlock(100).isEmpty());
}

TEST(ScanStream, TheTagLibraryReadsEveryFormatThroughItAsFromTheFile) {
    TempDir dir("melodeck-scanstream-tones");
    mdtest::makeTones(dir.path(), 1);
    std::vector<std::string> files;
    for (const auto& t : mdtest::toneFormats()) files.push_back(dir.path() + "/" + t.file);
    std::ofstream(dir.path() + "/words.mp3") << "not audio, only words under an audio file's name";
    files.push_back(dir.path() + "/words.mp3");
    // Puts all that is compared into one line, such as "valid|title|artist|album|1000|..." and,
    // last, the file's dynamic type, so a format taken for another fails even when the tags agree.
    auto what = [](TagLib::FileRef& ref) {
        if (ref.isNull()) return std::string("none");
        std::string s = ref.file()->isValid() ? "valid" : "invalid";
        if (auto* tag = ref.tag())
            s += "|" + tag->title().to8Bit(true) + "|" + tag->artist().to8Bit(true) + "|" +
                 tag->album().to8Bit(true);
        if (auto* p = ref.audioProperties())
            s += "|" + std::to_string(p->lengthInMilliseconds()) + "|" + std::to_string(p->bitrate()) + "|" +
                 std::to_string(p->sampleRate()) + "|" + std::to_string(p->channels());
        const TagLib::File& file = *ref.file();
        return s + "|" + typeid(file).name();
    };
    for (const std::string& f : files) {
        // The stream is declared before the reference that reads through it, which does not own
        // it, so it is destroyed after it.
        springboard::ScanStream stream(f);
        TagLib::FileRef ours(&stream, true, TagLib::AudioProperties::Average);
        TagLib::FileRef theirs(f.c_str(), true, TagLib::AudioProperties::Average);
        const std::string seen = what(ours);
        EXPECT_EQ(seen, what(theirs)) << f;
        // Something was read: the tags (which ffmpeg writes to a WAV file where the tag library
        // does not look), else the stream's length.
        if (f.ends_with(".wav")) {
            EXPECT_NE(seen.find("|1000|"), std::string::npos) << seen;
        } else if (!f.ends_with("words.mp3")) {
            // The file of words is held only to the comparison above: both ways must agree on it,
            // whatever they make of it.
            EXPECT_NE(seen.find("Tone Maker"), std::string::npos) << f << ": " << seen;
        }
    }
}

}  // namespace
