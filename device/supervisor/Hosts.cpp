#include "device/supervisor/Hosts.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>

#include "device/supervisor/Screens.h"
#include "device/supervisor/Supervisor.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/runtime/objc.h"

namespace hosts {
namespace {

bool writeAll(int fd, const char* p, size_t n) {
    while (n) {
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);  // a host that is gone is an answer, not a signal
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

volatile sig_atomic_t endingSignal = 0;
void onEndingSignal(int s) { endingSignal = s; }

bool readAll(int fd, char* p, size_t n) {
    while (n) {
        ssize_t r = read(fd, p, n);
        if (r < 0 && errno == EINTR) {
            throwIfInterrupted();
            continue;
        }
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

std::string_view verbOf(std::string_view m) { return m.substr(0, m.find(' ')); }
std::string_view restOf(std::string_view m) {
    size_t sp = m.find(' ');
    return sp == std::string_view::npos ? std::string_view() : m.substr(sp + 1);
}

// A clock value goes as its 8 bytes (both ends are processes of one machine): exact both
// ways, nothing to print or parse at every step, and short enough for a message to need no
// allocation (infinity, no next due time, included).
std::string timeText(double t) { return std::string(reinterpret_cast<const char*>(&t), sizeof t); }

double timeOf(std::string_view bytes) {
    double t = 0;
    if (bytes.size() == sizeof t) std::memcpy(&t, bytes.data(), sizeof t);
    return t;
}

}  // namespace

DumpAsk parseDump(const std::string& rest) {
    DumpAsk ask;
    std::istringstream in(rest);
    for (std::string n; in >> n;) {
        if (n == "--presentation" && ask.names.empty())
            ask.presentation = true;
        else
            ask.names.push_back(n);
    }
    return ask;
}

bool send(int fd, const std::string& message) {
    uint32_t n = uint32_t(message.size());
    char shortOne[64];  // a step and its answer go in one write
    if (message.size() <= sizeof shortOne - sizeof n) {
        std::memcpy(shortOne, &n, sizeof n);
        std::copy(message.begin(), message.end(), shortOne + sizeof n);
        return writeAll(fd, shortOne, sizeof n + message.size());
    }
    return writeAll(fd, reinterpret_cast<const char*>(&n), sizeof n) &&
           writeAll(fd, message.data(), message.size());
}

std::optional<std::string> receive(int fd) {
    uint32_t n = 0;
    if (!readAll(fd, reinterpret_cast<char*>(&n), sizeof n)) return std::nullopt;
    std::string m(n, '\0');
    if (!readAll(fd, m.data(), n)) return std::nullopt;
    return m;
}

// ---- the host's end ----------------------------------------------------------------

Served::Served(int fd, double clockStart) : fd_(fd) { NSRunLoop::mainRunLoop()->advanceTo(clockStart); }

std::string Served::step(const std::string& request) {
    NSRunLoop* loop = NSRunLoop::mainRunLoop();
    loop->advanceTo(timeOf(restOf(request)));
    return "next " + timeText(loop->nextDueTime());
}

std::string Served::answerOf(const std::string& request,
                             const std::function<std::string(const std::string&)>& handle) {
    // A request is an event: what it hands out for a moment goes when it is answered.
    objc::AutoreleasePool pool;
    std::string_view verb = verbOf(request);
    if (verb == "step") return step(request);
    if (verb == "frame") return screenMessage(timeOf(restOf(request)));
    return handle ? handle(request) : "error busy passing time";
}

void Served::serve(const std::function<std::string(const std::string&)>& handle) {
    while (auto m = receive(fd_)) {
        if (verbOf(*m) == "quit") return;
        if (!send(fd_, answerOf(*m, handle))) return;
    }
}

void Served::passTime(double seconds) {
    if (!send(fd_, "time " + timeText(seconds))) _exit(0);  // the master is gone
    while (auto m = receive(fd_)) {
        if (*m == "done") return;
        if (verbOf(*m) == "quit") break;
        if (!send(fd_, answerOf(*m, nullptr))) break;
    }
    _exit(0);
}

// ---- the master's end --------------------------------------------------------------

std::string describeStatus(int status) {
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    return "status " + std::to_string(status);
}

Interrupted::Interrupted(int s)
    : std::runtime_error(std::string("interrupted by ") + sigabbrev_np(s)), signal(s) {}

void endOnSignals() {
    struct sigaction sa {};
    sa.sa_handler = onEndingSignal;  // no SA_RESTART: a wait ends with EINTR
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &sa, nullptr);
}

void throwIfInterrupted() {
    if (int s = endingSignal) throw Interrupted(s);
}

HostProcess::HostProcess(std::string name, std::vector<std::string> argv) : name_(std::move(name)) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        throw std::runtime_error("cannot make a channel for " + name_);
    fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(fds[1], kChannelFd);  // dup2 clears close-on-exec for the copy
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    fd_ = fds[0];
    if (pid_ < 0) throw std::runtime_error("cannot start " + name_);
}

HostProcess::~HostProcess() {
    if (fd_ >= 0) {
        send(fd_, "quit");
        close(fd_);
    }
    if (pid_ > 0) supervisor::stopProcess(pid_, 2);
}

void HostProcess::ended() {
    int status = 0;
    std::string how = "it closed its channel";
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) how = describeStatus(status);
    std::string what = name_ + " (pid " + std::to_string(pid_) + ") ended: " + how;
    pid_ = -1;
    throw HostEnded(what);
}

std::string HostProcess::request(const std::string& message) {
    if (pid_ <= 0 || !send(fd_, message)) ended();
    for (;;) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {idleFd, POLLIN, 0}};
        int n = poll(p, idleFd >= 0 ? 2 : 1, -1);
        if (n < 0 && errno == EINTR) {
            throwIfInterrupted();
            continue;
        }
        if (idleFd >= 0 && (p[1].revents & POLLIN) && idle) idle();
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        auto answer = receive(fd_);
        if (!answer) ended();
        if (verbOf(*answer) != "time") return *answer;
        if (passTime) passTime(timeOf(restOf(*answer)));
        if (!send(fd_, "done")) ended();
    }
}

render::Frame HostProcess::frame(double scale) {
    return frameFromMessage(request(scale > 0 ? "frame " + timeText(scale) : "frame"));
}

double HostProcess::step(double masterTime) {
    return timeOf(restOf(request("step " + timeText(masterTime))));
}

}  // namespace hosts

namespace hosts {

Lockstep::Host& Lockstep::entryOf(const Clocked* h) {
    for (auto& e : hosts_)
        if (e.host == h) return e;
    constexpr double kNever = -std::numeric_limits<double>::infinity();
    return hosts_.emplace_back(Host{h, now_, kNever});  // unknown: step it now to learn
}

void Lockstep::advance(double seconds, const std::vector<Clocked*>& hosts) {
    const double end = now_ + std::max(0.0, seconds);
    std::vector<double> next(hosts.size());  // each host's next due time, read once a step
    for (;;) {
        throwIfInterrupted();  // a long passing of time ends at a signal, between steps
        for (size_t i = 0; i < hosts.size(); ++i) next[i] = entryOf(hosts[i]).next;
        // The first host due earliest, before the end.
        size_t first = hosts.size();
        double t = end;
        for (size_t i = 0; i < hosts.size(); ++i)
            if (next[i] < t) {
                t = next[i];
                first = i;
            }
        if (first == hosts.size()) break;
        t = std::max(t, now_);
        // It runs on up to the next due time of another host; when a host ahead of it in
        // order is due then, just short of it, so that that host runs first.
        double bound = end;
        bool aheadDue = false;
        for (size_t i = 0; i < hosts.size(); ++i) {
            if (i == first) continue;
            if (next[i] < bound) {
                bound = next[i];
                aheadDue = i < first;
            } else if (next[i] == bound && i < first) {
                aheadDue = true;
            }
        }
        const double to =
            std::max(aheadDue ? std::nextafter(bound, -std::numeric_limits<double>::infinity()) : bound, t);
        // Found again after the step: a step may pass time for the hosts in turn.
        const double due = hosts[first]->step(to);
        Host& e = entryOf(hosts[first]);
        e.next = due;
        e.at = to;
        now_ = t;
    }
    // Every host at the end, in order, but for one there already with nothing due at it.
    for (Clocked* h : hosts) {
        if (const Host& e = entryOf(h); e.at == end && e.next > end) continue;
        const double due = h->step(end);
        Host& e = entryOf(h);
        e.next = due;
        e.at = end;
    }
    now_ = end;
}

void Lockstep::forget(const Clocked* h) {
    std::erase_if(hosts_, [h](const Host& e) { return e.host == h; });
}

}  // namespace hosts
