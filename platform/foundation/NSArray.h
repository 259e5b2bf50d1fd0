#pragma once

#include <vector>

#include "platform/runtime/objc.h"

// An ordered list of objects. Indexing past the end answers nil rather than failing,
// so that a stale index never reads outside the list.
class NSArray : public NSObject {
    OBJC_CLASS(NSArray, NSObject)
public:
    NSArray() = default;
    explicit NSArray(std::vector<id> v) : items_(std::move(v)) { retainAll(items_); }
    ~NSArray() override { releaseAll(items_); }
    static NSArray* array() { return objc::autoreleased(new NSArray()); }
    static NSArray* arrayWithArray(const NSArray* a) {
        return objc::autoreleased(new NSArray(a ? a->items_ : std::vector<id>{}));
    }
    static NSArray* arrayWithObjects(std::vector<id> v) { return objc::autoreleased(new NSArray(std::move(v))); }

    unsigned long count() const { return items_.size(); }
    id objectAtIndex(unsigned long i) const { return i < items_.size() ? items_[i] : nullptr; }
    id firstObject() const { return items_.empty() ? nullptr : items_.front(); }
    id lastObject() const { return items_.empty() ? nullptr : items_.back(); }
    bool containsObject(id o) const;
    unsigned long indexOfObject(id o) const;  // NSNotFound when absent
    bool isEqualToArray(const NSArray* o) const;
    const std::vector<id>& items() const { return items_; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    std::string description() const override;

protected:
    // The slots hold their objects strongly.
    static void retainAll(const std::vector<id>& v) { for (id o : v) if (o) o->retain(); }
    static void releaseAll(const std::vector<id>& v) { for (id o : v) if (o) o->release(); }
    std::vector<id> items_;
};

class NSMutableArray : public NSArray {
    OBJC_CLASS(NSMutableArray, NSArray)
public:
    NSMutableArray() = default;
    explicit NSMutableArray(std::vector<id> v) : NSArray(std::move(v)) {}
    static NSMutableArray* array() { return objc::autoreleased(new NSMutableArray()); }
    static NSMutableArray* arrayWithArray(const NSArray* a) {
        return objc::autoreleased(new NSMutableArray(a ? a->items() : std::vector<id>{}));
    }
    void addObject(id o) { if (o) items_.push_back(o->retain()); }
    void insertObject(id o, unsigned long i);
    void removeObject(id o);  // every occurrence
    void removeObjectAtIndex(unsigned long i);
    void removeAllObjects() { setItems({}); }
    void addObjectsFromArray(const NSArray* a) {
        if (!a) return;
        retainAll(a->items());
        items_.insert(items_.end(), a->begin(), a->end());
    }
    void setArray(const NSArray* a) { setItems(a ? a->items() : std::vector<id>{}); }
    // The slots themselves: reordering keeps the counts; a store retains what it puts
    // and releases what it takes.
    std::vector<id>& mutableItems() { return items_; }

private:
    // The old items go only after the new ones are held: they may be the same.
    void setItems(std::vector<id> v) {
        retainAll(v);
        std::swap(items_, v);
        releaseAll(v);
    }
};

// An unordered collection; kept in insertion order so that runs are deterministic.
class NSSet : public NSObject {
    OBJC_CLASS(NSSet, NSObject)
public:
    NSSet() = default;
    explicit NSSet(std::vector<id> v) : items_(std::move(v)) { for (id o : items_) if (o) o->retain(); }
    ~NSSet() override { for (id o : items_) if (o) o->release(); }
    static NSSet* setWithObject(id o) {
        return objc::autoreleased(new NSSet(o ? std::vector<id>{o} : std::vector<id>{}));
    }
    unsigned long count() const { return items_.size(); }
    id anyObject() const { return items_.empty() ? nullptr : items_.front(); }
    bool containsObject(id o) const;
    NSArray* allObjects() const { return NSArray::arrayWithObjects(items_); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<id> items_;
};
