#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/foundation/CGGeometry.h"
#include "platform/foundation/DeviceLayerOnly.h"
#include "platform/runtime/objc.h"

// An immutable UTF-8 text. Lengths and ranges count bytes of the UTF-8 form.
class NSString : public NSObject {
    OBJC_CLASS(NSString, NSObject)
public:
    NSString() = default;
    explicit NSString(std::string s) : s_(std::move(s)) {}

    static NSString* string() { return objc::autoreleased(new NSString()); }
    static NSString* stringWithUTF8String(const char* s) { return s ? with(s) : nullptr; }
    static NSString* with(std::string s) { return objc::autoreleased(new NSString(std::move(s))); }
    // The one constant string of a text, never freed (what "@" literals are).
    static NSString* constant(const char* s);
    // printf-style formatting with "%@" for any object (its description; "(null)" for nil).
    // Width and precision on "%s" and "%@" count characters.
    template <class... A>
    static NSString* stringWithFormat(const char* fmt, const A&... args);

    const std::string& str() const { return s_; }  // device layer only: DeviceLayerOnly.h
    const char* UTF8String() const { return s_.c_str(); }
    unsigned long length() const { return s_.size(); }
    bool isEqualToString(const NSString* o) const { return o && o->s_ == s_; }

    NSString* lowercaseString() const;  // Unicode lower-casing, the same on every machine
    NSString* uppercaseString() const;
    NSRange rangeOfString(const NSString* needle) const;  // {NSNotFound, 0} when absent
    bool containsString(const NSString* needle) const { return rangeOfString(needle).location != NSNotFound; }
    bool hasPrefix(const NSString* p) const { return p && s_.compare(0, p->s_.size(), p->s_) == 0; }
    bool hasSuffix(const NSString* p) const {
        return p && s_.size() >= p->s_.size() &&
               s_.compare(s_.size() - p->s_.size(), p->s_.size(), p->s_) == 0;
    }
    NSString* substringFromIndex(unsigned long i) const { return with(i >= s_.size() ? "" : s_.substr(i)); }
    NSString* substringToIndex(unsigned long i) const { return with(s_.substr(0, i)); }
    NSString* stringByAppendingString(const NSString* o) const { return with(s_ + (o ? o->s_ : "")); }
    NSString* stringByAppendingPathComponent(const NSString* c) const;
    NSString* lastPathComponent() const;
    NSString* stringByDeletingLastPathComponent() const;
    NSString* pathExtension() const;
    int intValue() const;  // leading decimal digits, 0 when none
    double doubleValue() const;
    bool boolValue() const;

    std::string description() const override { return s_; }

private:
    NSString(std::string s, Immortal) : NSObject(Immortal{}), s_(std::move(s)) {}
    std::string s_;
};

// "@" literal stand-in: NSSTR("text"), a constant like the literal.
inline NSString* NSSTR(const char* s) { return s ? NSString::constant(s) : nullptr; }

namespace objc::detail {
// One argument of a format string, as the call site typed it.
struct FormatArg {
    enum class Kind { Object, Text, Signed, Unsigned, Real };
    Kind kind;
    const NSObject* object = nullptr;
    const char* text = nullptr;
    long long i = 0;
    unsigned long long u = 0;
    double d = 0;

    FormatArg(std::nullptr_t) : kind(Kind::Object) {}
    template <class T>
    requires std::is_base_of_v<NSObject, T> FormatArg(const T* o) : kind(Kind::Object), object(o) {}
    FormatArg(const char* s) : kind(Kind::Text), text(s) {}
    FormatArg(const std::string& s) : kind(Kind::Text), text(s.c_str()) {}
    template <std::integral T>
    FormatArg(T v)
        : kind(std::is_signed_v<T> ? Kind::Signed : Kind::Unsigned),
          i(static_cast<long long>(v)),
          u(static_cast<unsigned long long>(v)) {}
    template <std::floating_point T>
    FormatArg(T v) : kind(Kind::Real), d(static_cast<double>(v)) {}
};

// printf conversions with "%@" for objects. A directive given the wrong kind of argument,
// an unknown directive, and a surplus or missing argument throw objc::MessageError.
std::string format(const char* fmt, const FormatArg* args, size_t count);
}  // namespace objc::detail

template <class... A>
NSString* NSString::stringWithFormat(const char* fmt, const A&... args) {
    const objc::detail::FormatArg list[] = {objc::detail::FormatArg(args)..., nullptr};
    return with(objc::detail::format(fmt, list, sizeof...(A)));
}
