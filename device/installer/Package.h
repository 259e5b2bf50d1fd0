// The device's package installer: a Debian package read and checked whole before anything is
// written, then installed into a device root as the device's package manager does it (staged,
// moved into place, rolled back on any failure), with a package database under the root.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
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

// What a package may hold; anything beyond is refused as soon as it is seen.
inline constexpr size_t kMaxNameBytes = 255;                // one piece of a path
inline constexpr size_t kMaxPathBytes = 4095;               // a whole path or link target
inline constexpr size_t kMaxEntries = 100000;               // pieces of the data archive
inline constexpr size_t kMaxMetadataBytes = 32 << 20;       // names, targets and their bookkeeping
inline constexpr size_t kMaxDataBytes = size_t(512) << 20;  // the files' bytes
inline constexpr size_t kMaxControlBytes = 1 << 20;         // the control archive, unpacked

// A text of a package (a field, a name) as messages show it: quoted, control bytes escaped,
// cut after `most` bytes.
std::string shown(std::string_view text, size_t most = 64);

struct Entry {
    enum class Kind { Folder, File, Link };
    Kind kind;
    std::string path;    // device path: "/Library/..."
    unsigned mode;       // as installed: 0644 or 0755 for files, 0755 for folders
    std::string data;    // a file's bytes
    std::string target;  // a link's target, as stored
};

struct Package {
    std::map<std::string, std::string> control;  // the control file's fields ("Package", "Version", ...)
    std::vector<Entry> entries;                  // in the archive's order
    std::vector<std::string> conffiles;          // device paths of its configuration files
    // The maintainer scripts' commands by moment ("postinst", "postrm", ...): the one command
    // the device runs, "killall SpringBoard", or nothing.
    std::map<std::string, std::vector<std::string>> scripts;
    std::map<std::string, std::string> scriptTexts;  // prerm and postrm, kept for the removal
    std::vector<std::string> droppedModeBits;        // pieces whose setuid/setgid/sticky bits went
    const std::string& name() const { return control.at("Package"); }
    const std::string& version() const { return control.at("Version"); }
};

// Reads a Debian package: the "debian-binary" member first, then one control archive with a
// control file and one data archive. Refuses what is no Debian package, a name, path, count
// or size beyond the limits above, and any data path that would leave the root it is unpacked
// into ("..", an absolute name, a link leading outside, a path through one of the package's
// own links, a piece that is no file, folder or link), and a maintainer script that asks for
// anything but restarting the home screen.
Package readPackage(const std::string& debPath);

// The commands of a maintainer script (see Package::scripts); refuses, naming the line, a
// script that would run anything else.
std::vector<std::string> scriptCommands(const std::string& script, const std::string& which,
                                        const std::string& label);

// Debian's order of versions (dpkg --compare-versions): < 0, 0 or > 0; and whether a text
// is a version at all.
int compareVersions(std::string_view a, std::string_view b);
bool isVersion(std::string_view v);

// How an installation or removal talks to its caller.
struct Options {
    bool force = false;  // allow a downgrade
    // One line for the person: what was done beside the plain install (kept files, a
    // downgrade, dropped mode bits). Default: standard error.
    std::function<void(const std::string&)> say;
    // A maintainer script's command, at its moment ("killall SpringBoard"). Default: nothing.
    std::function<void(const std::string&)> run;
};

// Installs the package into the device root (created when missing), as an upgrade when an
// older version is installed (a downgrade only with `force`). Every piece is checked against
// the root before the first write; the installation holds the lock of the root's package
// database; files are staged beneath the root and moved into place at the end, and any failure
// puts back exactly what was there before.
void unpack(const Package& package, const std::string& deviceRoot, const std::string& label,
            const Options& options = {});

// Both: answers the installed package.
Package installPackage(const std::string& debPath, const std::string& deviceRoot,
                       const Options& options = {});

// Removes an installed package: its files (a file the person changed is kept aside, under
// its name with ".dpkg-old"), its folders that are left empty, its record. Its configuration
// (configuration files, the preference files its settings write) stays unless `purge`.
void removePackage(const std::string& name, const std::string& deviceRoot, bool purge,
                   const Options& options = {});

struct Installed {
    std::string name, version;
    unsigned long long kib;  // its Installed-Size: the files' bytes in KiB
    size_t files;
    bool configOnly;  // removed, its configuration kept
};
std::vector<Installed> listPackages(const std::string& deviceRoot);

}  // namespace installer
