#include "device/supervisor/Supervisor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/device/DeviceRoot.h"
#include "platform/foundation/Shell.h"

namespace fs = std::filesystem;

namespace supervisor {
namespace {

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
    if (!cur.empty()) out.push_back(cur);
    return out;
}

std::string canonical(const std::string& path) {
    std::error_code ec;
    std::string c = fs::weakly_canonical(path, ec).string();
    while (c.size() > 1 && c.back() == '/') c.pop_back();
    return c;
}

// The device root a process runs on: its --device-root argument, else its environment's.
std::string rootOf(pid_t pid) {
    auto args = nulSeparated(readProcFile(pid, "cmdline"));
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--device-root") return args[i + 1];
    for (const auto& e : nulSeparated(readProcFile(pid, "environ")))
        if (e.rfind("MELODECK_DEVICE_ROOT=", 0) == 0) return e.substr(21);
    return "";
}

bool isZombie(pid_t pid) {
    std::string stat = readProcFile(pid, "stat");
    size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

}  // namespace

void nameThisProcess(const std::string& name) { prctl(PR_SET_NAME, name.c_str(), 0, 0, 0); }

void writePidFile(const std::string& devicePath) {
    std::string file = device::hostPath(devicePath);
    fs::create_directories(fs::path(file).parent_path());
    std::string tmp = file + ".tmp" + std::to_string(getpid());
    std::ofstream(tmp) << getpid() << "\n";
    fs::rename(tmp, file);
}

void removeOwnPidFile(const std::string& devicePath) {
    auto file = device::tryHostPath(devicePath);
    if (!file) return;
    std::ifstream in(*file);
    long pid = 0;
    if (in >> pid && pid == getpid()) {
        std::error_code ec;
        fs::remove(*file, ec);
    }
}

pid_t liveHomeScreen(const std::string& deviceRoot) {
    std::ifstream in(fs::path(deviceRoot) / fs::path(kHomeScreenPidFile).relative_path());
    long pid = 0;
    if (!(in >> pid) || pid <= 1 || kill(pid_t(pid), 0) != 0 || isZombie(pid_t(pid))) return 0;
    std::string comm = readProcFile(pid_t(pid), "comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm != kHomeScreenProcessName) return 0;
    std::string root = rootOf(pid_t(pid));
    if (root.empty() || canonical(root) != canonical(deviceRoot)) return 0;
    return pid_t(pid);
}

bool stopProcess(pid_t pid, double graceSeconds) {
    auto gone = [pid] {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return true;  // our own child
        if (kill(pid, 0) != 0) return true;
        if (!isZombie(pid)) return false;
        waitpid(pid, &status, WNOHANG);  // it may have ended just now: reap it, if it is ours
        return true;
    };
    if (kill(pid, SIGTERM) != 0) return gone();
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(graceSeconds);
    while (std::chrono::steady_clock::now() < end) {
        if (gone()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGKILL);
    for (int i = 0; i < 500 && !gone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return gone();
}

std::string answer(const std::string& request, const std::string& deviceRoot,
                   const std::function<pid_t()>& start) {
    if (request != shell::kRestartHomeScreen) return "error unknown request \"" + request + "\"";
    if (pid_t running = liveHomeScreen(deviceRoot); running && !stopProcess(running))
        return "error the home screen (pid " + std::to_string(running) + ") does not stop";
    pid_t fresh = start();
    return fresh > 0 ? "ok " + std::to_string(fresh) : "error the home screen does not start";
}

Requests::~Requests() {
    if (fd_ >= 0) close(fd_);
}

bool Requests::listen(const std::string& deviceRoot) {
    std::string address = shell::supervisorAddress(deviceRoot);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return false;
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    memcpy(sa.sun_path, address.data(), address.size());
    auto len = socklen_t(offsetof(sockaddr_un, sun_path) + address.size());
    if (bind(fd_, reinterpret_cast<sockaddr*>(&sa), len) != 0 || ::listen(fd_, 8) != 0) {
        close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

void Requests::serve(const std::function<std::string(const std::string&)>& handle) {
    if (fd_ < 0) return;
    for (;;) {
        int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;
        std::string request;
        char ch;
        pollfd p{c, POLLIN, 0};
        while (request.size() < 4096 && poll(&p, 1, 1000) == 1 && read(c, &ch, 1) == 1 && ch != '\n')
            request += ch;
        std::string answer = handle(request) + "\n";
        ssize_t n = write(c, answer.data(), answer.size());
        (void)n;
        close(c);
    }
}

}  // namespace supervisor
