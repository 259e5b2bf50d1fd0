// An advisory lock on "<file>.lock" beside a device file, held for a read-modify-write of
// the file, so that two processes rewriting it whole never lose each other's change.
#pragma once

#include <string>

class FileLock {
public:
    explicit FileLock(const std::string& devicePath);  // blocks until the lock is held
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }  // NO when the lock file cannot be made

private:
    int fd_ = -1;
};
