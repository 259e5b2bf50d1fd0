// Installing and removing a checked package in a device root, as dpkg does it: under the lock
// of the root's package database, every piece is checked against the root and the whole change
// planned before the first write; the new files are staged in a private folder beneath the root
// and moved into place at the end, every move written down, so that any failure puts back
// exactly what was there before.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include "device/installer/Internal.h"
#include "device/installer/Package.h"

namespace fs = std::filesystem;

namespace installer {
namespace {

constexpr double kLockPatience = 120;  // seconds another installation may hold the database

std::string why() { return std::strerror(errno); }

// Held on the root folder itself, so that a refused package leaves no lock file behind.
class DatabaseLock {
public:
    DatabaseLock(const fs::path& root, const std::string& label) {
        fd_ = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) throw PackageError(label + ": cannot open the device root: " + why());
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kLockPatience);
        while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                throw PackageError(label + ": cannot lock the device's package database: " + why());
            if (std::chrono::steady_clock::now() > end)
                throw PackageError(label +
                                   ": another installation has held the device's package database for " +
                                   std::to_string(int(kLockPatience)) + " s");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~DatabaseLock() { close(fd_); }
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;

private:
    int fd_ = -1;
};

// A private folder beneath the root (mkdtemp: 0700, ours) holding the new files until they
// are moved into place, and what they replace until the change is done.
class Staging {
public:
    Staging(const fs::path& root, const std::string& label) : label_(label) {
        std::string tmpl = (root / (std::string(kStagingPrefix) + "XXXXXX")).string();
        if (!mkdtemp(tmpl.data())) throw PackageError(label + ": cannot make a staging folder: " + why());
        path_ = tmpl;
        fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd_ < 0) throw PackageError(label + ": cannot open the staging folder: " + why());
    }
    ~Staging() {
        close(fd_);
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    // Staging folders of installations that died half-way; only called under the lock.
    static void removeStale(const fs::path& root) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root, ec))
            if (e.path().filename().string().rfind(kStagingPrefix, 0) == 0 && e.is_directory() &&
                !e.is_symlink())
                fs::remove_all(e.path(), ec);
    }

    // The one place where the installer creates a file: new in the staging folder, never
    // through a link planted there.
    fs::path file(const std::string& bytes, unsigned mode, const std::string& devicePath) {
        std::string name = std::to_string(next_++);
        int fd = openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) failed("write", devicePath);
        for (size_t done = 0; done < bytes.size();) {
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n == 0) errno = ENOSPC;
                int e = errno;
                close(fd);
                errno = e;
                failed("write", devicePath);
            }
            done += size_t(n);
        }
        if (fchmod(fd, mode) != 0) {
            int e = errno;
            close(fd);
            errno = e;
            failed("write", devicePath);
        }
        if (close(fd) != 0) failed("write", devicePath);
        return path_ / name;
    }

    fs::path link(const std::string& target, const std::string& devicePath) {
        std::string name = std::to_string(next_++);
        if (symlinkat(target.c_str(), fd_, name.c_str()) != 0) failed("link", devicePath);
        return path_ / name;
    }

    // A fresh name for what a move takes out of the tree.
    fs::path aside() { return path_ / ("old-" + std::to_string(next_++)); }

private:
    [[noreturn]] void failed(const std::string& what, const std::string& devicePath) const {
        throw PackageError(label_ + ": cannot " + what + " " + shown(devicePath) + ": " + why());
    }
    std::string label_;
    fs::path path_;
    int fd_ = -1;
    size_t next_ = 0;
};

// The moves of one change, written down as they are made, so that they can be undone.
class Moves {
public:
    Moves(Staging& staging, std::string label) : staging_(staging), label_(std::move(label)) {}
    ~Moves() { undo(); }
    Moves(const Moves&) = delete;
    Moves& operator=(const Moves&) = delete;

    // `to` becomes `from`; what was at `to` goes aside.
    void place(const fs::path& from, const fs::path& to, const std::string& devicePath) {
        struct stat st;
        if (lstat(to.c_str(), &st) == 0) move(to, staging_.aside(), devicePath);
        move(from, to, devicePath);
    }
    void takeAway(const fs::path& at, const std::string& devicePath) {
        struct stat st;
        if (lstat(at.c_str(), &st) == 0) move(at, staging_.aside(), devicePath);
    }
    // Each missing folder of the chain; what exists is checked to be a folder already.
    void folders(const fs::path& root, const fs::path& folder, const std::string& devicePath) {
        fs::path at = root;
        for (const auto& part : folder.lexically_relative(root)) {
            if (part == ".") continue;
            at /= part;
            if (mkdir(at.c_str(), 0755) == 0) {
                done_.push_back({{}, at});
            } else if (errno != EEXIST) {
                throw PackageError(label_ + ": cannot make the folder for " + shown(devicePath) + ": " +
                                   why());
            }
        }
    }
    // Undoes every move, last first; answers what could not be put back.
    std::vector<std::string> undo() noexcept {
        std::vector<std::string> failed;
        for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
            bool ok =
                it->from.empty() ? rmdir(it->to.c_str()) == 0 : rename(it->to.c_str(), it->from.c_str()) == 0;
            if (!ok) failed.push_back((it->from.empty() ? it->to : it->from).string());
        }
        done_.clear();
        return failed;
    }
    void keep() { done_.clear(); }

private:
    void move(const fs::path& from, const fs::path& to, const std::string& devicePath) {
        if (rename(from.c_str(), to.c_str()) != 0)
            throw PackageError(label_ + ": cannot put " + shown(devicePath) + " in place: " + why());
        done_.push_back({from, to});
    }
    struct Done {
        fs::path from, to;  // no `from`: a folder made
    };
    Staging& staging_;
    std::string label_;
    std::vector<Done> done_;
};

// The device root as the checks see it.
struct Target {
    std::string label;
    fs::path root, realRoot;

    [[noreturn]] void refuse(const std::string& why) const { throw PackageError(label + ": " + why); }

    fs::path host(const std::string& devicePath) const {
        return devicePath == "/" ? root : root / devicePath.substr(1);
    }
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
            refuse("the device root's " + shown(device(existing)) + " leads outside it through a link");
        if (!fs::is_directory(existing, ec))
            refuse(shown(device(existing)) +
                   " is a file in the device root, where the package needs a folder");
    }

    void checkLength(const std::string& devicePath) const {
        size_t n = host(devicePath).string().size();
        if (n > kMaxPathBytes)
            refuse("the path " + shown(devicePath) + " would be " + std::to_string(n) +
                   " bytes long in the device root (at most " + std::to_string(kMaxPathBytes) + ")");
        if (fs::path(devicePath).filename().string().size() > kMaxNameBytes)
            refuse("the name of " + shown(devicePath) + " is longer than " + std::to_string(kMaxNameBytes) +
                   " bytes");
    }

    void check(const Entry& e) const {
        if (e.path == "/") return;
        checkLength(e.path);
        fs::path at = host(e.path);
        checkFolder(at.parent_path());
        std::error_code ec;
        auto st = fs::symlink_status(at, ec);
        bool isFolder = fs::is_directory(fs::status(at, ec));
        if (e.kind == Entry::Kind::Folder) {
            if (fs::exists(st)) checkFolder(at);
        } else if (fs::exists(st) && !fs::is_symlink(st) && isFolder) {
            refuse(shown(e.path) + " is a folder in the device root, where the package has a " +
                   (e.kind == Entry::Kind::Link ? "link" : "file"));
        }
        if (e.kind == Entry::Kind::Link && !inside(at.parent_path() / e.target))
            refuse("the link " + shown(e.path) + " → " + shown(e.target) + " leads outside the device root");
    }

    // The checksum of the regular file at a device path; "" when there is none.
    std::string md5At(const std::string& devicePath) const {
        std::error_code ec;
        fs::path at = host(devicePath);
        if (!fs::is_regular_file(fs::symlink_status(at, ec))) return "";
        std::ifstream in(at, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return md5Of(s.str());
    }
    bool isFolder(const std::string& devicePath) const {
        struct stat st;
        return lstat(host(devicePath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    bool exists(const std::string& devicePath) const {
        struct stat st;
        return lstat(host(devicePath).c_str(), &st) == 0;
    }
};

Target targetOf(const std::string& deviceRoot, const std::string& label, bool create) {
    std::error_code ec;
    if (create) fs::create_directories(deviceRoot, ec);
    if (!fs::is_directory(deviceRoot, ec))
        throw PackageError(label + ": the device root \"" + deviceRoot + "\" is not a folder");
    fs::path root = fs::absolute(deviceRoot).lexically_normal();
    if (root.filename().empty()) root = root.parent_path();
    return Target{label, root, fs::canonical(root)};
}

Options withDefaults(Options o) {
    if (!o.say) o.say = [](const std::string& line) { std::cerr << line << std::endl; };
    if (!o.run) o.run = [](const std::string&) {};
    return o;
}

void runScript(const std::map<std::string, std::vector<std::string>>& scripts, const char* moment,
               const Options& o) {
    if (auto it = scripts.find(moment); it != scripts.end())
        for (const std::string& command : it->second) o.run(command);
}

// One change of the tree: files staged, then every step moved into place, or none.
struct Change {
    Target& t;
    Staging staging;
    Moves moves;
    std::vector<std::function<void()>> steps;
    std::vector<std::string> emptied;  // folders to remove once done, when empty

    Change(Target& target) : t(target), staging(target.root, target.label), moves(staging, target.label) {}

    void put(const fs::path& staged, const std::string& devicePath) {
        steps.push_back([this, staged, devicePath] {
            fs::path at = t.host(devicePath);
            t.checkFolder(at.parent_path());  // again, as the folders are now
            moves.folders(t.root, at.parent_path(), devicePath);
            moves.place(staged, at, devicePath);
        });
    }
    void putFile(const std::string& bytes, unsigned mode, const std::string& devicePath) {
        put(staging.file(bytes, mode, devicePath), devicePath);
    }
    void folder(const std::string& devicePath) {
        steps.push_back([this, devicePath] {
            t.checkFolder(t.host(devicePath));
            moves.folders(t.root, t.host(devicePath), devicePath);
        });
    }
    // What goes lies inside the root, now and when it goes: never through a link leading out.
    void remove(const std::string& devicePath) {
        t.checkFolder(t.host(devicePath).parent_path());
        steps.push_back([this, devicePath] {
            t.checkFolder(t.host(devicePath).parent_path());
            moves.takeAway(t.host(devicePath), devicePath);
        });
    }
    void keepAside(const std::string& devicePath, const std::string& asidePath) {
        t.checkLength(asidePath);
        t.checkFolder(t.host(devicePath).parent_path());
        steps.push_back([this, devicePath, asidePath] {
            t.checkFolder(t.host(devicePath).parent_path());
            moves.place(t.host(devicePath), t.host(asidePath), devicePath);
        });
    }

    // The database's files for the new state of `db`, `record` being the one changed.
    void database(const Database& db, const Record* record, const std::string& name) {
        putFile(db.statusText(), 0644, kStatusFile);
        std::string info = std::string(kInfoFolder) + "/" + name;
        if (record && !record->list.empty())
            putFile(Database::listText(*record), 0644, info + ".list");
        else
            remove(info + ".list");
        if (record && record->installed)
            putFile(Database::md5sumsText(*record), 0644, info + ".md5sums");
        else
            remove(info + ".md5sums");
        for (const char* script : {"prerm", "postrm"}) {
            bool has = record && record->installed && record->scripts.count(script);
            if (has)
                putFile(record->scripts.at(script), 0755, info + "." + script);
            else
                remove(info + "." + script);
        }
    }

    // Every step, or, when one fails, none: what was moved goes back.
    void commit() {
        try {
            for (auto& step : steps) step();
        } catch (const PackageError& e) {
            std::vector<std::string> left = moves.undo();
            if (left.empty()) throw;
            std::string names;
            for (const std::string& l : left) names += (names.empty() ? "" : ", ") + shown(l);
            throw PackageError(std::string(e.what()) + "; these could not be put back: " + names, true);
        }
        moves.keep();
        std::sort(emptied.begin(), emptied.end(),
                  [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
        for (const std::string& f : emptied) rmdir(t.host(f).c_str());  // stays when not empty
    }
};

std::string listed(const std::vector<std::string>& paths) {
    std::string out;
    for (size_t i = 0; i < paths.size() && i < 5; ++i) out += (i ? ", " : "") + shown(paths[i]);
    if (paths.size() > 5) out += " and " + std::to_string(paths.size() - 5) + " more";
    return out;
}

Record recordOf(const Package& p) {
    Record r;
    r.name = p.name();
    r.version = p.version();
    unsigned long long bytes = 0;
    std::set<std::string> seen;
    for (const Entry& e : p.entries) {
        // The folders a path implies come before it, listed or not.
        for (size_t slash = e.path.find('/', 1); slash != std::string::npos;
             slash = e.path.find('/', slash + 1))
            if (seen.insert(e.path.substr(0, slash)).second) r.list.push_back(e.path.substr(0, slash));
        if (seen.insert(e.path).second) r.list.push_back(e.path == "/" ? "/." : e.path);
        if (e.kind != Entry::Kind::File) continue;
        r.md5sums[e.path] = md5Of(e.data);
        bytes += e.data.size();
    }
    r.kib = (bytes + 1023) / 1024;
    for (const std::string& c : p.conffiles) r.conffiles[c] = r.md5sums[c];
    r.preferences = preferenceFilesOf(p);
    r.scripts = p.scriptTexts;
    return r;
}

// A file of the record that is not as installed (a link is as installed).
bool changedSince(const Target& t, const Record& r, const std::string& path) {
    std::string sum = t.md5At(path);
    auto it = r.md5sums.find(path);
    return !sum.empty() && (it == r.md5sums.end() || sum != it->second);
}

// Configuration files the person changed stay; the package's own goes beside them. Answers,
// for each such file, where the package's goes ("": nowhere, it is the same as before).
std::map<std::string, std::string> conffileTargets(const Package& package, Record& fresh, const Record* old,
                                                   const Target& t, std::vector<std::string>* notes) {
    std::map<std::string, std::string> confTo;
    for (const std::string& c : package.conffiles) {
        std::string now = t.md5At(c), base = old && old->conffiles.count(c) ? old->conffiles.at(c) : "";
        if (now.empty() || now == fresh.conffiles[c] || now == base) continue;
        if (base == fresh.conffiles[c]) {
            confTo[c] = "";
            continue;
        }
        confTo[c] = c + ".dpkg-dist";
        t.checkLength(confTo[c]);
        notes->push_back("kept your changed " + shown(c) + "; the package's new one is " + shown(confTo[c]));
    }
    return confTo;
}

void planEntries(Change& change, const Package& package, const std::map<std::string, std::string>& confTo) {
    for (const Entry& e : package.entries) {
        switch (e.kind) {
            case Entry::Kind::Folder:
                if (e.path != "/") change.folder(e.path);
                break;
            case Entry::Kind::File:
                if (auto it = confTo.find(e.path); it != confTo.end()) {
                    if (!it->second.empty()) change.putFile(e.data, e.mode, it->second);
                } else {
                    change.putFile(e.data, e.mode, e.path);
                }
                break;
            case Entry::Kind::Link:
                change.put(change.staging.link(e.target, e.path), e.path);
                break;
        }
    }
}

// What the older version had and this one has not: gone, or kept aside when changed; its
// folders, when nobody else lists them, once they are empty.
void planObsolete(Change& change, const Record& old, const Record& fresh, const Database& db,
                  std::vector<std::string>* notes) {
    const Target& t = change.t;
    std::set<std::string> now(fresh.list.begin(), fresh.list.end());
    for (const std::string& path : old.list) {
        if (now.count(path) || path == "/." || db.owner(path, old.name)) continue;
        if (t.isFolder(path)) {
            if (!db.listedElsewhere(path, old.name)) change.emptied.push_back(path);
            continue;
        }
        if (changedSince(t, old, path)) {
            change.keepAside(path, path + ".dpkg-old");
            notes->push_back("kept your changed " + shown(path) + " as " + shown(path + ".dpkg-old") +
                             " (the new version no longer has it)");
        } else {
            change.remove(path);
        }
    }
}

// The package's files go, each changed one kept aside; its folders, when nobody else lists
// them, once they are empty. Configuration files are left to planConfiguration.
void planRemoval(Change& change, const Record& r, const Database& db, std::vector<std::string>* notes) {
    const Target& t = change.t;
    for (auto it = r.list.rbegin(); it != r.list.rend(); ++it) {
        const std::string& path = *it;
        if (path == "/." || db.owner(path, r.name) || r.conffiles.count(path)) continue;
        if (t.isFolder(path)) {
            if (!db.listedElsewhere(path, r.name)) change.emptied.push_back(path);
            continue;
        }
        if (!t.exists(path)) continue;
        if (changedSince(t, r, path)) {
            change.keepAside(path, path + ".dpkg-old");
            notes->push_back("kept your changed " + shown(path) + " as " + shown(path + ".dpkg-old"));
        } else {
            change.remove(path);
        }
    }
}

// Its configuration files and preference files: removed on a purge, else kept (answered).
std::vector<std::string> planConfiguration(Change& change, const Record& r, bool purge) {
    std::vector<std::string> kept;
    for (const auto& [path, sum] : r.conffiles)
        if (change.t.exists(path)) purge ? change.remove(path) : kept.push_back(path);
    for (const std::string& p : r.preferences)
        for (const std::string& file : {p, p + ".lock"})
            if (change.t.exists(file)) purge ? change.remove(file) : kept.push_back(file);
    return kept;
}

// The folders of the list that hold something kept: they stay listed, so that a purge empties them.
std::vector<std::string> foldersOf(const std::vector<std::string>& list,
                                   const std::vector<std::string>& kept) {
    std::vector<std::string> folders;
    for (const std::string& path : list)
        for (const std::string& k : kept)
            if (path != "/." && k.rfind(path + "/", 0) == 0) {
                folders.push_back(path);
                break;
            }
    return folders;
}

}  // namespace

void unpack(const Package& package, const std::string& deviceRoot, const std::string& label,
            const Options& given) {
    Options o = withDefaults(given);
    Target t = targetOf(deviceRoot, label, true);
    DatabaseLock lock(t.root, label);
    Staging::removeStale(t.root);
    Database db = Database::read(t.root.string(), label);
    const std::string& name = package.name();
    Record fresh = recordOf(package);
    const Record* old = db.find(name);
    bool upgrade = old && old->installed;
    if (upgrade) {
        int order = compareVersions(package.version(), old->version);
        if (order < 0 && !o.force)
            throw PackageError(label + ": " + name + " " + package.version() +
                               " is older than the installed " + old->version +
                               "; a downgrade needs --force");
        if (order < 0)
            o.say("downgrading " + name + " from " + old->version + " to " + package.version() +
                  ", as --force asks");
        else if (order > 0)
            o.say("upgrading " + name + " from " + old->version + " to " + package.version());
    }

    for (const Entry& e : package.entries) {
        t.check(e);
        if (e.kind == Entry::Kind::Folder) continue;
        if (const Record* other = db.owner(e.path, name))
            throw PackageError(label + ": it would overwrite " + shown(e.path) + ", which belongs to " +
                               other->name);
    }

    std::vector<std::string> notes;  // said once all is done
    std::map<std::string, std::string> confTo = conffileTargets(package, fresh, old, t, &notes);
    runScript(package.scripts, "preinst", o);
    Change change(t);
    planEntries(change, package, confTo);
    if (upgrade) planObsolete(change, *old, fresh, db, &notes);
    db.put(fresh);
    change.database(db, db.find(name), name);
    change.commit();
    for (const std::string& note : notes) o.say(note);
    if (!package.droppedModeBits.empty())
        o.say(name + ": dropped the setuid, setgid and sticky bits of " + listed(package.droppedModeBits));
    runScript(package.scripts, "postinst", o);
}

void removePackage(const std::string& name, const std::string& deviceRoot, bool purge, const Options& given) {
    Options o = withDefaults(given);
    const std::string& label = name;
    Target t = targetOf(deviceRoot, label, false);
    DatabaseLock lock(t.root, label);
    Staging::removeStale(t.root);
    Database db = Database::read(t.root.string(), label);
    Record* found = db.find(name);
    if (!found) throw PackageError(shown(name) + " is not installed");
    Record r = *found;
    const bool wasInstalled = r.installed;
    if (!r.installed && !purge)
        throw PackageError(name + " is removed already; only its configuration is left (--purge removes it)");
    std::map<std::string, std::vector<std::string>> scripts;
    for (const auto& [which, text] : r.scripts) scripts[which] = scriptCommands(text, which, label);
    if (r.installed) runScript(scripts, "prerm", o);

    Change change(t);
    std::vector<std::string> notes;  // said once all is done
    planRemoval(change, r, db, &notes);
    std::vector<std::string> kept = planConfiguration(change, r, purge);
    r.installed = false;
    if (kept.empty()) {
        db.drop(name);
    } else {
        r.list = foldersOf(r.list, kept);
        r.md5sums.clear();
        r.kib = 0;
        db.put(r);
    }
    change.database(db, db.find(name), name);
    change.commit();
    for (const std::string& note : notes) o.say(note);
    if (!kept.empty()) o.say(name + ": kept its configuration " + listed(kept) + " (--purge removes it)");
    if (wasInstalled) runScript(scripts, "postrm", o);
}

std::vector<Installed> listPackages(const std::string& deviceRoot) {
    std::vector<Installed> out;
    for (const Record& r : Database::read(deviceRoot, deviceRoot).records)
        out.push_back({r.name, r.version, r.kib, r.md5sums.size(), !r.installed});
    return out;
}

}  // namespace installer
