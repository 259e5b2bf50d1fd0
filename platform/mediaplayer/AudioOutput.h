// Where the system player's sound goes. Scripts and tests have none: the player keeps the
// run loop's clock and makes no sound. The window gives it a real one (decoding and output
// on threads of their own), whose clock the player then answers from. Every call here is
// made on the main thread and returns at once; nothing waits on the audio.
#pragma once

#include <string>
#include <vector>

namespace mediaplayer {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    struct Event {
        enum class Kind { Ended, Failed } kind = Kind::Ended;
        std::string file;  // the file it concerns
        std::string why;   // Failed: the decoder's reason
    };

    // Another file, paused at its start (a host path).
    virtual void load(const std::string& hostPath) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;  // nothing loaded any more
    virtual void seek(double seconds) = 0;
    virtual void setVolume(double level) = 0;  // 0 to 1
    // Seconds into the loaded file by the audio clock.
    virtual double position() const = 0;
    // What happened since the last call: a file that played to its end, or could not play.
    virtual std::vector<Event> events() = 0;
};

}  // namespace mediaplayer
