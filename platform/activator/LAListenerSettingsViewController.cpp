/*
 * Shows one listener's page as a two-section table and keeps the gesture bindings in a preferences
 * file, which is the only record of them. Each refresh builds the cells anew and reads that file
 * again to decide which rows get a check mark, so the page shows what is stored, not what was
 * tapped. A tap runs from didSelect to LAAssignEvent, which rewrites the file, and then to
 * refresh. The table must exist before refresh runs, which is why the setter of the name tests for
 * it.
 */
#include "platform/activator/LAListenerSettingsViewController.h"

namespace {

// The initializer is here for its call to class_(), made during static initialization; the bool
// only gives that call a place to run.
const bool settingsControllerRegistered = [] {
    (void)LAListenerSettingsViewController::class_();
    return true;
}();

constexpr const char* kBindings = "LAEventBindings";

// A missing or unreadable file gives an empty dictionary, so a first assignment starts from
// nothing and the caller needs no null check.
NSMutableDictionary* readPreferences() {
    NSMutableDictionary* d = NSMutableDictionary::dictionaryWithContentsOfFile(NSSTR(kLAPreferencesFile));
    return d ? d : NSMutableDictionary::dictionary();
}

// Sized to its text before it is returned, because refresh places the mark by its width.
UILabel* checkMark(UIColor* tint) {
    auto* l = new UILabel(CGRectZero);
    l->setText(NSSTR("\u2713"));
    l->setTextColor(tint);
    l->sizeToFit();
    return l;
}

}  // namespace

const std::vector<LAEventInfo>& LAKnownEvents() {
    // An event's position is its row in section 1 and the index isBound takes, while its name is
    // the key stored in the file. Reordering therefore leaves stored bindings intact, but a
    // renamed event no longer finds its own.
    static const std::vector<LAEventInfo> events = {
        {"statusbar.swipe.down", "Swipe down on the status bar"},
        {"statusbar.tap.double", "Double tap on the status bar"},
        {"homebutton.press.double", "Double press of the home button"},
        {"homebutton.hold.short", "Short hold of the home button"},
        {"volume.both.press", "Both volume buttons pressed"},
        {"device.shake", "Shake"},
    };
    return events;
}

NSString* LAListenerNameForEvent(NSString* eventName) {
    NSDictionary* d = NSDictionary::dictionaryWithContentsOfFile(NSSTR(kLAPreferencesFile));
    // The casts turn a value of another type into null, so an entry that is not what is expected
    // reads as unbound.
    auto* bindings = d ? dynamic_cast<NSDictionary*>(d->objectForKey(kBindings)) : nullptr;
    return bindings && eventName ? dynamic_cast<NSString*>(bindings->objectForKey(eventName)) : nullptr;
}

void LAAssignEvent(NSString* eventName, NSString* listenerName) {
    if (!eventName) return;
    NSMutableDictionary* prefs = readPreferences();
    auto* old = dynamic_cast<NSDictionary*>(prefs->objectForKey(kBindings));
    // Changes a mutable copy and puts it back under its key, so the file's other entries survive
    // the rewrite. The event name is the key, hence one listener per event: storing B where A was
    // replaces A.
    NSMutableDictionary* bindings = NSMutableDictionary::dictionaryWithDictionary(old);
    if (listenerName)
        bindings->setObject(listenerName, eventName);
    else
        bindings->removeObjectForKey(eventName->str());
    prefs->setObject(bindings, kBindings);
    // Written atomically, so a write that fails leaves the earlier file in place. The failure is
    // only logged, and the next refresh shows the old binding again.
    if (!prefs->writeToFile(NSSTR(kLAPreferencesFile), true))
        NSLog("LAActivator: %s could not be written", kLAPreferencesFile);
}

void LAListenerSettingsViewController::setListenerName(NSString* n) {
    listenerName_ = n;
    // Before the view is loaded the name is just kept; loadView's own refresh shows it later.
    if (table_) refresh();
}

UITableView* LAListenerSettingsViewController::table() {
    // Called for its effect: the first use loads the view, and loadView is what sets table_.
    view();
    return table_;
}

void LAListenerSettingsViewController::loadView() {
    table_ = objc::adopt(new UITableView(UIScreen::mainScreen()->bounds()));
    table_->setDataSource(this);
    table_->setDelegate(this);
    // The table is itself the controller's view. This comes before refresh, which reads the width
    // of view_ to place the check marks.
    view_ = table_.get();
    refresh();
}

void LAListenerSettingsViewController::viewWillAppear(bool) { refresh(); }

bool LAListenerSettingsViewController::isBound(size_t event) const {
    // Reads the preferences file on each call, so a refresh reads it once per known event. `event`
    // must be a valid index into LAKnownEvents().
    NSString* bound = LAListenerNameForEvent(NSSTR(LAKnownEvents()[event].name));
    return bound && listenerName_ && bound->isEqualToString(listenerName_);
}

void LAListenerSettingsViewController::refresh() {
    // The old rows live until the table has let go of them.
    Strong<UITableViewCell> oldHeader = header_;
    auto oldRows = std::move(rows_);
    // The listener's own words, as it answers them.
    header_ = objc::adopt(new UITableViewCell(UITableViewCellStyleSubtitle, nullptr));
    header_->textLabel()->setText(LASharedActivator->localizedTitleForListenerName(listenerName_));
    header_->detailTextLabel()->setText(
        LASharedActivator->localizedDescriptionForListenerName(listenerName_));
    header_->setUserInteractionEnabled(false);
    rows_.clear();
    for (size_t i = 0; i < LAKnownEvents().size(); ++i) {
        auto row = objc::adopt(new UITableViewCell(UITableViewCellStyleDefault, nullptr));
        row->textLabel()->setText(NSSTR(LAKnownEvents()[i].title));
        if (isBound(i)) {
            UILabel* mark = checkMark(row->tintColor());
            mark->setTag(1);
            // Set against the right edge with a margin of 15: in a view 320 wide, a mark 14 wide
            // starts at 320 - 15 - 14 = 291.
            mark->setFrame(
                {{view_->frame().size.width - 15 - mark->frame().size.width, 12}, mark->frame().size});
            row->addSubview(mark);
        }
        rows_.push_back(row);
    }
    table_->reloadData();
}

long LAListenerSettingsViewController::rowCount(long section) const {
    return section == 0 ? 1 : long(rows_.size());
}

UITableViewCell* LAListenerSettingsViewController::cellAt(NSIndexPath* ip) {
    if (ip->section() == 0) return header_;
    // A negative row becomes a huge size_t, so the one comparison rejects rows beyond either end.
    return size_t(ip->row()) < rows_.size() ? rows_[size_t(ip->row())].get() : nullptr;
}

void LAListenerSettingsViewController::didSelect(NSIndexPath* ip) {
    table_->deselectRowAtIndexPath(ip, true);
    if (ip->section() != 1 || size_t(ip->row()) >= LAKnownEvents().size() || !listenerName_) return;
    NSString* event = NSSTR(LAKnownEvents()[size_t(ip->row())].name);
    // An event stored for another listener does not count as bound here, so the first tap takes it
    // over; a second tap passes null and removes it.
    LAAssignEvent(event, isBound(size_t(ip->row())) ? nullptr : listenerName_.get());
    refresh();
}

void LAListenerSettingsViewController::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(c, "listenerName",
              [](LAListenerSettingsViewController* self, SEL) { return self->listenerName(); });
    addMethod(c, "setListenerName:", [](LAListenerSettingsViewController* self, SEL, NSString* n) {
        self->setListenerName(n);
    });
    // Section 0 is the header and section 1 the gestures, as rowCount, cellAt and didSelect
    // assume. The L suffix makes the lambda return long, as the row count does.
    addMethod(c, "numberOfSectionsInTableView:", [](LAListenerSettingsViewController*, SEL, UITableView*) {
        return 2L;
    });
    addMethod(
        c, "tableView:numberOfRowsInSection:",
        [](LAListenerSettingsViewController* self, SEL, UITableView*, long s) { return self->rowCount(s); });
    addMethod(c, "tableView:cellForRowAtIndexPath:",
              [](LAListenerSettingsViewController* self, SEL, UITableView*, NSIndexPath* ip) {
                  return self->cellAt(ip);
              });
    addMethod(c, "tableView:didSelectRowAtIndexPath:",
              [](LAListenerSettingsViewController* self, SEL, UITableView*, NSIndexPath* ip) {
                  self->didSelect(ip);
              });
}
