#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>

#include "platform/foundation/Foundation.h"

namespace plist {
namespace {

id fromNode(plist_t n, int depth) {
    if (!n || depth > 512) return nullptr;
    switch (plist_get_node_type(n)) {
    case PLIST_BOOLEAN: { uint8_t b = 0; plist_get_bool_val(n, &b); return NSNumber::numberWithBool(b != 0); }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(n, &v);
        return NSNumber::numberWithLongLong(static_cast<long long>(v));
    }
    case PLIST_REAL: { double d = 0; plist_get_real_val(n, &d); return NSNumber::numberWithDouble(d); }
    case PLIST_STRING:
    case PLIST_KEY: {
        char* s = nullptr;
        if (plist_get_node_type(n) == PLIST_STRING) plist_get_string_val(n, &s); else plist_get_key_val(n, &s);
        std::string v = s ? s : "";
        free(s);
        return NSString::with(std::move(v));
    }
    case PLIST_DATA: {
        char* d = nullptr; uint64_t len = 0;
        plist_get_data_val(n, &d, &len);
        NSData* data = NSData::dataWithBytes(d, d ? len : 0);
        free(d);
        return data;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(n, &sec, &usec);
        return NSDate::dateWithTimeIntervalSinceReferenceDate(sec + usec / 1e6);
    }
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
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(n, &it);
        for (;;) {
            char* key = nullptr;
            plist_t val = nullptr;
            plist_dict_next_item(n, it, &key, &val);
            if (!val) { free(key); break; }
            id v = fromNode(val, depth + 1);
            std::string k = key ? key : "";
            free(key);
            if (!v) { free(it); return nullptr; }
            d->setObject(v, k);
        }
        free(it);
        return d;
    }
    default:
        return nullptr;
    }
}

plist_t toNode(const NSObject* v, int depth) {
    if (!v || depth > 512) return nullptr;
    if (auto* s = dynamic_cast<const NSString*>(v)) return plist_new_string(s->UTF8String());
    if (auto* n = dynamic_cast<const NSNumber*>(v)) {
        switch (n->kind()) {
        case NSNumber::Kind::Bool: return plist_new_bool(n->boolValue());
        case NSNumber::Kind::Integer: return plist_new_uint(static_cast<uint64_t>(n->longLongValue()));
        case NSNumber::Kind::Real: return plist_new_real(n->doubleValue());
        }
    }
    if (auto* d = dynamic_cast<const NSData*>(v))
        return plist_new_data(reinterpret_cast<const char*>(d->bytes().data()), d->length());
    if (auto* d = dynamic_cast<const NSDate*>(v)) {
        double t = d->timeIntervalSinceReferenceDate();
        double sec = std::floor(t);
        return plist_new_date(static_cast<int32_t>(sec), static_cast<int32_t>((t - sec) * 1e6));
    }
    if (auto* a = dynamic_cast<const NSArray*>(v)) {
        plist_t arr = plist_new_array();
        for (id item : *a) {
            plist_t c = toNode(item, depth + 1);
            if (!c) { plist_free(arr); return nullptr; }
            plist_array_append_item(arr, c);
        }
        return arr;
    }
    if (auto* d = dynamic_cast<const NSDictionary*>(v)) {
        plist_t dict = plist_new_dict();
        for (auto& k : d->keys()) {
            plist_t c = toNode(d->objectForKey(k), depth + 1);
            if (!c) { plist_free(dict); return nullptr; }
            plist_dict_set_item(dict, k.c_str(), c);
        }
        return dict;
    }
    return nullptr;
}

}  // namespace

id parse(const std::vector<uint8_t>& bytes) {
    if (bytes.empty() || bytes.size() > 0xffffffffu) return nullptr;
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) return nullptr;
    id v = fromNode(root, 0);
    plist_free(root);
    return v;
}

id readHostFile(const std::string& hostPath) {
    auto bytes = device::readHostFile(hostPath);
    return bytes ? parse(*bytes) : nullptr;
}

std::string toXML(const NSObject* value) {
    plist_t n = toNode(value, 0);
    if (!n) return {};
    char* xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(n, &xml, &len);
    std::string s(xml ? xml : "", xml ? len : 0);
    free(xml);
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

bool writeHostFileAtomically(const std::string& hostPath, const NSObject* value) {
    std::string xml = toXML(value);
    if (xml.empty()) return false;
    std::string tmp = hostPath + ".tmp." + std::to_string(getpid());
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(xml.data(), 1, xml.size(), f) == xml.size();
    ok = (fflush(f) == 0) && ok;
    ok = (fsync(fileno(f)) == 0) && ok;
    ok = (fclose(f) == 0) && ok;
    if (!ok || rename(tmp.c_str(), hostPath.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace plist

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
    if (atomically) return plist::writeHostFileAtomically(*host, this);
    std::string xml = plist::toXML(this);
    if (xml.empty()) return false;
    std::ofstream f(*host, std::ios::binary | std::ios::trunc);
    f << xml;
    return static_cast<bool>(f.flush());
}
