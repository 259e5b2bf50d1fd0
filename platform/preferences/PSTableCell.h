#pragma once

#include "platform/preferences/PSSpecifier.h"
#include "platform/uikit/UIControls.h"
#include "platform/uikit/UISwitch.h"

// The cell of one row: its title, its icon ("iconImage"), and by kind a chevron (links),
// the title of the current value (link-lists), a check mark (list items).
class PSTableCell : public UITableViewCell {
    OBJC_CLASS(PSTableCell, UITableViewCell)
public:
    PSTableCell() = default;
    static PSTableCell* initWithStyle(long style, NSString* reuseIdentifier, PSSpecifier* specifier);
    static long cellTypeFromString(NSString* s);  // -1 for a name of no kind
    static Class cellClassForType(long type);     // the standard cell of a kind of row

    PSSpecifier* specifier() const { return specifier_; }
    void setSpecifier(PSSpecifier* s) { specifier_ = s; }
    long type() const { return type_; }
    // Reads the row again: title, icon, the value shown.
    virtual void refreshCellContentsWithSpecifier(PSSpecifier* s);
    virtual double preferredHeightForWidth(double width) const { return 44; }
    void setChecked(bool c);
    bool isChecked() const { return checked_; }
    UILabel* valueLabel() const { return value_; }  // the link-list's value; nil for others
    void layoutSubviews() override;

protected:
    // What lies at the right end of the row; the title stops before it.
    virtual UIView* accessory() const { return accessory_; }
    void fitIcon(CGSize bounds);
    Strong<PSSpecifier> specifier_;
    long type_ = PSGroupCell;
    bool checked_ = false;
    Strong<UILabel> accessory_, value_;
};

// A switch row: its `control` is a UISwitch showing the row's value; a toggle stores the
// new value (a boolean number) through the row's setter.
class PSSwitchTableCell : public PSTableCell {
    OBJC_CLASS(PSSwitchTableCell, PSTableCell)
public:
    PSSwitchTableCell() = default;
    UISwitch* control();
    void refreshCellContentsWithSpecifier(PSSpecifier* s) override;
    void switchChanged();

protected:
    UIView* accessory() const override { return control_; }

private:
    Strong<UISwitch> control_;
};

// A text row: the row's value as text (none: an empty field) in a field right of the title.
// The end of an edit (return, or the page going) hands the field's text to the row's setter,
// changed or not, and the field shows the stored value again.
class PSEditableTableCell : public PSTableCell {
    OBJC_CLASS(PSEditableTableCell, PSTableCell)
public:
    PSEditableTableCell() = default;
    UITextField* textField();
    void refreshCellContentsWithSpecifier(PSSpecifier* s) override;
    void layoutSubviews() override;
    void beginEditing() { textField()->becomeFirstResponder(); }
    void endEditing() { textField()->resignFirstResponder(); }

    // The field's delegate.
    bool textFieldShouldReturn(UITextField* field);
    void textFieldDidEndEditing(UITextField* field);

private:
    void showValue();
    Strong<UITextField> field_;
};
