// An advisory lock on "<file>.lock" beside a device file, held for a read-modify-write of
// the file, so that two processes rewriting it whole never lose each other's change.
#pragma once

#include <functional>
#include <string>

class NSMutableDictionary;
namespace plist {
class DictionaryEdit;
}

class FileLock {
public:
    // How long a writer waits for the lock (held elsewhere, or its file cannot be made yet).
    static constexpr double kPatience = 2.0;

    // Tries for up to `patience` seconds, then gives up: held() is NO and failure() says why.
    explicit FileLock(const std::string& devicePath, double patience = kPatience);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }
    const std::string& failure() const { return failure_; }
    bool busy() const { return busy_; }  // not held because another process held it throughout

private:
    int fd_ = -1;
    bool busy_ = false;
    std::string failure_;
};

namespace plist {

// The read-modify-write of a dictionary file, as every writer of a shared settings file does
// it: under the file's lock, read the dictionary (empty when the file is missing), `change`
// it, write it whole atomically. A file that exists but cannot be read as a dictionary is kept
// aside first (a hard link beside it named for the reason, one log line), never just
// replaced. Just before the rename the file is checked to be still the one read (after waiting
// a moment while another writer has its temporary file out), so that a writer that takes no
// lock is not overwritten; when it changed, all is done again.
// Answers Written; Raced when other writers changed the file during each attempt; Failed,
// with the reason in `why` (also for Raced), when the lock cannot be had or nothing could be
// written: nothing is ever written unguarded.
// The change is given the dictionary read as an edit (DictionaryEdit): setting keys on it
// makes objects of nothing but the values set; its dictionary() serves any other change.
enum class Update { Written, Raced, Failed };
Update updateDictionaryFile(const std::string& devicePath, const std::function<void(DictionaryEdit&)>& change,
                            std::string* why = nullptr, double patience = FileLock::kPatience);
Update updateDictionaryFile(const std::string& devicePath,
                            const std::function<void(NSMutableDictionary*)>& change,
                            std::string* why = nullptr, double patience = FileLock::kPatience);

}  // namespace plist
