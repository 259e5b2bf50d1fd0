/*
 * Serves the music library's items by property name and plays them through one shared player. The
 * player's position is a stored time plus what the run-loop clock has counted since a mark, unless
 * an output that leads has a file loaded; then the output's position counts. A change of item or
 * state sets the mark, then calls cue() to bring the output in line, then scheduleEnd() to reset
 * the end timer. That order matters, as scheduleEnd() asks soundLeads(), which depends on what
 * cue() loaded. While an output is set, pumpAudio() polls it for files that ended or failed.
 */
#include "platform/mediaplayer/MediaPlayer.h"

#include <algorithm>
#include <cmath>

// These are the names valueForProperty() answers to, not the keys of the library file: the album
// is "albumTitle" here and "album" there.
NSString* const MPMediaItemPropertyTitle = NSSTR("title");
NSString* const MPMediaItemPropertyArtist = NSSTR("artist");
NSString* const MPMediaItemPropertyAlbumTitle = NSSTR("albumTitle");
NSString* const MPMediaItemPropertyArtwork = NSSTR("artwork");
NSString* const MPMediaItemPropertyIsCloudItem = NSSTR("isCloudItem");
NSString* const MPMediaItemPropertyPlaybackDuration = NSSTR("playbackDuration");
NSString* const MPMediaItemPropertyAssetURL = NSSTR("assetURL");

namespace {
// A host path as a "file://" URL: every byte but the unreserved ones and "/" escaped.
std::string fileURL(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        if (isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~')
            out += char(c);
        else
            out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}
}  // namespace

// ---- items -------------------------------------------------------------------

void MPMediaItemArtwork::objcMethods(Class c) {
    objc::addMethod(c, "imageWithSize:", [](MPMediaItemArtwork* self, SEL, CGSize s) {
        return static_cast<id>(self->imageWithSize(s));
    });
}

UIImage* MPMediaItemArtwork::imageWithSize(CGSize size) const {
    if (path_.empty()) return nullptr;
    UIImage* image = UIImage::imageWithContentsOfFile(NSString::with(path_));
    if (!image) return nullptr;
    // A size without area asks for the picture as it is stored, unscaled.
    if (size.width <= 0 || size.height <= 0) return image;
    return image->resizedTo(size);
}

void MPMediaItem::objcMethods(Class c) {
    objc::addMethod(c, "valueForProperty:", [](MPMediaItem* self, SEL, NSString* property) {
        return self->valueForProperty(property);
    });
}

// Names are compared by their text, so an equal string made elsewhere works as well as the
// constants. An unknown name gives nil.
id MPMediaItem::valueForProperty(NSString* property) const {
    if (!property) return nullptr;
    const std::string& p = property->str();
    if (p == MPMediaItemPropertyTitle->str()) return title;
    if (p == MPMediaItemPropertyArtist->str()) return artist;
    if (p == MPMediaItemPropertyAlbumTitle->str()) return album;
    if (p == MPMediaItemPropertyArtwork->str()) return artwork;
    if (p == MPMediaItemPropertyIsCloudItem->str()) return NSNumber::numberWithBool(cloud);
    if (p == MPMediaItemPropertyPlaybackDuration->str()) return NSNumber::numberWithDouble(duration);
    // Only an item with a file has an address; the others answer nil.
    if (p == MPMediaItemPropertyAssetURL->str())
        return file.empty() ? nullptr : NSURL::URLWithString(NSString::with(fileURL(file)));
    return nullptr;
}

std::string MPMediaItem::description() const {
    // A missing text prints as none without quotes, which tells it from a song really titled
    // "none".
    auto text = [](NSString* s) { return s ? "\"" + s->str() + "\"" : std::string("none"); };
    return "<MPMediaItem title " + text(title) + ", artist " + text(artist) + ", album " + text(album) + ">";
}

void MPMediaQuery::objcMethods(Class c) {
    objc::addMethod(c, "items", [](MPMediaQuery* self, SEL) { return static_cast<id>(self->items()); });
    // Added to the class's own class, which makes it a class method.
    objc::addMethod(object_getClass(c), "songsQuery",
                    [](NSObject*, SEL) { return static_cast<id>(MPMediaQuery::songsQuery()); });
}

// The library's own list, which nobody changes, rather than a copy of a million slots at each
// call; held for the caller's turn, as a copy would be, should the library be read again.
NSArray* MPMediaQuery::items() const {
    NSArray* all = medialibrary::allItems();
    if (all) all->retain();
    return objc::autoreleased(all);
}

// ---- the player ----------------------------------------------------------------

void MPMusicPlayerController::objcMethods(Class c) {
    using P = MPMusicPlayerController;
    objc::addMethod(object_getClass(c), "iPodMusicPlayer",
                    [](NSObject*, SEL) { return static_cast<id>(P::iPodMusicPlayer()); });
    objc::addMethod(c,
                    "setQueueWithQuery:", [](P* self, SEL, MPMediaQuery* q) { self->setQueueWithQuery(q); });
    objc::addMethod(c,
                    "setNowPlayingItem:", [](P* self, SEL, MPMediaItem* i) { self->setNowPlayingItem(i); });
    objc::addMethod(c, "nowPlayingItem",
                    [](P* self, SEL) { return static_cast<id>(self->nowPlayingItem()); });
    objc::addMethod(c, "prepareToPlay", [](P* self, SEL) { self->prepareToPlay(); });
    objc::addMethod(c, "play", [](P* self, SEL) { self->play(); });
    objc::addMethod(c, "pause", [](P* self, SEL) { self->pause(); });
    objc::addMethod(c, "stop", [](P* self, SEL) { self->stop(); });
    objc::addMethod(c, "skipToNextItem", [](P* self, SEL) { self->skipToNextItem(); });
    objc::addMethod(c, "skipToPreviousItem", [](P* self, SEL) { self->skipToPreviousItem(); });
    objc::addMethod(c, "playbackState", [](P* self, SEL) { return self->playbackState(); });
    objc::addMethod(c, "currentPlaybackTime", [](P* self, SEL) { return self->currentPlaybackTime(); });
    objc::addMethod(c, "volume", [](P* self, SEL) { return self->volume(); });
    objc::addMethod(c, "setVolume:", [](P* self, SEL, float v) { self->setVolume(v); });
}

MPMusicPlayerController* MPMusicPlayerController::iPodMusicPlayer() {
    // Made at the first call and never freed; every caller shares its queue, state and volume.
    static MPMusicPlayerController* player = new MPMusicPlayerController();
    return player;
}

namespace {
// Marks and timers use this same run-loop clock, so the position and the scheduled end agree.
double now() { return NSRunLoop::mainRunLoop()->now(); }
// In the seeking states the clock stands still, though cue() lets the sound run.
bool timeRuns(long state) { return state == MPMusicPlaybackStatePlaying; }
}  // namespace

void MPMusicPlayerController::setQueueWithQuery(MPMediaQuery* q) {
    setQueueWithItems(q ? q->items() : nullptr);
}

void MPMusicPlayerController::setQueueWithItems(NSArray* items) {
    // The item that plays goes on playing; the queue only decides what follows it.
    queue_ = NSArray::arrayWithArray(items);
}

void MPMusicPlayerController::setNowPlayingItem(MPMediaItem* item) {
    if (!item) {
        // Stopped while the item is still set, so the observer called from stop() can still see
        // which item it was.
        stop();
        nowPlaying_ = nullptr;
        return;
    }
    // The state is left as it is: a playing player goes straight on with the new item, a paused
    // one stays paused at its start.
    nowPlaying_ = item;
    elapsedAtMark_ = 0;
    markTime_ = now();
    cue();
    scheduleEnd();
    if (observer_) observer_(state_);
}

void MPMusicPlayerController::play() {
    if (!nowPlaying_) {
        // With nothing chosen, the queue's first item is taken; an empty queue leaves the player
        // as it was.
        nowPlaying_ = queue_ ? dynamic_cast<MPMediaItem*>(queue_->firstObject()) : nullptr;
        elapsedAtMark_ = 0;
        if (!nowPlaying_) return;
    }
    if (state_ == MPMusicPlaybackStatePlaying) return;
    // Time spent paused must not count, so the mark moves to now while elapsedAtMark_ keeps the
    // position to resume from.
    markTime_ = now();
    changeState(MPMusicPlaybackStatePlaying);
    cue();
    scheduleEnd();
}

void MPMusicPlayerController::pause() {
    if (!nowPlaying_ || state_ == MPMusicPlaybackStatePaused) return;
    // Read before the state changes, because the clock's share is added only while playing: 10 s
    // stored at mark 100 and paused at 105 stores 15 s.
    elapsedAtMark_ = currentPlaybackTime();
    markTime_ = now();
    changeState(MPMusicPlaybackStatePaused);
    cue();
    scheduleEnd();
}

// Rewinds but keeps the item, so play() starts the same one again. cue() unloads the file, which
// makes that play() load it anew.
void MPMusicPlayerController::stop() {
    elapsedAtMark_ = 0;
    markTime_ = now();
    changeState(MPMusicPlaybackStateStopped);
    cue();
    scheduleEnd();
}

void MPMusicPlayerController::setPlaybackState(long s) {
    if (s < MPMusicPlaybackStateStopped || s > MPMusicPlaybackStateSeekingBackward) return;
    // Unlike stop(), this keeps the position even when the new state is stopped; the next play()
    // reloads the file and seeks there.
    elapsedAtMark_ = currentPlaybackTime();
    markTime_ = now();
    changeState(s);
    cue();
    scheduleEnd();
}

// The observer hears of every call, even one that sets the same state, and before the caller has
// cued the output or rescheduled the end.
void MPMusicPlayerController::changeState(long s) {
    state_ = s;
    if (observer_) observer_(s);
}

double MPMusicPlayerController::currentPlaybackTime() const {
    if (!nowPlaying_) return 0;
    double t = elapsedAtMark_;
    if (soundLeads())
        t = output_->position();
    else if (timeRuns(state_))
        t += now() - markTime_;
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires. An item
    // without a duration stays at 0.
    return std::clamp(t, 0.0, std::max(0.0, nowPlaying_->duration));
}

void MPMusicPlayerController::setCurrentPlaybackTime(double t) {
    if (!nowPlaying_ || !std::isfinite(t)) return;
    elapsedAtMark_ = std::clamp(t, 0.0, std::max(0.0, nowPlaying_->duration));
    markTime_ = now();
    // Past the end of a file that ended before its item, the clock keeps the time.
    if (audible() && !loaded_.empty() && !(fileEnded_ && elapsedAtMark_ >= fileLength_)) {
        // Seeking back into a file that has ended makes it count as running again, so its position
        // can lead once more. For a 3 s file in a 180 s item, 1 s seeks the output while 60 s
        // leaves it silent.
        output_->seek(elapsedAtMark_);
        fileEnded_ = false;
    }
    // The end has moved with the position, so the old timer no longer fits.
    scheduleEnd();
}

void MPMusicPlayerController::skipToNextItem() {
    if (!nowPlaying_) return;
    // An item outside the queue has no successor, so skipping from it stops the player.
    unsigned long i = queue_ ? queue_->indexOfObject(nowPlaying_) : NSNotFound;
    auto* next = (i == NSNotFound) ? nullptr : dynamic_cast<MPMediaItem*>(queue_->objectAtIndex(i + 1));
    if (!next) {
        // After the last item the player stops, rewound to the start of its queue.
        nowPlaying_ = nullptr;
        // The item is cleared beforehand, so the observer already finds nothing playing and the
        // next play() takes the queue's first item.
        stop();
        return;
    }
    nowPlaying_ = next;
    elapsedAtMark_ = 0;
    markTime_ = now();
    cue();
    scheduleEnd();
    if (observer_) observer_(state_);
}

void MPMusicPlayerController::skipToPreviousItem() {
    if (!nowPlaying_) return;
    unsigned long i = queue_ ? queue_->indexOfObject(nowPlaying_) : NSNotFound;
    // The first item, or one outside the queue, has nothing before it and simply starts over.
    if (i != NSNotFound && i > 0) nowPlaying_ = dynamic_cast<MPMediaItem*>(queue_->objectAtIndex(i - 1));
    elapsedAtMark_ = 0;
    markTime_ = now();
    loaded_.clear();  // the same item again starts from its beginning
    cue();
    scheduleEnd();
    if (observer_) observer_(state_);
}

void MPMusicPlayerController::scheduleEnd() {
    auto* loop = NSRunLoop::mainRunLoop();
    // At most one end timer is pending; a leftover one could cut the next item short.
    if (endToken_) loop->cancel(endToken_);
    endToken_ = 0;
    if (!nowPlaying_ || !timeRuns(state_) || soundLeads())
        return;  // then the file's end comes from the output
    // A 200 s item at 15 s gets a timer of 185 s.
    double left = std::max(0.0, nowPlaying_->duration - currentPlaybackTime());
    endToken_ = loop->performAfter(left, [this] {
        // The timer is spent, so its token is forgotten before scheduleEnd() could try to cancel
        // it.
        endToken_ = 0;
        advanceToTime();
    });
}

void MPMusicPlayerController::advanceToTime() {
    if (!nowPlaying_ || !timeRuns(state_)) return;
    // A rounding hair short of the end is the end, or the call would chase itself.
    if (currentPlaybackTime() < nowPlaying_->duration - 1e-6) {
        // The timer came early for the present position, so it is set again for what is left.
        scheduleEnd();
        return;
    }
    skipToNextItem();
}

void MPMusicPlayerController::setVolume(float level) {
    if (!std::isfinite(level)) return;
    // Kept even without an output; setAudioOutput() hands the level to the next one.
    volume_ = std::clamp(level, 0.0f, 1.0f);
    if (output_) output_->setVolume(volume_);
}

// Tells whether there is a file to sound and somewhere to send it, whatever the playback state.
bool MPMusicPlayerController::audible() const { return output_ && nowPlaying_ && !nowPlaying_->file.empty(); }

// While this holds, the output's position is the player's time and no end timer runs. Once the
// file ends or is unloaded, the run-loop clock takes over from the last mark.
bool MPMusicPlayerController::soundLeads() const {
    return leads_ && audible() && !loaded_.empty() && !fileEnded_;
}

void MPMusicPlayerController::setAudioOutput(mediaplayer::AudioOutput* output, bool leads) {
    // The outgoing output is still called here, so it must stay alive until it has been replaced.
    // Passing null detaches it and ends the polling.
    if (output_) output_->stop();
    if (pumpToken_) NSRunLoop::mainRunLoop()->cancel(pumpToken_);
    pumpToken_ = 0;
    output_ = output;
    leads_ = leads;
    // Forgotten so that cue() loads the current file into the new output, which has not been given
    // it.
    loaded_.clear();
    if (!output_) return;
    output_->setVolume(volume_);
    cue();
    pumpAudio();
}

// Brings the output in line with the item and state. A file already loaded is not loaded again, so
// pausing and resuming keep its place; a stopped player or an item without a file leaves nothing
// loaded.
void MPMusicPlayerController::cue() {
    if (!output_) return;
    const bool runs = state_ == MPMusicPlaybackStatePlaying || state_ == MPMusicPlaybackStateSeekingForward ||
                      state_ == MPMusicPlaybackStateSeekingBackward;
    if (!audible() || state_ == MPMusicPlaybackStateStopped) {
        if (!loaded_.empty()) output_->stop();
        loaded_.clear();
        return;
    }
    if (loaded_ != nowPlaying_->file) {
        loaded_ = nowPlaying_->file;
        fileEnded_ = false;
        output_->load(loaded_);
        // A fresh load stands at the file's start, so a stored position has to be sought once.
        if (elapsedAtMark_ > 0) output_->seek(elapsedAtMark_);
    }
    if (runs)
        output_->play();
    else
        output_->pause();
}

void MPMusicPlayerController::pumpAudio() {
    // Rescheduled before the events are handled, so the early return below does not end the
    // polling.
    pumpToken_ = NSRunLoop::mainRunLoop()->performAfter(0.02, [this] { pumpAudio(); });
    for (const auto& e : output_->events()) {
        if (e.file != loaded_) continue;  // news of a file the player has left already
        if (e.kind == mediaplayer::AudioOutput::Event::Kind::Failed)
            NSLog("MediaPlayer: %@ cannot be played: %@", NSString::with(e.file), NSString::with(e.why));
        // A file much shorter than its item (a demo song's chime), or any file while the clock
        // leads: the clock goes on to the item's end, in silence.
        const double at = currentPlaybackTime();
        const bool failed = e.kind == mediaplayer::AudioOutput::Event::Kind::Failed;
        if (!leads_ || (!failed && at < nowPlaying_->duration - kShorterFile)) {
            // Stores the output's time before fileEnded_ is set, since from then on soundLeads()
            // is false and the clock counts on from this mark. A 3 s file in a much longer item
            // leaves the player at 3 s, and scheduleEnd() now sets a timer for the rest.
            elapsedAtMark_ = fileLength_ = at;
            markTime_ = now();
            fileEnded_ = true;
            scheduleEnd();
            continue;
        }
        // Cleared so that cue() loads the next item even if it uses the same file.
        loaded_.clear();
        skipToNextItem();
        // The player has moved on, so the rest of this batch is dropped.
        return;
    }
    // Following the clock, the sound is put back where the clock is when it falls behind or
    // runs ahead (a slow frame holds the clock back).
    if (!leads_ && audible() && !loaded_.empty() && !fileEnded_ && timeRuns(state_) &&
        std::abs(output_->position() - currentPlaybackTime()) > kMaxDrift)
        output_->seek(currentPlaybackTime());
}

namespace {
// The framework's classes are there by name as soon as it is loaded, as on the phone.
const bool registered = [] {
    // The constant is there only to run these calls during static initialisation, before main.
    MPMediaItemArtwork::class_();
    MPMediaItem::class_();
    MPMediaQuery::class_();
    MPMusicPlayerController::class_();
    return true;
}();
}  // namespace
