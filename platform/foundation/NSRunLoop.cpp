#include "platform/foundation/NSRunLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

void NSRunLoop::objcMethods(Class) {}

namespace {
double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

NSRunLoop* NSRunLoop::mainRunLoop() {
    static NSRunLoop* loop = new NSRunLoop();
    return loop;
}

void NSRunLoop::setClock(Clock c) {
    if (c == clock_) return;
    double t = now();
    clock_ = c;
    if (c == Clock::Real)
        realStart_ = wallSeconds() - t;
    else
        virtualNow_ = t;
}

double NSRunLoop::now() const { return clock_ == Clock::Virtual ? virtualNow_ : wallSeconds() - realStart_; }

uint64_t NSRunLoop::performAfter(double delay, std::function<void()> fn) {
    if (!std::isfinite(delay) || delay < 0) delay = 0;
    Call c{now() + delay, ++seq_, std::move(fn)};
    // Before the calls that run after it; a new call runs after those due at the same time.
    auto at = std::partition_point(queue_.begin(), queue_.end(),
                                   [&c](const Call& waiting) { return c.runsBefore(waiting); });
    queue_.insert(at, std::move(c));
    return seq_;
}

void NSRunLoop::cancel(uint64_t token) {
    auto it = std::find_if(queue_.begin(), queue_.end(), [token](const Call& c) { return c.seq == token; });
    if (it != queue_.end()) queue_.erase(it);
}

double NSRunLoop::nextDueTime() const {
    return queue_.empty() ? std::numeric_limits<double>::infinity() : queue_.back().t;
}

int NSRunLoop::runUntil(double t) {
    int ran = 0, atInstant = 0;
    double lastT = -1;
    while (!queue_.empty() && queue_.back().t <= t) {
        // Every call is a turn of its own: what it hands out for a moment goes when it ends.
        objc::AutoreleasePool pool;
        Call c = std::move(queue_.back());
        queue_.pop_back();
        if (c.t == lastT) {
            if (++atInstant > kMaxCallsPerInstant) break;  // a call that keeps rescheduling itself now
        } else {
            atInstant = 0;
            lastT = c.t;
        }
        if (clock_ == Clock::Virtual && c.t > virtualNow_) virtualNow_ = c.t;
        c.fn();
        ++ran;
    }
    return ran;
}

void NSRunLoop::advance(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    if (clock_ == Clock::Real) {
        runFor(seconds);
        return;
    }
    advanceTo(virtualNow_ + seconds);
}

void NSRunLoop::advanceTo(double t) {
    if (clock_ == Clock::Real) {
        runFor(std::max(0.0, t - now()));
        return;
    }
    if (!(t >= virtualNow_)) t = virtualNow_;  // never back, and not to no time
    runUntil(t);
    virtualNow_ = t;
}

int NSRunLoop::runDue() { return runUntil(now()); }

void NSRunLoop::runFor(double seconds) {
    if (clock_ == Clock::Virtual) {
        advance(seconds);
        return;
    }
    double end = now() + seconds;
    for (;;) {
        runUntil(now());
        double t = now();
        if (t >= end) break;
        double wake = std::min(end, nextDueTime());
        if (wake > t) std::this_thread::sleep_for(std::chrono::duration<double>(wake - t));
    }
}

// ---- timers ----

void NSTimer::objcMethods(Class c) {
    objc::addMethod(c, "fire", [](NSTimer* t, SEL) { t->fire(); });
    objc::addMethod(c, "invalidate", [](NSTimer* t, SEL) { t->invalidate(); });
}

NSTimer* NSTimer::scheduledTimerWithTimeInterval(double interval, id target, SEL selector, id userInfo,
                                                 bool repeats) {
    auto* t = objc::autoreleased(new NSTimer());  // the run loop holds it
    // The platform treats a non-positive interval as a tenth of a millisecond.
    t->interval_ = (std::isfinite(interval) && interval > 0) ? interval : 0.0001;
    t->target_ = target;
    t->selector_ = selector;
    t->userInfo_ = userInfo;
    t->repeats_ = repeats;
    t->valid_ = true;
    t->start_ = NSRunLoop::mainRunLoop()->now();
    t->scheduled_ = t;
    t->scheduleNext();
    return t;
}

void NSTimer::scheduleNext() {
    NSRunLoop* loop = NSRunLoop::mainRunLoop();
    double due = start_ + double(fires_ + 1) * interval_;
    // A real process can be blocked past several periods: the fires it missed are skipped,
    // so it fires once and stays on the schedule's phase. The virtual clock never falls behind.
    if (loop->clock() == NSRunLoop::Clock::Real && due <= loop->now()) {
        fires_ = static_cast<uint64_t>(std::floor((loop->now() - start_) / interval_));
        due = start_ + double(fires_ + 1) * interval_;
    }
    // Only the timer's address goes into the call, which keeps it small enough to need no
    // allocation of its own; the timer holds itself while it is scheduled.
    token_ = loop->performAfter(due - loop->now(), [this] {
        if (!valid_) return;
        Strong<NSTimer> self(this);
        ++fires_;
        if (repeats_)
            scheduleNext();
        else
            valid_ = false;
        sendAction();
        if (!valid_) scheduled_ = nullptr;
    });
}

// As with controls: "sel:" takes the timer, "sel" takes nothing.
void NSTimer::sendAction() {
    const char* name = sel_getName(selector_);
    const size_t n = name ? std::strlen(name) : 0;
    if (n > 0 && name[n - 1] == ':')
        msg<void>(target_, selector_, static_cast<id>(this));
    else
        msg<void>(target_, selector_);
}

void NSTimer::fire() {
    if (!valid_) return;
    bool once = !repeats_;
    sendAction();
    if (once) invalidate();
}

void NSTimer::invalidate() {
    if (!valid_) return;
    valid_ = false;
    NSRunLoop::mainRunLoop()->cancel(token_);
    Strong<NSTimer> last = std::move(scheduled_);  // may be the last hold: goes as this returns
}
