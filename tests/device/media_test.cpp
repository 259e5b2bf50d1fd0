/*
 * Follows music from the library file on disk, through the media library and the system player, to
 * what the home screen's media controller reports. MediaLibraryTest gives each test a root and a
 * library file, PlayerTest adds three songs and a queue, and the controller tests start a home
 * screen fixture and ask by message, as the system would. Device root, library and player are
 * shared by the whole process, so a library is written and reloaded before a queue is made from
 * it. Time passes only when a test advances the clock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include "device/springboard/Library.h"
#include "platform/device/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "platform/mediaplayer/MediaPlayer.h"
#include "tests/support/Fixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using springboard::LibraryEntry;

namespace {

// A device root of its own holding a library file written as given.
class MediaLibraryTest : public ::testing::Test {
protected:
    // Drops what an earlier test had read. The file itself is read later: tests write it after
    // this and find its songs at their first allItems.
    void SetUp() override {
        device::setRoot(root);
        medialibrary::reload();
    }
    void writeFile(const std::string& devicePath, const std::string& text) {
        // A new root does not have the folders of the device path yet, and a stream does not
        // create them.
        fs::create_directories(fs::path(device::hostPath(devicePath)).parent_path());
        std::ofstream(device::hostPath(devicePath)) << text;
    }
    // The items are raw XML and are not escaped, so tests can put in values of the wrong type.
    // Nothing is reloaded here: a test that has already asked for items must do that itself.
    void writeLibrary(const std::string& items) {
        writeFile(
            medialibrary::kLibraryPath,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>items</key><array>" +
                items + "</array></dict></plist>");
    }
    std::string syslog() {
        // With no log file the stream fails to open and the result is an empty string.
        std::ifstream f(device::hostPath(kSystemLogPath));
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    static std::string str(id v) {
        auto* s = dynamic_cast<NSString*>(v);
        return s ? s->str() : "<none>";
    }
    TempDir tmp{"melodeck-media"};
    std::string root = tmp.path();
};

TEST_F(MediaLibraryTest, ItemsAreReadInOrderWithAbsentValuesAndBadEntriesSkipped) {
    // Eight entries, counted from 0. Entry 0 is complete; 1 is no dictionary; 2 to 5 have a title,
    // durations and a cloud flag of the wrong type or below zero; 6 is empty but valid; 7 has an
    // artist and a whole-number duration. That leaves 0, 6 and 7, in this order.
    writeLibrary(
        "<dict><key>title</key><string>One</string><key>artist</key><string>A</string>"
        "<key>album</key><string>X</string><key>duration</key><real>61.5</real><key>cloud</key><true/>"
        "<key>artwork</key><string>Artwork/one.png</string></dict>"
        "<string>not an item</string>"
        "<dict><key>title</key><integer>7</integer></dict>"
        "<dict><key>duration</key><string>long</string></dict>"
        "<dict><key>duration</key><real>-3</real></dict>"
        "<dict><key>cloud</key><string>yes</string></dict>"
        "<dict/>"
        "<dict><key>artist</key><string>B</string><key>duration</key><integer>200</integer></dict>");
    NSArray* items = medialibrary::allItems();
    ASSERT_EQ(items->count(), 3u);

    struct Row {
        std::string title, artist, album;
        bool cloud;
        bool artwork;
        double duration;
    };
    // The second row is the empty dictionary: its texts and artwork are null, while cloud and
    // duration fall back to false and 0. In the third, the integer 200 is taken as seconds just as
    // a real is.
    const Row rows[] = {{"One", "A", "X", true, true, 61.5},
                        {"<none>", "<none>", "<none>", false, false, 0},
                        {"<none>", "B", "<none>", false, false, 200}};
    for (size_t i = 0; i < 3; ++i) {
        id item = items->objectAtIndex(i);
        EXPECT_EQ(str(msg<id>(item, "valueForProperty:", MPMediaItemPropertyTitle)), rows[i].title) << i;
        EXPECT_EQ(str(msg<id>(item, "valueForProperty:", MPMediaItemPropertyArtist)), rows[i].artist) << i;
        EXPECT_EQ(str(msg<id>(item, "valueForProperty:", MPMediaItemPropertyAlbumTitle)), rows[i].album) << i;
        // An item without the key must still answer with a number object, and one of the boolean
        // kind, not null.
        auto* cloud =
            dynamic_cast<NSNumber*>(msg<id>(item, "valueForProperty:", MPMediaItemPropertyIsCloudItem));
        ASSERT_NE(cloud, nullptr) << i;
        EXPECT_EQ(cloud->kind(), NSNumber::Kind::Bool);
        EXPECT_EQ(cloud->boolValue(), rows[i].cloud) << i;
        EXPECT_EQ(msg<id>(item, "valueForProperty:", MPMediaItemPropertyArtwork) != nullptr, rows[i].artwork)
            << i;
        EXPECT_DOUBLE_EQ(static_cast<MPMediaItem*>(item)->duration, rows[i].duration) << i;
    }
    auto* art = static_cast<MPMediaItemArtwork*>(static_cast<MPMediaItem*>(items->objectAtIndex(0))->artwork);
    // The file names its artwork relative to the iTunes_Control folder; the item gives the full
    // device path.
    EXPECT_EQ(art->devicePath(), "/var/mobile/Media/iTunes_Control/Artwork/one.png");
    EXPECT_EQ(art->imageWithSize({30, 30}), nullptr);  // no such file

    // Each skipped entry is logged with its place in the list.
    std::string log = syslog();
    // The space after each number keeps "item 1" from matching a longer number such as 12. Numbers
    // are places in the file, with skipped entries counted.
    for (const char* n : {"item 1 ", "item 2 ", "item 3 ", "item 4 ", "item 5 "})
        EXPECT_NE(log.find(n), std::string::npos) << n << "\n" << log;

    // What a query gives, asked the way the system asks.
    id query = msg<id>(msg<id>(objc_getClass("MPMediaQuery"), "alloc"), "init");
    auto* queried = dynamic_cast<NSArray*>(msg<id>(query, "items"));
    ASSERT_NE(queried, nullptr);
    EXPECT_TRUE(queried->isEqualToArray(items));
    // It stays what it was for the caller's turn, even when the library is read again.
    const unsigned long count = queried->count();
    // A missing file is an empty library, so after the reload the query's array is compared with a
    // library that has really changed.
    fs::remove(device::hostPath(medialibrary::kLibraryPath));
    medialibrary::reload();
    EXPECT_EQ(medialibrary::allItems()->count(), 0u);
    EXPECT_EQ(queried->count(), count);
}

TEST_F(MediaLibraryTest, ABadFileIsAnEmptyLibraryAndIsLogged) {
    // Three ways to be wrong: no property list at all, a list whose top is an array, and a
    // dictionary whose items value is a string.
    const char* bad[] = {
        "this is no property list",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>",
        R"(<?xml version="1.0"?><plist version="1.0"><dict><key>items</key><string>x</string></dict></plist>)",
    };
    for (const char* text : bad) {
        // The log is removed each time, otherwise the message for the first text would satisfy the
        // check for the next two.
        fs::remove(device::hostPath(kSystemLogPath));
        writeFile(medialibrary::kLibraryPath, text);
        medialibrary::reload();
        EXPECT_EQ(medialibrary::allItems()->count(), 0u) << text;
        EXPECT_NE(syslog().find(medialibrary::kLibraryPath), std::string::npos) << text;
    }
    fs::remove(device::hostPath(medialibrary::kLibraryPath));
    medialibrary::reload();
    EXPECT_EQ(medialibrary::allItems()->count(), 0u);
}

// A library grows with the songs a person has: past the bound of other property lists it is
// still read, within a bound of its own.
TEST_F(MediaLibraryTest, ALibraryLargerThanOtherPropertyListsIsReadWithinItsOwnBound) {
    std::string song = "<dict><key>title</key><string>" + std::string(1000, 'x') + "</string></dict>";
    std::string items;
    while (items.size() <= plist::kFileLimits.bytes) items += song;
    writeLibrary(items);
    // Comes out exact because items is made of whole copies: each song is 1046 bytes, 30 of tags
    // before the title, 1000 of title and 16 after, so 3138 bytes would be 3 songs.
    const size_t songs = items.size() / song.size();
    // Reads the very same file through the general reader, whose smaller bound it passes.
    EXPECT_EQ(NSDictionary::dictionaryWithContentsOfFile(NSSTR(medialibrary::kLibraryPath)), nullptr)
        << "too large for a property list of another kind";
    EXPECT_EQ(medialibrary::allItems()->count(), songs);

    // Past the library's own bound nothing is read (a hole after the end, read as NULs).
    fs::resize_file(device::hostPath(medialibrary::kLibraryPath), plist::kLibraryLimits.bytes + 1);
    // Needed so that the next allItems goes back to the file and does not give the songs found
    // above.
    medialibrary::reload();
    EXPECT_FALSE(medialibrary::readLibraryFile());
    EXPECT_EQ(medialibrary::allItems()->count(), 0u);
}

TEST_F(MediaLibraryTest, ArtworkIsDrawnFromItsFileAtTheAskedSize) {
    // Takes the root and not a file path, as it writes the covers along with the library.
    ASSERT_TRUE(springboard::writeDemoLibrary(root));
    medialibrary::reload();
    NSArray* items = medialibrary::allItems();
    ASSERT_GT(items->count(), 0u);
    auto* item = static_cast<MPMediaItem*>(items->objectAtIndex(0));
    ASSERT_NE(item->artwork, nullptr);
    UIImage* image = item->artwork->imageWithSize({30, 30});
    ASSERT_NE(image, nullptr);
    EXPECT_DOUBLE_EQ(image->size().width, 30);
    EXPECT_DOUBLE_EQ(image->size().height, 30);
}

// The library file is written as the property-list layer writes the same entries as objects:
// over a table of awkward values and seeded random ones, byte for byte.
TEST_F(MediaLibraryTest, TheLibraryFileIsWhatThePropertyListLayerWritesOfTheSameEntries) {
    // The reference for the comparison: the entries become objects first and the general XML
    // writer turns those into text, a different route from writeLibrary.
    auto asObjects = [](const std::vector<LibraryEntry>& entries) {
        return plist::toXML(springboard::libraryObject(entries));
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The cases differ where two writers may easily part: absent against empty text, markup
    // characters, control characters, bytes that are not UTF-8, negative zero, a value too small
    // for a normal double (2.5e-320), a very large one, NaN and both infinities.
    std::vector<std::vector<LibraryEntry>> libraries = {
        {},
        {LibraryEntry{}},
        {{"A & B <live>", "\"Q\" 'n' ]]>", "", 0.0, true, "Artwork/x.jpg", "/m/a.mp3"}},
        {{std::nullopt, "x", std::nullopt, -0.0, false, "", "rel/b.flac"}, {"t", {}, {}, {}, true, "", ""}},
        {{"Café Noir \xe2\x80\x94 ünï", "\x01\t\r\n", "\xff\xfe not UTF-8", 1.045, false, "", "/m/c"}},
        {{"nul \0 inside", "a", "b", 1.0, false, "", "/m/d"}},
        {{"big", "", "", 1e21, false, "", ""},
         {"tiny", "", "", 2.5e-320, false, "", ""},
         {"nan", "", "", std::nan(""), false, "", ""},
         {"inf", "", "", inf, false, "", ""},
         {"-inf", "", "", -inf, false, "", ""},
         {"int", "", "", 245.0, false, "", ""}},
    };
    // A fixed seed gives the same libraries on each run, so a mismatch can be repeated.
    std::mt19937 rng(4);
    auto randomText = [&] {
        // Between 0 and 11 characters.
        std::string s(rng() % 12, ' ');
        // About three in four are printable ASCII, from 32 up to 32 + 94 = 126. The others are any
        // byte, so NUL and broken UTF-8 occur too.
        for (char& c : s) c = char(rng() % 4 ? ' ' + rng() % 95 : rng() % 256);
        return s;
    };
    for (int n = 0; n < 20; ++n) {
        // The reference stays valid for the whole pass, because the outer vector grows only here
        // and push_back below touches the inner one.
        std::vector<LibraryEntry>& lib = libraries.emplace_back();
        // Draws 0 to 29 entries once and counts down, so an empty library can come up here as
        // well.
        for (unsigned i = rng() % 30; i > 0; --i) {
            LibraryEntry e;
            // About one in five is left unset, which is not the same as an empty text.
            if (rng() % 5) e.title = randomText();
            if (rng() % 5) e.artist = randomText();
            if (rng() % 5) e.album = randomText();
            // Half of the set durations are whole milliseconds below an hour, such as 3599.999.
            // The others scale a 32-bit number by a power of two from -60 to 19, which gives tiny
            // fractions as well as huge values.
            if (rng() % 5)
                e.duration = rng() % 2 ? double(rng() % 3600000) / 1000
                                       : std::ldexp(double(rng()), int(rng() % 80) - 60);
            e.cloud = rng() % 3 == 0;
            if (rng() % 2) e.artwork = randomText();
            if (rng() % 2) e.file = randomText();
            lib.push_back(e);
        }
    }
    const std::string path = device::hostPath(medialibrary::kLibraryPath);
    for (size_t i = 0; i < libraries.size(); ++i) {
        ASSERT_TRUE(springboard::writeLibrary(path, libraries[i])) << i;
        // Binary mode, so no newline is translated before the bytes are compared.
        std::ifstream in(path, std::ios::binary);
        const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Does not stop at a mismatch. The number tells the source: 0 to 6 are the table above, 7
        // to 26 the random libraries.
        EXPECT_EQ(written, asObjects(libraries[i])) << "library " << i;
    }
}

// ---- the system player ----------------------------------------------------------------

class PlayerTest : public MediaLibraryTest {
protected:
    void SetUp() override {
        // Must come first: it sets the root that hostPath below maps the library into.
        MediaLibraryTest::SetUp();
        // Songs 0, 1 and 2 last 10, 20 and 30 seconds, the lengths that the sums in the tests rest
        // on.
        std::vector<LibraryEntry> entries;
        for (int i = 0; i < 3; ++i)
            entries.push_back({"Song " + std::to_string(i), "Artist", "Album", 10.0 * (i + 1), false, ""});
        ASSERT_TRUE(springboard::writeLibrary(device::hostPath(medialibrary::kLibraryPath), entries));
        medialibrary::reload();
        player = MPMusicPlayerController::iPodMusicPlayer();
        // The query has to be made after the reload, so that the queue holds these three songs.
        player->setQueueWithQuery(new MPMediaQuery());
    }
    // Asks the library afresh on each call. Comparing its result with the player's item by pointer
    // works only while the library hands out the same objects, so a test must not reload in
    // between.
    MPMediaItem* item(int i) { return static_cast<MPMediaItem*>(medialibrary::allItems()->objectAtIndex(i)); }
    void advance(double s) { NSRunLoop::mainRunLoop()->advance(s); }
    MPMusicPlayerController* player = nullptr;
};

TEST_F(PlayerTest, PlaybackRunsOnTheClockAndMovesOnAtTheEndOfATrack) {
    // Each call gives the one shared player, so its state carries over from whoever used it last.
    EXPECT_EQ(player, MPMusicPlayerController::iPodMusicPlayer());
    player->setNowPlayingItem(item(1));
    EXPECT_EQ(player->playbackState(), MPMusicPlaybackStateStopped);  // moving keeps the state
    player->prepareToPlay();
    player->play();
    EXPECT_EQ(msg<long>(player, "playbackState"), MPMusicPlaybackStatePlaying);
    advance(4);
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 4);
    player->pause();
    // Much longer than the song, to show that a paused player neither counts time nor moves on.
    advance(100);
    EXPECT_EQ(player->playbackState(), MPMusicPlaybackStatePaused);
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 4);
    player->play();
    advance(16.5);  // 20 s of song 1, then 0.5 s into song 2
    EXPECT_EQ(player->nowPlayingItem(), item(2));
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 0.5);
    // 0.5 s plus 30 s passes the 30 s of song 2, and there is no song after it to take the
    // remainder.
    advance(30);  // the last one ends: the player stops
    EXPECT_EQ(player->playbackState(), MPMusicPlaybackStateStopped);
    EXPECT_EQ(player->nowPlayingItem(), nullptr);
    // Play again starts the queue from its first item.
    player->play();
    EXPECT_EQ(player->nowPlayingItem(), item(0));
}

TEST_F(PlayerTest, SeekingAndInterruptionsHoldTheTime) {
    player->setNowPlayingItem(item(0));
    player->play();
    advance(2);
    // Each state gets 50 s on the clock, five times the song's length, and the position must still
    // be the 2 s reached before the loop. No play comes between them, so each state is entered
    // from the one before.
    for (long s : {MPMusicPlaybackStateInterrupted, MPMusicPlaybackStateSeekingForward,
                   MPMusicPlaybackStateSeekingBackward}) {
        player->setPlaybackState(s);
        advance(50);
        EXPECT_EQ(player->playbackState(), s);
        EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 2) << s;
        EXPECT_EQ(player->nowPlayingItem(), item(0)) << s;
    }
    // From 9 s, 1.5 s more makes 10.5 s. Song 0 is 10 s long, so the half second left over is
    // spent in song 1.
    player->setCurrentPlaybackTime(9);
    player->play();
    advance(1.5);
    EXPECT_EQ(player->nowPlayingItem(), item(1));
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 0.5);
}

// ---- the home screen's media controller ----------------------------------------------

std::string text(id v) {
    auto* s = dynamic_cast<NSString*>(v);
    return s ? s->str() : "<none>";
}

springboard::FixtureOptions smallLibrary() {
    springboard::FixtureOptions o;
    o.deliverables = false;
    // The demo entries are handed over as a plain list, unlike the default library of the test
    // below, which comes with its artwork.
    o.library = springboard::demoLibrary();
    return o;
}

TEST(MediaController, ReportsTheSystemPlayersItem) {
    springboard::FixtureOptions o;
    o.deliverables = false;
    springboard::Fixture fx(o);  // the demo library, with its artwork
    id mc = msg<id>(objc_getClass("SBMediaController"), "sharedInstance");
    EXPECT_FALSE(msg<bool>(mc, "isPlaying"));
    EXPECT_EQ(msg<id>(mc, "nowPlayingTitle"), nullptr);

    NSArray* items = medialibrary::allItems();
    auto* player = MPMusicPlayerController::iPodMusicPlayer();
    player->setQueueWithQuery(new MPMediaQuery());
    // The highest index used is 16, so the demo library must have at least 17 items.
    for (unsigned long k : {0ul, 5ul, 16ul}) {
        auto* item = static_cast<MPMediaItem*>(items->objectAtIndex(k));
        // Changing the item starts its time from zero, which is why the elapsed time below is 3 on
        // each pass and not 3, 6 and 9.
        player->setNowPlayingItem(item);
        player->play();
        fx.advance(3);
        EXPECT_TRUE(msg<bool>(mc, "isPlaying")) << k;
        // Both sides go through text, so a value missing from the item must be missing from the
        // controller's answer too.
        EXPECT_EQ(text(msg<id>(mc, "nowPlayingTitle")), text(item->title)) << k;
        EXPECT_EQ(text(msg<id>(mc, "nowPlayingArtist")), text(item->artist)) << k;
        EXPECT_EQ(text(msg<id>(mc, "nowPlayingAlbum")), text(item->album)) << k;
        EXPECT_DOUBLE_EQ(msg<double>(mc, "trackElapsedTime"), 3) << k;
        EXPECT_DOUBLE_EQ(msg<double>(mc, "trackDuration"), item->duration) << k;
        auto* art = dynamic_cast<UIImage*>(msg<id>(mc, "artwork"));
        ASSERT_NE(art, nullptr) << k;
        EXPECT_GT(art->size().width, 0);
    }
    // Toggling pauses the system player; its item is still what the controller reports.
    EXPECT_TRUE(msg<bool>(mc, "togglePlayPause"));
    EXPECT_EQ(player->playbackState(), MPMusicPlaybackStatePaused);
    EXPECT_FALSE(msg<bool>(mc, "isPlaying"));
    EXPECT_NE(msg<id>(mc, "nowPlayingTitle"), nullptr);
    // True for resuming as it was for pausing: the result does not say whether music is now
    // playing.
    EXPECT_TRUE(msg<bool>(mc, "togglePlayPause"));
    EXPECT_TRUE(msg<bool>(mc, "isPlaying"));
}

TEST(MediaController, AnotherAppsTrackIsReportedUntilItEnds) {
    springboard::Fixture fx(smallLibrary());
    id mc = msg<id>(objc_getClass("SBMediaController"), "sharedInstance");
    auto* player = MPMusicPlayerController::iPodMusicPlayer();
    ASSERT_EQ(player->playbackState(), MPMusicPlaybackStateStopped);

    fx.host().otherAppPlay("Podcast 12", "Radio Host", "Talks", 20);
    fx.advance(5);
    EXPECT_TRUE(msg<bool>(mc, "isPlaying"));
    EXPECT_EQ(text(msg<id>(mc, "nowPlayingTitle")), "Podcast 12");
    EXPECT_EQ(text(msg<id>(mc, "nowPlayingArtist")), "Radio Host");
    EXPECT_EQ(text(msg<id>(mc, "nowPlayingAlbum")), "Talks");
    EXPECT_DOUBLE_EQ(msg<double>(mc, "trackElapsedTime"), 5);
    EXPECT_DOUBLE_EQ(msg<double>(mc, "trackDuration"), 20);
    // The other app gave no picture, and none is borrowed from the system player or the library.
    EXPECT_EQ(msg<id>(mc, "artwork"), nullptr);
    EXPECT_EQ(player->playbackState(), MPMusicPlaybackStateStopped);  // the system player is not moved

    EXPECT_TRUE(msg<bool>(mc, "togglePlayPause"));  // the other app pauses
    // Five times the track's length, yet the time stays at 5 s because the other app is paused.
    fx.advance(100);
    EXPECT_FALSE(msg<bool>(mc, "isPlaying"));
    EXPECT_DOUBLE_EQ(msg<double>(mc, "trackElapsedTime"), 5);
    EXPECT_TRUE(msg<bool>(mc, "togglePlayPause"));
    // 5 s before the pause and 15 s now are exactly the 20 s of the track: reaching the length
    // already ends it.
    fx.advance(15);
    EXPECT_FALSE(msg<bool>(mc, "isPlaying"));  // its track ran out
    // Nothing is left to report, as the system player has not been started in this test.
    EXPECT_EQ(msg<id>(mc, "nowPlayingTitle"), nullptr);
    EXPECT_FALSE(fx.host().otherAppPlaying());
}

TEST(MediaController, TheSystemPlayerAndAnotherAppTakeTheAudioFromEachOther) {
    springboard::Fixture fx(smallLibrary());
    id mc = msg<id>(objc_getClass("SBMediaController"), "sharedInstance");
    auto* player = MPMusicPlayerController::iPodMusicPlayer();
    player->setQueueWithQuery(new MPMediaQuery());
    player->play();
    ASSERT_EQ(player->playbackState(), MPMusicPlaybackStatePlaying);

    fx.host().otherAppPlay("Video", "", "", 60);
    // Paused and not stopped, so the item is kept and the play below can go on with it.
    EXPECT_EQ(player->playbackState(), MPMusicPlaybackStatePaused);
    EXPECT_EQ(text(msg<id>(mc, "nowPlayingTitle")), "Video");
    // The empty artist handed to otherAppPlay is reported as null, not as an empty string.
    EXPECT_EQ(msg<id>(mc, "nowPlayingArtist"), nullptr);

    player->play();
    EXPECT_FALSE(fx.host().otherAppPlaying());
    EXPECT_EQ(text(msg<id>(mc, "nowPlayingTitle")), text(player->nowPlayingItem()->title));

    // With nothing started yet, toggling plays the queue.
    player->stop();
    // Stopping and clearing the item together give the state of a player not yet started. The
    // queue stays, and the toggle below begins it at its first item.
    player->setNowPlayingItem(nullptr);
    EXPECT_TRUE(msg<bool>(mc, "togglePlayPause"));
    EXPECT_EQ(player->playbackState(), MPMusicPlaybackStatePlaying);
    EXPECT_EQ(player->nowPlayingItem(), medialibrary::allItems()->objectAtIndex(0));
}

}  // namespace
