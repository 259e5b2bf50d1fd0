// The home screen's media controller: answers for whatever plays, the system music player
// or another application playing a track of its own.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mediaplayer/MediaPlayer.h"

class SBMediaController : public NSObject {
    OBJC_CLASS(SBMediaController, NSObject)
public:
    static SBMediaController* shared();

    // Another application's playback (a track that is not in the library).
    void otherAppPlay(const std::string& title, const std::string& artist, const std::string& album,
                      double seconds, const std::string& artworkDevicePath);
    void otherAppStop();
    void otherAppSeek(double seconds);  // within the track; its end moves with it
    bool otherAppActive() const { return other_.active; }
    bool otherAppPlaying() const { return other_.active && other_.playing; }

    bool isPlaying() const;
    bool togglePlayPause();
    double trackElapsedTime() const;
    double trackDuration() const;
    UIImage* artwork() const;
    NSString* nowPlayingTitle() const;
    NSString* nowPlayingArtist() const;
    NSString* nowPlayingAlbum() const;

    // Keeps in step with the system player: when it starts, the other app is interrupted.
    void attachToSystemPlayer();

private:
    struct Other {
        bool active = false, playing = false;
        Strong<NSString> title, artist, album;
        std::string artwork;
        double duration = 0, elapsedAtMark = 0, markTime = 0;
        uint64_t endToken = 0;
    } other_;
    double otherElapsed() const;
    void scheduleOtherEnd();
    bool systemPlaying() const;
};
