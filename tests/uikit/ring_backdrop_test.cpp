/*
 * Checks a progress ring's timed value and a backdrop view's style settings by driving the real
 * classes and comparing exact numbers. Calls go partly through string selectors sent with msg and
 * partly straight to the C++ methods, so both routes into the classes are exercised. Animation is
 * judged against the main run loop's clock: a test reads now(), asks what would be shown at chosen
 * later moments, and moves the clock with advance() instead of waiting. That run loop is shared by
 * the tests, so times are taken relative to now() and not as absolute values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/backdrop/UIBackdropView.h"
#include "platform/ring/ProgressRingView.h"

namespace {

NSRunLoop* mainLoop() { return NSRunLoop::mainRunLoop(); }

TEST(Ring, ShownProgressAnimatesTowardsTheSetOneAndNonNumbersCountAsNothing) {
    auto* ring = ProgressRingView::initWithFrame(CGRectMake(0, 0, 50, 50));
    ring->setShowPercentage(false);
    double t0 = mainLoop()->now();
    msg<void>(ring, "setProgress:animated:", 0.5, true);
    EXPECT_EQ(ring->progress(), 0.5);
    // The set value changes at once while the shown one starts from 0 and takes 0.3 s: halfway
    // through, at 0.15 s, it stands at 0.25, and at 0.3 s it is exactly 0.5.
    EXPECT_EQ(ring->presentationProgress(t0), 0);
    EXPECT_NEAR(ring->presentationProgress(t0 + 0.15), 0.25, 1e-9);
    EXPECT_EQ(ring->presentationProgress(t0 + 0.3), 0.5);
    // The clock has to move for real here, because the second animation starts from what is shown
    // at the moment of the call. That is 0.25, neither the old target 0.5 nor 0.
    mainLoop()->advance(0.15);
    ring->setProgress(1.0, true);  // from where it shows now
    EXPECT_NEAR(ring->presentationProgress(mainLoop()->now()), 0.25, 1e-9);
    ring->setProgress(1.7, false);  // kept as given
    EXPECT_EQ(ring->progress(), 1.7);
    EXPECT_EQ(ring->presentationProgress(mainLoop()->now()), 1.7);

    // The first of these starts with 1.7 on show, so the animated path is sampled as well as the
    // end value. A NaN or an infinity let into the interpolation would spoil each frame drawn from
    // it, hence the finiteness check at several moments.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), double(INFINITY), -double(INFINITY)}) {
        ring->setProgress(bad, true);
        for (double dt : {0.0, 0.1, 0.3, 1.0}) {
            double shown = ring->presentationProgress(mainLoop()->now() + dt);
            EXPECT_TRUE(std::isfinite(shown));
        }
        EXPECT_EQ(ring->progress(), 0);
        EXPECT_EQ(ring->presentationProgress(mainLoop()->now() + 1), 0);
    }
}

TEST(Backdrop, SettingsForStyleAnswersAnInstanceOfTheAskedClassWithTheStylesLook) {
    struct Case {
        const char* cls;
        long style;
        bool dark;
    };
    const Case cases[] = {
        {"_UIBackdropViewSettingsAdaptiveLight", 2060, false},
        {"_UIBackdropViewSettingsDark", 2030, true},
        {"_UIBackdropViewSettingsUltraLight", 2010, false},
        {"_UIBackdropViewSettingsLightLow", 2029, false},
        {"_UIBackdropViewSettingsDarkLow", 2039, true},
        {"_UIBackdropViewSettingsUltraDark", 2050, true},
        {"_UIBackdropViewSettingsPasscodePaddle", 3900, true},
        {"_UIBackdropViewSettingsLight", 2020, false},
        {"_UIBackdropViewSettingsColored", 2040, false},
        {"_UIBackdropViewSettingsSemiLight", 2070, false},
        {"_UIBackdropViewSettingsFlatSemiLight", 2071, false},
        {"_UIBackdropViewSettingsUltraColored", 2080, false},
        {"_UIBackdropViewSettingsLightKeyboard", 3901, false},
    };
    // Classes are looked up by name at run time, so a settings class that is not registered under
    // exactly this name stops the test at the null check.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        Class cls = objc_getClass(c.cls);
        ASSERT_NE(cls, nullptr);
        auto* s = msg<_UIBackdropViewSettings*>(cls, "settingsForStyle:", c.style);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(object_getClass(s), cls);
        EXPECT_EQ(s->style, c.style);
        // The mean of the three tint channels stands for how light the look is: below 0.2 counts
        // as dark and above 0.8 as light. Styles 2040 and 2080 are left out of the light check, so
        // their tint is bound only by the alpha range.
        double lightness = (s->tintR + s->tintG + s->tintB) / 3;
        if (c.dark) {
            EXPECT_LT(lightness, 0.2);
        } else if (c.style != 2040 && c.style != 2080) {
            EXPECT_GT(lightness, 0.8);
        }
        EXPECT_GT(s->tintAlpha, 0);
        EXPECT_LT(s->tintAlpha, 1);
    }
}

TEST(Backdrop, TheViewDrawsTheSettingsLastAppliedAndItsStyleNumber) {
    Class passcode = objc_getClass("_UIBackdropViewSettingsPasscodePaddle");
    auto* initial = _UIBackdropViewSettings::settingsForStyle(passcode, 3900);
    // The instance is created bare and initialised by a separate message, so this covers the
    // selector form of the initialiser. The static initWithFrame further down does both steps in
    // one call.
    auto* view = static_cast<_UIBackdropView*>(class_createInstance(_UIBackdropView::class_()));
    msg<_UIBackdropView*>(view,
                          "initWithFrame:autosizesToFitSuperview:settings:", CGRectMake(124, 0, 568, 568),
                          false, initial);
    // Pointers are compared, so the view must hand back the very settings object it was given and
    // not an equal copy.
    EXPECT_EQ(view->appliedSettings(), initial);
    EXPECT_EQ(view->frame(), CGRectMake(124, 0, 568, 568));

    auto* dark = msg<_UIBackdropViewSettings*>(objc_getClass("_UIBackdropViewSettingsDark"),
                                               "settingsForStyle:", 2030L);
    msg<void>(view, "setStyle:", 2030L);
    msg<void>(view, "setInputSettings:", dark);
    msg<void>(view, "applySettings:", dark);
    EXPECT_EQ(view->style(), 2030);
    EXPECT_EQ(view->inputSettings(), dark);
    EXPECT_EQ(view->appliedSettings(), dark);

    // Settings for a style nobody lists, from a class that is no settings class: the default look.
    auto* odd = _UIBackdropViewSettings::settingsForStyle(UIView::class_(), 12345);
    EXPECT_EQ(object_getClass(odd), _UIBackdropViewSettings::class_());
    EXPECT_EQ(odd->blurRadius, _UIBackdropViewSettings::settingsForStyle(
                                   objc_getClass("_UIBackdropViewSettingsAdaptiveLight"), 2060)
                                   ->blurRadius);

    auto* parent = new UIView(CGRectMake(0, 0, 200, 100));
    // The frame given here is meant to lose: with autosizing on, joining a 200 by 100 parent
    // replaces the 1 by 1 frame at (5, 5) with the parent's whole area.
    auto* fitting = _UIBackdropView::initWithFrame(CGRectMake(5, 5, 1, 1), true, initial);
    parent->addSubview(fitting);
    EXPECT_EQ(fitting->frame(), CGRectMake(0, 0, 200, 100));
}

}  // namespace
