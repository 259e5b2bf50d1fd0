// Outside files damaged before the home screen starts: the support folder gone or its images
// cut short, covers cut short or of a size no cover has, the library file cut short. Each
// journey (present, play, swipe) runs through in the same process, with no damaged
// picture shown and the home screen running on.
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "Journey.h"
#include "platform/mediaplayer/MediaPlayer.h"

namespace journey {
namespace {

namespace fs = std::filesystem;
constexpr const char* kSupportFolder = "/Library/Application Support/Melodeck";
const fs::path kLibraryFile = medialibrary::kLibraryPath;

void truncateToHalf(const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); }

std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

std::string chunk(const std::string& type, const std::string& data) {
    const std::string body = type + data;
    return be32(uint32_t(data.size())) + body +
           be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// A PNG of `side` × `side` grey pixels; with `pixels` false only its header, which is all a
// reader needs to know the size, and all it may look at before refusing a huge one.
std::string pngOfSide(uint32_t side, bool pixels = true) {
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) +
                      chunk("IHDR", be32(side) + be32(side) + std::string("\x08\x02\0\0\0", 5));
    if (pixels) {
        std::string rows;
        for (uint32_t y = 0; y < side; ++y) rows += '\0' + std::string(side * 3, '\x80');
        std::string packed(compressBound(uLong(rows.size())), '\0');
        uLongf n = packed.size();
        compress(reinterpret_cast<Bytef*>(packed.data()), &n, reinterpret_cast<const Bytef*>(rows.data()),
                 rows.size());
        png += chunk("IDAT", packed.substr(0, n));
    }
    return png + chunk("IEND", "");
}

constexpr uint32_t kCoverSide = 64;
const fs::path kCoverFolder = kLibraryFile.parent_path();

// Three songs, each with a cover beside the library file.
std::vector<springboard::LibraryEntry> songsWithCovers() {
    std::vector<springboard::LibraryEntry> songs(3);
    for (size_t i = 0; i < songs.size(); ++i) {
        songs[i].title = "Song " + std::to_string(i);
        songs[i].artist = "Artist";
        songs[i].album = "Album";
        songs[i].duration = 200;
        songs[i].artwork = "cover" + std::to_string(i) + ".png";
    }
    return songs;
}

void eachCover(const springboard::Fixture& f, const std::function<void(const fs::path&)>& damage) {
    for (int i = 0; i < 3; ++i)
        damage(f.hostPath((kCoverFolder / ("cover" + std::to_string(i) + ".png")).string()));
}

void eachSupportImage(const springboard::Fixture& f) {
    for (auto& e : fs::recursive_directory_iterator(f.hostPath(kSupportFolder)))
        if (e.path().extension() == ".png") truncateToHalf(e.path());
}

struct Fault {
    const char* name;
    std::function<void(springboard::Fixture&)> damage;
    int songs;         // the library's songs once read
    bool coverShown;   // the playing song's cover on the panel
    const char* said;  // a line the system log holds once, or ""
};
void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

const Fault kFaults[] = {
    {"nothing damaged", [](auto&) {}, 3, true, ""},
    {"support folder missing", [](auto& f) { fs::remove_all(f.hostPath(kSupportFolder)); }, 3, true, ""},
    {"support images truncated", [](auto& f) { eachSupportImage(f); }, 3, true, ""},
    {"covers truncated", [](auto& f) { eachCover(f, truncateToHalf); }, 3, false, ""},
    {"covers oversized",
     [](auto& f) {
         eachCover(f,
                   [](const fs::path& p) { std::ofstream(p, std::ios::binary) << pngOfSide(20000, false); });
     },
     3, false, "cover1.png is 20000 x 20000 pixels, past the 8192 a side that is decoded; no image"},
    {"library file truncated", [](auto& f) { truncateToHalf(f.hostPath(kLibraryFile)); }, 0, false, ""},
};

// The journeys' device: the master switch on.
struct Journeys : PanelJourney {
    using PanelJourney::options;
};

class FileFaults : public ::testing::TestWithParam<Fault> {
protected:
    static springboard::FixtureOptions options() {
        springboard::FixtureOptions o = Journeys::options();
        o.library = songsWithCovers();
        for (int i = 0; i < 3; ++i)
            o.files.push_back(
                {(kCoverFolder / ("cover" + std::to_string(i) + ".png")).string(), pngOfSide(kCoverSide)});
        o.launch = false;
        return o;
    }
    springboard::Fixture fixture_{options()};
};

// What the art view shows is the whole cover or none.
void expectCover(bool shown) {
    auto* art = dynamic_cast<UIImageView*>(md_view("art"));
    ASSERT_NE(art, nullptr);
    UIImage* img = art->image();
    EXPECT_EQ(img && img->fileName().find("cover") != std::string::npos, shown)
        << (img ? img->fileName() : "no image");
    if (img && shown) {
        EXPECT_EQ(img->size().width * img->scale(), kCoverSide);
    }
}

int countIn(const std::string& text, const std::string& line) {
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

TEST_P(FileFaults, TheJourneyRunsThroughWithoutADamagedPicture) {
    GetParam().damage(fixture_);
    fixture_.host().launch();
    wait(0.2);
    ASSERT_TRUE(md_global<bool>("enabled"));
    presentFromIcon();
    auto* songs = md_global<NSMutableArray*>("songList");
    ASSERT_NE(songs, nullptr);
    EXPECT_EQ(songs->count(), unsigned(GetParam().songs));
    if (songs->count() > 0) {
        auto* player = MPMusicPlayerController::iPodMusicPlayer();
        player->setQueueWithQuery(md_global<MPMediaQuery*>("fullList"));
        player->setNowPlayingItem(static_cast<MPMediaItem*>(songs->objectAtIndex(1)));
        player->play();
    }
    wait(1.5);
    expectCover(GetParam().coverShown);
    swipeLeftOnPanel();
    wait(1.0);
    expectCover(GetParam().coverShown);
    EXPECT_TRUE(md_global<bool>("isShow")) << "the panel still up";
    if (*GetParam().said) {
        std::ifstream log(fixture_.hostPath(kSystemLogPath));
        EXPECT_EQ(countIn({std::istreambuf_iterator<char>(log), {}}, GetParam().said), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FileFaults, ::testing::ValuesIn(kFaults), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

}  // namespace
}  // namespace journey
