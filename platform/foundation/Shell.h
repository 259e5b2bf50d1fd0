// The device's shell. It runs no host command, ever: the one command it knows is
// "killall SpringBoard", which asks the supervisor of the device root to restart the home
// screen. Anything else is refused with a log line naming it and has no effect.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace shell {

constexpr const char* kRestartHomeScreen = "killall SpringBoard";

// Runs `command` as the platform's system() would; answers 0 when it was done, else
// non-zero (a refused command, or no supervisor to restart the home screen).
int run(const char* command);

// The local socket on which the supervisor of a device root takes requests: an abstract
// address named after the user and the root (nothing stale is left in the root). Anyone can
// reach such a name, so both ends check who is at the other (peerOf): each answers only its
// own user.
std::string supervisorAddress(const std::string& deviceRoot);

// Connects to a local socket address; -1 when nothing listens there.
int connectTo(const std::string& address);
// The process at the other end of a connected local socket (for a listening one: the process
// that listened).
struct Peer {
    pid_t pid = 0;
    uid_t uid = 0;
};
std::optional<Peer> peerOf(int fd);
// "user NAME (uid N)" as a person reads it.
std::string describeUser(uid_t uid);

}  // namespace shell
