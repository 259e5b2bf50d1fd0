// Two processes on one preferences file for a long run: settings writers in other processes
// while the home screen polls. No write is lost and the file is always readable.
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/core/CoreTest.h"

using namespace coretest;
using springboard::Fixture;
using Clock = std::chrono::steady_clock;

namespace {

struct Writer {
    pid_t pid;
    std::string prefix;
    int count;
};

// Writes in total: 250 for each core the run may use, from 500 to 2,000 (the file grows by one
// key a write and each write reads it whole, so the run grows with the square of it: two cores
// run a quarter of the writes in a sixteenth of the time); MELODECK_STRESS_WRITES asks for more.
int totalWrites() {
    const char* e = getenv("MELODECK_STRESS_WRITES");
    if (e && atoi(e) > 0) return atoi(e);
    cpu_set_t cores;
    const int n = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 2;
    return std::clamp(250 * n, 500, 2000);
}

// Ticks the home screen until every writer has exited (each must exit 0), checking after
// each tick that the file reads as a dictionary. Answers the ticks it took.
int tickUntilDone(Fixture& f, std::vector<Writer>& writers, const std::function<void()>& tick,
                  int& unreadable) {
    // A little less than the time ctest gives the test (StressTimeLimit.cmake: it follows the
    // writes), so that a run that is too slow says so; run by hand, the same rule.
    const char* limit = getenv("MELODECK_STRESS_LIMIT");
    const long long n = totalWrites();
    const long long seconds = (limit && atoi(limit) > 40 ? atoi(limit) : 120 + n * n / 100000) - 20;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    int ticks = 0, running = int(writers.size());
    while (running > 0 && Clock::now() < deadline) {
        objc::AutoreleasePool pool;  // the check's own reads go with each turn
        tick();
        ++ticks;
        if (!md_test_readPrefs()) ++unreadable;
        for (Writer& w : writers) {
            int status = 0;
            if (w.pid > 0 && waitpid(w.pid, &status, WNOHANG) == w.pid) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << w.prefix;
                w.pid = 0;
                --running;
            }
        }
    }
    EXPECT_EQ(running, 0) << "the writers did not finish in time";
    return ticks;
}

int missingKeys(const std::vector<Writer>& writers) {
    NSDictionary* d = md_test_readPrefs();
    if (!d) return -1;
    int missing = 0;
    for (const Writer& w : writers)
        for (int i = 0; i < w.count; ++i)
            if (!d->objectForKey(w.prefix + std::to_string(i))) ++missing;
    return missing;
}

long residentMB() {
    long pages = 0, resident = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (f && fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    if (f) fclose(f);
    return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

TEST(PreferencesStress, TwoSettingsWritersAndThePollOnTheRealClock) {
    Fixture f(withPrefs({{"enable", yes()}}));
    const int kEach = totalWrites() / 2;
    std::vector<Writer> writers = {{spawnWriter(f.root(), {"many", "a", std::to_string(kEach)}), "a", kEach},
                                   {spawnWriter(f.root(), {"many", "b", std::to_string(kEach)}), "b", kEach}};
    double homeCpu = 0;  // the home screen's turns only, not the checks between them
    const long startMB = residentMB();
    const auto start = Clock::now();
    auto last = start;
    int unreadable = 0;
    int ticks = tickUntilDone(
        f, writers,
        [&] {
            // The virtual clock follows the real one: the poll runs every 0.1 s of wall time.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            auto now = Clock::now();
            const double cpu0 = cpuSeconds();
            f.advance(std::chrono::duration<double>(now - last).count());
            homeCpu += cpuSeconds() - cpu0;
            last = now;
        },
        unreadable);
    f.advance(0.1);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(missingKeys(writers), 0) << "after " << ticks << " ticks";
    EXPECT_EQ(unreadable, 0);
    NSDictionary* d = md_test_readPrefs();
    EXPECT_EQ(d ? d->objectForKey("checked")->description() : "", "1") << "the last write applied";
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const long peakMB = u.ru_maxrss / 1024;
    printf("home screen over %.1f s: %.0f %% of a core, %ld MB at most (%ld MB at the start)\n", wall,
           100 * homeCpu / wall, peakMB, startMB);
    // A poll that spun, or read the file at every tick rather than every 0.1 s, would take a
    // whole core. Every version the writers leave is parsed once, so the share grows as the
    // writers get faster: up to about 92 % under the sanitizers, where the writes are done
    // in half a minute.
    EXPECT_LT(homeCpu / wall, 0.97);
#ifndef MELODECK_ASAN  // the sanitizer's quarantine holds freed memory on purpose
    // What each poll reads goes with its turn: a leak of it would hold every version of the file.
    EXPECT_LT(peakMB - startMB, 64);
#endif
}

TEST(PreferencesStress, ThePollAgainstAWriterThatTakesNoLock) {
    Fixture f(withPrefs({{"enable", yes()}}));
    const int kWrites = totalWrites();
    std::vector<Writer> writers = {
        {spawnWriter(f.root(), {"unlocked", "u", std::to_string(kWrites)}), "u", kWrites}};
    int unreadable = 0;
    // As often as it can: every tick that finds the file unapplied rewrites it.
    int ticks = tickUntilDone(
        f, writers, [&] { f.advance(0.1); }, unreadable);
    // The poll's rewrite waits while the writer has its temporary file out, is checked against
    // the file it read and put back when another write came in between.
    const int missing = missingKeys(writers);
    printf("lost to the poll: %d of %d writes over %d ticks\n", missing, kWrites, ticks);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(unreadable, 0);
}
