#include "device/sim/Recorder.h"

#include <stdio.h>

#include <algorithm>

#include "device/sim/Script.h"

namespace sim {

// Made new beside the path, so that no link planted there or at the path is written through,
// and put in place at once: the script is there as the session goes, a whole line at a time.
Recorder::Recorder(const std::string& path) : file_(device::TemporaryFile::beside(path)) {
    if (!file_) return;
    const device::Folder& folder = file_->folder();
    ok_ = renameat(folder.fd(), file_->name().c_str(), folder.fd(), file_->targetName().c_str()) == 0;
    if (ok_) file_->release();
    put("# recorded by melodeck-sim window; replay it with: melodeck-sim run FILE\n");
}

Recorder::~Recorder() { close(); }

void Recorder::put(const std::string& text) { ok_ = ok_ && file_->write(text); }

void Recorder::line(const std::string& text, double at) {
    waitUntil(at);
    put(text + "\n");
}

void Recorder::waitUntil(double now) {
    // Each wait within a script's bound, written to read back as the same number: replayed
    // from the same instant, it ends at the same instant.
    while (now > last_) {
        double to = std::min(now, last_ + kMaxWaitSeconds / 2);
        put("wait " + scriptNumber(to - last_) + "\n");
        last_ = to;
    }
}

bool Recorder::close() {
    if (!file_) return false;
    bool whole = file_->finish() && ok_;
    file_.reset();
    ok_ = false;
    return whole;
}

}  // namespace sim
