// The phone's player on the desktop's session bus, as an MPRIS player
// ("org.mpris.MediaPlayer2.melodeck"), so that media keys, the desktop's media widget and
// playerctl drive it. GDBus serves the bus on a thread of its own; what the desktop asks
// for comes back to the window as script lines (run and recorded like the mouse and keys),
// and the window tells it what plays.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace audio {

// What plays, as the home screen answers.
struct NowPlaying {
    long state = 0;  // the system player's playbackState
    bool hasItem = false;
    std::string title, artist, album, artUrl;
    double duration = 0, elapsed = 0;  // seconds
    bool operator==(const NowPlaying&) const = default;
};

// A request of the desktop's.
struct Request {
    enum class Kind { Play, Pause, PlayPause, Stop, Next, Previous, Seek, SetPosition, Volume } kind;
    double value = 0;          // Seek: seconds to move by; SetPosition: seconds; Volume: 0 to 1
    std::string trackId = {};  // SetPosition: the track it was meant for
};

// The script line that does what the desktop asked, given what plays ("" for nothing).
std::string scriptLine(const Request& r, const NowPlaying& now, const std::string& trackId);

class Mpris {
public:
    // None, with the reason, when there is no session bus.
    static std::unique_ptr<Mpris> start(std::string* why);
    ~Mpris();

    // The desktop's requests since the last call, as script lines, in order.
    std::vector<std::string> lines();
    // What plays now; what changed is signalled (PropertiesChanged, and Seeked for a jump).
    void publish(const NowPlaying& now, double volume);

    struct Impl;

private:
    explicit Mpris(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace audio
