// Accessibility as the phone's accessibility API describes it: an element has a label, a
// value and traits, each asked of it by selector, so that a class may answer its own; an
// adjustable element steps with accessibilityIncrement and accessibilityDecrement.
#pragma once

#include <string>
#include <vector>

#include "platform/uikit/UIView.h"

enum UIAccessibilityTraits : unsigned long {
    UIAccessibilityTraitNone = 0,
    UIAccessibilityTraitButton = 1 << 0,
    UIAccessibilityTraitLink = 1 << 1,
    UIAccessibilityTraitImage = 1 << 2,
    UIAccessibilityTraitSelected = 1 << 3,
    UIAccessibilityTraitStaticText = 1 << 6,
    UIAccessibilityTraitNotEnabled = 1 << 8,
    UIAccessibilityTraitUpdatesFrequently = 1 << 9,
    UIAccessibilityTraitSearchField = 1 << 10,
    UIAccessibilityTraitAdjustable = 1 << 12,
    UIAccessibilityTraitHeader = 1 << 16,
    // The platform's own trait of a switch, read out as "switch".
    UIAccessibilityTraitToggle = 1ul << 53,
};

namespace uikit {

// What a screen reader finds on the screen, in reading order.
struct AccessibleElement {
    UIView* view;
    std::string label, value;
    unsigned long traits;
    CGRect frame;  // on the screen
};

// The shown windows' elements within reach, the front-most window's first; in a window, top
// to bottom and left to right. A cell is read whole; any other element's subviews that are
// elements of their own are read too (the ring over the play button).
std::vector<AccessibleElement> accessibilityElements();
// The names of the traits set: "button", "adjustable", "selected", …
std::vector<std::string> accessibilityTraitNames(unsigned long traits);

void addAccessibilityMethods(Class view);

}  // namespace uikit
