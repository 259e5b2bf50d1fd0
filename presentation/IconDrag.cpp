// The drag from the Music icon: the icon and its copy follow the finger while the backdrop
// fades in; on release the icon flies on for a tenth of a second and the panel comes up.
#include <algorithm>

#include "core/Methods.h"
#include "presentation/Geometry.h"

namespace md {

using namespace geo;

// The original handler runs first, so the home screen still reacts to the touch. `saved` then
// holds the icon's resting frame, which `sposta` measures the drag from and `returnHome` later
// restores.
void touchesBegan(id self, SEL cmd, NSSet* touches, UIEvent* event) {
    orig_touchesBegan(self, cmd, touches, event);
    NSSet* all = event ? event->allTouches() : nullptr;
    auto* touch = all ? dynamic_cast<UITouch*>(all->anyObject()) : nullptr;
    if (touch && musicIcon && touch->view() == musicIcon) saved = host::frameOf(touch->view());
}

void sposta(id self, SEL cmd, UIPanGestureRecognizer* g) {
    if (isBanner || host::iconViewIsEditing(musicIcon)) return;
    if (grabbers && !grabbers->isHidden()) grabbers->setHidden(YES);

    id app = host::frontMostApplication(self);
    if (!app) app = host::sharedApplication();
    NSString* front = host::displayIdentifierOf(app);
    // With an app in front, the pan moves nothing.
    if (!front || !front->isEqualToString(NSSTR("com.apple.springboard"))) return;

    const CGPoint first = screenLocation(g, "_firstScreenLocation");
    const CGPoint last = screenLocation(g, "_lastScreenLocation");
    const float fx = static_cast<float>(first.x), fy = static_cast<float>(first.y);
    const float lx = static_cast<float>(last.x), ly = static_cast<float>(last.y);
    // Measured from the start of the touch, not the last event, so rounding never adds up: icon at
    // 80, finger from 100 to 130, gives 110.
    const float followX = static_cast<float>(lx - (fx - saved.origin.x));
    const float followY = static_cast<float>(ly - (fy - saved.origin.y));

    const CGPoint v = velocity(g, musicIcon);
    const float vx = static_cast<float>(v.x), vy = static_cast<float>(v.y);
    const float o = iconOffset();

    if (g && g->state() == UIGestureRecognizerStateEnded) {
        const CGRect icon = iconFrame();
        // Velocity is in points per second, so a tenth is the distance covered during the 0.1 s
        // animation: 300 adds 30.
        const float tx = static_cast<float>(vx / 10 + icon.origin.x);
        const float ty = static_cast<float>(vy / 10 + icon.origin.y);
        UIView::animateWithDuration(
            0.1,
            [&] {
                setIconOrigin(tx, ty);
                setOrigin(music, tx, ty + o);
                setAlpha(cover, backdropAlpha(ty));  // the fling may overshoot: not capped
            },
            [self](bool) { msg<void>(self, "present"); });
        // Falling through would put the icon back under the finger.
        return;
    }

    // The first event also goes on to the positioning below.
    if (g && g->state() == UIGestureRecognizerStateBegan) {
        setHidden(music, NO);
        setFrame(window, CGRectMake(0, 0, W(), H()));
    }
    setIconOrigin(followX, followY);
    const CGRect icon = iconFrame();
    // The icon's y counts from its superview, the copy's from the window; `o` bridges the two.
    setOrigin(music, icon.origin.x, icon.origin.y + o);
    // Near the top the ratio passes 1: height 480 and finger at 60 give 420 / 360, capped to 1.
    setAlpha(cover, std::min(1.0f, backdropAlpha(ly)));
}

}  // namespace md
