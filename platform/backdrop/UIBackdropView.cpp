/*
 * Turns a style number into backdrop settings and hands them to a view. One table, expanded from
 * the list of styles, ties each style to a settings class and to its look; classForStyle picks the
 * class, and settingsForStyle copies the look into a new object of it. The view's setStyle joins
 * the two steps, while settings given at creation are used as they are.
 */
#include "platform/backdrop/UIBackdropView.h"

namespace {

struct Look {
    long style;
    // A function and not a Class, so the table can be built without asking for any class;
    // classForStyle makes the call when one is needed.
    Class (*cls)();
    // Rows are filled by position, so each row's values must come in this order.
    double blur, r, g, b, alpha, saturation;
};

// One look per row of the blur-style table.
#define MD_BACKDROP_LOOK(Name, style, ...) {style, &Name::class_, __VA_ARGS__},
const Look kLooks[] = {MD_BACKDROP_STYLES(MD_BACKDROP_LOOK)};
#undef MD_BACKDROP_LOOK

// An unlisted style gets the look of the first row.
const Look& lookFor(long style) {
    for (const Look& l : kLooks)
        if (l.style == style) return l;
    return kLooks[0];
}

id settingsForStyleIMP(NSObject* self, SEL, long style) {
    // The receiver of a class method is the class itself, so a settings subclass makes an instance
    // of its own kind.
    return _UIBackdropViewSettings::settingsForStyle(static_cast<Class>(self), style);
}

void addSettingsClassMethod(Class c) {
    // The encoding reads: object result, self, selector, a 64-bit integer.
    class_addMethod(object_getClass(c), sel_registerName("settingsForStyle:"),
                    objc::makeIMP(&settingsForStyleIMP), "@@:q");
}

}  // namespace

_UIBackdropViewSettings* _UIBackdropViewSettings::settingsForStyle(Class settingsClass, long style) {
    _UIBackdropViewSettings* s = nullptr;
    bool isSettingsClass = false;
    // Walks up the superclasses so that only the base class or a descendant is instantiated. A
    // null class skips the loop and ends with the base one.
    for (Class c = settingsClass; c; c = c->superclass)
        if (c == class_()) isSettingsClass = true;
    if (isSettingsClass) s = dynamic_cast<_UIBackdropViewSettings*>(class_createInstance(settingsClass));
    if (!s) s = new _UIBackdropViewSettings();  // not a settings class: the base one
    const Look& l = lookFor(style);
    // The number asked for is kept, even when lookFor fell back to the first row.
    s->style = style;
    s->blurRadius = l.blur;
    s->tintR = l.r, s->tintG = l.g, s->tintB = l.b, s->tintAlpha = l.alpha;
    s->saturation = l.saturation;
    return objc::autoreleased(s);
}

Class _UIBackdropViewSettings::classForStyle(long style) {
    for (const Look& l : kLooks)
        if (l.style == style) return l.cls();
    return class_();
}

void _UIBackdropViewSettings::objcMethods(Class c) {
    addSettingsClassMethod(c);
    objc::addMethod(c, "style", [](_UIBackdropViewSettings* self, SEL) { return self->style; });
}

// Each style's class adds just the class method; the instance method `style` is added on the base
// alone.
#define MD_SETTINGS_METHODS(Name, ...) \
    void Name::objcMethods(Class c) { addSettingsClassMethod(c); }
MD_BACKDROP_STYLES(MD_SETTINGS_METHODS)
#undef MD_SETTINGS_METHODS

// ---- the view ------------------------------------------------------------------------

_UIBackdropView::_UIBackdropView(CGRect frame, bool autosizesToFitSuperview,
                                 _UIBackdropViewSettings* settings)
    : UIView(frame), autosizes_(autosizesToFitSuperview), input_(settings), applied_(settings) {
    if (settings) style_ = settings->style;
}

void _UIBackdropView::setStyle(long s) {
    // Only the applied settings are replaced; input_ still holds what the caller gave.
    style_ = s;
    applied_ = _UIBackdropViewSettings::settingsForStyle(_UIBackdropViewSettings::classForStyle(s), s);
}

void _UIBackdropView::didMoveToSuperview() {
    // After a removal there is no superview and the frame stays. Otherwise the size is copied at
    // the moment of the move.
    if (autosizes_ && superview()) setFrame({{0, 0}, superview()->frame().size});
}

void _UIBackdropView::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(
        c, "initWithFrame:autosizesToFitSuperview:settings:",
        [](_UIBackdropView* self, SEL, CGRect f, bool a, _UIBackdropViewSettings* s) -> _UIBackdropView* {
            // Repeats the constructor's work for callers that create the view by selector; null
            // settings leave style_ untouched.
            self->autosizes_ = a;
            self->input_ = self->applied_ = s;
            if (s) self->style_ = s->style;
            self->setFrame(f);
            return self;
        });
    addMethod(c, "style", [](_UIBackdropView* self, SEL) { return self->style(); });
    addMethod(c, "setStyle:", [](_UIBackdropView* self, SEL, long s) { self->setStyle(s); });
    addMethod(c, "inputSettings", [](_UIBackdropView* self, SEL) { return self->inputSettings(); });
    addMethod(c, "setInputSettings:", [](_UIBackdropView* self, SEL, _UIBackdropViewSettings* s) {
        self->setInputSettings(s);
    });
    addMethod(c, "applySettings:", [](_UIBackdropView* self, SEL, _UIBackdropViewSettings* s) {
        self->applySettings(s);
    });
}
