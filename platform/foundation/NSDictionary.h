#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/runtime/objc.h"

class NSString;
class NSArray;

// A dictionary with text keys that keeps its keys in the order they were first set.
class NSDictionary : public NSObject {
    OBJC_CLASS(NSDictionary, NSObject)
public:
    NSDictionary() = default;
    static NSDictionary* dictionary() { return objc::autoreleased(new NSDictionary()); }
    // nil when the file is missing, unreadable, not a property list or not a dictionary.
    static NSDictionary* dictionaryWithContentsOfFile(const NSString* devicePath);

    unsigned long count() const { return keys_.size(); }
    id objectForKey(const NSString* key) const;
    id objectForKey(const std::string& key) const;
    id valueForKey(const std::string& key) const { return objectForKey(key); }
    NSArray* allKeys() const;
    const std::vector<std::string>& keys() const { return keys_; }
    bool isEqualToDictionary(const NSDictionary* o) const;
    // Writes XML; atomically when asked (a temporary file beside it, then a rename).
    bool writeToFile(const NSString* devicePath, bool atomically) const;
    std::string description() const override;

protected:
    std::vector<std::string> keys_;
    std::unordered_map<std::string, Strong<NSObject>> values_;
};

class NSMutableDictionary : public NSDictionary {
    OBJC_CLASS(NSMutableDictionary, NSDictionary)
public:
    NSMutableDictionary() = default;
    static NSMutableDictionary* dictionary() { return objc::autoreleased(new NSMutableDictionary()); }
    static NSMutableDictionary* dictionaryWithDictionary(const NSDictionary* d);
    static NSMutableDictionary* dictionaryWithContentsOfFile(const NSString* devicePath);
    void setObject(id value, const NSString* key);
    void setObject(id value, const std::string& key);
    void setValue(id value, const std::string& key) { setObject(value, key); }
    void removeObjectForKey(const std::string& key);
    void reserve(size_t count) {  // room for as many keys
        keys_.reserve(count);
        values_.reserve(count);
    }
    void removeAllObjects() {
        keys_.clear();
        values_.clear();
    }
};

// Deep equality of property-list values (strings, numbers, data, dates, arrays, dictionaries).
bool plistEqual(const NSObject* a, const NSObject* b);
