// The private blur view and its settings classes. Each style carries drawing parameters
// of our own choosing so that the renderer can draw it.
#pragma once

#include "platform/uikit/UIKit.h"

class _UIBackdropViewSettings : public NSObject {
    OBJC_CLASS(_UIBackdropViewSettings, NSObject)
public:
    // An instance of the receiving settings class for a style number.
    // Unknown style numbers get the adaptive light look.
    static _UIBackdropViewSettings* settingsForStyle(Class settingsClass, long style);
    // The settings class of a style number of the blur-style table (the base class for others).
    static Class classForStyle(long style);
    long style = 0;
    double blurRadius = 20;
    double tintR = 1, tintG = 1, tintB = 1, tintAlpha = 0.3;
    double saturation = 1.8;
};
// The blur-style table, written once: settings class, style number, then our own drawing
// parameters (blur radius, tint red, green, blue and alpha, saturation). Light styles tint
// towards white, dark ones towards black; the low styles blur less, the coloured ones saturate
// more. The first row is the look of an unknown style number.
#define MD_BACKDROP_STYLES(X)                                                      \
    X(_UIBackdropViewSettingsAdaptiveLight, 2060, 20, 0.97, 0.97, 0.97, 0.55, 1.8) \
    X(_UIBackdropViewSettingsDark, 2030, 20, 0.11, 0.11, 0.11, 0.73, 1.8)          \
    X(_UIBackdropViewSettingsUltraLight, 2010, 20, 1, 1, 1, 0.85, 1.8)             \
    X(_UIBackdropViewSettingsLightLow, 2029, 8, 0.97, 0.97, 0.97, 0.35, 1.4)       \
    X(_UIBackdropViewSettingsDarkLow, 2039, 8, 0.1, 0.1, 0.1, 0.45, 1.4)           \
    X(_UIBackdropViewSettingsUltraDark, 2050, 20, 0.04, 0.04, 0.04, 0.9, 1.6)      \
    X(_UIBackdropViewSettingsPasscodePaddle, 3900, 20, 0.08, 0.08, 0.1, 0.5, 1.2)  \
    X(_UIBackdropViewSettingsLight, 2020, 30, 0.98, 0.98, 0.98, 0.7, 1.8)          \
    X(_UIBackdropViewSettingsColored, 2040, 20, 0.2, 0.45, 0.8, 0.45, 2.2)         \
    X(_UIBackdropViewSettingsSemiLight, 2070, 20, 0.97, 0.97, 0.97, 0.4, 1.6)      \
    X(_UIBackdropViewSettingsFlatSemiLight, 2071, 4, 0.97, 0.97, 0.97, 0.6, 1.0)   \
    X(_UIBackdropViewSettingsUltraColored, 2080, 20, 0.5, 0.5, 0.5, 0.2, 3.0)      \
    X(_UIBackdropViewSettingsLightKeyboard, 3901, 20, 0.82, 0.84, 0.86, 0.8, 1.8)

// A settings class of the table, registered under its name.
#define MD_BACKDROP_SETTINGS(Name, ...)           \
    class Name : public _UIBackdropViewSettings { \
        OBJC_CLASS(Name, _UIBackdropViewSettings) \
    };
MD_BACKDROP_STYLES(MD_BACKDROP_SETTINGS)
#undef MD_BACKDROP_SETTINGS

class _UIBackdropView : public UIView {
    OBJC_CLASS(_UIBackdropView, UIView)
public:
    _UIBackdropView() = default;
    _UIBackdropView(CGRect frame, bool autosizesToFitSuperview, _UIBackdropViewSettings* settings);
    static _UIBackdropView* initWithFrame(CGRect f, bool autosizes, _UIBackdropViewSettings* s) {
        return new _UIBackdropView(f, autosizes, s);
    }
    long style() const { return style_; }
    void setStyle(long s);  // the look of that style until settings are applied
    _UIBackdropViewSettings* inputSettings() const { return input_; }
    void setInputSettings(_UIBackdropViewSettings* s) { input_ = s; }
    void applySettings(_UIBackdropViewSettings* s) { applied_ = s; }
    _UIBackdropViewSettings* appliedSettings() const { return applied_; }  // what is drawn
    bool autosizesToFitSuperview() const { return autosizes_; }
    void didMoveToSuperview() override;

private:
    long style_ = 0;
    bool autosizes_ = false;
    Strong<_UIBackdropViewSettings> input_;
    Strong<_UIBackdropViewSettings> applied_;
};
