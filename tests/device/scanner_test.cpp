#include "device/springboard/Scanner.h"

#include <gtest/gtest.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "device/springboard/Library.h"
#include "platform/device/DeviceRoot.h"
#include "platform/mediaplayer/MediaPlayer.h"
#include "platform/uikit/UIKit.h"
#include "tests/support/JpegBytes.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int s = pclose(p);
    if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

// A folder of real audio files made with ffmpeg, and a device root to scan them into.
class ScannerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/melodeck-music-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        music = tmpl;
        fs::create_directories(music + "/Test Artist/Test Album");
        fs::create_directories(music + "/Loose");
        const std::string ff = "ffmpeg -nostdin -loglevel error -y ";
        const std::string tone = "-f lavfi -i sine=frequency=440:duration=1 ";
        int s = 0;
        std::string out;
        out += run(ff + "-f lavfi -i color=c=red:s=64x64 -frames:v 1 '" + music + "/cover.jpg'", &s);
        ASSERT_EQ(s, 0) << out;
        out += run(ff + tone +
                       "-metadata title='First Light' -metadata artist='Test Artist' "
                       "-metadata album='Test Album' '" +
                       music + "/Test Artist/Test Album/01 First Light.mp3'",
                   &s);
        ASSERT_EQ(s, 0) << out;
        out +=
            run(ff + tone + "-i '" + music +
                    "/cover.jpg' -map 0:a -map 1:v -c:v copy -id3v2_version 3 "
                    "-disposition:v attached_pic -metadata title='Café Noir' -metadata artist='Test Artist' "
                    "-metadata album='Test Album' '" +
                    music + "/Test Artist/Test Album/02 Cafe Noir.mp3'",
                &s);
        ASSERT_EQ(s, 0) << out;
        out += run(ff + tone + "-metadata title='Lossless' -metadata artist='Other' '" + music +
                       "/Loose/lossless.flac'",
                   &s);
        ASSERT_EQ(s, 0) << out;
        out += run(ff + tone + "-c:a libvorbis '" + music + "/Loose/untagged.ogg'", &s);
        ASSERT_EQ(s, 0) << out;
        std::ofstream(music + "/Loose/broken.mp3") << "this is not audio at all, only text pretending";
        std::ofstream(music + "/Loose/words.flac") << "a text file under a FLAC's name";
        // A download that never finished: the space set aside for it, only its tag and first
        // frame written. The tag library still finds a stream in it.
        out += run(ff + tone + "-write_xing 0 '" + music + "/whole.mp3'", &s);
        ASSERT_EQ(s, 0) << out;
        std::string head = slurp(music + "/whole.mp3").substr(0, 800);
        fs::remove(music + "/whole.mp3");
        std::ofstream(music + "/Loose/truncated.mp3", std::ios::binary) << head << std::string(40000, '\0');
        std::ofstream(music + "/Loose/notes.txt") << "not music";
    }
    static void TearDownTestSuite() { fs::remove_all(music); }
    void SetUp() override { library = springboard::pathInRoot(root, medialibrary::kLibraryPath); }
    static std::string text(NSString* s) { return s ? s->str() : "<none>"; }
    // The files the library names, in its order.
    std::vector<std::string> filesListed() const {
        std::vector<std::string> listed;
        for (const auto& e :
             springboard::readLibrary(library).value_or(std::vector<springboard::LibraryEntry>{}))
            listed.push_back(e.file);
        return listed;
    }

    static std::string music;
    TempDir tmp{"melodeck-scanroot"};
    std::string root = tmp.path(), library;
};
std::string ScannerTest::music;

TEST_F(ScannerTest, TagsDurationsAndCoversBecomeTheDevicesLibrary) {
    std::vector<springboard::ScanEvent> events;
    auto r = springboard::scanFolder(music, library,
                                     [&](const springboard::ScanEvent& e) { events.push_back(e); });
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.added, 4u);
    // What cannot be decoded stays out, each file with its reason, in path order.
    const std::vector<std::pair<std::string, std::string>> skipped = {
        {"broken.mp3", "no audio found in it"},
        {"truncated.mp3", "GStreamer does not recognise what it holds"},
        {"words.flac", "not a readable audio file"}};
    ASSERT_EQ(r.skipped.size(), skipped.size());
    for (size_t i = 0; i < skipped.size(); ++i) {
        EXPECT_EQ(fs::path(r.skipped[i].first).filename(), skipped[i].first);
        EXPECT_EQ(r.skipped[i].second, skipped[i].second) << skipped[i].first;
    }
    ASSERT_EQ(events.size(), 7u);  // every audio file, the text file not among them
    EXPECT_EQ(events.back().done, 7u);
    EXPECT_EQ(events.back().total, 7u);

    // Read back the way the home screen reads it.
    device::setRoot(root);
    medialibrary::reload();
    NSArray* items = medialibrary::allItems();
    ASSERT_EQ(items->count(), 4u);
    struct Row {
        const char* title;
        const char* artist;
        const char* album;
        bool cover;
    };
    // Path order, Loose/ before Test Artist/; an untagged file is named by its file name.
    const Row rows[] = {{"Lossless", "Other", "<none>", false},
                        {"untagged", "<none>", "<none>", false},
                        {"First Light", "Test Artist", "Test Album", false},
                        {"Café Noir", "Test Artist", "Test Album", true}};
    for (size_t i = 0; i < 4; ++i) {
        auto* item = static_cast<MPMediaItem*>(items->objectAtIndex(i));
        EXPECT_EQ(text(item->title), rows[i].title) << i;
        EXPECT_EQ(text(item->artist), rows[i].artist) << i;
        EXPECT_EQ(text(item->album), rows[i].album) << i;
        EXPECT_NEAR(item->duration, 1.0, 0.1) << i;
        EXPECT_FALSE(item->cloud);
        EXPECT_EQ(item->artwork != nullptr, rows[i].cover) << i;
    }
    // The embedded JPEG, written out as a picture the device can show: red all over.
    UIImage* cover = static_cast<MPMediaItem*>(items->objectAtIndex(3))->artwork->imageWithSize({0, 0});
    ASSERT_NE(cover, nullptr);
    EXPECT_DOUBLE_EQ(cover->size().width, 64);
    const auto& px = *cover->pixels();
    const uint8_t* mid = px.data.data() + (px.height / 2) * px.stride + (px.width / 2) * 4;
    EXPECT_GT(mid[2], 220);  // red (ARGB32 in memory order B, G, R, A)
    EXPECT_LT(mid[1], 40);
    EXPECT_LT(mid[0], 40);
}

TEST_F(ScannerTest, TheCommandLineToolReportsWhatItSkipped) {
    int status = -1;
    std::string out =
        run(std::string(SCAN_TOOL_PATH) + " '" + music + "' --device-root '" + root + "'", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("broken.mp3"), std::string::npos) << out;
    EXPECT_NE(out.find("4 songs"), std::string::npos) << out;
    EXPECT_NE(out.find("3 files skipped"), std::string::npos) << out;
    EXPECT_TRUE(fs::is_regular_file(library));

    out = run(std::string(SCAN_TOOL_PATH) + " '" + music + "/nowhere' --device-root '" + root + "'", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("nowhere"), std::string::npos) << out;
    out = run(std::string(SCAN_TOOL_PATH), &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("usage"), std::string::npos) << out;
}

// The tool answers --help and --version on standard output with status 0; one file scans
// alone; a folder without audio says so, fails, and leaves the library there as it was.
TEST_F(ScannerTest, TheCommandLineToolsHelpVersionOneFileAndNoAudio) {
    const std::string tool = SCAN_TOOL_PATH, at = " --device-root '" + root + "'";
    int status = -1;
    std::string out = run(tool + " --help", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("FOLDER|FILE"), std::string::npos) << out;
    EXPECT_NE(out.find("--device-root"), std::string::npos) << out;
    out = run(tool + " --version", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.rfind("melodeck-scan ", 0), 0u) << out;

    out = run(tool + " '" + music + "/Loose/lossless.flac'" + at, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("1 song "), std::string::npos) << out;
    const std::string one = slurp(library);
    EXPECT_NE(one.find("Lossless"), std::string::npos) << one;

    TempDir empty{"melodeck-noaudio"};
    std::ofstream(empty.path() + "/readme.txt") << "no music here";
    out = run(tool + " '" + empty.path() + "'" + at, &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("no audio files"), std::string::npos) << out;
    EXPECT_EQ(slurp(library), one) << "the library stays as it was";
}

// A re-scan writes the covers it names and takes away those of the scan before.
TEST_F(ScannerTest, ARescanRemovesTheCoversItNoLongerNames) {
    ASSERT_TRUE(springboard::scanFolder(music, library).ok);
    const fs::path art = fs::path(library).parent_path() / "Artwork";
    auto covers = [&] {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& f : fs::directory_iterator(art, ec)) names.push_back(f.path().filename().string());
        return names;
    };
    ASSERT_EQ(covers().size(), 1u);
    std::ofstream(art / "mine.png") << "a picture the scan did not write";
    ASSERT_TRUE(springboard::scanFolder(music + "/Loose", library).ok);
    EXPECT_EQ(covers(), std::vector<std::string>{"mine.png"}) << "only the scan's own cover went";
    ASSERT_TRUE(springboard::scanFolder(music, library).ok);
    EXPECT_EQ(covers().size(), 2u);
}

// A cover the device shows as it is, and no larger than 600 pixels a side, is written as it
// came; a larger one, or one in another form, is decoded and written as a PNG.
TEST_F(ScannerTest, CoversAreKeptAsTheyCameWhenTheDeviceShowsThem) {
    int s = 0;
    const std::string ff = "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=blue:s=40x20 -frames:v 1 ";
    const std::string out = run(ff + "'" + music + "/blue.png' && " + ff + "'" + music + "/blue.bmp'", &s);
    ASSERT_EQ(s, 0) << out;
    struct Case {
        const char* what;
        std::string bytes;
        const char* extension;  // of the written cover
        bool asItCame;
        int width, height;  // of the written cover
    };
    const Case cases[] = {
        {"a JPEG", mdtest::jpegBytes(64, 48, {200, 30, 30}, mdtest::Jpeg::Baseline, 3), ".jpg", true, 64, 48},
        {"a progressive JPEG", mdtest::jpegBytes(600, 90, {9, 9, 9}, mdtest::Jpeg::Progressive), ".jpg", true,
         600, 90},
        {"a PNG", slurp(music + "/blue.png"), ".png", true, 40, 20},
        {"a JPEG over 600 pixels", mdtest::jpegBytes(800, 400, {30, 200, 30}, mdtest::Jpeg::Baseline), ".png",
         false, 600, 300},
        {"a BMP", slurp(music + "/blue.bmp"), ".png", false, 40, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder{"melodeck-cover"};
        const std::string song = folder.path() + "/song.mp3";
        fs::copy_file(music + "/Test Artist/Test Album/01 First Light.mp3", song);
        {
            TagLib::MPEG::File f(song.c_str());
            auto* pic = new TagLib::ID3v2::AttachedPictureFrame;
            pic->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
            pic->setPicture(TagLib::ByteVector(c.bytes.data(), unsigned(c.bytes.size())));
            f.ID3v2Tag(true)->addFrame(pic);
            ASSERT_TRUE(f.save(TagLib::MPEG::File::ID3v2));
        }
        TempDir root{"melodeck-coverroot"};
        const std::string lib = springboard::pathInRoot(root.path(), medialibrary::kLibraryPath);
        ASSERT_TRUE(springboard::scanFolder(song, lib).ok);
        device::setRoot(root.path());
        medialibrary::reload();
        auto* item = static_cast<MPMediaItem*>(medialibrary::allItems()->objectAtIndex(0));
        ASSERT_NE(item->artwork, nullptr);
        const std::string written = device::hostPath(item->artwork->devicePath());
        EXPECT_EQ(fs::path(written).extension(), c.extension);
        EXPECT_EQ(slurp(written) == c.bytes, c.asItCame);
        UIImage* shown = item->artwork->imageWithSize({0, 0});
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->size(), (CGSize{double(c.width), double(c.height)}));
    }
}

// Covers are written while the scan reads on: every song still names its own picture, the
// same picture in many songs is one file, and a song whose picture cannot be read has none.
TEST_F(ScannerTest, EverySongNamesItsOwnCoverThoughTheyAreWrittenAlongside) {
    std::vector<std::string> pictures;
    for (unsigned i = 0; i < 5; ++i)
        pictures.push_back(
            mdtest::jpegBytes(32 + int(i), 32, {uint8_t(40 * i), 90, 200}, mdtest::Jpeg::Baseline, i + 1));
    pictures.push_back("not a picture");
    TempDir folder{"melodeck-covers"};
    std::vector<int> coverOf;  // by song, in path order: -1 for none
    for (int i = 0; i < 40; ++i) {
        char name[32];
        snprintf(name, sizeof name, "/%02d.mp3", i);
        const std::string song = folder.path() + name;
        fs::copy_file(music + "/Test Artist/Test Album/01 First Light.mp3", song);
        const int cover = i % 7 == 6 ? -1 : (i * 5) % int(pictures.size());
        coverOf.push_back(cover);
        if (cover < 0) continue;
        TagLib::MPEG::File f(song.c_str());
        auto* pic = new TagLib::ID3v2::AttachedPictureFrame;
        pic->setPicture(TagLib::ByteVector(pictures[cover].data(), unsigned(pictures[cover].size())));
        f.ID3v2Tag(true)->addFrame(pic);
        ASSERT_TRUE(f.save(TagLib::MPEG::File::ID3v2));
    }
    ASSERT_TRUE(springboard::scanFolder(folder.path(), library).ok);
    device::setRoot(root);
    medialibrary::reload();
    NSArray* items = medialibrary::allItems();
    ASSERT_EQ(items->count(), coverOf.size());
    std::set<std::string> files;
    for (size_t i = 0; i < coverOf.size(); ++i) {
        auto* item = static_cast<MPMediaItem*>(items->objectAtIndex(i));
        const bool readable = coverOf[i] >= 0 && coverOf[i] < 5;
        ASSERT_EQ(item->artwork != nullptr, readable) << i;
        if (!readable) continue;
        const std::string written = device::hostPath(item->artwork->devicePath());
        EXPECT_EQ(slurp(written), pictures[coverOf[i]]) << i;
        files.insert(written);
    }
    EXPECT_EQ(files.size(), 5u);
}

// Songs keep the order of their paths, name by name, whatever the names hold.
TEST_F(ScannerTest, SongsKeepTheOrderOfTheirPathsNameByName) {
    TempDir folder{"melodeck-order"};
    const char* names[] = {"a/x.mp3", "a b/x.mp3", "a-b.mp3",   "ab/x.mp3", "a/b/c.mp3", "a.mp3",
                           "A/x.mp3", "é/x.mp3",   "a/x y.mp3", "a/xy.mp3", "a!/z.mp3",  "a/x/0.mp3"};
    std::vector<fs::path> paths;
    for (const char* n : names) {
        const fs::path p = fs::path(folder.path()) / n;
        fs::create_directories(p.parent_path());
        fs::copy_file(music + "/Test Artist/Test Album/01 First Light.mp3", p);
        paths.push_back(fs::absolute(p).lexically_normal());
    }
    std::sort(paths.begin(), paths.end());
    ASSERT_TRUE(springboard::scanFolder(folder.path(), library).ok);
    EXPECT_EQ(filesListed(), std::vector<std::string>(paths.begin(), paths.end()));
}

// What the walk of the folder takes: audio files by their extension in any case, through a
// link to a file but not into a linked folder, not a name that is all extension; from the
// folder named with a trailing separator or relatively, the library names the files the same.
TEST_F(ScannerTest, TheFolderWalkTakesAudioFilesAndLinksToThemButNotLinkedFolders) {
    TempDir folder{"melodeck-walk"};
    TempDir elsewhere{"melodeck-walk-elsewhere"};
    const std::string tone = music + "/Test Artist/Test Album/01 First Light.mp3";
    fs::copy_file(tone, elsewhere.path() + "/linked.mp3");
    fs::create_directories(folder.path() + "/deep/er");
    for (const char* n : {"deep/er/a.mp3", "LOUD.MP3", ".mp3", "deep/notes.txt.mp3x"})
        fs::copy_file(tone, folder.path() + "/" + n);
    fs::create_symlink(elsewhere.path() + "/linked.mp3", folder.path() + "/link.mp3");
    fs::create_symlink(elsewhere.path(), folder.path() + "/linked folder");
    fs::create_symlink(folder.path() + "/nowhere.mp3", folder.path() + "/dangling.mp3");
    const std::vector<std::string> expected = {folder.path() + "/LOUD.MP3", folder.path() + "/deep/er/a.mp3",
                                               folder.path() + "/link.mp3"};
    const std::string relative = fs::relative(folder.path()).string();
    for (const std::string& named : {folder.path(), folder.path() + "/", relative, "./" + relative + "/."}) {
        SCOPED_TRACE(named);
        auto r = springboard::scanFolder(named, library);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(filesListed(), expected);
    }
}

// A music folder holds more folders than a process may have files open: every one is walked.
TEST_F(ScannerTest, AFolderOfMoreFoldersThanFilesMayBeOpenIsWalkedWhole) {
    TempDir folder{"melodeck-many"};
    const int albums = 300;
    for (int i = 0; i < albums; ++i) {
        const std::string album = folder.path() + "/Album " + std::to_string(i);
        fs::create_directories(album);
        fs::copy_file(music + "/Test Artist/Test Album/01 First Light.mp3", album + "/song.mp3");
    }
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
    rlimit fewer = was;
    fewer.rlim_cur = std::min<rlim_t>(was.rlim_cur, 128);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &fewer), 0);
    const auto r = springboard::scanFolder(folder.path(), library);
    setrlimit(RLIMIT_NOFILE, &was);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.added, size_t(albums));
}

// A file whose name is not UTF-8 is scanned like any other; it has no place in the record a
// re-scan goes by (a JSON text), so each scan reads it again.
TEST_F(ScannerTest, ANameThatIsNotUTF8IsScannedAndReadAgainByARescan) {
    TempDir folder{"melodeck-latin1"};
    const std::string tone = music + "/Test Artist/Test Album/01 First Light.mp3";
    fs::copy_file(tone, folder.path() + "/caf\xe9.mp3");
    fs::copy_file(tone, folder.path() + "/plain.mp3");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // settled, so that the record keeps them
    auto first = springboard::scanFolder(folder.path(), library);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.added, 2u);
    auto again = springboard::scanFolder(folder.path(), library);
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.added, 2u);
    EXPECT_EQ(again.unchanged, 1u);
}

// ---- re-scans ------------------------------------------------------------------------------

// A folder of songs made from the fixture's tone, each tagged with its own title and
// (maybe) one of a few covers, that tests change between scans.
class Songs {
public:
    explicit Songs(const std::string& tone) : tone_(tone) {}
    const std::string& path() const { return dir_.path(); }
    std::string file(int n) const {
        char name[32];
        snprintf(name, sizeof name, "/%02d.mp3", n);
        return dir_.path() + name;
    }
    // A song at `n` (new, or in place of the one there: the same inode), tagged `title`,
    // with cover `cover` (-1: none).
    void write(int n, const std::string& title, int cover) { make(file(n), title, cover); }
    // Another file renamed over song `n`: a new inode.
    void replace(int n, const std::string& title, int cover) {
        make(file(n) + ".new", title, cover);
        fs::rename(file(n) + ".new", file(n));
    }
    static const std::string& picture(int cover) {
        static const std::vector<std::string> all = [] {
            std::vector<std::string> p;
            for (unsigned i = 0; i < 4; ++i)
                p.push_back(mdtest::jpegBytes(24 + int(i), 24, {uint8_t(60 * i), 80, 160},
                                              mdtest::Jpeg::Baseline, i + 1));
            return p;
        }();
        return all[size_t(cover)];
    }

private:
    void make(const std::string& path, const std::string& title, int cover) const {
        fs::copy_file(tone_, path, fs::copy_options::overwrite_existing);
        TagLib::MPEG::File f(path.c_str());
        TagLib::ID3v2::Tag* tag = f.ID3v2Tag(true);
        tag->setTitle(TagLib::String(title, TagLib::String::UTF8));
        tag->setArtist("Someone");
        if (cover >= 0) {
            auto* pic = new TagLib::ID3v2::AttachedPictureFrame;
            pic->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
            pic->setPicture(TagLib::ByteVector(picture(cover).data(), unsigned(picture(cover).size())));
            tag->addFrame(pic);
        }
        f.save(TagLib::MPEG::File::ID3v2);
    }
    std::string tone_;
    TempDir dir_{"melodeck-songs"};
};

// What a scan leaves in a device root: the library file's text and each cover by name.
struct Left {
    std::string library;
    std::map<std::string, std::string> covers;
    bool operator==(const Left&) const = default;
};
Left leftIn(const std::string& library) {
    Left l{slurp(library), {}};
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(fs::path(library).parent_path() / "Artwork", ec))
        l.covers[f.path().filename().string()] = slurp(f.path().string());
    return l;
}

// Changes seen by the file's identity need the file to have stood still a moment, or they
// could share their times with the next change.
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

std::pair<ino_t, timespec> identity(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return {st.st_ino, st.st_mtim};
}
bool same(const std::pair<ino_t, timespec>& a, const std::pair<ino_t, timespec>& b) {
    return a.first == b.first && a.second.tv_sec == b.second.tv_sec && a.second.tv_nsec == b.second.tv_nsec;
}

// The fresh scan is the reference: after any change, a re-scan into the library of the last
// scan leaves what a scan into an empty device leaves, having read only the files changed,
// and not written again what it kept (the library itself when nothing changed, covers of
// unchanged songs).
TEST_F(ScannerTest, ARescanReadsOnlyWhatChangedAndLeavesWhatAFreshScanLeaves) {
    const std::string tone = music + "/Test Artist/Test Album/01 First Light.mp3";
    const fs::path art = fs::path(library).parent_path() / "Artwork";
    auto coverFile = [&](int n) {  // the cover file the library names for song n
        auto entries = springboard::readLibrary(library).value_or(std::vector<springboard::LibraryEntry>{});
        for (const auto& e : entries)
            if (fs::path(e.file).filename() == fs::path(Songs("").file(n)).filename())
                return fs::path(library).parent_path() / e.artwork;
        return fs::path();
    };
    struct Case {
        const char* what;
        std::function<void(Songs&)> change;
        size_t read;  // files read again
        bool libraryWritten;
    };
    const std::string record = fs::path(library).replace_extension(".scan.json").string();
    const Case cases[] = {
        {"nothing", [](Songs&) {}, 0, false},
        {"a song added", [](Songs& s) { s.write(7, "Seventh", 3); }, 1, true},
        {"a song removed", [](Songs& s) { fs::remove(s.file(2)); }, 0, true},
        {"a song touched", [](Songs& s) { fs::last_write_time(s.file(1), fs::file_time_type::clock::now()); },
         1, false},
        {"a song retagged in place, its size the same",
         [](Songs& s) {
             const auto before = fs::file_size(s.file(3));
             s.write(3, "Thirf", 1);
             ASSERT_EQ(fs::file_size(s.file(3)), before);
         },
         1, true},
        {"a song replaced by a file of the same size",
         [](Songs& s) {
             const auto before = fs::file_size(s.file(0));
             s.replace(0, "Nought", -1);
             ASSERT_EQ(fs::file_size(s.file(0)), before);
         },
         1, true},
        {"a song's cover changed", [](Songs& s) { s.write(1, "First", 2); }, 1, true},
        {"a song's cover taken away", [](Songs& s) { s.write(3, "Third", -1); }, 1, true},
        {"a cover file deleted from the device", [&](Songs&) { fs::remove(coverFile(1)); }, 1, false},
        {"the record lost", [&](Songs&) { fs::remove(record); }, 5, false},
        {"the library written anew by another",
         [&](Songs&) { ASSERT_TRUE(springboard::writeLibrary(library, *springboard::readLibrary(library))); },
         5, false},
        {"the record torn", [&](Songs&) { fs::resize_file(record, fs::file_size(record) / 2); }, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Songs songs(tone);
        const char* titles[] = {"Zeroth", "First", "Second", "Third", "Fourth"};
        for (int n = 0; n < 5; ++n) songs.write(n, titles[n], n % 2 ? n / 2 : -1);
        fs::remove_all(fs::path(library).parent_path());
        settle();
        auto first = springboard::scanFolder(songs.path(), library);
        ASSERT_TRUE(first.ok) << first.error;
        ASSERT_EQ(first.unchanged, 0u);
        c.change(songs);
        const auto libraryBefore = identity(library);
        std::map<std::string, std::pair<ino_t, timespec>> covers;
        for (const auto& f : fs::directory_iterator(art))
            covers[f.path().string()] = identity(f.path().string());
        settle();
        auto again = springboard::scanFolder(songs.path(), library);
        ASSERT_TRUE(again.ok) << again.error;
        EXPECT_EQ(again.added - again.unchanged, c.read);
        EXPECT_EQ(!same(identity(library), libraryBefore), c.libraryWritten);

        TempDir fresh{"melodeck-freshroot"};
        const std::string reference = springboard::pathInRoot(fresh.path(), medialibrary::kLibraryPath);
        auto whole = springboard::scanFolder(songs.path(), reference);
        ASSERT_TRUE(whole.ok) << whole.error;
        EXPECT_EQ(again.added, whole.added);
        EXPECT_EQ(leftIn(library), leftIn(reference));
        for (const auto& [path, was] : covers) {
            if (!fs::exists(path)) continue;
            EXPECT_TRUE(same(identity(path), was)) << path << " written again";
        }
        // A third scan finds all as the second left it.
        settle();
        auto third = springboard::scanFolder(songs.path(), library);
        EXPECT_EQ(third.unchanged, third.added);
    }
}

// The same over a run of random changes, each re-scan against a fresh scan.
TEST_F(ScannerTest, ARescanAfterEachOfManyRandomChangesLeavesWhatAFreshScanLeaves) {
    Songs songs(music + "/Test Artist/Test Album/01 First Light.mp3");
    std::mt19937 rng(3);
    std::set<int> there;
    for (int n = 0; n < 6; ++n)
        songs.write(n, "Song " + std::to_string(n), int(rng() % 5) - 1), there.insert(n);
    fs::remove_all(fs::path(library).parent_path());
    for (int round = 0; round < 12; ++round) {
        for (int changes = 1 + int(rng() % 3); changes--;) {
            const int n = int(rng() % 9);
            const std::string title = "Song " + std::to_string(n) + "." + std::to_string(round);
            switch (rng() % 5) {
                case 0:
                    songs.write(n, title, int(rng() % 5) - 1), there.insert(n);
                    break;
                case 1:
                    if (there.erase(n)) fs::remove(songs.file(n));
                    break;
                case 2:
                    if (there.count(n)) fs::last_write_time(songs.file(n), fs::file_time_type::clock::now());
                    break;
                case 3:
                    if (there.count(n)) songs.replace(n, title, int(rng() % 5) - 1);
                    break;
                default: {  // a cover file of the device deleted
                    std::vector<fs::path> covers;
                    std::error_code ec;
                    for (const auto& f :
                         fs::directory_iterator(fs::path(library).parent_path() / "Artwork", ec))
                        covers.push_back(f.path());
                    if (!covers.empty()) fs::remove(covers[rng() % covers.size()]);
                }
            }
        }
        if (round % 3) settle();  // now and then a change too recent to vouch for
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(springboard::scanFolder(songs.path(), library).ok);
        TempDir fresh{"melodeck-freshroot"};
        const std::string reference = springboard::pathInRoot(fresh.path(), medialibrary::kLibraryPath);
        ASSERT_TRUE(springboard::scanFolder(songs.path(), reference).ok);
        ASSERT_EQ(leftIn(library), leftIn(reference));
    }
}

// The order that makes a scan safe to lose power in, as the system calls show it: each cover
// on the disk before it takes its name, every name on the disk before the library names it,
// the library on the disk before the covers it no longer names go.
TEST_F(ScannerTest, CoversReachTheDiskBeforeTheirNamesAndTheNamesBeforeTheLibrary) {
    Songs songs(music + "/Test Artist/Test Album/01 First Light.mp3");
    for (int n = 0; n < 4; ++n) songs.write(n, "Song " + std::to_string(n), n);
    TempDir traces{"melodeck-strace"};
    auto traced = [&](const std::string& name) {
        const std::string out = traces.path() + "/" + name;
        int status = -1;
        // The leak checker cannot run under a tracer; the rest of the sanitizers can.
        const std::string said =
            run("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                "strace -f -y -qq -e trace=fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat -o '" +
                    out + "' " + SCAN_TOOL_PATH + " '" + songs.path() + "' --device-root '" + root + "'",
                &status);
        EXPECT_EQ(status, 0) << said;
        // Calls that succeeded, in the order they returned; a call another thread's interrupted
        // is put together again ("PID fsync(5</a> <unfinished ...>", "PID <... fsync resumed>) = 0").
        std::vector<std::string> lines;
        std::map<std::string, std::string> begun;
        std::ifstream in(out);
        for (std::string l; std::getline(in, l);) {
            const std::string pid = l.substr(0, l.find(' '));
            if (const size_t cut = l.find(" <unfinished ...>"); cut != std::string::npos) {
                begun[pid] = l.substr(0, cut);
                continue;
            }
            if (const size_t at = l.find("<... "); at != std::string::npos) {
                const size_t rest = l.find(" resumed>", at);
                l = begun[pid] + l.substr(rest + 9);
            }
            if (l.ends_with(" = 0")) lines.push_back(l);
        }
        return lines;
    };
    auto firstAt = [](const std::vector<std::string>& lines, const std::regex& r, size_t from = 0) {
        for (size_t i = from; i < lines.size(); ++i)
            if (std::regex_search(lines[i], r)) return i;
        return size_t(-1);
    };
    const std::vector<std::string> lines = traced("first");
    const std::string folder = fs::path(library).parent_path().string();
    const size_t artworkSynced = firstAt(lines, std::regex("fsync\\(\\d+<" + folder + "/Artwork>\\)"));
    const size_t libraryPlaced = firstAt(
        lines, std::regex("rename\\w*\\(.*\"Library\\.plist\\.tmp[^\"]*\", .*\"Library\\.plist\"\\)"));
    const size_t libraryFolderSynced = firstAt(lines, std::regex("fsync\\(\\d+<" + folder + ">\\)"));
    ASSERT_NE(artworkSynced, size_t(-1));
    ASSERT_NE(libraryPlaced, size_t(-1));
    EXPECT_LT(artworkSynced, libraryPlaced);
    EXPECT_LT(libraryPlaced, libraryFolderSynced);
    EXPECT_NE(libraryFolderSynced, size_t(-1));
    EXPECT_NE(firstAt(lines, std::regex("fsync\\(\\d+<" + folder + "/Library\\.plist\\.tmp[^>]*>\\)")),
              size_t(-1));
    size_t placed = 0;
    const std::regex cover("rename\\w*\\(.*\"([0-9a-f]{16}\\.jpg)(\\.tmp[^\"]*)\", .*\"\\1\"\\)");
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        if (!std::regex_search(lines[i], m, cover)) continue;
        ++placed;
        const std::string temporary = m[1].str() + m[2].str();
        size_t synced = size_t(-1);
        for (size_t j = 0; j < i; ++j)
            if (lines[j].find("fsync(") != std::string::npos &&
                lines[j].find("/" + temporary + ">") != std::string::npos)
                synced = j;
        EXPECT_NE(synced, size_t(-1)) << temporary << " renamed before it was flushed";
        EXPECT_LT(i, artworkSynced) << m[1];
    }
    EXPECT_EQ(placed, 4u);

    // A re-scan that drops two covers removes them only after the new library is on the disk.
    fs::remove(songs.file(0));
    songs.write(1, "Song 1", -1);
    settle();
    const std::vector<std::string> again = traced("again");
    const size_t synced = firstAt(again, std::regex("fsync\\(\\d+<" + folder + ">\\)"));
    const size_t removed = firstAt(again, std::regex("unlink\\w*\\(.*[0-9a-f]{16}\\.jpg\""));
    ASSERT_NE(removed, size_t(-1));
    EXPECT_LT(synced, removed);
}

}  // namespace

// Both command-line scanners show their progress through this one bar.
TEST(ScanProgress, RedrawsOnATerminalAndWritesLinesElsewhere) {
    using K = springboard::ScanEvent::Kind;
    const springboard::ScanEvent events[] = {
        {K::Progress, 1, 4, "/m/a.mp3", ""},
        {K::Skipped, 2, 4, "/m/b.mp3", "no audio"},
        {K::Progress, 2, 4, "/m/b.mp3", ""},
        {K::Progress, 4, 4, "/m/" + std::string(45, 'x') + ".flac", ""},
    };
    const std::string bar1 = "[#######.......................] 1/4 a.mp3";
    const std::string bar2 = "[###############...............] 2/4 b.mp3";
    const std::string bar4 = "[##############################] 4/4 " + std::string(37, 'x') + "...";
    struct Case {
        bool terminal;
        std::string expected;
    } cases[] = {
        {true, "\r\033[K" + bar1 + "\r\033[Kscan: skipped /m/b.mp3: no audio\n\r\033[K" + bar2 + "\r\033[K" +
                   bar4 + "\n"},
        {false, bar1 + "\nscan: skipped /m/b.mp3: no audio\n" + bar2 + "\n" + bar4 + "\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        springboard::ScanProgress progress(out, c.terminal, "scan: ");
        for (const auto& e : events) progress(e);
        progress.finish();
        EXPECT_EQ(out.str(), c.expected) << (c.terminal ? "terminal" : "not a terminal");
    }
}
