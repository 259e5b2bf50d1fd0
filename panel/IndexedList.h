// Which list an index was built from. Current by the list's version while the list is not
// changed; after a change, one comparison of the items tells a list refilled with the same
// items (as applying the preferences does) from a new one, so the index is kept for it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/foundation/Foundation.h"

namespace md {

class IndexedList {
public:
    bool current(const NSArray* list) {
        if (list->version() == version_) return true;
        if (list->items() != items_) return false;
        version_ = list->version();
        return true;
    }
    void take(const NSArray* list) {
        items_ = list->items();
        version_ = list->version();
    }

private:
    uint64_t version_ = 0;  // no list has version 0
    std::vector<id> items_;
};

}  // namespace md
