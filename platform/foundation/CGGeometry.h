// Geometry values as on the platform: 64-bit floats.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/runtime/objc.h"

using CGFloat = double;

// Equality compares the doubles exactly, with no tolerance, so two points that differ only by
// rounding are unequal.
struct CGPoint {
    CGFloat x = 0, y = 0;
    bool operator==(const CGPoint&) const = default;
};
struct CGSize {
    CGFloat width = 0, height = 0;
    bool operator==(const CGSize&) const = default;
};
struct CGRect {
    CGPoint origin;
    CGSize size;
    bool operator==(const CGRect&) const = default;
};
// The defaults are the identity (a and d are 1, the rest 0), which is why
// CGAffineTransformIdentity can be an empty initialiser.
struct CGAffineTransform {
    CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const CGAffineTransform&) const = default;
};
struct NSRange {
    unsigned long location = 0, length = 0;
    bool operator==(const NSRange&) const = default;
};
// The largest signed 64-bit value rather than the largest unsigned one, so it stays positive when
// held in a signed 64-bit integer.
constexpr unsigned long NSNotFound = 0x7fffffffffffffffUL;

inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return {{x, y}, {w, h}}; }
inline CGPoint CGPointMake(CGFloat x, CGFloat y) { return {x, y}; }
inline CGSize CGSizeMake(CGFloat w, CGFloat h) { return {w, h}; }
inline NSRange NSMakeRange(unsigned long loc, unsigned long len) { return {loc, len}; }
constexpr CGRect CGRectZero{};
constexpr CGPoint CGPointZero{};
constexpr CGSize CGSizeZero{};
constexpr CGAffineTransform CGAffineTransformIdentity{};

inline CGFloat CGRectGetMinX(CGRect r) { return r.origin.x; }
inline CGFloat CGRectGetMinY(CGRect r) { return r.origin.y; }
inline CGFloat CGRectGetMaxX(CGRect r) { return r.origin.x + r.size.width; }
inline CGFloat CGRectGetMaxY(CGRect r) { return r.origin.y + r.size.height; }
inline CGFloat CGRectGetMidX(CGRect r) { return r.origin.x + r.size.width / 2; }
inline CGFloat CGRectGetMidY(CGRect r) { return r.origin.y + r.size.height / 2; }
inline CGFloat CGRectGetWidth(CGRect r) { return r.size.width; }
inline CGFloat CGRectGetHeight(CGRect r) { return r.size.height; }
// The left and top edges belong to the rectangle, the right and bottom ones do not, so of two
// rectangles side by side only one claims a point on their shared edge. {0, 0, 10, 10} holds (0,
// 0) but not (10, 5), and a rectangle of zero width holds no point.
inline bool CGRectContainsPoint(CGRect r, CGPoint p) {
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y < r.origin.y + r.size.height;
}
// Whether the two rectangles share some area (sizes taken as not negative).
inline bool CGRectIntersectsRect(CGRect a, CGRect b) {
    // Strict comparisons: spans 0 to 10 and 10 to 20 merely touch (10 < 10 fails) and do not
    // count.
    return CGRectGetMinX(a) < CGRectGetMaxX(b) && CGRectGetMinX(b) < CGRectGetMaxX(a) &&
           CGRectGetMinY(a) < CGRectGetMaxY(b) && CGRectGetMinY(b) < CGRectGetMaxY(a);
}
// The area both share; a zero rectangle when they share none.
inline CGRect CGRectIntersection(CGRect a, CGRect b) {
    // Without this return, disjoint rectangles would come out with a negative size below.
    if (!CGRectIntersectsRect(a, b)) return {{0, 0}, {0, 0}};
    CGFloat x = std::max(CGRectGetMinX(a), CGRectGetMinX(b)),
            y = std::max(CGRectGetMinY(a), CGRectGetMinY(b));
    // Spans 0 to 10 and 5 to 20 give x = 5 and a width of min(10, 20) - 5 = 5.
    return {
        {x, y},
        {std::min(CGRectGetMaxX(a), CGRectGetMaxX(b)) - x, std::min(CGRectGetMaxY(a), CGRectGetMaxY(b)) - y}};
}
// Edges may coincide, so a rectangle contains itself, unlike a point on the right edge in
// CGRectContainsPoint.
inline bool CGRectContainsRect(CGRect outer, CGRect inner) {
    return CGRectGetMinX(inner) >= CGRectGetMinX(outer) && CGRectGetMaxX(inner) <= CGRectGetMaxX(outer) &&
           CGRectGetMinY(inner) >= CGRectGetMinY(outer) && CGRectGetMaxY(inner) <= CGRectGetMaxY(outer);
}
// Each side moves in by the inset, so the size loses it twice: width 10 with dx 2 becomes 6.
// Negative insets enlarge.
inline CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy) {
    return {{r.origin.x + dx, r.origin.y + dy}, {r.size.width - 2 * dx, r.size.height - 2 * dy}};
}
inline CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy) { return {sx, 0, 0, sy, 0, 0}; }
inline CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty) {
    return {1, 0, 0, 1, tx, ty};
}
inline bool CGAffineTransformIsIdentity(CGAffineTransform t) { return t == CGAffineTransformIdentity; }

std::string NSStringFromCGRect(CGRect r);
std::string NSStringFromCGPoint(CGPoint p);

namespace objc {
// Encodings list the fields in declaration order, "d" for a double; a changed struct needs its
// string changed too.
template <>
struct Enc<CGPoint> {
    static std::string get() { return "{CGPoint=dd}"; }
};
template <>
struct Enc<CGSize> {
    static std::string get() { return "{CGSize=dd}"; }
};
template <>
struct Enc<CGRect> {
    static std::string get() { return "{CGRect={CGPoint=dd}{CGSize=dd}}"; }
};
template <>
struct Enc<CGAffineTransform> {
    static std::string get() { return "{CGAffineTransform=dddddd}"; }
};
// The tag carries an underscore, unlike the C++ type; "Q" is an unsigned 64-bit integer.
template <>
struct Enc<NSRange> {
    static std::string get() { return "{_NSRange=QQ}"; }
};
}  // namespace objc
