// The rows' geometry: an icon square inset 8 points, the label after it, and on the right
// either the switch's track or the chevron.
#include "settings/RowControls.h"

#include "core/Preferences.h"
#include "settings/Localization.h"

namespace md {

namespace {

constexpr const char* kPattern = "/Library/Application Support/Melodeck/pattern@2x.png";
constexpr const char* kChevron = "/Library/Application Support/Melodeck/dir@2x.png";

// Half a point is one pixel on a double-density screen.
void hairline(UIView* v) {
    v->layer()->setBorderColor(UIColor::grayColor()->CGColor());
    v->layer()->setBorderWidth(0.5);
}

// A white pill: clipped to a corner radius of half its height, with a hairline border.
void roundWhite(UIView* v) {
    // The radius is taken from the frame as it is now, so the view must have its final size first.
    // A track 34 points high gets a radius of 17.
    v->setBackgroundColor(UIColor::whiteColor());
    v->setClipsToBounds(true);
    v->layer()->setCornerRadius(v->frame().size.height / 2);
    hairline(v);
}

// In a row 44 points high the square is 28 by 28 at (20, 8). The image is centred at its own size,
// not scaled to the square.
Strong<UIImageView> iconView(double h, UIImage* image) {
    auto icon = objc::adopt(UIImageView::initWithFrame(CGRectMake(20, 8, h - 16, h - 16)));
    icon->setImage(image);
    icon->setContentMode(UIViewContentModeCenter);
    return icon;
}

// The label is sized to its text before it is centred, since the height is needed for that. In a
// row of 44 with an image it starts at 20 + 28 + 15 = 63, without one at 15.
Strong<UILabel> nameLabel(double h, NSString* name, CGRect icon, bool hasImage) {
    auto label = objc::adopt(UILabel::initWithFrame(CGRectZero));
    label->setText(name);
    label->sizeToFit();
    CGSize size = label->frame().size;
    double x = hasImage ? double(float(icon.origin.x) + float(icon.size.width) + 15.0f) : 15;
    label->setFrame(CGRectMake(x, (h - size.height) / 2, size.width, size.height));
    return label;
}

// What both rows share: white, named, optionally bordered, the icon and the label.
template <class Row>
void inizializeRow(Row* self, NSString* name, UIImage* image, bool border) {
    // All the geometry comes from this height, so the frame must be set before the row is
    // initialised. A row resized later keeps the old positions.
    double h = self->frame().size.height;
    self->setBackgroundColor(UIColor::whiteColor());
    // For a Switcher this name is more than a label: switcherKey() reads it back to find the
    // preference key. Changing it later would change where the state is read and stored.
    self->layer()->setName(name ? name->str() : "");
    if (border) {
        self->setClipsToBounds(true);
        hairline(self);
    }
    self->icon = iconView(h, image);
    self->label = nameLabel(h, name, self->icon->frame(), image != nullptr);
    self->addSubview(self->icon);
    self->addSubview(self->label);
}

NSString* switcherKey(Switcher* self) { return getNotTranslated(NSSTR(self->layer()->name().c_str())); }

// ---- Switcher ----

Strong<UIView> trackView(CGSize row) {
    // In a row of 320 by 44 the track starts at 245, is 55 wide and 34 high, and leaves 20 points
    // at the right edge.
    auto track = objc::adopt(UIView::initWithFrame(CGRectMake(row.width - 75, 5, 55, row.height - 10)));
    roundWhite(track);
    return track;
}

// The knob is a circle with a gap of 0.1 on each side: 33.8 points across in a track of 34.
Strong<UIView> knobView(double trackHeight) {
    double side = trackHeight - 0.2;
    auto knob = objc::adopt(UIView::initWithFrame(CGRectMake(0.1, 0.1, side, side)));
    roundWhite(knob);
    return knob;
}

// The fill ends under the knob's centre, at 16.9 for a knob of 33.8, so that its straight edge
// stays hidden behind the knob.
Strong<UIView> fillView(CGSize knob) {
    auto fill = objc::adopt(UIView::initWithFrame(CGRectMake(0, 0, knob.width / 2, knob.height)));
    fill->setBackgroundColor(
        UIColor::colorWithPatternImage(UIImage::imageWithContentsOfFile(NSSTR(kPattern))));
    return fill;
}

void inizializeSwitcher(Switcher* self, SEL, NSString* name, UIImage* image, bool border) {
    inizializeRow(self, name, image, border);
    self->track = trackView(self->frame().size);
    self->knob = knobView(self->track->frame().size.height);
    self->track->addSubview(self->knob);
    self->fill = fillView(self->knob->frame().size);
    self->track->addSubview(self->fill);
    // The fill was added after the knob and would cover it, so the knob is raised again.
    self->track->bringSubviewToFront(self->knob);
    self->addSubview(self->track);
    self->tap = objc::adopt(new UITapGestureRecognizer(self, "animate"));
    self->addGestureRecognizer(self->tap);

    self->on = isTrueBoolean(msg<id>(self, "getValue"));
    if (self->on) {
        // Starts off and slides on, storing the value again when it arrives.
        self->on = false;
        msg<void>(self, "animate");
    }
}

// The frame goes in first because inizialize takes its measures from it.
id initSwitcher(Switcher* self, SEL, CGRect frame, NSString* name, UIImage* image, bool border) {
    self->setFrame(frame);
    msg<void>(self, "inizialize:image:border:", name, image, border);
    return self;
}

id switcherStoredValue(Switcher* self, SEL) {
    NSDictionary* prefs = NSDictionary::dictionaryWithContentsOfFile(preferencesPath());
    return prefs ? prefs->objectForKey(switcherKey(self)) : nil;
}

void storeSwitcherValue(Switcher* self, SEL) {
    writePreference(switcherKey(self), NSNumber::numberWithBool(self->on));
}

// The state flips only when the move ends: a tap during it sees the old state.
void animate(Switcher* self, SEL) {
    // The direction comes from the state before the move, kept in a copy because the completion
    // runs later.
    bool wasOn = self->on;
    CGSize knob = self->knob->frame().size;
    // Off is 0. For on, a track of 55 and a knob of 33.8 give 21.2; the fill then grows to 21.2 +
    // 16.9 = 38.1, again the knob's centre.
    double offset = wasOn ? 0 : double(float(self->track->frame().size.width) - float(knob.width));
    // The completion holds this reference, so the row outlives a wizard page that closes during
    // the move.
    Strong<Switcher> row = self;
    // UIKit runs the first block before this call returns, so it may capture locals by reference.
    // The completion runs after they are gone and captures by value.
    UIView::animateWithDuration(
        Switcher::kDuration, 0, 0,
        [&] {
            self->knob->setFrame(CGRectMake(offset, 0, knob.width, knob.height));
            CGRect fill = self->fill->frame();
            self->fill->setFrame(
                CGRectMake(fill.origin.x, fill.origin.y, offset + knob.width / 2, fill.size.height));
        },
        [row, wasOn](bool) {
            // The new state must be set before "setValue" is sent, since storeSwitcherValue()
            // stores whatever `on` holds.
            row->on = !wasOn;
            msg<void>(row.get(), "setValue");
        });
}

// ---- Linker ----

Strong<UIImageView> chevronView(CGSize row) {
    // In a row 320 wide the chevron's box runs from 275 to 300, which leaves the same 20 points at
    // the right as the switch.
    auto chevron = objc::adopt(UIImageView::initWithFrame(CGRectMake(row.width - 45, 0, 25, row.height)));
    chevron->setImage(UIImage::imageWithContentsOfFile(NSSTR(kChevron)));
    chevron->setContentMode(UIViewContentModeCenter);
    return chevron;
}

void inizializeLinker(Linker* self, SEL, NSString* name, UIImage* image, bool border, id target, SEL action) {
    inizializeRow(self, name, image, border);
    self->chevron = chevronView(self->frame().size);
    self->addSubview(self->chevron);
    // UIKit's recognisers do not retain their target, so whoever makes the row must keep the
    // target alive while it can be tapped.
    self->tap = objc::adopt(new UITapGestureRecognizer(target, action));
    self->addGestureRecognizer(self->tap);
}

id initLinker(Linker* self, SEL, CGRect frame, NSString* name, UIImage* image, bool border, id target,
              SEL action) {
    self->setFrame(frame);
    msg<void>(self, "inizialize:image:border:target:action:", name, image, border, target, action);
    return self;
}

// ---- Tint ----

long colourCount(Tint* self, SEL, UIPickerView* picker, long component) {
    return long(colorNames()->count());
}

// The titles are translated but keep the order of colorNames(), so a row number means the same
// colour here and in selectColour(). A row outside the list has no title.
NSString* colourTitle(Tint* self, SEL, UIPickerView* picker, long row, long component) {
    NSArray* names = colorNames();
    return row >= 0 && row < long(names->count())
               ? Translator(static_cast<NSString*>(names->objectAtIndex(row)))
               : nil;
}

void selectColour(Tint* self, SEL, UIPickerView* picker, long row, long component) {
    // The key must have been given through setKey before the picker can report a choice.
    storeChoice(self->key, colorNames(), row);
}

}  // namespace

long oneColumn(NSObject* self, SEL, UIPickerView* picker) { return 1; }

// A row outside the list writes nothing. The test for negative numbers comes before the cast,
// which would turn -1 into a huge index.
void storeChoice(NSString* key, NSArray* values, long row) {
    if (row >= 0 && row < long(values->count()))
        writePreference(key, values->objectAtIndex(static_cast<unsigned long>(row)));
}

}  // namespace md

// The object is made with new and not released here, so the caller takes it over. Arguments go
// through the message in the order of the selector, and their types must match initSwitcher().
Switcher* Switcher::initWithFrame(CGRect frame, NSString* name, UIImage* image, bool border) {
    auto* made = new Switcher();
    msg<id>(made, "initWithFrame:name:image:border:", frame, name, image, border);
    return made;
}

// These names are also sent from within the row: "animate" by the tap and at the start, "getValue"
// at the start, "setValue" when a move ends. Renaming one means changing its senders too.
void Switcher::objcMethods(Class c) {
    objc::addMethod(c, "initWithFrame:name:image:border:", &md::initSwitcher);
    objc::addMethod(c, "inizialize:image:border:", &md::inizializeSwitcher);
    objc::addMethod(c, "getValue", &md::switcherStoredValue);
    objc::addMethod(c, "setValue", &md::storeSwitcherValue);
    objc::addMethod(c, "animate", &md::animate);
}

Linker* Linker::initWithFrame(CGRect frame, NSString* name, UIImage* image, bool border, id target,
                              SEL action) {
    auto* made = new Linker();
    msg<id>(made, "initWithFrame:name:image:border:target:action:", frame, name, image, border, target,
            action);
    return made;
}

void Linker::objcMethods(Class c) {
    objc::addMethod(c, "initWithFrame:name:image:border:target:action:", &md::initLinker);
    objc::addMethod(c, "inizialize:image:border:target:action:", &md::inizializeLinker);
}

// UIKit asks a picker's data source and delegate for these selectors by name, so their spelling is
// fixed.
void Tint::objcMethods(Class c) {
    objc::addMethod(c, "setKey:", [](Tint* self, SEL, NSString* k) { self->setKey(k); });
    objc::addMethod(c, "numberOfComponentsInPickerView:", &md::oneColumn);
    objc::addMethod(c, "pickerView:numberOfRowsInComponent:", &md::colourCount);
    objc::addMethod(c, "pickerView:titleForRow:forComponent:", &md::colourTitle);
    objc::addMethod(c, "pickerView:didSelectRow:inComponent:", &md::selectColour);
}
