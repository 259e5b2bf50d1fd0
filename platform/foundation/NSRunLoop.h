// One main run loop a process, driven by a clock: virtual in tests and scripts (advance by
// a duration and every due call runs in due-time order, ties in scheduling order) or real.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/runtime/objc.h"

class NSRunLoop : public NSObject {
    OBJC_CLASS(NSRunLoop, NSObject)
public:
    enum class Clock { Virtual, Real };

    static NSRunLoop* mainRunLoop();
    static NSRunLoop* currentRunLoop() { return mainRunLoop(); }

    void setClock(Clock c);
    Clock clock() const { return clock_; }
    double now() const;  // seconds since the loop started

    // A deferred call at now + delay (0 runs at the next turn of the loop).
    uint64_t performAfter(double delay, std::function<void()> fn);
    void cancel(uint64_t token);
    bool hasPending() const { return !queue_.empty(); }
    double nextDueTime() const;  // infinity when nothing is due

    // Virtual clock: moves time forward by `seconds`, running each due call at its time.
    void advance(double seconds);
    // Virtual clock: the same up to the time `t` itself, exactly (no sum of a duration).
    void advanceTo(double t);
    // Runs the calls due by now (both clocks). Answers how many ran.
    int runDue();
    // Real clock: runs for `seconds` of wall time, sleeping between due calls.
    void runFor(double seconds);

    // Guard against a due call that keeps rescheduling itself at the same instant.
    static constexpr int kMaxCallsPerInstant = 100000;

private:
    struct Call {
        double t;
        uint64_t seq;
        std::function<void()> fn;
        bool runsBefore(const Call& o) const { return t < o.t || (t == o.t && seq < o.seq); }
    };
    Clock clock_ = Clock::Virtual;
    double virtualNow_ = 0;
    double realStart_ = 0;
    uint64_t seq_ = 0;
    // The calls waiting, the next due last: a handful wait at any time, so that taking the
    // next and scheduling one (every timer's fire does both) move a few entries and, once
    // the vector has grown, allocate nothing.
    std::vector<Call> queue_;
    int runUntil(double t);
};

// A timer on the main run loop: target-action through the runtime, the timer passed as
// the argument; repeating at a fixed period from scheduling.
class NSTimer : public NSObject {
    OBJC_CLASS(NSTimer, NSObject)
public:
    NSTimer() = default;
    static NSTimer* scheduledTimerWithTimeInterval(double interval, id target, SEL selector, id userInfo,
                                                   bool repeats);
    static NSTimer* scheduledTimerWithTimeInterval(double interval, id target, const char* selector,
                                                   id userInfo, bool repeats) {
        return scheduledTimerWithTimeInterval(interval, target, sel_registerName(selector), userInfo,
                                              repeats);
    }
    void fire();        // runs the action now; the schedule stays
    void invalidate();  // no further runs
    bool isValid() const { return valid_; }
    double timeInterval() const { return interval_; }
    id userInfo() const { return userInfo_; }

private:
    void scheduleNext();
    void sendAction();
    double interval_ = 0;
    double start_ = 0;
    uint64_t fires_ = 0;       // periods of the schedule done, fired or skipped
    Strong<NSObject> target_;  // held while the timer lives, as the platform's timers do
    SEL selector_ = nullptr;
    Strong<NSObject> userInfo_;
    bool repeats_ = false;
    bool valid_ = false;
    uint64_t token_ = 0;
    Strong<NSTimer> scheduled_;  // the run loop's hold on it while it is scheduled
};
