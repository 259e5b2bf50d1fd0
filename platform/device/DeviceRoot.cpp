#include "platform/device/DeviceRoot.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace device {
namespace {
std::string& explicitRoot() {
    static std::string r;
    return r;
}
std::string& name() {
    static std::string n;
    return n;
}

// Lexically normalised absolute device path, or nothing when ".." climbs above "/".
std::optional<std::string> normalise(const std::string& p) {
    std::string out;
    out.reserve(p.size());
    size_t i = 0;
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        const size_t n = j - i;
        if (n == 2 && p[i] == '.' && p[i + 1] == '.') {
            if (out.empty()) return std::nullopt;
            out.resize(out.rfind('/'));
        } else if (n > 0 && !(n == 1 && p[i] == '.')) {
            out += '/';
            out.append(p, i, n);
        }
        i = j + 1;
    }
    return out.empty() ? "/" : out;
}

bool within(const fs::path& base, const fs::path& p) {
    auto b = base.lexically_normal().string();
    auto s = p.lexically_normal().string();
    while (b.size() > 1 && b.back() == '/') b.pop_back();
    return s == b || (s.size() > b.size() && s.compare(0, b.size(), b) == 0 && s[b.size()] == '/');
}
// The root as the file system resolves it, kept while the root stays the same.
fs::path realRootOf(const fs::path& base) {
    static fs::path lastBase, lastReal;
    if (base != lastBase) {
        std::error_code ec;
        fs::path real = fs::weakly_canonical(base, ec);
        lastReal = ec ? base : real;
        lastBase = base;
    }
    return lastReal;
}

// What walking the components of a host path below the root finds.
enum class Walk { Missing, Plain, Link };  // a component missing, all there and none a link, a link

// Walks the components of a host path below the root; `ends` are where they end in it.
// `last`, when given, gets the lstat of the last component.
Walk walkBelow(const std::string& host, const std::vector<size_t>& ends, struct stat* last = nullptr) {
    char path[PATH_MAX];
    if (host.size() >= sizeof path) return Walk::Link;  // too long to walk: resolved by the caller
    std::memcpy(path, host.c_str(), host.size() + 1);
    struct stat own;
    struct stat& st = last ? *last : own;
    for (size_t end : ends) {
        const char kept = path[end];
        path[end] = '\0';  // the path up to this component
        const bool exists = lstat(path, &st) == 0;
        path[end] = kept;
        if (!exists) return Walk::Missing;  // nothing further exists
        if (S_ISLNK(st.st_mode)) return Walk::Link;
    }
    return Walk::Plain;
}

// The root folder held open, so that the kernel can say in one call whether a path below it
// stays below it. Reopened when the folder at that name is another one.
class OpenRoot {
public:
    ~OpenRoot() { close(); }
    int fd(const std::string& folder) {
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0) {
            close();
            return -1;
        }
        if (fd_ < 0 || folder != folder_ || st.st_dev != dev_ || st.st_ino != ino_) {
            close();
            fd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            folder_ = folder;
            dev_ = st.st_dev;
            ino_ = st.st_ino;
        }
        return fd_;
    }

private:
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
    std::string folder_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

std::atomic<bool> kernelLacksOpenat2{false};

// Opens `relative` under the root for its identity alone (O_PATH), resolved in one lookup
// that may not leave the root, links included. Answers the descriptor, or -errno: -EXDEV
// when it would leave, -ENOSYS on a kernel without the call, as for an absolute link.
int openBeneath(const std::string& base, const std::string& relative) {
    if (kernelLacksOpenat2) return -ENOSYS;
    thread_local OpenRoot root;
    int dir = root.fd(base);
    if (dir < 0) return -ENOENT;
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd = syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how);
    if (fd >= 0) return int(fd);
    if (errno == ENOSYS) kernelLacksOpenat2 = true;
    return -errno;
}

// Whether the existing path `relative` under the root resolves without leaving it, links
// included, in one lookup. Not knowing (the path or part of it missing, an absolute link, a
// kernel without the call) answers no, and the caller walks the components.
bool staysBeneath(const std::string& base, const std::string& relative) {
    int fd = openBeneath(base, relative);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The absolute, normalised form of a root folder, kept while the folder named stays the same.
const std::string& absoluteRoot(const std::string& rootFolder) {
    thread_local std::string lastFolder, lastBase;
    if (rootFolder.empty() || rootFolder[0] != '/' || rootFolder != lastFolder) {
        std::string b = fs::absolute(rootFolder).lexically_normal().string();
        while (b.size() > 1 && b.back() == '/') b.pop_back();
        lastBase = b;
        lastFolder = rootFolder[0] == '/' ? rootFolder : std::string();  // a relative one follows the cwd
    }
    return lastBase;
}
}  // namespace

std::string defaultRoot() {
    if (const char* x = getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/melodeck/device";
    if (const char* h = getenv("HOME"); h && *h) return std::string(h) + "/.local/share/melodeck/device";
    // A shared folder's name that anyone could take first would do harm; a fresh one would
    // be another device at each start.
    throw PathError("no device root: give --device-root, or set MELODECK_DEVICE_ROOT, XDG_DATA_HOME or HOME");
}

std::string canonicalRoot(const std::string& hostFolder) {
    std::error_code ec;
    fs::path absolute = fs::absolute(hostFolder, ec).lexically_normal();
    fs::path real = fs::weakly_canonical(absolute, ec);
    std::string s = (ec ? absolute : real).string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::optional<std::string> startProgram(const char* program, const std::string& namedRoot) {
    signal(SIGPIPE, SIG_IGN);
    try {
        return useRoot(namedRoot);
    } catch (const PathError& e) {
        fprintf(stderr, "%s: %s\n", program, e.what());
        return std::nullopt;
    }
}

namespace {
// The root, not copied: it is asked for at every path mapped.
const std::string& currentRoot() {
    if (!explicitRoot().empty()) return explicitRoot();
    // Resolved once for each value seen.
    static std::string lastNamed, lastRoot;
    const char* e = getenv("MELODECK_DEVICE_ROOT");
    std::string named = e && *e ? e : defaultRoot();
    if (named != lastNamed || lastRoot.empty()) {
        lastRoot = canonicalRoot(named);
        lastNamed = named;
    }
    return lastRoot;
}
}  // namespace

std::string root() { return currentRoot(); }

void setRoot(const std::string& hostFolder) {
    explicitRoot() = hostFolder.empty() ? std::string() : canonicalRoot(hostFolder);
}

std::string useRoot(const std::string& hostFolder) {
    setRoot(hostFolder.empty() ? root() : hostFolder);
    return root();
}

std::string hostPath(const std::string& devicePath) { return hostPathIn(currentRoot(), devicePath); }

namespace {

// A device path under a root, as text: its host path, its part below the root and where
// each component below the root ends in the host path.
struct Mapping {
    std::string host;
    std::string relative;  // empty for the root itself
    std::vector<size_t> ends;
};

Mapping mapLexically(const std::string& base, const std::string& devicePath) {
    if (devicePath.empty() || devicePath[0] != '/')
        throw PathError("device path \"" + devicePath + "\" is not absolute");
    if (devicePath.find('\0') != std::string::npos) throw PathError("device path holds a NUL byte");
    auto norm = normalise(devicePath);
    if (!norm) throw PathError("device path \"" + devicePath + "\" leaves the device root");
    if (*norm == "/") return {base, "", {}};
    Mapping m{base == "/" ? *norm : base + *norm, norm->substr(1), {}};
    for (size_t i = m.host.size() - m.relative.size(); i <= m.host.size(); ++i)
        if (i == m.host.size() || m.host[i] == '/') m.ends.push_back(i);
    return m;
}

// Each mapping worked out once: the same few paths are asked for many times a second. The
// file system is still asked at every call, since a folder may become a link at any time.
Mapping& mapped(const std::string& base, const std::string& devicePath) {
    struct Known {
        std::string base;
        std::unordered_map<std::string, Mapping> paths;
        std::pair<const std::string, Mapping>* last = nullptr;  // asked again most often
    };
    thread_local Known k;
    constexpr size_t kPaths = 4096;
    if (base != k.base || k.paths.size() >= kPaths) {
        k.paths.clear();
        k.base = base;
        k.last = nullptr;
    }
    if (k.last && k.last->first == devicePath) return k.last->second;
    auto it = k.paths.find(devicePath);
    if (it == k.paths.end()) it = k.paths.emplace(devicePath, mapLexically(base, devicePath)).first;
    k.last = &*it;
    return it->second;
}

}  // namespace

std::string hostPathIn(const std::string& rootFolder, const std::string& devicePath) {
    const std::string& base = absoluteRoot(rootFolder);
    const Mapping& m = mapped(base, devicePath);
    if (m.relative.empty() || staysBeneath(base, m.relative)) return m.host;
    // Links: only when a component under the root is one does the path need resolving.
    Walk w = walkBelow(m.host, m.ends);
    if (w == Walk::Link) {
        std::error_code ec;
        fs::path realHost = fs::weakly_canonical(m.host, ec);
        if (ec || !within(realRootOf(base), realHost))
            throw PathError("device path \"" + devicePath + "\" leads outside the device root");
    }
    return m.host;
}

Look lookBeneath(const std::string& devicePath) {
    Look look;
    const std::string& base = absoluteRoot(currentRoot());
    const Mapping* m = nullptr;
    try {
        m = &mapped(base, devicePath);
    } catch (const PathError&) {
        look.refused = true;
        return look;
    }
    look.host = &m->host;
    struct stat st;
    const auto found = [&look, &st](bool there) {
        if (there) look.st = st;
        return look;
    };
    if (m->relative.empty()) return found(::stat(m->host.c_str(), &st) == 0);
    // Resolved beneath the root, the file itself held for its stat.
    if (int fd = openBeneath(base, m->relative); fd >= 0) {
        const bool there = fstat(fd, &st) == 0;
        ::close(fd);
        return found(there);
    } else if (fd == -ENOENT) {
        return look;  // nothing there, and nothing left the root on the way
    }
    // Walked component by component: the last one's lstat is the file's stat when none is a link.
    if (const Walk w = walkBelow(m->host, m->ends, &st); w != Walk::Link) return found(w == Walk::Plain);
    try {
        hostPathIn(base, devicePath);
    } catch (const PathError&) {
        look.refused = true;
        return look;
    }
    return found(::stat(m->host.c_str(), &st) == 0);
}

void resolveByWalking(bool on) { kernelLacksOpenat2 = on; }

std::optional<std::string> tryHostPath(const std::string& devicePath) {
    try {
        return hostPath(devicePath);
    } catch (const PathError&) {
        return std::nullopt;
    }
}

std::optional<std::vector<uint8_t>> readHostFile(const std::string& hostPath) {
    std::error_code ec;
    if (!fs::is_regular_file(hostPath, ec)) return std::nullopt;
    FILE* f = fopen(hostPath.c_str(), "rb");
    if (!f) return std::nullopt;
    std::vector<uint8_t> bytes;
    // Room for the whole file at once: a growing copy of a large one would hold it twice over.
    struct stat st {};
    if (fstat(fileno(f), &st) == 0 && st.st_size > 0) bytes.reserve(size_t(st.st_size));
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    bool bad = ferror(f) != 0;
    fclose(f);
    if (bad) return std::nullopt;
    return bytes;
}

std::string processName() {
    if (!name().empty()) return name();
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = 0;
        return fs::path(buf).filename().string();
    }
    return "process";
}
void setProcessName(const std::string& n) { name() = n; }

bool setImmutable(const std::string& hostPath, bool on) {
    int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
}

}  // namespace device
