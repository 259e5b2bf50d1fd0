// The device's shell. It runs no host command, ever: the one command it knows is
// "killall SpringBoard", which asks the supervisor of the device root to restart the home
// screen. Anything else is refused with a log line naming it and has no effect.
#pragma once

#include <string>

namespace shell {

constexpr const char* kRestartHomeScreen = "killall SpringBoard";

// Runs `command` as the platform's system() would; answers 0 when it was done, else
// non-zero (a refused command, or no supervisor to restart the home screen).
int run(const char* command);

// The local socket on which the supervisor of a device root takes requests (an abstract
// address named after the root, so that nothing stale is left in the root).
std::string supervisorAddress(const std::string& deviceRoot);

}  // namespace shell
