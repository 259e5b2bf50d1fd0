/*
 * Finds, stops and replaces the home-screen process of a device root, and takes the requests for
 * it on a local socket. The pid file is only a hint: liveHomeScreen() checks it against /proc
 * before answer() stops that process and calls the start callback. Requests gathers its listening
 * socket, a timer and the open connections in one epoll set, whose descriptor the owner polls.
 * After a successful listen(), serve() accepts, reads, rearms the timer and only then runs the
 * handler, because the handler may be slow.
 */
#include "device/supervisor/Supervisor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/device/DeviceRoot.h"
#include "platform/device/TemporaryFile.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/Shell.h"

namespace fs = std::filesystem;

namespace supervisor {
namespace {

// A process that has ended gives an empty string, not an error; the callers here read that as no
// root, a zombie or a wrong name.
std::string readProcFile(pid_t pid, const char* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> nulSeparated(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c) {
            cur += c;
        } else {
            out.push_back(cur);
            cur.clear();
        }
    }
    // Text without a closing NUL still yields its last piece. Empty pieces between NULs are kept,
    // so arguments hold their positions.
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// The device root a process runs on: its --device-root argument, else its environment's; a
// relative one as that process resolves it, from its own working folder.
std::string rootOf(pid_t pid) {
    std::string named;
    auto args = nulSeparated(readProcFile(pid, "cmdline"));
    for (size_t i = 0; i + 1 < args.size() && named.empty(); ++i)
        if (args[i] == "--device-root") named = args[i + 1];
    // The argument wins, as the environment is used only while no name is found; 21 is the length
    // of the prefix up to and including the equals sign.
    for (const auto& e : nulSeparated(readProcFile(pid, "environ")))
        if (named.empty() && e.rfind("MELODECK_DEVICE_ROOT=", 0) == 0) named = e.substr(21);
    if (named.empty()) return "";
    if (named[0] != '/') {
        std::error_code ec;
        fs::path cwd = fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec);
        if (ec) return "";
        named = (cwd / named).string();
    }
    return device::canonicalRoot(named);
}

bool isZombie(pid_t pid) {
    std::string stat = readProcFile(pid, "stat");
    // The process name stands in parentheses and may contain one itself, so the search runs from
    // the end. In "7 (x) Z 1" the last one is at index 4 and the state letter at 6. An unreadable
    // or cut-off stat counts as a zombie, that is, as not running.
    size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

}  // namespace

void nameThisProcess(const std::string& name) { prctl(PR_SET_NAME, name.c_str(), 0, 0, 0); }

void writePidFile(const std::string& devicePath) {
    std::string file = device::hostPath(devicePath);
    fs::create_directories(fs::path(file).parent_path());
    std::string why;
    if (!device::writeFileAtomically(file, std::to_string(getpid()) + "\n", device::root(), &why))
        throw std::runtime_error(why);
}

void removeOwnPidFile(const std::string& devicePath) {
    auto file = device::tryHostPath(devicePath);
    if (!file) return;
    std::ifstream in(*file);
    long pid = 0;
    // The file may already name a successor; removing it then would hide that process from
    // liveHomeScreen().
    if (in >> pid && pid == getpid()) {
        std::error_code ec;
        fs::remove(*file, ec);
    }
}

pid_t liveHomeScreen(const std::string& deviceRoot) {
    std::ifstream in(fs::path(deviceRoot) / fs::path(kHomeScreenPidFile).relative_path());
    long pid = 0;
    // Pids up to 1 are turned away before kill(), for which 0 and negative numbers mean whole
    // groups of processes and 1 is init. Signal 0 sends nothing and only tests whether the pid can
    // be signalled.
    if (!(in >> pid) || pid <= 1 || kill(pid_t(pid), 0) != 0 || isZombie(pid_t(pid))) return 0;
    std::string comm = readProcFile(pid_t(pid), "comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm != kHomeScreenProcessName) return 0;
    std::string root = rootOf(pid_t(pid));
    // Both sides are made canonical, so two spellings of one folder compare equal. A root that
    // cannot be found out never matches, and the process is left alone.
    if (root.empty() || root != device::canonicalRoot(deviceRoot)) return 0;
    return pid_t(pid);
}

bool stopProcess(pid_t pid, double graceSeconds) {
    auto gone = [pid] {
        int status = 0;
        // This reaps a child, so a later waitpid() for the same pid by the caller no longer finds
        // it.
        if (waitpid(pid, &status, WNOHANG) == pid) return true;  // our own child
        if (kill(pid, 0) != 0) return true;
        if (!isZombie(pid)) return false;
        waitpid(pid, &status, WNOHANG);  // it may have ended just now: reap it, if it is ours
        return true;
    };
    // A signal that cannot be sent mostly means the process has already ended, so there is no
    // grace period to wait for.
    if (kill(pid, SIGTERM) != 0) return gone();
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(graceSeconds);
    while (std::chrono::steady_clock::now() < end) {
        if (gone()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGKILL);
    // SIGKILL takes effect with a delay too: 500 rounds of 2 ms allow it about one second.
    for (int i = 0; i < 500 && !gone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return gone();
}

std::string answer(const std::string& request, const std::string& deviceRoot,
                   const std::function<pid_t()>& start) {
    if (request != shell::kRestartHomeScreen) return "error unknown request \"" + request + "\"";
    // The old process must be gone before the new one starts, or two would run on one root; if it
    // stays, start() is not called. With nothing running the pid is 0 and the stop is skipped.
    if (pid_t running = liveHomeScreen(deviceRoot); running && !stopProcess(running))
        return "error the home screen (pid " + std::to_string(running) + ") does not stop";
    pid_t fresh = start();
    return fresh > 0 ? "ok " + std::to_string(fresh) : "error the home screen does not start";
}

namespace {

double monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// The watch is level-triggered: the set stays readable until the descriptor is drained or closed,
// so input left over by one serve() call wakes the owner again.
void watch(int events, int fd) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = fd;
    epoll_ctl(events, EPOLL_CTL_ADD, fd, &e);
}

// Who holds the address, when binding it failed.
std::string holderOf(const std::string& address, const std::string& deviceRoot) {
    // Connecting is the way to learn the holder's user and pid. If that fails, the message falls
    // back to the plain bind error.
    int fd = shell::connectTo(address);
    auto peer = fd >= 0 ? shell::peerOf(fd) : std::nullopt;
    if (fd >= 0) close(fd);
    if (!peer)
        return "the supervisor's socket of " + deviceRoot + " cannot be taken: " + std::strerror(EADDRINUSE);
    const std::string pid = peer->pid ? " (pid " + std::to_string(peer->pid) + ")" : "";
    if (peer->uid == geteuid()) return "another supervisor" + pid + " runs for " + deviceRoot;
    return "the supervisor's socket of " + deviceRoot + " is held by a process of " +
           shell::describeUser(peer->uid) + pid + ": no run of this device root can start until it ends";
}

}  // namespace

Requests::~Requests() {
    for (auto& c : open_) close(c.fd);
    for (int fd : {listening_, events_, timer_})
        if (fd >= 0) close(fd);
}

bool Requests::listen(const std::string& deviceRoot, std::string* why) {
    std::string address = shell::supervisorAddress(deviceRoot);
    listening_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    events_ = epoll_create1(EPOLL_CLOEXEC);
    timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    memcpy(sa.sun_path, address.data(), address.size());
    auto len = socklen_t(offsetof(sockaddr_un, sun_path) + address.size());
    if (listening_ < 0 || events_ < 0 || timer_ < 0 ||
        bind(listening_, reinterpret_cast<sockaddr*>(&sa), len) != 0 || ::listen(listening_, 16) != 0) {
        // The reason is made from errno before the descriptors are closed, since close() may
        // change it.
        if (why) *why = errno == EADDRINUSE ? holderOf(address, deviceRoot) : std::strerror(errno);
        // Back at -1, the descriptors are not closed a second time by the destructor, and serve()
        // returns at once.
        for (int* fd : {&listening_, &events_, &timer_}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
        return false;
    }
    watch(events_, listening_);
    watch(events_, timer_);
    return true;
}

void Requests::accept(double now) {
    for (;;) {
        int c = accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        // The listening socket does not block, so an empty queue ends the loop here.
        if (c < 0) return;
        auto peer = shell::peerOf(c);
        // A peer whose user cannot be told is refused like a foreign one, and its connection never
        // enters open_.
        if (!peer || peer->uid != geteuid()) {
            std::string refusal =
                "error this supervisor answers only " + shell::describeUser(geteuid()) + "\n";
            send(c, refusal.data(), refusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            close(c);
            NSLog("supervisor: refused a connection of %@",
                  NSString::with(peer ? shell::describeUser(peer->uid) : "an unknown user"));
            continue;
        }
        watch(events_, c);
        open_.push_back({c, "", now + kRequestSeconds});
    }
}

namespace {

// Answers a connection (a client that has gone is no signal, only an answer not read) and
// closes it, which also takes it out of the epoll set.
void answerAndClose(int fd, const std::string& answer) {
    std::string line = answer + "\n";
    send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    close(fd);
}

}  // namespace

// Sets the timer to the earliest deadline. With no open connection the zero value disarms it.
void Requests::armTimer() {
    itimerspec t{};
    double next = 0;
    for (const auto& c : open_) next = next == 0 ? c.deadline : std::min(next, c.deadline);
    if (next > 0) {
        // A deadline already past still gets 1 ms, because zero would disarm the timer. One 0.25 s
        // away becomes 0 s and 250000000 ns.
        double in = std::max(next - monotonicNow(), 0.001);
        t.it_value.tv_sec = time_t(in);
        t.it_value.tv_nsec = long((in - double(time_t(in))) * 1e9);
    }
    timerfd_settime(timer_, 0, &t, nullptr);
}

void Requests::serve(const std::function<std::string(const std::string&)>& handle) {
    if (listening_ < 0) return;
    uint64_t expirations;
    // Reading the expirations makes the timer unreadable again; otherwise the epoll set would keep
    // waking the owner.
    while (read(timer_, &expirations, sizeof expirations) > 0) {
    }
    const double now = monotonicNow();
    accept(now);
    // The whole requests are taken out first: answering one may take a while (a restart), and
    // meanwhile this is called again for the others.
    std::vector<Connection> ready;
    for (size_t i = 0; i < open_.size();) {
        Connection& c = open_[i];
        char buf[512];
        ssize_t n = 1;
        // Reading stops once the limit is passed, so a connection holds at most 4096 + 512 bytes,
        // however much is sent.
        while (c.request.size() <= kMaxRequest && (n = recv(c.fd, buf, sizeof buf, MSG_DONTWAIT)) > 0)
            c.request.append(buf, size_t(n));
        const bool ended = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK);
        const size_t eol = c.request.find('\n');
        // A client may end its request by closing its sending side instead of sending a newline,
        // provided it sent something.
        const bool whole = eol != std::string::npos || (ended && !c.request.empty());
        // Without a newline eol is npos and the minimum is the size. The limit applies to the
        // first line alone; whatever follows its newline is dropped.
        if (whole && std::min(eol, c.request.size()) <= kMaxRequest) {
            c.request.resize(std::min(eol, c.request.size()));
            // The copy takes over the descriptor: the entry leaves open_ below, so a nested
            // serve() cannot answer or close it again.
            ready.push_back(c);
        } else if (c.request.size() > kMaxRequest) {
            answerAndClose(c.fd,
                           "error the request is longer than " + std::to_string(kMaxRequest) + " bytes");
        } else if (ended) {
            close(c.fd);
        } else if (now >= c.deadline) {
            answerAndClose(c.fd,
                           "error no whole request within " + std::to_string(int(kRequestSeconds)) + " s");
        } else {
            ++i;
            continue;
        }
        // Erasing moves the next connection to index i, so i does not advance.
        open_.erase(open_.begin() + std::ptrdiff_t(i));
    }
    // The timer is set before the handlers run, so the deadlines of the remaining connections hold
    // during a long answer.
    armTimer();
    for (const Connection& c : ready) answerAndClose(c.fd, handle(c.request));
}

}  // namespace supervisor
