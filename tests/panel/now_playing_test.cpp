// The now-playing refresh: play image, progress, artwork, labels, album list, highlight and
// the two layouts.
#include <cmath>

#include "platform/ring/ProgressRingView.h"
#include "tests/panel/PanelTest.h"

namespace {

// Puts the player into a state, sends the refresh and compares what the panel shows with what the
// player and media controller report. The refresh acts on the difference between the last playback
// state and the present one, so the tests change the state, refresh, and in places refresh again
// to show that nothing more happens. Songs come either from the library through playSong or from
// another app through the host, which gives tracks that the song list does not hold. Layout tests
// set the window's frame first, because it decides which of the moves takes place.
class NowPlaying : public PanelTest {
protected:
    UIButton* playButton() { return view<UIButton>("play"); }
    double y(const char* name) { return view<UIView>(name)->frame().origin.y; }
    void setPref(const char* key, bool on) {
        md_test_writePref(key, on);
        advance(0.15);  // the poll applies it
    }
    // The media controller hands out a new image each time it is asked.
    static bool samePicture(UIImage* a, UIImage* b) {
        // Compares pixel contents, since two images of one artwork are different objects. A
        // missing image or missing pixels gives false, so two absent pictures do not count as the
        // same.
        return a && b && a->pixels() && b->pixels() && a->pixels()->data == b->pixels()->data;
    }
    // Another song of the album of song k, by another artist, with the same title.
    MPMediaItem* twin(long k) {
        auto* m = new MPMediaItem();
        m->title = str(song(k), MPMediaItemPropertyTitle);
        m->album = str(song(k), MPMediaItemPropertyAlbumTitle);
        m->artist = NSSTR("Somebody Else");
        return m;
    }
};

// The states run in one sequence, each refresh starting from the image the previous one left. Both
// seeking directions come once after Pausa.png and once after Play.png, so keeping the image is
// told apart from choosing a fixed one.
TEST_F(NowPlaying, PlayImageFollowsThePlayerAndSeekingKeepsIt) {
    playSong(0);
    struct Case {
        long state;
        std::string image;  // "" keeps what was shown
    };
    const Case cases[] = {
        {MPMusicPlaybackStatePlaying, "Pausa.png"}, {MPMusicPlaybackStateSeekingForward, ""},
        {MPMusicPlaybackStateStopped, "Play.png"},  {MPMusicPlaybackStateSeekingBackward, ""},
        {MPMusicPlaybackStatePaused, "Play.png"},   {MPMusicPlaybackStatePlaying, "Pausa.png"},
        {MPMusicPlaybackStateSeekingBackward, ""},  {MPMusicPlaybackStateInterrupted, "Play.png"},
        {MPMusicPlaybackStateSeekingForward, ""}};
    std::string shown = imageName(playButton()->imageForState(UIControlStateNormal));
    for (const Case& c : cases) {
        player()->setPlaybackState(c.state);
        refresh();
        UIImage* image = playButton()->imageForState(UIControlStateNormal);
        // An empty entry leaves the expectation at the last named image, as with SeekingForward
        // after Playing, which still expects Pausa.png.
        if (!c.image.empty()) shown = c.image;
        EXPECT_EQ(imageName(image), shown) << "state " << c.state;
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->renderingMode(), UIImageRenderingModeAlwaysTemplate);
    }
}

TEST_F(NowPlaying, ProgressIsElapsedOverDurationAndAlwaysFinite) {
    auto* ring = view<ProgressRingView>("ring");
    playSong(0);
    // Time must pass so that the elapsed time is above zero; otherwise a ring that stayed at 0
    // would pass.
    advance(3);
    refresh();
    const double duration = msg<double>(mediaController(), "trackDuration");
    ASSERT_GT(duration, 3);
    EXPECT_NEAR(ring->progress(), msg<double>(mediaController(), "trackElapsedTime") / duration, 1e-9);
    player()->pause();

    host().otherAppPlay("Jingle", "Radio", "Ads", 0);  // a track of no reported length
    ASSERT_TRUE(mediaPlaying());
    ASSERT_EQ(msg<double>(mediaController(), "trackDuration"), 0.0);
    refresh();
    // Dividing by a duration of 0 would give NaN or infinity, so the ring has to show 0 for such a
    // track.
    EXPECT_TRUE(std::isfinite(ring->progress()));
    EXPECT_EQ(ring->progress(), 0.0);
}

TEST_F(NowPlaying, CoverFollowsItsPreference) {
    setPref("cover", true);
    playSong(0);
    refresh();
    UIImage* artwork = msg<UIImage*>(mediaController(), "artwork");
    ASSERT_NE(artwork, nullptr) << "the first song has artwork";
    UIImage* shown = view<UIImageView>("cover")->image();
    EXPECT_TRUE(samePicture(shown, artwork));
    EXPECT_TRUE(samePicture(view<UIImageView>("art")->image(), artwork));
    player()->pause();
    refresh();
    // Compares pointers here, not pixels: the very image set while playing must still be there.
    EXPECT_EQ(view<UIImageView>("cover")->image(), shown) << "pausing keeps the last artwork";

    setPref("cover", false);
    for (bool playing : {false, true, false}) {
        // Puts an image back before each refresh, so the null below can only come from that
        // refresh. The passes cover staying paused, starting and pausing again.
        view<UIImageView>("cover")->setImage(artwork);
        if (playing)
            player()->play();
        else
            player()->pause();
        refresh();
        EXPECT_EQ(view<UIImageView>("cover")->image(), nullptr) << (playing ? "playing" : "paused");
    }
    // The preference governs the cover view alone; the art view keeps its picture.
    EXPECT_TRUE(samePicture(view<UIImageView>("art")->image(), artwork));
}

TEST_F(NowPlaying, AlbumListHoldsTheOtherSongsOfTheAlbumTitle) {
    // The library has two albums of one title by different artists.
    long k = -1;
    // Stops at the first song for which findSong meets another with the same album title and a
    // different artist. Songs lacking either property are skipped.
    for (unsigned long i = 0; i < songList()->count() && k < 0; ++i) {
        NSString* album = str(song(long(i)), MPMediaItemPropertyAlbumTitle);
        NSString* artist = str(song(long(i)), MPMediaItemPropertyArtist);
        if (album && artist && findSong([&](MPMediaItem* m) {
                                   NSString* a = str(m, MPMediaItemPropertyAlbumTitle);
                                   NSString* r = str(m, MPMediaItemPropertyArtist);
                                   return a && a->isEqualToString(album) && r && !r->isEqualToString(artist);
                               }) >= 0)
            k = long(i);
    }
    ASSERT_GE(k, 0);
    MPMediaItem* other = twin(k);
    // The added item shares title and album title with song k, so only its identity tells it
    // apart. It must appear in the album list although its artist differs.
    songList()->addObject(other);
    songTable()->reloadData();
    playSong(k);
    refresh();
    NSString* album = str(song(k), MPMediaItemPropertyAlbumTitle);
    std::vector<id> expected;
    // Keeps the order of the song list and leaves out the playing item by pointer, so the added
    // item stays in and comes last.
    for (id item : *songList())
        if (item != song(k) && str(item, MPMediaItemPropertyAlbumTitle) &&
            str(item, MPMediaItemPropertyAlbumTitle)->isEqualToString(album))
            expected.push_back(item);
    EXPECT_EQ(songArtist()->items(), expected);
    EXPECT_FALSE(songArtist()->containsObject(song(k)));
    EXPECT_TRUE(songArtist()->containsObject(other));
    EXPECT_EQ(selectedRow(), k);
    EXPECT_EQ(albumTable()->numberOfRowsInSection(0), long(expected.size())) << "the album table reloaded";
}

TEST_F(NowPlaying, HighlightStaysWhenThePlayingSongIsNotListed) {
    playSong(2);
    refresh();
    ASSERT_EQ(selectedRow(), 2);
    player()->pause();
    host().otherAppPlay("Not In The Library", "Nobody", "Nowhere", 200);
    refresh();
    ASSERT_TRUE(mediaPlaying());
    EXPECT_EQ(selectedRow(), 2);
    // An empty album list is expected along with the kept highlight: the two are handled apart.
    EXPECT_EQ(songArtist()->count(), 0u);

    host().otherAppStop();
    host().otherAppPlay("No Album", "Nobody", "", 200);
    // Selects another row first, so that a kept highlight reads 4 and cannot be mistaken for the
    // earlier row 2.
    selectRow(4);
    refresh();
    EXPECT_EQ(songArtist()->count(), 0u);
    EXPECT_EQ(selectedRow(), 4);
}

TEST_F(NowPlaying, DuringASearchTheHighlightIsTheRowOfTheResults) {
    UITextField* field = view<UITextField>("searchBar");
    field->becomeFirstResponder();
    field->insertText("love");
    field->resignFirstResponder();
    // With at least three results the rows 0, 1 and count - 1 are distinct; for three results they
    // are 0, 1 and 2.
    ASSERT_GE(result()->count(), 3u);
    // The first, a middle and the last of the results: each is its own row.
    for (long row : {0L, 1L, long(result()->count()) - 1}) {
        // Results are played by their place in the song list, because playSong takes no result
        // row.
        playSong(songIndex(result()->objectAtIndex(row)));
        refresh();
        EXPECT_EQ(selectedRow(), row);
    }
    // Leaves row 1 highlighted, so the check for -1 further down shows that the old highlight was
    // cleared.
    playSong(songIndex(result()->objectAtIndex(1)));
    refresh();
    // A song outside the results whose place in the song list is a row the results table has.
    const long rows = songTable()->numberOfRowsInSection(0);
    // The song's list place must be a valid row of the shorter table. With 5 results and an
    // outside song at place 3, using the list place would wrongly highlight row 3, which exists.
    const long outside = findSong([&](MPMediaItem* m) {
        return !result()->containsObject(m) && str(m, MPMediaItemPropertyAlbumTitle) && songIndex(m) < rows &&
               songIndex(m) != 1;
    });
    ASSERT_GE(outside, 0);
    playSong(outside);
    refresh();
    EXPECT_EQ(selectedRow(), -1) << "an item outside the results highlights no row, not its row in the list";
    // The whole list again: the described highlight, the song's row in the song list.
    field->becomeFirstResponder();
    // One deletion for each letter of "love"; the last empties the field and ends the search.
    for (int i = 0; i < 4; ++i) field->deleteBackward();
    ASSERT_FALSE(md_global<bool>("isSearching"));
    refresh();
    EXPECT_EQ(selectedRow(), outside);
}

TEST_F(NowPlaying, ControlsMoveBetweenTheLayoutsOnlyWhenPlaybackChanges) {
    view<UIWindow>("window")->setFrame(md_global<CGRect>("rect"));
    const double play0 = y("play"), back0 = y("back"), next0 = y("next");
    ASSERT_TRUE(md_global<bool>("hide"));
    // Each move takes 0.3 s: half-way through the curve at 0.15 s, done at 0.3 s.
    auto expectOnScreen = [&](double at, double playY, double alpha) {
        // Reads the animated value at an absolute time, so the curve can be checked without
        // advancing the clock. The plain frame already holds the end value.
        EXPECT_NEAR(view<UIView>("play")->presentationFrame(at).origin.y, playY, 1e-6) << at;
        EXPECT_NEAR(view<UIView>("container1")->presentationAlpha(at), alpha, 1e-6) << at;
    };
    double t0 = NSRunLoop::mainRunLoop()->now();
    playSong(0);
    refresh();
    // The second refresh finds playback unchanged and must not move the controls again, which
    // would put them at play0 + 90.
    refresh();
    // Half of the 45 point move is 22.5, and half of the alpha change is 0.5.
    expectOnScreen(t0 + 0.15, play0 + 22.5, 0.5);
    expectOnScreen(t0 + 0.3, play0 + 45, 1);
    EXPECT_FALSE(md_global<bool>("hide"));
    EXPECT_EQ(y("play"), play0 + 45);
    EXPECT_EQ(y("back"), back0 + 45);
    EXPECT_EQ(y("next"), next0 + 45);
    EXPECT_EQ(view<UIView>("container1")->alpha(), 1.0);
    // Lets the 0.3 s move finish before the opposite one is timed.
    advance(0.5);
    t0 = NSRunLoop::mainRunLoop()->now();
    player()->pause();
    refresh();
    refresh();
    expectOnScreen(t0 + 0.15, play0 + 22.5, 0.5);
    expectOnScreen(t0 + 0.3, play0, 0);
    EXPECT_TRUE(md_global<bool>("hide"));
    EXPECT_EQ(y("play"), play0);
    EXPECT_EQ(view<UIView>("container1")->alpha(), 0.0);

    // A window moved elsewhere outside banner mode gets only the alpha change.
    CGRect moved = md_global<CGRect>("rect");
    // Any origin other than that of rect will do; the size stays the same.
    moved.origin.y = -100;
    view<UIWindow>("window")->setFrame(moved);
    player()->play();
    refresh();
    EXPECT_EQ(y("play"), play0);
    EXPECT_EQ(view<UIView>("container1")->alpha(), 1.0);
    EXPECT_EQ(view<UIWindow>("window")->frame(), moved);
}

// Banner mode as showBanner leaves it: the window's bottom strip at the top of the screen.
TEST_F(NowPlaying, InBannerModeTheBannerGrowsAndShrinks) {
    const CGRect screen = md_global<CGRect>("rect");
    const double playHeight = view<UIView>("play")->frame().size.height;
    for (float max : {60.0f, 0.0f}) {
        md_global<float>("max") = max;
        md_global<bool>("isBanner") = true;
        // The window keeps its full size and is pushed up, so only its lower end shows. With a
        // screen height of 568 and a play button 40 high, y is 40 + 40 - 568 = -488, which leaves
        // 80 points visible.
        view<UIWindow>("window")->setFrame(
            CGRectMake(0, playHeight + 40 - screen.size.height, screen.size.width, screen.size.height));
        playSong(0);
        refresh();
        // For the same sizes, max 60 shows 140 points at y = -428, and max 0 shows 125 points at y
        // = -443.
        const double grown = playHeight + (max == 0 ? 85 : 100);
        EXPECT_EQ(view<UIWindow>("window")->frame(),
                  CGRectMake(0, grown - screen.size.height, screen.size.width, screen.size.height))
            << "max " << max;
        player()->pause();
        refresh();
        EXPECT_EQ(view<UIWindow>("window")->frame().origin.y, playHeight + 40 - screen.size.height)
            << "max " << max;
    }
}

}  // namespace
