// Banner mode: the panel's window slides down from above the screen showing only its lower
// strip, and is pulled down like the notification centre to open the full panel.
#include "core/Methods.h"
#include "core/State.h"
#include "platform/genie/Genie.h"
#include "presentation/Geometry.h"

namespace md {

using namespace geo;

namespace {

void showGrab(const char* file) {
    UIImage* image = templateImage(file);
    if (grabs) grabs->setImage(image);
}

constexpr const char* kGrabDragging = "grab_dragging@2x.png";
constexpr const char* kGrabDone = "grab_done@2x.png";

// The buttons sit 45 higher while the title block is hidden.
double lift() { return container1 && container1->alpha() == 0 ? -45 : 0; }

// How much of the window's bottom shows at the top of the screen.
float bannerHeight() {
    float h = static_cast<float>(frame(play).size.height + 25 + 15);
    if (container1 && container1->alpha() == 1) h += 60;
    if (max == 0 && host::isPlaying()) h -= 15;
    return h;
}

// The title block under the artwork, lowered by `m`, and the buttons under it.
void fullLayout(double m) {
    const CGRect a = frame(art);
    setY(container1, a.origin.y + a.size.height + 10 + m);
    const double k = lift();
    const CGRect c = frame(container1);
    setY(play, k + c.origin.y + c.size.height + 10);
    setY(back, k + c.origin.y + c.size.height + 20);
    setY(next, k + c.origin.y + c.size.height + 20);
}

void bannerLayout() {
    const double ch = frame(container).size.height;
    setY(back, ch - frame(back).size.height - 20);
    setY(play, ch - frame(play).size.height - 10);
    setY(next, ch - frame(next).size.height - 20);
    setY(container1, frame(play).origin.y - frame(container1).size.height - 5);
    setX(art, frame(container).size.width / 6);
}

// While pulled, a view keeps its place on the screen (moving up in the window as the window
// comes down) until it reaches its place in the full layout, from where it travels along.
void follow(UIView* v, float first, float dy, double margin, double floor) {
    const float y = first - dy;
    if (y - margin > floor) {
        if (dy >= 0) setY(v, y);
    } else {
        setY(v, floor + margin);
    }
}

}  // namespace

void showBanner(id self, SEL cmd) {
    if (!enabled || isShow) return;
    resignSearch();
    if (tabled) {
        tabled = NO;
        setFrame(music, {{firstMusic.origin.x, firstMusic.origin.y + 15}, frame(music).size});
        setOrigin(container1, firstContainer.origin.x, frame(container1).origin.y - max);
        setOrigin(back, firstBack.origin.x, frame(back).origin.y - max);
        setOrigin(play, firstPlay.origin.x, frame(play).origin.y - max);
        setOrigin(next, firstNext.origin.x, frame(next).origin.y - max);
        setX(tableView, W() + W() * 0.5);
        setX(top, W() + W() * 0.5);
        setX(bottom, W() + W() * 0.5);
        setX(art, frame(container).size.width / 6);
    }
    setHidden(grabbers, NO);
    showGrab(kGrabDragging);
    isBanner = YES;
    setFrame(window, CGRectMake(0, -H(), W(), H()));
    setUserInteraction(window, YES);

    const CGSize m = frame(music).size;
    setOrigin(music, (W() - m.width) * 0.5, (H() - m.height) / 10);
    const CGRect r = insetMusic();
    setHidden(container, NO);
    if (container) genieOutTransition(container, 0.01, r, GenieEdge::Bottom, [] { bannerLayout(); });

    setHidden(music, NO);
    setAlpha(cover, 1);
    UIView::animateWithDuration(0.5, [] { setFrame(window, CGRectMake(0, bannerHeight() - H(), W(), H())); });
}

void presentBanner(id self, SEL cmd, UIPanGestureRecognizer* g) {
    if (!g) return;
    const long state = g->state();
    if (state == UIGestureRecognizerStateBegan) {
        isGrabbing = YES;
        showGrab(kGrabDragging);
        firstPosBanner = static_cast<float>(frame(window).origin.y);
        firstContainer1 = static_cast<float>(frame(container1).origin.y);
        firstPlay1 = static_cast<float>(frame(play).origin.y);
        firstNext1 = static_cast<float>(frame(next).origin.y);
        firstBack1 = static_cast<float>(frame(back).origin.y);
        host::dismissControlCenter(YES);
    } else if (state == UIGestureRecognizerStateEnded) {
        if (static_cast<float>(H() + frame(window).origin.y) < H() + firstPosBanner) {
            msg<void>(self, "dismissBanner");
            return;
        }
        UIView::animateWithDuration(
            0.5,
            [] {
                setFrame(window, CGRectMake(0, 0, W(), H()));
                fullLayout(0);
            },
            [](bool) {
                showGrab(kGrabDone);
                isGrabbing = NO;
            });
        return;
    }

    const CGPoint f = screenLocation(g, "_firstScreenLocation");
    const CGPoint l = screenLocation(g, "_lastScreenLocation");
    const float dy = static_cast<float>(l.y - f.y);
    const CGRect a = frame(art);
    follow(container1, firstContainer1, dy, 10, a.origin.y + a.size.height);
    const double k = lift();
    const CGRect c = frame(container1);
    const double b = c.origin.y + c.size.height;
    follow(play, firstPlay1, dy, 10 + k, b);
    follow(back, firstBack1, dy, 20 + k, b);
    follow(next, firstNext1, dy, 20 + k, b);
    // The full panel does not come down past the top of the screen.
    const double y = firstPosBanner == 0 && dy > 0 ? 0 : firstPosBanner + dy;
    setFrame(window, CGRectMake(0, y, W(), H()));
}

void dismissBanner(id self, SEL cmd) {
    isBanner = NO;
    UIView::animateWithDuration(
        0.5, [] { setFrame(window, CGRectMake(0, -H(), W(), H())); },
        [](bool) {
            // A banner shown again while this one left keeps its window and views.
            if (isBanner) return;
            setAlpha(cover, 0);
            setHidden(music, YES);
            setUserInteraction(window, NO);
            setFrame(window, CGRectMake(0, 0, W(), H()));
            fullLayout(tabled ? max : 0);
            setHidden(container, YES);
            isGrabbing = NO;
        });
}

}  // namespace md
