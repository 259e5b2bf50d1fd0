// The package database: its text forms, read and written whole.
#include <plist/plist.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "device/installer/Internal.h"

namespace fs = std::filesystem;

namespace installer {
namespace {

// A file that cannot be opened reads as "", so a root without a database yet gives an empty one.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// The leading slash has to go, because joining an absolute path to the root would replace the
// root. The device path must not be empty, or substr throws.
fs::path under(const std::string& root, const std::string& devicePath) {
    return fs::path(root) / devicePath.substr(1);
}

// A domain as a file name of the preferences folder: "com.x.y", or the folder's own path of it.
std::string preferenceFileOf(std::string domain) {
    if (domain.rfind(kPreferencesFolder, 0) == 0) domain.erase(0, std::string(kPreferencesFolder).size());
    // An empty answer means the domain is unusable. With no leading dot here and no slash below,
    // the name stays a single file in the preferences folder.
    if (domain.empty() || domain[0] == '.' || domain.size() > 200) return "";
    for (char c : domain)
        if (!(std::isalnum((unsigned char)c) || c == '.' || c == '-' || c == '_')) return "";
    return kPreferencesFolder + domain + ".plist";
}

// Searches dictionaries and arrays at any depth, since a "defaults" key may sit in a nested item.
void collectDefaults(plist_t node, std::set<std::string>* out) {
    if (plist_get_node_type(node) == PLIST_DICT) {
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!key) break;
            if (std::string(key) == "defaults" && plist_get_node_type(value) == PLIST_STRING) {
                char* s = nullptr;
                plist_get_string_val(value, &s);
                if (s) {
                    if (std::string file = preferenceFileOf(s); !file.empty()) out->insert(file);
                    free(s);
                }
            }
            // libplist hands out the key and the string value as copies to be freed here; the
            // value node still belongs to the tree.
            free(key);
            collectDefaults(value, out);
        }
        free(it);
    } else if (plist_get_node_type(node) == PLIST_ARRAY) {
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            collectDefaults(plist_array_get_item(node, i), out);
    }
}

// A device path as the installer writes it: absolute, no "." or ".." piece, no control byte
// ("/." stands for the root).
bool isCleanPath(const std::string& p) {
    if (p == "/.") return true;
    if (p.empty() || p[0] != '/' || p.back() == '/') return false;
    for (unsigned char c : p)
        if (c < 0x20) return false;
    // i stands on a slash and j on the next one or on the end, so "/a/../b" yields "a", then "..",
    // and is refused there.
    for (size_t i = 0; i <= p.size();) {
        size_t j = p.find('/', i + 1);
        if (j == std::string::npos) j = p.size();
        std::string part = p.substr(i + 1, j - i - 1);
        if (part.empty() || part == "." || part == "..") return false;
        i = j;
        if (j == p.size()) break;
    }
    return true;
}

}  // namespace

Database Database::read(const std::string& root, const std::string& label) {
    Database db;
    for (const auto& s : parseStanzas(readText(under(root, kStatusFile)))) {
        auto field = [&](const char* f) {
            auto it = s.find(f);
            return it == s.end() ? std::string() : it->second;
        };
        Record r;
        r.name = field("Package");
        r.version = field("Version");
        // The name becomes part of file names in the info folder, so it may not hold a slash or
        // begin with a dot.
        if (r.name.empty() || r.name.find('/') != std::string::npos || r.name[0] == '.')
            throw PackageError(label + ": the device's package database is damaged (a package " +
                               shown(r.name) + ")");
        // Any other status counts as removed with its configuration left.
        r.installed = field("Status") == "install ok installed";
        r.kib = std::strtoull(field("Installed-Size").c_str(), nullptr, 10);
        for (const std::string& line : lines(field("Conffiles"))) {
            // The checksum follows the last blank, so a path may itself contain blanks.
            size_t space = line.rfind(' ');
            if (space != std::string::npos) r.conffiles[line.substr(0, space)] = line.substr(space + 1);
        }
        r.preferences = lines(field("Preferences"));
        fs::path info = under(root, kInfoFolder);
        r.list = lines(readText(info / (r.name + ".list")));
        // Each line is 32 hex digits, two blanks and the path without its first slash, which is
        // put back here. The path therefore starts at 34, and shorter lines are skipped.
        for (const std::string& line : lines(readText(info / (r.name + ".md5sums"))))
            if (line.size() > 34) r.md5sums["/" + line.substr(34)] = line.substr(0, 32);
        auto damaged = [&](const std::string& path) {
            throw PackageError(label + ": the device's package database is damaged (" + r.name + " lists " +
                               shown(path) + ")");
        };
        // Later changes join these paths to the root and move or delete what is there, so one bad
        // path stops the whole read.
        for (const auto* paths : {&r.list, &r.preferences})
            for (const std::string& p : *paths)
                if (!isCleanPath(p)) damaged(p);
        for (const auto* sums : {&r.md5sums, &r.conffiles})
            for (const auto& [p, sum] : *sums)
                if (!isCleanPath(p)) damaged(p);
        // These two are kept because removal runs them when the package itself is no longer at
        // hand. An empty file counts as no script.
        for (const char* script : {"prerm", "postrm"})
            if (std::string text = readText(info / (r.name + "." + script)); !text.empty())
                r.scripts[script] = text;
        db.records.push_back(std::move(r));
    }
    return db;
}

// The pointer leads into records, so put and drop may invalidate it; look the name up again after
// either.
Record* Database::find(const std::string& name) {
    for (Record& r : records)
        if (r.name == name) return &r;
    return nullptr;
}

// Goes by the checksums, which recordOf gives to regular files only, so folders and links have no
// owner here.
const Record* Database::owner(const std::string& path, const std::string& except) const {
    for (const Record& r : records)
        if (r.name != except && r.installed && r.md5sums.count(path)) return &r;
    return nullptr;
}

// Goes by the list, so folders count, and so do removed packages that still list what holds their
// configuration.
bool Database::listedElsewhere(const std::string& path, const std::string& except) const {
    for (const Record& r : records)
        if (r.name != except && std::find(r.list.begin(), r.list.end(), path) != r.list.end()) return true;
    return false;
}

// Dropping first keeps one record per name, and sorting makes the written text independent of the
// order of installation.
void Database::put(Record r) {
    drop(r.name);
    records.push_back(std::move(r));
    std::sort(records.begin(), records.end(),
              [](const Record& a, const Record& b) { return a.name < b.name; });
}

void Database::drop(const std::string& name) {
    records.erase(
        std::remove_if(records.begin(), records.end(), [&](const Record& r) { return r.name == name; }),
        records.end());
}

// Writes what read takes back: the blank before each path marks it as a continuation of its field,
// and the empty line ends the stanza.
std::string Database::statusText() const {
    std::string out;
    for (const Record& r : records) {
        out += "Package: " + r.name + "\n";
        out += std::string("Status: ") +
               (r.installed ? "install ok installed" : "deinstall ok config-files") + "\n";
        out += "Version: " + r.version + "\n";
        out += "Installed-Size: " + std::to_string(r.kib) + "\n";
        if (!r.conffiles.empty()) {
            out += "Conffiles:\n";
            for (const auto& [path, sum] : r.conffiles) out += " " + path + " " + sum + "\n";
        }
        if (!r.preferences.empty()) {
            out += "Preferences:\n";
            for (const std::string& p : r.preferences) out += " " + p + "\n";
        }
        out += "\n";
    }
    return out;
}

std::string Database::listText(const Record& r) {
    std::string out;
    for (const std::string& p : r.list) out += p + "\n";
    return out;
}

// The two blanks and the missing first slash are what read counts on: "/Library/a" is written as
// its checksum, two blanks and "Library/a".
std::string Database::md5sumsText(const Record& r) {
    std::string out;
    for (const auto& [path, sum] : r.md5sums) out += sum + "  " + path.substr(1) + "\n";
    return out;
}

std::vector<std::string> preferenceFilesOf(const Package& p) {
    // A set, as several plists may name the same domain; the answer comes out sorted and without
    // duplicates.
    std::set<std::string> files;
    for (const Entry& e : p.entries) {
        bool settings = e.path.rfind("/Library/PreferenceLoader/Preferences/", 0) == 0 ||
                        e.path.rfind("/Library/PreferenceBundles/", 0) == 0;
        if (e.kind != Entry::Kind::File || !settings || !e.path.ends_with(".plist")) continue;
        plist_t root = nullptr;
        plist_from_memory(e.data.data(), uint32_t(e.data.size()), &root);
        // A plist that cannot be parsed is passed over and does not stop the installation.
        if (!root) continue;
        collectDefaults(root, &files);
        plist_free(root);
    }
    return {files.begin(), files.end()};
}

}  // namespace installer
