#pragma once

#include "platform/foundation/NSString.h"

// A URL, kept as its text.
class NSURL : public NSObject {
    OBJC_CLASS(NSURL, NSObject)
public:
    NSURL() = default;
    // nil for nil, and for text holding what a URL cannot (spaces, controls, bytes beyond
    // ASCII, "<>\"{}|\\^`", a "%" without two hex digits).
    static NSURL* URLWithString(const NSString* text);

    NSString* absoluteString() const { return text_; }
    NSString* scheme() const;  // the part before ":", nil when there is none
    std::string description() const override { return text_ ? text_->str() : ""; }

private:
    Strong<NSString> text_;
};
