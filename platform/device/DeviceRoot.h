// The device root: every absolute device path ("/var/mobile/...") lives under one host
// folder. Only the device layer knows it; the system's code keeps device paths as constants.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace device {

class PathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The root folder: set explicitly, else $MELODECK_DEVICE_ROOT, else a per-user default;
// always in its canonical form. Every program sets it once at its start (useRoot), so that
// each process of a device names it alike whatever its working folder.
std::string root();
void setRoot(const std::string& hostFolder);
// Sets the root named on the command line ("" for the usual one) and answers it.
std::string useRoot(const std::string& hostFolder);
// The start of each program of the device: SIGPIPE ignored (a peer that has gone is an error
// to handle, not an end) and the root named on its command line used (useRoot). Nothing,
// after a line on standard error naming `program`, when there is no root to use.
std::optional<std::string> startProgram(const char* program, const std::string& namedRoot);
// $XDG_DATA_HOME/melodeck/device, else ~/.local/share/melodeck/device; throws PathError when
// neither is set.
std::string defaultRoot();
// A folder's absolute form with every link resolved (as far as it exists) and no trailing
// slash: the one name of a device root that every process compares and hashes.
std::string canonicalRoot(const std::string& hostFolder);

// Maps a device path to a host path under the root. Throws PathError naming the path when
// it would leave the root (through "..", or a link that leads outside).
std::string hostPath(const std::string& devicePath);
// The same under another root folder than the current one (a device root being installed).
std::string hostPathIn(const std::string& rootFolder, const std::string& devicePath);
// The same, answering nothing instead of throwing.
std::optional<std::string> tryHostPath(const std::string& devicePath);

// One look at what a device path names, for a file polled many times a second: the path
// mapped and checked beneath the root as hostPath does, and the stat of what is there
// (following links, as stat does), in as few calls to the kernel as it takes.
struct Look {
    bool refused = false;               // the path leaves the root, or is no device path
    const std::string* host = nullptr;  // its host path, good until the root changes
    std::optional<struct stat> st;      // nothing when nothing is there
};
Look lookBeneath(const std::string& devicePath);
// Tests: resolves as on a kernel without the one-call lookup beneath a folder (component by
// component), or with it again.
void resolveByWalking(bool on);

// The bytes of a regular host file; nothing when it is missing, not a file or unreadable.
std::optional<std::vector<uint8_t>> readHostFile(const std::string& hostPath);

// Sets or clears a host file's immutable flag (root writes through permission bits; the
// flag stops it as well). Answers whether it took.
bool setImmutable(const std::string& hostPath, bool on);

// The name of this process as the system log shows it ("SpringBoard", "Preferences", ...).
std::string processName();
void setProcessName(const std::string& name);

}  // namespace device
