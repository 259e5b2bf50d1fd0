/*
 * Implements Foundation's value and collection types: text, numbers, boxed geometry, data, dates,
 * arrays, sets and dictionaries. The `objcMethods` functions register the selectors through which
 * runtime callers reach the C++ methods. Factories mostly hand out autoreleased objects, while the
 * booleans and string constants are shared for the life of the process. Membership tests in arrays
 * and sets go by pointer, whereas `isEqualToArray` and `isEqualToDictionary` compare contents
 * through `plistEqual`.
 */
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>

#include "platform/device/DeviceRoot.h"
#include "platform/foundation/Foundation.h"

// ---- runtime classes: the value types answer no selectors of their own ----
void NSString::objcMethods(Class c) {
    objc::addMethod(c, "length", [](NSString* s, SEL) { return s->length(); });
    objc::addMethod(c, "UTF8String", [](NSString* s, SEL) { return s->UTF8String(); });
    objc::addMethod(c, "boolValue", [](NSString* s, SEL) { return s->boolValue(); });
}
void NSNumber::objcMethods(Class c) {
    objc::addMethod(c, "boolValue", [](NSNumber* n, SEL) { return n->boolValue(); });
    objc::addMethod(c, "intValue", [](NSNumber* n, SEL) { return n->intValue(); });
    objc::addMethod(c, "doubleValue", [](NSNumber* n, SEL) { return n->doubleValue(); });
}
void NSValue::objcMethods(Class) {}
void NSData::objcMethods(Class) {}
void NSDate::objcMethods(Class) {}
void NSArray::objcMethods(Class c) {
    objc::addMethod(c, "count", [](NSArray* a, SEL) { return a->count(); });
    objc::addMethod(c,
                    "objectAtIndex:", [](NSArray* a, SEL, unsigned long i) { return a->objectAtIndex(i); });
}
void NSMutableArray::objcMethods(Class) {}
void NSSet::objcMethods(Class c) {
    objc::addMethod(c, "anyObject", [](NSSet* s, SEL) { return s->anyObject(); });
    objc::addMethod(c, "count", [](NSSet* s, SEL) { return s->count(); });
}
// Identity decides here: a different object with equal contents is not found.
bool NSSet::containsObject(id o) const {
    for (id i : items_)
        if (i == o) return true;
    return false;
}
void NSDictionary::objcMethods(Class c) {
    objc::addMethod(c, "count", [](NSDictionary* d, SEL) { return d->count(); });
    objc::addMethod(c, "objectForKey:", [](NSDictionary* d, SEL, NSString* k) { return d->objectForKey(k); });
}
void NSMutableDictionary::objcMethods(Class) {}

std::string NSStringFromCGRect(CGRect r) {
    char b[160];
    snprintf(b, sizeof b, "{{%g, %g}, {%g, %g}}", r.origin.x, r.origin.y, r.size.width, r.size.height);
    return b;
}
std::string NSStringFromCGPoint(CGPoint p) {
    char b[80];
    snprintf(b, sizeof b, "{%g, %g}", p.x, p.y);
    return b;
}

// ---- text ----

NSString* NSString::lowercaseString() const { return with(lowercaseUTF8(s_)); }
NSString* NSString::uppercaseString() const { return with(uppercaseUTF8(s_)); }

// Location and length count UTF-8 bytes, not characters. An empty needle is reported as not found.
NSRange NSString::rangeOfString(const NSString* needle) const {
    if (!needle || needle->s_.empty()) return {NSNotFound, 0};
    size_t at = s_.find(needle->s_);
    if (at == std::string::npos) return {NSNotFound, 0};
    return {at, needle->s_.size()};
}

// Exactly one slash ends up at the joint: "/a/" with "//b" gives "/a/b". An empty receiver returns
// the component as it stands, leading slashes included.
NSString* NSString::stringByAppendingPathComponent(const NSString* c) const {
    std::string a = s_, b = c ? c->s_ : "";
    if (a.empty()) return with(b);
    if (a.back() != '/') a += '/';
    while (!b.empty() && b.front() == '/') b.erase(0, 1);
    return with(a + b);
}
// Trailing slashes are dropped first, so "/a/b/" gives "b"; the size test keeps "/" from shrinking
// to nothing, and it is returned whole.
NSString* NSString::lastPathComponent() const {
    std::string a = s_;
    while (a.size() > 1 && a.back() == '/') a.pop_back();
    size_t at = a.rfind('/');
    return with(at == std::string::npos || a == "/" ? a : a.substr(at + 1));
}
// A name without a slash has no parent and gives "", while "/a" and "/" both give "/".
NSString* NSString::stringByDeletingLastPathComponent() const {
    std::string a = s_;
    while (a.size() > 1 && a.back() == '/') a.pop_back();
    size_t at = a.rfind('/');
    if (at == std::string::npos) return with("");
    return with(at == 0 ? "/" : a.substr(0, at));
}
NSString* NSString::pathExtension() const {
    std::string last = lastPathComponent()->s_;
    size_t at = last.rfind('.');
    // A dot in first place marks a hidden file, not an extension: ".profile" gives "", "a.tar.gz"
    // gives "gz".
    return with(at == std::string::npos || at == 0 ? "" : last.substr(at + 1));
}
int NSString::intValue() const {
    size_t i = 0;
    while (i < s_.size() && isspace(static_cast<unsigned char>(s_[i]))) ++i;
    bool neg = false;
    if (i < s_.size() && (s_[i] == '-' || s_[i] == '+')) neg = s_[i++] == '-';
    long long v = 0;
    for (; i < s_.size() && isdigit(static_cast<unsigned char>(s_[i])); ++i) {
        v = v * 10 + (s_[i] - '0');
        // Held at 2^31 on every digit, so `v` cannot overflow however long the text is. That
        // magnitude is kept until the sign is known, since it is valid only when negative:
        // "-2147483648" comes out exact, "2147483648" becomes 2147483647.
        if (v > 2147483648LL) {
            v = 2147483648LL;
        }
    }
    v = neg ? -v : v;
    if (v > 2147483647LL) v = 2147483647LL;
    return static_cast<int>(v);
}
double NSString::doubleValue() const { return strtod(s_.c_str(), nullptr); }
bool NSString::boolValue() const {
    // The first character that is not a space, sign or zero decides: "007" is true by its 7, "0.5"
    // is false by its dot, and text of zeros alone is false.
    for (char c : s_) {
        if (isspace(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '0') continue;
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return false;
}

// ---- numbers and values ----

// The two booleans are shared, as the platform's are: every preference lookup asks for one.
NSNumber* NSNumber::numberWithBool(bool b) {
    // A function-local static is initialised once even when several threads make the first call.
    static NSNumber* const yes = new NSNumber(true, Immortal{});
    static NSNumber* const no = new NSNumber(false, Immortal{});
    return b ? yes : no;
}
NSNumber* NSNumber::numberWithLongLong(long long v) {
    auto* n = objc::autoreleased(new NSNumber());
    n->kind_ = Kind::Integer;
    n->i_ = v;
    return n;
}
NSNumber* NSNumber::numberWithDouble(double v) {
    auto* n = objc::autoreleased(new NSNumber());
    n->kind_ = Kind::Real;
    n->d_ = v;
    return n;
}
bool NSNumber::boolValue() const { return kind_ == Kind::Real ? d_ != 0 : i_ != 0; }
long long NSNumber::longLongValue() const {
    if (kind_ != Kind::Real) return i_;
    // Casting a double outside the range of long long is undefined, so such values are caught
    // first: NaN and the infinities give 0. The bounds lie slightly inside 2^63 (about 9.223e18),
    // so 9.21e18 already gives INT64_MAX.
    if (!std::isfinite(d_)) return 0;
    if (d_ >= 9.2e18) return INT64_MAX;
    if (d_ <= -9.2e18) return INT64_MIN;
    return static_cast<long long>(d_);
}
double NSNumber::doubleValue() const { return kind_ == Kind::Real ? d_ : static_cast<double>(i_); }
// Compares across kinds as doubles, so true equals 1 here, unlike in `plistEqual`. Integers beyond
// 2^53 that round to the same double count as equal.
bool NSNumber::isEqualToNumber(const NSNumber* o) const { return o && o->doubleValue() == doubleValue(); }
std::string NSNumber::description() const {
    if (kind_ != Kind::Real) return std::to_string(i_);
    char b[64];
    snprintf(b, sizeof b, "%.15g", d_);
    return b;
}

NSValue* NSValue::valueWithCGPoint(CGPoint p) {
    auto* v = objc::autoreleased(new NSValue());
    v->point_ = p;
    // Stored in the rectangle too, because `description` prints only that.
    v->rect_.origin = p;
    return v;
}
NSValue* NSValue::valueWithCGRect(CGRect r) {
    auto* v = objc::autoreleased(new NSValue());
    v->rect_ = r;
    v->point_ = r.origin;
    return v;
}
NSValue* NSValue::valueWithCGSize(CGSize s) {
    auto* v = objc::autoreleased(new NSValue());
    v->rect_.size = s;
    return v;
}
std::string NSValue::description() const { return NSStringFromCGRect(rect_); }

NSData* NSData::dataWithBytes(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    // The bytes are copied, so the caller's buffer may go away afterwards.
    return objc::autoreleased(new NSData(std::vector<uint8_t>(b, b + n)));
}
NSData* NSData::dataWithContentsOfFile(const NSString* devicePath) {
    if (!devicePath) return nullptr;
    auto host = device::tryHostPath(devicePath->str());
    if (!host) return nullptr;
    auto bytes = device::readHostFile(*host);
    return bytes ? objc::autoreleased(new NSData(std::move(*bytes))) : nullptr;
}
std::string NSData::description() const { return "<" + std::to_string(bytes_.size()) + " bytes>"; }

NSDate* NSDate::dateWithTimeIntervalSinceReferenceDate(double s) {
    auto* d = objc::autoreleased(new NSDate());
    d->t_ = s;
    return d;
}
NSDate* NSDate::date() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // 978307200 is the number of seconds from 1970 to the reference date, the start of 2001 UTC.
    return dateWithTimeIntervalSinceReferenceDate(double(ts.tv_sec) + ts.tv_nsec / 1e9 - 978307200.0);
}
std::string NSDate::description() const {
    char b[64];
    // Beyond those years the calendar's conversion overflows (and a NaN is no time at all).
    if (!(t_ >= kEarliest && t_ <= kLatest)) {
        snprintf(b, sizeof b, "<no date: %g s>", t_);
        return b;
    }
    // Rounding down rather than towards zero keeps moments before 1970 in the right second: half a
    // second before it becomes -1, shown as 23:59:59.
    time_t t = static_cast<time_t>(std::floor(t_ + 978307200.0));
    tm g{};
    gmtime_r(&t, &g);
    strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S +0000", &g);
    return b;
}

// ---- collections ----

NSString* NSString::constant(const char* s) {
    // The map is allocated and never deleted, so constants remain usable while static objects are
    // destroyed at exit. Equal texts yield the same object.
    static auto* constants = new std::unordered_map<std::string, NSString*>();
    auto& c = (*constants)[s];
    if (!c) c = new NSString(s, Immortal{});
    return c;
}

bool NSArray::containsObject(id o) const { return indexOfObject(o) != NSNotFound; }
unsigned long NSArray::indexOfObject(id o) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == o) return i;
    return NSNotFound;
}
bool NSArray::isEqualToArray(const NSArray* o) const { return plistEqual(this, o); }
std::string NSArray::description() const {
    std::string s = "(";
    for (size_t i = 0; i < items_.size(); ++i)
        s += (i ? ", " : "") + (items_[i] ? items_[i]->description() : "(null)");
    return s + ")";
}
// Adds objects that `keeper` already holds. An empty array can borrow them all by retaining just
// the keeper, which spares a retain for each object; otherwise each one is retained. Nulls are
// dropped first, and nothing changes if none remain.
void NSMutableArray::addObjectsHeldBy(const NSArray* keeper, std::vector<id> objects) {
    std::erase(objects, nullptr);
    if (objects.empty()) return;
    // A mutable keeper is ruled out because it could later release an object this array still
    // points to.
    if (items_.empty() && !keeper_ && keeper && !dynamic_cast<const NSMutableArray*>(keeper)) {
        items_ = std::move(objects);
        keeper_ = static_cast<NSArray*>(const_cast<NSArray*>(keeper)->retain());
    } else {
        own();
        retainAll(objects);
        items_.insert(items_.end(), objects.begin(), objects.end());
    }
    changed();
}
void NSMutableArray::insertObject(id o, unsigned long i) {
    if (!o) return;
    // `own()` comes before any change to the list, since borrowed items carry no retain of this
    // array's own and a removal ends in a release.
    own();
    // An index past the end appends.
    if (i > items_.size()) i = items_.size();
    items_.insert(items_.begin() + long(i), o->retain());
    changed();
}
void NSMutableArray::removeObject(id o) {
    own();
    // Every occurrence goes, and one release follows for each slot removed. The releases come
    // last, when the list no longer refers to an object that may be destroyed by them.
    size_t n = std::erase(items_, o);
    if (n) changed();
    while (n--) o->release();
}
void NSMutableArray::removeObjectAtIndex(unsigned long i) {
    if (i >= items_.size()) return;
    own();
    id o = items_[i];
    items_.erase(items_.begin() + long(i));
    changed();
    o->release();
}
uint64_t NSArray::nextVersion() {
    // One counter serves all arrays, so two of them do not get the same version; it is atomic
    // because arrays may change on different threads. The first version is 1.
    static std::atomic<uint64_t> last{0};
    return ++last;
}

id NSDictionary::objectForKey(const NSString* key) const { return key ? objectForKey(key->str()) : nullptr; }
id NSDictionary::objectForKey(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : it->second;
}
NSArray* NSDictionary::allKeys() const {
    std::vector<id> v;
    // Keys come in the order they were first set.
    for (auto& k : keys_) v.push_back(NSString::with(k));
    return NSArray::arrayWithObjects(std::move(v));
}
bool NSDictionary::isEqualToDictionary(const NSDictionary* o) const { return plistEqual(this, o); }
std::string NSDictionary::description() const {
    std::string s = "{";
    for (size_t i = 0; i < keys_.size(); ++i) {
        id v = values_.at(keys_[i]);
        s += (i ? "; " : "") + keys_[i] + " = " + (v ? v->description() : "(null)");
    }
    return s + "}";
}
NSMutableDictionary* NSMutableDictionary::dictionaryWithDictionary(const NSDictionary* d) {
    auto* m = dictionary();
    if (d)
        for (auto& k : d->keys()) m->setObject(d->objectForKey(k), k);
    return m;
}
void NSMutableDictionary::setObject(id value, const NSString* key) {
    if (key) setObject(value, key->str());
}
void NSMutableDictionary::setObject(id value, const std::string& key) {
    // Null is handled before the lookup below, which keeps null values out of `values_`;
    // `setObject` relies on that to recognise a new key.
    if (!value) {
        removeObjectForKey(key);
        return;
    }
    // The lookup creates an empty slot for an unknown key, and only then is the key appended to
    // `keys_`. Replacing a value therefore keeps the key's place in the order.
    auto& slot = values_[key];
    if (!slot) keys_.push_back(key);
    slot = value;
}
void NSMutableDictionary::removeObjectForKey(const std::string& key) {
    // `keys_` is searched from end to end, so this is done only when the key was present.
    if (values_.erase(key)) std::erase(keys_, key);
}

// Deep equality by property-list type. Both sides must be of the same type, and objects of a type
// not handled below are equal only when they are the same object. Containers recurse, so the cost
// grows with the whole tree.
bool plistEqual(const NSObject* a, const NSObject* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    if (auto* s = dynamic_cast<const NSString*>(a)) {
        auto* t = dynamic_cast<const NSString*>(b);
        return t && s->str() == t->str();
    }
    if (auto* n = dynamic_cast<const NSNumber*>(a)) {
        auto* m = dynamic_cast<const NSNumber*>(b);
        if (!m) return false;
        // A boolean never equals a number, though both may read as 1; an integer 1 and a real 1.0
        // are equal.
        if ((n->kind() == NSNumber::Kind::Bool) != (m->kind() == NSNumber::Kind::Bool)) return false;
        return n->doubleValue() == m->doubleValue();
    }
    if (auto* d = dynamic_cast<const NSData*>(a)) return d->isEqualToData(dynamic_cast<const NSData*>(b));
    if (auto* d = dynamic_cast<const NSDate*>(a)) {
        auto* e = dynamic_cast<const NSDate*>(b);
        // Dates less than a microsecond apart count as equal.
        return e &&
               std::fabs(d->timeIntervalSinceReferenceDate() - e->timeIntervalSinceReferenceDate()) < 1e-6;
    }
    if (auto* x = dynamic_cast<const NSArray*>(a)) {
        auto* y = dynamic_cast<const NSArray*>(b);
        if (!y || x->count() != y->count()) return false;
        for (size_t i = 0; i < x->count(); ++i)
            if (!plistEqual(x->objectAtIndex(i), y->objectAtIndex(i))) return false;
        return true;
    }
    if (auto* x = dynamic_cast<const NSDictionary*>(a)) {
        auto* y = dynamic_cast<const NSDictionary*>(b);
        if (!y || x->count() != y->count()) return false;
        // Key order does not matter. With equal counts, checking one side's keys is enough: a key
        // absent from the other side reads as null, which differs from any stored value.
        for (auto& k : x->keys())
            if (!plistEqual(x->objectForKey(k), y->objectForKey(k))) return false;
        return true;
    }
    return false;
}
