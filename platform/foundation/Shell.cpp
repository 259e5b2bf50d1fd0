#include "platform/foundation/Shell.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/device/DeviceRoot.h"
#include "platform/foundation/NSLog.h"

namespace shell {
namespace {

constexpr int kAnswerTimeoutMs = 20000;  // a restart boots and launches a home screen

int connectTo(const std::string& address) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    memcpy(sa.sun_path, address.data(), address.size());
    auto len = socklen_t(offsetof(sockaddr_un, sun_path) + address.size());
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The supervisor's one-line answer: "ok PID" or "error WHY".
std::string ask(int fd, const std::string& request) {
    std::string line = request + "\n";
    if (write(fd, line.data(), line.size()) != ssize_t(line.size())) return "error the request was not sent";
    std::string answer;
    char c;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, kAnswerTimeoutMs) == 1 && read(fd, &c, 1) == 1 && c != '\n') answer += c;
    return answer.empty() ? "error the supervisor did not answer" : answer;
}

}  // namespace

std::string supervisorAddress(const std::string& deviceRoot) {
    std::error_code ec;
    std::string root = std::filesystem::weakly_canonical(deviceRoot, ec).string();
    char name[64];
    snprintf(name, sizeof name, "melodeck-supervisor-%016zx", std::hash<std::string>()(root));
    return std::string(1, '\0') + name;
}

int run(const char* command) {
    std::string c = command ? command : "";
    if (c != kRestartHomeScreen) {
        NSLog("Shell: refused \"%@\": this device runs no command but \"%@\"", NSString::with(c),
              NSSTR(kRestartHomeScreen));
        return 127;
    }
    int fd = connectTo(supervisorAddress(device::root()));
    if (fd < 0) {
        NSLog("Shell: \"%@\": no supervisor runs for this device root; the home screen is left as it is",
              NSString::with(c));
        return 1;
    }
    std::string answer = ask(fd, c);
    close(fd);
    bool ok = answer.rfind("ok", 0) == 0;
    NSLog("Shell: \"%@\": %@", NSString::with(c), NSString::with(ok ? "the home screen restarts" : answer));
    return ok ? 0 : 1;
}

}  // namespace shell
