#include "platform/foundation/FileLock.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/device/DeviceRoot.h"
#include "platform/device/TemporaryFile.h"
#include "platform/foundation/Foundation.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string errnoText(const std::string& what) { return what + ": " + strerror(errno); }

void wakeUp(int) {}

// Waits in the kernel, where waiters take their turns (trying again now and then lets a
// busy writer take the lock back each time), until an interval timer interrupts the wait.
bool waitForLock(int fd, double seconds) {
    seconds = std::max(seconds, 0.001);
    struct sigaction quiet {
    }, old{};
    quiet.sa_handler = wakeUp;  // no SA_RESTART: the signal ends the wait
    sigemptyset(&quiet.sa_mask);
    itimerval timer{}, oldTimer{};
    timer.it_value.tv_sec = time_t(seconds);
    timer.it_value.tv_usec = suseconds_t((seconds - double(time_t(seconds))) * 1e6) + 1;
    sigaction(SIGALRM, &quiet, &old);
    setitimer(ITIMER_REAL, &timer, &oldTimer);
    int r = flock(fd, LOCK_EX);
    int err = errno;
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old, nullptr);
    setitimer(ITIMER_REAL, &oldTimer, nullptr);
    errno = err;
    return r == 0;
}

// A process waiting for the lock says so with a shared record lock on the lock file's second
// byte (record locks and the lock itself do not meet), which others can see.
void markWaiting(int fd, bool on) {
    struct flock mark {};
    mark.l_type = on ? F_RDLCK : F_UNLCK;
    mark.l_whence = SEEK_SET;
    mark.l_start = 1;
    mark.l_len = 1;
    fcntl(fd, F_SETLK, &mark);
}

bool othersWaiting(int fd) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 1;
    probe.l_len = 1;
    return fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

// When this process last let the lock go.
Clock::time_point lastRelease;

// Takes the lock in turn. The kernel wakes the waiters when the lock is let go, but a process
// still running takes it back before any of them runs: a writer in a loop would keep the
// others out until they give up. So a process that finds the lock free just after letting it
// go, while another process waits, lets the lock go again and waits behind it.
bool takeLock(int fd, Clock::time_point deadline) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        const bool justLetGo = Clock::now() - lastRelease < std::chrono::milliseconds(10);
        if (!justLetGo || !othersWaiting(fd)) return true;
        flock(fd, LOCK_UN);
        // Long enough for the woken waiter to run and take it.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else if (errno != EWOULDBLOCK && errno != EINTR) {
        return false;
    }
    markWaiting(fd, true);
    const bool held = waitForLock(fd, std::chrono::duration<double>(deadline - Clock::now()).count());
    const int err = errno;
    markWaiting(fd, false);
    errno = held ? 0 : err;
    return held;
}

}  // namespace

FileLock::FileLock(const std::string& devicePath, double patience) {
    auto host = device::tryHostPath(devicePath + ".lock");
    if (!host) {
        failure_ = "the lock file of " + devicePath + " leads outside the device root";
        return;
    }
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(patience));
    // Both the open (a lock file that is briefly not there to be made) and the lock itself
    // (another writer's turn) are tried again until the deadline.
    for (;;) {
        if (fd_ < 0) fd_ = open(host->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd_ < 0) {
            failure_ = errnoText("cannot open " + *host);
        } else if (takeLock(fd_, deadline)) {
            failure_.clear();
            return;
        } else if (errno == EWOULDBLOCK || errno == EINTR) {
            busy_ = true;
            failure_ = "another process held " + *host + " for " + std::to_string(patience) + " s";
        } else {
            failure_ = errnoText("cannot lock " + *host);
            break;
        }
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

FileLock::~FileLock() {
    if (fd_ < 0) return;
    flock(fd_, LOCK_UN);
    lastRelease = Clock::now();
    close(fd_);
}

namespace plist {
namespace {

namespace fs = std::filesystem;

enum class Found { Missing, Dictionary, NotAFile, Unreadable, TooLarge, Damaged };

struct Reading {
    Found found = Found::Missing;
    std::vector<uint8_t> bytes;
    std::unique_ptr<DictionaryEdit> edit;  // holding no dictionary when the bytes hold none
};

Reading readDictionary(const std::string& host) {
    Reading r;
    struct stat st;
    if (stat(host.c_str(), &st) != 0) {
        r.found = errno == ENOENT ? Found::Missing : Found::Unreadable;
        return r;
    }
    r.found = !S_ISREG(st.st_mode)                 ? Found::NotAFile
              : size_t(st.st_size) > kMaxFileBytes ? Found::TooLarge
                                                   : r.found;
    if (r.found != Found::Missing) return r;
    auto bytes = device::readHostFile(host);
    if (!bytes) {
        r.found = Found::Unreadable;
        return r;
    }
    r.bytes = std::move(*bytes);
    r.edit = std::make_unique<DictionaryEdit>(r.bytes);
    r.found = r.edit->holdsDictionary() ? Found::Dictionary : Found::Damaged;
    return r;
}

const char* reasonOf(Found f) {
    switch (f) {
        case Found::Unreadable:
            return "unreadable";
        case Found::TooLarge:
            return "too-large";
        default:
            return "damaged";
    }
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat x, y;
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

// A second name for the file, beside it, saying why and when it was set aside:
// "<name>.damaged-20240501-101500". Keeping the same file again finds it already kept.
bool keepAside(const std::string& host, Found why, std::string& kept) {
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return false;
    tm t{};
    gmtime_r(&st.st_mtime, &t);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &t);
    const std::string base = host + "." + reasonOf(why) + "-" + stamp;
    for (int n = 1; n <= 9; ++n) {
        kept = n == 1 ? base : base + "-" + std::to_string(n);
        if (link(host.c_str(), kept.c_str()) == 0) return true;
        if (errno != EEXIST) {
            // No hard links here: a copy serves.
            std::error_code ec;
            return fs::copy_file(host, kept, fs::copy_options::none, ec) && !ec;
        }
        if (sameFile(host, kept)) return true;
    }
    return false;
}

// Whether the file holds what was read; `checked` tells which file that was, and when it was
// last written.
bool sameBytes(const std::string& host, const Reading& read, struct stat* checked = nullptr) {
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return read.found == Found::Missing && errno == ENOENT;
    struct stat st;
    std::vector<uint8_t> now;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && read.found != Found::Missing;
    if (ok) {
        now.resize(size_t(st.st_size) + 1);
        ssize_t n = 0, got = 0;
        while ((n = ::read(fd, now.data() + got, now.size() - size_t(got))) > 0) got += n;
        now.resize(size_t(got));
        ok = n == 0 && now == read.bytes;
        if (checked) *checked = st;
    }
    close(fd);
    return ok;
}

// Whether the name still leads to the file that was checked, unwritten since.
bool stillChecked(const std::string& host, const struct stat& checked) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0 && st.st_dev == checked.st_dev && st.st_ino == checked.st_ino &&
           st.st_size == checked.st_size && st.st_mtim.tv_sec == checked.st_mtim.tv_sec &&
           st.st_mtim.tv_nsec == checked.st_mtim.tv_nsec;
}

// The temporary file and the file swap names, in the temporary file's folder.
bool exchange(const device::TemporaryFile& tmp) {
    const int dir = tmp.folder().fd();
    return renameat2(dir, tmp.name().c_str(), dir, tmp.targetName().c_str(), RENAME_EXCHANGE) == 0;
}
bool renameOver(device::TemporaryFile& tmp) {
    const int dir = tmp.folder().fd();
    if (renameat(dir, tmp.name().c_str(), dir, tmp.targetName().c_str()) != 0) return false;
    tmp.release();
    return true;
}

// Until no other writer is in the middle of a write of the file, for `patience` (50 ms) at most.
void waitForOtherWriters(const std::string& host, double patience) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(std::min(patience, 0.05));
    while (otherWriterActive(host) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// Puts `tmp` where no file was, unless one has come meanwhile.
bool placeNew(device::TemporaryFile& tmp, bool& raced) {
    const int dir = tmp.folder().fd();
    if (renameat2(dir, tmp.name().c_str(), dir, tmp.targetName().c_str(), RENAME_NOREPLACE) == 0) {
        tmp.release();
        return true;
    }
    if (errno == EEXIST) {
        raced = true;
        return false;
    }
    return renameOver(tmp);  // no such rename here
}

// Moves `tmp` over the file only while it still holds what was read. The check and the
// move cannot be one step against a writer that takes no lock, so the move is an exchange:
// what it replaced stays under the temporary name, and when that is not the file checked (a
// write came in between) it is put back at once. Until it is, a writer reading the file sees
// ours, without its own last change. So the exchange waits while another writer has its
// temporary file beside the file (it is about to rename it over: a write of the same instant),
// and the slow check of the contents is followed, just before the exchange, by a look at the
// name alone; what is left is a whole write, temporary file to rename, within those calls.
// Answers whether the new contents are in place.
bool replaceIfUnchanged(device::TemporaryFile& tmp, const std::string& host, const Reading& read,
                        double patience, bool& raced) {
    waitForOtherWriters(host, patience);
    struct stat checked {};
    raced =
        !sameBytes(host, read, &checked) || (read.found != Found::Missing && !stillChecked(host, checked));
    if (raced) return false;
    if (read.found == Found::Missing) return placeNew(tmp, raced);
    if (!exchange(tmp)) return renameOver(tmp);  // no exchange here
    // What the exchange put under the temporary name goes with it, whichever file it is.
    struct stat st;
    if (fstatat(tmp.folder().fd(), tmp.name().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == checked.st_dev && st.st_ino == checked.st_ino)
        return true;
    raced = true;
    exchange(tmp);  // the other writer's file back in place; ours goes with the temporary
    return false;
}

Update fail(std::string* why, const std::string& text, Update result = Update::Failed) {
    if (why) *why = text;
    return result;
}

}  // namespace

Update updateDictionaryFile(const std::string& devicePath, const std::function<void(DictionaryEdit&)>& change,
                            std::string* why, double patience) {
    auto host = device::tryHostPath(devicePath);
    if (!host) return fail(why, devicePath + " leads outside the device root");
    FileLock lock(devicePath, patience);
    if (!lock.held()) return fail(why, lock.failure(), lock.busy() ? Update::Raced : Update::Failed);
    constexpr int kAttempts = 8;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        Reading read = readDictionary(*host);
        if (read.found == Found::NotAFile) return fail(why, *host + " is not a file");
        if (read.found != Found::Missing && read.found != Found::Dictionary) {
            std::string kept;
            if (!keepAside(*host, read.found, kept))
                return fail(why, errnoText("cannot keep the unreadable " + *host + " aside"));
            NSLog("Foundation: %s could not be read as a dictionary (%s); kept as %s before it is replaced",
                  host->c_str(), reasonOf(read.found), kept.c_str());
        }
        // Written back through the nodes it was read from: only what changed is converted.
        if (read.found != Found::Dictionary) read.edit = std::make_unique<DictionaryEdit>();
        change(*read.edit);
        bool raced = false, tried = false;
        bool written = writeHostXMLAtomically(
            *host, read.edit->toXML(),
            [&](device::TemporaryFile& tmp) {
                tried = true;
                return replaceIfUnchanged(tmp, *host, read, patience, raced);
            },
            device::root());
        if (written) return Update::Written;
        if (raced || !sameBytes(*host, read)) continue;  // another writer came between: read again
        return fail(why, errnoText((tried ? "cannot replace " : "cannot write beside ") + *host));
    }
    return fail(
        why,
        *host + " was changed by another writer during each of " + std::to_string(kAttempts) + " attempts",
        Update::Raced);
}

Update updateDictionaryFile(const std::string& devicePath,
                            const std::function<void(NSMutableDictionary*)>& change, std::string* why,
                            double patience) {
    return updateDictionaryFile(
        devicePath,
        [&](DictionaryEdit& edit) {
            if (NSMutableDictionary* d = edit.dictionary()) change(d);
        },
        why, patience);
}

}  // namespace plist
