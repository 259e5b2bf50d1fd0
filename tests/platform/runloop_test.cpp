#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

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
