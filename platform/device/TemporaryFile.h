// The one way every writer of the device layer makes a temporary file: beside its target,
// created new (O_CREAT|O_EXCL|O_NOFOLLOW), so that nothing found at its name — a link another
// user planted — is ever written through, and renamed over the target within the same open
// folder. A folder that must stay beneath a device root is checked as it was opened.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace device {

// An open folder, checked once, that files are made and renamed in by name.
class Folder {
public:
    // The folder at a host path (it must exist; a link to a folder is followed). With
    // `beneath`, it must resolve to that folder or inside it, links included, as it is
    // opened. Nothing, with the reason in `why`, otherwise.
    static std::optional<Folder> open(const std::string& hostPath, const std::string& beneath = "",
                                      std::string* why = nullptr);
    Folder(Folder&& o) noexcept;
    Folder& operator=(Folder&& o) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }  // as it was named

private:
    Folder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::string path_;
};

class TemporaryFile {
public:
    // A new file in the folder of the host path `target`, named "NAME.TAG.PID" (a name other
    // writers and the tests can find), or, when something is at that name already,
    // "NAME.TAG.PID.XXXXXX". `mode` as open(2) takes it (the umask applies). With `beneath`,
    // the folder must resolve beneath that device root, as the target does.
    static std::optional<TemporaryFile> beside(const std::string& target, const std::string& beneath = "",
                                               std::string* why = nullptr, const char* tag = "tmp",
                                               mode_t mode = 0666);
    // The same in a folder opened already; `name` is the target's name in it.
    static std::optional<TemporaryFile> in(Folder folder, const std::string& name, std::string* why = nullptr,
                                           const char* tag = "tmp", mode_t mode = 0666);
    TemporaryFile(TemporaryFile&& o) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();  // removes the temporary file unless it was put in place

    int fd() const { return fd_; }
    const Folder& folder() const { return folder_; }
    const std::string& name() const { return name_; }              // in the folder
    const std::string& targetName() const { return targetName_; }  // in the folder
    std::string path() const;                                      // host path of the temporary file
    std::string targetPath() const;

    // All the bytes, or false (errno says why).
    bool write(std::string_view bytes);
    // Flushed to the disk and closed; then the file is left for the caller to place (by
    // name, in folder()) until the object goes.
    bool finish();
    // finish(), then renamed over the target. False (errno says why) leaves the target as it
    // was; the temporary file goes.
    bool commit();
    // The caller has moved or removed the temporary file itself.
    void release() { placed_ = true; }

private:
    TemporaryFile(Folder folder, int fd, std::string name, std::string target)
        : folder_(std::move(folder)), fd_(fd), name_(std::move(name)), targetName_(std::move(target)) {}
    Folder folder_;
    int fd_ = -1;
    std::string name_, targetName_;
    bool placed_ = false;
};

// Bytes put at a host path through a temporary file beside it (see TemporaryFile::beside).
bool writeFileAtomically(const std::string& target, std::string_view bytes, const std::string& beneath = "",
                         std::string* why = nullptr);

}  // namespace device
