// Owning and weak references for the view controllers and the Settings frameworks, until
// the runtime counts references: the same names and calls, plain pointers underneath.
#pragma once

#include "platform/runtime/objc.h"

template <class T>
class Strong {
public:
    Strong() = default;
    Strong(std::nullptr_t) {}
    Strong(T* p) : p_(p) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Strong(const Strong<U>& o) : p_(o.get()) {}
    T* get() const { return p_; }
    operator T*() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

template <class T>
class Weak {
public:
    Weak() = default;
    Weak(std::nullptr_t) {}
    Weak(T* p) : p_(p) {}
    T* get() const { return p_; }
    operator T*() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

namespace objc {
template <class T>
Strong<T> adopt(T* p) { return Strong<T>(p); }
}  // namespace objc

namespace uikit {
// What a class factory hands out: the caller holds it only for the moment.
template <class T>
T* autoreleased(T* p) { return p; }
}  // namespace uikit
