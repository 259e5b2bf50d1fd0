// Packages made by hand, as a packager or a tampered download would make them, and the
// device root's tree as the installer's tests compare it.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/SimRun.h"

namespace debs {

struct Piece {
    char kind;  // 'f' file, 'd' folder, 'l' link, 'h' hard link, 'p' pipe
    std::string name;
    std::string data = {};  // a file's bytes, a link's target
    unsigned mode = 0;      // 0: 0755 for folders, 0644 for the rest
};

inline la_ssize_t appendTo(archive*, void* out, const void* buf, size_t n) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(buf), n);
    return la_ssize_t(n);
}

// A tar archive of the pieces; `gzip` compresses it; without it, `endOfArchive` off leaves
// out the closing blocks (the pieces alone, to be joined with others).
inline std::string tarOf(const std::vector<Piece>& pieces, bool gzip = true, bool endOfArchive = true) {
    std::string out;
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    if (gzip) archive_write_add_filter_gzip(a);
    archive_write_set_bytes_in_last_block(a, 1);
    archive_write_open(a, &out, nullptr, appendTo, nullptr);
    for (const Piece& p : pieces) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, p.name.c_str());
        archive_entry_set_perm(e, p.mode ? p.mode : p.kind == 'd' ? 0755 : 0644);
        switch (p.kind) {
            case 'd':
                archive_entry_set_filetype(e, AE_IFDIR);
                break;
            case 'l':
                archive_entry_set_filetype(e, AE_IFLNK);
                archive_entry_set_symlink(e, p.data.c_str());
                break;
            case 'h':
                archive_entry_set_filetype(e, AE_IFREG);
                archive_entry_set_hardlink(e, p.data.c_str());
                break;
            case 'p':
                archive_entry_set_filetype(e, AE_IFIFO);
                break;
            default:
                archive_entry_set_filetype(e, AE_IFREG);
                archive_entry_set_size(e, la_int64_t(p.data.size()));
        }
        archive_write_header(a, e);
        if (p.kind == 'f') archive_write_data(a, p.data.data(), p.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    if (!endOfArchive) out.resize(out.size() - 1024);  // the two zero blocks of the end
    return out;
}

// The bytes compressed as one gzip member; members joined one after another are one stream.
inline std::string gzipped(const std::string& bytes) {
    std::string out;
    archive* a = archive_write_new();
    archive_write_set_format_raw(a);
    archive_write_add_filter_gzip(a);
    archive_write_set_bytes_in_last_block(a, 1);
    archive_write_open(a, &out, nullptr, appendTo, nullptr);
    archive_entry* e = archive_entry_new();
    archive_entry_set_filetype(e, AE_IFREG);
    archive_write_header(a, e);
    archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(e);
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// An ar archive of the given members, in order.
inline void writeAr(const std::filesystem::path& to,
                    const std::vector<std::pair<std::string, std::string>>& members) {
    archive* a = archive_write_new();
    archive_write_set_format_ar_svr4(a);
    archive_write_open_filename(a, to.c_str());
    for (const auto& [name, bytes] : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, la_int64_t(bytes.size()));
        archive_write_header(a, e);
        archive_write_data(a, bytes.data(), bytes.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

inline const std::string kControl =
    "Package: com.example.tampered\nVersion: 1.0\nArchitecture: iphoneos-arm\n";

inline std::string controlOf(const std::string& name, const std::string& version) {
    return "Package: " + name + "\nVersion: " + version + "\nArchitecture: iphoneos-arm\n";
}

// A package of the data pieces, with the control archive's members (the control file first).
inline void writeDeb(const std::filesystem::path& to, const std::vector<Piece>& data,
                     std::vector<Piece> control = {{'f', "./control", kControl}}) {
    writeAr(to,
            {{"debian-binary", "2.0\n"}, {"control.tar.gz", tarOf(control)}, {"data.tar.gz", tarOf(data)}});
}

// Every piece below a host folder by its path relative to it: kind, mode and bytes (a
// link's target), so that two trees compare byte for byte.
using Tree = std::map<std::string, std::string>;
inline Tree treeOf(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    Tree out;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st;
        lstat(it->path().c_str(), &st);
        std::string key = "/" + fs::relative(it->path(), folder).string();
        char mode[8];
        snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        if (S_ISDIR(st.st_mode))
            out[key] = std::string("folder ") + mode;
        else if (S_ISLNK(st.st_mode))
            out[key] = "link → " + fs::read_symlink(it->path()).string();
        else
            out[key] = std::string("file ") + mode + " " + mdtest::readFile(it->path());
    }
    return out;
}

// What differs between two trees, for a failure message (paths only).
inline std::string differences(const Tree& a, const Tree& b) {
    std::string out;
    for (const auto& [k, v] : a)
        if (!b.count(k))
            out += "  only before: " + k + "\n";
        else if (b.at(k) != v)
            out += "  changed: " + k + "\n";
    for (const auto& [k, v] : b)
        if (!a.count(k)) out += "  only after: " + k + "\n";
    return out;
}

}  // namespace debs
