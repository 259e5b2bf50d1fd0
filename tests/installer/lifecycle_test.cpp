// A package's life on the device through `melodeck-sim install`, `remove` and `list`, as the
// device's package manager lives it: upgrade, the person's changes kept, configuration kept
// until purged, the home screen restarted by the supervisor at the scripts' moments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "core/Identifiers.h"
#include "device/installer/Package.h"
#include "device/supervisor/Supervisor.h"
#include "platform/device/DeviceRoot.h"
#include "platform/foundation/Foundation.h"
#include "settings/Credits.h"
#include "tests/installer/Debs.h"
#include "tests/support/Processes.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using debs::Piece;

namespace {

// The result of a command run by shell: its exit status, or -1 when it could not be started or did
// not exit normally, and its output.
struct Shell {
    int status;
    std::string out;
};
Shell shell(const std::string& command) {
    Shell r{-1, {}};
    // Standard error is joined to standard output, so out holds the messages as well. In a command
    // with a pipe the redirection applies to the last program alone.
    FILE* f = popen((command + " 2>&1").c_str(), "r");
    if (!f) return r;
    char buf[4096];
    // The output is read to its end before pclose, which waits for the command; a command blocked
    // on a full pipe would never finish.
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) r.out.append(buf, n);
    int st = pclose(f);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}
Shell sim(const std::string& args) { return shell(std::string(SIM_PATH) + " " + args); }

// A member of the built package's control archive, as dpkg-deb shows it.
std::string controlMember(const std::string& name) {
    return shell("dpkg-deb --info '" + std::string(MELODECK_PACKAGE) + "' " + name).out;
}

// These two paths make the second version differ in both directions: it lacks kDropped, which the
// built package must contain, and brings kAdded.
const std::string kDropped = "/Library/Application Support/Melodeck/Languages/en.plist";
const std::string kAdded = "/Library/Application Support/Melodeck/Added.txt";

// The built package under another version; the second one has a file more and one less.
void writeVersion(const fs::path& to, const installer::Package& built, const std::string& version,
                  bool second) {
    std::vector<Piece> data;
    for (const installer::Entry& e : built.entries) {
        if (second && e.path == kDropped) continue;
        // Entry paths start at the device's root, while package members start with a dot: /Library
        // becomes ./Library, and the root itself becomes "./".
        std::string name = e.path == "/" ? "./" : "." + e.path;
        switch (e.kind) {
            case installer::Entry::Kind::Folder:
                data.push_back({'d', name, "", e.mode});
                break;
            case installer::Entry::Kind::File:
                data.push_back({'f', name, e.data, e.mode});
                break;
            case installer::Entry::Kind::Link:
                data.push_back({'l', name, e.target});
                break;
        }
    }
    if (second) data.push_back({'f', "." + kAdded, "new in " + version});
    // The package keeps its id and its real maintainer scripts, and only the version in the
    // control file is chosen here, so installing one over the other is an upgrade or a downgrade.
    debs::writeDeb(to, data,
                   {{'f', "./control", debs::controlOf(md::PackageId, version)},
                    {'f', "./postinst", controlMember("postinst"), 0755},
                    {'f', "./postrm", controlMember("postrm"), 0755}});
}

// A device as it is before Melodeck: its preferences folder, another package installed.
void prepareDevice(const fs::path& root, const fs::path& work) {
    // Another package is installed first, so the database already exists and a test can see that
    // its entry survives what happens to Melodeck.
    fs::create_directories(root / "var/mobile/Library/Preferences");
    fs::path base = work / "base.deb";
    debs::writeDeb(base,
                   {{'d', "./Library"}, {'d', "./Library/Base"}, {'f', "./Library/Base/base.txt", "base"}},
                   {{'f', "./control", debs::controlOf("com.example.base", "1.0")}});
    installer::installPackage(base.string(), root.string());
}

// The entries whose path begins with the given text. rfind with position 0 tests the start alone,
// so the folder should end in a slash to leave out longer names.
debs::Tree under(const debs::Tree& t, const std::string& folder) {
    debs::Tree out;
    for (const auto& [k, v] : t)
        if (k.rfind(folder, 0) == 0) out[k] = v;
    return out;
}

// Lays more over t, and an entry of more wins where both have the path. t is a copy, so the
// caller's tree stays as it was.
debs::Tree with(debs::Tree t, const debs::Tree& more) {
    for (const auto& [k, v] : more) t[k] = v;
    return t;
}

class Lifecycle : public ::testing::Test {
protected:
    // The order of these members matters: work is taken from tmp, and root from work.
    TempDir tmp{"melodeck-lifecycle"};
    fs::path work = tmp.path();
    fs::path root = work / "device";
    std::string at(const fs::path& r) const { return " --device-root '" + r.string() + "'"; }
};

TEST_F(Lifecycle, AnUpgradeEqualsAFreshInstallAndRemovalLeavesOnlyWhatThePersonWroteUntilPurged) {
    installer::Package built = installer::readPackage(MELODECK_PACKAGE);
    fs::path one = work / "one.deb", two = work / "two.deb";
    writeVersion(one, built, "0.1.0", false);
    writeVersion(two, built, "0.2.0", true);
    prepareDevice(root, work);
    // The state before Melodeck, which the tree after removal and the tree after purging are both
    // built from below.
    const debs::Tree before = debs::treeOf(root);

    Shell r = sim("install '" + one.string() + "'" + at(root));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(std::string("installed ") + md::PackageId + " 0.1.0"), std::string::npos) << r.out;
    // A run with the Settings app: a preference set as it sets it, a switch of the bundle's
    // page turned. What it wrote beside the package (its preferences, the log, the library)
    // is the person's.
    const debs::Tree installed = debs::treeOf(root);
    mdtest::SimRun run =
        mdtest::simulate(root.string(),
                         "pref enable true\nlaunch\nopen com.apple.Preferences\n"
                         "tap row:\"MelodeckSettings\"\nwait 0.5\ntap row:\"Switch\"\nwait 0.2\n");
    ASSERT_EQ(run.status, 0) << run.err;
    // written collects what the run added or changed outside the package database. prefs is the
    // part of it that a purge must delete as well; the rest stays even then.
    debs::Tree written, prefs;
    for (const auto& [path, what] : debs::treeOf(root))
        if (path.rfind("/var/lib/dpkg/", 0) != 0 && (!installed.count(path) || installed.at(path) != what))
            written[path] = what;
    for (const std::string domain : {MELODECK_PREFERENCES_DOMAIN, "com.melodeck.settingsbundle"})
        for (const std::string file : {".plist", ".plist.lock"}) {
            std::string path = MELODECK_PREFERENCES_FOLDER + domain + file;
            if (written.count(path)) prefs[path] = written[path];
            // The preference file must exist for both domains. The lock file is taken if it is
            // there, and its absence is no failure.
            if (file == ".plist") {
                ASSERT_TRUE(written.count(path)) << path << " is not written";
            }
        }
    EXPECT_NE(
        prefs["/var/mobile/Library/Preferences/com.melodeck.settingsbundle.plist"].find("SwitchExample"),
        std::string::npos);

    r = sim("install '" + two.string() + "'" + at(root));
    ASSERT_EQ(r.status, 0) << r.out;
    // The old version is expected as MELODECK_VERSION while one.deb was written as 0.1.0, so the
    // two must agree, and 0.2.0 must stay the newer one.
    EXPECT_NE(
        r.out.find(std::string("upgrading ") + md::PackageId + " from " + MELODECK_VERSION + " to 0.2.0"),
        std::string::npos)
        << r.out;
    // The second root is prepared in the same way and gets version 0.2.0 directly. The upgraded
    // root must equal it plus what the run wrote, its database included.
    fs::path fresh = work / "fresh";
    prepareDevice(fresh, work);
    ASSERT_EQ(sim("install '" + two.string() + "'" + at(fresh)).status, 0);
    debs::Tree upgraded = debs::treeOf(root), expected = with(debs::treeOf(fresh), written);
    EXPECT_TRUE(upgraded == expected) << debs::differences(expected, upgraded);
    EXPECT_FALSE(upgraded.count(kDropped));
    EXPECT_TRUE(upgraded.count(kAdded));

    r = sim("list" + at(root));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(std::string(md::PackageId) + " 0.2.0 "), std::string::npos) << r.out;
    // The four bytes of base.txt are shown as 1 KiB, so sizes round up, and the package's two
    // folders are not counted as files.
    EXPECT_NE(r.out.find("com.example.base 1.0 1 KiB, 1 file\n"), std::string::npos) << r.out;

    r = sim("install '" + one.string() + "'" + at(root));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.out.find(
            std::string(md::PackageId) +
            " 0.1.0 is older than the installed 0.2.0; a downgrade needs --force; nothing was installed"),
        std::string::npos)
        << r.out;
    EXPECT_TRUE(debs::treeOf(root) == upgraded);

    r = sim(std::string("remove ") + md::PackageId + at(root));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(
        r.out.find("kept its configuration \"/var/mobile/Library/Preferences/com.melodeck.prefs.plist\""),
        std::string::npos)
        << r.out;
    // After a plain removal the files are those from before plus what the run wrote. The status
    // file is checked apart and then dropped from both trees, since the removed package keeps an
    // entry there.
    debs::Tree removed = debs::treeOf(root), kept = with(before, written);
    ASSERT_TRUE(removed.count("/var/lib/dpkg/status"));
    EXPECT_NE(removed["/var/lib/dpkg/status"].find("Status: deinstall ok config-files"), std::string::npos);
    removed.erase("/var/lib/dpkg/status");
    kept.erase("/var/lib/dpkg/status");
    EXPECT_TRUE(removed == kept) << debs::differences(kept, removed);
    EXPECT_NE(sim("list" + at(root))
                  .out.find(std::string(md::PackageId) + " 0.2.0 0 KiB, 0 files (removed; its "
                                                         "configuration kept)"),
              std::string::npos);

    r = sim(std::string("remove --purge ") + md::PackageId + at(root));
    ASSERT_EQ(r.status, 0) << r.out;
    // Purging takes the preferences too, while the other things the run wrote remain. The database
    // must be back to its earlier bytes, with no entry left for the package.
    debs::Tree purged = debs::treeOf(root), unconfigured = with(before, written);
    for (const auto& [path, what] : prefs) unconfigured.erase(path);
    EXPECT_TRUE(purged == unconfigured) << debs::differences(unconfigured, purged);
    EXPECT_TRUE(under(purged, "/var/lib/dpkg/") == under(before, "/var/lib/dpkg/"))
        << "the database as before";
    // After the purge the package is unknown to the database, so one more removal fails where the
    // purge after the first removal succeeded.
    r = sim(std::string("remove ") + md::PackageId + at(root));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\"com.melodeck.melodeck\" is not installed; nothing was removed"),
              std::string::npos)
        << r.out;
}

// What the person changed is never lost: a changed file the new version lacks, or of a
// removed package, is kept aside and named; a changed configuration file stays, the
// package's new one beside it.
TEST_F(Lifecycle, ThePersonsChangesAreKeptAsideAndNamed) {
    // Writes one version of a test package and returns its path. Only conf.plist is listed as a
    // configuration file, so the other files follow the rules for plain ones.
    auto version = [&](const std::string& v, std::vector<Piece> data) {
        fs::path deb = work / (v + ".deb");
        debs::writeDeb(deb, data,
                       {{'f', "./control", debs::controlOf("com.example.t", v)},
                        {'f', "./conffiles", "/Library/T/conf.plist\n"}});
        return deb.string();
    };
    std::string one = version("1.0", {{'d', "./Library"},
                                      {'d', "./Library/T"},
                                      {'d', "./Library/T/sub"},
                                      {'f', "./Library/T/conf.plist", "conf 1"},
                                      {'f', "./Library/T/a.txt", "a 1"},
                                      {'f', "./Library/T/gone.txt", "gone 1"},
                                      {'f', "./Library/T/sub/s.txt", "s 1"},
                                      {'l', "./Library/T/link", "a.txt"}});
    std::string two = version("2.0", {{'d', "./Library"},
                                      {'d', "./Library/T"},
                                      {'d', "./Library/T/sub"},
                                      {'f', "./Library/T/conf.plist", "conf 2"},
                                      {'f', "./Library/T/a.txt", "a 2"},
                                      {'f', "./Library/T/sub/s.txt", "s 2"},
                                      {'l', "./Library/T/link", "a.txt"}});
    ASSERT_EQ(sim("install " + one + at(root)).status, 0);
    fs::path t = root / "Library/T";
    // One changed file for each rule: conf.plist is configuration, a.txt is in both versions, and
    // gone.txt is missing from 2.0.
    for (const char* f : {"conf.plist", "a.txt", "gone.txt"}) std::ofstream(t / f) << "the person's " << f;

    Shell r = sim("install " + two + at(root));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(
        r.out.find("kept your changed \"/Library/T/gone.txt\" as \"/Library/T/gone.txt.dpkg-old\" (the new "
                   "version no longer has it)"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("kept your changed \"/Library/T/conf.plist\"; the package's new one is "
                         "\"/Library/T/conf.plist.dpkg-dist\""),
              std::string::npos)
        << r.out;
    EXPECT_EQ(mdtest::readFile(t / "gone.txt.dpkg-old"), "the person's gone.txt");
    EXPECT_FALSE(fs::exists(t / "gone.txt"));
    EXPECT_EQ(mdtest::readFile(t / "conf.plist"), "the person's conf.plist");
    EXPECT_EQ(mdtest::readFile(t / "conf.plist.dpkg-dist"), "conf 2");
    EXPECT_EQ(mdtest::readFile(t / "a.txt"), "a 2") << "a plain file is the package's";

    // The plain install is refused as a downgrade; with --force the same package goes in.
    r = sim("install " + one + at(root));
    EXPECT_EQ(r.status, 1) << r.out;
    r = sim("install --force " + one + at(root));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("downgrading com.example.t from 2.0 to 1.0, as --force asks"), std::string::npos)
        << r.out;
    // The package's file is back under its own name, and the person's copy stays beside it as
    // .dpkg-old, as the final list shows.
    EXPECT_EQ(mdtest::readFile(t / "gone.txt"), "gone 1");

    std::ofstream(t / "sub/s.txt") << "the person's s.txt";
    r = sim("remove com.example.t" + at(root));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("kept your changed \"/Library/T/sub/s.txt\" as \"/Library/T/sub/s.txt.dpkg-old\""),
              std::string::npos)
        << r.out;
    // What a removal without purge leaves: the configuration file and the copies set aside. sub
    // stays because it still holds one, while a.txt and the link, which were unchanged, are gone.
    std::set<std::string> left;
    for (const auto& [path, what] : debs::treeOf(t)) left.insert(path);
    EXPECT_EQ(left, (std::set<std::string>{"/conf.plist", "/conf.plist.dpkg-dist", "/gone.txt.dpkg-old",
                                           "/sub", "/sub/s.txt.dpkg-old"}));
}

// A package as dpkg-deb builds it, with every control member a distribution's has: the
// checksums, the configuration files' list, the scripts of the four moments.
TEST_F(Lifecycle, APackageAsDpkgDebBuildsItInstallsAndRemovesWithItsScriptsMoments) {
    // The layout dpkg-deb expects: what is in DEBIAN becomes the control archive, and the rest of
    // the stage becomes the data.
    fs::path stage = work / "stage";
    // Writes one file into the stage with its folders. The mode is set explicitly because dpkg-deb
    // refuses maintainer scripts that are not executable.
    auto put = [&](const std::string& path, const std::string& bytes, fs::perms mode) {
        fs::create_directories((stage / path).parent_path());
        std::ofstream(stage / path) << bytes;
        fs::permissions(stage / path, mode);
    };
    const auto file = fs::perms(0644), script = fs::perms(0755);
    put("Library/MobileSubstrate/DynamicLibraries/T.plist", "<plist/>", file);
    put("Library/T/settings.plist", "defaults", file);
    put("DEBIAN/control",
        "Package: com.example.dpkg\nVersion: 1.2-3\nArchitecture: all\nMaintainer: A <a@melodeck.example>\n"
        "Description: a test\n a package as dpkg-deb builds it\n",
        file);
    put("DEBIAN/md5sums", "00000000000000000000000000000000  Library/T/settings.plist\n", file);
    put("DEBIAN/conffiles", "/Library/T/settings.plist\n", file);
    put("DEBIAN/preinst", "#!/bin/sh\nset -e\nexit 0\n", script);
    put("DEBIAN/postinst", "#!/bin/sh\nset -e\nkillall SpringBoard || true\nexit 0\n", script);
    put("DEBIAN/prerm", "#!/bin/sh\nset -e\n", script);
    put("DEBIAN/postrm", "#!/bin/sh\nset -e\nkillall SpringBoard 2>/dev/null || true\n", script);
    fs::path deb = work / "dpkg.deb";
    // --root-owner-group records root as the owner of the packed files, so the build does not need
    // root's rights.
    ASSERT_EQ(system(("dpkg-deb --root-owner-group --build '" + stage.string() + "' '" + deb.string() +
                      "' >/dev/null")
                         .c_str()),
              0);

    std::vector<std::string> ran;
    installer::Options o;
    // Commands the scripts ask for are recorded here and not run, so the test needs no home screen
    // and can count them.
    o.run = [&](const std::string& command) { ran.push_back(command); };
    o.say = [](const std::string&) {};
    installer::installPackage(deb.string(), root.string(), o);
    // One command for the whole installation: the preinst asks for none, and the "|| true" of the
    // postinst is not part of what is handed on.
    EXPECT_EQ(ran, std::vector<std::string>{"killall SpringBoard"});
    EXPECT_EQ(mdtest::readFile(root / "Library/T/settings.plist"), "defaults");
    // The third argument chooses a purge. With false the postrm asks for its restart and the
    // configuration file stays, while the emptied MobileSubstrate folder goes.
    installer::removePackage("com.example.dpkg", root.string(), false, o);
    EXPECT_EQ(ran, (std::vector<std::string>{"killall SpringBoard", "killall SpringBoard"}));
    EXPECT_FALSE(fs::exists(root / "Library/MobileSubstrate"));
    EXPECT_TRUE(fs::exists(root / "Library/T/settings.plist")) << "a configuration file stays";
    installer::removePackage("com.example.dpkg", root.string(), true, o);
    EXPECT_FALSE(fs::exists(root / "Library")) << "purged, its folders emptied";
    EXPECT_EQ(ran.size(), 2u) << "a purge of what is removed already runs no script";
}

TEST(MaintainerScripts, OnlyTheHomeScreensRestartIsTakenAndAnythingElseIsRefusedByLine) {
    // Each script with the number of restarts it asks for. Comments, blank lines, set -e, exit 0,
    // true and a colon count as nothing, and Windows line ends are accepted.
    const std::pair<std::string, size_t> taken[] = {
        {"", 0},
        {"#!/bin/sh\nkillall SpringBoard\n", 1},
        {"#!/bin/bash\nset -e\n\n# restart\nkillall SpringBoard || true\nexit 0\n", 1},
        {"killall SpringBoard 2>/dev/null\r\nkillall SpringBoard >/dev/null 2>&1 || :\n", 2},
        {"#!/bin/sh -e\ntrue\n:\n", 0},
    };
    for (const auto& [script, restarts] : taken)
        EXPECT_EQ(installer::scriptCommands(script, "postinst", "p.deb").size(), restarts) << script;
    const std::pair<std::string, const char*> refused[] = {
        {"#!/usr/bin/python3\nprint(1)\n", "its postinst is no shell script (\"#!/usr/bin/python3\")"},
        {"killall SpringBoard; touch /x\n", "would run \"killall SpringBoard; touch /x\" (line 1)"},
        {"killall SpringBoard && rm -rf /\n", "(line 1)"},
        {"set -e\nkillall -9 backboardd\n", "would run \"killall -9 backboardd\" (line 2)"},
        {"killall SpringBoard || rm -rf ~\n", "(line 1)"},
        {"$(touch /x)\n", "(line 1)"},
        {"exit 1\n", "would run \"exit 1\""},
        {"killall SpringBoard `id`\n", "(line 1)"},
        {"case \"$1\" in configure) killall SpringBoard ;; esac\n", "(line 1)"},
    };
    for (const auto& [script, message] : refused) {
        try {
            installer::scriptCommands(script, "postinst", "p.deb");
            ADD_FAILURE() << script << ": taken";
        } catch (const installer::PackageError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(
                          "this device runs no maintainer script but \"killall SpringBoard\""),
                      std::string::npos);
        }
    }
}

// Debian's order of versions, against dpkg's own, over a table and seeded random versions.
TEST(Versions, OrderAsDpkgOrdersThem) {
    // The table holds the rules that plain text order gets wrong: a tilde sorts before the end of
    // the text, so 1.0~rc1 is below 1.0; an epoch outranks the rest, so 1:0.1 is above 2.0; digits
    // compare as numbers, so 1.10 is above 1.9.
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"1.0", "1.0"},     {"1.0", "1.1"},     {"1.0~rc1", "1.0"}, {"1.0", "1.0-1"}, {"1:0.1", "2.0"},
        {"0.1.0", "0.2.0"}, {"1.0a", "1.0+b1"}, {"1.00", "1.0"},    {"1.0.0", "1.0"}, {"2.0-1~bpo", "2.0-1"},
        {"1.10", "1.9"},    {"0:1.0", "1.0"},   {"1.0-a", "1.0-1"}, {"10", "9.9"},    {"1.0~~", "1.0~"},
    };
    std::mt19937 random(42);
    const std::string pieces[] = {"0", "1", "2", "10", "01", ".", "~", "+", "a", "b", "-1", "~rc", "1:"};
    // A digit from 0 to 2 followed by up to four pieces. With the fixed seed the versions are the
    // same in each run, so a failure can be repeated.
    auto any = [&] {
        std::string v = std::to_string(random() % 3);
        for (int n = int(random() % 5); n > 0; --n) v += pieces[random() % std::size(pieces)];
        return v;
    };
    for (int i = 0; i < 150; ++i) pairs.push_back({any(), any()});
    for (const auto& [a, b] : pairs) {
        // Joined pieces need not form a version: 2 followed by "1:" gives "21:", an epoch with
        // nothing after it. Such pairs are passed over, since the order is defined for versions
        // alone.
        if (!installer::isVersion(a) || !installer::isVersion(b)) continue;
        int ours = installer::compareVersions(a, b);
        // dpkg answers through its exit status, 0 for true. It is asked for "less" and then for
        // "equal", and if neither holds the first version is taken as the greater.
        int theirs = system(("dpkg --compare-versions '" + a + "' lt '" + b + "'").c_str()) == 0   ? -1
                     : system(("dpkg --compare-versions '" + a + "' eq '" + b + "'").c_str()) == 0 ? 0
                                                                                                   : 1;
        // compareVersions may return any negative or positive number, so it is reduced to -1, 0 or
        // 1 before the comparison.
        EXPECT_EQ(ours < 0 ? -1 : ours > 0, theirs) << a << " vs " << b;
    }
    for (const char* bad : {"", "a1", "1.0 ", "1:", ":1", "1.0-", "1_0", "x:1.0", "1.0\n"})
        EXPECT_FALSE(installer::isVersion(bad)) << bad;
}

using mdtest::eventually;
using mdtest::spawn;

// Counts the finished launches in the device's log. The log is never cleared during the test, so
// the number grows by one with each start of the home screen.
size_t launches(const fs::path& root) {
    std::string log = mdtest::readFile(root / "var/log/syslog");
    size_t n = 0;
    for (size_t at = log.find("SpringBoard: finished launching"); at != std::string::npos;
         at = log.find("SpringBoard: finished launching", at + 1))
        ++n;
    return n;
}

// The built package's maintainer scripts, as dpkg-deb shows them: after the installation and
// after the removal they ask for "killall SpringBoard", which the device's shell passes to the
// root's supervisor; it restarts the running home screen, once each time.
TEST_F(Lifecycle, TheBuiltPackageRestartsARunningHomeScreenAfterInstallAndAfterRemoval) {
    Shell info = shell("dpkg-deb --info '" + std::string(MELODECK_PACKAGE) + "'");
    Shell members = shell("dpkg-deb --ctrl-tarfile '" + std::string(MELODECK_PACKAGE) + "' | tar -tv");
    ASSERT_EQ(info.status, 0) << info.out;
    ASSERT_EQ(members.status, 0) << members.out;
    for (const std::string script : {"postinst", "postrm"}) {
        SCOPED_TRACE(script);
        EXPECT_NE(info.out.find("*  " + script + " "), std::string::npos) << "not executable:\n" << info.out;
        std::istringstream lines(members.out);
        std::string line, mode;
        // Finds the script's line in tar's listing and keeps its first column. If no line matches,
        // mode stays empty and the check below fails.
        while (std::getline(lines, line))
            if (line.ends_with(" ./" + script)) mode = line.substr(0, line.find(' '));
        EXPECT_EQ(mode, "-rwxr-xr-x") << members.out;
        EXPECT_EQ(installer::scriptCommands(controlMember(script), script, "the built package"),
                  std::vector<std::string>{"killall SpringBoard"});
    }

    fs::create_directories(root);
    // The variable shares its name with the supervisor namespace, which still works below: before
    // "::" the compiler looks for namespaces and types, not variables.
    pid_t supervisor = spawn({SUPERVISOR_PATH, "--device-root", root.string()});
    pid_t first = 0;
    ASSERT_TRUE(eventually([&] { return (first = supervisor::liveHomeScreen(root.string())) != 0; }, 30));
    // The process is alive before it has logged its launch, so the test waits for the log line
    // too; otherwise the installation could restart a home screen that was still starting.
    ASSERT_TRUE(eventually([&] { return launches(root) == 1; }, 30));

    Shell r = sim(std::string("install '") + MELODECK_PACKAGE + "'" + at(root));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\"killall SpringBoard\": the home screen restarts"), std::string::npos) << r.out;
    pid_t second = 0;
    // The id is 0 while no home screen lives, and it must differ from the first to prove a
    // restart. The count of 2 shows that the new one also finished launching.
    EXPECT_TRUE(eventually(
        [&] {
            second = supervisor::liveHomeScreen(root.string());
            return second && second != first && launches(root) == 2;
        },
        30))
        << mdtest::readFile(root / "var/log/syslog");

    r = sim(std::string("remove ") + md::PackageId + at(root));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(eventually(
        [&] {
            pid_t third = supervisor::liveHomeScreen(root.string());
            return third && third != second && launches(root) == 3;
        },
        30))
        << mdtest::readFile(root / "var/log/syslog");
    // The wait above ends as soon as the third launch is logged. A surplus restart would come
    // later, so the test gives it 300 ms to appear before counting again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(launches(root), 3u) << "one restart at each moment";
    // The supervisor is told to end and then waited for, so that it is gone before the fixture
    // deletes the device root it works in.
    kill(supervisor, SIGTERM);
    waitpid(supervisor, nullptr, 0);
}

}  // namespace
