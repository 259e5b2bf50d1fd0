// A window session written down as a script: each line as it ran, the time before it as a
// wait, so that a replay reaches the same instants.
#pragma once

#include <optional>
#include <string>

#include "platform/device/TemporaryFile.h"

namespace sim {

class Recorder {
public:
    // The script is made new beside `path` (never through a link found there or at `path`),
    // put at `path` at once and written as the session goes, a whole line at a time.
    explicit Recorder(const std::string& path);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    bool ok() const { return ok_; }  // every line so far is written
    void line(const std::string& text, double at);
    void ranTo(double now) { last_ = now; }
    void waitUntil(double now);
    // Ends the script on the disk; false when a line of it could not be written.
    bool close();

private:
    void put(const std::string& text);
    std::optional<device::TemporaryFile> file_;
    bool ok_ = false;
    double last_ = 0;
};

}  // namespace sim
