#include "panel/Volume.h"

#include <algorithm>

#include "core/Methods.h"
#include "core/Preferences.h"
#include "core/State.h"

// The target of the bar's fade timer; made once.
class VolumeBarFade : public NSObject {
    OBJC_CLASS(VolumeBarFade, NSObject)
public:
    VolumeBarFade() = default;
};

namespace md {

Strong<UIView> volumeBar;
Strong<UIView> volumeLevel;

namespace {

constexpr double kShownFor = 1.0, kFade = 0.3, kThickness = 3;

Strong<NSTimer> fadeTimer;
Strong<VolumeBarFade> fader;

// Where it covers no other view and is on screen: in the gap above the artwork, left of the
// song table in the table layout, and under the play button while only the banner's strip
// shows.
CGRect barFrame() {
    const CGSize cs = container->frame().size;
    const double top = (art->frame().origin.y - kThickness) / 2;
    if (isBanner && window->frame().origin.y < 0) {
        const double below = play->frame().origin.y + play->frame().size.height;
        return CGRectMake(cs.width / 6, below + (cs.height - below - kThickness) / 2, 2 * cs.width / 3,
                          kThickness);
    }
    if (tabled) return CGRectMake(12, top, std::max(0.0, tableView->frame().origin.x - 24), kThickness);
    return CGRectMake(cs.width / 6, top, 2 * cs.width / 3, kThickness);
}

void buildBar() {
    volumeBar = new UIView(CGRectZero);
    volumeBar->setUserInteractionEnabled(NO);
    volumeBar->layer()->setCornerRadius(kThickness / 2);
    volumeBar->layer()->setMasksToBounds(YES);
    volumeLevel = new UIView(CGRectZero);
    volumeBar->addSubview(volumeLevel);
    container->addSubview(volumeBar);
}

void showBar(double level) {
    if (!volumeBar) buildBar();
    const CGRect f = barFrame();
    volumeBar->setFrame(f);
    volumeLevel->setFrame(CGRectMake(0, 0, f.size.width * std::clamp(level, 0.0, 1.0), f.size.height));
    UIColor* tint = color(NSSTR("tint"));
    volumeBar->setBackgroundColor(tint->colorWithAlphaComponent(0.3));
    volumeLevel->setBackgroundColor(tint);
    volumeBar->setHidden(NO);
    volumeBar->setAlpha(1.0);
    if (fadeTimer) fadeTimer->invalidate();
    if (!fader) fader = new VolumeBarFade();
    fadeTimer = NSTimer::scheduledTimerWithTimeInterval(kShownFor, fader, "fade:", nil, NO);
}

}  // namespace

// The panel and the banner show the level themselves; elsewhere the home screen's HUD does.
void presentVolumeHUDWithVolume(id self, SEL cmd, float level) {
    if (!(isShow || isBanner) || !container) return orig_presentVolumeHUDWithVolume(self, cmd, level);
    showBar(level);
}

void fadeVolumeBar() {
    fadeTimer = nullptr;
    UIView::animateWithDuration(
        kFade, [] { volumeBar->setAlpha(0.0); },
        [](bool) {
            if (!fadeTimer) volumeBar->setHidden(YES);
        });
}

}  // namespace md

void VolumeBarFade::objcMethods(Class c) {
    objc::addMethod(c, "fade:", [](VolumeBarFade*, SEL, NSTimer*) { md::fadeVolumeBar(); });
}
