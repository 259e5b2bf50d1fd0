// The window's sound: GStreamer's playbin decodes the library's files (MP3, AAC, Vorbis,
// Opus, FLAC, WAV, whatever plug-ins are installed) and plays them into the desktop's audio
// server, or into a null sink that keeps the audio clock running where there is none.
// GStreamer runs on a thread of its own, which takes the main thread's requests from a queue
// and hands back the position and what happened; the main thread never waits on it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/mediaplayer/AudioOutput.h"

namespace audio {

struct GstOptions {
    bool nullSink = false;  // no audio device even where there is one (tests, benchmarks)
    bool unpaced =
        false;  // the null sink takes buffers as fast as they are decoded (long spans in benchmarks)
    // Said once when the null sink is taken because no device answered.
    std::function<void(const std::string& line)> say;
};

class GstOutput : public mediaplayer::AudioOutput {
public:
    // None, with the reason, when GStreamer cannot start.
    static std::unique_ptr<GstOutput> create(const GstOptions& o, std::string* why);
    ~GstOutput() override;

    void load(const std::string& hostPath) override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(double seconds) override;
    void setVolume(double level) override;
    double position() const override;
    std::vector<Event> events() override;

    // Measured on the audio thread: from the last play request to its first buffer at the
    // sink, and from the last seek request to the pipeline settled at the new place (seconds;
    // negative until there is one).
    double startLatency() const;
    double seekLatency() const;
    bool intoNullSink() const;  // decided once the audio thread has chosen its sink

    struct Impl;

private:
    explicit GstOutput(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace audio
