/*
 * Answers what is playing from two sources: a record of another app's track, and the system music
 * player. While that record is active it decides every answer, even when paused, and the system
 * player is consulted only otherwise. The other app's position is not ticked along but worked out
 * from a marked position and time, so play, seek and toggle each set a new mark and then
 * reschedule the timer that ends the track. The system player starting clears the record only once
 * attachToSystemPlayer has installed its observer.
 */
#include "device/springboard/MediaController.h"

#include <algorithm>
#include <cmath>

namespace {
MPMusicPlayerController* player() { return MPMusicPlayerController::iPodMusicPlayer(); }
double now() { return NSRunLoop::mainRunLoop()->now(); }
}  // namespace

void SBMediaController::objcMethods(Class c) {
    using M = SBMediaController;
    // Added to the class of the class object, so this is a class method; the others go on the
    // class itself and are instance methods.
    objc::addMethod(object_getClass(c), "sharedInstance",
                    [](NSObject*, SEL) { return static_cast<id>(M::shared()); });
    objc::addMethod(c, "isPlaying", [](M* self, SEL) { return self->isPlaying(); });
    objc::addMethod(c, "togglePlayPause", [](M* self, SEL) { return self->togglePlayPause(); });
    objc::addMethod(c, "trackElapsedTime", [](M* self, SEL) { return self->trackElapsedTime(); });
    objc::addMethod(c, "trackDuration", [](M* self, SEL) { return self->trackDuration(); });
    objc::addMethod(c, "artwork", [](M* self, SEL) { return static_cast<id>(self->artwork()); });
    objc::addMethod(c, "nowPlayingTitle",
                    [](M* self, SEL) { return static_cast<id>(self->nowPlayingTitle()); });
    objc::addMethod(c, "nowPlayingArtist",
                    [](M* self, SEL) { return static_cast<id>(self->nowPlayingArtist()); });
    objc::addMethod(c, "nowPlayingAlbum",
                    [](M* self, SEL) { return static_cast<id>(self->nowPlayingAlbum()); });
}

SBMediaController* SBMediaController::shared() {
    static SBMediaController* m = new SBMediaController();
    return m;
}

void SBMediaController::attachToSystemPlayer() {
    player()->setStateObserver([this](long state) {
        if (state == MPMusicPlaybackStatePlaying && other_.active) otherAppStop();
    });
}

// Seeking counts as playing, but no state does without a current item.
bool SBMediaController::systemPlaying() const {
    long s = player()->playbackState();
    return player()->nowPlayingItem() &&
           (s == MPMusicPlaybackStatePlaying || s == MPMusicPlaybackStateSeekingForward ||
            s == MPMusicPlaybackStateSeekingBackward);
}

void SBMediaController::otherAppPlay(const std::string& title, const std::string& artist,
                                     const std::string& album, double seconds,
                                     const std::string& artworkDevicePath) {
    // Another app taking the audio interrupts the system player, which stays paused.
    if (player()->playbackState() == MPMusicPlaybackStatePlaying) player()->pause();
    other_.active = true;
    other_.playing = true;
    other_.title = title.empty() ? nullptr : NSString::with(title);
    other_.artist = artist.empty() ? nullptr : NSString::with(artist);
    other_.album = album.empty() ? nullptr : NSString::with(album);
    other_.artwork = artworkDevicePath;
    // A negative length becomes 0, which keeps the upper bound of the later clamps from falling
    // below their lower one.
    other_.duration = std::max(0.0, seconds);
    other_.elapsedAtMark = 0;
    other_.markTime = now();
    // The fields above are overwritten singly, so endToken still holds an earlier track's timer
    // for this call to cancel.
    scheduleOtherEnd();
}

void SBMediaController::otherAppStop() {
    // Must come before the reset, which wipes the token: a timer left running would stop whichever
    // track came next.
    if (other_.endToken) NSRunLoop::mainRunLoop()->cancel(other_.endToken);
    other_ = Other{};
}

void SBMediaController::otherAppSeek(double seconds) {
    // A NaN would pass through the clamp and end up in the timer's delay.
    if (!other_.active || !std::isfinite(seconds)) return;
    other_.elapsedAtMark = std::clamp(seconds, 0.0, other_.duration);
    other_.markTime = now();
    scheduleOtherEnd();
}

double SBMediaController::otherElapsed() const {
    // Marked at 30 s when the clock read 100, a playing track is at 42 s when it reads 112; a
    // paused one stays at 30.
    double t = other_.elapsedAtMark + (other_.playing ? now() - other_.markTime : 0);
    return std::clamp(t, 0.0, other_.duration);
}

void SBMediaController::scheduleOtherEnd() {
    auto* loop = NSRunLoop::mainRunLoop();
    if (other_.endToken) loop->cancel(other_.endToken);
    other_.endToken = 0;
    if (!other_.active || !other_.playing) return;
    // With 200 s of track and 42 s elapsed, the end is due in 158 s.
    other_.endToken = loop->performAfter(other_.duration - otherElapsed(), [this] {
        // This timer has already fired, so its token is cleared to keep otherAppStop from
        // cancelling it.
        other_.endToken = 0;
        otherAppStop();  // the other app's track ran out
    });
}

bool SBMediaController::isPlaying() const { return otherAppPlaying() || (!other_.active && systemPlaying()); }

bool SBMediaController::togglePlayPause() {
    if (other_.active) {
        // Taken before markTime and playing change, since otherElapsed reads both; moving the mark
        // first would lose the time played since the last one.
        other_.elapsedAtMark = otherElapsed();
        other_.markTime = now();
        other_.playing = !other_.playing;
        // Pausing cancels the end timer; resuming sets it for what remains.
        scheduleOtherEnd();
        return true;
    }
    MPMusicPlayerController* p = player();
    if (systemPlaying()) {
        p->pause();
        return true;
    }
    // Paused, stopped or not started: play what is queued.
    if (!p->nowPlayingItem() && (!p->queue() || p->queue()->count() == 0)) return false;
    p->play();
    return p->playbackState() == MPMusicPlaybackStatePlaying;
}

double SBMediaController::trackElapsedTime() const {
    if (other_.active) return otherElapsed();
    return player()->currentPlaybackTime();
}

double SBMediaController::trackDuration() const {
    if (other_.active) return other_.duration;
    MPMediaItem* item = player()->nowPlayingItem();
    return item ? item->duration : 0;
}

UIImage* SBMediaController::artwork() const {
    if (other_.active)
        return other_.artwork.empty() ? nullptr
                                      : UIImage::imageWithContentsOfFile(NSString::with(other_.artwork));
    MPMediaItem* item = player()->nowPlayingItem();
    if (!item || !item->artwork) return nullptr;
    return UIImage::imageWithContentsOfFile(NSString::with(item->artwork->devicePath()));
}

// Another app's missing title is returned as null, with no fallback to the system player's; artist
// and album work alike.
NSString* SBMediaController::nowPlayingTitle() const {
    if (other_.active) return other_.title;
    MPMediaItem* item = player()->nowPlayingItem();
    return item ? item->title : nullptr;
}

NSString* SBMediaController::nowPlayingArtist() const {
    if (other_.active) return other_.artist;
    MPMediaItem* item = player()->nowPlayingItem();
    return item ? item->artist : nullptr;
}

NSString* SBMediaController::nowPlayingAlbum() const {
    if (other_.active) return other_.album;
    MPMediaItem* item = player()->nowPlayingItem();
    return item ? item->album : nullptr;
}
