// The test pages' one shared piece: a page that names where it comes from in its only group.
#pragma once

#include "core/Identifiers.h"
#include "platform/foundation/Foundation.h"
#include "platform/preferences/PSListController.h"

namespace testpages {

inline NSArray* rowsNamed(const char* origin) {
    auto* rows = NSMutableArray::array();
    rows->addObject(PSSpecifier::groupSpecifierWithName(NSSTR(origin)));
    return rows;
}

}  // namespace testpages
