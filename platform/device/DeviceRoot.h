// The device root: every absolute device path ("/var/mobile/...") lives under one host
// folder. Only the device layer knows it; the system's code keeps device paths as constants.
#pragma once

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

// The root folder: set explicitly, else $MELODECK_DEVICE_ROOT, else a per-user default.
std::string root();
void setRoot(const std::string& hostFolder);
std::string defaultRoot();

// Maps a device path to a host path under the root. Throws PathError naming the path when
// it would leave the root (through "..", or a link that leads outside).
std::string hostPath(const std::string& devicePath);
// The same under another root folder than the current one (a device root being installed).
std::string hostPathIn(const std::string& rootFolder, const std::string& devicePath);
// The same, answering nothing instead of throwing.
std::optional<std::string> tryHostPath(const std::string& devicePath);

// The bytes of a regular host file; nothing when it is missing, not a file or unreadable.
std::optional<std::vector<uint8_t>> readHostFile(const std::string& hostPath);

// Sets or clears a host file's immutable flag (root writes through permission bits; the
// flag stops it as well). Answers whether it took.
bool setImmutable(const std::string& hostPath, bool on);

// The name of this process as the system log shows it ("SpringBoard", "Preferences", ...).
std::string processName();
void setProcessName(const std::string& name);

}  // namespace device
