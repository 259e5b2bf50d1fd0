// The rows of the library's settings pages, each titled by a language key; a setting row
// finds its preference key again from its shown title.
#pragma once

#include "platform/preferences/PSListController.h"

namespace md::rows {

PSSpecifier* group();
PSSpecifier* groupWithFooter(const char* footerKey);
// A group named "" whose header is a cell of the class named.
PSSpecifier* headerGroup(id page, const char* headerCellClass);
// A switch bound to the page's getValue: and setValue:forSpecifier:.
PSSpecifier* toggle(const char* titleKey, id page);
PSSpecifier* link(const char* titleKey, id page, Class detail);
PSSpecifier* button(const char* titleKey, id page, const char* action);
// A list of values (stored untranslated) titled by their texts, on the list items page.
PSSpecifier* choice(const char* titleKey, id page, NSArray* values);

// The blur list's style keys, in the order the list shows them.
NSArray* blurStyleKeys();
// The shown texts of language keys, in their order.
NSArray* translated(NSArray* keys);

// The preference key of a setting row: the language key of its title.
NSString* preferenceKey(PSSpecifier* row);
// What the preferences file holds under the row's key; nil when nothing.
id storedValue(PSSpecifier* row);
// The settings write of a row's new value ("checked" = NO).
void store(PSSpecifier* row, id value);

}  // namespace md::rows
