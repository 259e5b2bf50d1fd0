#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "platform/foundation/Foundation.h"

namespace {

class Ticker : public NSObject {
    OBJC_CLASS(Ticker, NSObject)
public:
    std::vector<double> times;
    int stopAfter = -1;
};
void Ticker::objcMethods(Class c) {
    objc::addMethod(c, "tick:", [](Ticker* self, SEL, NSTimer* t) {
        self->times.push_back(NSRunLoop::mainRunLoop()->now());
        if (self->stopAfter >= 0 && int(self->times.size()) >= self->stopAfter) t->invalidate();
    });
}

}  // namespace

TEST(RunLoop, RepeatingTimerFiredAtSchedulingRunsEveryPeriod) {
    auto* loop = NSRunLoop::mainRunLoop();
    auto* t = new Ticker();
    double t0 = loop->now();
    NSTimer* timer = NSTimer::scheduledTimerWithTimeInterval(2.2, t, "tick:", nullptr, true);
    timer->fire();
    loop->advance(4.5);
    ASSERT_EQ(t->times.size(), 3u);
    EXPECT_DOUBLE_EQ(t->times[0] - t0, 0);
    EXPECT_NEAR(t->times[1] - t0, 2.2, 1e-9);
    EXPECT_NEAR(t->times[2] - t0, 4.4, 1e-9);
    EXPECT_TRUE(timer->isValid());
    timer->invalidate();
    loop->advance(10);
    EXPECT_EQ(t->times.size(), 3u);
}

TEST(RunLoop, InvalidateInsideItsOwnCallbackStopsIt) {
    auto* loop = NSRunLoop::mainRunLoop();
    auto* t = new Ticker();
    t->stopAfter = 2;
    NSTimer* timer = NSTimer::scheduledTimerWithTimeInterval(1.0, t, "tick:", nullptr, true);
    loop->advance(10);
    EXPECT_EQ(t->times.size(), 2u);
    EXPECT_FALSE(timer->isValid());
}

TEST(RunLoop, DeferredCallsRunInDueOrderTiesInSchedulingOrder) {
    auto* loop = NSRunLoop::mainRunLoop();
    std::string order;
    loop->performAfter(0.3, [&] { order += "c"; });
    loop->performAfter(0.1, [&] {
        order += "a";
        loop->performAfter(0.1, [&] { order += "b"; });  // due at 0.2, inside this advance
    });
    loop->performAfter(0.3, [&] { order += "d"; });
    uint64_t gone = loop->performAfter(0.2, [&] { order += "x"; });
    loop->cancel(gone);
    loop->advance(0.25);
    EXPECT_EQ(order, "ab");
    loop->advance(0.05);
    EXPECT_EQ(order, "abcd");
}

TEST(RunLoop, NonRepeatingTimerRunsOnce) {
    auto* loop = NSRunLoop::mainRunLoop();
    auto* t = new Ticker();
    NSTimer* timer = NSTimer::scheduledTimerWithTimeInterval(0.5, t, "tick:", nullptr, false);
    loop->advance(2);
    EXPECT_EQ(t->times.size(), 1u);
    EXPECT_FALSE(timer->isValid());
}

TEST(RunLoop, RealClockSleepsUntilDue) {
    auto* loop = NSRunLoop::mainRunLoop();
    loop->setClock(NSRunLoop::Clock::Real);
    bool ran = false;
    loop->performAfter(0.02, [&] { ran = true; });
    loop->runFor(0.05);
    EXPECT_TRUE(ran);
}

// A process blocked past several periods gets one fire, not one per missed period, and the
// schedule keeps its phase.
TEST(RunLoop, RealClockSkipsFiresMissedDuringAStall) {
    auto* loop = NSRunLoop::mainRunLoop();
    loop->setClock(NSRunLoop::Clock::Real);
    auto* t = new Ticker();
    NSTimer* timer = NSTimer::scheduledTimerWithTimeInterval(0.1, t, "tick:", nullptr, true);
    // The phase is the timer's own: its first due time, not a clock read taken beside it.
    double first = loop->nextDueTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    loop->runDue();
    loop->runDue();
    EXPECT_EQ(t->times.size(), 1u);
    double next = loop->nextDueTime();
    EXPECT_GT(next, t->times[0]);
    EXPECT_LE(next, t->times[0] + 0.1 + 1e-9);
    double periods = (next - first) / 0.1;
    EXPECT_NEAR(periods, std::round(periods), 1e-3);
    timer->invalidate();
}

// Calls scheduled, cancelled (some from inside other calls) and run by random advances run
// exactly as a plain queue ordered by due time, then scheduling order, runs them.
TEST(RunLoop, RunsCallsInTheOrderOfAPlainTimeOrderedQueue) {
    auto* loop = NSRunLoop::mainRunLoop();
    std::mt19937 rng(31);
    std::vector<std::pair<int, double>> ran;           // which call, and when
    std::multimap<std::pair<double, int>, int> plain;  // (due, order) -> call
    std::vector<std::pair<uint64_t, std::pair<double, int>>> tokens;
    int made = 0;
    const double delays[] = {0, 0, 0.1, 0.1, 0.05, 1.0 / 3, 2, 0.25};
    // Each call may schedule one more, the way a timer schedules its next fire.
    std::function<void(double)> schedule = [&](double delay) {
        const int id = made++;
        const double due = loop->now() + delay;
        uint64_t token = loop->performAfter(delay, [&, id] {
            ran.emplace_back(id, loop->now());
            if (rng() % 3 == 0 && made < 4000) schedule(delays[rng() % 8]);
        });
        tokens.push_back({token, {due, id}});
        plain.emplace(std::make_pair(due, id), id);
    };
    for (int round = 0; round < 300; ++round) {
        for (int k = int(rng() % 4); k > 0; --k) schedule(delays[rng() % 8]);
        if (!tokens.empty() && rng() % 4 == 0) {  // a cancel, of a call waiting or run already
            auto [token, key] = tokens[rng() % tokens.size()];
            loop->cancel(token);
            plain.erase(key);
        }
        const double until = loop->now() + delays[rng() % 8];
        // The calls made while it runs land in `plain` as they are made, before they are due.
        ran.clear();
        loop->advance(until - loop->now());
        for (auto& [id, at] : ran) {
            ASSERT_FALSE(plain.empty()) << "round " << round;
            auto first = plain.begin();
            ASSERT_EQ(first->second, id) << "round " << round;
            ASSERT_EQ(first->first.first, at) << "round " << round;
            plain.erase(first);
        }
        ASSERT_TRUE(plain.empty() || plain.begin()->first.first > until) << "round " << round;
        EXPECT_EQ(loop->nextDueTime(), plain.empty() ? INFINITY : plain.begin()->first.first);
    }
}
