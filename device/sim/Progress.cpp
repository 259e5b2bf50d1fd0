/*
 * Redraws a single status line in place by returning to its start and erasing it before each
 * write, and remembers whether one stands so that clearing prints nothing otherwise.
 */
#include "device/sim/Progress.h"

#include <cstdio>

namespace sim {

namespace {
constexpr size_t kWidth = 70;  // a line of a narrow terminal
}  // namespace

void Progress::draw(const std::string& line) {
    if (!terminal_) return;
    // A line of 80 bytes keeps its first 67 and gains three dots, 70 in all.
    std::string shown = line.size() > kWidth ? line.substr(0, kWidth - 3) + "..." : line;
    out_ << "\r\033[K" << shown << std::flush;
    drawn_ = true;
}

void Progress::step(size_t done, size_t total, const std::string& what) {
    step_ = "[" + std::to_string(done) + "/" + std::to_string(total) + "] ";
    draw(step_ + what);
}

void Progress::wait(double done, double total) {
    char text[64];
    snprintf(text, sizeof text, "wait: %.0f of %.0f s (simulated)", done, total);
    draw(step_ + text);
}

void Progress::clear() {
    if (drawn_) out_ << "\r\033[K" << std::flush;
    drawn_ = false;
}

}  // namespace sim
