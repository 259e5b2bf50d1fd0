// A writer of the preferences file killed (SIGKILL) in the middle of its write, caught while
// its temporary file is there: the home screen's poll, and the Settings writer. The file is
// never torn and never missing, every setting it held is still in it, and the next write
// removes what the killed writer left.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/device/DeviceRoot.h"
#include "tests/core/CoreTest.h"
#include "tests/support/TempDir.h"

using namespace coretest;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Settings enough that a whole write takes a while. The home screen reads the whole file at
// each lookup while it applies settings, hundreds of times; under the sanitizers a quarter of
// them still makes a write last, and lets the home screen come back to its poll in time.
#ifdef MELODECK_ASAN
constexpr int kSettings = 1000;
#else
constexpr int kSettings = 4000;
#endif
constexpr int kRounds = 4;

Prefs manySettings() {
    Prefs p;
    for (int i = 0; i < kSettings; ++i) p.push_back({"s" + std::to_string(i), yes()});
    return p;
}

std::string prefsHost() { return device::hostPath(md_test_preferencesPath()); }
std::string temporaryOf(pid_t pid) { return prefsHost() + ".tmp." + std::to_string(pid); }

// Waits until `pid` has its temporary file beside the preferences file, asking `nudge` now
// and then to give it something to write, and kills it there; answers whether it was caught.
bool killMidWrite(pid_t pid, const std::function<void()>& nudge) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    auto lastNudge = Clock::now();
    while (Clock::now() < deadline) {
        if (fs::exists(temporaryOf(pid))) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return true;
        }
        if (Clock::now() - lastNudge > std::chrono::milliseconds(150)) {
            nudge();
            lastNudge = Clock::now();
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

// The file is whole and holds every setting written before.
void expectWholeFile(const char* who, int round) {
    NSDictionary* d = md_test_readPrefs();
    ASSERT_NE(d, nullptr) << who << " killed, round " << round << ": the file is missing or torn";
    int missing = 0;
    for (int i = 0; i < kSettings; ++i) missing += !d->objectForKey("s" + std::to_string(i));
    EXPECT_EQ(missing, 0) << who << ", round " << round;
}

pid_t startHomeScreen(const std::string& root) {
    std::vector<std::string> args = {SPRINGBOARD_PATH, "--device-root", root};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawn(&pid, SPRINGBOARD_PATH, nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

class KilledWriter : public ::testing::Test {
protected:
    void SetUp() override {
        springboard::installBuiltPackage(root.path());
        device::setRoot(root.path());
        fs::create_directories(fs::path(prefsHost()).parent_path());
        std::ofstream(prefsHost(), std::ios::binary) << prefsXML(manySettings());
    }
    // The next write, from this process, succeeds and takes the killed writer's file away.
    void expectNextWriteCleansUp(pid_t killed) {
        EXPECT_TRUE(fs::exists(temporaryOf(killed)));
        EXPECT_TRUE(md_test_writePref("after", true));
        EXPECT_FALSE(fs::exists(temporaryOf(killed)));
    }
    TempDir root{"melodeck-kill"};
};

}  // namespace

TEST_F(KilledWriter, TheSettingsWriter) {
    for (int round = 0; round < kRounds; ++round) {
        pid_t writer = spawnWriter(root.path(), {"many", "w" + std::to_string(round) + "_", "100000"});
        ASSERT_GT(writer, 0);
        ASSERT_TRUE(killMidWrite(writer, [] {})) << "round " << round << ": never seen writing";
        expectWholeFile("the Settings writer", round);
        expectNextWriteCleansUp(writer);
    }
}

TEST_F(KilledWriter, TheHomeScreenDuringItsPoll) {
    for (int round = 0; round < kRounds; ++round) {
        pid_t home = startHomeScreen(root.path());
        ASSERT_GT(home, 0);
        // Each settings write leaves the file unapplied, so that the next poll rewrites it.
        int nudges = 0;
        bool caught = killMidWrite(home, [&] { md_test_writePref("nudge", (++nudges % 2) ? yes() : no()); });
        ASSERT_TRUE(caught) << "round " << round << ": the home screen was never seen writing";
        expectWholeFile("the home screen", round);
        expectNextWriteCleansUp(home);
    }
}
