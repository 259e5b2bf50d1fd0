#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/CGGeometry.h"
#include "platform/runtime/objc.h"

// A number: a boolean, an integer or a real, as property lists hold them.
class NSNumber : public NSObject {
    OBJC_CLASS(NSNumber, NSObject)
public:
    enum class Kind { Bool, Integer, Real };
    NSNumber() = default;

    static NSNumber* numberWithBool(bool b);
    static NSNumber* numberWithInt(int v) { return numberWithLongLong(v); }
    static NSNumber* numberWithInteger(long v) { return numberWithLongLong(v); }
    static NSNumber* numberWithLongLong(long long v);
    static NSNumber* numberWithFloat(float v) { return numberWithDouble(v); }
    static NSNumber* numberWithDouble(double v);

    Kind kind() const { return kind_; }  // device layer only: DeviceLayerOnly.h
    bool boolValue() const;
    int intValue() const { return static_cast<int>(longLongValue()); }
    long integerValue() const { return static_cast<long>(longLongValue()); }
    long long longLongValue() const;
    float floatValue() const { return static_cast<float>(doubleValue()); }
    double doubleValue() const;
    bool isEqualToNumber(const NSNumber* o) const;

    // A boolean reads as 1 or 0, an integer as its digits, a real in its shortest form.
    std::string description() const override;

private:
    NSNumber(bool b, Immortal) : NSObject(Immortal{}), kind_(Kind::Bool), i_(b ? 1 : 0) {}
    Kind kind_ = Kind::Integer;
    long long i_ = 0;
    double d_ = 0;
};

// A boxed geometry value, as private key-value lookups hand them out.
class NSValue : public NSObject {
    OBJC_CLASS(NSValue, NSObject)
public:
    NSValue() = default;
    static NSValue* valueWithCGPoint(CGPoint p);
    static NSValue* valueWithCGRect(CGRect r);
    static NSValue* valueWithCGSize(CGSize s);
    CGPoint CGPointValue() const { return point_; }
    CGRect CGRectValue() const { return rect_; }
    CGSize CGSizeValue() const { return rect_.size; }
    std::string description() const override;

private:
    CGPoint point_;
    CGRect rect_;
};

class NSData : public NSObject {
    OBJC_CLASS(NSData, NSObject)
public:
    NSData() = default;
    explicit NSData(std::vector<uint8_t> b) : bytes_(std::move(b)) {}
    static NSData* dataWithBytes(const void* p, size_t n);
    static NSData* dataWithContentsOfFile(const class NSString* devicePath);  // nil when unreadable
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    size_t length() const { return bytes_.size(); }
    bool isEqualToData(const NSData* o) const { return o && o->bytes_ == bytes_; }
    std::string description() const override;

private:
    std::vector<uint8_t> bytes_;
};

// A moment, in seconds since 2001-01-01 00:00:00 UTC, as property lists store it.
class NSDate : public NSObject {
    OBJC_CLASS(NSDate, NSObject)
public:
    NSDate() = default;
    static NSDate* dateWithTimeIntervalSinceReferenceDate(double s);
    static NSDate* date();  // the wall clock now
    double timeIntervalSinceReferenceDate() const { return t_; }
    // The dates whose year has four digits: what every reader of a file takes, and what a
    // description names as a date.
    static constexpr double kEarliest = -31588531200.0;  // 1000-01-01T00:00:00Z
    static constexpr double kLatest = 252423993599.0;    // 9999-12-31T23:59:59Z
    std::string description() const override;

private:
    double t_ = 0;
};
