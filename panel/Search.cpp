// The search field in the song table's header: it filters the song list by title.
#include "core/Methods.h"
#include "core/State.h"
#include "panel/Panel.h"
#include "panel/TitleIndex.h"
#include "platform/foundation/DeviceLayerOnly.h"

namespace md {

namespace {

bool isEmpty(UITextField* field) {
    NSString* text = field ? field->text() : nullptr;
    return !text || text->length() == 0;
}

void showWholeList() {
    isSearching = NO;
    if (tableView) tableView->reloadData();
}

}  // namespace

void songListChanged() { TitleIndex::songs().prepare(songList); }

void textDidChange(id self, SEL cmd, UITextField* field) {
    if (result) result->removeAllObjects();
    if (isEmpty(field)) return showWholeList();
    isSearching = YES;
    // Lower-casing the query once gives the same matches as once per item.
    const std::string query = lowercaseUTF8(field->text()->str());
    TitleIndex::songs().search(songList, query, result);
    if (tableView) tableView->reloadData();
}

void textFieldDidBeginEditing(id self, SEL cmd, UITextField* field) { isSearching = YES; }

void textFieldDidEndEditing(id self, SEL cmd, UITextField* field) {
    if (isEmpty(field)) showWholeList();
}

bool textFieldShouldReturn(id self, SEL cmd, UITextField* field) {
    if (field && field->isFirstResponder()) field->resignFirstResponder();
    if (isEmpty(field)) showWholeList();
    return YES;
}

}  // namespace md
