#include "platform/preferences/PSListController.h"

namespace {
// Known by name from load time, so that a page's rows may name them ("cellClass", "detail").
const bool registered = [] {
    for (Class c :
         {PSSpecifier::class_(), PSTableCell::class_(), PSSwitchTableCell::class_(),
          PSEditableTableCell::class_(), PSListController::class_(), PSListItemsController::class_()})
        (void)c;
    return true;
}();
}  // namespace
