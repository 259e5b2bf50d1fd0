/*
 * Makes URL objects from text that passes a character check, reads the scheme back out of the kept
 * text on each call, and registers these methods with the runtime.
 */
#include "platform/foundation/NSURL.h"

#include <cctype>
#include <cstring>

namespace {

bool isURLText(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c <= 0x20 || c >= 0x7f || std::strchr("<>\"{}|\\^`", c)) return false;
        // Both digits must lie inside the text: "%41" passes, while "a%4" fails because i + 2 is
        // 3, its size.
        if (c == '%' && (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
                         !std::isxdigit(static_cast<unsigned char>(s[i + 2]))))
            return false;
    }
    // Empty text gets here too, so it makes a URL, one whose scheme is nil.
    return true;
}

}  // namespace

NSURL* NSURL::URLWithString(const NSString* text) {
    if (!text || !isURLText(text->str())) return nullptr;
    auto* url = new NSURL();
    url->text_ = NSString::with(text->str());
    return url;
}

NSString* NSURL::scheme() const {
    if (!text_) return nullptr;
    const std::string& s = text_->str();
    size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(s[0])))
        return nullptr;
    // The first character is already known to be a letter, so "a+b:x" gives "a+b" and "a/b:x"
    // gives nil.
    for (size_t i = 1; i < colon; ++i)
        if (!std::isalnum(static_cast<unsigned char>(s[i])) && !std::strchr("+-.", s[i])) return nullptr;
    return NSString::with(s.substr(0, colon));
}

void NSURL::objcMethods(Class c) {
    // Added to the class's own class, which makes it a class method; the others go on instances.
    objc::addMethod(object_getClass(c), "URLWithString:", [](NSObject*, SEL, NSString* text) {
        return NSURL::URLWithString(text);
    });
    objc::addMethod(c, "absoluteString", [](NSURL* self, SEL) { return self->absoluteString(); });
    objc::addMethod(c, "scheme", [](NSURL* self, SEL) { return self->scheme(); });
}
