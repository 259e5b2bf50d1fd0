// The preferences exchange when the file system or another process misbehaves: files the
// platform cannot fully read, a lock that cannot be had, a file that cannot be written.
// Nothing of the user's is destroyed, each failure is said once, and the home screen runs on.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/device/DeviceRoot.h"
#include "tests/core/CoreTest.h"
#include "tests/support/BinaryPlist.h"

using namespace coretest;
using springboard::Fixture;
namespace fs = std::filesystem;

namespace {

std::string prefsHost(const Fixture& f) { return f.hostPath(md_test_preferencesPath()); }
std::string syslog(const Fixture& f) { return readHostFile(f.hostPath(kSystemLogPath)); }

// Files beside the preferences file whose name starts with the file's own and then `mark`.
std::vector<std::string> besideFile(const Fixture& f, const std::string& mark) {
    std::vector<std::string> found;
    fs::path p = prefsHost(f);
    for (auto& e : fs::directory_iterator(p.parent_path()))
        if (e.path().filename().string().rfind(p.filename().string() + mark, 0) == 0)
            found.push_back(e.path());
    return found;
}

// {enable: YES, tint: "red", checked: NO} and one more entry of a type the platform has no class for.
std::string settingsWith(int (*odd)(bplist::Builder&)) {
    bplist::Builder b;
    int enable = b.ascii("enable"), yes = b.boolean(true), tint = b.ascii("tint"), red = b.ascii("red");
    int checked = b.ascii("checked"), no = b.boolean(false), key = b.ascii("odd"), value = odd(b);
    return b.bytes(b.dict({{enable, yes}, {tint, red}, {checked, no}, {key, value}}));
}

}  // namespace

TEST(PreferenceFaults, AValueOfAnotherTypeKeepsEverySetting) {
    Fixture f(withPrefsFile(settingsWith([](bplist::Builder& b) { return b.uid(3); })));
    f.advance(0.05);
    EXPECT_TRUE(md_global<bool>("enabled"));
    EXPECT_TRUE(checkedInFile());
    NSDictionary* d = md_test_readPrefs();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->objectForKey("tint")->description(), "red");
    EXPECT_EQ(d->objectForKey("odd")->description(), "{CF$UID = 3}") << "carried through in its XML form";
    EXPECT_TRUE(besideFile(f, ".damaged-").empty()) << "nothing to keep aside";
}

TEST(PreferenceFaults, AnUnreadableFileIsKeptAsideBeforeThePollReplacesIt) {
    // A null is no property-list value at all: the whole file cannot be read.
    const std::string bytes = settingsWith([](bplist::Builder& b) { return b.null(); });
    Fixture f(withPrefsFile(bytes));
    f.advance(0.35);
    EXPECT_TRUE(checkedInFile()) << "replaced as before";
    auto kept = besideFile(f, ".damaged-");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readHostFile(kept[0]), bytes) << "the original, byte for byte";
    EXPECT_EQ(countLines(syslog(f), "kept as " + kept[0]), 1);

    // A settings write meets a damaged file the same way.
    std::ofstream(prefsHost(f), std::ios::binary | std::ios::trunc) << "<plist><dict><key>tint";
    EXPECT_EQ(waitFor(spawnWriter(f.root(), {"set", "square", "YES"})), 0);
    EXPECT_EQ(besideFile(f, ".damaged-").size(), 2u);
    EXPECT_EQ(md_test_readPrefs()->objectForKey("square")->description(), "1");
}

TEST(PreferenceFaults, AnUnusableLockStopsEveryWriterAndSaysWhy) {
    Fixture f(withPrefs({{"enable", yes()}}));
    f.advance(0.05);
    fs::remove(prefsHost(f) + ".lock");
    fs::create_directories(prefsHost(f) + ".lock");  // the lock file cannot be opened
    const std::string before = readHostFile(prefsHost(f));
    EXPECT_FALSE(md_test_writePref("tint", "red"));

    int err[2];
    ASSERT_EQ(pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> args = {MD_PREFS_WRITER, f.root(), "set", "square", "YES"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, MD_PREFS_WRITER, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    close(err[1]);
    std::string message;
    char buf[512];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) message.append(buf, size_t(n));
    close(err[0]);
    EXPECT_EQ(waitFor(pid), 1);
    EXPECT_NE(message.find("square was not written"), std::string::npos) << message;
    EXPECT_NE(message.find(".lock"), std::string::npos) << message;
    // The poll does not write unguarded either: a changed file stays unapplied, said once.
    std::ofstream(prefsHost(f), std::ios::trunc) << prefsXML({{"enable", yes()}, {"square", yes()}});
    const std::string changed = readHostFile(prefsHost(f));
    f.advance(1.0);
    EXPECT_EQ(readHostFile(prefsHost(f)), changed) << "nothing written unguarded";
    EXPECT_DOUBLE_EQ(md_view("art")->layer()->cornerRadius(), 0.0) << "yet applied";
    EXPECT_EQ(countLines(syslog(f), "The preferences file cannot be written"), 1);
}

TEST(PreferenceFaults, AFileThatCannotBeWrittenIsSaidOnceAndAgainWhenItCanBe) {
    Fixture f(withPrefs({{"enable", yes()}, {"tint", str("red")}}));
    f.advance(0.05);
    const std::string failing = "The preferences file cannot be written";
    const std::string again = "The preferences file can be written again";
    // The file replaced by a folder: every tick finds it unapplied and applies it again.
    fs::remove(prefsHost(f));
    fs::create_directories(prefsHost(f));
    f.advance(1.0);
    EXPECT_EQ(countLines(syslog(f), failing), 1);
    EXPECT_TRUE(fs::is_directory(prefsHost(f))) << "a folder is not kept aside nor replaced";
    EXPECT_TRUE(besideFile(f, ".tmp.").empty()) << "no temporary file left";

    fs::remove(prefsHost(f));
    f.advance(0.1);
    EXPECT_TRUE(checkedInFile());
    f.advance(0.5);
    std::string log = syslog(f);
    EXPECT_EQ(countLines(log, failing), 1);
    EXPECT_EQ(countLines(log, again), 1);
}

TEST(PreferenceFaults, AReadOnlyFolderIsSaidOnceTheSettingsAppliedAnyway) {
    Fixture f(withPrefs({{"enable", yes()}}));
    f.advance(0.05);
    std::ofstream(prefsHost(f), std::ios::trunc) << prefsXML({{"enable", yes()}, {"square", yes()}});
    const std::string changed = readHostFile(prefsHost(f));
    const std::string folder = fs::path(prefsHost(f)).parent_path();
    if (!device::setImmutable(folder, true))
        GTEST_SKIP() << "the immutable flag cannot be set here (not root, or a file system without it): "
                     << folder;
    f.advance(1.0);
    device::setImmutable(folder, false);
    EXPECT_EQ(readHostFile(prefsHost(f)), changed) << "nothing written";
    EXPECT_DOUBLE_EQ(md_view("art")->layer()->cornerRadius(), 0.0) << "yet applied";
    EXPECT_EQ(countLines(syslog(f), "The preferences file cannot be written"), 1);
    f.advance(0.2);
    EXPECT_TRUE(checkedInFile());
    EXPECT_EQ(countLines(syslog(f), "The preferences file can be written again"), 1);
}
