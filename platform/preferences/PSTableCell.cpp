/*
 * Builds the cells of a settings page and keeps them in step with their rows. Creation picks a
 * class by the row's kind, runs the table cell's own initializer and then refreshes, which copies
 * title, icon and value from the specifier and ends in a layout. Switch and text cells add a
 * control whose events come back by selector and are written through the specifier's setter.
 * Subviews are made once and reused, so a refresh may be repeated at will.
 */
#include "platform/preferences/PSTableCell.h"

#include <algorithm>

namespace {

struct CellKind {
    const char* name;
    long type;
};
// Two names, "PSTextFieldCell" and "PSEditTextCell", lead to the same kind, so a type can't be
// turned back into one certain name.
constexpr CellKind kKinds[] = {{"PSGroupCell", PSGroupCell},       {"PSLinkCell", PSLinkCell},
                               {"PSLinkListCell", PSLinkListCell}, {"PSListItemCell", PSListItemCell},
                               {"PSSwitchCell", PSSwitchCell},     {"PSTextFieldCell", PSEditTextCell},
                               {"PSEditTextCell", PSEditTextCell}, {"PSButtonCell", PSButtonCell}};

constexpr double kMargin = 15, kIconSide = 29;

// The label is returned owned, so callers wrap it in objc::adopt.
UILabel* grayLabel(const char* text, double size) {
    auto* l = new UILabel(CGRectZero);
    l->setText(NSSTR(text));
    l->setFont(UIFont::systemFontOfSize(size));
    l->setTextColor(UIColor::colorWithWhite(0.56, 1));
    return l;
}

// Stored switch values may be numbers or strings, so both are accepted. Nil and objects of other
// types count as off.
bool truthy(id v) {
    if (auto* n = dynamic_cast<NSNumber*>(v)) return n->boolValue();
    if (auto* s = dynamic_cast<NSString*>(v)) return s->boolValue();
    return false;
}

}  // namespace

long PSTableCell::cellTypeFromString(NSString* s) {
    if (s)
        for (const auto& k : kKinds)
            if (s->str() == k.name) return k.type;
    // Zero can't mean "not found" here, because it is PSGroupCell.
    return -1;
}

Class PSTableCell::cellClassForType(long type) {
    if (type == PSSwitchCell) return PSSwitchTableCell::class_();
    if (type == PSEditTextCell) return PSEditableTableCell::class_();
    return PSTableCell::class_();
}

PSTableCell* PSTableCell::initWithStyle(long style, NSString* reuseIdentifier, PSSpecifier* specifier) {
    // Without a specifier the kind falls back to a group, which gives the plain cell class.
    Class cls = cellClassForType(specifier ? specifier->cellType() : PSGroupCell);
    // The initializer is sent as a message to an instance of the chosen class, so it is the one
    // registered in objcMethods that runs. The result is not autoreleased here.
    return static_cast<PSTableCell*>(msg<id>(class_createInstance(cls),
                                             "initWithStyle:reuseIdentifier:specifier:", style,
                                             reuseIdentifier, static_cast<id>(specifier)));
}

void PSTableCell::refreshCellContentsWithSpecifier(PSSpecifier* s) {
    specifier_ = s;
    // A nil row leaves the title, icon and type as they were.
    if (!s) return;
    type_ = s->cellType();
    setBackgroundColor(UIColor::whiteColor());
    textLabel()->setText(s->name());
    textLabel()->setTextColor(type_ == PSButtonCell ? tintColor() : UIColor::blackColor());
    if (auto* icon = dynamic_cast<UIImage*>(s->propertyForKey("iconImage"))) imageView()->setImage(icon);
    bool link = type_ == PSLinkCell || type_ == PSLinkListCell;
    // The check for an existing label keeps repeated refreshes from stacking chevrons.
    if (link && !accessory_) {
        accessory_ = objc::adopt(grayLabel("\u203A", 22));
        addSubview(accessory_);
    }
    if (type_ == PSListItemCell && !accessory_) {
        accessory_ = objc::adopt(grayLabel("\u2713", 17));
        accessory_->setTextColor(tintColor());
        addSubview(accessory_);
    }
    // checked_ outlives a refresh, and the mark may be made after setChecked was called, so its
    // visibility is set again here.
    if (accessory_ && type_ == PSListItemCell) accessory_->setHidden(!checked_);
    if (type_ == PSLinkListCell) {
        if (!value_) {
            value_ = objc::adopt(grayLabel("", 17));
            value_->setTextAlignment(NSTextAlignmentRight);
            addSubview(value_);
        }
        value_->setText(s->titleForValue(s->readValue()));
    }
    // The title and value may have changed width, so the row is laid out at once. The call is
    // virtual and reaches the text cell's own layout.
    layoutSubviews();
}

void PSTableCell::setChecked(bool c) {
    checked_ = c;
    if (accessory_ && type_ == PSListItemCell) accessory_->setHidden(!c);
}

// Works from the right edge inwards, with `right` as the limit for what comes next. In a row 320
// wide with an 8-wide chevron, the chevron starts at 297 and the limit becomes 289. The value gets
// 144 (45% of the row) and starts at 145, and the title must end by 137.
void PSTableCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    CGSize b = frame_.size;
    // This has to come before the title is trimmed below, because it may move the title and set a
    // new width.
    fitIcon(b);
    double right = b.width - kMargin;
    // A hidden check mark still takes up its space, so the title keeps its width when the mark
    // moves between rows.
    if (UIView* a = accessory()) {
        CGSize s = a->sizeThatFits({0, 0});
        a->setFrame({{right - s.width, (b.height - s.height) / 2}, s});
        right = a->frame().origin.x - 8;
    }
    if (value_) {
        // The outer max keeps the width from going negative in a very narrow row.
        double w = std::max(0.0, std::min(b.width * 0.45, right - kMargin));
        value_->setFrame({{right - w, 0}, {w, b.height}});
        right -= w + 8;
    }
    UILabel* title = textLabel();
    CGRect f = title->frame();
    title->setFrame({f.origin, {std::max(0.0, std::min(f.size.width, right - f.origin.x)), f.size.height}});
}

// A row's icon is shown in the rows' 29-point square whatever its picture's size, the
// title after it.
void PSTableCell::fitIcon(CGSize b) {
    auto* icon = specifier_ ? dynamic_cast<UIImage*>(specifier_->propertyForKey("iconImage")) : nullptr;
    // Icons up to 29 points wide keep the placement the base layout gave them. Only the width is
    // tested.
    if (!icon || icon->size().width <= kIconSide) return;
    UIImageView* view = imageView();
    view->setContentMode(UIViewContentModeScaleAspectFit);
    view->setFrame({{kMargin, (b.height - kIconSide) / 2}, {kIconSide, kIconSide}});
    CGRect t = textLabel()->frame();
    // The title starts at 15 + 29 + 15 = 59. In a row 320 wide it is given 246, which
    // layoutSubviews may then cut further.
    double x = kMargin + kIconSide + kMargin;
    textLabel()->setFrame({{x, t.origin.y}, {std::max(0.0, b.width - x - kMargin), t.size.height}});
}

void PSTableCell::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(c, "initWithStyle:reuseIdentifier:specifier:",
              [](PSTableCell* self, SEL, long style, NSString* reuse, PSSpecifier* s) -> PSTableCell* {
                  SEL init = sel_registerName("initWithStyle:reuseIdentifier:");
                  Method m = class_getInstanceMethod(UITableViewCell::class_(), init);
                  // Stands in for a call to super: the UITableViewCell implementation is called
                  // directly, whatever the cell's own class defines for that selector.
                  objc::callIMP<UITableViewCell*>(m->imp, self, init, style, reuse);
                  // Sent as a message so that a class replacing this method at runtime is
                  // honoured. The registered method calls the virtual C++ one, so switch and text
                  // cells get their own refresh without registering it.
                  msg<void>(self, "refreshCellContentsWithSpecifier:", static_cast<id>(s));
                  return self;
              });
    addMethod(c, "refreshCellContentsWithSpecifier:", [](PSTableCell* self, SEL, PSSpecifier* s) {
        self->refreshCellContentsWithSpecifier(s);
    });
    addMethod(c, "specifier", [](PSTableCell* self, SEL) { return self->specifier(); });
    addMethod(c, "setSpecifier:", [](PSTableCell* self, SEL, PSSpecifier* s) { self->setSpecifier(s); });
    addMethod(c, "type", [](PSTableCell* self, SEL) { return self->type(); });
    addMethod(c, "preferredHeightForWidth:", [](PSTableCell* self, SEL, double w) {
        return self->preferredHeightForWidth(w);
    });
    addMethod(c, "setChecked:", [](PSTableCell* self, SEL, bool on) { self->setChecked(on); });
    addMethod(object_getClass(c), "cellTypeFromString:", [](NSObject*, SEL, NSString* s) {
        return PSTableCell::cellTypeFromString(s);
    });
}

// ---- switch rows ------------------------------------------------------------------------

UISwitch* PSSwitchTableCell::control() {
    if (!control_) {
        control_ = objc::adopt(new UISwitch(CGRectZero));
        // The selector must match the one registered in objcMethods below, as nothing checks the
        // string at compile time.
        control_->addTarget(this, "_switchChanged:", UIControlEventValueChanged);
        addSubview(control_);
    }
    return control_;
}

void PSSwitchTableCell::refreshCellContentsWithSpecifier(PSSpecifier* s) {
    // The switch must exist before the base refresh, which ends in a layout that asks accessory()
    // for it. Otherwise the title would be laid out with no room left for the switch.
    control();
    PSTableCell::refreshCellContentsWithSpecifier(s);
    // The stored value is shown without animation, and a row with no value shows as off.
    if (s) control_->setOn(truthy(s->readValue()), false);
}

void PSSwitchTableCell::switchChanged() {
    // The value is boxed because setters take an object. It isn't read back here, so the switch
    // stays as the person left it until the next refresh.
    if (specifier_) specifier_->writeValue(NSNumber::numberWithBool(control_->isOn()));
}

void PSSwitchTableCell::objcMethods(Class c) {
    objc::addMethod(c, "control", [](PSSwitchTableCell* self, SEL) { return self->control(); });
    objc::addMethod(c, "_switchChanged:", [](PSSwitchTableCell* self, SEL, id) { self->switchChanged(); });
}

// ---- text rows ----------------------------------------------------------------------------

UITextField* PSEditableTableCell::textField() {
    if (!field_) {
        field_ = objc::adopt(new UITextField(CGRectZero));
        field_->setDelegate(this);
        addSubview(field_);
    }
    return field_;
}

void PSEditableTableCell::refreshCellContentsWithSpecifier(PSSpecifier* s) {
    textField();
    PSTableCell::refreshCellContentsWithSpecifier(s);
    // What the person is typing stays until the edit ends.
    if (!field_->isEditing()) showValue();
}

void PSEditableTableCell::showValue() {
    id value = specifier_ ? specifier_->readValue() : nullptr;
    // Formatting with %@ lets a number or other object appear as text: a stored 5 shows as "5".
    field_->setText(value ? NSString::stringWithFormat("%@", value) : NSSTR(""));
}

void PSEditableTableCell::layoutSubviews() {
    PSTableCell::layoutSubviews();
    CGSize b = frame_.size;
    // The title as wide as its text (at most half the row), the field in the rest.
    UILabel* title = textLabel();
    CGRect t = title->frame();
    // The smallest of three widths wins, so the title never exceeds what the base layout allowed.
    // In a row 320 wide with the title at 15 and 60 of text, the field starts at 15 + 60 + 15 = 90
    // and is 215 wide.
    double w = std::min({t.size.width, title->sizeThatFits({0, 0}).width, b.width / 2});
    title->setFrame({t.origin, {w, t.size.height}});
    double x = t.origin.x + w + kMargin;
    textField()->setFrame({{x, 0}, {std::max(0.0, b.width - kMargin - x), b.height}});
}

bool PSEditableTableCell::textFieldShouldReturn(UITextField* field) {
    // Nothing is stored here: giving up focus ends the edit, and textFieldDidEndEditing does the
    // storing, so Return and leaving the field share one path.
    field->resignFirstResponder();
    return true;
}

void PSEditableTableCell::textFieldDidEndEditing(UITextField* field) {
    if (!specifier_) return;
    NSString* text = field->text();
    // The setter gets a string even if the stored value was a number, and an empty field arrives
    // as "" rather than nil.
    specifier_->writeValue(text ? text : NSSTR(""));
    // A setter may keep something else, or nothing: the row shows what is stored.
    showValue();
}

// The two delegate methods are registered under their UITextFieldDelegate selectors so that the
// field can reach them through the runtime.
void PSEditableTableCell::objcMethods(Class c) {
    using objc::addMethod;
    using Self = PSEditableTableCell;
    addMethod(c, "textField", [](Self* self, SEL) { return self->textField(); });
    addMethod(c, "textFieldShouldReturn:", [](Self* self, SEL, UITextField* f) {
        return self->textFieldShouldReturn(f);
    });
    addMethod(c, "textFieldDidEndEditing:", [](Self* self, SEL, UITextField* f) {
        self->textFieldDidEndEditing(f);
    });
}
