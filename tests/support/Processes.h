// Programs a test starts and waits for in wall time: supervisors, home screens.
#pragma once

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace mdtest {

// Starts the program (a path) with its arguments, in `folder` when one is given; answers its pid.
inline pid_t spawn(std::vector<std::string> args, const std::string& folder = "") {
    pid_t pid = fork();
    if (pid == 0) {
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits (wall time) until `ready` holds; answers whether it did.
template <class F>
bool eventually(F ready, double seconds = 15) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ready();
}

}  // namespace mdtest
