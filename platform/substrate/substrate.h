// The hooking substrate: replace a method of a class and keep what it replaced.
#pragma once

#include "platform/runtime/objc.h"

// Replaces `sel` of `cls` with `replacement`; `*slot` receives the replaced implementation
// (found in the class or inherited), callable with the same receiver and arguments.
// Hooking an inherited selector replaces it for this class alone. A class the process
// lacks, or a selector nobody implements, changes nothing and leaves the slot empty.
void MSHookMessageEx(Class cls, SEL sel, IMP replacement, IMP* slot);

template <class R, class S, class... A>
void MSHookMessageEx(Class cls, SEL sel, R (*replacement)(S*, SEL, A...), Slot<R(S*, SEL, A...)>* slot) {
    IMP old;
    MSHookMessageEx(cls, sel, objc::makeIMP(replacement), &old);
    if (slot) slot->imp = old;
}
