// A folder of short tagged tone files, one in each format the player decodes, made with
// ffmpeg: what the playback tests, the session-bus test and the audio benchmark play.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace mdtest {

struct Tone {
    std::string file;  // the name in the folder; its order is the library's
    std::string title;
    const char* codec;  // ffmpeg's encoder
};

inline const std::vector<Tone>& toneFormats() {
    static const std::vector<Tone> all = {
        {"1 Wave.wav", "Wave", "pcm_s16le"},
        {"2 Flac.flac", "Flac", "flac"},
        {"3 Vorbis.ogg", "Vorbis", "libvorbis"},
        {"4 Opus.opus", "Opus", "libopus"},
        {"5 Aac.m4a", "Aac", "aac"},
        {"6 Mp3.mp3", "Mp3", "libmp3lame"},
    };
    return all;
}

// Writes every tone of `seconds` into `folder` (artist "Tone Maker", album "Test Tones"), each
// at its own pitch; throws with ffmpeg's words when one cannot be made.
inline void makeTones(const std::string& folder, double seconds,
                      const std::vector<Tone>& tones = toneFormats()) {
    int pitch = 330;
    for (const Tone& t : tones) {
        std::string cmd =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=" + std::to_string(pitch += 110) +
            ":duration=" + std::to_string(seconds) + " -ac 2 -c:a " + t.codec + " -metadata title='" +
            t.title + "' -metadata artist='Tone Maker' -metadata album='Test Tones' '" + folder + "/" +
            t.file + "' 2>&1";
        std::string out;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) throw std::runtime_error("cannot run ffmpeg");
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        if (pclose(p) != 0) throw std::runtime_error("ffmpeg could not make " + t.file + ": " + out);
    }
}

}  // namespace mdtest
