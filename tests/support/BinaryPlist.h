// Hand-made binary property lists, for the inputs a writer of the format would never make:
// NULs in strings and keys, deep nesting, shared and cyclic references, nulls and UIDs.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bplist {

class Builder {
public:
    // Each adds one object and answers its index; references are indices of objects.
    int ascii(const std::string& s) { return add(counted(0x5, s.size()) + s); }
    int utf16(const std::u16string& s) {
        std::string b = counted(0x6, s.size());
        for (char16_t c : s) b += {char(c >> 8), char(c & 0xff)};
        return add(b);
    }
    int integer(uint32_t v) { return add("\x12" + be(v, 4)); }
    int boolean(bool v) { return add(v ? "\x09" : "\x08"); }
    int null() { return add(std::string(1, '\0')); }
    int uid(uint8_t v) { return add(std::string{'\x80', char(v)}); }
    int date(double secondsSince2001) {
        uint64_t bits = 0;
        std::memcpy(&bits, &secondsSince2001, sizeof bits);
        return add("\x33" + be(bits, 8));
    }
    int array(const std::vector<int>& refs) { return add(counted(0xA, refs.size()) + refList(refs)); }
    int dict(const std::vector<std::pair<int, int>>& entries) {
        std::vector<int> keys, values;
        for (auto& [k, v] : entries) keys.push_back(k), values.push_back(v);
        return add(counted(0xD, entries.size()) + refList(keys) + refList(values));
    }
    // Reserves an index for an object added later (for references that point forward).
    int reserve() {
        objects_.emplace_back();
        return int(objects_.size() - 1);
    }
    void set(int index, const std::string& object) { objects_[size_t(index)] = object; }
    std::string arrayBytes(const std::vector<int>& refs) const {
        return counted(0xA, refs.size()) + refList(refs);
    }

    std::string bytes(int top) const {
        std::string out = "bplist00";
        std::vector<uint32_t> offsets;
        for (auto& o : objects_) {
            offsets.push_back(uint32_t(out.size()));
            out += o;
        }
        uint64_t table = out.size();
        for (uint32_t o : offsets) out += be(o, 4);
        out +=
            std::string(6, '\0') + "\x04\x04" + be(objects_.size(), 8) + be(uint64_t(top), 8) + be(table, 8);
        return out;
    }

private:
    static std::string be(uint64_t v, int n) {
        std::string s(size_t(n), '\0');
        for (int i = n - 1; i >= 0; --i, v >>= 8) s[size_t(i)] = char(v & 0xff);
        return s;
    }
    static std::string counted(int type, size_t n) {
        if (n < 15) return std::string(1, char(type << 4 | int(n)));
        return std::string{char(type << 4 | 0xF), '\x12'} + be(n, 4);
    }
    static std::string refList(const std::vector<int>& refs) {
        std::string s;
        for (int r : refs) s += be(uint32_t(r), 4);
        return s;
    }
    int add(const std::string& object) {
        objects_.push_back(object);
        return int(objects_.size() - 1);
    }
    std::vector<std::string> objects_;
};

// Arrays nested `depth` deep, each holding the next, as a binary list.
inline std::string nestedArrays(int depth) {
    Builder b;
    std::vector<int> slots;
    for (int i = 0; i < depth; ++i) slots.push_back(b.reserve());
    for (int i = 0; i < depth; ++i)
        b.set(slots[size_t(i)],
              b.arrayBytes(i + 1 < depth ? std::vector<int>{slots[size_t(i) + 1]} : std::vector<int>{}));
    return b.bytes(slots.empty() ? 0 : slots[0]);
}

// The same as XML text.
inline std::string nestedArraysXML(int depth) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i) s += "<array>";
    for (int i = 0; i < depth; ++i) s += "</array>";
    return s + "</plist>";
}

}  // namespace bplist
