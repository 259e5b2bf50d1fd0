// The first-run wizard on the style page's class: the welcome page and its drag, the
// question pages in a page view, the blur picker; the hint wave, the tutorial and closing.
#pragma once

#include <array>

#include "settings/Pages.h"

namespace md {

// The hint's labels in the order of the wave: the arrow, then the letters of "slidetosetup".
using HintField = Strong<UILabel> styleController::*;
extern const std::array<HintField, 13> HintLabels;

// A plain page with a white view, held by the wizard.
UIViewController* wizardPage(styleController* self);
// A centred "HelveticaNeue-UltraLight" 30 label of `lines` lines on `page`.
UILabel* pageLabel(styleController* self, UIViewController* page, CGRect frame, long lines, const char* text);
// A view kept alive with the wizard and added to `parent`.
template <class V>
V* keep(styleController* self, UIView* parent, Strong<V> v) {
    self->parts.push_back(v);
    parent->addSubview(v);
    return v;
}

// The controller that ran the wizard last, for the inspection entry.
extern Weak<styleController> wizardRunner;

void addWizardMethods(Class c);    // showFirstPage, spostaPrimo:, showSetup, showActivatorPage, pages, picker
void addTutorialMethods(Class c);  // shimmerLabel, showTutorial, dismissIntro

}  // namespace md
