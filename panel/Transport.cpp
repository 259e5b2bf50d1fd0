// Play/pause, back and next, and the track-change lock they share with the tables.
#include "core/Host.h"
#include "core/Methods.h"
#include "core/State.h"
#include "panel/Panel.h"

namespace md {

namespace {

// The selected row of the song table when it lies in the list of `count` items the table
// shows; -1 otherwise (a stale selection counts as none).
int32_t selectedRow(int32_t count) {
    NSIndexPath* ip = tableView ? tableView->indexPathForSelectedRow() : nullptr;
    if (!ip || ip->row() < 0 || ip->row() >= count) return -1;
    return int32_t(ip->row());
}

// Back and next step through the rows the song table holds, so the row handed on always
// shows an item of the table's list. An empty table gives nothing to play: no toggle, no lock.
int32_t shownCount() { return tableView ? int32_t(tableView->numberOfRowsInSection(0)) : 0; }

bool beginTrackChange() {
    if (changeTrack || isGrabbing) return false;
    changeTrack = YES;
    if (!host::isPlaying()) host::togglePlayPause();
    return true;
}

}  // namespace

void startTrackLock(id target) {
    NSTimer* timer = NSTimer::scheduledTimerWithTimeInterval(double(time_wait), target, "change:", nil, YES);
    timer->fire();
}

void playStop(id self, SEL cmd) {
    if (isGrabbing) return;
    host::togglePlayPause();
    closeOverlay();
}

void playBackSong(id self, SEL cmd) {
    if (changeTrack || isGrabbing) return;
    const int32_t n = shownCount();
    if (n == 0) return;
    beginTrackChange();
    int32_t r = selectedRow(n);
    if (r <= 0) r = n;
    playSongRow(r - 1);
    startTrackLock(self);
}

void playNextSong(id self, SEL cmd) {
    if (changeTrack || isGrabbing) return;
    const int32_t n = shownCount();
    if (n == 0) return;
    beginTrackChange();
    int32_t r = selectedRow(n);
    r = (r < 0 ? 0 : r) + 1;
    playSongRow(r == n ? 0 : r);
    startTrackLock(self);
}

void change(id self, SEL cmd, NSTimer* timer) {
    p += 1;
    if (p != 2) return;
    p = 0;
    if (timer) timer->invalidate();
    changeTrack = NO;
    closeOverlay();
}

}  // namespace md
