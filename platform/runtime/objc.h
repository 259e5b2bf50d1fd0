// The device's object runtime: classes by name, method tables with type encodings,
// typed message sends that check themselves, blocks. Everything the system calls by
// selector goes through here, so a replaced method is what actually runs.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

struct objc_class;
class NSObject;

struct objc_selector {
    std::string name;
};

using Class = objc_class*;
using SEL = const objc_selector*;
using id = NSObject*;
using BOOL = bool;
constexpr bool YES = true;
constexpr bool NO = false;
#define nil nullptr

namespace objc {

// Misuse of the runtime (unknown selector, a call that does not match the method's
// encoding): a clear message naming class and selector, never undefined behaviour.
class MessageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- type encodings -------------------------------------------------------

template <class T, class = void>
struct Enc;  // specialised per type; a type without one cannot cross a message send

template <>
struct Enc<void> {
    static std::string get() { return "v"; }
};
template <>
struct Enc<bool> {
    static std::string get() { return "B"; }
};
template <>
struct Enc<char> {
    static std::string get() { return "c"; }
};
template <>
struct Enc<signed char> {
    static std::string get() { return "c"; }
};
template <>
struct Enc<unsigned char> {
    static std::string get() { return "C"; }
};
template <>
struct Enc<short> {
    static std::string get() { return "s"; }
};
template <>
struct Enc<unsigned short> {
    static std::string get() { return "S"; }
};
template <>
struct Enc<int> {
    static std::string get() { return "i"; }
};
template <>
struct Enc<unsigned> {
    static std::string get() { return "I"; }
};
template <>
struct Enc<long> {
    static std::string get() { return "q"; }
};
template <>
struct Enc<unsigned long> {
    static std::string get() { return "Q"; }
};
template <>
struct Enc<long long> {
    static std::string get() { return "q"; }
};
template <>
struct Enc<unsigned long long> {
    static std::string get() { return "Q"; }
};
template <>
struct Enc<float> {
    static std::string get() { return "f"; }
};
template <>
struct Enc<double> {
    static std::string get() { return "d"; }
};
template <>
struct Enc<SEL> {
    static std::string get() { return ":"; }
};
template <>
struct Enc<Class> {
    static std::string get() { return "#"; }
};
template <>
struct Enc<const char*> {
    static std::string get() { return "*"; }
};
template <>
struct Enc<std::nullptr_t> {
    static std::string get() { return "@"; }
};
template <class T>
struct Enc<T*, std::enable_if_t<std::is_base_of_v<NSObject, T>>> {
    static std::string get() { return "@"; }
};
// Pointers to plain values ("^d" for double*).
template <class T>
struct Enc<T*, std::enable_if_t<std::is_arithmetic_v<T>>> {
    static std::string get() { return "^" + Enc<std::remove_cv_t<T>>::get(); }
};

// Objects of any class cross a send as `id`; everything else as itself.
template <class T, class = void>
struct Canon {
    using type = T;
};
template <class T>
struct Canon<T*, std::enable_if_t<std::is_base_of_v<NSObject, T>>> {
    using type = id;
};
template <>
struct Canon<std::nullptr_t> {
    using type = id;
};
template <>
struct Canon<Class> {
    using type = Class;
};
template <class T>
using canon_t = typename Canon<std::decay_t<T>>::type;

template <class R, class... A>
const std::string& encodingOf() {
    static const std::string s = [] {
        std::string e = Enc<canon_t<R>>::get();
        e += "@:";
        ((e += Enc<canon_t<A>>::get()), ...);
        return e;
    }();
    return s;
}

std::string describeClass(id obj);  // class name of an object, "nil" for none
void methodTablesChanged();         // drops every class's lookup cache

template <class T>
T fromCanon(canon_t<T> v, SEL cmd, const char* what);

}  // namespace objc

// ---- blocks ---------------------------------------------------------------

// A block (`@?`): a callable of a fixed signature, checked when it is called.
class Block {
public:
    Block() = default;
    Block(std::nullptr_t) {}
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Block> &&
                                                !std::is_same_v<std::decay_t<F>, std::nullptr_t>>>
    Block(F f) {
        auto fn = std::function(std::move(f));
        using Fn = decltype(fn);
        sig_ = &typeid(typename Sig<Fn>::type);
        fn_ = std::make_shared<std::any>(std::move(fn));
    }
    explicit operator bool() const { return fn_ != nullptr; }

    // Calls the block with exactly the types of its signature; an empty block does nothing.
    template <class R = void, class... A>
    R call(A... args) const {
        if (!fn_) {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R{};
        }
        if (*sig_ != typeid(R(A...)))
            throw objc::MessageError("block called with a signature it does not have");
        return std::any_cast<const std::function<R(A...)>&>(*fn_)(args...);
    }

private:
    template <class T>
    struct Sig;
    template <class R, class... A>
    struct Sig<std::function<R(A...)>> {
        using type = R(A...);
    };
    std::shared_ptr<std::any> fn_;
    const std::type_info* sig_ = nullptr;
};

namespace objc {
template <>
struct Enc<Block> {
    static std::string get() { return "@?"; }
};
}  // namespace objc

// ---- implementations ------------------------------------------------------

struct objc_imp {
    std::string types;  // encoding derived from the C++ signature
    std::any fn;        // std::function<CR(id, SEL, CA...)> over canonical types
    const void* identity = nullptr;
    const std::string* encoding = nullptr;  // the text `types` was made from, when shared
    const void* target = nullptr;           // the function held in `fn`
    // The last way of calling (the encoding text of one instantiation of a call) that passed
    // both checks: each library has its own copy of that text and of the function's type,
    // so that across libraries the checks would compare names at every send.
    mutable std::atomic<const std::string*> checkedCaller{nullptr};
};
using IMP = std::shared_ptr<const objc_imp>;

struct objc_method {
    SEL name;
    std::string types;
    IMP imp;
};
using Method = objc_method*;

// ---- objects and classes ---------------------------------------------------

namespace objc {
struct WeakBox;  // what the weak references to one object share; cleared when it goes
}  // namespace objc

// Every object carries a reference count, 1 when made: `new T(...)`, "alloc", "new", "copy"
// and "mutableCopy" hand out an owned reference; `release` frees the object at zero. The
// count is never touched by a message send.
class NSObject {
public:
    NSObject() noexcept;
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;
    virtual ~NSObject();

    static Class class_();
    static void objcMethods(Class);
    virtual Class cppClass() const { return class_(); }

    Class isa = nullptr;  // set for instances of classes made at run time

    // A readable text of the object, the "%@" of format strings.
    virtual std::string description() const;

    id retain() {
        if (rc_ != kImmortal) ++rc_;
        return this;
    }
    void release() {
        if (rc_ == kImmortal) return;
        if (--rc_ == 0) dealloc();
    }
    // Hands the reference to the innermost autorelease pool; with none in place the
    // object lives for the process.
    id autorelease();
    unsigned retainCount() const { return rc_; }

protected:
    // Objects that live for the process whatever their count says (the classes).
    struct Immortal {};
    explicit NSObject(Immortal) noexcept : rc_(kImmortal) {}

private:
    static constexpr unsigned kImmortal = ~0u;
    void dealloc();
    friend struct objc::WeakBox;
    friend objc::WeakBox* objcWeakBox(NSObject*);
    friend size_t objcWalkLive(void (*)(NSObject*, void*), void*);
    unsigned rc_ = 1;
    objc::WeakBox* weak_ = nullptr;
    NSObject* livePrev_ = nullptr;  // every counted object is on one list: the leak probe's
    NSObject* liveNext_ = nullptr;
};

struct objc_class : NSObject {
    objc_class() noexcept : NSObject(Immortal{}) {}
    std::string name;
    Class superclass = nullptr;
    bool isMeta = false;
    std::unordered_map<SEL, std::unique_ptr<objc_method>> methods;
    std::vector<SEL> order;                   // selectors in the order they were added
    std::function<NSObject*()> factory;       // storage for instances; inherited when absent
    const std::type_info* cppType = nullptr;  // the C++ type backing the class, if any
    // Lookups through the superclasses, kept until any method table changes; the recent
    // ones also in a small table by selector address, the lookup of every message send.
    mutable std::unordered_map<SEL, objc_method*> cache;
    mutable uint64_t cacheGeneration = 0;
    struct RecentLookup {
        SEL sel = nullptr;
        objc_method* method = nullptr;
    };
    mutable RecentLookup recent[64];
    std::string description() const override { return name; }
};

namespace objc {

template <class T>
T fromCanon(canon_t<T> v, SEL cmd, const char* what);

// Registers a class backed by a C++ type, in the image (shared object or program) that
// holds `methods`. An error when that image has the name for another type already; when
// another image has it, the duplicate is logged and the first keeps answering lookups by name.
Class registerCppClass(const char* name, const std::type_info& type, Class super,
                       std::function<NSObject*()> factory, void (*methods)(Class));

// Images: the file a class was defined in, and the class a given image defines under a
// name (none when it defines none: a bundle's principal class is found in its own image).
std::string imageOf(Class cls);
Class classInImage(const std::string& imageFile, const char* name);
// Where the runtime's own diagnostics go: the system log's debug level once a log is set;
// until then standard error, with MELODECK_VERBOSE set only.
void setLogSink(void (*sink)(const std::string&));

template <class T>
std::function<NSObject*()> factoryFor() {
    if constexpr (std::is_default_constructible_v<T>)
        return [] { return static_cast<NSObject*>(new T()); };
    else
        return nullptr;
}

}  // namespace objc

// ---- strong and weak references -------------------------------------------

namespace objc {

// The innermost pool in place owns every object autoreleased while it stands; leaving its
// scope releases them (newest first). Pools nest, as `@autoreleasepool` blocks do.
class AutoreleasePool {
public:
    AutoreleasePool();
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

private:
    size_t mark_;
};

// The leak finder's probe: objects alive now, in all and by class name.
size_t liveObjects();
std::unordered_map<std::string, size_t> liveObjectsByClass();

struct WeakBox {
    NSObject* object;
    unsigned refs = 0;
};

}  // namespace objc

template <class T>
class Strong;
namespace objc {
template <class T>
Strong<T> adopt(T* p);
}  // namespace objc

// An owning reference: retains what it is given, releases on reassignment and destruction.
template <class T>
class Strong {
public:
    Strong() = default;
    Strong(std::nullptr_t) {}
    Strong(T* p) : p_(p) { retain(); }
    Strong(const Strong& o) : p_(o.p_) { retain(); }
    Strong(Strong&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Strong(const Strong<U>& o) : p_(o.get()) {
        retain();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Strong(Strong<U>&& o) noexcept : p_(o.take()) {}
    ~Strong() { releaseHeld(); }

    Strong& operator=(T* p) {
        if (p) static_cast<NSObject*>(p)->retain();  // before the release: p may be held only here
        T* old = p_;
        p_ = p;
        if (old) static_cast<NSObject*>(old)->release();
        return *this;
    }
    Strong& operator=(const Strong& o) { return *this = o.p_; }
    Strong& operator=(Strong&& o) noexcept {
        if (this != &o) {
            T* old = p_;
            p_ = o.take();
            if (old) static_cast<NSObject*>(old)->release();
        }
        return *this;
    }
    Strong& operator=(std::nullptr_t) { return *this = static_cast<T*>(nullptr); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Strong& operator=(const Strong<U>& o) {
        return *this = static_cast<T*>(o.get());
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Strong& operator=(Strong<U>&& o) noexcept {
        T* old = p_;
        p_ = o.take();
        if (old) static_cast<NSObject*>(old)->release();
        return *this;
    }

    T* get() const { return p_; }
    operator T*() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Gives up the reference without releasing it: the caller owns it now.
    T* take() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }

private:
    template <class U>
    friend Strong<U> objc::adopt(U*);
    struct Adopt {};
    Strong(T* p, Adopt) : p_(p) {}
    void retain() {
        if (p_) static_cast<NSObject*>(p_)->retain();
    }
    void releaseHeld() {
        T* old = p_;
        p_ = nullptr;
        if (old) static_cast<NSObject*>(old)->release();
    }
    T* p_ = nullptr;
};

namespace objc {
// Hands out for the moment an object made here: the innermost pool owns it.
template <class T>
T* autoreleased(T* p) {
    if (p) static_cast<NSObject*>(p)->autorelease();
    return p;
}

// Takes over a +1 reference (`adopt(new T(...))`) without retaining it again.
template <class T>
Strong<T> adopt(T* p) {
    return Strong<T>(p, typename Strong<T>::Adopt{});
}
}  // namespace objc

objc::WeakBox* objcWeakBox(NSObject* obj);  // the object's shared box, made on first use

// A zeroing weak reference: reads nil once the object is freed. Holds nothing alive.
template <class T>
class Weak {
public:
    Weak() = default;
    Weak(std::nullptr_t) {}
    Weak(T* p) { set(p); }
    Weak(const Weak& o) { set(o.get()); }
    ~Weak() { drop(); }
    Weak& operator=(T* p) {
        if (p != get()) {
            drop();
            set(p);
        }
        return *this;
    }
    Weak& operator=(const Weak& o) { return *this = o.get(); }
    Weak& operator=(std::nullptr_t) { return *this = static_cast<T*>(nullptr); }

    T* get() const { return box_ && box_->object ? p_ : nullptr; }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    void set(T* p) {
        if (!p) return;
        p_ = p;
        box_ = objcWeakBox(static_cast<NSObject*>(p));
        ++box_->refs;
    }
    void drop() {
        if (box_ && --box_->refs == 0 && !box_->object) delete box_;
        box_ = nullptr;
        p_ = nullptr;
    }
    T* p_ = nullptr;
    objc::WeakBox* box_ = nullptr;
};

namespace objc {
// References cross a message send as the objects they refer to.
template <class T>
struct Canon<Strong<T>> {
    using type = id;
};
template <class T>
struct Canon<Weak<T>> {
    using type = id;
};
}  // namespace objc

// A class an image defines for itself (a plug-in's page, whose name another image may use
// too): its C++ symbols stay in the image, so that each image keeps its own class.
#define OBJC_IMAGE_LOCAL __attribute__((visibility("hidden")))

// Declares the runtime class of a C++ class. The class defines `objcMethods(Class)` in its
// .cpp: the selectors it answers by message send (possibly none).
#define OBJC_CLASS(Name, Super)                                                                \
public:                                                                                        \
    static Class class_() {                                                                    \
        static Class c = objc::registerCppClass(#Name, typeid(Name), Super::class_(),          \
                                                objc::factoryFor<Name>(), &Name::objcMethods); \
        return c;                                                                              \
    }                                                                                          \
    static void objcMethods(Class);                                                            \
    Class cppClass() const override { return class_(); }                                       \
                                                                                               \
private:

// Runtime API, named as on the platform.
Class objc_getClass(const char* name);  // none for a class the process lacks
Class object_getClass(id obj);
Class objc_allocateClassPair(Class superclass, const char* name);
void objc_registerClassPair(Class cls);
id class_createInstance(Class cls);
Class class_getSuperclass(Class cls);
const char* class_getName(Class cls);
bool class_isMetaClass(Class cls);
Class objc_getMetaClass(const char* name);
bool class_respondsToSelector(Class cls, SEL sel);
Method class_getInstanceMethod(Class cls, SEL sel);  // looks through superclasses
bool class_addMethod(Class cls, SEL sel, IMP imp, const char* types);
IMP method_getImplementation(Method m);
const char* method_getTypeEncoding(Method m);
SEL sel_registerName(const char* name);
SEL sel_getUid(const char* name);
const char* sel_getName(SEL sel);
bool object_isKindOfClass(id obj, Class cls);

namespace objc {

namespace detail {
// What casts to T found for the object types they saw: the type's address, its low bit set
// when the type is a T at the same address. Type information stays where it is for the
// process (images holding classes are never unloaded).
template <class T>
inline std::atomic<uintptr_t> castsSeen[8];
}  // namespace detail

// dynamic_cast<T*>, answered from the last casts of the same object types: across images a
// dynamic_cast compares type information by name, level by level, at every call.
template <class T>
T* as(NSObject* v) {
    static_assert(std::is_base_of_v<NSObject, T>, "a cast between object classes");
    if (!v) return nullptr;
    // The reference first: GCC 12 folds the address of typeid(*v) cast straight to an
    // integer, in a template, to the static type's.
    const std::type_info& dynamicType = typeid(*v);
    const auto type = reinterpret_cast<uintptr_t>(&dynamicType);
    auto& slot = detail::castsSeen<std::remove_cv_t<T>>[(type >> 4) & 7];
    if (const uintptr_t seen = slot.load(std::memory_order_relaxed); (seen & ~uintptr_t(1)) == type)
        return (seen & 1) ? static_cast<T*>(v) : nullptr;
    T* p = dynamic_cast<T*>(v);
    if (!p || static_cast<const void*>(p) == static_cast<const void*>(v))
        slot.store(type | (p ? 1 : 0), std::memory_order_relaxed);
    return p;
}
template <class T>
const T* as(const NSObject* v) {
    return as<T>(const_cast<NSObject*>(v));
}

template <class T>
T fromCanon(canon_t<T> v, SEL cmd, const char* what) {
    if constexpr (std::is_same_v<T, id>) {
        return v;
    } else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<NSObject, std::remove_pointer_t<T>>) {
        if (!v) return nullptr;
        auto* p = as<std::remove_pointer_t<T>>(v);
        if (!p)
            throw MessageError(std::string(what) + " of " + sel_getName(cmd) + " is a " + describeClass(v) +
                               ", not the class the method takes");
        return p;
    } else {
        return static_cast<T>(v);
    }
}

template <class T>
canon_t<T> toCanon(T v) {
    if constexpr (std::is_same_v<std::decay_t<T>, std::nullptr_t>)
        return static_cast<id>(nullptr);
    else
        return v;
}

// An implementation from a function whose receiver may be any object type.
template <class S, class R, class... A>
IMP makeIMP(R (*f)(S*, SEL, A...)) {
    static_assert(std::is_base_of_v<NSObject, S>, "the receiver must be an object");
    auto box = std::make_shared<objc_imp>();
    box->types = encodingOf<R, A...>();
    box->encoding = &encodingOf<R, A...>();
    box->identity = reinterpret_cast<const void*>(f);
    std::function<canon_t<R>(id, SEL, canon_t<A>...)> fn = [f](id self, SEL cmd,
                                                               canon_t<A>... a) -> canon_t<R> {
        S* s = fromCanon<S*>(self, cmd, "the receiver");
        if constexpr (std::is_void_v<R>)
            f(s, cmd, fromCanon<A>(a, cmd, "an argument")...);
        else
            return toCanon<R>(f(s, cmd, fromCanon<A>(a, cmd, "an argument")...));
    };
    box->fn = std::move(fn);
    box->target = std::any_cast<decltype(fn)>(&box->fn);
    return box;
}

// An implementation from any callable with an explicit signature R(S*, SEL, A...).
template <class Sig>
struct LambdaIMP;
template <class S, class R, class... A>
struct LambdaIMP<R(S*, SEL, A...)> {
    template <class F>
    static IMP make(F f) {
        auto box = std::make_shared<objc_imp>();
        box->types = encodingOf<R, A...>();
        box->encoding = &encodingOf<R, A...>();
        std::function<canon_t<R>(id, SEL, canon_t<A>...)> fn = [f](id self, SEL cmd,
                                                                   canon_t<A>... a) -> canon_t<R> {
            S* s = fromCanon<S*>(self, cmd, "the receiver");
            if constexpr (std::is_void_v<R>)
                f(s, cmd, fromCanon<A>(a, cmd, "an argument")...);
            else
                return toCanon<R>(f(s, cmd, fromCanon<A>(a, cmd, "an argument")...));
        };
        box->fn = std::move(fn);
        box->target = std::any_cast<decltype(fn)>(&box->fn);
        return box;
    }
};
template <class Sig, class F>
IMP makeIMPFrom(F f) {
    return LambdaIMP<Sig>::make(std::move(f));
}

[[noreturn]] void throwMismatch(id self, SEL sel, const std::string& expected, const std::string& called);
[[noreturn]] void throwUnknown(id self, SEL sel);

// Calls an implementation with a receiver and arguments, checked against its encoding.
template <class R, class... A>
R callIMP(const IMP& imp, id self, SEL sel, A... args) {
    const std::string& called = encodingOf<R, A...>();
    using Fn = std::function<canon_t<R>(id, SEL, canon_t<A>...)>;
    if (!imp || imp->checkedCaller.load(std::memory_order_acquire) != &called) {
        if (!imp || (imp->encoding != &called && imp->types != called))
            throwMismatch(self, sel, imp ? imp->types : "", called);
        if (std::any_cast<Fn>(&imp->fn) != imp->target) throw std::bad_any_cast();
        imp->checkedCaller.store(&called, std::memory_order_release);
    }
    const Fn& fn = *static_cast<const Fn*>(imp->target);
    if constexpr (std::is_void_v<R>)
        fn(self, sel, toCanon(args)...);
    else
        return fromCanon<R>(fn(self, sel, toCanon(args)...), sel, "the result");
}

// Convenience: add a method to a class, its encoding derived from the function.
template <class F>
bool addMethod(Class cls, const char* sel, F f) {
    IMP imp = makeIMP(+f);
    return class_addMethod(cls, sel_registerName(sel), imp, imp->types.c_str());
}

}  // namespace objc

// A typed message send: `msg<R>(receiver, "sel:", args...)`. A nil receiver answers
// nil/NO/0; an unknown selector or a call that does not match the method's encoding
// throws objc::MessageError naming the class and the selector.
template <class R = void, class... A>
R msg(id receiver, SEL sel, A... args) {
    if (!receiver) {
        if constexpr (std::is_void_v<R>)
            return;
        else
            return R{};
    }
    Method m = class_getInstanceMethod(object_getClass(receiver), sel);
    if (!m) objc::throwUnknown(receiver, sel);
    return objc::callIMP<R>(m->imp, receiver, sel, args...);
}
template <class R = void, class... A>
R msg(id receiver, const char* sel, A... args) {
    return msg<R>(receiver, sel_registerName(sel), args...);
}
template <class R = void, class... A>
R msg(Class receiver, const char* sel, A... args) {
    return msg<R>(static_cast<id>(receiver), sel_registerName(sel), args...);
}

// The replaced implementation kept by a hook: callable with the same receiver and
// arguments. Empty when nothing was replaced.
template <class Sig>
class Slot;
template <class R, class S, class... A>
class Slot<R(S*, SEL, A...)> {
public:
    R operator()(S* self, SEL cmd, A... args) const {
        if (!imp) {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R{};
        }
        return objc::callIMP<R>(imp, self, cmd, args...);
    }
    explicit operator bool() const { return imp != nullptr; }
    IMP imp;
};
