/*
 * Builds settings rows from language keys and carries their values to and from the preferences
 * file. Switches, links, buttons and lists go through row(), which translates the key into the
 * title and, for a setting, names the page's getter and setter. The pages' getters and setters
 * pass the row back to storedValue() and store(). Both turn the title into its key again, so a
 * setting's text must stand under exactly one key in the language file.
 */
#include "settings/Rows.h"

#include "core/BlurStyles.h"
#include "core/Preferences.h"
#include "settings/Localization.h"

namespace md::rows {

namespace {

long kind(const char* name) { return PSTableCell::cellTypeFromString(NSSTR(name)); }

// The selectors are only names here; a page that shows setting rows must register both methods
// itself.
PSSpecifier* row(const char* titleKey, id page, bool setting, Class detail, const char* cellName) {
    SEL set = setting ? sel_registerName("setValue:forSpecifier:") : nullptr;
    SEL get = setting ? sel_registerName("getValue:") : nullptr;
    return PSSpecifier::preferenceSpecifierNamed(Translator(NSSTR(titleKey)), page, set, get, detail,
                                                 kind(cellName), nullptr);
}

}  // namespace

NSArray* translated(NSArray* keys) {
    auto* titles = NSMutableArray::array();
    for (id key : *keys) titles->addObject(Translator(static_cast<NSString*>(key)));
    return titles;
}

PSSpecifier* group() { return PSSpecifier::emptyGroupSpecifier(); }

PSSpecifier* groupWithFooter(const char* footerKey) {
    PSSpecifier* g = group();
    g->setProperty(Translator(NSSTR(footerKey)), "footerText");
    return g;
}

PSSpecifier* headerGroup(id page, const char* headerCellClass) {
    PSSpecifier* g = PSSpecifier::preferenceSpecifierNamed(NSSTR(""), page, nullptr, nullptr, nullptr,
                                                           kind("PSGroupCell"), nullptr);
    g->setProperty(NSSTR(headerCellClass), "headerCellClass");
    return g;
}

PSSpecifier* toggle(const char* titleKey, id page) {
    return row(titleKey, page, true, nullptr, "PSSwitchCell");
}

PSSpecifier* link(const char* titleKey, id page, Class detail) {
    return row(titleKey, page, false, detail, "PSLinkCell");
}

// The row takes no setter or getter; the page needs a method named `action`.
PSSpecifier* button(const char* titleKey, id page, const char* action) {
    PSSpecifier* b = row(titleKey, page, false, nullptr, "PSLinkCell");
    b->setButtonAction(sel_registerName(action));
    return b;
}

PSSpecifier* choice(const char* titleKey, id page, NSArray* values) {
    PSSpecifier* c = row(titleKey, page, true, PSListItemsController::class_(), "PSLinkListCell");
    // Values and titles are paired by position, which holds because translated() keeps order and
    // length.
    c->setValues(values, translated(values));
    return c;
}

NSArray* blurStyleKeys() {
    auto* keys = NSMutableArray::array();
    for (const BlurStyle* s : kBlurStylesAsListed) keys->addObject(NSSTR(s->key));
    return keys;
}

NSString* preferenceKey(PSSpecifier* row) { return getNotTranslated(row ? row->name() : nullptr); }

// The file is read at each call, so a value written elsewhere shows at the next lookup.
id storedValue(PSSpecifier* row) {
    NSDictionary* prefs = NSDictionary::dictionaryWithContentsOfFile(preferencesPath());
    return prefs ? prefs->objectForKey(preferenceKey(row)) : nil;
}

void store(PSSpecifier* row, id value) { writePreference(preferenceKey(row), value); }

}  // namespace md::rows
