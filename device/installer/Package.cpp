// Reading a Debian package: an ar archive of "debian-binary", the control archive and the
// data archive (tar, any compression), through libarchive.
#include "device/installer/Package.h"

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

namespace installer {
namespace {

// More than any package of ours by far; a larger one is refused before it fills memory.
constexpr size_t kMaxUnpackedBytes = size_t(512) << 20;

using Archive = std::unique_ptr<archive, int (*)(archive*)>;

// libarchive's own words for its last failure; some failures (an empty archive) come without any.
std::string errorOf(archive* a) {
    const char* e = archive_error_string(a);
    return e ? e : "no reason given";
}

[[noreturn]] void refuse(const std::string& label, const std::string& why) {
    throw PackageError(label + ": " + why);
}

std::string readMember(archive* a, const std::string& label, size_t* budget) {
    std::string out;
    char buf[65536];
    la_ssize_t n;
    while ((n = archive_read_data(a, buf, sizeof buf)) > 0) {
        if (size_t(n) > *budget) refuse(label, "unpacks to more than 512 MB");
        *budget -= size_t(n);
        out.append(buf, size_t(n));
    }
    if (n < 0) refuse(label, std::string("is damaged (") + errorOf(a) + ")");
    return out;
}

// The ar archive's members by name: debian-binary, control.tar*, data.tar*.
std::map<std::string, std::string> readMembers(const std::string& debPath, const std::string& label,
                                               size_t* budget) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(debPath, ec)) refuse(label, "there is no such file");
    Archive a(archive_read_new(), archive_read_free);
    archive_read_support_format_ar(a.get());
    if (archive_read_open_filename(a.get(), debPath.c_str(), 65536) != ARCHIVE_OK)
        refuse(label, std::string("is not a Debian package (") + errorOf(a.get()) + ")");
    std::map<std::string, std::string> members;
    archive_entry* e;
    int r;
    while ((r = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
        std::string name = archive_entry_pathname(e) ? archive_entry_pathname(e) : "";
        if (members.empty() && name != "debian-binary")
            refuse(label, "is not a Debian package (its first member is not \"debian-binary\")");
        if (members.count(name)) refuse(label, "holds the member \"" + name + "\" twice");
        members[name] = readMember(a.get(), label, budget);
    }
    if (r != ARCHIVE_EOF || members.empty())
        refuse(label,
               "is not a Debian package (" + (r != ARCHIVE_EOF ? errorOf(a.get()) : "no members") + ")");
    if (members["debian-binary"].rfind("2.", 0) != 0)
        refuse(label, "is not a Debian package of format 2 (\"debian-binary\" says otherwise)");
    return members;
}

// The one member named `stem` with or without a compression suffix.
const std::string& memberNamed(const std::map<std::string, std::string>& members, const std::string& stem,
                               const std::string& label) {
    for (const char* suffix : {"", ".gz", ".xz", ".zst", ".bz2", ".lzma"})
        if (auto it = members.find(stem + suffix); it != members.end()) return it->second;
    refuse(label, "is not a Debian package (it has no " + stem + " member)");
}

// Each entry of a tar archive held in memory.
template <class F>
void forEachTarEntry(const std::string& tar, const std::string& what, const std::string& label,
                     size_t* budget, F&& f) {
    Archive a(archive_read_new(), archive_read_free);
    archive_read_support_filter_all(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_gnutar(a.get());
    if (archive_read_open_memory(a.get(), tar.data(), tar.size()) != ARCHIVE_OK)
        refuse(label, "has a damaged " + what + " (" + errorOf(a.get()) + ")");
    archive_entry* e;
    int r;
    while ((r = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) f(a.get(), e);
    if (r != ARCHIVE_EOF) refuse(label, "has a damaged " + what + " (" + errorOf(a.get()) + ")");
}

// "Field: value" lines; a continuation line (leading space) belongs to the field before.
std::map<std::string, std::string> parseControl(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::istringstream in(text);
    std::string line, last;
    while (std::getline(in, line)) {
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            if (!last.empty()) fields[last] += "\n" + line.substr(1);
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        last = line.substr(0, colon);
        size_t v = line.find_first_not_of(" \t", colon + 1);
        fields[last] = v == std::string::npos ? "" : line.substr(v);
    }
    return fields;
}

std::map<std::string, std::string> readControl(const std::string& controlTar, const std::string& label,
                                               size_t* budget) {
    std::optional<std::string> control;
    forEachTarEntry(controlTar, "control archive", label, budget, [&](archive* a, archive_entry* e) {
        std::string name = archive_entry_pathname(e) ? archive_entry_pathname(e) : "";
        if (name == "./control" || name == "control") control = readMember(a, label, budget);
    });
    if (!control) refuse(label, "is not a Debian package (its control archive has no control file)");
    auto fields = parseControl(*control);
    if (fields["Package"].empty()) refuse(label, "has a control file without a \"Package\" field");
    return fields;
}

// The device path of an archive name ("./Library/x" → "/Library/x"), or why it has none.
std::string devicePathOf(const std::string& name, const std::string& label) {
    if (name.empty()) refuse(label, "holds a piece without a name");
    if (name[0] == '/') refuse(label, "holds the absolute path \"" + name + "\"");
    std::string path;
    size_t i = 0;
    while (i <= name.size()) {
        size_t j = name.find('/', i);
        if (j == std::string::npos) j = name.size();
        std::string part = name.substr(i, j - i);
        if (part == "..") refuse(label, "holds the path \"" + name + "\", which leaves the device root");
        if (!part.empty() && part != ".") path += "/" + part;
        i = j + 1;
    }
    return path.empty() ? "/" : path;
}

// A link's target stays inside the root: relative, and its leading ".." climbs no higher
// than the root from the link's folder; after them no ".." (which would climb from wherever
// a link on the way leads).
void checkLinkTarget(const Entry& link, const std::string& label) {
    auto outside = [&] {
        refuse(label, "holds the link \"" + link.path + "\" → \"" + link.target +
                          "\", which leads outside the device root");
    };
    if (link.target.empty() || link.target[0] == '/') outside();
    int depth = -1;  // folders between the root and the link's folder
    for (char c : link.path) depth += c == '/';
    bool climbing = true;
    size_t i = 0;
    while (i <= link.target.size()) {
        size_t j = link.target.find('/', i);
        if (j == std::string::npos) j = link.target.size();
        std::string part = link.target.substr(i, j - i);
        if (part == "..") {
            if (!climbing || --depth < 0) outside();
        } else if (!part.empty() && part != ".") {
            climbing = false;
        }
        i = j + 1;
    }
}

Entry entryOf(archive* a, archive_entry* e, const std::string& label, size_t* budget) {
    std::string name = archive_entry_pathname(e) ? archive_entry_pathname(e) : "";
    Entry out{Entry::Kind::File, devicePathOf(name, label), unsigned(archive_entry_perm(e)) & 07777, {}, {}};
    if (archive_entry_hardlink(e)) refuse(label, "holds \"" + out.path + "\" as a hard link");
    switch (archive_entry_filetype(e)) {
        case AE_IFDIR:
            out.kind = Entry::Kind::Folder;
            break;
        case AE_IFREG:
            out.data = readMember(a, label, budget);
            break;
        case AE_IFLNK:
            out.kind = Entry::Kind::Link;
            out.target = archive_entry_symlink(e) ? archive_entry_symlink(e) : "";
            checkLinkTarget(out, label);
            break;
        default:
            refuse(label, "holds \"" + out.path + "\", which is no file, folder or link");
    }
    if (out.path == "/" && out.kind != Entry::Kind::Folder) refuse(label, "holds the root as a file");
    return out;
}

// No piece lies under one of the package's own links, or under one of its files, and no
// path comes twice.
void checkTree(const std::vector<Entry>& entries, const std::string& label) {
    std::map<std::string, Entry::Kind> kinds;
    for (const Entry& e : entries) {
        auto [it, fresh] = kinds.emplace(e.path, e.kind);
        if (!fresh && !(e.kind == Entry::Kind::Folder && it->second == e.kind))
            refuse(label, "holds \"" + e.path + "\" twice");
    }
    for (const Entry& e : entries) {
        for (size_t slash = e.path.find('/', 1); slash != std::string::npos;
             slash = e.path.find('/', slash + 1)) {
            auto it = kinds.find(e.path.substr(0, slash));
            if (it == kinds.end() || it->second == Entry::Kind::Folder) continue;
            refuse(label, "holds \"" + e.path + "\" under the " +
                              (it->second == Entry::Kind::Link ? "link \"" : "file \"") + it->first + "\"");
        }
    }
}

}  // namespace

Package readPackage(const std::string& debPath) {
    const std::string& label = debPath;
    size_t budget = kMaxUnpackedBytes;
    auto members = readMembers(debPath, label, &budget);
    Package p;
    p.control = readControl(memberNamed(members, "control.tar", label), label, &budget);
    forEachTarEntry(
        memberNamed(members, "data.tar", label), "data archive", label, &budget,
        [&](archive* a, archive_entry* e) { p.entries.push_back(entryOf(a, e, label, &budget)); });
    checkTree(p.entries, label);
    return p;
}

Package installPackage(const std::string& debPath, const std::string& deviceRoot) {
    Package p = readPackage(debPath);
    unpack(p, deviceRoot, debPath);
    return p;
}

}  // namespace installer
