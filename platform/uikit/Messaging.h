// The two ways the frameworks talk to the objects they are given: asking whether one
// answers a selector, and sending a target-action message.
#pragma once

#include "platform/runtime/objc.h"

namespace uikit {

inline bool answers(id target, SEL sel) {
    return target && sel && msg<bool>(target, "respondsToSelector:", sel);
}
inline bool answers(id target, const char* sel) { return answers(target, sel_registerName(sel)); }

namespace detail {
// "sel" without arguments, "sel:" with the sender, "sel:forEvent:" with the sender and no event.
void sendTargetAction(id target, SEL action, id sender);
}  // namespace detail

}  // namespace uikit
