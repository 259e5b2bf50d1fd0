// Unpacking a checked package into a device root: every piece is checked against what the
// root holds before the first write, and every write lands in a folder that resolves inside
// the root.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "device/installer/Package.h"

namespace fs = std::filesystem;

namespace installer {
namespace {

struct Target {
    std::string label;
    fs::path root, realRoot;

    [[noreturn]] void refuse(const std::string& why) const { throw PackageError(label + ": " + why); }

    fs::path host(const std::string& devicePath) const { return root / devicePath.substr(1); }
    std::string device(const fs::path& host) const {
        std::string rel = host.lexically_relative(root).string();
        return rel == "." ? "/" : "/" + rel;
    }
    bool inside(const fs::path& p) const {
        std::error_code ec;
        fs::path real = fs::weakly_canonical(p, ec);
        if (ec) return false;
        auto rel = real.lexically_relative(realRoot);
        return !rel.empty() && *rel.begin() != "..";
    }

    // The folder a piece goes into: what exists of it is a folder (or a link to one) that
    // resolves inside the root.
    void checkFolder(const fs::path& folder) const {
        fs::path existing = folder;
        std::error_code ec;
        while (!fs::exists(fs::symlink_status(existing, ec)) && existing != root)
            existing = existing.parent_path();
        if (!inside(existing))
            refuse("the device root's \"" + device(existing) + "\" leads outside it through a link");
        if (!fs::is_directory(existing, ec))
            refuse("\"" + device(existing) +
                   "\" is a file in the device root, where the package needs a folder");
    }

    void check(const Entry& e) const {
        fs::path at = host(e.path);
        if (e.path == "/") return;
        checkFolder(at.parent_path());
        std::error_code ec;
        auto st = fs::symlink_status(at, ec);
        bool isFolder = fs::is_directory(fs::status(at, ec));
        if (e.kind == Entry::Kind::Folder) {
            if (fs::exists(st)) checkFolder(at);
        } else if (fs::exists(st) && !fs::is_symlink(st) && isFolder) {
            refuse("\"" + e.path + "\" is a folder in the device root, where the package has a " +
                   (e.kind == Entry::Kind::Link ? "link" : "file"));
        }
        if (e.kind == Entry::Kind::Link && !inside(at.parent_path() / e.target))
            refuse("the link \"" + e.path + "\" → \"" + e.target + "\" leads outside the device root");
    }

    [[noreturn]] void failed(const std::string& what, const std::string& devicePath) const {
        throw PackageError(label + ": cannot " + what + " \"" + devicePath + "\": " + std::strerror(errno),
                           true);
    }

    // Beside the target, then renamed over it: a process that has the old library loaded
    // keeps its own copy, and nobody sees half a file.
    void writeFile(const Entry& e, const fs::path& at) const {
        fs::path tmp = at;
        tmp += ".dpkg-new";
        unlink(tmp.c_str());
        int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) failed("write", e.path);
        size_t done = 0;
        while (done < e.data.size()) {
            ssize_t n = ::write(fd, e.data.data() + done, e.data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                close(fd);
                unlink(tmp.c_str());
                failed("write", e.path);
            }
            done += size_t(n);
        }
        if (fchmod(fd, e.mode) != 0 || close(fd) != 0) failed("write", e.path);
        if (rename(tmp.c_str(), at.c_str()) != 0) failed("write", e.path);
    }

    void writeLink(const Entry& e, const fs::path& at) const {
        fs::path tmp = at;
        tmp += ".dpkg-new";
        unlink(tmp.c_str());
        if (symlink(e.target.c_str(), tmp.c_str()) != 0 || rename(tmp.c_str(), at.c_str()) != 0)
            failed("link", e.path);
    }

    void put(const Entry& e) const {
        if (e.path == "/") return;
        fs::path at = host(e.path);
        std::error_code ec;
        fs::create_directories(at.parent_path(), ec);
        checkFolder(at.parent_path());  // again, as the folders are now
        switch (e.kind) {
            case Entry::Kind::Folder:
                if (!fs::is_directory(at, ec) && mkdir(at.c_str(), 0755) != 0)
                    failed("make the folder", e.path);
                checkFolder(at);
                if (chmod(at.c_str(), e.mode) != 0) failed("set the mode of", e.path);
                break;
            case Entry::Kind::File:
                writeFile(e, at);
                break;
            case Entry::Kind::Link:
                writeLink(e, at);
                break;
        }
    }
};

}  // namespace

void unpack(const Package& package, const std::string& deviceRoot, const std::string& label) {
    std::error_code ec;
    fs::create_directories(deviceRoot, ec);
    if (!fs::is_directory(deviceRoot, ec))
        throw PackageError(label + ": the device root \"" + deviceRoot + "\" is not a folder");
    fs::path root = fs::absolute(deviceRoot).lexically_normal();
    if (root.filename().empty()) root = root.parent_path();
    Target t{label, root, fs::canonical(root)};
    for (const Entry& e : package.entries) t.check(e);
    for (const Entry& e : package.entries) {
        try {
            t.put(e);
        } catch (const PackageError& x) {
            if (x.incomplete) throw;
            throw PackageError(x.what(), true);  // refused half-way: the folders changed meanwhile
        }
    }
}

}  // namespace installer
