// What a long run shows on a terminal while it works: the step of the tour it is at, the
// simulated time of a long wait, one line redrawn in place. Off a terminal it shows nothing,
// so that logs and pipes get only what the run says.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace sim {

class Progress {
public:
    Progress(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}
    ~Progress() { clear(); }
    bool shown() const { return terminal_; }
    void step(size_t done, size_t total, const std::string& what);  // "[12/80] tap row:..."
    void wait(double done, double total);                           // "wait: 12 of 30 s"
    void clear();                                                   // the line goes

private:
    void draw(const std::string& line);
    std::ostream& out_;
    bool terminal_;
    bool drawn_ = false;
    std::string step_;  // the step a wait belongs to
};

}  // namespace sim
