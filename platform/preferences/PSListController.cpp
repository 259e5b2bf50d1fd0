/*
 * Shows a settings page as a grouped table built from a flat list of specifiers, which can be read
 * from a property list. The page's "specifiers" method gives the list, buildGroups cuts it into
 * sections, and the table's questions are answered from those sections. Cells are made when first
 * needed and kept with their specifier until reloadSpecifiers drops cells and groups together. By
 * default a row's value is read from and written to the preference file its "defaults" names. The
 * list items page at the end shows the choices of one row and ticks the stored one.
 */
#include "platform/preferences/PSListController.h"

#include <algorithm>
#include <unordered_map>

#include "platform/foundation/PropertyList.h"
#include "platform/uikit/Messaging.h"

namespace {

// kGroupGap is the height of the blank row above a group without a title. kFooterMargin is the
// side margin of titles as well as footers.
constexpr double kGroupGap = 35, kFooterFont = 13, kFooterMargin = 15;
constexpr const char* kPreferencesFolder = "/var/mobile/Library/Preferences/";

// Made on first use and never destroyed, so it can be used while other statics are being
// initialised or torn down.
std::unordered_map<Class, Strong<NSString>>& bundleFolders() {
    static auto* m = new std::unordered_map<Class, Strong<NSString>>();
    return *m;
}

// The kind of a property-list value, as a log line names it.
std::string kindOf(id v) {
    if (dynamic_cast<NSString*>(v)) return "a text";
    if (dynamic_cast<NSNumber*>(v)) return "a number";
    if (dynamic_cast<NSArray*>(v)) return "a list";
    if (dynamic_cast<NSDictionary*>(v)) return "a dictionary";
    return "a " + objc::describeClass(v);
}

// ---- reading a specifier list ----

// A specifier list that failed: why, for the log line.
struct ListError {
    // Thrown by the reading functions below and caught in loadSpecifiersFromPlistName, so a bad
    // list costs the page its rows and does not end the program.
    std::string why;
};

// Fields that must be strings when they are present. Because checkItem has tested them, a nil from
// textField later means that the field is absent, not that it has the wrong type.
constexpr const char* kTextFields[] = {"cell",       "label", "key",       "defaults",
                                       "get",        "set",   "action",    "detail",
                                       "footerText", "id",    "cellClass", "headerCellClass"};
constexpr const char* kListFields[] = {"validValues", "validTitles"};

NSString* textField(NSDictionary* item, const char* key) {
    return dynamic_cast<NSString*>(item->objectForKey(key));
}

// Checks one item before any specifier is made from it. Absent fields pass, except "cell", which
// must name a known kind. The index in the message counts from 0, as in: item 2: "key" is a
// number, not a text.
void checkItem(NSDictionary* item, size_t index) {
    auto fail = [&](const std::string& why) {
        throw ListError{"item " + std::to_string(index) + ": " + why};
    };
    for (const char* k : kTextFields)
        if (id v = item->objectForKey(k); v && !dynamic_cast<NSString*>(v))
            fail("\"" + std::string(k) + "\" is " + kindOf(v) + ", not a text");
    for (const char* k : kListFields)
        if (id v = item->objectForKey(k); v && !dynamic_cast<NSArray*>(v))
            fail("\"" + std::string(k) + "\" is " + kindOf(v) + ", not a list");
    NSString* cell = textField(item, "cell");
    // fail always throws, so cell is not nil on the next line.
    if (!cell) fail("no \"cell\" kind");
    if (PSTableCell::cellTypeFromString(cell) < 0) fail("\"" + cell->str() + "\" is no kind of cell");
}

// An absent name and an empty one both give the fallback. Without a fallback the result is a null
// selector, which means that the row has no such method.
SEL selectorField(NSDictionary* item, const char* key, const char* fallback) {
    NSString* s = textField(item, key);
    if (s && !s->str().empty()) return sel_registerName(s->UTF8String());
    return fallback ? sel_registerName(fallback) : nullptr;
}

// Expects an item that checkItem has passed, since the cell kind is not tested again here.
PSSpecifier* specifierFromItem(NSDictionary* item, id target) {
    long type = PSTableCell::cellTypeFromString(textField(item, "cell"));
    // Groups, buttons and links hold no value and get neither getter nor setter, even if the item
    // names them. Other kinds fall back to the page's own readPreferenceValue: and
    // setPreferenceValue:specifier:.
    bool setting = type != PSGroupCell && type != PSButtonCell && type != PSLinkCell;
    Class detail = nullptr;
    if (NSString* d = textField(item, "detail")) {
        // An unknown class is logged and the row is kept without a detail page; a PSLinkListCell
        // row still gets the standard items page below.
        detail = objc_getClass(d->UTF8String());
        if (!detail) NSLog("PSListController: no class named %@ for the row %@", d, textField(item, "label"));
    }
    if (!detail && type == PSLinkListCell) detail = PSListItemsController::class_();
    PSSpecifier* s = PSSpecifier::preferenceSpecifierNamed(
        textField(item, "label"), target,
        setting ? selectorField(item, "set", "setPreferenceValue:specifier:") : nullptr,
        setting ? selectorField(item, "get", "readPreferenceValue:") : nullptr, detail, type, nullptr);
    // The whole item becomes the row's properties, which is where preferenceFile, buildGroups and
    // cellForSpecifier look up "defaults", "footerText" and "cellClass".
    s->setProperties(item);
    if (NSString* ident = textField(item, "id")) s->setIdentifier(ident);
    s->setButtonAction(selectorField(item, "action", nullptr));
    // Titles count only together with values: an item with "validTitles" alone gets neither.
    if (auto* values = dynamic_cast<NSArray*>(item->objectForKey("validValues")))
        s->setValues(values, dynamic_cast<NSArray*>(item->objectForKey("validTitles")));
    return s;
}

// Works in two passes, checking all items before it makes the first specifier, so one bad item
// fails the whole list and no half-built page results. The title is written only on success, and
// is nil when the file has none.
NSArray* specifiersFromFile(NSString* path, id target, NSString** title) {
    if (!NSFileManager::defaultManager()->fileExistsAtPath(path)) throw ListError{"there is no such file"};
    NSData* data = NSData::dataWithContentsOfFile(path);
    if (!data) throw ListError{"it cannot be read"};
    id root = plist::parse(data->bytes());
    if (!root) throw ListError{"it is not a property list"};
    auto* dict = dynamic_cast<NSDictionary*>(root);
    if (!dict) throw ListError{"its root is " + kindOf(root) + ", not a dictionary"};
    auto* items = dynamic_cast<NSArray*>(dict->objectForKey("items"));
    if (!items)
        throw ListError{dict->objectForKey("items")
                            ? "\"items\" is " + kindOf(dict->objectForKey("items")) + ", not a list"
                            : "it has no \"items\""};
    for (size_t i = 0; i < items->count(); ++i) {
        auto* item = dynamic_cast<NSDictionary*>(items->objectAtIndex(i));
        if (!item)
            throw ListError{"item " + std::to_string(i) + " is " + kindOf(items->objectAtIndex(i)) +
                            ", not a dictionary"};
        checkItem(item, i);
    }
    auto* out = NSMutableArray::array();
    // The cast is unchecked because the loop above has refused items that are not dictionaries.
    for (id item : *items) out->addObject(specifierFromItem(static_cast<NSDictionary*>(item), target));
    *title = dynamic_cast<NSString*>(dict->objectForKey("title"));
    return out;
}

// ---- the standard preference file of a row ----

NSString* preferenceFile(PSSpecifier* s) {
    // "com.example.app" gives "/var/mobile/Library/Preferences/com.example.app.plist", and the
    // absolute "/a/b" gives "/a/b.plist". Without "defaults" there is no file, and
    // setPreferenceValue then saves nothing.
    auto* defaults = dynamic_cast<NSString*>(s->propertyForKey("defaults"));
    if (!defaults || defaults->str().empty()) return nullptr;
    if (defaults->str()[0] == '/') return NSString::stringWithFormat("%@.plist", defaults);
    return NSString::stringWithFormat("%s%@.plist", kPreferencesFolder, defaults);
}

// Climbs the superclasses until it meets PSTableCell. A nil class gives false, so an unknown class
// name fails in the same way as a class of another kind.
bool isCellClass(Class c) {
    for (; c; c = class_getSuperclass(c))
        if (c == PSTableCell::class_()) return true;
    return false;
}

// ---- the table's own rows ----

UITableViewCell* plainRow(double height) {
    // Handed out with the reference from new, which the callers take over with objc::adopt.
    auto* c = new UITableViewCell(UITableViewCellStyleDefault, nullptr);
    c->setFrame({{0, 0}, {320, height}});
    c->setUserInteractionEnabled(false);
    c->setBackgroundColor(UIColor::clearColor());  // the table's grey between the groups
    return c;
}

// The row is as tall as its wrapped text needs. At width 320 the text is 290 wide; a title 17 high
// starts at 35 - 8 = 27 and makes a row of 27 + 17 + 6 = 50, while a footer 16 high makes 6 + 16 +
// 8 = 30.
UITableViewCell* textRow(NSString* text, double width, bool header) {
    auto* label = new UILabel(CGRectZero);
    label->setText(header ? text->uppercaseString() : text);
    label->setFont(UIFont::systemFontOfSize(header ? 14 : kFooterFont));
    label->setTextColor(UIColor::colorWithWhite(0.43, 1));
    label->setNumberOfLines(0);
    // A table narrower than both margins would otherwise give a negative width.
    double w = std::max(0.0, width - 2 * kFooterMargin);
    CGSize s = label->sizeThatFits({w, 0});
    double top = header ? kGroupGap - 8 : 6;
    label->setFrame({{kFooterMargin, top}, {w, s.height}});
    UITableViewCell* row = plainRow(top + s.height + (header ? 6 : 8));
    row->addSubview(label);
    return row;
}

}  // namespace

// ---- rows -------------------------------------------------------------------------------

NSArray* PSListController::specifiers() {
    // An empty list stands in for nil, because the callers loop over the result without testing
    // it.
    if (!_specifiers) _specifiers = NSArray::array();
    return _specifiers;
}

// Goes through the runtime instead of calling specifiers() directly, so that a page class which
// defines the selector itself is asked. Such a page must answer with a list, empty if need be,
// since the callers dereference it.
NSArray* PSListController::specifierList() { return msg<NSArray*>(this, "specifiers"); }

void PSListController::setSpecifiers(NSArray* s) {
    _specifiers = s;
    // Before the first build it is enough to store the list; buildGroups asks for it when the
    // table does.
    if (built_) reloadSpecifiers();
}

// One folder per class; a second call for the same class replaces the first.
void PSListController::setBundlePathForClass(Class c, NSString* devicePath) {
    bundleFolders()[c] = devicePath;
}

// The page's own folder wins. Otherwise the nearest class in its superclass chain that has a
// folder decides, so a subclass shares its parent's folder until it is given one.
NSString* PSListController::bundlePath() const {
    if (bundlePath_) return bundlePath_;
    auto& folders = bundleFolders();
    for (Class c = object_getClass(const_cast<PSListController*>(this)); c; c = class_getSuperclass(c))
        if (auto it = folders.find(c); it != folders.end()) return it->second;
    return nullptr;
}

// Failures are logged and answered with an empty list, never nil. The file's title is used only if
// the page has none yet, so a title set earlier stays.
NSArray* PSListController::loadSpecifiersFromPlistName(NSString* name, id target) {
    NSString* folder = bundlePath();
    NSString* path = NSString::stringWithFormat("%@/%@.plist", folder, name);
    if (!folder) {
        NSLog("PSListController: %@ has no bundle folder; no rows from %@", this, name);
        return NSArray::array();
    }
    try {
        NSString* title = nullptr;
        NSArray* list = specifiersFromFile(path, target, &title);
        if (title && !title_) setTitle(title);
        return list;
    } catch (const ListError& e) {
        NSLog("PSListController: no rows from the specifier list %@: %s", path, e.why);
        return NSArray::array();
    }
}

// Asks for the page's list, which may load it. The first match wins where identifiers repeat, and
// a nil identifier matches nothing.
PSSpecifier* PSListController::specifierForID(NSString* identifier) {
    for (id o : *specifierList())
        if (auto* s = dynamic_cast<PSSpecifier*>(o);
            s && identifier && identifier->isEqualToString(s->identifier()))
            return s;
    return nullptr;
}

// Drops cells and groups but leaves _specifiers alone: a page that keeps its list there gets new
// cells for the same rows.
void PSListController::reloadSpecifiers() {
    // The old rows live until the table has let go of them.
    auto oldCells = std::move(cells_);
    auto oldGroups = std::move(groups_);
    // A vector that was moved from has no promised content, so both are emptied explicitly.
    cells_.clear();
    groups_.clear();
    // Must come before reloadData: with built_ still true, buildGroups would return at once and
    // the table would find no sections.
    built_ = false;
    if (table_) table_->reloadData();
}

// The saved value comes first, then the row's "default" property, which may itself be nil. The
// file is asked again at each call, so a change made elsewhere is seen.
id PSListController::readPreferenceValue(PSSpecifier* s) {
    if (!s) return nullptr;
    auto* key = dynamic_cast<NSString*>(s->propertyForKey("key"));
    NSString* file = preferenceFile(s);
    id value = nullptr;
    if (key && file)
        if (NSDictionary* d = NSDictionary::dictionaryWithContentsOfFile(file)) value = d->objectForKey(key);
    return value ? value : s->propertyForKey("default");
}

void PSListController::setPreferenceValue(id value, PSSpecifier* s) {
    auto* key = s ? dynamic_cast<NSString*>(s->propertyForKey("key")) : nullptr;
    NSString* file = s ? preferenceFile(s) : nullptr;
    // Without a key, a file or a value there is nothing to save; a nil value does not remove a
    // saved one.
    if (!key || !file || !value) return;
    // The file is read whole, changed in one key and written back, so the other settings in it
    // survive. A file that does not exist yet starts as an empty dictionary.
    NSMutableDictionary* d = NSMutableDictionary::dictionaryWithContentsOfFile(file);
    if (!d) {
        // A file that is there but unreadable is someone's data: it is not replaced.
        if (NSFileManager::defaultManager()->fileExistsAtPath(file)) {
            NSLog("PSListController: %@ is not a property list; %@ not saved", file, key);
            return;
        }
        d = NSMutableDictionary::dictionary();
    }
    d->setObject(value, key);
    if (!d->writeToFile(file, true)) NSLog("PSListController: %@ could not be written", file);
}

// ---- the table ------------------------------------------------------------------------------

UITableView* PSListController::table() {
    // Asking for the view makes loadView run if it has not yet, and that is what sets table_.
    view();
    return table_;
}

void PSListController::loadView() {
    table_ = objc::adopt(new UITableView(UIScreen::mainScreen()->bounds(), UITableViewStyleGrouped));
    table_->setBackgroundColor(UIColor::colorWithRed(0.937, 0.937, 0.957, 1));
    // The table asks this page for sections, rows, heights and selection through the selectors
    // registered in objcMethods.
    table_->setDataSource(this);
    table_->setDelegate(this);
    view_ = table_.get();
}

// Only cells that have already been made are refreshed, and by message, so a cell class can answer
// with a method of its own.
void PSListController::viewWillAppear(bool animated) {
    // A page is asked for its rows each time it comes on screen (a page may keep a list).
    specifierList();
    // Values may have changed on a page opened from here.
    for (auto& [s, cell] : cells_) msg<void>(cell, "refreshCellContentsWithSpecifier:", static_cast<id>(s));
}

void PSListController::viewWillDisappear(bool animated) {
    // An edit in progress ends with the page, and is saved as return saves it.
    for (auto& [s, cell] : cells_)
        if (auto* text = dynamic_cast<PSEditableTableCell*>(cell.get())) text->endEditing();
}

// Cuts the flat list into sections. The list A, group, B, C gives two: one with A alone and no
// group specifier, then one with B and C. A group with no rows still makes a section.
void PSListController::buildGroups() {
    if (built_) return;
    // Set before the list is asked for, so that a question from the table in the meantime does not
    // start a second build inside this one.
    built_ = true;
    groups_.clear();
    double width = table_ ? table_->frame().size.width : UIScreen::mainScreen()->bounds().size.width;
    for (id o : *specifierList()) {
        auto* s = dynamic_cast<PSSpecifier*>(o);
        if (!s) continue;
        // A row ahead of the first group opens a section of its own, so back() below always has
        // something to refer to.
        if (s->cellType() == PSGroupCell || groups_.empty()) groups_.push_back({});
        Group& g = groups_.back();
        if (s->cellType() != PSGroupCell) {
            g.rows.push_back(s);
            continue;
        }
        g.group = s;
        if (id header = s->propertyForKey("headerCellClass")) {
            // The header class may be given by name, as in a property list, or as a class object
            // by code.
            Class cls = dynamic_cast<NSString*>(header)
                            ? objc_getClass(static_cast<NSString*>(header)->UTF8String())
                            : dynamic_cast<Class>(header);
            id cell = cls ? msg<id>(cls, "alloc") : nullptr;
            // The one-argument initialiser is preferred where the class has it; otherwise the
            // header is made in the way ordinary cells are.
            if (cell && uikit::answers(cell, "initWithSpecifier:"))
                cell = msg<id>(cell, "initWithSpecifier:", static_cast<id>(s));
            else if (cell)
                cell = msg<id>(cell, "initWithStyle:reuseIdentifier:specifier:", 0L, NSSTR("headerCell"),
                               static_cast<id>(s));
            if (auto* c = dynamic_cast<UITableViewCell*>(cell)) {
                // The cell is asked for its height at the table's width, and gets 44 when it does
                // not answer.
                double h = uikit::answers(c, "preferredHeightForWidth:")
                               ? msg<double>(c, "preferredHeightForWidth:", width)
                               : 44;
                c->setFrame({{0, 0}, {width, h}});
                g.top = objc::adopt(c);
            } else {
                NSLog("PSListController: no header cell of class %@", header);
            }
        }
        // Also reached when the header class was unknown or made no cell, so the group then falls
        // back to its title or the blank gap.
        if (!g.top)
            g.top = objc::adopt(s->name() && s->name()->length() ? textRow(s->name(), width, true)
                                                                 : plainRow(kGroupGap));
        if (auto* footer = dynamic_cast<NSString*>(s->propertyForKey("footerText"));
            footer && footer->length())
            g.footer = objc::adopt(textRow(footer, width, false));
    }
    // Only a section opened by a row ahead of the first group still lacks a top here. It needs one
    // because row 0 of each section is the top.
    for (Group& g : groups_)
        if (!g.top) g.top = objc::adopt(plainRow(kGroupGap));
}

// Null for a section out of range. The pointer leads into groups_, so it must not be kept across a
// reload.
const PSListController::Group* PSListController::groupAt(long section) const {
    return section >= 0 && size_t(section) < groups_.size() ? &groups_[size_t(section)] : nullptr;
}

// Row 0 is the top, so the specifier at index r sits in row r + 1. In a section with two
// specifiers and a footer, rows 1 and 2 give specifiers and rows 0 and 3 give nil. It does not
// build the groups itself, so it finds nothing before buildGroups has run.
PSSpecifier* PSListController::rowAt(NSIndexPath* ip) const {
    const Group* g = ip ? groupAt(ip->section()) : nullptr;
    long r = ip ? ip->row() - 1 : -1;
    return g && r >= 0 && size_t(r) < g->rows.size() ? g->rows[size_t(r)] : nullptr;
}

// Gives the cell already made for the row or makes and keeps one. The cell belongs to this page,
// and the caller must not hold on to it across a reload without a reference of its own.
PSTableCell* PSListController::cellForSpecifier(PSSpecifier* s) {
    for (auto& [row, cell] : cells_)
        if (row == s) return cell;
    // A group headed by a cell of its own has that cell as its row's cell.
    for (const Group& g : groups_)
        if (g.group == s && s->propertyForKey("headerCellClass"))
            if (auto* header = dynamic_cast<PSTableCell*>(g.top.get())) return header;
    Class cls = nullptr;
    id named = s->propertyForKey("cellClass");
    if (auto* n = dynamic_cast<NSString*>(named))
        cls = objc_getClass(n->UTF8String());
    else if (auto* k = dynamic_cast<Class>(named))
        cls = k;
    // Catches both a name without a class and a class that is no PSTableCell. The row is still
    // shown, with the cell its kind normally has.
    if (named && !isCellClass(cls)) {
        NSLog("PSListController: no cell class %@ for %@; the standard cell serves", named, s);
        cls = nullptr;
    }
    if (!cls) cls = PSTableCell::cellClassForType(s->cellType());
    long style = s->cellType() == PSLinkListCell ? 1 : 0;
    // No reuse identifier: a page keeps its own cells.
    id made = msg<id>(msg<id>(cls, "alloc"), "initWithStyle:reuseIdentifier:specifier:", style,
                      static_cast<NSString*>(nullptr), static_cast<id>(s));
    auto* cell = dynamic_cast<PSTableCell*>(made);
    // An initialiser may give back nil or some other object; the standard cell then takes its
    // place.
    if (!cell) cell = PSTableCell::initWithStyle(style, nullptr, s);
    cells_.emplace_back(s, objc::adopt(cell));
    return cell;
}

long PSListController::sectionCount() {
    buildGroups();
    return long(groups_.size());
}

long PSListController::rowCount(long section) {
    buildGroups();
    const Group* g = groupAt(section);
    // The top row, the specifiers and an optional footer: three specifiers with a footer make 1 +
    // 3 + 1 = 5 rows.
    return g ? 1 + long(g->rows.size()) + (g->footer ? 1 : 0) : 0;
}

UITableViewCell* PSListController::cellAt(NSIndexPath* ip) {
    buildGroups();
    const Group* g = groupAt(ip->section());
    if (!g) return nullptr;
    if (ip->row() == 0) return g->top;
    if (PSSpecifier* s = rowAt(ip)) return cellForSpecifier(s);
    // Past the top and the specifiers only the footer is left, nil when the group has none.
    return g->footer;
}

double PSListController::heightAt(NSIndexPath* ip) {
    buildGroups();
    const Group* g = groupAt(ip->section());
    if (!g) return 0;
    // Rows of specifiers are all 44 high, whatever their cell's frame says; tops and footers keep
    // the height they were built with.
    if (rowAt(ip)) return 44;
    UITableViewCell* c = ip->row() == 0 ? g->top.get() : g->footer.get();
    return c ? c->frame().size.height : 0;
}

// Tops and footers have no specifier and are refused. Rows of the items page have neither an
// action nor a detail page, and text rows need the tap to begin editing, so both are let in by
// kind.
bool PSListController::selectable(NSIndexPath* ip) {
    PSSpecifier* s = rowAt(ip);
    return s && (s->buttonAction() || s->detailControllerClass() || s->cellType() == PSListItemCell ||
                 s->cellType() == PSEditTextCell);
}

// The order decides for a row that has several: a button action wins over editing, and editing
// over a detail page.
void PSListController::didSelect(NSIndexPath* ip) {
    PSSpecifier* s = rowAt(ip);
    table_->deselectRowAtIndexPath(ip, true);
    if (!s) return;
    if (s->buttonAction()) {
        s->performButtonAction();
        return;
    }
    // cellForSpecifier gives the cell kept for this row, so editing begins in the one the table
    // shows.
    if (auto* text = dynamic_cast<PSEditableTableCell*>(cellForSpecifier(s))) {
        text->beginEditing();
        return;
    }
    Class detail = s->detailControllerClass();
    if (!detail) return;
    // Made by messages, so a class with its own init is set up by it. A class that is no view
    // controller gives nil here, and the tap then does nothing more.
    auto page = objc::adopt(dynamic_cast<UIViewController*>(msg<id>(msg<id>(detail, "alloc"), "init")));
    UIViewController* vc = page;
    if (!vc) return;
    if (auto* list = dynamic_cast<PSListController*>(vc)) {
        // Specifier and folder are set before the push, because the new page may need both to load
        // its rows. This page's folder is passed on only if the new one finds none through its own
        // class.
        list->setSpecifier(s);
        if (!list->bundlePath()) list->setBundlePath(bundlePath());
    }
    if (!vc->title()) vc->setTitle(s->name());
    if (UINavigationController* nav = navigationController())
        nav->pushViewController(vc, true);
    else
        NSLog("PSListController: %@ is in no navigation controller; %@ not shown", this, vc);
}

// These selectors are how the table reaches the page, and how rows with the default getter and
// setter reach it when it is their target.
void PSListController::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(c, "specifiers", [](PSListController* self, SEL) { return self->specifiers(); });
    addMethod(c, "setSpecifiers:", [](PSListController* self, SEL, NSArray* s) { self->setSpecifiers(s); });
    addMethod(c, "loadSpecifiersFromPlistName:target:", [](PSListController* self, SEL, NSString* n, id t) {
        return self->loadSpecifiersFromPlistName(n, t);
    });
    addMethod(c, "reloadSpecifiers", [](PSListController* self, SEL) { self->reloadSpecifiers(); });
    addMethod(c, "specifierForID:", [](PSListController* self, SEL, NSString* i) {
        return self->specifierForID(i);
    });
    addMethod(c, "specifier", [](PSListController* self, SEL) { return self->specifier(); });
    addMethod(c, "setSpecifier:", [](PSListController* self, SEL, PSSpecifier* s) { self->setSpecifier(s); });
    addMethod(c, "table", [](PSListController* self, SEL) { return self->table(); });
    addMethod(c, "readPreferenceValue:", [](PSListController* self, SEL, PSSpecifier* s) {
        return self->readPreferenceValue(s);
    });
    addMethod(c, "setPreferenceValue:specifier:", [](PSListController* self, SEL, id v, PSSpecifier* s) {
        self->setPreferenceValue(v, s);
    });
    addMethod(c, "numberOfSectionsInTableView:", [](PSListController* self, SEL, UITableView*) {
        return self->sectionCount();
    });
    addMethod(c, "tableView:numberOfRowsInSection:", [](PSListController* self, SEL, UITableView*, long s) {
        return self->rowCount(s);
    });
    addMethod(c, "tableView:cellForRowAtIndexPath:",
              [](PSListController* self, SEL, UITableView*, NSIndexPath* ip) { return self->cellAt(ip); });
    addMethod(c, "tableView:heightForRowAtIndexPath:",
              [](PSListController* self, SEL, UITableView*, NSIndexPath* ip) { return self->heightAt(ip); });
    addMethod(c, "tableView:willSelectRowAtIndexPath:",
              [](PSListController* self, SEL, UITableView*, NSIndexPath* ip) {
                  // Answering nil refuses the selection, so didSelect is not reached for that row.
                  return self->selectable(ip) ? ip : nullptr;
              });
    addMethod(c, "tableView:didSelectRowAtIndexPath:",
              [](PSListController* self, SEL, UITableView*, NSIndexPath* ip) { self->didSelect(ip); });
}

// ---- list items ----------------------------------------------------------------------------

NSArray* PSListItemsController::specifiers() {
    // Built once from the titles of the row that opened this page. The empty group comes first, so
    // title i is entry i + 1 of the list.
    if (_specifiers) return _specifiers;
    auto* rows = NSMutableArray::array();
    rows->addObject(PSSpecifier::emptyGroupSpecifier());
    NSArray* titles = specifier_ ? specifier_->titles() : nullptr;
    for (unsigned long i = 0; titles && i < titles->count(); ++i) {
        // A title that is no string becomes an empty row instead of being left out; otherwise the
        // rows after it would stand for the wrong values. The rows have no getter or setter, since
        // reading and writing go through the opening row's specifier.
        auto* t = dynamic_cast<NSString*>(titles->objectAtIndex(i));
        rows->addObject(PSSpecifier::preferenceSpecifierNamed(t ? t : NSSTR(""), nullptr, nullptr, nullptr,
                                                              nullptr, PSListItemCell, nullptr));
    }
    _specifiers = rows;
    return _specifiers;
}

// Finds the stored value among the choices and sets the tick on every row. If nothing is stored or
// nothing matches, checked_ stays -1 and no row is ticked; among equal values the last one wins.
void PSListItemsController::markStored() {
    checked_ = -1;
    NSArray* values = specifier_ ? specifier_->values() : nullptr;
    id stored = specifier_ ? specifier_->readValue() : nullptr;
    for (unsigned long i = 0; values && stored && i < values->count(); ++i)
        if (plistEqual(values->objectAtIndex(i), stored)) checked_ = long(i);
    NSArray* rows = specifierList();
    // Starts at 1 to pass over the group, so row i stands for value i - 1. Cells that do not exist
    // yet are made here.
    for (unsigned long i = 1; i < rows->count(); ++i)
        cellForSpecifier(static_cast<PSSpecifier*>(rows->objectAtIndex(i)))
            ->setChecked(long(i) - 1 == checked_);
}

void PSListItemsController::didSelect(NSIndexPath* ip) {
    table_->deselectRowAtIndexPath(ip, true);
    // Row 0 is the gap above the choices, so the third choice, in row 3, becomes index 2.
    if (ip) didSelectItem(ip->row() - 1);
}

void PSListItemsController::didSelectItem(long index) {
    NSArray* values = specifier_ ? specifier_->values() : nullptr;
    // A list may have more titles than values; a tap on a row without a value changes nothing.
    if (!values || index < 0 || size_t(index) >= values->count()) return;
    specifier_->writeValue(values->objectAtIndex(size_t(index)));
    // The stored value is read back instead of trusting the tap, so the tick shows what was really
    // kept.
    markStored();
}

void PSListItemsController::viewWillAppear(bool animated) {
    PSListController::viewWillAppear(animated);
    // Comes after the base has refreshed the cells, so that the refresh cannot undo the ticks.
    markStored();
}

// Adds no selectors: those registered for PSListController serve here too. Their functions call
// through a PSListController pointer, so specifiers and didSelect have to remain virtual overrides
// to be reached.
void PSListItemsController::objcMethods(Class) {}
