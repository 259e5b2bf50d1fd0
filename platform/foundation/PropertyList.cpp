#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <typeinfo>
#include <unordered_map>

#include "platform/device/DeviceRoot.h"
#include "platform/device/TemporaryFile.h"
#include "platform/foundation/FileIdentity.h"
#include "platform/foundation/Foundation.h"

namespace plist {
namespace {

// ---- screening the bytes before libplist parses them ----------------------------------
// libplist recurses once per nesting level, expands shared objects of a binary list into
// copies, and asserts on a string or key that holds a NUL. The screen refuses what is too
// deep or too large and cuts every string at its first NUL, so that the parser only ever
// sees what it handles.

uint64_t readBE(const uint8_t* p, unsigned n) {
    uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}
void writeBE(uint8_t* p, unsigned n, uint64_t v) {
    for (unsigned i = n; i-- > 0; v >>= 8) p[i] = static_cast<uint8_t>(v);
}

// The binary encoding: a trailer names the offset table; each object starts with a marker
// whose high nibble is its type and whose low nibble is its count (15: an integer follows).
class BinaryScreen {
public:
    BinaryScreen(std::vector<uint8_t>& b, uint64_t maxNodes) : b_(b), maxNodes_(maxNodes) {}

    bool run() {
        if (b_.size() < 8 + 32) return false;
        const uint8_t* t = b_.data() + b_.size() - 32;
        offsetSize_ = t[6];
        refSize_ = t[7];
        count_ = readBE(t + 8, 8);
        uint64_t top = readBE(t + 16, 8), table = readBE(t + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return false;
        end_ = b_.size() - 32;
        if (count_ == 0 || top >= count_ || table < 8 || table > end_ ||
            count_ > (end_ - table) / offsetSize_)
            return false;
        table_ = table;
        return walk(top);
    }

private:
    struct Object {
        size_t at;  // the marker
        uint8_t type;
        uint64_t count;
        size_t countAt;  // where an integer count lies; 0 when the marker holds it
        unsigned countSize;
        size_t payload;
    };

    bool header(uint64_t index, Object& o) const {
        size_t at = readBE(b_.data() + table_ + index * offsetSize_, offsetSize_);
        if (at < 8 || at >= end_) return false;
        o = {at, static_cast<uint8_t>(b_[at] >> 4), static_cast<uint64_t>(b_[at] & 0xF), 0, 0, at + 1};
        bool counted = o.type == 0x4 || o.type == 0x5 || o.type == 0x6 || o.type == 0xA || o.type == 0xC ||
                       o.type == 0xD;
        if (!counted || o.count != 0xF) return true;
        if (o.payload >= end_ || (b_[o.payload] >> 4) != 0x1 || (b_[o.payload] & 0xF) > 3) return false;
        o.countSize = 1u << (b_[o.payload] & 0xF);
        o.countAt = o.payload + 1;
        if (o.countAt + o.countSize > end_) return false;
        o.count = readBE(b_.data() + o.countAt, o.countSize);
        o.payload = o.countAt + o.countSize;
        return true;
    }

    // Cuts an ASCII (0x5) or UTF-16 (0x6) string at its first NUL by shortening its count.
    bool cutAtNul(const Object& o) {
        const unsigned unit = o.type == 0x5 ? 1 : 2;
        if (o.count > (end_ - o.payload) / unit) return false;
        for (uint64_t i = 0; i < o.count; ++i) {
            const uint8_t* c = b_.data() + o.payload + i * unit;
            if (c[0] != 0 || (unit == 2 && c[1] != 0)) continue;
            if (o.countAt)
                writeBE(b_.data() + o.countAt, o.countSize, i);
            else
                b_[o.at] = static_cast<uint8_t>((o.type << 4) | i);
            break;
        }
        return true;
    }

    // Children of a container, keys included; nothing for a leaf.
    bool children(const Object& o, std::vector<uint64_t>& out) const {
        out.clear();
        if (o.type != 0xA && o.type != 0xC && o.type != 0xD) return true;
        if (o.count > end_) return false;
        uint64_t refs = o.type == 0xD ? 2 * o.count : o.count;
        if (refs > (end_ - o.payload) / refSize_) return false;
        for (uint64_t i = 0; i < refs; ++i) {
            uint64_t r = readBE(b_.data() + o.payload + i * refSize_, refSize_);
            if (r >= count_) return false;
            out.push_back(r);
        }
        return true;
    }

    // Depth-first without recursion; each object once, its depth and expanded size remembered.
    bool walk(uint64_t top) {
        enum : uint8_t { Unseen, Open, Done };
        std::vector<uint8_t> state(count_, Unseen);
        std::vector<uint16_t> depth(count_, 0);
        std::vector<uint64_t> nodes(count_, 0);
        struct Frame {
            uint64_t index;
            std::vector<uint64_t> kids;
            size_t next = 0;
        };
        std::vector<Frame> stack;
        auto open = [&](uint64_t index) {
            Object o;
            if (!header(index, o)) return false;
            if ((o.type == 0x5 || o.type == 0x6) && !cutAtNul(o)) return false;
            Frame f{index, {}};
            if (!children(o, f.kids)) return false;
            state[index] = Open;
            stack.push_back(std::move(f));
            return stack.size() <= size_t(kMaxDepth);
        };
        if (!open(top)) return false;
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next < f.kids.size()) {
                uint64_t k = f.kids[f.next++];
                if (state[k] == Open) return false;  // a cycle
                if (state[k] == Unseen && !open(k)) return false;
                continue;
            }
            uint16_t d = 0;
            uint64_t n = 1;
            for (uint64_t k : f.kids) {
                d = std::max(d, depth[k]);
                n += nodes[k];
            }
            if (d + 1 > kMaxDepth || n > maxNodes_) return false;
            depth[f.index] = static_cast<uint16_t>(d + 1);
            nodes[f.index] = n;
            state[f.index] = Done;
            stack.pop_back();
        }
        return true;
    }

    std::vector<uint8_t>& b_;
    const uint64_t maxNodes_;
    unsigned offsetSize_ = 0, refSize_ = 0;
    uint64_t count_ = 0;
    size_t table_ = 0, end_ = 0;
};

bool startsWith(const std::vector<uint8_t>& b, size_t at, const char* s) {
    size_t n = strlen(s);
    return at + n <= b.size() && std::memcmp(b.data() + at, s, n) == 0;
}

// XML may not hold a NUL at all: one in a text is taken as the text's end.
void cutXMLTextsAtNul(std::vector<uint8_t>& b) {
    if (!std::memchr(b.data(), 0, b.size())) return;
    std::vector<uint8_t> out;
    out.reserve(b.size());
    for (size_t i = 0; i < b.size(); ++i) {
        if (b[i] != 0) {
            out.push_back(b[i]);
            continue;
        }
        while (i + 1 < b.size() && b[i + 1] != '<') ++i;
    }
    b.swap(out);
}

// Counts the open <array> and <dict> elements along the text, comments and the like skipped.
bool xmlDepthWithin(const std::vector<uint8_t>& b) {
    const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
    int depth = 0;
    for (size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
        const bool bang = i + 1 < b.size() && b[i + 1] == '!';  // the only tags closed otherwise
        const char* close = !bang                           ? ">"
                            : startsWith(b, i, "<!--")      ? "-->"
                            : startsWith(b, i, "<![CDATA[") ? "]]>"
                                                            : ">";
        const size_t end = close[1] ? text.find(close, i + 1) : text.find('>', i + 1);
        if (end == std::string_view::npos) return true;  // unterminated: the parser refuses it
        bool closing = b[i + 1] == '/', empty = b[end - 1] == '/';
        size_t name = i + (closing ? 2 : 1);
        bool container = (b[name] == 'a' && startsWith(b, name, "array")) ||
                         (b[name] == 'd' && startsWith(b, name, "dict"));
        if (container && closing)
            --depth;
        else if (container && !empty && ++depth > kMaxDepth)
            return false;
        i = end;
    }
    return true;
}

bool screen(std::vector<uint8_t>& b, Limits limits) {
    if (b.empty() || b.size() > limits.bytes) return false;
    if (startsWith(b, 0, "bplist00")) return BinaryScreen(b, limits.nodes).run();
    cutXMLTextsAtNul(b);
    return xmlDepthWithin(b);
}

// The same for bytes that stay as they are: the screened bytes are the original ones, or a
// copy when the screen has to change them. Nil when refused.
const std::vector<uint8_t>* screened(const std::vector<uint8_t>& original, std::vector<uint8_t>& copy,
                                     Limits limits) {
    if (!original.empty() && original.size() <= limits.bytes && !startsWith(original, 0, "bplist00") &&
        !std::memchr(original.data(), 0, original.size()))
        return xmlDepthWithin(original) ? &original : nullptr;
    copy = original;
    return screen(copy, limits) ? &copy : nullptr;
}

plist_t parseBytes(const std::vector<uint8_t>& b) {
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(b.data()), static_cast<uint32_t>(b.size()), &root);
    return root;
}

// ---- dates ---------------------------------------------------------------------------
// libplist hands a date out, and takes one in, as whole 32-bit seconds, converting in its own
// code: a NaN date came out as 1932-12-13, and any date past 2069 as well. A date's seconds
// travel here through the binary encoding instead, which holds them exactly as a double.

// What a file can hold for every reader: a number of seconds whose date has a year of four
// digits. A date that is no number is written as the reference date; one outside the range
// as its nearer end.
double writableDate(double t) {
    if (std::isnan(t)) {
        NSLog("Foundation: a date that is no number is written as the reference date (2001-01-01)");
        return 0;
    }
    return std::clamp(t, NSDate::kEarliest, NSDate::kLatest);
}

double dateOf(plist_t n) {
    char* bin = nullptr;
    uint32_t len = 0;
    plist_to_bin(n, &bin, &len);
    double t = 0;
    // "bplist00", then the one object: the marker 0x33 and the seconds, big-endian.
    if (bin && len >= 17 && uint8_t(bin[8]) == 0x33) {
        uint64_t bits = readBE(reinterpret_cast<const uint8_t*>(bin) + 9, 8);
        std::memcpy(&t, &bits, sizeof t);
    }
    free(bin);
    return t;
}

plist_t dateNode(double t) {
    uint64_t bits = 0;
    std::memcpy(&bits, &t, sizeof bits);
    uint8_t b[8 + 9 + 1 + 32] = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0x33};
    writeBE(b + 9, 8, bits);
    b[17] = 8;  // the offset table: the one object at 8
    uint8_t* trailer = b + 18;
    trailer[6] = 1;                // offsets of one byte
    trailer[7] = 1;                // references of one byte
    writeBE(trailer + 8, 8, 1);    // one object
    writeBE(trailer + 16, 8, 0);   // the top one
    writeBE(trailer + 24, 8, 17);  // where the offset table is
    plist_t n = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(b), sizeof b, &n);
    return n;
}

// ---- from libplist's nodes to objects, and back ----------------------------------------

id fromNode(plist_t n, int depth);

// Calls f(key, value node) for each item of a dictionary node in order, while it answers YES;
// answers whether every item was taken.
template <class F>
bool forEachItem(plist_t dict, F&& f) {
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(dict, &it);
    bool whole = true;
    for (;;) {
        char* key = nullptr;
        plist_t val = nullptr;
        plist_dict_next_item(dict, it, &key, &val);
        if (!val) {
            free(key);
            break;
        }
        std::string k = key ? key : "";
        free(key);
        if (!f(std::move(k), val)) {
            whole = false;
            break;
        }
    }
    free(it);
    return whole;
}

// Values that the objects made from them write otherwise than their node: an integer read
// as unsigned past the signed range, a date outside the years of four digits (as every
// container may hold).
bool writtenOtherwise(plist_t n) {
    switch (plist_get_node_type(n)) {
        case PLIST_UINT:
        case PLIST_DATE:
        case PLIST_ARRAY:
        case PLIST_DICT:
            return true;
        default:
            return false;
    }
}

id fromNode(plist_t n, int depth) {
    if (!n || depth > kMaxDepth) return nullptr;
    switch (plist_get_node_type(n)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(n, &b);
            return NSNumber::numberWithBool(b != 0);
        }
        case PLIST_UINT: {
            uint64_t v = 0;
            plist_get_uint_val(n, &v);
            return NSNumber::numberWithLongLong(static_cast<long long>(v));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(n, &d);
            return NSNumber::numberWithDouble(d);
        }
        case PLIST_STRING: {
            // Read with its length: the getter that copies asserts on a NUL inside.
            uint64_t len = 0;
            const char* s = plist_get_string_ptr(n, &len);
            return NSString::with(s ? std::string(s, strnlen(s, len)) : std::string());
        }
        case PLIST_DATA: {
            char* d = nullptr;
            uint64_t len = 0;
            plist_get_data_val(n, &d, &len);
            NSData* data = NSData::dataWithBytes(d, d ? len : 0);
            free(d);
            return data;
        }
        case PLIST_DATE:
            return NSDate::dateWithTimeIntervalSinceReferenceDate(dateOf(n));
        case PLIST_ARRAY: {
            auto* a = NSMutableArray::array();
            uint32_t count = plist_array_get_size(n);
            for (uint32_t i = 0; i < count; ++i) {
                id v = fromNode(plist_array_get_item(n, i), depth + 1);
                if (!v) return nullptr;
                a->addObject(v);
            }
            return a;
        }
        case PLIST_DICT: {
            auto* d = NSMutableDictionary::dictionary();
            d->reserve(plist_dict_get_size(n));
            const bool whole = forEachItem(n, [&](std::string&& key, plist_t val) {
                id v = fromNode(val, depth + 1);
                if (v) d->setObject(v, key);
                return v != nullptr;
            });
            return whole ? d : nullptr;
        }
        default:
            return objc::autoreleased(new PLOpaqueValue(plist_copy(n)));
    }
}

plist_t toNode(const NSObject* v, int depth) {
    if (!v || depth > kMaxDepth) return nullptr;
    // Numbers and strings, most of a settings file, by their exact class before the casts.
    const std::type_info& type = typeid(*v);
    auto* s = type == typeid(NSString) ? static_cast<const NSString*>(v) : nullptr;
    auto* n = type == typeid(NSNumber) ? static_cast<const NSNumber*>(v) : nullptr;
    if (!s && !n && !(s = dynamic_cast<const NSString*>(v))) n = dynamic_cast<const NSNumber*>(v);
    if (s) return plist_new_string(s->UTF8String());
    if (n) {
        switch (n->kind()) {
            case NSNumber::Kind::Bool:
                return plist_new_bool(n->boolValue());
            case NSNumber::Kind::Integer:
                return plist_new_uint(static_cast<uint64_t>(n->longLongValue()));
            case NSNumber::Kind::Real:
                return plist_new_real(n->doubleValue());
        }
    }
    if (auto* d = dynamic_cast<const NSData*>(v))
        return plist_new_data(reinterpret_cast<const char*>(d->bytes().data()), d->length());
    if (auto* d = dynamic_cast<const NSDate*>(v))
        return dateNode(writableDate(d->timeIntervalSinceReferenceDate()));
    if (auto* o = dynamic_cast<const PLOpaqueValue*>(v)) return plist_copy(const_cast<void*>(o->node()));
    if (auto* a = dynamic_cast<const NSArray*>(v)) {
        plist_t arr = plist_new_array();
        for (id item : *a) {
            plist_t c = toNode(item, depth + 1);
            if (!c) {
                plist_free(arr);
                return nullptr;
            }
            plist_array_append_item(arr, c);
        }
        return arr;
    }
    if (auto* d = dynamic_cast<const NSDictionary*>(v)) {
        plist_t dict = plist_new_dict();
        for (auto& k : d->keys()) {
            plist_t c = toNode(d->objectForKey(k), depth + 1);
            if (!c) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, k.c_str(), c);
        }
        return dict;
    }
    return nullptr;
}

std::string temporaryPrefix(const std::string& hostPath) { return hostPath + ".tmp."; }

// The process of each temporary file beside the file, as its name gives it ("NAME.tmp.PID", or
// "NAME.tmp.PID.XXXXXX" when the first name was taken), not ours.
template <class F>
void forEachTemporary(const std::string& hostPath, F&& f) {
    namespace fs = std::filesystem;
    const std::string prefix = fs::path(temporaryPrefix(hostPath)).filename().string();
    std::error_code ec;
    for (auto& e : fs::directory_iterator(fs::path(hostPath).parent_path(), ec)) {
        std::string name = e.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size()) continue;
        std::string digits = name.substr(prefix.size());
        digits = digits.substr(0, digits.find('.'));
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        pid_t pid = static_cast<pid_t>(std::stol(digits));
        if (pid != getpid() && f(e.path(), pid)) return;
    }
}

bool alive(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

// The temporary files that writers killed mid-write left beside the file: theirs are the
// ones whose process is gone.
void removeStaleTemporaries(const std::string& hostPath) {
    forEachTemporary(hostPath, [](const std::filesystem::path& p, pid_t pid) {
        std::error_code ec;
        if (!alive(pid)) std::filesystem::remove(p, ec);
        return false;
    });
}

}  // namespace

namespace {

void freeTree(void* root) { plist_free(static_cast<plist_t>(root)); }

// Screens the bytes (which it may change) and parses them.
Tree parseScreened(std::vector<uint8_t>& bytes, Limits limits) {
    plist_t root = nullptr;
    if (screen(bytes, limits))
        plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                          &root);
    return {root, freeTree};
}

id valueOf(const Tree& tree) { return tree ? fromNode(tree.get(), 0) : nullptr; }

}  // namespace

DictionaryEdit::DictionaryEdit() : root_(plist_new_dict()) {}

DictionaryEdit::DictionaryEdit(const std::vector<uint8_t>& original, Limits limits) {
    std::vector<uint8_t> copy;
    const std::vector<uint8_t>* bytes = screened(original, copy, limits);
    plist_t root = bytes ? parseBytes(*bytes) : nullptr;
    if (root && plist_get_node_type(root) == PLIST_DICT) {
        root_ = root;
        // A binary list may name a key twice, which its nodes keep and the objects do not.
        binary_ = startsWith(*bytes, 0, "bplist00");
    } else {
        plist_free(root);
    }
}

DictionaryEdit::~DictionaryEdit() { plist_free(static_cast<plist_t>(root_)); }

NSMutableDictionary* DictionaryEdit::dictionary() {
    if (dictionary_ || !root_) return dictionary_;
    auto root = static_cast<plist_t>(root_);
    auto* d = NSMutableDictionary::dictionary();
    d->reserve(plist_dict_get_size(root));
    read_.reserve(plist_dict_get_size(root));
    const bool whole = forEachItem(root, [&](std::string&& key, plist_t val) {
        id v = fromNode(val, 1);
        if (!v) return false;
        d->setObject(v, key);
        read_.push_back({std::move(key), v, writtenOtherwise(val)});
        return true;
    });
    if (!whole) {
        // What the objects cannot hold is no dictionary.
        read_.clear();
        plist_free(root);
        root_ = nullptr;
        return nullptr;
    }
    dictionary_ = d;
    held_ = d;
    return d;
}

void DictionaryEdit::setObject(id value, const std::string& key) {
    if (binary_) dictionary();
    if (dictionary_) return dictionary_->setObject(value, key);
    if (!root_) return;
    auto root = static_cast<plist_t>(root_);
    if (!value) return plist_dict_remove_item(root, key.c_str());
    plist_t n = toNode(value, 1);
    if (n)
        plist_dict_set_item(root, key.c_str(), n);
    else
        unwritable_ = true;
}

void DictionaryEdit::setObject(id value, const NSString* key) {
    if (key) setObject(value, key->str());
}

std::string DictionaryEdit::toXML() {
    if (binary_) dictionary();
    if (!root_ || unwritable_) return {};
    return dictionary_ ? objectsXML() : nodesXML();
}

namespace {

std::string xmlOf(plist_t n) {
    char* xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(n, &xml, &len);
    std::string s(xml ? xml : "", xml ? len : 0);
    free(xml);
    return s;
}

}  // namespace

std::string DictionaryEdit::nodesXML() {
    auto root = static_cast<plist_t>(root_);
    // libplist writes a dictionary emptied otherwise than a new one.
    if (plist_dict_get_size(root) == 0) {
        plist_t empty = plist_new_dict();
        std::string xml = xmlOf(empty);
        plist_free(empty);
        return xml;
    }
    std::vector<plist_t> remade;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(root, &it);
    for (plist_t val = nullptr;;) {
        plist_dict_next_item(root, it, nullptr, &val);
        if (!val) break;
        if (writtenOtherwise(val)) remade.push_back(val);
    }
    free(it);
    objc::AutoreleasePool pool;
    for (plist_t val : remade) {
        char* key = nullptr;
        plist_get_key_val(plist_dict_item_get_key(val), &key);
        plist_t n = toNode(fromNode(val, 1), 1);
        if (n) plist_dict_set_item(root, key, n);
        free(key);
        if (!n) return {};
    }
    return xmlOf(root);
}

std::string DictionaryEdit::objectsXML() {
    NSMutableDictionary* d = dictionary_;
    auto root = static_cast<plist_t>(root_);
    // The nodes serve while the keys read that are still there keep their order and every
    // other key comes after them (a key removed and set again has moved to the end), and
    // while some key is left: libplist writes a dictionary emptied otherwise than a new one.
    const std::vector<std::string>& keys = d->keys();
    if (keys.empty()) return plist::toXML(d);
    std::vector<id> values(read_.size());
    size_t j = 0;
    for (size_t i = 0; i < read_.size(); ++i) {
        values[i] = d->objectForKey(read_[i].key);
        if (values[i] && (j >= keys.size() || keys[j++] != read_[i].key)) return plist::toXML(d);
    }
    auto set = [root](const std::string& key, id value) {
        plist_t n = toNode(value, 1);
        if (n) plist_dict_set_item(root, key.c_str(), n);
        return n != nullptr;
    };
    size_t kept = 0;
    for (size_t i = 0; i < read_.size(); ++i) {
        Read& r = read_[i];
        if (!values[i]) {
            plist_dict_remove_item(root, r.key.c_str());
            continue;
        }
        // Other values are immutable, and their nodes write what the objects would.
        if ((values[i] != r.value || r.remake) && !set(r.key, values[i])) return {};
        r.value = values[i];
        if (kept != i) read_[kept] = std::move(r);
        ++kept;
    }
    read_.resize(kept);
    for (; j < keys.size(); ++j) {
        id value = d->objectForKey(keys[j]);
        if (!set(keys[j], value)) return {};
        read_.push_back({keys[j], value, true});  // its node is not the one read
    }
    return xmlOf(root);
}

id parse(const std::vector<uint8_t>& original, Limits limits) {
    std::vector<uint8_t> copy;
    const std::vector<uint8_t>* bytes = screened(original, copy, limits);
    return bytes ? valueOf(Tree(parseBytes(*bytes), freeTree)) : nullptr;
}

Tree readHostTree(const std::string& hostPath, Limits limits) {
    std::error_code ec;
    auto size = std::filesystem::file_size(hostPath, ec);
    if (ec || size > limits.bytes) return {nullptr, freeTree};
    auto bytes = device::readHostFile(hostPath);
    return bytes ? parseScreened(*bytes, limits) : Tree{nullptr, freeTree};
}

id readHostFile(const std::string& hostPath, Limits limits) {
    return valueOf(readHostTree(hostPath, limits));
}

std::string toXML(const NSObject* value) {
    plist_t n = toNode(value, 0);
    if (!n) return {};
    std::string s = xmlOf(n);
    plist_free(n);
    return s;
}

std::vector<uint8_t> toBinary(const NSObject* value) {
    plist_t n = toNode(value, 0);
    if (!n) return {};
    char* bin = nullptr;
    uint32_t len = 0;
    plist_to_bin(n, &bin, &len);
    std::vector<uint8_t> v(bin, bin + (bin ? len : 0));
    free(bin);
    plist_free(n);
    return v;
}

bool otherWriterActive(const std::string& hostPath) {
    bool active = false;
    forEachTemporary(hostPath, [&](const std::filesystem::path&, pid_t pid) { return active = alive(pid); });
    return active;
}

bool writeHostFileAtomically(const std::string& hostPath, const NSObject* value,
                             const std::function<bool(device::TemporaryFile&)>& replace,
                             const std::string& beneath) {
    return writeHostXMLAtomically(hostPath, toXML(value), replace, beneath);
}

bool writeHostXMLAtomically(const std::string& hostPath, const std::string& xml,
                            const std::function<bool(device::TemporaryFile&)>& replace,
                            const std::string& beneath) {
    if (xml.empty()) return false;
    removeStaleTemporaries(hostPath);
    auto tmp = device::TemporaryFile::beside(hostPath, beneath);
    if (!tmp || !tmp->write(xml) || !tmp->finish()) return false;
    return replace ? replace(*tmp) : tmp->commit();
}

id currentValueOfFile(const NSString* devicePath, bool* exists) {
    if (exists) *exists = false;
    auto host = devicePath ? device::tryHostPath(devicePath->str()) : std::nullopt;
    if (!host) return nullptr;
    // A few files are polled (the preferences); each keeps what its last parse made.
    static std::vector<std::pair<std::string, files::Reused<Strong<NSObject>>>> polled;
    constexpr size_t kFiles = 16;
    auto it = std::find_if(polled.begin(), polled.end(), [&](const auto& p) { return p.first == *host; });
    if (it == polled.end()) {
        if (polled.size() >= kFiles) polled.clear();
        it = polled.emplace(polled.end(), *host, files::Reused<Strong<NSObject>>{});
    }
    const auto& now = it->second.current(
        *host, [](const std::vector<uint8_t>& bytes) { return Strong<NSObject>(parse(bytes)); });
    if (exists) *exists = now.exists;
    return now.value.get();
}

}  // namespace plist

void PLOpaqueValue::objcMethods(Class) {}
PLOpaqueValue::~PLOpaqueValue() { plist_free(static_cast<plist_t>(node_)); }
std::string PLOpaqueValue::description() const {
    if (plist_get_node_type(static_cast<plist_t>(node_)) != PLIST_UID) return "<property-list value>";
    uint64_t uid = 0;
    plist_get_uid_val(static_cast<plist_t>(node_), &uid);
    return "<UID " + std::to_string(uid) + ">";
}

void NSPropertyListSerialization::objcMethods(Class) {}
id NSPropertyListSerialization::propertyListWithData(const NSData* data) {
    return data ? plist::parse(data->bytes()) : nullptr;
}

NSDictionary* NSDictionary::dictionaryWithContentsOfFile(const NSString* devicePath) {
    return NSMutableDictionary::dictionaryWithContentsOfFile(devicePath);
}

NSMutableDictionary* NSMutableDictionary::dictionaryWithContentsOfFile(const NSString* devicePath) {
    if (!devicePath) return nullptr;
    auto host = device::tryHostPath(devicePath->str());
    if (!host) return nullptr;
    return dynamic_cast<NSMutableDictionary*>(plist::readHostFile(*host));
}

bool NSDictionary::writeToFile(const NSString* devicePath, bool atomically) const {
    if (!devicePath) return false;
    auto host = device::tryHostPath(devicePath->str());
    if (!host) return false;
    if (atomically) return plist::writeHostFileAtomically(*host, this, {}, device::root());
    std::string xml = plist::toXML(this);
    if (xml.empty()) return false;
    // In place, but never through a link.
    int fd = open(host->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = ::write(fd, xml.data(), xml.size()) == ssize_t(xml.size());
    return (close(fd) == 0) && ok;
}
