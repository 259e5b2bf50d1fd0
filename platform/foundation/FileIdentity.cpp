#include "platform/foundation/FileIdentity.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace files {

Identity identityFrom(const struct stat& st) {
    Identity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modified = st.st_mtim;
    id.changed = st.st_ctim;
    id.regular = S_ISREG(st.st_mode);
    return id;
}

namespace {

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// File times come from a clock that moves in ticks (a few milliseconds); a change this
// close to a read may share its times with the next change.
constexpr long kTickNanoseconds = 20'000'000;

}  // namespace

bool Identity::operator==(const Identity& o) const {
    return device == o.device && inode == o.inode && size == o.size && sameTime(modified, o.modified) &&
           sameTime(changed, o.changed) && regular == o.regular;
}

std::optional<Identity> identityOf(const std::string& hostPath) {
    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0) return std::nullopt;
    return identityFrom(st);
}

std::optional<Contents> readContents(const std::string& hostPath) {
    int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    Contents c;
    c.identity = identityFrom(st);
    c.bytes.resize(size_t(st.st_size) + 1);  // one more: a file that grew is read to its end
    size_t have = 0;
    for (;;) {
        if (have == c.bytes.size()) c.bytes.resize(have * 2);
        ssize_t n = ::read(fd, c.bytes.data() + have, c.bytes.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        have += size_t(n);
    }
    ::close(fd);
    c.bytes.resize(have);
    return c;
}

bool settledAtRead(const Identity& id) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long changed = (long long)id.changed.tv_sec * 1'000'000'000 + id.changed.tv_nsec;
    const long long at = (long long)now.tv_sec * 1'000'000'000 + now.tv_nsec;
    return changed + kTickNanoseconds < at;
}

}  // namespace files
