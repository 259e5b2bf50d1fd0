// A launched home screen with Melodeck loaded, and the panel's views, lists and player at
// hand for the panel's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device/springboard/Host.h"
#include "platform/mediaplayer/MediaPlayer.h"
#include "platform/uikit/UIKit.h"
#include "tests/support/Fixture.h"
#include "tests/support/MelodeckTest.h"

// Launches a fresh home screen before each test and gives the test bodies static shortcuts into
// it. Views, lists and settings are reached through md_global by the name of the library's global,
// the player and the media controller through their shared instances. A test typically drives the
// player or sends a selector, lets the run loop's time pass with advance, calls refresh and reads
// the views back. The helpers keep no state of their own, so they rely on SetUp having run.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override { fixture_ = std::make_unique<springboard::Fixture>(); }

    static springboard::Host& host() { return springboard::Host::shared(); }
    static id sb() { return host().application(); }
    static void advance(double s) { NSRunLoop::mainRunLoop()->advance(s); }
    static void send(const char* sel) { msg<void>(sb(), sel); }
    static void refresh() { send("infoMusic"); }

    // Returns a reference to the library's own pointer, not a copy of it, and does not check here
    // for null.
    template <class T>
    static T*& view(const char* name) {
        return md_global<T*>(name);
    }
    static NSMutableArray* songList() { return md_global<NSMutableArray*>("songList"); }
    static NSMutableArray* result() { return md_global<NSMutableArray*>("result"); }
    static NSMutableArray* songArtist() { return md_global<NSMutableArray*>("songArtist"); }
    static UITableView* songTable() { return view<UITableView>("tableView"); }
    static UITableView* albumTable() { return view<UITableView>("tablev"); }
    static MPMusicPlayerController* player() { return MPMusicPlayerController::iPodMusicPlayer(); }
    static id mediaController() { return msg<id>(objc_getClass("SBMediaController"), "sharedInstance"); }
    static bool mediaPlaying() { return msg<bool>(mediaController(), "isPlaying"); }
    static double timeWait() { return double(md_global<float>("time_wait")); }

    static MPMediaItem* song(long k) { return static_cast<MPMediaItem*>(songList()->objectAtIndex(k)); }
    // Maps NSNotFound to -1, so an item outside the list compares below each valid row.
    static long songIndex(id item) {
        unsigned long i = songList()->indexOfObject(item);
        return i == NSNotFound ? -1 : long(i);
    }
    // Null when the property is missing or its value is not a string. The item itself must be an
    // MPMediaItem, as that cast is unchecked.
    static NSString* str(id item, NSString* property) {
        return dynamic_cast<NSString*>(static_cast<MPMediaItem*>(item)->valueForProperty(property));
    }
    static std::string titleOf(id item) {
        NSString* t = str(item, MPMediaItemPropertyTitle);
        return t ? t->str() : "<none>";
    }
    // The first song of the list satisfying `pred`, -1 when none.
    template <class P>
    static long findSong(P pred) {
        for (unsigned long i = 0; i < songList()->count(); ++i)
            if (pred(static_cast<MPMediaItem*>(songList()->objectAtIndex(i)))) return long(i);
        return -1;
    }
    static long findTitle(const std::string& t) {
        return findSong([&](MPMediaItem* m) { return titleOf(m) == t; });
    }

    // Plays song k through the system player, as a tap on its row would.
    static void playSong(long k) {
        // The queue is the full list even during a search, so k is a place in songList and not a
        // row of the results.
        player()->setQueueWithQuery(md_global<MPMediaQuery*>("fullList"));
        player()->setNowPlayingItem(song(k));
        player()->play();
    }
    static long selectedRow() {
        NSIndexPath* ip = songTable()->indexPathForSelectedRow();
        return ip ? ip->row() : -1;
    }
    static void selectRow(long row) {
        songTable()->selectRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0), false,
                                          UITableViewScrollPositionNone);
    }
    static std::string imageName(UIImage* i) { return i ? i->fileName() : "<none>"; }

    // The songs the song table's rows show, asked of its data source as the table would.
    static UITableViewCell* songCell(long row) {
        // Asking the data source directly also allows rows beyond those the table holds.
        return msg<UITableViewCell*>(songTable()->dataSource(),
                                     "tableView:cellForRowAtIndexPath:", songTable(),
                                     NSIndexPath::indexPathForRow(row, 0));
    }
    static long songRows() {
        // Counts rows as the lists stand now, while the table's own numberOfRowsInSection answers
        // from its last reload.
        return msg<long>(songTable()->dataSource(), "tableView:numberOfRowsInSection:", songTable(), 0L);
    }

private:
    std::unique_ptr<springboard::Fixture> fixture_;
};
