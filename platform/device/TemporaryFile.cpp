/*
 * Replaces a file's content in one step, by filling a new file in the target's folder and renaming
 * it over the target. The folder is held as an open descriptor, and creation, rename and removal
 * name their files relative to it, so a path that changes meanwhile cannot redirect them. A writer
 * calls beside or in, then write, then commit; the destructor removes a file that was not placed.
 * Reasons for failure travel in errno until fail turns them into text.
 */
#include "platform/device/TemporaryFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace device {
namespace {

// Reads errno, so it must run before another call can change it.
bool fail(std::string* why, const std::string& text) {
    if (why) *why = text + ": " + std::strerror(errno);
    return false;
}

// Where an open file really is, as the kernel resolved it.
std::string realPathOf(int fd) {
    char buf[PATH_MAX];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
    // readlink adds no terminator, so the length comes from n. A failure gives an empty string,
    // which within() refuses.
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

bool within(const std::string& base, const std::string& p) {
    if (base == "/") return !p.empty() && p[0] == '/';
    // The slash after the base is what counts: under "/a/dev", "/a/dev/x" is inside and
    // "/a/device" is not.
    return p == base ||
           (p.size() > base.size() && p.compare(0, base.size(), base) == 0 && p[base.size()] == '/');
}

std::string randomSuffix() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6] = {};
    // A weaker source is enough as a fallback, because O_EXCL, not the suffix, keeps a taken name
    // from being opened.
    if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes))
        for (auto& b : bytes) b = static_cast<unsigned char>(rand());
    std::string s;
    // The array's size includes its terminator, so the divisor is 62: byte 61 gives "9" and byte
    // 62 starts again at "a".
    for (unsigned char b : bytes) s += kLetters[b % (sizeof kLetters - 1)];
    return s;
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // For "/x" the folder is "/", where the plain substring would be empty.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// ---- the folder --------------------------------------------------------------------------

std::optional<Folder> Folder::open(const std::string& hostPath, const std::string& beneath,
                                   std::string* why) {
    int fd = ::open(hostPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        fail(why, "cannot open the folder " + hostPath);
        return std::nullopt;
    }
    if (!beneath.empty()) {
        // The folder already open is compared, not its name looked up again, so a link switched
        // after the open changes nothing. A base that cannot be resolved gives null and counts as
        // outside.
        char* base = realpath(beneath.c_str(), nullptr);
        std::string real = realPathOf(fd);
        bool inside = base && within(base, real);
        free(base);
        if (!inside) {
            ::close(fd);
            // No system call failed here, so errno is set for the text that fail() builds.
            errno = EXDEV;
            fail(why, "the folder " + hostPath + " leads outside the device root " + beneath);
            return std::nullopt;
        }
    }
    return Folder(fd, hostPath);
}

// The source gives up its descriptor, so that one object alone closes it.
Folder::Folder(Folder&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)) { o.fd_ = -1; }
Folder& Folder::operator=(Folder&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        path_ = std::move(o.path_);
        o.fd_ = -1;
    }
    return *this;
}
Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

// ---- the temporary file ------------------------------------------------------------------

std::optional<TemporaryFile> TemporaryFile::beside(const std::string& target, const std::string& beneath,
                                                   std::string* why, const char* tag, mode_t mode) {
    auto folder = Folder::open(folderOf(target), beneath, why);
    if (!folder) return std::nullopt;
    return in(std::move(*folder), nameOf(target), why, tag, mode);
}

std::optional<TemporaryFile> TemporaryFile::in(Folder folder, const std::string& name, std::string* why,
                                               const char* tag, mode_t mode) {
    const std::string base = name + "." + tag + "." + std::to_string(getpid());
    // A name that is taken (a planted link, a file of a writer killed mid-write) is never
    // opened: another one is tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tmp = attempt == 0 ? base : base + "." + randomSuffix();
        int fd = openat(folder.fd(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) return TemporaryFile(std::move(folder), fd, tmp, name);
        // Only a taken name is worth another try; other errors end the loop with errno kept for
        // the message.
        if (errno != EEXIST) break;
    }
    fail(why, "cannot make a temporary file beside " + folder.path() + "/" + name);
    return std::nullopt;
}

TemporaryFile::TemporaryFile(TemporaryFile&& o) noexcept
    : folder_(std::move(o.folder_)),
      fd_(o.fd_),
      name_(std::move(o.name_)),
      targetName_(std::move(o.targetName_)),
      placed_(o.placed_) {
    o.fd_ = -1;
    // Marks the source as placed, or its destructor would unlink the file the new object now owns.
    o.placed_ = true;
}

TemporaryFile::~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!placed_ && folder_.fd() >= 0) unlinkat(folder_.fd(), name_.c_str(), 0);
}

std::string TemporaryFile::path() const { return folder_.path() + "/" + name_; }
std::string TemporaryFile::targetPath() const { return folder_.path() + "/" + targetName_; }

bool TemporaryFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of nothing sets no errno, and callers rely on one after false.
            if (n == 0) errno = EIO;
            return false;
        }
        // The kernel may take part of the bytes: after 4 of 10, the loop goes on with the last 6.
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

bool TemporaryFile::finish() {
    // Already closed, so commit() may follow an explicit finish().
    if (fd_ < 0) return true;
    bool ok = fsync(fd_) == 0;
    int err = errno;
    // close stands first so that it runs even when fsync failed.
    ok = ::close(fd_) == 0 && ok;
    if (!ok && err) errno = err;
    fd_ = -1;
    return ok;
}

bool TemporaryFile::commit() {
    // Flushed before the rename, so that the target's name does not come to stand for bytes that
    // have not reached the disk.
    if (!finish()) return false;
    if (renameat(folder_.fd(), name_.c_str(), folder_.fd(), targetName_.c_str()) != 0) return false;
    // The temporary name is gone now; the destructor must not unlink whatever may take it later.
    placed_ = true;
    return true;
}

bool writeFileAtomically(const std::string& target, std::string_view bytes, const std::string& beneath,
                         std::string* why) {
    auto tmp = TemporaryFile::beside(target, beneath, why);
    if (!tmp) return false;
    if (tmp->write(bytes) && tmp->commit()) return true;
    // The text is built before tmp is destroyed, so the destructor's own calls cannot change the
    // errno it reports.
    return fail(why, "cannot write " + target);
}

}  // namespace device
