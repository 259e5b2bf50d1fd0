// The media framework: the device's music library, its items and queries, and the system
// music player (one per process), whose playback time advances on the run loop's clock.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/mediaplayer/AudioOutput.h"
#include "platform/uikit/UIKit.h"

// Property names answered by MPMediaItem valueForProperty:.
extern NSString* const MPMediaItemPropertyTitle;
extern NSString* const MPMediaItemPropertyArtist;
extern NSString* const MPMediaItemPropertyAlbumTitle;
extern NSString* const MPMediaItemPropertyArtwork;
extern NSString* const MPMediaItemPropertyIsCloudItem;
extern NSString* const MPMediaItemPropertyPlaybackDuration;
extern NSString* const MPMediaItemPropertyAssetURL;

class MPMediaItemArtwork : public NSObject {
    OBJC_CLASS(MPMediaItemArtwork, NSObject)
public:
    MPMediaItemArtwork() = default;
    explicit MPMediaItemArtwork(std::string devicePath) : path_(std::move(devicePath)) {}
    // The picture drawn at a size in points; nil when the image file cannot be read.
    UIImage* imageWithSize(CGSize size) const;
    const std::string& devicePath() const { return path_; }

private:
    std::string path_;
};

class MPMediaItem : public NSObject {
    OBJC_CLASS(MPMediaItem, NSObject)
public:
    MPMediaItem() = default;
    // nil for an absent title, artist, album, artwork or file; IsCloudItem is a boolean
    // NSNumber; AssetURL a "file://" NSURL.
    id valueForProperty(NSString* property) const;
    id valueForProperty(const char* property) const { return valueForProperty(NSSTR(property)); }
    std::string description() const override;

    // The item holds its values, so they outlive what they were read from.
    Strong<NSString> title;
    Strong<NSString> artist;
    Strong<NSString> album;
    Strong<MPMediaItemArtwork> artwork;
    double duration = 0;  // seconds
    bool cloud = false;
    std::string file;  // the host path of its audio file; "" for none
};

// A query without filters: every item of the device's library, in the library's order.
class MPMediaQuery : public NSObject {
    OBJC_CLASS(MPMediaQuery, NSObject)
public:
    MPMediaQuery() = default;
    static MPMediaQuery* songsQuery() { return objc::autoreleased(new MPMediaQuery()); }
    NSArray* items() const;
};

// The device's library: "/var/mobile/Media/iTunes_Control/Library.plist" under the device
// root, a property list {"items": [{"title", "artist", "album", "duration", "cloud",
// "artwork" (relative to the library file), "file" (the audio: a host path, or relative to
// the library file)}, ...]}. Read once per process, on first use.
namespace medialibrary {
constexpr const char* kLibraryPath = "/var/mobile/Media/iTunes_Control/Library.plist";
NSArray*
allItems();     // the items, in order; empty when there is no library (read again for another device root)
void reload();  // forget what was read (tests and the simulator)
// The library file as it is now, read within a library's bounds, larger than other property
// lists' (a library grows with the songs a person has): its items, and the artwork files they
// name relative to it, each once. Nothing when it is missing, too large or has no "items" list.
struct File {
    Strong<NSArray> items;
    std::vector<std::string> relativeArtwork;
};
std::optional<File> readLibraryFile();
void useItems(NSArray* items);  // what readLibraryFile gave for the file in its place now
}  // namespace medialibrary

enum MPMusicPlaybackState : long {
    MPMusicPlaybackStateStopped = 0,
    MPMusicPlaybackStatePlaying = 1,
    MPMusicPlaybackStatePaused = 2,
    MPMusicPlaybackStateInterrupted = 3,
    MPMusicPlaybackStateSeekingForward = 4,
    MPMusicPlaybackStateSeekingBackward = 5,
};

class MPMusicPlayerController : public NSObject {
    OBJC_CLASS(MPMusicPlayerController, NSObject)
public:
    MPMusicPlayerController() = default;
    static MPMusicPlayerController* iPodMusicPlayer();  // one per process
    void setQueueWithQuery(MPMediaQuery* q);
    void setQueueWithItems(NSArray* items);
    void setNowPlayingItem(MPMediaItem* item);  // moves to the item, keeps the state
    MPMediaItem* nowPlayingItem() const { return nowPlaying_; }
    void prepareToPlay() {}
    void play();
    void pause();
    void stop();
    void skipToNextItem();
    void skipToPreviousItem();
    long playbackState() const { return state_; }
    void setPlaybackState(long s);  // the host's way to interrupt or seek
    double currentPlaybackTime() const;
    void setCurrentPlaybackTime(double t);
    NSArray* queue() const { return queue_; }
    // Called after every change of the playback state (the home screen keeps its media
    // controller in step through it, as the phone's does through notifications).
    void setStateObserver(std::function<void(long state)> fn) { observer_ = std::move(fn); }
    float volume() const { return volume_; }
    void setVolume(float level);  // 0 to 1

    // The sound: none by default (the run loop's clock alone); with one, an item that has a
    // file plays through it. When the sound leads, the player answers its time from it and the
    // end of the file moves on as the queue says; else the run loop's clock keeps the time,
    // as without sound, and the sound follows it (so that a recorded session replays exactly).
    // The caller keeps the output alive until it sets none again.
    void setAudioOutput(mediaplayer::AudioOutput* output, bool leads = true);
    static constexpr double kMaxDrift = 0.25;    // seconds the following sound may stray
    static constexpr double kShorterFile = 1.0;  // seconds a file may end before its item

private:
    void advanceToTime();  // catches playback up with the clock: track ends move on
    void scheduleEnd();
    bool audible() const;     // the item that plays sounds through the output
    bool soundLeads() const;  // and its time is the output's
    void cue();               // the output follows the item and the state
    void pumpAudio();         // the output's news, on the main run loop
    mediaplayer::AudioOutput* output_ = nullptr;
    bool leads_ = true, fileEnded_ = false;
    double fileLength_ = 0;  // where the file ended, once it has
    std::string loaded_;     // the file the output holds
    uint64_t pumpToken_ = 0;
    float volume_ = 1;
    Strong<NSArray> queue_;
    Strong<MPMediaItem> nowPlaying_;
    long state_ = MPMusicPlaybackStateStopped;
    double elapsedAtMark_ = 0, markTime_ = 0;
    uint64_t endToken_ = 0;
    std::function<void(long)> observer_;
    void changeState(long s);
};
