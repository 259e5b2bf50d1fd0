/*
 * Checks a built Debian package and the installer that unpacks such packages into a device root,
 * here a plain folder on the host. The first tests read the built package through dpkg-deb and
 * compare its listing and fields with what the layout promises. The later ones install it, or
 * small packages made on the spot with one flaw each, and then look at the folder to see what was
 * written. A refusal has to show twice: as a PackageError with a telling message, and as a root
 * that gained no files. Host commands go through run, which hands back exit code and output
 * together, and filesUnder turns a folder into a set of paths that can be compared whole.
 */
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "device/installer/Package.h"
#include "settings/Credits.h"
#include "tests/installer/Debs.h"
#include "tests/support/SimRun.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using mdtest::readFile;

// Replaces a file's contents, making its parent folders first. The stream is a temporary, so it is
// flushed and closed by the end of the statement and the installer can read the whole file
// straight afterwards.
void spit(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// The status is the command's exit code, or -1 if it could not be started or was ended by a
// signal, so a check for 0, 1 or 2 fails in both of those cases.
struct Shell {
    int status;
    std::string out;
};
// The command passes through the shell, which is why callers put paths in single quotes:
// "Application Support" and the like would otherwise split into two words. Error output is folded
// into out, so a failed expectation can print what the tool complained about.
Shell run(const std::string& command) {
    Shell r{-1, {}};
    FILE* f = popen((command + " 2>&1").c_str(), "r");
    if (!f) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) r.out.append(buf, n);
    // Closing comes after reading to the end of the output; a command still writing to a closed
    // pipe would be killed and its exit code lost.
    int st = pclose(f);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Every file below a host folder, as paths relative to it; the package database aside.
std::set<std::string> filesUnder(const fs::path& folder) {
    std::set<std::string> out;
    std::error_code ec;
    // A folder that does not exist counts as empty. Refusal tests rely on this, since the root may
    // never have been created.
    if (!fs::is_directory(folder, ec)) return out;
    // Folders are not listed, so an empty result means no files, not that no folders were made. A
    // link to a folder counts as a folder here and the walk does not descend into it.
    for (auto& e : fs::recursive_directory_iterator(folder))
        if (!e.is_directory()) out.insert("/" + fs::relative(e.path(), folder).string());
    std::erase_if(out, [](const std::string& f) { return f.rfind("/var/lib/dpkg/", 0) == 0; });
    return out;
}

using debs::Piece;
using debs::tarOf;
using debs::writeAr;
using debs::writeDeb;
const std::string& kControl = debs::kControl;

// The root is only a path at first; a test that wants it to exist beforehand creates it. Root and
// package lie side by side in the temporary folder, so a path climbing one step out of the root
// lands where a test can look for it. tmp must stay declared first, because the other two are
// initialised from it.
class InstallerTest : public ::testing::Test {
protected:
    TempDir tmp{"melodeck-installer"};
    fs::path root = fs::path(tmp.path()) / "device";
    fs::path deb = fs::path(tmp.path()) / "package.deb";
};

// ---- the package the build makes -------------------------------------------------------

TEST_F(InstallerTest, TheBuiltPackageListsEveryFileOfTheLayoutRootOwnedWithSensibleModes) {
    std::map<std::string, std::string> expected = {
        // device path → mode
        {"/Library/MobileSubstrate/DynamicLibraries/Melodeck.dylib", "-rwxr-xr-x"},
        {"/Library/MobileSubstrate/DynamicLibraries/Melodeck.plist", "-rw-r--r--"},
        {"/Library/PreferenceLoader/Preferences/Melodeck.plist", "-rw-r--r--"},
        {"/Library/PreferenceLoader/Preferences/MelodeckSettings.plist", "-rw-r--r--"},
        {"/Library/PreferenceBundles/MelodeckSettings.bundle/MelodeckSettings", "-rwxr-xr-x"},
        {"/Library/PreferenceBundles/MelodeckSettings.bundle/Info.plist", "-rw-r--r--"},
        {"/Library/PreferenceBundles/MelodeckSettings.bundle/MelodeckSettings.plist", "-rw-r--r--"},
        {"/Library/PreferenceBundles/MelodeckSettings.bundle/MelodeckSettingsIcon@2x.png", "-rw-r--r--"},
        {"/Library/Application Support/Melodeck/Languages/en.plist", "-rw-r--r--"},
        {"/usr/share/doc/" + std::string(md::PackageId) + "/copyright", "-rw-r--r--"},
        {"/usr/share/doc/" + std::string(md::PackageId) + "/changelog.gz", "-rw-r--r--"},
        {"/usr/share/lintian/overrides/" + std::string(md::PackageId), "-rw-r--r--"},
    };
    // The paths from filesUnder begin with a slash, so they join the prefix without one:
    // "/a.plist" becomes "/Library/Application Support/Melodeck/a.plist".
    for (const std::string& f : filesUnder(MELODECK_SUPPORT_DIR))
        expected["/Library/Application Support/Melodeck" + f] = "-rw-r--r--";
    // The fixed list above has 12 entries, so this needs at least nine more from the support
    // folder. A missing folder would otherwise pass unnoticed at this point, as filesUnder returns
    // an empty set for it.
    ASSERT_GT(expected.size(), 20u) << "the support folder is built";

    Shell contents = run(std::string("dpkg-deb --contents '") + MELODECK_PACKAGE + "'");
    ASSERT_EQ(contents.status, 0) << contents.out;
    std::map<std::string, std::string> listed;  // path → mode, of the files
    std::istringstream lines(contents.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream w(line);
        std::string mode, owner;
        w >> mode >> owner;
        EXPECT_EQ(owner, "root/root") << line;
        // The path is found by its leading " ./" and not as the last word, because it may contain
        // spaces. Skipping two characters drops the space and the dot: " ./Library/x" gives
        // "/Library/x", the form used in the expected map.
        size_t dot = line.find(" ./");
        ASSERT_NE(dot, std::string::npos) << line;
        std::string path = line.substr(dot + 2);
        // Folders have their mode checked here and are then left out, so the comparison below is
        // between files only.
        if (mode[0] == 'd') {
            EXPECT_EQ(mode, "drwxr-xr-x") << line;
            continue;
        }
        listed[path] = mode;
    }
    // One pass finds files missing from the package, the next finds files that nobody expected.
    // The count is asserted before listed[path] is read, since indexing a map adds an absent key.
    for (const auto& [path, mode] : expected) {
        ASSERT_TRUE(listed.count(path)) << path << " is not in the package";
        EXPECT_EQ(listed[path], mode) << path;
    }
    for (const auto& [path, mode] : listed)
        EXPECT_TRUE(expected.count(path)) << path << " is in the package but not in its layout";
}

TEST_F(InstallerTest, TheBuiltPackageSaysWhatItIsAndWhatItNeeds) {
    const std::string developer = std::string(md::DeveloperName) + " <" + md::DeveloperMailAddress + ">";
    const std::map<std::string, std::string> fields = {
        {"Package", md::PackageId},
        {"Name", "Melodeck"},
        {"Version", MELODECK_VERSION},
        {"Section", "Tweaks"},
        {"Architecture", MELODECK_ARCHITECTURE},
        {"Maintainer", developer},
        {"Author", developer},
        {"Homepage", md::WebSiteURL},
    };
    for (const auto& [field, value] : fields) {
        Shell r = run(std::string("dpkg-deb --field '") + MELODECK_PACKAGE + "' " + field);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, value + "\n") << field;
    }
    EXPECT_NE(run(std::string("dpkg-deb --info '") + MELODECK_PACKAGE + "'").out.find("Installed-Size:"),
              std::string::npos);
    // The device's packages, then the system's libraries the binaries link (as dpkg-shlibdeps
    // names them).
    std::string depends = run(std::string("dpkg-deb --field '") + MELODECK_PACKAGE + "' Depends").out;
    // Searching backwards from position 0 can match only at the very start, so this demands the
    // device's packages first and in this order.
    EXPECT_EQ(depends.rfind("mobilesubstrate, preferenceloader, libactivator, ", 0), 0u) << depends;
    EXPECT_NE(depends.find("libc6 (>= "), std::string::npos) << depends;
}

TEST_F(InstallerTest, InstallingPutsTheDataIntoAnEmptyRootByteForByteAndAgainOverIt) {
    installer::Package p = installer::readPackage(MELODECK_PACKAGE);
    EXPECT_EQ(p.control["Package"], md::PackageId);
    std::set<std::string> files;
    // The first pass installs into a root that does not exist yet, the second over the result of
    // the first. The set of files gains nothing in the second pass, so leftovers from replacing
    // files would show up as a difference.
    for (int pass = 0; pass < 2; ++pass) {
        installer::installPackage(MELODECK_PACKAGE, root.string());
        for (const installer::Entry& e : p.entries) {
            // The leading slash has to go: joining a path with an absolute one discards the left
            // side, and the check would look at the host's own "/Library".
            fs::path at = root / e.path.substr(1);
            struct stat st;
            // lstat looks at the entry itself, so a link is not mistaken for the file it points
            // to.
            ASSERT_EQ(lstat(at.c_str(), &st), 0) << e.path;
            // The mask drops the file type bits and keeps the permissions together with the
            // setuid, setgid and sticky bits.
            EXPECT_EQ(st.st_mode & 07777, e.mode) << e.path;
            if (e.kind != installer::Entry::Kind::File) continue;
            files.insert(e.path);
            EXPECT_EQ(readFile(at), e.data) << e.path;
        }
        EXPECT_EQ(filesUnder(root), files) << "the root holds the package's files and nothing else";
    }
    // What the build made, where the loader and the system read it.
    const std::pair<std::string, std::string> built[] = {
        {MELODECK_DYLIB, "/Library/MobileSubstrate/DynamicLibraries/Melodeck.dylib"},
        {MELODECK_FILTER_LIST, "/Library/MobileSubstrate/DynamicLibraries/Melodeck.plist"},
    };
    for (const auto& [from, to] : built) {
        // Without this, an empty build product would match an equally empty installed file.
        ASSERT_FALSE(readFile(from).empty()) << from;
        EXPECT_EQ(readFile(root / to.substr(1)), readFile(from)) << to;
    }
    for (const std::string& f : filesUnder(MELODECK_SUPPORT_DIR))
        EXPECT_EQ(readFile(root / ("Library/Application Support/Melodeck" + f)),
                  readFile(MELODECK_SUPPORT_DIR + f))
            << f;
}

// ---- what is refused --------------------------------------------------------------------

// Each package starts with a good file, so a refusal must come before the first write.
const Piece kGood = {'f', "./Library/good.txt", "good"};

// One flawed package: a label for failure output, the pieces of its data archive, and a part of
// the message the refusal must contain.
struct Refused {
    const char* why;
    std::vector<Piece> data;
    const char* message;
};

TEST_F(InstallerTest, ATamperedPackageIsRefusedWithAClearMessageAndNothingWritten) {
    // Link targets are judged from the folder holding the link. From /Library, "../../x" goes up
    // to the root and then above it, and "x/../../.." enters x, then climbs three levels and ends
    // above it too. File names are treated more strictly: "./Library/../Library/x" would end
    // inside the root and is refused all the same.
    const Refused cases[] = {
        {"climbs out",
         {kGood, {'f', "./../outside.txt", "x"}},
         "\"./../outside.txt\", which leaves the device root"},
        {"climbs out deeper", {kGood, {'f', "./Library/../../x", "x"}}, "leaves the device root"},
        {"climbs and comes back", {kGood, {'f', "./Library/../Library/x", "x"}}, "leaves the device root"},
        {"absolute name", {kGood, {'f', "/etc/evil", "x"}}, "absolute path \"/etc/evil\""},
        {"link to an absolute place",
         {kGood, {'l', "./Library/out", "/etc"}},
         "\"/Library/out\" → \"/etc\", which leads outside"},
        // The package's own check names the link (the writer's later check words it otherwise).
        {"link climbing out", {kGood, {'l', "./Library/out", "../../x"}}, "\"../../x\", which leads outside"},
        {"link climbing after a name",
         {kGood, {'l', "./Library/out", "x/../../.."}},
         "\"x/../../..\", which leads outside"},
        {"a file through the package's link",
         {kGood, {'l', "./Library/in", "good.txt"}, {'f', "./Library/in/x", "x"}},
         "\"/Library/in/x\" under the link \"/Library/in\""},
        {"a file under a file",
         {kGood, {'f', "./Library/good.txt/x", "x"}},
         "under the file \"/Library/good.txt\""},
        {"a path twice", {kGood, {'f', "./Library/good.txt", "again"}}, "\"/Library/good.txt\" twice"},
        {"hard link", {kGood, {'h', "./Library/hard", "./Library/good.txt"}}, "as a hard link"},
        {"pipe", {kGood, {'p', "./Library/pipe"}}, "no file, folder or link"},
    };
    // The cases share one root, and each must leave it without files, so a file that slips through
    // also fails the cases after it.
    for (const Refused& c : cases) {
        writeDeb(deb, c.data);
        try {
            installer::installPackage(deb.string(), root.string());
            ADD_FAILURE() << c.why << ": installed";
        } catch (const installer::PackageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.why << ": " << e.what();
            EXPECT_EQ(std::string(e.what()).rfind(deb.string() + ": ", 0), 0u)
                << "names the package: " << e.what();
            EXPECT_FALSE(e.incomplete) << c.why;
        }
        EXPECT_EQ(filesUnder(root), std::set<std::string>{}) << c.why;
        // "./../outside.txt" seen from the root is this path, beside the root, where the check of
        // the root itself would not see it.
        EXPECT_FALSE(fs::exists(fs::path(tmp.path()) / "outside.txt")) << c.why;
    }
}

TEST_F(InstallerTest, WhatIsNoDebianPackageIsRefused) {
    std::string control = tarOf({{'f', "./control", kControl}}), data = tarOf({kGood});
    // Pairs of expected message and a function that puts the matching broken file in place. A list
    // is used because messages repeat. The functions refer to the two archives above and run
    // later, in the loop, while those still exist.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"not a Debian package", [&] { spit(deb, "just some text\n"); }},
        {"not a Debian package", [&] { spit(deb, data); }},
        {"its first member is not \"debian-binary\"",
         [&] {
             writeAr(deb, {{"control.tar.gz", control}, {"data.tar.gz", data}});
         }},
        {"not a Debian package of format 2",
         [&] {
             writeAr(deb, {{"debian-binary", "3.0\n"}, {"control.tar.gz", control}, {"data.tar.gz", data}});
         }},
        {"no data.tar member",
         [&] {
             writeAr(deb, {{"debian-binary", "2.0\n"}, {"control.tar.gz", control}});
         }},
        {"no control.tar member",
         [&] {
             writeAr(deb, {{"debian-binary", "2.0\n"}, {"data.tar.gz", data}});
         }},
        {"its control archive has no control file",
         [&] {
             // The data archive stands in for the control archive: it is readable, but holds only
             // good.txt and no control file.
             writeAr(deb, {{"debian-binary", "2.0\n"}, {"control.tar.gz", data}, {"data.tar.gz", data}});
         }},
        {"damaged data archive",
         [&] {
             writeAr(deb,
                     {{"debian-binary", "2.0\n"}, {"control.tar.gz", control}, {"data.tar.gz", "garbage"}});
         }},
        {"damaged data archive",
         [&] {
             writeAr(deb, {{"debian-binary", "2.0\n"}, {"control.tar.gz", control}, {"data.tar.gz", ""}});
         }},
        {"damaged data archive",
         [&] {
             // Cut in half, the archive may begin properly and break off later, so the refusal
             // must not depend on damage at its very start.
             writeAr(deb, {{"debian-binary", "2.0\n"},
                           {"control.tar.gz", control},
                           {"data.tar.gz", data.substr(0, data.size() / 2)}});
         }},
        {"there is no such file", [&] { fs::remove(deb); }},
    };
    for (const auto& [message, make] : cases) {
        make();
        try {
            installer::installPackage(deb.string(), root.string());
            ADD_FAILURE() << message << ": installed";
        } catch (const installer::PackageError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
        EXPECT_EQ(filesUnder(root), std::set<std::string>{}) << message;
    }
}

// A device root whose folders lead elsewhere through links: the package is refused rather
// than written through them.
TEST_F(InstallerTest, AFolderOfTheRootLinkedOutsideIsNotWrittenThrough) {
    fs::path outside = fs::path(tmp.path()) / "outside";
    fs::create_directories(outside);
    fs::create_directories(root / "Library");
    // One absolute and one relative target, both reaching the same folder. The relative one starts
    // from root/Library: one step up is the root, two steps up is the temporary folder, which
    // holds "outside".
    const std::vector<std::pair<std::string, std::string>> links = {
        // device folder → link target
        {"/Library/Application Support", outside.string()},
        {"/Library/MobileSubstrate", "../../outside"},
    };
    for (const auto& [folder, target] : links) {
        fs::create_directory_symlink(target, root / folder.substr(1));
        try {
            installer::installPackage(MELODECK_PACKAGE, root.string());
            ADD_FAILURE() << folder << ": installed";
        } catch (const installer::PackageError& e) {
            EXPECT_NE(std::string(e.what()).find("the device root's \"" + folder + "\" leads outside it"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(filesUnder(outside), std::set<std::string>{}) << folder;
        // This folder is reached through no link, so finding it empty shows that the refusal came
        // before other parts of the package were written.
        EXPECT_EQ(filesUnder(root / "Library/PreferenceLoader"), std::set<std::string>{}) << folder;
        // Removes the link and not the folder it points to. The next round then has a single bad
        // link, and the name MobileSubstrate is free for the inner link made after the loop.
        fs::remove(root / folder.substr(1));
    }
    // A link inside the root is a folder like any other.
    fs::create_directories(root / "Library/Shared");
    // The target is relative to the link's own folder and so means root/Library/Shared. The dylib
    // is then looked for under that real folder, which proves the link was followed.
    fs::create_directory_symlink("Shared", root / "Library/MobileSubstrate");
    installer::installPackage(MELODECK_PACKAGE, root.string());
    EXPECT_TRUE(fs::is_regular_file(root / "Library/Shared/DynamicLibraries/Melodeck.dylib"));
}

TEST_F(InstallerTest, AFileWhereThePackageHasAFolderOrTheReverseIsRefused) {
    spit(root / "Library/PreferenceLoader", "a file");
    EXPECT_THROW(installer::installPackage(MELODECK_PACKAGE, root.string()), installer::PackageError);
    EXPECT_EQ(filesUnder(root), std::set<std::string>{"/Library/PreferenceLoader"});
    // Clears the first clash, so that the second install can fail only over the folder sitting at
    // the dylib's path.
    fs::remove(root / "Library/PreferenceLoader");
    fs::create_directories(root / "Library/MobileSubstrate/DynamicLibraries/Melodeck.dylib");
    try {
        installer::installPackage(MELODECK_PACKAGE, root.string());
        ADD_FAILURE() << "installed";
    } catch (const installer::PackageError& e) {
        EXPECT_NE(std::string(e.what()).find("is a folder in the device root, where the package has a file"),
                  std::string::npos)
            << e.what();
    }
    // Nothing stands in the way under PreferenceLoader any more, so a file here would mean that
    // writing began before the clash was found.
    EXPECT_EQ(filesUnder(root / "Library/PreferenceLoader"), std::set<std::string>{});
}

// ---- by hand -----------------------------------------------------------------------------

TEST_F(InstallerTest, TheSimulatorInstallsAPackageByHandAndRefusesATamperedOne) {
    std::string sim = std::string(SIM_PATH) + " install ";
    Shell ok = run(sim + "'" + MELODECK_PACKAGE + "' --device-root '" + root.string() + "'");
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_NE(ok.out.find(std::string("installed ") + md::PackageId + " " + MELODECK_VERSION),
              std::string::npos)
        << ok.out;
    EXPECT_TRUE(fs::is_regular_file(root / "Library/MobileSubstrate/DynamicLibraries/Melodeck.dylib"));

    // A second root, untouched by the successful install above, so any file in it must come from
    // the refused package.
    fs::path other = fs::path(tmp.path()) / "other";
    writeDeb(deb, {kGood, {'l', "./Library/out", "/etc"}});
    Shell bad = run(sim + "'" + deb.string() + "' --device-root '" + other.string() + "'");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("leads outside the device root; nothing was installed"), std::string::npos)
        << bad.out;
    EXPECT_EQ(filesUnder(other), std::set<std::string>{});

    // No package is named in this call. Exit code 2 marks such a wrong call, apart from 1 for a
    // package that was refused.
    Shell none = run(sim + "--device-root '" + other.string() + "'");
    EXPECT_EQ(none.status, 2) << none.out;
}

}  // namespace
