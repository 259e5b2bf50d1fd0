// Objects: their list of the living, reference counts, autorelease pools, the root class.
#include <cstdio>

#include "objc.h"

namespace {

// Every counted object, newest first; zero-initialised, so objects made before main are
// on it too.
NSObject* liveHead = nullptr;
size_t liveCount = 0;

// The autoreleased objects of every pool in place; each pool owns those past its mark.
std::vector<NSObject*>& pending() {
    static auto* p = new std::vector<NSObject*>();  // outlives every pool, even static ones
    return *p;
}
size_t poolDepth = 0;

}  // namespace

NSObject::NSObject() noexcept {
    liveNext_ = liveHead;
    if (liveHead) liveHead->livePrev_ = this;
    liveHead = this;
    ++liveCount;
}

NSObject::~NSObject() {
    if (weak_) {
        weak_->object = nullptr;
        if (weak_->refs == 0) delete weak_;
    }
    if (rc_ == kImmortal) return;
    if (livePrev_)
        livePrev_->liveNext_ = liveNext_;
    else
        liveHead = liveNext_;
    if (liveNext_) liveNext_->livePrev_ = livePrev_;
    --liveCount;
}

void NSObject::dealloc() {
    // Weak references read nil before any part of the object is taken apart.
    if (weak_) {
        weak_->object = nullptr;
        if (weak_->refs == 0) delete weak_;
        weak_ = nullptr;
    }
    delete this;
}

id NSObject::autorelease() {
    if (poolDepth > 0 && rc_ != kImmortal) pending().push_back(this);
    return this;
}

objc::WeakBox* objcWeakBox(NSObject* obj) {
    if (!obj->weak_) obj->weak_ = new objc::WeakBox{obj};
    return obj->weak_;
}

size_t objcWalkLive(void (*visit)(NSObject*, void*), void* ctx) {
    for (NSObject* o = liveHead; o; o = o->liveNext_) visit(o, ctx);
    return liveCount;
}

namespace objc {

AutoreleasePool::AutoreleasePool() : mark_(pending().size()) { ++poolDepth; }

AutoreleasePool::~AutoreleasePool() {
    // A release may free an object whose teardown autoreleases more: those are this
    // pool's too.
    auto& p = pending();
    while (p.size() > mark_) {
        NSObject* o = p.back();
        p.pop_back();
        o->release();
    }
    --poolDepth;
}

size_t liveObjects() { return liveCount; }

std::unordered_map<std::string, size_t> liveObjectsByClass() {
    std::unordered_map<std::string, size_t> counts;
    objcWalkLive(
        [](NSObject* o, void* ctx) {
            ++(*static_cast<std::unordered_map<std::string, size_t>*>(
                ctx))[class_getName(object_getClass(o))];
        },
        &counts);
    return counts;
}

}  // namespace objc

std::string NSObject::description() const {
    char buf[64];
    snprintf(buf, sizeof buf, "%p", static_cast<const void*>(this));
    return "<" + std::string(class_getName(object_getClass(const_cast<NSObject*>(this)))) + ": " + buf + ">";
}

Class NSObject::class_() {
    static Class c = objc::registerCppClass("NSObject", typeid(NSObject), nullptr,
                                            objc::factoryFor<NSObject>(), &NSObject::objcMethods);
    return c;
}

void NSObject::objcMethods(Class c) {
    objc::addMethod(c, "respondsToSelector:", [](NSObject* self, SEL, SEL s) {
        return class_respondsToSelector(object_getClass(self), s);
    });
    objc::addMethod(
        c, "isKindOfClass:", [](NSObject* self, SEL, Class k) { return object_isKindOfClass(self, k); });
    objc::addMethod(c, "class", [](NSObject* self, SEL) { return object_getClass(self); });
    objc::addMethod(c, "init", [](NSObject* self, SEL) { return self; });
    objc::addMethod(c, "retain", [](NSObject* self, SEL) { return self->retain(); });
    objc::addMethod(c, "release", [](NSObject* self, SEL) { self->release(); });
    objc::addMethod(c, "autorelease", [](NSObject* self, SEL) { return self->autorelease(); });
    objc::addMethod(c, "retainCount", [](NSObject* self, SEL) { return self->retainCount(); });
    // Class methods.
    Class meta = object_getClass(c);
    objc::addMethod(meta, "alloc",
                    [](NSObject* self, SEL) { return class_createInstance(static_cast<Class>(self)); });
    objc::addMethod(meta, "new", [](NSObject* self, SEL) {
        return msg<id>(class_createInstance(static_cast<Class>(self)), "init");
    });
}
