// What one stat says of a file, so that what was made of its bytes can be handed out again
// while it stays the same file with the same contents. The file layer's own helper.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace files {

// Device, inode, size, modification and change times. A rewrite in place changes the
// times, a rename over it the inode; the change time cannot be set back by a writer.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};
    bool regular = false;
    bool operator==(const Identity& o) const;
};

// Nothing when nothing is at the path (a folder has an identity too, but no bytes).
std::optional<Identity> identityOf(const std::string& hostPath);
Identity identityFrom(const struct stat& st);

// The bytes of a regular file and the identity of the file they came from, taken from the
// opened file itself; nothing when it is missing, not a regular file or unreadable.
struct Contents {
    std::vector<uint8_t> bytes;
    Identity identity;
};
std::optional<Contents> readContents(const std::string& hostPath);

// Whether a read of a file of this identity may be reused later: not when its last change
// lies so near the read that another change within the same clock tick could carry the
// same times (such a read is made again until the file has been still for a moment).
bool settledAtRead(const Identity& id);

// What was made of one file, kept with the identity it was made from: `current` answers it
// again while one stat shows the file unchanged, and otherwise makes it anew from the bytes
// now in the file (`make(const std::vector<uint8_t>&)`). A file that is missing, unreadable
// or not a regular file makes nothing: its value is T{}.
template <class T>
class Reused {
public:
    struct State {
        bool exists = false;  // anything at the path
        T value{};
    };

    template <class Make>
    const State& current(const std::string& hostPath, Make&& make) {
        return current(hostPath, identityOf(hostPath), std::forward<Make>(make));
    }
    // The same with the stat of the file at the path already taken (`now`).
    template <class Make>
    const State& current(const std::string& hostPath, const std::optional<Identity>& now, Make&& make) {
        if (kept_ && now && *now == *kept_ && hostPath == path_) return state_;
        kept_.reset();
        path_ = hostPath;
        state_ = State{};
        if (!now) return state_;
        state_.exists = true;
        std::optional<Contents> c = now->regular ? readContents(hostPath) : std::nullopt;
        if (c) state_.value = make(c->bytes);
        const Identity& made = c ? c->identity : *now;
        if (settledAtRead(made)) kept_ = made;
        return state_;
    }

private:
    std::optional<Identity> kept_;
    std::string path_;
    State state_;
};

}  // namespace files
