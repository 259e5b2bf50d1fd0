#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/foundation/CGGeometry.h"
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
    template <class... A>
    static NSString* stringWithFormat(const char* fmt, A... args);

    const std::string& str() const { return s_; }
    const char* UTF8String() const { return s_.c_str(); }
    unsigned long length() const { return s_.size(); }
    bool isEqualToString(const NSString* o) const { return o && o->s_ == s_; }

    NSString* lowercaseString() const;   // full Unicode lower-casing of the text
    NSString* uppercaseString() const;
    NSRange rangeOfString(const NSString* needle) const;  // {NSNotFound, 0} when absent
    bool containsString(const NSString* needle) const { return rangeOfString(needle).location != NSNotFound; }
    bool hasPrefix(const NSString* p) const { return p && s_.compare(0, p->s_.size(), p->s_) == 0; }
    bool hasSuffix(const NSString* p) const {
        return p && s_.size() >= p->s_.size() && s_.compare(s_.size() - p->s_.size(), p->s_.size(), p->s_) == 0;
    }
    NSString* substringFromIndex(unsigned long i) const { return with(i >= s_.size() ? "" : s_.substr(i)); }
    NSString* substringToIndex(unsigned long i) const { return with(s_.substr(0, i)); }
    NSString* stringByAppendingString(const NSString* o) const { return with(s_ + (o ? o->s_ : "")); }
    NSString* stringByAppendingPathComponent(const NSString* c) const;
    NSString* lastPathComponent() const;
    NSString* stringByDeletingLastPathComponent() const;
    NSString* pathExtension() const;
    int intValue() const;          // leading decimal digits, 0 when none
    double doubleValue() const;
    bool boolValue() const;

    std::string description() const override { return s_; }

private:
    NSString(std::string s, Immortal) : NSObject(Immortal{}), s_(std::move(s)) {}
    std::string s_;
};

// "@" literal stand-in: NSSTR("text"), a constant like the literal.
inline NSString* NSSTR(const char* s) { return s ? NSString::constant(s) : nullptr; }

std::string lowercaseUTF8(std::string_view s);
std::string uppercaseUTF8(std::string_view s);

namespace objc::detail {
std::string formatOne(const std::string& directive, const NSObject* o);
inline std::string formatOne(const std::string& directive, const char* s) {
    if (directive.back() == '@' || directive.back() == 's') return s ? s : "(null)";
    return "?";
}
inline std::string formatOne(const std::string& directive, const std::string& s) { return formatOne(directive, s.c_str()); }
template <class T>
std::enable_if_t<std::is_arithmetic_v<T>, std::string> formatOne(const std::string& directive, T v) {
    char buf[128];
    char conv = directive.back();
    std::string sp = directive;
    if (conv == '@') return std::to_string(v);
    if (conv == 'f' || conv == 'g' || conv == 'e' || conv == 'F' || conv == 'G' || conv == 'E') {
        // length modifiers do not matter for doubles
        std::string clean;
        for (char c : sp) if (c != 'l' && c != 'L' && c != 'q') clean += c;
        snprintf(buf, sizeof buf, clean.c_str(), static_cast<double>(v));
    } else if (conv == 'c') {
        snprintf(buf, sizeof buf, "%c", static_cast<int>(v));
    } else {
        std::string clean;
        for (char c : sp) if (c != 'l' && c != 'h' && c != 'q' && c != 'z') clean += c;
        clean.insert(clean.size() - 1, "ll");
        if (conv == 'u' || conv == 'x' || conv == 'X' || conv == 'o')
            snprintf(buf, sizeof buf, clean.c_str(), static_cast<unsigned long long>(v));
        else
            snprintf(buf, sizeof buf, clean.c_str(), static_cast<long long>(v));
    }
    return buf;
}
// Splits the format at each conversion; calls back with literal text and specs.
size_t nextDirective(const char* fmt, size_t from, std::string& literal, std::string& directive);
}  // namespace objc::detail

template <class... A>
NSString* NSString::stringWithFormat(const char* fmt, A... args) {
    std::string out, literal, directive;
    size_t pos = 0;
    auto one = [&](auto v) {
        pos = objc::detail::nextDirective(fmt, pos, literal, directive);
        out += literal;
        if (!directive.empty()) out += objc::detail::formatOne(directive, v);
    };
    (one(args), ...);
    (void)one;
    for (;;) {  // trailing text; specs without arguments print as they stand
        size_t next = objc::detail::nextDirective(fmt, pos, literal, directive);
        out += literal;
        if (directive.empty()) break;
        out += directive;
        pos = next;
    }
    return with(std::move(out));
}
