// The Settings app's list framework: one row of a settings page.
#pragma once

#include "platform/uikit/UIKit.h"

enum PSCellType : long {
    PSGroupCell = 0,
    PSLinkCell = 1,
    PSLinkListCell = 2,
    PSListItemCell = 3,
    PSSwitchCell = 6,
    PSEditTextCell = 8,
    PSButtonCell = 13,
};

// A row: its kind, its title (`name`, also its identifier unless one is set), the target
// asked for its value through the getter ("get:" with the row) and told a new one through
// the setter ("set:specifier:"), a detail controller class for a link, the values and
// titles of a link-list, a button action, and free-form properties ("footerText",
// "cellClass", "headerCellClass", "iconImage", "key", "defaults", "default", ...).
class PSSpecifier : public NSObject {
    OBJC_CLASS(PSSpecifier, NSObject)
public:
    PSSpecifier() = default;
    static PSSpecifier* preferenceSpecifierNamed(NSString* name, id target, SEL set, SEL get, Class detail,
                                                 long cell, Class edit);
    static PSSpecifier* emptyGroupSpecifier();
    static PSSpecifier* groupSpecifierWithName(NSString* name);

    NSString* name() const { return name_; }
    void setName(NSString* n) { name_ = n; }
    NSString* identifier() const { return identifier_ ? identifier_.get() : name_.get(); }
    void setIdentifier(NSString* i) { identifier_ = i; }
    id target() const { return target_; }
    void setTarget(id t) { target_ = t; }
    SEL getter() const { return getter_; }
    SEL setter() const { return setter_; }
    void setGetter(SEL s) { getter_ = s; }
    void setSetter(SEL s) { setter_ = s; }
    Class detailControllerClass() const { return detail_; }
    void setDetailControllerClass(Class c) { detail_ = c; }
    Class editPaneClass() const { return edit_; }
    long cellType() const { return cellType_; }
    void setCellType(long t) { cellType_ = t; }
    SEL buttonAction() const { return action_; }
    void setButtonAction(SEL a) { action_ = a; }

    NSMutableDictionary* properties();
    void setProperties(NSDictionary* d);
    id propertyForKey(const std::string& key) const;
    void setProperty(id value, const std::string& key);

    NSArray* values() const { return values_; }
    NSArray* titles() const { return titles_; }
    void setValues(NSArray* values, NSArray* titles);
    NSString* titleForValue(id value) const;  // nil when none is that value

    // The row's value from its target through the getter (nil without one); a new value to
    // the target through the setter.
    id readValue() const;
    void writeValue(id value) const;
    void performButtonAction() const;  // the action to the target, with the row when it takes one

    std::string description() const override;

private:
    Strong<NSString> name_, identifier_;
    Weak<NSObject> target_;
    SEL getter_ = nullptr, setter_ = nullptr, action_ = nullptr;
    Class detail_ = nullptr, edit_ = nullptr;
    long cellType_ = PSGroupCell;
    Strong<NSMutableDictionary> properties_;
    Strong<NSArray> values_, titles_;
};
