/*
 * Exercises the supervisor, the shell that asks it for restarts and the check of the home screen's
 * pid file, mostly with real processes and sockets. Tests work in temporary device roots, so the
 * pid file, the syslog and the socket address derived from a root belong to that test. A typical
 * path spawns a supervisor, polls with eventually until a home screen is live, sends a request
 * through the shell or a raw socket, then reads the pid and the log again. shell::run works on the
 * root last given to device::setRoot, which therefore has to be called first. Cases that need a
 * second user fork a child that drops to uid 65534, and are skipped when the tests do not run as
 * root.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include "device/supervisor/Hosts.h"
#include "device/supervisor/Supervisor.h"
#include "platform/device/DeviceRoot.h"
#include "platform/foundation/Shell.h"
#include "tests/support/Processes.h"
#include "tests/support/SimRun.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using mdtest::eventually;
using mdtest::spawn;

// The pid must be a child of this process, since waitpid both waits for its end and removes the
// zombie. It returns only once the child has gone.
void stop(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

// A log that does not exist yet gives an empty string, so callers can poll this before anything
// has been written.
std::string systemLog(const std::string& root) {
    std::ifstream in(fs::path(root) / "var/log/syslog");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The search resumes one character after each match, so overlapping matches count too: "aa" in
// "aaa" is found at 0 and at 1, which gives 2.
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
    // The witness file shows whether a command really ran. The other entries differ from the one
    // accepted text only by case, a leading space, a doubled space or added text, so a looser
    // comparison than an exact one would fail here.
    for (const std::string& command :
         std::vector<std::string>{"touch " + w, "/usr/bin/touch " + w, "sh -c 'touch " + w + "'",
                                  "killall SpringBoard; touch " + w, "killall SpringBoard && touch " + w,
                                  "killall springboard", " killall SpringBoard", "killall  SpringBoard",
                                  "killall SpringBoard\ntouch " + w, std::string("")}) {
        EXPECT_NE(shell::run(command.c_str()), 0) << command;
        EXPECT_FALSE(fs::exists(witness)) << command;
        // The log keeps the command as it was given, line break included. The closing quote in the
        // searched text stops a short command from matching the record of a longer one, as the log
        // grows through the loop.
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
    // No supervisor has run in this root, and an ofstream does not create missing folders.
    fs::create_directories(pidFile.parent_path());
    // Opening the stream truncates the file, so each case replaces the pid left by the one before.
    auto name = [&](pid_t pid) { std::ofstream(pidFile) << pid << "\n"; };

    pid_t sleeper = spawn({"/bin/sleep", "30"});
    pid_t foreign = spawn({SPRINGBOARD_PATH, "--device-root", other.path()});
    // Waits until the foreign home screen is recognised for its own root. Otherwise its case below
    // could pass merely because the process was not up yet.
    ASSERT_TRUE(eventually([&] { return supervisor::liveHomeScreen(other.path()) == foreign; }));
    pid_t reaped = spawn({"/bin/true"});
    // Once waited for, the process is no longer even a zombie, which makes its number a stale one.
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
        // The callback stands for starting a home screen. Its first call returns 1 * 1000, hence
        // "ok 1000"; a second call would make starts 2 and fail the check below.
        EXPECT_EQ(
            supervisor::answer("killall SpringBoard", root.path(), [&] { return pid_t(++starts * 1000); }),
            "ok 1000")
            << c.what;
        EXPECT_EQ(starts, 1) << c.what;
        // Zero means the case has no process to look at; passing it to kill would address the
        // test's own process group.
        if (c.untouched) {
            EXPECT_EQ(kill(c.untouched, 0), 0) << c.what << ": it was signalled";
        }
    }
    int starts = 0;
    // rfind with position 0 can match only at the start, so 0 means the answer begins with
    // "error". The start callback must not have been called for it.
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
    // The first launch has to be in the log before the restart is asked for, so that the count of
    // 2 below can only be reached by a further launch.
    ASSERT_TRUE(eventually([&] {
        return count(systemLog(root.path()), "SpringBoard: finished launching") >= 1;
    })) << systemLog(root.path());

    device::setRoot(root.path());
    EXPECT_EQ(shell::run("killall SpringBoard"), 0);
    pid_t second = 0;
    // liveHomeScreen gives 0 while no home screen is live, so a changed value alone would not
    // prove that a new one started.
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
    // The home screen is the supervisor's child, not this process's, so it cannot be waited for
    // here; polling with signal 0 tells when it has gone.
    EXPECT_TRUE(eventually([&] { return kill(second, 0) != 0; }))
        << "the home screen outlived its supervisor";
}

}  // namespace

// ---- the socket ----------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// Runs `client` against a root's socket again and again, on a thread, until it is dropped.
class Pester {
public:
    // The client borrows the descriptor: the loop closes it after the client returns. A client
    // that stays long has to watch the stop flag, because the destructor joins the thread.
    Pester(std::string address, std::function<void(int fd, const std::atomic<bool>& stop)> client)
        : thread_([this, address = std::move(address), client = std::move(client)] {
              while (!stop_) {
                  // A negative result means nobody could be reached, for instance before the
                  // socket is up, so the loop just tries again after 20 ms.
                  int fd = shell::connectTo(address);
                  if (fd >= 0) {
                      ++connections;
                      client(fd, stop_);
                      close(fd);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    ~Pester() {
        stop_ = true;
        thread_.join();
    }
    std::atomic<int> connections{0};

private:
    std::atomic<bool> stop_{false};
    // Declared last because members are initialised in this order: the thread starts running at
    // once and uses both atomics.
    std::thread thread_;
};

const char* kShortRun =
    "launch\nwait 2\ntap icon:com.apple.Preferences\nwait 1\nhome\nwait 1\ndump frontApp\n";

// Measures wall time, on a clock that is never set back. A failed run is reported but still
// returns its time.
double timedRun(const std::string& root, mdtest::SimRun* out = nullptr) {
    auto start = Clock::now();
    mdtest::SimRun r = mdtest::simulate(root, kShortRun);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(r.status, 0) << r.err;
    if (out) *out = r;
    return seconds;
}

// Runs `body` in a child process as the user nobody; answers its exit status, or -1 when
// this machine cannot (not root).
int asNobody(const std::function<int()>& body) {
    if (geteuid() != 0) return -1;
    // Empties the stdio buffers before the fork, so the child holds no copy of pending output that
    // could be printed twice.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // The order matters: after setuid the process has lost the right to change its groups.
        // Status 99 marks a failure to switch user, apart from the codes of the body.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
        // _exit leaves without the exit handlers inherited from the test process.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal answers 128 plus its number, as shells do: SIGABRT, 6, gives 134.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(SupervisorSocket, AClientThatSendsAByteAndGoesStopsNothing) {
    TempDir root("melodeck-sock");
    Pester pester(shell::supervisorAddress(root.path()),
                  [](int fd, const std::atomic<bool>&) { send(fd, "k", 1, MSG_NOSIGNAL); });
    mdtest::SimRun r;
    timedRun(root.path(), &r);
    EXPECT_NE(r.out.find("\"frontApp\""), std::string::npos) << r.out << r.err;
    // No supervisor has been spawned yet, so these connections were made to the simulated run
    // itself.
    EXPECT_GT(pester.connections, 0);

    pid_t sv = spawn({SUPERVISOR_PATH, "--device-root", root.path()});
    ASSERT_TRUE(eventually([&] { return supervisor::liveHomeScreen(root.path()) != 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int status = 0;
    // With WNOHANG, 0 means the child is still running; its pid would mean it had ended.
    EXPECT_EQ(waitpid(sv, &status, WNOHANG), 0) << "the supervisor ended: " << hosts::describeStatus(status);
    stop(sv);
}

// A client that sends one byte a second holds its connection open as long as it likes; the
// run it shares the root with takes no longer for it.
TEST(SupervisorSocket, ASlowClientDelaysNoRun) {
    TempDir root("melodeck-sock");
    timedRun(root.path());  // the root installed, the caches warm
    double alone = std::min(timedRun(root.path()), timedRun(root.path()));
    double slowed;
    {
        Pester pester(shell::supervisorAddress(root.path()), [](int fd, const std::atomic<bool>& stop) {
            // Fifty sleeps of 20 ms make the second between bytes, so one connection can last
            // about 30 s. The flag is checked at every sleep, which keeps the destructor's wait
            // short.
            for (int i = 0; i < 30 && !stop; ++i) {
                if (send(fd, "k", 1, MSG_NOSIGNAL) != 1) return;
                for (int t = 0; t < 50 && !stop; ++t)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        slowed = std::min(timedRun(root.path()), timedRun(root.path()));  // each the faster of two
        EXPECT_GT(pester.connections, 0);
    }
    std::cout << "alone " << alone << " s, beside a slow client " << slowed << " s\n";
    // Up to a second is allowed for noise: 2.0 s alone and 2.8 s beside the client passes, 3.1 s
    // does not.
    EXPECT_LT(slowed - alone, 1.0);
}

TEST(SupervisorSocket, AnotherUserIsNotAnswered) {
    TempDir root("melodeck-sock");
    fs::permissions(root.path(), fs::perms(0755));
    pid_t sv = spawn({SUPERVISOR_PATH, "--device-root", root.path()});
    pid_t first = 0;
    ASSERT_TRUE(eventually([&] { return (first = supervisor::liveHomeScreen(root.path())) != 0; }));
    const std::string address = shell::supervisorAddress(root.path());
    // The child's status tells the outcomes apart: 0 refused as expected, 2 no connection, 3 no
    // answer within five seconds or a different one.
    int status = asNobody([&] {
        int fd = shell::connectTo(address);
        if (fd < 0) return 2;
        // The request is one the supervisor grants to its own user, so only the identity of the
        // sender can be the reason for refusing it.
        send(fd, "killall SpringBoard\n", 20, MSG_NOSIGNAL);
        char answer[256] = {};
        pollfd p{fd, POLLIN, 0};
        ssize_t n = poll(&p, 1, 5000) == 1 ? read(fd, answer, sizeof answer - 1) : -1;
        return n > 0 && std::string(answer).rfind("error this supervisor answers only", 0) == 0 ? 0 : 3;
    });
    if (status < 0) {
        stop(sv);
        GTEST_SKIP() << "connecting as another user needs root";
    }
    EXPECT_EQ(status, 0) << "the other user's request was answered, or not refused";
    // Leaves time for a wrongly granted restart to show before the pids are compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(supervisor::liveHomeScreen(root.path()), first) << "the home screen was restarted";
    EXPECT_NE(systemLog(root.path()).find("supervisor: refused a connection of user nobody (uid 65534)"),
              std::string::npos)
        << systemLog(root.path());
    stop(sv);
}

// The name of a root's socket taken first: by this user (another supervisor), or by another
// user, who cannot be answered and blocks every run of the root until it lets go.
TEST(SupervisorSocket, ASquattedNameSaysWhoHoldsIt) {
    TempDir root("melodeck-sock");
    const std::string address = shell::supervisorAddress(root.path());
    // system returns only when the supervisor has ended, so this suits only starts that are
    // expected to fail. The error text is read before the temporary folder goes.
    auto supervise = [&] {
        TempDir out("melodeck-sock-out");
        std::string err = out.path() + "/err";
        int status =
            system((std::string(SUPERVISOR_PATH) + " --device-root " + root.path() + " 2>" + err).c_str());
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, mdtest::readFile(err));
    };
    {
        // Holds the name from within this process, which is why the message must carry getpid().
        // The end of the block gives the name up, so that the squatter can take it.
        supervisor::Requests mine;
        ASSERT_TRUE(mine.listen(root.path()));
        auto [status, err] = supervise();
        EXPECT_EQ(status, 1);
        EXPECT_NE(
            err.find("another supervisor (pid " + std::to_string(getpid()) + ") runs for " + root.path()),
            std::string::npos)
            << err;
    }
    if (geteuid() != 0) GTEST_SKIP() << "taking the name as another user needs root";
    // The child writes a byte once it is listening. Reading it below keeps the supervisor from
    // being started before the name is taken.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    fflush(nullptr);
    pid_t squatter = fork();
    if (squatter == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        // The name is passed by its length, without a terminator, and the address size given to
        // bind covers exactly these bytes.
        memcpy(sa.sun_path, address.data(), address.size());
        if (bind(fd, reinterpret_cast<sockaddr*>(&sa),
                 socklen_t(offsetof(sockaddr_un, sun_path) + address.size())) != 0 ||
            listen(fd, 4) != 0)
            _exit(98);
        ssize_t w = write(ready[1], "r", 1);
        (void)w;
        // Keeps the socket open, and with it the name, until the parent kills this process.
        pause();
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    const std::string holder =
        "held by a process of user nobody (uid 65534) (pid " + std::to_string(squatter) + ")";
    auto [status, err] = supervise();
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find(holder), std::string::npos) << err;
    mdtest::SimRun run = mdtest::simulate(root.path(), kShortRun);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find(holder), std::string::npos) << run.err;
    device::setRoot(root.path());
    EXPECT_EQ(shell::run("killall SpringBoard"), 1);
    EXPECT_NE(systemLog(root.path()).find("is held by user nobody (uid 65534), not by this user"),
              std::string::npos)
        << systemLog(root.path());
    kill(squatter, SIGKILL);
    waitpid(squatter, nullptr, 0);
}

}  // namespace

// ---- relative roots ------------------------------------------------------------------

namespace {

// "--device-root dev" is the folder dev of the process's own working folder, for every
// process that looks at it: the supervisor, the home screen it starts, the shell of the
// device, and a supervisor in another folder.
TEST(SupervisorRoot, ARelativeRootIsTheFolderOfItsOwnProcess) {
    TempDir here("melodeck-rel-a"), there("melodeck-rel-b");
    const std::string root = here.path() + "/dev", otherRoot = there.path() + "/dev";
    pid_t sv = spawn({SUPERVISOR_PATH, "--device-root", "dev"}, here.path());
    pid_t first = 0;
    ASSERT_TRUE(eventually([&] { return (first = supervisor::liveHomeScreen(root)) != 0; }));
    ASSERT_TRUE(eventually([&] { return count(systemLog(root), "SpringBoard: finished launching") >= 1; }))
        << systemLog(root);
    device::setRoot(root);
    // The test's working folder is not the supervisor's, so this succeeds only if the absolute
    // path and the supervisor's "dev" lead to the same socket.
    EXPECT_EQ(shell::run("killall SpringBoard"), 0) << systemLog(root);
    EXPECT_TRUE(eventually([&] {
        pid_t now = supervisor::liveHomeScreen(root);
        return now && now != first;
    }));

    // A home screen of the other folder's "dev", named by this root's pid file, is not this
    // root's, even to a process whose working folder makes "dev" this root.
    pid_t foreign = spawn({SPRINGBOARD_PATH, "--device-root", "dev"}, there.path());
    ASSERT_TRUE(eventually([&] { return supervisor::liveHomeScreen(otherRoot) == foreign; }));
    const fs::path kept = fs::current_path();
    // The working folder belongs to the whole process, so it is put back as soon as "dev" has been
    // checked.
    fs::current_path(here.path());
    std::ofstream(fs::path(root) / "var/run/SpringBoard.pid") << foreign << "\n";
    EXPECT_EQ(supervisor::liveHomeScreen(root), 0);
    EXPECT_EQ(supervisor::liveHomeScreen("dev"), 0);
    fs::current_path(kept);
    stop(sv);
    EXPECT_EQ(kill(foreign, 0), 0) << "the other root's home screen was stopped";
    stop(foreign);
}

}  // namespace
