/*
 * Gives the tag library a read-only view of one file, opened and measured once in the constructor.
 * Reads start at the current position and go through a small store of blocks, or straight to the
 * file when long; a seek only moves a number.
 */
#include "device/springboard/ScannerStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace springboard {

ScanStream::ScanStream(const std::string& path) : path_(path) {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd_ >= 0 && fstat(fd_, &st) == 0) length_ = long(st.st_size);
}

ScanStream::~ScanStream() {
    if (fd_ >= 0) close(fd_);
}

// The returned reference lasts only until the next call, since dropping or adding a block can move
// the others. A failed read is kept as an empty block, which ends the loop in readBlock.
const std::vector<char>& ScanStream::block(long index) {
    for (const auto& [i, bytes] : blocks_)
        if (i == index) return bytes;
    if (blocks_.size() >= kBlocksKept) blocks_.erase(blocks_.begin());
    std::vector<char> bytes(static_cast<size_t>(kBlock));
    const ssize_t n = pread(fd_, bytes.data(), bytes.size(), off_t(index) * kBlock);
    bytes.resize(size_t(std::max<ssize_t>(n, 0)));
    return blocks_.emplace_back(index, std::move(bytes)).second;
}

TagLib::ByteVector ScanStream::readBlock(unsigned long length) {
    if (!isOpen() || length == 0) return {};
    // What the tag library's stream hands out: no more than the file holds, read from here.
    length = std::min<unsigned long>(length, (unsigned long)std::max<long>(0, length_ - position_));
    TagLib::ByteVector out(static_cast<unsigned int>(length));
    size_t have = 0;
    // The limit is 512 KiB, half of 16 blocks of 64 KiB; a longer read would push out much of what
    // is kept.
    if (length > kBlock * kBlocksKept / 2) {  // a long read passes the blocks by
        const ssize_t n = pread(fd_, out.data(), length, position_);
        have = size_t(std::max<ssize_t>(n, 0));
    } else {
        while (have < length) {
            const long at = position_ + long(have);
            const std::vector<char>& b = block(at / kBlock);
            const size_t from = size_t(at % kBlock);
            if (from >= b.size()) break;  // shorter than it was when opened
            const size_t n = std::min(length - have, b.size() - from);
            memcpy(out.data() + have, b.data() + from, n);
            have += n;
        }
    }
    out.resize(static_cast<unsigned int>(have));
    position_ += long(have);
    return out;
}

void ScanStream::seek(long offset, Position p) {
    // A target before the start leaves the position as it was.
    const long to = offset + (p == Current ? position_ : p == End ? length_ : 0);
    if (isOpen() && to >= 0) position_ = to;
}

}  // namespace springboard
