/*
 * Turns absolute device paths into host paths under one root folder, and also reads host files and
 * names the process. A path is first normalised as text, then joined to the root, and resolved
 * through the file system only when a component below the root is a symbolic link. The root is
 * looked up again on each call of hostPath, so setRoot affects later calls but not paths already
 * handed out. Refused paths throw PathError, which tryHostPath turns into nothing.
 */
#include "platform/foundation/DeviceRoot.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace device {
namespace {
// Built on first use, so code running during static initialisation finds a constructed string.
std::string& explicitRoot() { static std::string r; return r; }
std::string& name() { static std::string n; return n; }

// Lexically normalised absolute device path, or nothing when ".." climbs above "/".
std::optional<std::string> normalise(const std::string& p) {
    std::vector<std::string> parts;
    size_t i = 0;
    // The pass with i equal to the size sees an empty part and ends the loop. "/a//./b/../c"
    // becomes "/a/c", while "/a/../.." is refused.
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string part = p.substr(i, j - i);
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (auto& s : parts) out += "/" + s;
    return out.empty() ? "/" : out;
}

// Compares whole components: base "/r/dev" accepts "/r/dev/x" but not "/r/device", since a slash
// must follow the base.
bool within(const fs::path& base, const fs::path& p) {
    auto b = base.lexically_normal().string();
    auto s = p.lexically_normal().string();
    while (b.size() > 1 && b.back() == '/') b.pop_back();
    return s == b || (s.size() > b.size() && s.compare(0, b.size(), b) == 0 && s[b.size()] == '/');
}
// The root as the file system resolves it, kept while the root stays the same.
fs::path canonicalRoot(const fs::path& base) {
    static fs::path lastBase, lastReal;
    if (base != lastBase) {
        std::error_code ec;
        fs::path real = fs::weakly_canonical(base, ec);
        lastReal = ec ? base : real;
        lastBase = base;
    }
    return lastReal;
}

// Whether any existing component of the device path, below the root, is a symbolic link.
bool hasLinkBelow(const fs::path& base, const std::string& norm) {
    // Starting at the base leaves links in the root's own path out of the test.
    std::string walk = base.string();
    size_t i = 1;
    while (i < norm.size()) {
        size_t j = norm.find('/', i);
        if (j == std::string::npos) j = norm.size();
        walk += "/" + norm.substr(i, j - i);
        struct stat st;
        // lstat reports the link itself; stat would follow it and S_ISLNK could not hold.
        if (lstat(walk.c_str(), &st) != 0) return false;  // nothing further exists
        if (S_ISLNK(st.st_mode)) return true;
        i = j + 1;
    }
    return false;
}
}  // namespace

std::string defaultRoot() {
    // A variable set to an empty string counts as unset, here and in root().
    if (const char* x = getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/melodeck/device";
    if (const char* h = getenv("HOME"); h && *h) return std::string(h) + "/.local/share/melodeck/device";
    return "/tmp/melodeck-device-" + std::to_string(getuid());
}

std::string root() {
    if (!explicitRoot().empty()) return explicitRoot();
    if (const char* e = getenv("MELODECK_DEVICE_ROOT"); e && *e) return e;
    return defaultRoot();
}

void setRoot(const std::string& hostFolder) {
    // Made absolute at once, so a later change of working directory does not move the root. An
    // empty folder drops the explicit root and lets the environment decide again.
    explicitRoot() = hostFolder.empty() ? std::string() : fs::absolute(hostFolder).lexically_normal().string();
}

std::string hostPath(const std::string& devicePath) { return hostPathIn(root(), devicePath); }

std::string hostPathIn(const std::string& rootFolder, const std::string& devicePath) {
    if (devicePath.empty() || devicePath[0] != '/')
        throw PathError("device path \"" + devicePath + "\" is not absolute");
    // C calls stop at a NUL, so they would open a shorter path than the one checked.
    if (devicePath.find('\0') != std::string::npos) throw PathError("device path holds a NUL byte");
    auto norm = normalise(devicePath);
    if (!norm) throw PathError("device path \"" + devicePath + "\" leaves the device root");
    fs::path base = fs::absolute(rootFolder).lexically_normal();
    // The leading slash must go, because joining an absolute path would replace the base
    // altogether.
    fs::path host = base / norm->substr(1);
    // Links: only when a component under the root is one does the path need resolving.
    if (hasLinkBelow(base, *norm)) {
        std::error_code ec;
        // Parts that do not exist yet are accepted, so a file about to be created passes. Both
        // sides are compared resolved, as the root may itself lie behind a link; the caller still
        // gets the unresolved path.
        fs::path realHost = fs::weakly_canonical(host, ec);
        if (ec || !within(canonicalRoot(base), realHost))
            throw PathError("device path \"" + devicePath + "\" leads outside the device root");
    }
    std::string s = host.string();
    // Device path "/" joins an empty string, which leaves a trailing slash.
    if (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::optional<std::string> tryHostPath(const std::string& devicePath) {
    try {
        return hostPath(devicePath);
    } catch (const PathError&) {
        return std::nullopt;
    }
}

// An empty file yields an empty vector; nothing means missing, not a regular file or failed.
std::optional<std::vector<uint8_t>> readHostFile(const std::string& hostPath) {
    std::error_code ec;
    if (!fs::is_regular_file(hostPath, ec)) return std::nullopt;
    FILE* f = fopen(hostPath.c_str(), "rb");
    if (!f) return std::nullopt;
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    // fread returns 0 at the end and on error alike; only ferror tells a partial read apart.
    bool bad = ferror(f) != 0;
    fclose(f);
    if (bad) return std::nullopt;
    return bytes;
}

std::string processName() {
    if (!name().empty()) return name();
    char buf[PATH_MAX];
    // readlink adds no terminator, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) { buf[n] = 0; return fs::path(buf).filename().string(); }
    return "process";
}
void setProcessName(const std::string& n) { name() = n; }

}  // namespace device
