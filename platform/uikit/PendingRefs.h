// Owning and weak references come from the runtime now. What a class factory hands out
// stays alive until the view controllers' own ownership is settled.
#pragma once

#include "platform/runtime/objc.h"

namespace uikit {
// What a class factory hands out: the caller holds it only for the moment.
template <class T>
T* autoreleased(T* p) { return p; }
}  // namespace uikit
