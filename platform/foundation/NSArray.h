#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/runtime/objc.h"

// An ordered list of objects. Indexing past the end answers nil rather than failing,
// so that a stale index never reads outside the list.
class NSArray : public NSObject {
    OBJC_CLASS(NSArray, NSObject)
public:
    NSArray() = default;
    explicit NSArray(std::vector<id> v) : items_(std::move(v)) { retainAll(items_); }
    ~NSArray() override {
        if (keeper_)
            keeper_->release();
        else
            releaseAll(items_);
    }
    static NSArray* array() { return objc::autoreleased(new NSArray()); }
    static NSArray* arrayWithArray(const NSArray* a) {
        return objc::autoreleased(new NSArray(a ? a->items_ : std::vector<id>{}));
    }
    static NSArray* arrayWithObjects(std::vector<id> v) {
        return objc::autoreleased(new NSArray(std::move(v)));
    }

    unsigned long count() const { return items_.size(); }
    id objectAtIndex(unsigned long i) const { return i < items_.size() ? items_[i] : nullptr; }
    id firstObject() const { return items_.empty() ? nullptr : items_.front(); }
    id lastObject() const { return items_.empty() ? nullptr : items_.back(); }
    bool containsObject(id o) const;
    unsigned long indexOfObject(id o) const;  // NSNotFound when absent
    bool isEqualToArray(const NSArray* o) const;
    const std::vector<id>& items() const { return items_; }  // device layer only: DeviceLayerOnly.h
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    std::string description() const override;
    // Changes with every change of the items, and no two lists of the process share one, so
    // (list, version) tells whether a list is still what it was without comparing its items.
    uint64_t version() const { return version_; }

protected:
    // The slots hold their objects strongly.
    static void retainAll(const std::vector<id>& v) {
        for (id o : v)
            if (o) o->retain();
    }
    static void releaseAll(const std::vector<id>& v) {
        for (id o : v)
            if (o) o->release();
    }
    static uint64_t nextVersion();
    void changed() { version_ = nextVersion(); }
    std::vector<id> items_;
    uint64_t version_ = nextVersion();
    // When set, a list that nobody changes holding every item: the slots hold none themselves.
    NSArray* keeper_ = nullptr;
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
    void addObject(id o) {
        if (!o) return;
        own();
        items_.push_back(o->retain());
        changed();
    }
    void insertObject(id o, unsigned long i);
    void removeObject(id o);  // every occurrence
    void removeObjectAtIndex(unsigned long i);
    void removeAllObjects() { setItems({}); }
    void addObjectsFromArray(const NSArray* a) {
        if (!a) return;
        own();
        retainAll(a->items());
        items_.insert(items_.end(), a->begin(), a->end());
        changed();
    }
    void setArray(const NSArray* a) { setItems(a ? a->items() : std::vector<id>{}); }
    // The slots themselves, for changing them in place: the list takes a new version at each
    // call; reordering keeps the counts; a store retains what it puts and releases what it takes.
    std::vector<id>& mutableItems() {
        own();
        changed();
        return items_;
    }
    // Adds objects that `keeper` holds, a list that never changes (not a mutable one), without
    // counting each: a long list of search matches is handed out at the cost of its slots. The
    // first other change of the list counts them all.
    void addObjectsHeldBy(const NSArray* keeper, std::vector<id> objects);

private:
    // From here on the slots hold their objects themselves.
    void own() {
        if (!keeper_) return;
        retainAll(items_);
        std::exchange(keeper_, nullptr)->release();
    }
    // The old items go only after the new ones are held: they may be the same.
    void setItems(std::vector<id> v) {
        retainAll(v);
        std::swap(items_, v);
        if (keeper_)
            std::exchange(keeper_, nullptr)->release();
        else
            releaseAll(v);
        changed();
    }
};

// An unordered collection; kept in insertion order so that runs are deterministic.
class NSSet : public NSObject {
    OBJC_CLASS(NSSet, NSObject)
public:
    NSSet() = default;
    explicit NSSet(std::vector<id> v) : items_(std::move(v)) {
        for (id o : items_)
            if (o) o->retain();
    }
    ~NSSet() override {
        for (id o : items_)
            if (o) o->release();
    }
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
