/*
 * Supplies the labels, values and step actions through which a screen reader describes and
 * operates the panel. labelPanelControls() needs the controls to exist already, as it skips null
 * ones. The install functions add methods to whole classes, so the added functions also run for
 * other views and first compare self with the panel's own ring or handle. Values are worked out
 * from the player and the window at each call, so nothing here has to be refreshed except the play
 * button's label.
 */
#include "panel/Accessibility.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Host.h"
#include "core/State.h"

namespace md {

namespace {

constexpr double kStepSeconds = 15;

std::string unit(long n, const char* name) { return std::to_string(n) + " " + name + (n == 1 ? "" : "s"); }

// "1 minute 23 seconds", as the time is spoken.
std::string spoken(double seconds) {
    // Rounding comes before splitting, so 59.6 reads "1 minute" and not "60 seconds". 3725 reads
    // "1 hour 2 minutes 5 seconds", and 0 still reads "0 seconds".
    long s = std::lround(std::max(0.0, seconds));
    std::string out;
    if (s >= 3600) out += unit(s / 3600, "hour") + " ";
    if (s >= 60) out += unit(s / 60 % 60, "minute") + " ";
    if (s % 60 || s < 60) out += unit(s % 60, "second");
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

NSString* text(MPMediaItem* item, NSString* property) {
    return item ? dynamic_cast<NSString*>(item->valueForProperty(property)) : nullptr;
}

NSString* ringValue(UIView* self, SEL) {
    if (self != ring.get() || !host::isPlaying()) return nullptr;
    const double duration = host::trackDuration();
    // Written as a negation, the test turns away NaN as well as zero and negative lengths.
    if (!(duration > 0) || !std::isfinite(duration)) return nullptr;
    return NSString::with(spoken(host::trackElapsedTime()) + " of " + spoken(duration));
}

void seekBy(UIView* self, double seconds) {
    if (self != ring.get() || !host::isPlaying() || !musicPlayer) return;
    const double duration = host::trackDuration();
    if (!(duration > 0) || !std::isfinite(duration)) return;
    // A step stops at either end of the track: from 5 s, a step back of 15 goes to 0.
    musicPlayer->setCurrentPlaybackTime(std::clamp(host::trackElapsedTime() + seconds, 0.0, duration));
}

void ringIncrement(UIView* self, SEL) { seekBy(self, kStepSeconds); }
void ringDecrement(UIView* self, SEL) { seekBy(self, -kStepSeconds); }

// The handle says which way it moves the banner: down out of its strip, up once pulled open.
NSString* handleValue(UIView* self, SEL) {
    // Other image views get this method too and must keep the value set on them.
    if (self != grabs.get()) return self->ownAccessibilityValue();
    if (!isBanner || !window) return nullptr;
    return window->frame().origin.y < 0 ? NSSTR("pull down to open") : NSSTR("pull up to close");
}

void label(UIView* v, const char* text, unsigned long traits) {
    if (!v) return;
    v->setIsAccessibilityElement(YES);
    v->setAccessibilityLabel(NSString::with(text));
    v->setAccessibilityTraits(traits);
}

}  // namespace

void labelPanelControls() {
    label(back, "Previous track", UIAccessibilityTraitButton);
    label(next, "Next track", UIAccessibilityTraitButton);
    label(play, "Play", UIAccessibilityTraitButton);
    label(ring, "Song position", UIAccessibilityTraitAdjustable | UIAccessibilityTraitUpdatesFrequently);
    label(searchBar, "Search", UIAccessibilityTraitSearchField);
    label(grabs, "Grab handle", UIAccessibilityTraitNone);
}

// On every refresh: the two texts are made once.
void labelPlayButton(bool playing) {
    if (play) play->setAccessibilityLabel(playing ? NSSTR("Pause") : NSSTR("Play"));
}

void installHandleAccessibility(Class imageViewClass) {
    if (!imageViewClass) return;
    // The type string stands for an object result and the two hidden arguments, self and the
    // selector.
    class_addMethod(imageViewClass, sel_registerName("accessibilityValue"), objc::makeIMP(&handleValue),
                    "@@:");
}

void installRingAccessibility(Class ringClass) {
    if (!ringClass) return;
    class_addMethod(ringClass, sel_registerName("accessibilityValue"), objc::makeIMP(&ringValue), "@@:");
    // These return nothing, hence the v; the screen reader calls them for a view with the
    // adjustable trait.
    class_addMethod(ringClass, sel_registerName("accessibilityIncrement"), objc::makeIMP(&ringIncrement),
                    "v@:");
    class_addMethod(ringClass, sel_registerName("accessibilityDecrement"), objc::makeIMP(&ringDecrement),
                    "v@:");
}

NSString* songRowLabel(MPMediaItem* item) {
    NSString* title = text(item, MPMediaItemPropertyTitle);
    NSString* artist = text(item, MPMediaItemPropertyArtist);
    if (title && artist) return NSString::stringWithFormat("%@, %@", title, artist);
    // With one text missing the other stands alone, without a comma; with neither, or no item, the
    // result is null.
    return title ? title : artist;
}

}  // namespace md
