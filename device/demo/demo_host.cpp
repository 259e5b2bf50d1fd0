/*
 * Shows one object's method before and after a library is loaded into the process, then drives
 * that object from a timer in virtual time. main asks for greeting by message both times, so a
 * replaced method shows without any change to the caller. The timer sends tick: to the same
 * object, whose counter decides when the timer stops and what the exit status is.
 */
#include <dlfcn.h>

#include <cstdio>

#include "platform/foundation/Foundation.h"

namespace {

class DemoHost : public NSObject {
    OBJC_CLASS(DemoHost, NSObject)
public:
    int ticks = 0;
};

void DemoHost::objcMethods(Class c) {
    objc::addMethod(c, "greeting",
                    [](DemoHost*, SEL) { return static_cast<id>(NSSTR("hello from the host")); });
    objc::addMethod(c, "tick:", [](DemoHost* self, SEL, NSTimer* t) {
        ++self->ticks;
        printf("  t=%.1f s  tick %d: %s\n", NSRunLoop::mainRunLoop()->now(), self->ticks,
               msg<id>(self, "greeting")->description().c_str());
        if (self->ticks == 3) t->invalidate();
    });
}

}  // namespace

int main() {
    auto* host = new DemoHost();
    printf("host: class %s answers greeting: \"%s\"\n", class_getName(object_getClass(host)),
           msg<id>(host, "greeting")->description().c_str());
    printf("host: loading %s\n", DEMO_HOOK_PATH);
    if (!dlopen(DEMO_HOOK_PATH, RTLD_NOW)) {
        printf("host: could not load the library: %s\n", dlerror());
        return 1;
    }
    printf("host: greeting is now: \"%s\"\n", msg<id>(host, "greeting")->description().c_str());
    printf("host: a repeating timer of 0.5 s, fired at once, stopped at its third run:\n");
    NSTimer* t = NSTimer::scheduledTimerWithTimeInterval(0.5, host, "tick:", nullptr, true);
    // This run is already tick 1, so the run loop has only two more to bring.
    t->fire();
    NSRunLoop::mainRunLoop()->advance(5);
    printf("host: done at t=%.1f s of virtual time after %d ticks\n", NSRunLoop::mainRunLoop()->now(),
           host->ticks);
    return host->ticks == 3 ? 0 : 1;
}
