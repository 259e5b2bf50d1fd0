// What the panel's own files share: the list the song table shows, the track-change lock
// and the album overlay.
#pragma once

#include "platform/mediaplayer/MediaPlayer.h"
#include "platform/uikit/UIKit.h"

namespace md {

// `result` while a search lists it, else `songList`.
NSArray* shownList();
// The item of a song-table row: the shown list's, else (only while a search has begun
// without a reload, the table still holding the song list) the song list's; nil beyond both.
MPMediaItem* songTableItem(long row);

// Schedules the lock timer (`change:` every `time_wait`, repeating) and fires it at once.
void startTrackLock(id target);
// Slides the album overlay out to the right over 0.2 s.
void closeOverlay();

// The song table's selection operation: plays the item of a row through the music player.
void playSongRow(long row);

}  // namespace md
