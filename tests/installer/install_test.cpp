// An installation is whole or nothing: a bad package, a full disk or a failing move leaves the
// device root byte for byte as it was, in little memory; installations at the same time take
// turns; what is installed gets plain modes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <random>

#include "device/installer/Package.h"
#include "platform/device/DeviceRoot.h"
#include "settings/Credits.h"
#include "tests/installer/Debs.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using debs::Piece;

namespace {

// Under the address sanitizer its shadow memory and red zones, not the installer's, set the peak.
#ifdef MELODECK_ASAN
constexpr long kMostKiB = std::numeric_limits<long>::max();
#else
// In KiB, the unit of Outcome::peakKiB, so 100 * 1024 is 100 MiB. The case of 4,000 names unpacks
// to about 4 GB, so holding such an archive whole in memory would break the bound.
constexpr long kMostKiB = 100 * 1024;
#endif

// What one run through installInChild left behind. The tests expect a refusal as status 1 with a
// message; -1 means that the shell did not end by a normal exit.
struct Outcome {
    int status = -1;      // the simulator's exit status
    std::string message;  // what it said on standard error
    long peakKiB = 0;     // the child's peak resident memory
};

// Installs through the simulator's front door, in a process of its own, so that its peak
// memory is the installation's.
Outcome installInChild(const fs::path& deb, const fs::path& root) {
    // Both files lie beside the root and not in it, so a tree taken of the root does not show
    // them. In the full-disk test they share the small tmpfs.
    fs::path peak = root.parent_path() / "peak", err = root.parent_path() / "err";
    std::string command = std::string(PEAK_MEMORY_PATH) + " '" + peak.string() + "' " + SIM_PATH +
                          " install '" + deb.string() + "' --device-root '" + root.string() +
                          "' >/dev/null 2>'" + err.string() + "'";
    Outcome out;
    int status = system(command.c_str());
    // system() returns a wait status, not an exit code, so it is unpacked before a test compares
    // it with 1.
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    out.message = mdtest::readFile(err);
    out.peakKiB = std::atol(mdtest::readFile(peak).c_str());
    fs::remove(peak);
    fs::remove(err);
    return out;
}

// The same path that prepareRoot fills with the person's own text: a bad package that got as far
// as placing its first file would show as a changed file.
const Piece kGood = {'f', "./Library/good.txt", "good"};

// Pieces made apart and joined as gzip members: a huge archive in a small package, made fast.
std::string joined(const std::string& oneMember, size_t times) {
    // Gzip members set one after another unpack to their contents joined, so one member is
    // compressed once and its bytes repeated instead of compressing the whole archive.
    std::string out;
    out.reserve(oneMember.size() * times + 64);
    for (size_t i = 0; i < times; ++i) out += oneMember;
    return out;
}

void writeDebWithData(const fs::path& to, const std::string& dataTarGz) {
    debs::writeAr(to, {{"debian-binary", "2.0\n"},
                       {"control.tar.gz", debs::tarOf({{'f', "./control", debs::kControl}})},
                       {"data.tar.gz", dataTarGz}});
}

// The raw tar's first header made to declare `size` bytes of data: the size field (octal)
// and the checksum, as tar keeps them.
std::string declaring(std::string tar, unsigned long long size) {
    // Eleven octal digits and the closing null fill the 12-byte field: 600 << 20 is 629145600,
    // written as 04540000000. The data itself does not grow.
    snprintf(&tar[124], 12, "%011llo", size);
    // The checksum is the sum of the 512 header bytes with its own 8-byte field counted as spaces,
    // so the field is blanked before summing and after the size has been written.
    memset(&tar[148], ' ', 8);
    unsigned sum = 0;
    for (int i = 0; i < 512; ++i) sum += (unsigned char)tar[i];
    // Six digits are enough, as 512 * 255 is 377000 in octal. snprintf puts the null at offset
    // 154, and the space after it completes the field.
    snprintf(&tar[148], 8, "%06o", sum);
    tar[155] = ' ';
    return tar;
}

// A path of `parts` folders of `bytes` bytes each.
std::string deepPath(size_t parts, size_t bytes) {
    // The length is 1 + parts * (bytes + 1) + 2: the leading dot, a slash with each folder, and
    // "/x". For 25 folders of 200 bytes that is 5028.
    std::string out = ".";
    for (size_t i = 0; i < parts; ++i) out += "/" + std::string(bytes, char('a' + i % 26));
    return out + "/x";
}

class Installation : public ::testing::Test {
protected:
    // Declared first because root and deb are built from its path, and members are initialised in
    // the order of their declaration.
    TempDir tmp{"melodeck-install"};
    fs::path root = fs::path(tmp.path()) / "device";
    fs::path deb = fs::path(tmp.path()) / "package.deb";

    // A root as a device has it: the built package installed, a file of the person's.
    void prepareRoot() {
        // The installation has to come first: it makes the Library folder, and an ofstream creates
        // no missing folders.
        installer::installPackage(MELODECK_PACKAGE, root.string());
        std::ofstream(root / "Library/good.txt") << "the person's own";
    }
};

// One row of the refusal table: a label for failure output, the maker that writes the package to
// deb, and a part of the message the simulator must print.
struct Bad {
    const char* what;
    std::function<void(const fs::path& deb, const fs::path& root)> make;
    const char* message;
};

TEST_F(Installation, ABadPackageLeavesTheRootByteForByteAsItWasInLittleMemory) {
    const Bad cases[] = {
        {"a name of 300 bytes after a good file",
         [](const fs::path& d, const fs::path&) {
             debs::writeDeb(d, {kGood, {'f', "./Library/" + std::string(300, 'n'), "x"}});
         },
         "holds a name of 300 bytes (at most 255)"},
        {"a path longer than PATH_MAX",
         [](const fs::path& d, const fs::path&) {
             debs::writeDeb(d, {kGood, {'f', deepPath(25, 200), "x"}});
         },
         "holds a path of 5028 bytes (at most 4095)"},
        {"a path that becomes too long in the root",
         [](const fs::path& d, const fs::path&) {
             // 20 folders of 203 bytes make 4083 bytes, within the 4095 allowed in a package. The
             // limit is passed when the root's own path is put in front.
             debs::writeDeb(d, {kGood, {'f', deepPath(20, 203), "x"}});
         },
         "bytes long in the device root (at most 4095)"},
        {"4,000 names of 1 MB",
         [](const fs::path& d, const fs::path&) {
             // Without the closing blocks the repeated entries read as one long tar; with them, a
             // reader would stop after the first copy. The path is 999000 bytes plus "./", hence
             // 999002 in the message.
             std::string entry = debs::tarOf({{'f', "./" + std::string(999000, 'n'), "x"}}, false, false);
             // The last member holds the 1024 zero bytes that end a tar archive, given once after
             // the 4,000 copies.
             writeDebWithData(d, joined(debs::gzipped(entry), 4000) + debs::gzipped(std::string(1024, '\0')));
         },
         "holds a path of 999002 bytes"},
        {"ten million entries of one path",
         [](const fs::path& d, const fs::path&) {
             // 10,000 entries in a block, and the block 1,000 times, make the ten million. The
             // second entry already repeats the path, so a refusal need not read the rest.
             std::vector<Piece> block(10000, Piece{'f', "./Library/again.txt", ""});
             std::string member = debs::gzipped(debs::tarOf(block, false, false));
             writeDebWithData(d, joined(member, 1000) + debs::gzipped(std::string(1024, '\0')));
         },
         "\"/Library/again.txt\" twice"},
        {"more pieces than any package has",
         [](const fs::path& d, const fs::path&) {
             std::vector<Piece> many;
             // The <= makes 100001 pieces, one more than the limit of 100000.
             for (int i = 0; i <= 100000; ++i)
                 many.push_back({'f', "./Library/many/" + std::to_string(i), ""});
             debs::writeDeb(d, many);
         },
         "holds more than 100000 pieces"},
        {"more file data than any package has",
         [](const fs::path& d, const fs::path&) {
             // The archive carries a single byte of data while its header declares 600 MB, so it
             // is the declared size that goes over the 512 MB limit.
             std::string tar = debs::tarOf({{'f', "./Library/zeros", "0"}}, false);
             writeDebWithData(d, debs::gzipped(declaring(tar, 600 << 20)));
         },
         "holds more than 512 MB of file data"},
        {"two data members",
         [](const fs::path& d, const fs::path&) {
             std::string control = debs::tarOf({{'f', "./control", debs::kControl}});
             debs::writeAr(d, {{"debian-binary", "2.0\n"},
                               {"control.tar.gz", control},
                               {"data.tar", debs::tarOf({kGood}, false)},
                               {"data.tar.gz", debs::tarOf({{'f', "./Library/evil.txt", "x"}})}});
         },
         "holds a second data member \"data.tar.gz\""},
        {"a maintainer script that runs a command",
         [](const fs::path& d, const fs::path&) {
             debs::writeDeb(d, {kGood},
                            {{'f', "./control", debs::kControl},
                             {'f', "./postinst", "#!/bin/sh\nkillall SpringBoard\nrm -rf /\n", 0755}});
         },
         "its postinst would run \"rm -rf /\" (line 3); this device runs no maintainer script but \"killall "
         "SpringBoard\""},
        {"a file in the package database",
         [](const fs::path& d, const fs::path&) {
             debs::writeDeb(d, {kGood, {'f', "./var/lib/dpkg/info/com.melodeck.melodeck.list", "/etc\n"}});
         },
         "holds \"/var/lib/dpkg/info/com.melodeck.melodeck.list\", in the device's package database"},
        {"a file of another package",
         [](const fs::path& d, const fs::path&) {
             // The control file names com.example.tampered, while prepareRoot installed this path
             // as part of com.melodeck.melodeck, so the two packages differ in owner.
             debs::writeDeb(d,
                            {kGood, {'f', "./Library/MobileSubstrate/DynamicLibraries/Melodeck.dylib", "x"}});
         },
         "it would overwrite \"/Library/MobileSubstrate/DynamicLibraries/Melodeck.dylib\", which belongs to "
         "com.melodeck.melodeck"},
    };
    prepareRoot();
    // One snapshot serves the whole table, as each refusal must leave the root unchanged. A trace
    // left by one case therefore makes the later ones fail too.
    const debs::Tree before = debs::treeOf(root);
    for (const Bad& c : cases) {
        c.make(deb, root);
        Outcome r = installInChild(deb, root);
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.message;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << c.what << ": " << r.message.substr(0, 300);
        // The offending name can be almost 1 MB long, so the bound holds only if the message cuts
        // the text it quotes.
        EXPECT_LT(r.message.size(), 1000u) << c.what << ": the message shows the package's texts cut";
        EXPECT_LT(r.peakKiB, kMostKiB) << c.what;
        std::cout << c.what << ": refused at a peak of " << r.peakKiB / 1024 << " MB\n";
        debs::Tree after = debs::treeOf(root);
        EXPECT_TRUE(after == before) << c.what << ":\n" << debs::differences(before, after);
    }
}

// A removal takes away only what lies inside the root: a folder of the package turned into a
// link leading outside, or a database that lists a path climbing out, is refused whole.
TEST_F(Installation, ARemovalNeverReachesOutsideTheRoot) {
    fs::path outside = fs::path(tmp.path()) / "outside";
    // The folder and file have the names the package uses below MobileSubstrate, so once the link
    // is in place the package's recorded path leads to a real file outside.
    fs::create_directories(outside / "DynamicLibraries");
    std::ofstream(outside / "DynamicLibraries/Melodeck.dylib") << "not the package's";
    debs::Tree outsideBefore = debs::treeOf(outside);
    installer::installPackage(MELODECK_PACKAGE, root.string());
    fs::path folder = root / "Library/MobileSubstrate";
    fs::remove_all(folder);
    fs::create_directory_symlink(outside, folder);
    // Taken after the folder was swapped for the link, as that is the state to be kept. treeOf
    // records a link without entering it, so the outside folder is compared on its own.
    const debs::Tree before = debs::treeOf(root);
    try {
        installer::removePackage(md::PackageId, root.string(), true);
        ADD_FAILURE() << "removed";
    } catch (const installer::PackageError& e) {
        EXPECT_NE(std::string(e.what()).find(
                      "the device root's \"/Library/MobileSubstrate/DynamicLibraries\" leads outside it"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(debs::treeOf(outside) == outsideBefore);
    EXPECT_TRUE(debs::treeOf(root) == before);

    // Removing a symbolic link takes away the link itself and leaves its target. The second half
    // then tests the altered list without the link being the cause.
    fs::remove(folder);
    fs::path list = root / "var/lib/dpkg/info/com.melodeck.melodeck.list";
    // Joined to the root, /../outside is the sibling folder made above, so the line names a file
    // that exists.
    std::ofstream(list, std::ios::app) << "/../outside/DynamicLibraries/Melodeck.dylib\n";
    EXPECT_THROW(installer::removePackage(md::PackageId, root.string(), true), installer::PackageError);
    EXPECT_TRUE(debs::treeOf(outside) == outsideBefore);
}

// A move that fails after others were made: every one of them goes back.
TEST_F(Installation, AMoveThatFailsHalfWayPutsBackWhatTheOthersMoved) {
    prepareRoot();
    fs::path locked = root / "Library/PreferenceLoader/Preferences/MelodeckSettings.plist";
    if (!device::setImmutable(locked.string(), true))
        GTEST_SKIP() << "cannot set the immutable flag here (needs root and a file system that has it)";
    const debs::Tree before = debs::treeOf(root);
    Outcome r = installInChild(MELODECK_PACKAGE, root);
    // Cleared right after the run, since an immutable file cannot be deleted and the temporary
    // folder could not be cleaned up.
    device::setImmutable(locked.string(), false);
    EXPECT_EQ(r.status, 1) << r.message;
    EXPECT_NE(r.message.find(
                  "cannot put \"/Library/PreferenceLoader/Preferences/MelodeckSettings.plist\" in place"),
              std::string::npos)
        << r.message;
    EXPECT_NE(r.message.find("; nothing was installed"), std::string::npos)
        << "all was put back: " << r.message;
    debs::Tree after = debs::treeOf(root);
    EXPECT_TRUE(after == before) << debs::differences(before, after);
}

TEST_F(Installation, AFullDiskLeavesTheRootAsItWas) {
    fs::path disk = fs::path(tmp.path()) / "disk";
    fs::create_directories(disk);
    if (mount("melodeck-test", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                     << "): the full disk is not tried";
    // Unmounts when the test body ends, also on an early return, and so before the fixture's
    // temporary folder is destroyed. MNT_DETACH lets it succeed even while something still uses
    // the mount.
    struct Unmount {
        fs::path at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    fs::path small = disk / "device";
    debs::writeDeb(deb, {{'d', "./Library"}, {'f', "./Library/first.txt", "first"}});
    installer::installPackage(deb.string(), small.string());
    // 3 MiB cannot fit on the 2 MiB disk. The seed is fixed, so each run packs the same bytes, and
    // the package itself is written outside the small disk.
    std::mt19937 random(7);
    std::string noise(3 << 20, '\0');
    for (char& c : noise) c = char(random());
    // The two small files precede the big one in the package: one replaces an installed file and
    // one is new, so both kinds must be undone when space runs out.
    debs::writeDeb(deb, {{'f', "./Library/first.txt", "first, again"},
                         {'f', "./Library/second.txt", "second"},
                         {'f', "./Library/big.bin", noise}});
    const debs::Tree before = debs::treeOf(small);
    Outcome r = installInChild(deb, small);
    EXPECT_EQ(r.status, 1) << r.message;
    EXPECT_NE(r.message.find("No space left on device"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("; nothing was installed"), std::string::npos) << r.message;
    EXPECT_LT(r.peakKiB, kMostKiB);
    debs::Tree after = debs::treeOf(small);
    EXPECT_TRUE(after == before) << debs::differences(before, after);
}

// Five installations at once into one root, of two versions with different files: each one
// waits its turn, and the root is always exactly one whole version.
TEST_F(Installation, FiveInstallationsAtOnceTakeTurnsAndNeverStopHalfWay) {
    // The version comes last and without a value, so that each package can append its own.
    const std::string control = "Package: com.example.turns\nArchitecture: iphoneos-arm\nVersion: ";
    std::vector<Piece> one = {
        {'d', "./Library"}, {'f', "./Library/a.txt", "a1"}, {'f', "./Library/b.txt", "b"}};
    std::vector<Piece> two = {
        {'d', "./Library"}, {'f', "./Library/a.txt", "a2"}, {'f', "./Library/c.txt", "c"}};
    for (int i = 0; i < 40; ++i) {
        one.push_back({'f', "./Library/one/" + std::to_string(i), std::string(2000, 'x')});
        two.push_back({'f', "./Library/two/" + std::to_string(i), std::string(2000, 'y')});
    }
    fs::path packages[2] = {fs::path(tmp.path()) / "one.deb", fs::path(tmp.path()) / "two.deb"};
    debs::writeDeb(packages[0], one, {{'f', "./control", control + "1.0\n"}});
    debs::writeDeb(packages[1], two, {{'f', "./control", control + "2.0\n"}});
    // The tree of each version installed alone. It includes the package database, so what that
    // records must not depend on the root's path or on earlier installations.
    debs::Tree whole[2];
    for (int v = 0; v < 2; ++v) {
        fs::path fresh = fs::path(tmp.path()) / ("fresh" + std::to_string(v));
        installer::installPackage(packages[v].string(), fresh.string());
        whole[v] = debs::treeOf(fresh);
    }
    for (int round = 0; round < 20; ++round) {
        std::vector<pid_t> children;
        for (int i = 0; i < 5; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                installer::Options o;
                // Version 1.0 over 2.0 is a downgrade, which is refused without force, and the
                // order in which the children get their turn is not fixed.
                o.force = true;
                o.say = [](const std::string&) {};
                try {
                    // The packages alternate: an even round starts three installations of the
                    // first and two of the second, an odd round the reverse.
                    installer::installPackage(packages[(round + i) % 2].string(), root.string(), o);
                } catch (const installer::PackageError& e) {
                    fprintf(stderr, "%s\n", e.what());
                    _exit(1);
                }
                // _exit ends the child without running the test program's cleanup, which belongs
                // to the parent.
                _exit(0);
            }
            children.push_back(pid);
        }
        // The tree is read after the five children have ended; either version may have had the
        // last turn.
        for (pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        debs::Tree now = debs::treeOf(root);
        EXPECT_TRUE(now == whole[0] || now == whole[1])
            << "round " << round << ":\n"
            << debs::differences(now.count("/Library/b.txt") ? whole[0] : whole[1], now);
    }
}

// Files get 0644, or 0755 when any execute bit is set, folders 0755; the setuid, setgid and
// sticky bits are dropped, said once; the owner is the one installing.
TEST_F(Installation, ModesArePlainAndSpecialBitsAreDroppedWithOneLine) {
    // The modes cover each rule: 0700 and 01777 folders, setuid and setgid files, 0600 with no
    // execute bit, and 0447, where only others may execute, which is still enough for 0755.
    debs::writeDeb(deb, {{'d', "./Library", "", 01777},
                         {'d', "./Library/private", "", 0700},
                         {'f', "./Library/tool", "#!", 04755},
                         {'f', "./Library/group", "#!", 02710},
                         {'f', "./Library/secret", "s", 0600},
                         {'f', "./Library/odd", "o", 0447}});
    std::vector<std::string> said;
    installer::Options o;
    o.say = [&](const std::string& line) { said.push_back(line); };
    installer::installPackage(deb.string(), root.string(), o);
    const std::map<std::string, unsigned> modes = {
        {"Library", 0755},       {"Library/private", 0755}, {"Library/tool", 0755},
        {"Library/group", 0755}, {"Library/secret", 0644},  {"Library/odd", 0755},
    };
    for (const auto& [path, mode] : modes) {
        // lstat looks at the entry itself, and the mask 07777 keeps the special bits in the
        // comparison, so one left set would fail.
        struct stat st;
        ASSERT_EQ(lstat((root / path).c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_mode & 07777, mode) << path;
        EXPECT_EQ(st.st_uid, getuid()) << path;
        EXPECT_EQ(st.st_gid, getgid()) << path;
    }
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0],
              "com.example.tampered: dropped the setuid, setgid and sticky bits of \"/Library\", "
              "\"/Library/tool\", \"/Library/group\"");
}

// Fields are shown escaped and cut wherever a message shows them.
TEST_F(Installation, ControlFieldsAreShownEscapedAndCut) {
    // The second version is a 1 and 100,000 zeros, which gives the 100001 bytes in its message.
    const std::pair<std::string, const char*> cases[] = {
        {"Package: com.example.x\nVersion: 1.0\x1b[2J\x07\n",
         "the version \"1.0\\x1b[2J\\x07\", which is no version"},
        {"Package: com.example.x\nVersion: 1" + std::string(100000, '0') + "\n",
         "(cut; 100001 bytes), which is no"},
        {"Package: ../../etc/x\nVersion: 1.0\n",
         "the package name \"../../etc/x\", which is no package name"},
        {std::string("Package: com.\x1b]0;owned\x07x\nVersion: 1.0\n"), "\"com.\\x1b]0;owned\\x07x\""},
    };
    for (const auto& [control, message] : cases) {
        debs::writeDeb(deb, {kGood}, {{'f', "./control", control}});
        try {
            installer::installPackage(deb.string(), root.string());
            ADD_FAILURE() << message << ": installed";
        } catch (const installer::PackageError& e) {
            std::string what = e.what();
            EXPECT_NE(what.find(message), std::string::npos) << what;
            EXPECT_LT(what.size(), 400u);
            // unsigned char keeps bytes from 0x80 up from turning negative and failing. A raw
            // newline would fail too, so the message must stay on one line.
            for (unsigned char c : what) EXPECT_GE(c, 0x20) << what;
        }
    }
    // The limit counts bytes of the input before escaping: a, the newline and b are kept of 5, and
    // the newline then takes four characters in the output.
    EXPECT_EQ(installer::shown("a\nb\"c", 3), "\"a\\x0ab\" (cut; 5 bytes)");
}

}  // namespace
