// The now-playing refresh: polled every `time_wait`, it brings the panel into step with the
// media controller and the music player.
#include <cmath>

#include "core/Host.h"
#include "core/Methods.h"
#include "core/Preferences.h"
#include "core/State.h"
#include "panel/Accessibility.h"
#include "panel/AlbumIndex.h"
#include "panel/Panel.h"
#include "panel/Scrub.h"

namespace md {

namespace {

bool same(NSString* a, NSString* b) { return a && b && a->isEqualToString(b); }

NSString* stringProperty(id item, NSString* property) {
    auto* media = objc::as<MPMediaItem>(item);
    return media ? objc::as<NSString>(media->valueForProperty(property)) : nullptr;
}

void shiftButtons(double dy) {
    for (UIView* v : {static_cast<UIView*>(play), static_cast<UIView*>(back), static_cast<UIView*>(next)}) {
        if (!v) continue;
        CGRect f = v->frame();
        f.origin.y += dy;
        v->setFrame(f);
    }
}

double playHeight() { return play ? play->frame().size.height : 0; }

void setBannerHeight(double visible) {
    window->setFrame(CGRectMake(0, visible - rect.size.height, rect.size.width, rect.size.height));
}

void showLayout() {
    if (window->frame().origin.y == 0) {
        shiftButtons(45);
    } else if (isBanner) {
        setBannerHeight(playHeight() + 25 + 15 + 60 + (max == 0.0f ? -15 : 0));
    }
    if (container1) container1->setAlpha(1);
}

void hideLayout() {
    if (window->frame().origin.y == 0) {
        shiftButtons(-45);
    } else if (isBanner) {
        setBannerHeight(playHeight() + 25 + 15);
    }
    if (container1) container1->setAlpha(0);
}

// The ring cannot draw an undefined ratio: a track of no reported length shows no progress.
double progressOf(double elapsed, double duration) {
    double ratio = elapsed / duration;
    return std::isfinite(ratio) ? ratio : 0.0;
}

void selectSongRow(long row, long rows) {
    if (row < rows)
        tableView->selectRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0), true,
                                        UITableViewScrollPositionNone);
}

// During a search the table lists the results: the highlight is the playing item's row
// there, and no row when it is not among them (row k of the song list would be another song).
void highlightInResults(NSString* album, NSString* shownTitle, NSString* shownArtist, long rows) {
    long found = -1;
    for (unsigned long j = 0; result && j < result->count(); ++j) {
        id item = result->objectAtIndex(j);
        if (same(stringProperty(item, MPMediaItemPropertyAlbumTitle), album) &&
            same(stringProperty(item, MPMediaItemPropertyTitle), shownTitle) &&
            same(stringProperty(item, MPMediaItemPropertyArtist), shownArtist))
            found = long(j);
    }
    if (found >= 0)
        selectSongRow(found, rows);
    else if (NSIndexPath* shown = tableView->indexPathForSelectedRow())
        tableView->deselectRowAtIndexPath(shown, false);
}

// Rebuilds the album list from the song list and highlights the playing song.
void matchAlbum(NSString* album) {
    if (songArtist) songArtist->removeAllObjects();
    NSString* shownTitle = title ? title->text() : nullptr;
    NSString* shownArtist = artist ? artist->text() : nullptr;
    const long rows = tableView ? tableView->numberOfRowsInSection(0) : 0;
    const bool searching = isSearching;
    if (searching && tableView) highlightInResults(album, shownTitle, shownArtist, rows);
    if (!album) return;  // a missing value equals nothing
    // Only the songs of this album title can match either way; the index lists them in order.
    for (unsigned long k : AlbumIndex::songs().positions(songList, album)) {
        id item = songList->objectAtIndex(k);
        if (same(stringProperty(item, MPMediaItemPropertyTitle), shownTitle) &&
            same(stringProperty(item, MPMediaItemPropertyArtist), shownArtist)) {
            if (!searching) selectSongRow(long(k), rows);
        } else if (songArtist) {
            songArtist->addObject(item);
        }
    }
}

}  // namespace

void infoMusic(id self, SEL cmd) {
    // The first fire comes before the panel is built; the layout flag must wait for it.
    if (!window) return;

    switch (musicPlayer ? musicPlayer->playbackState() : MPMusicPlaybackStateStopped) {
        case MPMusicPlaybackStateStopped:
        case MPMusicPlaybackStatePaused:
        case MPMusicPlaybackStateInterrupted:
            if (play) play->setImage(templateImage("Play.png"), UIControlStateNormal);
            labelPlayButton(false);
            break;
        case MPMusicPlaybackStatePlaying:
            if (play) play->setImage(templateImage("Pausa.png"), UIControlStateNormal);
            labelPlayButton(true);
            break;
        default:  // seeking keeps the image it has
            break;
    }

    if (host::isPlaying()) {
        if (ring && !ringFollowsFinger())
            ring->setProgress(progressOf(host::trackElapsedTime(), host::trackDuration()), true);
        UIImage* artwork = host::artwork();
        if (art) art->setImage(artwork);
        if (cover) cover->setImage(getPrefBool(NSSTR("cover"), true) ? artwork : nullptr);
        if (title) title->setText(host::nowPlayingTitle());
        if (artist) artist->setText(host::nowPlayingArtist());
        NSString* album = host::nowPlayingAlbum();
        if (hide) {
            hide = NO;
            UIView::animateWithDuration(0.3, showLayout, [](bool) {});
        }
        matchAlbum(album);
        if (tablev) tablev->reloadData();
    } else {
        if (!getPrefBool(NSSTR("cover"), true) && cover) cover->setImage(nullptr);
        if (!hide) {
            hide = YES;
            UIView::animateWithDuration(0.3, hideLayout, [](bool) {});
        }
    }
}

}  // namespace md
