// Building the device's music library from a real folder of audio files: tags, durations
// and embedded cover art (written out beside the library: a JPEG or PNG as it came, any
// other picture, or one over 600 pixels a side, as a PNG).
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace springboard {

struct ScanEvent {
    enum class Kind { Progress, Skipped } kind = Kind::Progress;
    size_t done = 0, total = 0;  // audio files looked at so far, and in all
    std::string file;            // the file just looked at
    std::string reason;          // why it was skipped
};

struct ScanResult {
    bool ok = false;    // the library file was written
    std::string error;  // why not
    size_t added = 0;
    size_t unchanged = 0;  // of those added: files as the last scan found them, not read again
    std::vector<std::pair<std::string, std::string>> skipped;  // file, reason
};

// Audio files (by extension) under `folder`, in path order, become the items of the
// library file at the host path `libraryPath`; artwork goes to its "Artwork" folder. A file
// that cannot be read is skipped and reported, never fatal. A file the last scan into the
// same library read, and that is the same file still (by its identity, kept in a record
// beside the library), keeps its entry without being read; what has not changed is not
// written again.
ScanResult scanFolder(const std::string& folder, const std::string& libraryPath,
                      const std::function<void(const ScanEvent&)>& progress = {});

// How a command-line scan shows itself on standard error: on a terminal one bar line redrawn
// in place, elsewhere a line per file; a skipped file always gets a line of its own, led by
// `prefix`.
class ScanProgress {
public:
    ScanProgress(std::ostream& out, bool terminal, std::string prefix);
    void operator()(const ScanEvent& e);
    void finish();  // ends the bar's line

private:
    std::ostream& out_;
    bool terminal_, drawn_ = false;
    std::string prefix_;
};

}  // namespace springboard
