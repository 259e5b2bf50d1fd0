// Play/pause, back and next, and the track-change lock.
#include "tests/panel/PanelTest.h"

namespace {

// Sends the panel its playStop, playBackSong and playNextSong actions and reads back the song
// playing, the lock and the overlay's place. Back and next count from the table's selected row,
// not from the song playing, wrap at both ends, and move within result() during a search. One that
// acts sets changeTrack, and further ones are refused until timeWait() has passed, so a test that
// presses again must first advance the clock. Play/pause neither waits for that lock nor leaves
// the overlay open.
class Transport : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        // Tests below step from row 3 to row 4, so that row must exist. A fatal failure in SetUp
        // keeps the test body from running.
        ASSERT_GT(songList()->count(), 5u);
    }
    bool locked() { return md_global<bool>("changeTrack"); }
    MPMediaItem* nowPlaying() { return player()->nowPlayingItem(); }
    void openOverlay() {
        UIView* overlay = view<UIView>("blurTable");
        CGRect f = overlay->frame();
        overlay->setFrame(CGRectMake(0, 0, f.size.width, f.size.height));
    }
    // Closed means moved right by exactly its own width: an overlay 320 wide is closed at x 320
    // and open at x 0. With a zero width it would count as closed even after openOverlay.
    bool overlayClosed() {
        CGRect f = view<UIView>("blurTable")->frame();
        return f.origin.x == f.size.width;
    }
};

TEST_F(Transport, NoButtonActsWhileAFingerDragsThePanel) {
    playSong(2);
    md_global<bool>("isGrabbing") = true;
    for (const char* action : {"playStop", "playBackSong", "playNextSong"}) {
        send(action);
        EXPECT_TRUE(mediaPlaying()) << action;
        EXPECT_EQ(nowPlaying(), song(2)) << action;
        // A refused press must not take the lock either.
        EXPECT_FALSE(locked()) << action;
    }
}

TEST_F(Transport, BackAndNextStepThroughTheListAndWrap) {
    const long n = long(songList()->count());
    struct Case {
        long selected;  // -1: no selection
        const char* action;
        long expected;
    };
    // With 8 songs, next from row 7 gives 0 and back from row 0 gives 7. No selection counts as
    // row 0, hence 1 for next and n - 1 for back.
    const Case cases[] = {
        {0, "playBackSong", n - 1}, {n - 1, "playNextSong", 0}, {-1, "playBackSong", n - 1},
        {-1, "playNextSong", 1},    {3, "playBackSong", 2},     {3, "playNextSong", 4},
    };
    for (const Case& c : cases) {
        playSong(0);
        if (c.selected >= 0)
            selectRow(c.selected);
        else
            songTable()->deselectRowAtIndexPath(songTable()->indexPathForSelectedRow(), false);
        ASSERT_EQ(selectedRow(), c.selected);
        send(c.action);
        EXPECT_EQ(songIndex(nowPlaying()), c.expected) << c.action << " from row " << c.selected;
        EXPECT_TRUE(mediaPlaying());
        // Without this wait the next case's press would be refused.
        advance(timeWait());  // the lock ends
        ASSERT_FALSE(locked());
    }
}

TEST_F(Transport, TheLockRefusesTrackChangesForOnePeriodButNotPlayPause) {
    playSong(1);
    advance(0.05);
    selectRow(1);
    send("playNextSong");
    ASSERT_EQ(nowPlaying(), song(2));
    ASSERT_TRUE(locked());
    for (const char* action : {"playNextSong", "playBackSong"}) {
        send(action);
        EXPECT_EQ(nowPlaying(), song(2)) << action << " within the lock";
    }
    send("playStop");
    EXPECT_FALSE(mediaPlaying()) << "play/pause works within the lock";
    send("playStop");
    EXPECT_TRUE(mediaPlaying());

    // Opened after the playStop presses, because those close it themselves and would hide what the
    // end of the lock does.
    openOverlay();
    advance(timeWait() - 0.01);
    EXPECT_TRUE(locked());
    EXPECT_FALSE(overlayClosed());
    advance(0.01);
    EXPECT_FALSE(locked()) << "the lock ends one period after it was taken";
    EXPECT_EQ(md_global<int32_t>("p"), 0);
    EXPECT_TRUE(overlayClosed()) << "and closes the album overlay";
}

TEST_F(Transport, PlayPauseClosesTheOverlayAtOnce) {
    playSong(0);
    openOverlay();
    send("playStop");
    EXPECT_TRUE(overlayClosed());
    EXPECT_FALSE(mediaPlaying());
}

TEST_F(Transport, BackOrNextWhileNothingPlaysStartsPlayback) {
    for (const char* action : {"playNextSong", "playBackSong"}) {
        playSong(3);
        player()->pause();
        ASSERT_FALSE(mediaPlaying());
        selectRow(3);
        send(action);
        EXPECT_TRUE(mediaPlaying()) << action;
        EXPECT_EQ(songIndex(nowPlaying()), std::string(action) == "playNextSong" ? 4 : 2) << action;
        advance(timeWait());
    }
}

TEST_F(Transport, AnEmptyListPlaysNothingAndLocksNothing) {
    playSong(2);
    // Paused first, so that playback seen after a press can only come from that press.
    player()->pause();
    songList()->removeAllObjects();
    songTable()->reloadData();
    for (const char* action : {"playNextSong", "playBackSong"}) {
        send(action);
        EXPECT_FALSE(locked()) << action;
        EXPECT_FALSE(mediaPlaying()) << action;
    }
}

TEST_F(Transport, DuringASearchBackAndNextStayInTheResults) {
    UITextField* field = view<UITextField>("searchBar");
    field->becomeFirstResponder();
    field->insertText("love");
    field->resignFirstResponder();
    const long n = long(result()->count());
    // Position 1 needs two results, and a list shorter than the full one makes the two wrap at
    // different songs.
    ASSERT_GE(n, 2);
    ASSERT_LT(n, long(songList()->count()));
    playSong(0);
    struct Case {
        long selected;
        const char* action;
        long expected;  // position in the results
    };
    for (const Case& c : {Case{-1, "playBackSong", n - 1}, Case{n - 1, "playNextSong", 0},
                          Case{0, "playNextSong", 1}, Case{0, "playBackSong", n - 1}}) {
        if (c.selected >= 0)
            selectRow(c.selected);
        else
            songTable()->deselectRowAtIndexPath(songTable()->indexPathForSelectedRow(), false);
        send(c.action);
        EXPECT_EQ(nowPlaying(), result()->objectAtIndex(c.expected)) << c.action << " from " << c.selected;
        advance(timeWait());
    }
}

}  // namespace
