// Reading a Debian package: an ar archive of "debian-binary", the control archive and the
// data archive (tar, any compression), through libarchive. The data archive is read straight
// out of the ar archive, and every name, count and size is bounded as its header is read, so
// a hostile package is refused at its first excess, in little memory.
#include <archive.h>
#include <archive_entry.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <unordered_map>

#include "device/installer/Internal.h"
#include "device/installer/Package.h"

namespace installer {
namespace {

using Archive = std::unique_ptr<archive, int (*)(archive*)>;

// libarchive's own words for its last failure; some failures (an empty archive) come without any.
std::string errorOf(archive* a) {
    const char* e = archive_error_string(a);
    return e ? e : "no reason given";
}

[[noreturn]] void refuse(const std::string& label, const std::string& why) {
    throw PackageError(label + ": " + why);
}

// Reads the current entry's bytes, counting them against `budget`.
std::string readMember(archive* a, const std::string& label, size_t* budget, const char* limit) {
    std::string out;
    char buf[65536];
    la_ssize_t n;
    while ((n = archive_read_data(a, buf, sizeof buf)) > 0) {
        if (size_t(n) > *budget) refuse(label, std::string("unpacks to more than ") + limit);
        *budget -= size_t(n);
        out.append(buf, size_t(n));
    }
    if (n < 0) refuse(label, std::string("is damaged (") + errorOf(a) + ")");
    return out;
}

bool hasStem(const std::string& name, const std::string& stem) {
    for (const char* suffix : {"", ".gz", ".xz", ".zst", ".bz2", ".lzma"})
        if (name == stem + suffix) return true;
    return false;
}

// Each entry of a tar archive read through `open` (memory, or the ar member being read).
template <class Open, class F>
void forEachTarEntry(Open&& open, const std::string& what, const std::string& label, F&& f) {
    Archive a(archive_read_new(), archive_read_free);
    archive_read_support_filter_all(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_gnutar(a.get());
    if (open(a.get()) != ARCHIVE_OK) refuse(label, "has a damaged " + what + " (" + errorOf(a.get()) + ")");
    archive_entry* e;
    int r;
    while ((r = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) f(a.get(), e);
    if (r != ARCHIVE_EOF) refuse(label, "has a damaged " + what + " (" + errorOf(a.get()) + ")");
}

// The inner archive pulls the member's bytes from the ar archive as it needs them.
struct MemberSource {
    archive* outer;
    char buf[65536];
};
la_ssize_t pullMember(archive*, void* data, const void** out) {
    auto* s = static_cast<MemberSource*>(data);
    *out = s->buf;
    return archive_read_data(s->outer, s->buf, sizeof s->buf);
}

// A package name as dpkg takes it; it also names the package's files in the database.
bool isPackageName(const std::string& n) {
    if (n.size() < 2 || n.size() > 200 ||
        !(std::islower((unsigned char)n[0]) || std::isdigit((unsigned char)n[0])))
        return false;
    for (unsigned char c : n)
        if (!(std::islower(c) || std::isdigit(c) || c == '+' || c == '-' || c == '.')) return false;
    return true;
}

std::string devicePathOf(const std::string& name, const std::string& label);

// The control archive: the control file, the configuration files' list, the scripts.
void readControl(Package& p, const std::string& controlTar, const std::string& label) {
    std::map<std::string, std::string> files;
    size_t budget = kMaxControlBytes;
    forEachTarEntry(
        [&](archive* a) { return archive_read_open_memory(a, controlTar.data(), controlTar.size()); },
        "control archive", label,
        [&](archive* a, archive_entry* e) {
            std::string name = archive_entry_pathname(e) ? archive_entry_pathname(e) : "";
            if (name.rfind("./", 0) == 0) name.erase(0, 2);
            if (archive_entry_filetype(e) != AE_IFREG) return;
            if (files.count(name)) refuse(label, "holds the control member " + shown(name) + " twice");
            files[name] = readMember(a, label, &budget, "1 MB of control files");
        });
    if (!files.count("control"))
        refuse(label, "is not a Debian package (its control archive has no control file)");
    p.control = parseControl(files["control"]);
    const std::string& name = p.control["Package"];
    if (name.empty()) refuse(label, "has a control file without a \"Package\" field");
    if (!isPackageName(name))
        refuse(label, "has the package name " + shown(name) + ", which is no package name");
    const std::string& version = p.control["Version"];
    if (!isVersion(version)) refuse(label, "has the version " + shown(version) + ", which is no version");
    std::istringstream conffiles(files["conffiles"]);
    for (std::string line; std::getline(conffiles, line);) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (line.empty()) continue;
        if (line[0] != '/')
            refuse(label, "lists the configuration file " + shown(line) + ", which is no absolute path");
        p.conffiles.push_back(devicePathOf(line.substr(1), label));
    }
    for (const char* script : {"preinst", "postinst", "prerm", "postrm"})
        if (files.count(script)) p.scripts[script] = scriptCommands(files[script], script, label);
    for (const char* script : {"prerm", "postrm"})
        if (files.count(script)) p.scriptTexts[script] = files[script];
}

// The device path of an archive name ("./Library/x" → "/Library/x"), or why it has none.
std::string devicePathOf(const std::string& name, const std::string& label) {
    if (name.empty()) refuse(label, "holds a piece without a name");
    if (name.size() > kMaxPathBytes)
        refuse(label, "holds a path of " + std::to_string(name.size()) + " bytes (at most " +
                          std::to_string(kMaxPathBytes) + "): " + shown(name));
    if (name[0] == '/') refuse(label, "holds the absolute path " + shown(name));
    std::string path;
    size_t i = 0;
    while (i <= name.size()) {
        size_t j = name.find('/', i);
        if (j == std::string::npos) j = name.size();
        std::string_view part(name.data() + i, j - i);
        if (part == "..") refuse(label, "holds the path " + shown(name) + ", which leaves the device root");
        if (part.size() > kMaxNameBytes)
            refuse(label, "holds a name of " + std::to_string(part.size()) + " bytes (at most " +
                              std::to_string(kMaxNameBytes) + "): " + shown(part));
        for (unsigned char c : part)
            if (c < 0x20) refuse(label, "holds a name with a control byte: " + shown(part));
        if (!part.empty() && part != ".") (path += "/") += part;
        i = j + 1;
    }
    return path.empty() ? "/" : path;
}

// A link's target stays inside the root: relative, and its leading ".." climbs no higher
// than the root from the link's folder; after them no ".." (which would climb from wherever
// a link on the way leads).
void checkLinkTarget(const Entry& link, const std::string& label) {
    auto outside = [&] {
        refuse(label, "holds the link " + shown(link.path) + " → " + shown(link.target) +
                          ", which leads outside the device root");
    };
    if (link.target.size() > kMaxPathBytes)
        refuse(label, "holds the link " + shown(link.path) + " with a target of " +
                          std::to_string(link.target.size()) + " bytes");
    if (link.target.empty() || link.target[0] == '/') outside();
    int depth = -1;  // folders between the root and the link's folder
    for (char c : link.path) depth += c == '/';
    bool climbing = true;
    size_t i = 0;
    while (i <= link.target.size()) {
        size_t j = link.target.find('/', i);
        if (j == std::string::npos) j = link.target.size();
        std::string_view part(link.target.data() + i, j - i);
        if (part == "..") {
            if (!climbing || --depth < 0) outside();
        } else if (!part.empty() && part != ".") {
            climbing = false;
        }
        i = j + 1;
    }
}

// The data archive's pieces, bounded as they come: their number, their names' bytes, the
// files' declared sizes; a path seen twice is refused at its second coming.
struct DataReader {
    Package& p;
    const std::string& label;
    size_t metadata = kMaxMetadataBytes, data = kMaxDataBytes;
    std::unordered_map<std::string, Entry::Kind> kinds;

    void spend(size_t* budget, size_t n, const char* what) {
        if (n > *budget) refuse(label, std::string("holds more than ") + what);
        *budget -= n;
    }

    void add(archive* a, archive_entry* e) {
        if (p.entries.size() == kMaxEntries)
            refuse(label, "holds more than " + std::to_string(kMaxEntries) + " pieces");
        const char* raw = archive_entry_pathname(e);
        std::string name = raw ? raw : "";
        Entry out{Entry::Kind::File, devicePathOf(name, label), 0, {}, {}};
        if (archive_entry_hardlink(e)) refuse(label, "holds " + shown(out.path) + " as a hard link");
        unsigned perm = unsigned(archive_entry_perm(e));
        switch (archive_entry_filetype(e)) {
            case AE_IFDIR:
                out.kind = Entry::Kind::Folder;
                out.mode = 0755;
                break;
            case AE_IFREG: {
                out.mode = perm & 0111 ? 0755 : 0644;
                la_int64_t size = archive_entry_size(e);
                spend(&data, size_t(size < 0 ? 0 : size), "512 MB of file data");
                break;
            }
            case AE_IFLNK:
                out.kind = Entry::Kind::Link;
                out.mode = 0777;
                out.target = archive_entry_symlink(e) ? archive_entry_symlink(e) : "";
                checkLinkTarget(out, label);
                break;
            default:
                refuse(label, "holds " + shown(out.path) + ", which is no file, folder or link");
        }
        if (out.path == "/" && out.kind != Entry::Kind::Folder) refuse(label, "holds the root as a file");
        // What only the installer writes: the database, its staging folders.
        if (out.path == kDatabaseFolder || out.path.rfind(std::string(kDatabaseFolder) + "/", 0) == 0)
            refuse(label, "holds " + shown(out.path) + ", in the device's package database");
        if (out.path.rfind(std::string("/") + kStagingPrefix, 0) == 0)
            refuse(label, "holds " + shown(out.path) + ", a name of the installer's own");
        spend(&metadata, 2 * out.path.size() + out.target.size() + sizeof(Entry) + 64,
              "32 MB of names and links");
        auto [it, fresh] = kinds.emplace(out.path, out.kind);
        if (!fresh && !(out.kind == Entry::Kind::Folder && it->second == out.kind))
            refuse(label, "holds " + shown(out.path) + " twice");
        if (!fresh) return;  // a folder again: nothing new
        if (out.kind == Entry::Kind::File) {
            size_t left = kMaxDataBytes;
            out.data = readMember(a, label, &left, "512 MB");
            if (out.data.size() != size_t(archive_entry_size(e)))
                refuse(label, "is damaged (" + shown(out.path) + " is not as long as its header says)");
        }
        if (perm & 07000 && out.kind != Entry::Kind::Link) p.droppedModeBits.push_back(out.path);
        p.entries.push_back(std::move(out));
    }

    // No piece lies under one of the package's own links, or under one of its files.
    void checkTree() const {
        for (const Entry& e : p.entries) {
            for (size_t slash = e.path.find('/', 1); slash != std::string::npos;
                 slash = e.path.find('/', slash + 1)) {
                auto it = kinds.find(e.path.substr(0, slash));
                if (it == kinds.end() || it->second == Entry::Kind::Folder) continue;
                refuse(label, "holds " + shown(e.path) + " under the " +
                                  (it->second == Entry::Kind::Link ? "link " : "file ") + shown(it->first));
            }
        }
    }
};

}  // namespace

std::string shown(std::string_view text, size_t most) {
    std::string out = "\"";
    size_t n = 0;
    for (unsigned char c : text) {
        if (n++ == most) return out + "\" (cut; " + std::to_string(text.size()) + " bytes)";
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7f) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

Package readPackage(const std::string& debPath) {
    const std::string& label = debPath;
    std::error_code ec;
    if (!std::filesystem::exists(debPath, ec)) refuse(label, "there is no such file");
    if (!std::filesystem::is_regular_file(debPath, ec)) refuse(label, "is not a file");
    Archive a(archive_read_new(), archive_read_free);
    archive_read_support_format_ar(a.get());
    if (archive_read_open_filename(a.get(), debPath.c_str(), 65536) != ARCHIVE_OK)
        refuse(label, std::string("is not a Debian package (") + errorOf(a.get()) + ")");
    Package p;
    DataReader reader{p, label, kMaxMetadataBytes, kMaxDataBytes, {}};
    enum { Start, Binary, Control, Data } seen = Start;
    archive_entry* e;
    int r;
    while ((r = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
        std::string name = archive_entry_pathname(e) ? archive_entry_pathname(e) : "";
        size_t small = 64;
        if (seen == Start) {
            if (name != "debian-binary")
                refuse(label, "is not a Debian package (its first member is not \"debian-binary\")");
            if (readMember(a.get(), label, &small, "64 bytes of \"debian-binary\"").rfind("2.", 0) != 0)
                refuse(label, "is not a Debian package of format 2 (\"debian-binary\" says otherwise)");
            seen = Binary;
        } else if (hasStem(name, "control.tar")) {
            if (seen != Binary) refuse(label, "holds a second control member " + shown(name));
            size_t budget = kMaxControlBytes;
            readControl(p, readMember(a.get(), label, &budget, "1 MB of control archive"), label);
            seen = Control;
        } else if (hasStem(name, "data.tar")) {
            if (seen == Data) refuse(label, "holds a second data member " + shown(name));
            if (seen != Control)
                refuse(label, "is not a Debian package (it has no control.tar member before its data)");
            MemberSource source{a.get(), {}};
            forEachTarEntry(
                [&](archive* in) { return archive_read_open(in, &source, nullptr, pullMember, nullptr); },
                "data archive", label, [&](archive* in, archive_entry* entry) { reader.add(in, entry); });
            seen = Data;
        } else if (name.empty() || name[0] != '_') {
            refuse(label, "holds the unknown member " + shown(name));
        }
    }
    if (r != ARCHIVE_EOF) refuse(label, "is not a Debian package (" + errorOf(a.get()) + ")");
    if (seen == Start) refuse(label, "is not a Debian package (no members)");
    if (seen == Binary) refuse(label, "is not a Debian package (it has no control.tar member)");
    if (seen == Control) refuse(label, "is not a Debian package (it has no data.tar member)");
    reader.checkTree();
    for (const std::string& c : p.conffiles)
        if (auto it = reader.kinds.find(c); it == reader.kinds.end() || it->second != Entry::Kind::File)
            refuse(label, "lists the configuration file " + shown(c) + ", which it does not hold as a file");
    return p;
}

Package installPackage(const std::string& debPath, const std::string& deviceRoot, const Options& options) {
    Package p = readPackage(debPath);
    unpack(p, deviceRoot, debPath, options);
    return p;
}

}  // namespace installer
