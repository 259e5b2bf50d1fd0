// The device's package installer: a Debian package's data part, unpacked into a device root.
// A package is read and checked whole before anything is written, so a package that is
// refused leaves the device root as it was.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace installer {

// Why a package was refused (nothing written), or why writing it stopped half-way
// (`incomplete`); the message names the package and the offending piece.
class PackageError : public std::runtime_error {
public:
    explicit PackageError(const std::string& what, bool incomplete = false)
        : std::runtime_error(what), incomplete(incomplete) {}
    bool incomplete;
};

struct Entry {
    enum class Kind { Folder, File, Link };
    Kind kind;
    std::string path;    // device path: "/Library/..."
    unsigned mode;       // permission bits
    std::string data;    // a file's bytes
    std::string target;  // a link's target, as stored
};

struct Package {
    std::map<std::string, std::string> control;  // the control file's fields ("Package", "Version", ...)
    std::vector<Entry> entries;                  // in the archive's order
};

// Reads a Debian package: the "debian-binary" member first, then a control archive with a
// control file and a data archive. Refuses what is no Debian package and any data path that
// would leave the root it is unpacked into ("..", an absolute name, a link leading outside,
// a path through one of the package's own links, a piece that is no file, folder or link).
Package readPackage(const std::string& debPath);

// Unpacks the package's data into the device root (created when missing). Refuses, writing
// nothing, a piece whose folder in the root leads outside it through a link, or that would
// put a file where a folder is or the reverse. Each file is written beside its target and
// renamed over it.
void unpack(const Package& package, const std::string& deviceRoot, const std::string& label);

// Both: answers the installed package.
Package installPackage(const std::string& debPath, const std::string& deviceRoot);

}  // namespace installer
