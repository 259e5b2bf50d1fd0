// The process protocol between the supervisor (the master of the clocks) and its host
// processes. Each host serves requests on a channel (fd 3 of the host): messages are
// length-prefixed texts; a time T is the 8 bytes of its 64-bit double, as the machine holds them.
//   master → host   "step T"      run the loop up to master time T; answers "next T2" (its
//                                 next due time, infinity when none)
//                   "exec LINE"   runs a script line; answers "ok" or "error WHY"
//                   "dump NAMES"  answers the JSON of those names; "--presentation"
//                                 first: views as they are on screen now
//                   "frame"       answers the host's screen (Screens.h); also while the
//                                 host waits for time to pass
//                   "quit"        the host ends
//   host → master   "time S"      (inside a request) asks for S seconds to pass for every
//                                 host; the master steps all of them, this one included,
//                                 and answers "done"
// A host started at master time T0 gets "--clock T0": its loop starts there.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/render/Render.h"

namespace hosts {

constexpr int kChannelFd = 3;

bool send(int fd, const std::string& message);
std::optional<std::string> receive(int fd);  // nothing once the other end is gone

// What a "dump" request asks for.
struct DumpAsk {
    std::vector<std::string> names;
    bool presentation = false;
};
DumpAsk parseDump(const std::string& rest);  // the request after "dump "

// ---- the host's end ----------------------------------------------------------------

class Served {
public:
    // Starts the loop of this process at `clockStart` (master time).
    Served(int fd, double clockStart);
    // Serves until "quit" or until the master is gone; `handle` answers everything but
    // "step" and "quit".
    void serve(const std::function<std::string(const std::string& request)>& handle);
    // Inside a request: `seconds` pass for every host, in lockstep.
    void passTime(double seconds);

private:
    std::string answerOf(const std::string& request,
                         const std::function<std::string(const std::string&)>& handle);
    std::string step(const std::string& request);
    int fd_;
};

// ---- the master's end --------------------------------------------------------------

// A host that ended while it was asked something: its name and what ended it.
class HostEnded : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the master of the clocks steps: runs its loop up to a master time and answers its
// next due time (infinity when none).
class Clocked {
public:
    virtual ~Clocked() = default;
    virtual double step(double masterTime) = 0;
};

class HostProcess : public Clocked {
public:
    // Starts `argv` with the channel on fd 3. `name` names it in errors ("the Settings app").
    HostProcess(std::string name, std::vector<std::string> argv);
    ~HostProcess();  // asks it to quit, then stops it
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    pid_t pid() const { return pid_; }
    const std::string& name() const { return name_; }

    // Sends a request and answers its answer. Meanwhile the host's "time" asks go to
    // `passTime`, and `idle` runs whenever `idleFd` is readable. Throws HostEnded naming the
    // host and its signal or status when it ends instead.
    std::string request(const std::string& message);
    double step(double masterTime) override;  // answers the host's next due time
    render::Frame frame(double scale = 0);    // its screen now (at the profile's scale, or this one)
    // Called by request() while it waits.
    std::function<void(double seconds)> passTime;
    int idleFd = -1;
    std::function<void()> idle;
    // Forgets the process without stopping it (it was stopped by someone else).
    void release() { pid_ = -1; }

private:
    [[noreturn]] void ended();
    std::string name_;
    pid_t pid_ = -1;
    int fd_ = -1;
};

// What ended a process, as a person reads it ("signal 11 (Segmentation fault)").
std::string describeStatus(int waitStatus);

// SIGINT, SIGTERM or SIGHUP asked the master to end. After endOnSignals(), each wait of the
// master for a host ends with this, so that what the run made is undone on the way out.
class Interrupted : public std::runtime_error {
public:
    explicit Interrupted(int signal);
    int signal;
};
void endOnSignals();
void throwIfInterrupted();

}  // namespace hosts

namespace hosts {

// The master of the hosts' clocks: what the hosts do in a passing of time happens in the
// order of its times, hosts due at the same time in their order, so that a file one writes
// at a time is read by the others from that time on, the same way every run. The host due
// first runs alone up to the next due time of any other, in one step: until then nothing
// another host does can reach it.
class Lockstep {
public:
    double now() const { return now_; }
    void advance(double seconds, const std::vector<Clocked*>& hosts);
    void forget(const Clocked* h);  // a host that is gone

private:
    struct Host {
        const Clocked* host;
        double next;  // its next due time
        double at;    // the master time it was last stepped to
    };
    Host& entryOf(const Clocked* h);
    double now_ = 0;
    std::vector<Host> hosts_;
};

}  // namespace hosts
