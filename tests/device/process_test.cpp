/*
 * Starts the real SpringBoard program once for each stop signal, under a fresh device root every
 * time, and follows its pid file from outside: the file must come to hold the child's pid, and be
 * gone once the signal has ended the process with exit status 0.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

TEST(SpringBoardProcess, KeepsItsPidFileWhileItRunsAndRemovesItOnTerm) {
    for (int sig : {SIGTERM, SIGINT}) {
        char tmpl[] = "/tmp/melodeck-sbproc-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        std::string root = tmpl;
        fs::path pidFile = fs::path(root) / "var/run/SpringBoard.pid";
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            execl(SPRINGBOARD_PATH, SPRINGBOARD_PATH, "--device-root", root.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        long written = 0;
        // Polls for at most 200 × 50 ms = 10 s. While the file is missing or empty the read fails
        // and leaves 0, which keeps the loop going.
        for (int i = 0; i < 200 && !written; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::ifstream(pidFile) >> written;
        }
        EXPECT_EQ(written, child) << "signal " << sig;
        kill(child, sig);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "signal " << sig << ", status " << status;
        EXPECT_FALSE(fs::exists(pidFile)) << "signal " << sig;
        fs::remove_all(root);
    }
}

}  // namespace
