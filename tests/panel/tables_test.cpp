// The song table and the album table: answers, cells, selection, header snapping and the
// album overlay's bounce.
#include "tests/panel/PanelTest.h"

namespace {

// Checks the two tables through their data sources and delegates, and through taps as a user makes
// them. The song table shows songList, or result while isSearching is set, and the album table
// shows songArtist; some tests fill these lists by hand to reach a state directly. Taps in both
// tables respect one lock, changeTrack, which a track change takes and which ends after time_wait
// seconds. The overlay tests send showTable and read the frame at chosen moments, so their
// advances have to add up to times inside the intended bounce step.
class Tables : public PanelTest {
protected:
    bool locked() { return md_global<bool>("changeTrack"); }
    UIView* overlay() { return view<UIView>("blurTable"); }
    double overlayX() { return overlay()->frame().origin.x; }
    double overlayWidth() { return overlay()->frame().size.width; }
    // Title and artist may be null, for an item that lacks them. With artwork set, a song that has
    // artwork must still be in songList, because its picture is borrowed; callers check
    // artworkSong first and build their items before emptying the list.
    MPMediaItem* item(const char* title, const char* artist, const char* album, bool artwork) {
        auto* m = new MPMediaItem();
        m->title = NSString::stringWithUTF8String(title);
        m->artist = NSString::stringWithUTF8String(artist);
        m->album = NSString::stringWithUTF8String(album);
        if (artwork)
            m->artwork = static_cast<MPMediaItem*>(songList()->objectAtIndex(artworkSong()))->artwork;
        return m;
    }
    long artworkSong() {
        return findSong(
            [](MPMediaItem* m) { return m->valueForProperty(MPMediaItemPropertyArtwork) != nullptr; });
    }
};

TEST_F(Tables, AnswerAsTheirListsStand) {
    id songs = songTable()->dataSource();
    id album = albumTable()->dataSource();
    ASSERT_EQ(songTable()->delegate(), songs);
    ASSERT_EQ(albumTable()->delegate(), album);
    EXPECT_STREQ(class_getName(object_getClass(songs)), "Musicz");
    EXPECT_STREQ(class_getName(object_getClass(album)), "MusicsAlbum");
    NSIndexPath* row0 = NSIndexPath::indexPathForRow(0, 0);
    for (id ds : {songs, album}) {
        EXPECT_EQ(msg<long>(ds, "numberOfSectionsInTableView:", songTable()), 1);
        EXPECT_FALSE(msg<bool>(ds, "tableView:canMoveRowAtIndexPath:", songTable(), row0));
        EXPECT_FALSE(msg<bool>(ds, "tableView:shouldIndentWhileEditingRowAtIndexPath:", songTable(), row0));
        EXPECT_EQ(msg<long>(ds, "tableView:indentationLevelForRowAtIndexPath:", songTable(), row0), 0);
    }
    EXPECT_EQ(msg<double>(songs, "tableView:heightForRowAtIndexPath:", songTable(), row0), 35.0);
    // The album table's class answers neither the row height nor the end of a drag, so the 35
    // point rows and the header snapping belong to the song table alone.
    EXPECT_FALSE(class_respondsToSelector(object_getClass(album),
                                          sel_registerName("tableView:heightForRowAtIndexPath:")));
    EXPECT_FALSE(class_respondsToSelector(object_getClass(album),
                                          sel_registerName("scrollViewDidEndDragging:willDecelerate:")));

    EXPECT_EQ(songRows(), long(songList()->count()));
    result()->addObject(song(0));
    // Sets the flag by hand with one result in place, so the count must switch from the whole list
    // to 1.
    md_global<bool>("isSearching") = true;
    EXPECT_EQ(songRows(), 1);
    songArtist()->addObject(song(1));
    songArtist()->addObject(song(2));
    EXPECT_EQ(msg<long>(album, "tableView:numberOfRowsInSection:", albumTable(), 0L), 2);
}

TEST_F(Tables, CellsShowTitleArtistOrNoData) {
    ASSERT_GE(artworkSong(), 0);
    struct Case {
        MPMediaItem* item;
        std::string text;
        bool emptyCover;
    };
    // The title comes first, then the artist, then "No Data". An empty title still counts as a
    // title, so the last case shows "" and not its artist.
    const std::vector<Case> cases = {
        {item("A Title", "An Artist", "X", true), "A Title", false},
        {item(nullptr, "Only Artist", "X", false), "Only Artist", true},
        {item(nullptr, nullptr, "X", true), "No Data", false},
        {item("", "An Artist", "X", false), "", true},
    };
    songList()->removeAllObjects();
    for (const Case& c : cases) songList()->addObject(c.item);
    songTable()->reloadData();
    for (size_t row = 0; row < cases.size(); ++row) {
        UITableViewCell* cell = songCell(long(row));
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(cell->textLabel()->text(), nullptr) << row;
        EXPECT_EQ(cell->textLabel()->text()->str(), cases[row].text) << row;
        // Checks both ways: cells without artwork have the placeholder, and cells with artwork
        // must not have it.
        EXPECT_EQ(imageName(cell->imageView()->image()) == "empty_cover.png", cases[row].emptyCover) << row;
        EXPECT_NE(cell->imageView()->image(), nullptr) << row;
        EXPECT_EQ(cell->textLabel()->numberOfLines(), 4);
        EXPECT_EQ(cell->textLabel()->font()->fontName(), "HelveticaNeue");
        EXPECT_EQ(cell->textLabel()->font()->pointSize(), 10.0);
        EXPECT_EQ(cell->imageView()->transform(), CGAffineTransformMakeScale(0.6, 0.6));
        ASSERT_NE(cell->selectedBackgroundView(), nullptr);
        EXPECT_DOUBLE_EQ(cell->selectedBackgroundView()->backgroundColor()->alpha(), 0.35);
        EXPECT_EQ(cell->reuseIdentifier()->str(), "Cell");
        // The placeholder sits where a song's artwork does, and the title beside it alike.
        UITableViewCell* withArt = songCell(0);
        EXPECT_EQ(cell->imageView()->frame(), withArt->imageView()->frame()) << row;
        EXPECT_EQ(cell->textLabel()->frame(), withArt->textLabel()->frame()) << row;
    }
    // The album table builds its cells the same way.
    songArtist()->addObject(cases[1].item);
    // The item has an artist but no title, so the text also shows the fallback working in this
    // table.
    UITableViewCell* cell =
        msg<UITableViewCell*>(albumTable()->dataSource(), "tableView:cellForRowAtIndexPath:", albumTable(),
                              NSIndexPath::indexPathForRow(0, 0));
    EXPECT_EQ(cell->textLabel()->text()->str(), "Only Artist");
}

TEST_F(Tables, ATapWithNothingNowPlayingOnlyToggles) {
    ASSERT_FALSE(mediaPlaying());
    ASSERT_EQ(msg<NSString*>(mediaController(), "nowPlayingTitle"), nullptr);
    songTable()->userTappedRow(NSIndexPath::indexPathForRow(4, 0));
    EXPECT_NE(player()->nowPlayingItem(), song(4));
}

TEST_F(Tables, ATapWithinTheLockIsRefusedAndLeavesNoHighlight) {
    playSong(0);
    advance(0.05);
    // Changing the track takes the lock, so the taps that follow fall within it.
    send("playNextSong");
    ASSERT_TRUE(locked());
    MPMediaItem* playing = player()->nowPlayingItem();
    songTable()->userTappedRow(NSIndexPath::indexPathForRow(5, 0));
    EXPECT_NE(selectedRow(), 5);
    EXPECT_EQ(player()->nowPlayingItem(), playing);
    songArtist()->addObject(song(5));
    albumTable()->reloadData();
    // The album table is refused by the same lock, though the tap that follows is its first.
    albumTable()->userTappedRow(NSIndexPath::indexPathForRow(0, 0));
    EXPECT_EQ(albumTable()->indexPathForSelectedRow(), nullptr);
    EXPECT_EQ(player()->nowPlayingItem(), playing);
    // Once the lock has ended a tap plays its row, and takes the lock itself.
    advance(timeWait());
    ASSERT_FALSE(locked());
    songTable()->userTappedRow(NSIndexPath::indexPathForRow(5, 0));
    EXPECT_EQ(player()->nowPlayingItem(), song(5));
    EXPECT_EQ(selectedRow(), 5);
    EXPECT_TRUE(locked());
    advance(timeWait());
    EXPECT_FALSE(locked());
}

TEST_F(Tables, AnAlbumRowTapKeepsTheQueue) {
    playSong(0);
    advance(0.05);
    // The refresh fills the album list from the song now playing; without it there would be no row
    // to tap.
    refresh();
    ASSERT_GT(songArtist()->count(), 0u) << "the first song's album has other songs";
    NSArray* queue = player()->queue();
    // Pausing first makes the final check meaningful: the tap itself must start playback again.
    player()->pause();
    id target = songArtist()->objectAtIndex(0);
    albumTable()->userTappedRow(NSIndexPath::indexPathForRow(0, 0));
    EXPECT_EQ(player()->nowPlayingItem(), target);
    // Compares the queue object itself, so a new queue with equal contents would fail.
    EXPECT_EQ(player()->queue(), queue);
    EXPECT_TRUE(mediaPlaying());
}

TEST_F(Tables, HeaderSnapsAtHalfItsHeight) {
    const double h = view<UIView>("searchCont")->frame().size.height;
    struct Case {
        double y, expected;
    };
    // With h = 44, an offset of 22 goes back to 0, 22.5 goes on to 44, and 84 stays at 84. Exactly
    // half still counts as the lower side, and offsets from h upwards are left alone.
    for (const Case& c :
         {Case{h / 2, 0}, Case{h / 2 + 0.5, h}, Case{0.2, 0}, Case{h, h}, Case{h + 40, h + 40}}) {
        songTable()->setContentOffset(CGPointMake(0, c.y));
        msg<void>(songTable()->delegate(),
                  "scrollViewDidEndDragging:willDecelerate:", static_cast<UIScrollView*>(songTable()), false);
        EXPECT_EQ(songTable()->contentOffset().y, c.expected) << "from " << c.y;
    }
}

TEST_F(Tables, TheOverlayBouncesOpenAndCloses) {
    const double w = overlayWidth();
    ASSERT_EQ(overlayX(), w) << "closed at launch";
    send("showTable");
    struct Step {
        double after, x;
    };
    // Counted from the tap, the readings fall at 0.1, 0.25, 0.4, 0.55 and 0.7 s, each inside a
    // different step. The frame holds a step's target as soon as the step begins, so exact values
    // can be compared.
    for (const Step& s : {Step{0.1, -20}, Step{0.15, 15}, Step{0.15, -10}, Step{0.15, 5}, Step{0.15, 0}}) {
        advance(s.after);
        EXPECT_EQ(overlayX(), s.x);
    }
    advance(0.2);
    EXPECT_EQ(overlayX(), 0);
    send("showTable");  // open: closes in 0.2 s
    EXPECT_EQ(overlayX(), w);
    advance(1);
    EXPECT_EQ(overlayX(), w);
}

TEST_F(Tables, ADoubleTapDuringTheBounceRestartsItOrClosesIt) {
    const double w = overlayWidth();
    send("showTable");
    // A tap while the overlay stands at 15 restarts the bounce, whereas the later one at 0 closes
    // it, although both come before the bounce has finished.
    advance(0.3);  // step 2
    ASSERT_EQ(overlayX(), 15);
    send("showTable");
    EXPECT_EQ(overlayX(), -20) << "starts again from the first step";
    advance(0.75);  // step 5 of the new bounce
    ASSERT_EQ(overlayX(), 0);
    send("showTable");
    EXPECT_EQ(overlayX(), w) << "a tap during the last step closes";
    // Longer than a whole bounce, so a step still pending would have run by now.
    advance(2);
    EXPECT_EQ(overlayX(), w) << "and no older step opens it again";

    // Restarted within its first step, the older bounce goes on beside the new one.
    send("showTable");
    advance(0.1);
    send("showTable");
    // This is 0.25 s after the first tap and 0.15 s after the second. The older bounce has reached
    // its second step, which explains 15 where the newer one alone would still show -20.
    advance(0.15);  // the first bounce's first step is over, the new one's is not
    EXPECT_EQ(overlayX(), 15);
    // Now 0.9 s after the first tap and 0.8 s after the second, both bounces have come to rest at
    // 0.
    advance(0.65);
    EXPECT_EQ(overlayX(), 0);
}

// Each bounce step starts from the previous one's completion, whatever moved the overlay
// meanwhile: a play/pause during the bounce closes it, and the next step opens it again.
TEST_F(Tables, TheBounceRunsToItsEndWhateverClosesTheOverlayMeanwhile) {
    send("showTable");
    advance(0.25);
    send("playStop");
    // Short enough that the next step has not begun, so the closed position can still be seen.
    advance(0.01);
    EXPECT_EQ(overlayX(), overlayWidth());
    advance(2);
    EXPECT_EQ(overlayX(), 0);
}

// Editing began without a reload: the table still holds the song list's rows.
TEST_F(Tables, RowsBeyondTheResultsAfterEditingBegan) {
    UITextField* field = view<UITextField>("searchBar");
    field->becomeFirstResponder();
    ASSERT_TRUE(md_global<bool>("isSearching"));
    // The flag is set while the results are empty, so the rows on screen have to be answered from
    // the song list.
    ASSERT_EQ(result()->count(), 0u);
    const long rows = songTable()->numberOfRowsInSection(0);
    ASSERT_EQ(rows, long(songList()->count()));
    const long titled =
        findSong([](MPMediaItem* m) { return titleOf(m) != "<none>" && !titleOf(m).empty(); });
    ASSERT_GE(titled, 0);
    EXPECT_EQ(songCell(titled)->textLabel()->text()->str(), titleOf(song(titled)));
    // This row lies past the end of the song list as well, and must give a blank cell and not
    // null.
    UITableViewCell* beyond = songCell(rows + 10);
    ASSERT_NE(beyond, nullptr);
    EXPECT_EQ(beyond->textLabel()->text()->str(), "");
    EXPECT_EQ(beyond->imageView()->image(), nullptr);
    id ds = songTable()->delegate();
    // A null answer refuses the selection, so the row is not highlighted.
    EXPECT_EQ(msg<NSIndexPath*>(ds, "tableView:willSelectRowAtIndexPath:", songTable(),
                                NSIndexPath::indexPathForRow(rows + 10, 0)),
              nullptr);
    EXPECT_FALSE(locked()) << "a row with no item takes no lock";

    playSong(0);
    advance(0.05);
    // Nothing was typed, so row 3 is still the fourth song of the list; the tap also ends both the
    // edit and the search.
    songTable()->userTappedRow(NSIndexPath::indexPathForRow(3, 0));
    EXPECT_EQ(player()->nowPlayingItem(), song(3)) << "the tap plays the row the table shows";
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(md_global<bool>("isSearching"));
}

}  // namespace
