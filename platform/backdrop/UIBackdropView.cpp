#include "platform/backdrop/UIBackdropView.h"

namespace {

struct Look {
    long style;
    Class (*cls)();
    double blur, r, g, b, alpha, saturation;
};

// Our own drawing parameters per style: light styles tint towards white, dark ones towards
// black; the low styles blur less, the coloured ones saturate more.
const Look kLooks[] = {
    {2060, &_UIBackdropViewSettingsAdaptiveLight::class_, 20, 0.97, 0.97, 0.97, 0.55, 1.8},
    {2030, &_UIBackdropViewSettingsDark::class_, 20, 0.11, 0.11, 0.11, 0.73, 1.8},
    {2010, &_UIBackdropViewSettingsUltraLight::class_, 20, 1, 1, 1, 0.85, 1.8},
    {2029, &_UIBackdropViewSettingsLightLow::class_, 8, 0.97, 0.97, 0.97, 0.35, 1.4},
    {2039, &_UIBackdropViewSettingsDarkLow::class_, 8, 0.1, 0.1, 0.1, 0.45, 1.4},
    {2050, &_UIBackdropViewSettingsUltraDark::class_, 20, 0.04, 0.04, 0.04, 0.9, 1.6},
    {3900, &_UIBackdropViewSettingsPasscodePaddle::class_, 20, 0.08, 0.08, 0.1, 0.5, 1.2},
    {2020, &_UIBackdropViewSettingsLight::class_, 30, 0.98, 0.98, 0.98, 0.7, 1.8},
    {2040, &_UIBackdropViewSettingsColored::class_, 20, 0.2, 0.45, 0.8, 0.45, 2.2},
    {2070, &_UIBackdropViewSettingsSemiLight::class_, 20, 0.97, 0.97, 0.97, 0.4, 1.6},
    {2071, &_UIBackdropViewSettingsFlatSemiLight::class_, 4, 0.97, 0.97, 0.97, 0.6, 1.0},
    {2080, &_UIBackdropViewSettingsUltraColored::class_, 20, 0.5, 0.5, 0.5, 0.2, 3.0},
    {3901, &_UIBackdropViewSettingsLightKeyboard::class_, 20, 0.82, 0.84, 0.86, 0.8, 1.8},
};

const Look& lookFor(long style) {
    for (const Look& l : kLooks)
        if (l.style == style) return l;
    return kLooks[0];
}

id settingsForStyleIMP(NSObject* self, SEL, long style) {
    return _UIBackdropViewSettings::settingsForStyle(static_cast<Class>(self), style);
}

void addSettingsClassMethod(Class c) {
    class_addMethod(object_getClass(c), sel_registerName("settingsForStyle:"),
                    objc::makeIMP(&settingsForStyleIMP), "@@:q");
}

}  // namespace

_UIBackdropViewSettings* _UIBackdropViewSettings::settingsForStyle(Class settingsClass, long style) {
    _UIBackdropViewSettings* s = nullptr;
    bool isSettingsClass = false;
    for (Class c = settingsClass; c; c = c->superclass)
        if (c == class_()) isSettingsClass = true;
    if (isSettingsClass) s = dynamic_cast<_UIBackdropViewSettings*>(class_createInstance(settingsClass));
    if (!s) s = new _UIBackdropViewSettings();  // not a settings class: the base one
    const Look& l = lookFor(style);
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

#define MD_SETTINGS_METHODS(Name) \
    void Name::objcMethods(Class c) { addSettingsClassMethod(c); }
MD_SETTINGS_METHODS(_UIBackdropViewSettingsAdaptiveLight)
MD_SETTINGS_METHODS(_UIBackdropViewSettingsDark)
MD_SETTINGS_METHODS(_UIBackdropViewSettingsUltraLight)
MD_SETTINGS_METHODS(_UIBackdropViewSettingsLightLow)
MD_SETTINGS_METHODS(_UIBackdropViewSettingsDarkLow)
MD_SETTINGS_METHODS(_UIBackdropViewSettingsUltraDark)
MD_SETTINGS_METHODS(_UIBackdropViewSettingsPasscodePaddle)
MD_SETTINGS_METHODS(_UIBackdropViewSettingsLight)
MD_SETTINGS_METHODS(_UIBackdropViewSettingsColored)
MD_SETTINGS_METHODS(_UIBackdropViewSettingsSemiLight)
MD_SETTINGS_METHODS(_UIBackdropViewSettingsFlatSemiLight)
MD_SETTINGS_METHODS(_UIBackdropViewSettingsUltraColored)
MD_SETTINGS_METHODS(_UIBackdropViewSettingsLightKeyboard)
#undef MD_SETTINGS_METHODS

// ---- the view ------------------------------------------------------------------------

_UIBackdropView::_UIBackdropView(CGRect frame, bool autosizesToFitSuperview,
                                 _UIBackdropViewSettings* settings)
    : UIView(frame), autosizes_(autosizesToFitSuperview), input_(settings), applied_(settings) {
    if (settings) style_ = settings->style;
}

void _UIBackdropView::setStyle(long s) {
    style_ = s;
    applied_ = _UIBackdropViewSettings::settingsForStyle(_UIBackdropViewSettings::classForStyle(s), s);
}

void _UIBackdropView::didMoveToSuperview() {
    if (autosizes_ && superview()) setFrame({{0, 0}, superview()->frame().size});
}

void _UIBackdropView::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(
        c, "initWithFrame:autosizesToFitSuperview:settings:",
        [](_UIBackdropView* self, SEL, CGRect f, bool a, _UIBackdropViewSettings* s) -> _UIBackdropView* {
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
