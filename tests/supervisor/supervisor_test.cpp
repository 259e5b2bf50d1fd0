#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "device/supervisor/Supervisor.h"
#include "platform/device/DeviceRoot.h"
#include "platform/foundation/Shell.h"
#include "tests/support/Processes.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using mdtest::eventually;
using mdtest::spawn;

void stop(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

std::string systemLog(const std::string& root) {
    std::ifstream in(fs::path(root) / "var/log/syslog");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(Shell, RunsNoHostCommandAndLogsEachRefusal) {
    TempDir root("melodeck-shell");
    device::setRoot(root.path());
    fs::path witness = fs::path(root.path()) / "witness";
    const std::string w = witness.string();
    for (const std::string& command :
         std::vector<std::string>{"touch " + w, "/usr/bin/touch " + w, "sh -c 'touch " + w + "'",
                                  "killall SpringBoard; touch " + w, "killall SpringBoard && touch " + w,
                                  "killall springboard", " killall SpringBoard", "killall  SpringBoard",
                                  "killall SpringBoard\ntouch " + w, std::string("")}) {
        EXPECT_NE(shell::run(command.c_str()), 0) << command;
        EXPECT_FALSE(fs::exists(witness)) << command;
        EXPECT_NE(systemLog(root.path()).find("Shell: refused \"" + command + "\""), std::string::npos)
            << command;
    }
    EXPECT_NE(shell::run(nullptr), 0);
}

TEST(Shell, RestartWithoutASupervisorLeavesEverythingAsItIs) {
    TempDir root("melodeck-shell");
    device::setRoot(root.path());
    EXPECT_EQ(shell::run("killall SpringBoard"), 1);
    EXPECT_NE(systemLog(root.path()).find("no supervisor runs for this device root"), std::string::npos);
}

// The pid file is checked before anything is signalled: only a live home screen of this
// very root is stopped; whatever else the file names is left alone, and a new one starts.
TEST(Supervisor, SignalsOnlyALiveHomeScreenOfItsRoot) {
    TempDir root("melodeck-sv"), other("melodeck-sv-other");
    fs::path pidFile = fs::path(root.path()) / "var/run/SpringBoard.pid";
    fs::create_directories(pidFile.parent_path());
    auto name = [&](pid_t pid) { std::ofstream(pidFile) << pid << "\n"; };

    pid_t sleeper = spawn({"/bin/sleep", "30"});
    pid_t foreign = spawn({SPRINGBOARD_PATH, "--device-root", other.path()});
    ASSERT_TRUE(eventually([&] { return supervisor::liveHomeScreen(other.path()) == foreign; }));
    pid_t reaped = spawn({"/bin/true"});
    waitpid(reaped, nullptr, 0);

    struct Case {
        const char* what;
        std::function<void()> prepare;
        pid_t untouched;
    } cases[] = {
        {"no pid file", [&] { fs::remove(pidFile); }, 0},
        {"a stale pid", [&] { name(reaped); }, 0},
        {"another program", [&] { name(sleeper); }, sleeper},
        {"the home screen of another root", [&] { name(foreign); }, foreign},
        {"not a number", [&] { std::ofstream(pidFile) << "SpringBoard\n"; }, 0},
    };
    for (auto& c : cases) {
        c.prepare();
        EXPECT_EQ(supervisor::liveHomeScreen(root.path()), 0) << c.what;
        int starts = 0;
        EXPECT_EQ(
            supervisor::answer("killall SpringBoard", root.path(), [&] { return pid_t(++starts * 1000); }),
            "ok 1000")
            << c.what;
        EXPECT_EQ(starts, 1) << c.what;
        if (c.untouched) {
            EXPECT_EQ(kill(c.untouched, 0), 0) << c.what << ": it was signalled";
        }
    }
    int starts = 0;
    EXPECT_EQ(
        supervisor::answer("killall Music", root.path(), [&] { return pid_t(++starts); }).rfind("error", 0),
        0u);
    EXPECT_EQ(starts, 0);
    stop(sleeper);
    stop(foreign);
}

TEST(Supervisor, KillallGivesTheHomeScreenANewPidAndALaunch) {
    TempDir root("melodeck-sv");
    pid_t sv = spawn({SUPERVISOR_PATH, "--device-root", root.path()});
    pid_t first = 0;
    ASSERT_TRUE(eventually([&] { return (first = supervisor::liveHomeScreen(root.path())) != 0; }));
    ASSERT_TRUE(eventually([&] {
        return count(systemLog(root.path()), "SpringBoard: finished launching") >= 1;
    })) << systemLog(root.path());

    device::setRoot(root.path());
    EXPECT_EQ(shell::run("killall SpringBoard"), 0);
    pid_t second = 0;
    ASSERT_TRUE(eventually([&] {
        second = supervisor::liveHomeScreen(root.path());
        return second && second != first;
    }));
    // The supervisor reaps the first one on its own schedule; until then it is a zombie.
    EXPECT_TRUE(eventually([&] { return kill(first, 0) != 0; })) << "the first home screen still runs";
    EXPECT_TRUE(eventually([&] {
        return count(systemLog(root.path()), "SpringBoard: finished launching") >= 2;
    })) << systemLog(root.path());

    stop(sv);
    EXPECT_TRUE(eventually([&] { return kill(second, 0) != 0; }))
        << "the home screen outlived its supervisor";
}

}  // namespace
