/*
 * Carries out the single command the device's shell knows by passing it to a supervisor process
 * over a local socket. `run` compares the text, derives the socket address from the device root,
 * connects, checks which user is at the other end, and only then sends the line and turns the
 * answer into an exit status. The check has to come before the request, since the name alone does
 * not prove who listens there.
 */
#include "platform/foundation/Shell.h"

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/device/DeviceRoot.h"
#include "platform/foundation/NSLog.h"

namespace shell {
namespace {

constexpr int kAnswerTimeoutMs = 20000;  // a restart boots and launches a home screen

// The supervisor's one-line answer: "ok PID" or "error WHY".
std::string ask(int fd, const std::string& request) {
    // The answer is read a byte at a time up to the newline. The timeout applies to each wait
    // rather than to the whole answer, and a connection that closes early yields whatever text had
    // arrived.
    std::string line = request + "\n";
    // MSG_NOSIGNAL turns a closed peer into a failed send; without it SIGPIPE could end the
    // process.
    if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size()))
        return "error the request was not sent";
    std::string answer;
    char c;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, kAnswerTimeoutMs) == 1 && read(fd, &c, 1) == 1 && c != '\n') answer += c;
    return answer.empty() ? "error the supervisor did not answer" : answer;
}

}  // namespace

std::string supervisorAddress(const std::string& deviceRoot) {
    // Both ends must arrive at the same name, so the root is made canonical before it is hashed.
    const std::string root = device::canonicalRoot(deviceRoot);
    char name[96];
    snprintf(name, sizeof name, "melodeck-supervisor-%u-%016zx", unsigned(geteuid()),
             std::hash<std::string>()(root));
    // A leading NUL byte puts the name in Linux's abstract namespace, so no file is created.
    return std::string(1, '\0') + name;
}

int connectTo(const std::string& address) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    memcpy(sa.sun_path, address.data(), std::min(address.size(), sizeof sa.sun_path));
    // The length covers only the bytes in use, because in an abstract address trailing zeros would
    // count as part of the name.
    auto len = socklen_t(offsetof(sockaddr_un, sun_path) + std::min(address.size(), sizeof sa.sun_path));
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::optional<Peer> peerOf(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
    return Peer{cred.pid, cred.uid};
}

std::string describeUser(uid_t uid) {
    passwd pw{}, *found = nullptr;
    char buf[4096];
    std::string name = getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found ? pw.pw_name : "";
    return (name.empty() ? "user" : "user " + name) + " (uid " + std::to_string(uid) + ")";
}

int run(const char* command) {
    // A null command becomes the empty string and is refused with 127 like any other unknown one.
    std::string c = command ? command : "";
    if (c != kRestartHomeScreen) {
        NSLog("Shell: refused \"%@\": this device runs no command but \"%@\"", NSString::with(c),
              NSSTR(kRestartHomeScreen));
        return 127;
    }
    auto root = device::tryHostPath("/");  // no root at all: no supervisor either
    int fd = root ? connectTo(supervisorAddress(*root)) : -1;
    if (fd < 0) {
        NSLog("Shell: \"%@\": no supervisor runs for this device root; the home screen is left as it is",
              NSString::with(c));
        return 1;
    }
    // Only our own user's supervisor is asked: another user may have taken its name.
    if (auto peer = peerOf(fd); !peer || peer->uid != geteuid()) {
        close(fd);
        NSLog(
            "Shell: \"%@\": the supervisor's socket of this device root is held by %@, not by this user; "
            "the home screen is left as it is",
            NSString::with(c), NSString::with(peer ? describeUser(peer->uid) : "someone unknown"));
        return 1;
    }
    std::string answer = ask(fd, c);
    close(fd);
    bool ok = answer.rfind("ok", 0) == 0;
    NSLog("Shell: \"%@\": %@", NSString::with(c), NSString::with(ok ? "the home screen restarts" : answer));
    return ok ? 0 : 1;
}

}  // namespace shell
