/*
 * Swaps the implementation a class uses for a selector and hands back the one it displaced,
 * refusing a replacement whose type encoding differs.
 */
#include "platform/substrate/substrate.h"

void MSHookMessageEx(Class cls, SEL sel, IMP replacement, IMP* slot) {
    if (slot) *slot = nullptr;
    if (!cls || !sel || !replacement) return;
    Method m = class_getInstanceMethod(cls, sel);
    if (!m) return;
    if (m->types != replacement->types)
        throw objc::MessageError(std::string("MSHookMessageEx ") + cls->name + " " + sel_getName(sel) +
                                 ": replacement \"" + replacement->types + "\" does not match \"" + m->types +
                                 "\"");
    // Taken before either branch runs: when the class has its own entry, that entry's imp is
    // overwritten below.
    IMP old = m->imp;
    auto own = cls->methods.find(sel);
    if (own != cls->methods.end()) {
        own->second->imp = replacement;
        objc::methodTablesChanged();
    } else {
        // Inherited: the subclass gets its own entry, the superclass keeps its method.
        class_addMethod(cls, sel, replacement, m->types.c_str());
    }
    if (slot) *slot = old;
}
