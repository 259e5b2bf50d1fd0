// An animated GIF of a run: frames added as they are drawn, written once at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render {
class Frame;
}

namespace sim {

class GifRecorder {
public:
    // Frames are shrunk by `shrink` (2 turns a Retina picture into one pixel a point).
    explicit GifRecorder(int shrink = 2) : shrink_(shrink < 1 ? 1 : shrink) {}
    // Adds a frame shown for `seconds`; a frame equal to the last one lengthens it instead.
    void add(const render::Frame& f, double seconds);
    size_t frames() const { return frames_.size(); }
    // NO and a reason when the file cannot be written.
    bool write(const std::string& path, std::string* error) const;

private:
    struct Picture {
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        double seconds = 0;
    };
    int shrink_;
    std::vector<Picture> frames_;
};

}  // namespace sim
