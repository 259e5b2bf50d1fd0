// An image's entry for its principal class, under the platform's symbol name
// ("OBJC_CLASS_$_Name"): a loader that knows the class's name finds it in that image alone.
#pragma once

#include <string>

#include "platform/runtime/objc.h"

#define OBJC_EXPORT_CLASS(Name) \
    extern "C" __attribute__((visibility("default"))) Class OBJC_CLASS_$_##Name() { return Name::class_(); }

namespace objc {

// The symbol of a class's entry.
inline std::string classEntrySymbol(const std::string& className) { return "OBJC_CLASS_$_" + className; }

}  // namespace objc
