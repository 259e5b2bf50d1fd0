#pragma once

#include <vector>

#include "platform/preferences/PSTableCell.h"

// A settings page: its rows (`specifiers`, asked through the runtime so that a page's own
// list is used) shown in order as a grouped table, each group with its footer text below
// it. A group's "headerCellClass" row heads it, sized by its preferredHeightForWidth:. A tap
// on a link row pushes its detail controller on the navigation controller; on a button row
// it sends the row's action to its target; on a text row it begins editing its field.
class PSListController : public UIViewController {
    OBJC_CLASS(PSListController, UIViewController)
public:
    PSListController() = default;

    // The platform's specifier list field: what `specifiers` answers by default.
    Strong<NSArray> _specifiers;

    virtual NSArray* specifiers();
    NSArray* specifierList();  // through the runtime
    void setSpecifiers(NSArray* s);
    // Rows from the property list `name`.plist in this controller's bundle folder ("items"
    // of rows with "cell", "label", "key", "defaults", "default", "get", "set", "action",
    // "detail", "validValues", "validTitles", "footerText", ...), each with the target. A
    // missing file, one that is no property list or one of the wrong shape is logged and
    // gives no rows.
    NSArray* loadSpecifiersFromPlistName(NSString* name, id target);
    void reloadSpecifiers();
    PSSpecifier* specifierForID(NSString* identifier);

    PSSpecifier* specifier() const { return specifier_; }  // the row that opened this page
    void setSpecifier(PSSpecifier* s) { specifier_ = s; }
    // The folder of the bundle a page class comes from (a device path); an instance may be
    // given its own.
    static void setBundlePathForClass(Class c, NSString* devicePath);
    NSString* bundlePath() const;
    void setBundlePath(NSString* p) { bundlePath_ = p; }

    // The standard getter and setter: the row's "key" in the property list "defaults"
    // names, under /var/mobile/Library/Preferences (or an absolute path without ".plist");
    // the row's "default" when the file holds none.
    id readPreferenceValue(PSSpecifier* s);
    void setPreferenceValue(id value, PSSpecifier* s);

    UITableView* table();
    PSTableCell* cellForSpecifier(PSSpecifier* s);  // the row's cell, made when first needed

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The table's data source and delegate.
    long sectionCount();
    long rowCount(long section);
    UITableViewCell* cellAt(NSIndexPath* ip);
    double heightAt(NSIndexPath* ip);
    bool selectable(NSIndexPath* ip);
    virtual void didSelect(NSIndexPath* ip);

protected:
    struct Group {
        PSSpecifier* group = nullptr;  // none when the rows start without one
        Strong<UITableViewCell> top;   // the header cell or a spacer
        std::vector<PSSpecifier*> rows;
        Strong<UITableViewCell> footer;  // the footer text, if any
    };
    void buildGroups();
    const Group* groupAt(long section) const;
    PSSpecifier* rowAt(NSIndexPath* ip) const;  // nil for a group's top and footer
    Strong<UITableView> table_;
    Strong<PSSpecifier> specifier_;
    Strong<NSString> bundlePath_;
    std::vector<Group> groups_;
    std::vector<std::pair<PSSpecifier*, Strong<PSTableCell>>> cells_;
    bool built_ = false;
};

// The page of a link-list row: one row a title, a check mark on the one whose value is the
// stored one; a tap stores that value through the row's setter and moves the mark.
class PSListItemsController : public PSListController {
    OBJC_CLASS(PSListItemsController, PSListController)
public:
    PSListItemsController() = default;
    NSArray* specifiers() override;
    void viewWillAppear(bool animated) override;
    void didSelect(NSIndexPath* ip) override;
    void didSelectItem(long index);
    long checkedIndex() const { return checked_; }  // -1 when none

private:
    void markStored();
    long checked_ = -1;
};
