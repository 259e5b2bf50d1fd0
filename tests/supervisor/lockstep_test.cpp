// The master of the hosts' clocks lets the host due first run alone up to the next due time
// of another. Whatever the hosts' timers, every fire must happen in the same order, and read
// the same shared file, as when every due time of any host is a step of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "device/supervisor/Hosts.h"

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();

struct Timer {
    double period;
    double start;
    bool writes;  // whether its fires write the shared file
};

// One fire as it happened: who, when, and whose write (and of when) it read.
struct Fire {
    int host;
    double t;
    int readWriter;
    double readTime;
    bool operator==(const Fire&) const = default;
};

struct World {
    int writer = -1;  // the shared file: its last writer and the time of the write
    double written = 0;
    std::vector<Fire> fires;
};

// A host whose loop holds repeating timers, on the schedule the platform's timers keep.
class TimerHost : public hosts::Clocked {
public:
    TimerHost(int id, std::vector<Timer> timers, World& world)
        : id_(id), timers_(std::move(timers)), world_(world) {
        fired_.assign(timers_.size(), 0);
    }
    double step(double to) override {
        ++steps;
        for (;;) {
            size_t due = timers_.size();
            for (size_t i = 0; i < timers_.size(); ++i)
                if (nextOf(i) <= to && (due == timers_.size() || nextOf(i) < nextOf(due))) due = i;
            if (due == timers_.size()) break;
            const double t = nextOf(due);
            world_.fires.push_back({id_, t, world_.writer, world_.written});
            if (timers_[due].writes) world_.writer = id_, world_.written = t;
            ++fired_[due];
        }
        clock = std::max(clock, to);
        double next = kNever;
        for (size_t i = 0; i < timers_.size(); ++i) next = std::min(next, nextOf(i));
        return next;
    }
    double clock = 0;
    int steps = 0;

private:
    double nextOf(size_t i) const { return timers_[i].start + double(fired_[i] + 1) * timers_[i].period; }
    int id_;
    std::vector<Timer> timers_;
    std::vector<unsigned> fired_;
    World& world_;
};

// The plain lockstep: from one due time of any host to the next, every host due there
// stepped in order, and every host at the end.
class PlainLockstep {
public:
    void advance(double seconds, const std::vector<hosts::Clocked*>& hosts) {
        const double end = now_ + std::max(0.0, seconds);
        for (;;) {
            double t = end;
            for (hosts::Clocked* h : hosts) t = std::min(t, nextOf(h));
            t = std::max(t, now_);
            for (hosts::Clocked* h : hosts)
                if (nextOf(h) <= t || t >= end) nextOf(h) = h->step(t);
            now_ = t;
            if (t >= end) return;
        }
    }

private:
    double& nextOf(const hosts::Clocked* h) {
        for (auto& [host, t] : next_)
            if (host == h) return t;
        return next_.emplace_back(h, now_).second;
    }
    double now_ = 0;
    std::vector<std::pair<const hosts::Clocked*, double>> next_;
};

struct Case {
    const char* what;
    std::vector<std::vector<Timer>> hosts;
    std::vector<double> waits;
    double secondJoinsAt = 0;  // when the second host starts (the Settings app opened later)
};

// Runs a case through a lockstep; answers the world and the hosts' final clocks.
template <class Clock>
World run(const Case& c, std::vector<double>* clocks = nullptr, std::vector<int>* steps = nullptr) {
    World world;
    std::vector<std::unique_ptr<TimerHost>> all;
    for (size_t i = 0; i < c.hosts.size(); ++i)
        all.push_back(std::make_unique<TimerHost>(int(i), c.hosts[i], world));
    Clock clock;
    double now = 0;
    for (double w : c.waits) {
        std::vector<hosts::Clocked*> running;
        for (size_t i = 0; i < all.size(); ++i)
            if (i != 1 || now >= c.secondJoinsAt) running.push_back(all[i].get());
        clock.advance(w, running);
        now += std::max(0.0, w);
    }
    for (auto& h : all) {
        if (clocks) clocks->push_back(h->clock);
        if (steps) steps->push_back(h->steps);
    }
    return world;
}

void expectSame(const Case& c) {
    std::vector<double> clocks, plainClocks;
    World fast = run<hosts::Lockstep>(c, &clocks);
    World plain = run<PlainLockstep>(c, &plainClocks);
    ASSERT_EQ(fast.fires.size(), plain.fires.size()) << c.what;
    for (size_t i = 0; i < fast.fires.size(); ++i)
        ASSERT_EQ(fast.fires[i], plain.fires[i]) << c.what << ": fire " << i << " at " << plain.fires[i].t;
    EXPECT_EQ(clocks, plainClocks) << c.what << ": every host's clock at the end of the last wait";
}

TEST(Lockstep, EveryFireHappensInTheOrderOfThePlainLockstep) {
    const Timer tenthWrites{0.1, 0, true}, tenthReads{0.1, 0, false};
    const std::vector<Case> cases = {
        {"one host", {{tenthWrites, {1, 0, false}}}, {3, 0.05, 2}},
        {"two hosts on the same instants: the first writes, the second reads it then",
         {{tenthWrites}, {tenthReads}},
         {1, 1}},
        {"the second host writes on the first's instants",
         {{tenthReads}, {{0.1, 0, true}, {0.3, 0, true}}},
         {2}},
        {"two hosts out of phase", {{tenthWrites}, {{0.1, 0.05, true}}}, {1.5, 0.5}},
        {"a host with nothing due beside one with timers", {{tenthWrites}, {}}, {1}},
        {"no host has anything due", {{}, {}}, {1, 2}},
        {"waits ending on due times and waits of no time",
         {{{0.25, 0, true}}, {{0.5, 0, true}}},
         {0.25, 0, 0.25, 0, 0.5, 0.125}},
        {"the second host starts later, off the first's instants",
         {{tenthWrites}, {{0.1, 2.03, true}}},
         {2.03, 1, 1},
         2.03},
        {"three hosts, one sparse", {{tenthReads}, {{0.1, 0.05, true}}, {{1, 0.5, true}}}, {3}},
    };
    for (const Case& c : cases) expectSame(c);
}

TEST(Lockstep, AgreesWithThePlainLockstepOnRandomTimers) {
    std::mt19937 rng(27);
    const double periods[] = {0.1, 0.05, 0.25, 1.0 / 3, 1, 0.7, 0.1};
    for (int round = 0; round < 200; ++round) {
        Case c{"random", {}, {}, 0};
        const int hosts = 1 + int(rng() % 3);
        for (int h = 0; h < hosts; ++h) {
            std::vector<Timer> timers;
            for (int k = int(rng() % 4); k > 0; --k)
                timers.push_back({periods[rng() % 7], (rng() % 4) * 0.05, rng() % 2 == 0});
            c.hosts.push_back(timers);
        }
        for (int k = 1 + int(rng() % 5); k > 0; --k)
            c.waits.push_back((rng() % 8) * 0.25 + (rng() % 3) * 0.05);
        c.secondJoinsAt = (rng() % 3) * 0.5;
        SCOPED_TRACE("round " + std::to_string(round));
        expectSame(c);
    }
}

TEST(Lockstep, AHostAloneIsSteppedOncePerWait) {
    Case c{"one host, ten fires a second", {{{0.1, 0, true}}}, {5, 5}, 0};
    std::vector<int> steps;
    World w = run<hosts::Lockstep>(c, nullptr, &steps);
    EXPECT_EQ(w.fires.size(), 100u);
    EXPECT_EQ(steps, std::vector<int>{2});  // one a wait, its first due time learnt on the way
}

}  // namespace
