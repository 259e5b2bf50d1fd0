// An audio file as a scan hands it to the tag library: opened for reading only (the tag
// library's own stream opens every file for writing where it may, which anyone watching the
// folder sees as a change of every file) and read in blocks kept while it is open, so that
// the tag library's many seeks and small reads cost no system call each.
#pragma once

#include <taglib/tiostream.h>

#include <cstdint>
#include <string>
#include <vector>

namespace springboard {

class ScanStream : public TagLib::IOStream {
public:
    explicit ScanStream(const std::string& path);
    ~ScanStream() override;
    ScanStream(const ScanStream&) = delete;
    ScanStream& operator=(const ScanStream&) = delete;

    int fd() const { return fd_; }  // the open file, for other readers of it (-1 when none)

    TagLib::FileName name() const override { return path_.c_str(); }
    TagLib::ByteVector readBlock(unsigned long length) override;
    // Nothing is ever written through it.
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long = 0, unsigned long = 0) override {}
    void removeBlock(unsigned long = 0, unsigned long = 0) override {}
    void truncate(long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return fd_ >= 0; }
    // As the tag library's stream: to any place at or after the start, past the end too.
    void seek(long offset, Position p = Beginning) override;
    long tell() const override { return position_; }
    long length() override { return length_; }

private:
    static constexpr long kBlock = 64 * 1024;
    static constexpr size_t kBlocksKept = 16;
    const std::vector<char>& block(long index);

    std::string path_;
    int fd_ = -1;
    long length_ = 0, position_ = 0;
    std::vector<std::pair<long, std::vector<char>>> blocks_;  // by index, oldest first
};

}  // namespace springboard
