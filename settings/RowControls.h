// The wizard's own full-width rows: an on/off row that stores its setting the moment it
// changes, a tappable row with a chevron, and the data source of the colour pickers.
#pragma once

#include "platform/uikit/UIKit.h"

// An on/off row. The shown name is also its layer's name, from which it finds its
// preference key again; the new state is taken and stored only when the knob's move ends.
class Switcher : public UIView {
    OBJC_CLASS(Switcher, UIView)
public:
    Switcher() = default;
    static Switcher* initWithFrame(CGRect frame, NSString* name, UIImage* image, bool border);
    static constexpr double kDuration = 0.3;

    bool on = false;

    // Views and recognisers do not own what is added to them: the row holds its parts.
    Strong<UIImageView> icon;
    Strong<UILabel> label;
    Strong<UIView> track, knob, fill;
    Strong<UIGestureRecognizer> tap;
};

// A tappable row that sends its action to its target.
class Linker : public UIView {
    OBJC_CLASS(Linker, UIView)
public:
    Linker() = default;
    static Linker* initWithFrame(CGRect frame, NSString* name, UIImage* image, bool border, id target,
                                 SEL action);

    Strong<UIImageView> icon;
    Strong<UILabel> label;
    Strong<UIImageView> chevron;
    Strong<UIGestureRecognizer> tap;
};

// The data source and delegate of a colour picker; it is never shown itself.
class Tint : public UIPickerView {
    OBJC_CLASS(Tint, UIPickerView)
public:
    Tint() = default;
    void setKey(NSString* k) { key = k; }

    Strong<NSString> key;  // "tint" or "font_tint"
};

namespace md {

// The pickers' one column.
long oneColumn(NSObject* self, SEL, UIPickerView* picker);
// A picker's choice: the untranslated value at `row` stored under `key` ("checked" = NO).
void storeChoice(NSString* key, NSArray* values, long row);

}  // namespace md
