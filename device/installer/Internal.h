// Pieces the installer's files share: the control-file syntax (also the database's) and the
// checksums of the database.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "device/installer/Package.h"

namespace installer {

// "Field: value" lines; a continuation line (leading space) belongs to the field before,
// after a "\n".
std::map<std::string, std::string> parseControl(const std::string& text);

// The stanzas of a file of control paragraphs (the database's status file), in order.
std::vector<std::map<std::string, std::string>> parseStanzas(const std::string& text);

// The MD5 of the bytes, in lower-case hex, as dpkg's md5sums hold it.
std::string md5Of(const std::string& bytes);

// The device's package database under the root, as dpkg keeps it: the status file (a
// stanza a package: its state, version, size, configuration files with their checksums, the
// preference files its settings write) and, in the info folder, each package's list of
// paths, its files' checksums and the scripts its removal needs.
inline constexpr const char* kDatabaseFolder = "/var/lib/dpkg";
inline constexpr const char* kStatusFile = "/var/lib/dpkg/status";
inline constexpr const char* kInfoFolder = "/var/lib/dpkg/info";
inline constexpr const char* kPreferencesFolder = "/var/mobile/Library/Preferences/";
inline constexpr const char* kStagingPrefix = ".installer-";  // folders beneath the root

struct Record {
    std::string name, version;
    bool installed = true;  // else only its configuration is left ("config-files")
    unsigned long long kib = 0;
    std::map<std::string, std::string> conffiles;  // device path → checksum as installed
    std::vector<std::string> preferences;          // device paths
    std::vector<std::string> list;                 // every path, folders included
    std::map<std::string, std::string> md5sums;    // file → checksum as installed
    std::map<std::string, std::string> scripts;    // "prerm", "postrm" → text
};

struct Database {
    std::vector<Record> records;  // by name

    // Reads the database under `root` (empty when there is none); a damaged one is refused.
    static Database read(const std::string& root, const std::string& label);
    Record* find(const std::string& name);
    // The package other than `except` whose list holds `path` as a file or link, if any.
    const Record* owner(const std::string& path, const std::string& except) const;
    bool listedElsewhere(const std::string& path, const std::string& except) const;
    void put(Record r);
    void drop(const std::string& name);

    std::string statusText() const;
    static std::string listText(const Record& r);
    static std::string md5sumsText(const Record& r);
};

// The preference files a package's settings write: the "defaults" domains its PreferenceLoader
// entries and bundles name, each as a file of the device's preferences folder.
std::vector<std::string> preferenceFilesOf(const Package& p);

}  // namespace installer
