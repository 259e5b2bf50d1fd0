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
// The settings classes of the blur-style table; each registered under its name.
#define MD_BACKDROP_SETTINGS(Name)                \
    class Name : public _UIBackdropViewSettings { \
        OBJC_CLASS(Name, _UIBackdropViewSettings) \
    };
MD_BACKDROP_SETTINGS(_UIBackdropViewSettingsAdaptiveLight)
MD_BACKDROP_SETTINGS(_UIBackdropViewSettingsDark)
MD_BACKDROP_SETTINGS(_UIBackdropViewSettingsUltraLight)
MD_BACKDROP_SETTINGS(_UIBackdropViewSettingsLightLow)
MD_BACKDROP_SETTINGS(_UIBackdropViewSettingsDarkLow)
MD_BACKDROP_SETTINGS(_UIBackdropViewSettingsUltraDark)
MD_BACKDROP_SETTINGS(_UIBackdropViewSettingsPasscodePaddle)
MD_BACKDROP_SETTINGS(_UIBackdropViewSettingsLight)
MD_BACKDROP_SETTINGS(_UIBackdropViewSettingsColored)
MD_BACKDROP_SETTINGS(_UIBackdropViewSettingsSemiLight)
MD_BACKDROP_SETTINGS(_UIBackdropViewSettingsFlatSemiLight)
MD_BACKDROP_SETTINGS(_UIBackdropViewSettingsUltraColored)
MD_BACKDROP_SETTINGS(_UIBackdropViewSettingsLightKeyboard)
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
