// Message sending: the method lookup and its caches, and what a failed send says.
#include "objc.h"

namespace objc {

std::string describeClass(id obj) { return obj ? class_getName(object_getClass(obj)) : "nil"; }

// The sign is "+" when the receiver is itself a class, since its class is then a metaclass.
// callIMP passes an empty expected text when there is no implementation.
void throwMismatch(id self, SEL sel, const std::string& expected, const std::string& called) {
    Class c = object_getClass(self);
    const char* sign = c && c->isMeta ? "+" : "-";
    throw MessageError(std::string(sign) + "[" + describeClass(self) + " " + sel_getName(sel) +
                       "]: called as \"" + called + "\" but the method is \"" + expected + "\"");
}

void throwUnknown(id self, SEL sel) {
    Class c = object_getClass(self);
    const char* sign = c && c->isMeta ? "+" : "-";
    throw MessageError(std::string(sign) + "[" + describeClass(self) + " " + sel_getName(sel) +
                       "]: unrecognized selector sent to instance");
}

}  // namespace objc

namespace {
uint64_t tablesGeneration = 1;  // bumped by every change of a method table
}  // namespace

Method class_getInstanceMethod(Class cls, SEL sel) {
    if (!cls) return nullptr;
    // Tables are dropped lazily, at a class's first lookup after a change. The generation starts
    // at 1 and a class's at 0, so a new class also passes here once.
    if (cls->cacheGeneration != tablesGeneration) {
        cls->cache.clear();
        for (auto& r : cls->recent) r = {};
        cls->cacheGeneration = tablesGeneration;
    }
    // Selectors are interned, so addresses identify them: 0x1230 gives 0x123 & 63 = slot 35.
    // Colliding selectors overwrite each other here but stay in the cache.
    auto& recent = cls->recent[(reinterpret_cast<uintptr_t>(sel) >> 4) & 63];
    if (sel && recent.sel == sel) return recent.method;
    auto hit = cls->cache.find(sel);
    Method found = nullptr;
    if (hit != cls->cache.end()) {
        found = hit->second;
    } else {
        // Starting at the class itself lets an override win over its superclass.
        for (Class c = cls; c && !found; c = c->superclass) {
            auto it = c->methods.find(sel);
            if (it != c->methods.end()) found = it->second.get();
        }
        // A miss is kept too, as null, until methodTablesChanged outdates it.
        cls->cache.emplace(sel, found);
    }
    recent = {sel, found};
    return found;
}

namespace objc {
void methodTablesChanged() { ++tablesGeneration; }
}  // namespace objc

bool class_respondsToSelector(Class cls, SEL sel) { return class_getInstanceMethod(cls, sel) != nullptr; }

IMP method_getImplementation(Method m) { return m ? m->imp : nullptr; }
const char* method_getTypeEncoding(Method m) { return m ? m->types.c_str() : nullptr; }
