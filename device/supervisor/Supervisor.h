// The supervisor of a device root: it owns the home-screen process, checks its pid file
// before it signals anything, and takes the shell's "killall SpringBoard" requests on the
// root's local socket. The simulator is one; `melodeck-supervisor` is the one for hosts
// started by hand.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace supervisor {

// The home screen's pid file under the device root.
constexpr const char* kHomeScreenPidFile = "/var/run/SpringBoard.pid";
// What /proc shows as the name of a home-screen process.
constexpr const char* kHomeScreenProcessName = "SpringBoard";

// For the host processes: the process name, and the pid file of this process.
void nameThisProcess(const std::string& name);
void writePidFile(const std::string& devicePath);
void removeOwnPidFile(const std::string& devicePath);  // only when it still names this process

// The pid that the root's pid file names, when it is a live (not a zombie) home-screen
// process of that very root; 0 otherwise (no file, a stale pid, another program or root).
pid_t liveHomeScreen(const std::string& deviceRoot);

// Stops a checked home-screen process: SIGTERM, then SIGKILL after `graceSeconds`.
// Answers whether it is gone.
bool stopProcess(pid_t pid, double graceSeconds = 5);

// The answer to one request of the shell: for "killall SpringBoard", the checked home
// screen of the root is stopped (when one runs) and `start` starts a new one ("ok PID");
// anything else is refused ("error ..."), and nothing runs.
std::string answer(const std::string& request, const std::string& deviceRoot,
                   const std::function<pid_t()>& start);

// The supervisor's end of the root's socket. Only this user's processes are answered; each
// connection has a second to send its whole request, and a slow one keeps no other waiting:
// nothing here waits for a client.
class Requests {
public:
    static constexpr double kRequestSeconds = 1.0;
    static constexpr size_t kMaxRequest = 4096;

    Requests() = default;
    ~Requests();
    Requests(const Requests&) = delete;
    Requests& operator=(const Requests&) = delete;
    // Takes the socket. False, with `why` naming who holds it (another supervisor of the
    // root, or another user's process), when it cannot.
    bool listen(const std::string& deviceRoot, std::string* why = nullptr);
    // Readable whenever there is something to do: poll it, then call serve().
    int fd() const { return events_; }
    // Takes new connections, reads what has come, answers each whole request with `handle`'s
    // one-line answer, and drops what has run out of time.
    void serve(const std::function<std::string(const std::string& request)>& handle);

private:
    struct Connection {
        int fd;
        std::string request;
        double deadline;
    };
    void accept(double now);
    void armTimer();
    int listening_ = -1, events_ = -1, timer_ = -1;
    std::vector<Connection> open_;
};

}  // namespace supervisor
