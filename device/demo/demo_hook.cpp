/*
 * Replaces DemoHost's greeting as soon as the library is loaded; the replacement wraps whatever
 * the implementation it displaced answers.
 */
#include "platform/foundation/Foundation.h"
#include "platform/substrate/substrate.h"

namespace {

Slot<id(NSObject*, SEL)> origGreeting;

id greeting(NSObject* self, SEL cmd) {
    return NSString::stringWithFormat("%@, as changed by the loaded library", origGreeting(self, cmd));
}

__attribute__((constructor)) void install() {
    MSHookMessageEx(objc_getClass("DemoHost"), sel_registerName("greeting"), &greeting, &origGreeting);
}

}  // namespace
