// Bringing the panel in and out of the Music icon, the collapse drag on the icon copy and
// the horizontal switch between the artwork layout and the table layout.
#include <algorithm>

#include "core/Methods.h"
#include "platform/genie/Genie.h"
#include "presentation/Geometry.h"

namespace md {

using namespace geo;

namespace {

// The album overlay slides out to the right of the artwork before the panel folds.
void slideOverlayOut() {
    if (!blurTable) return;
    const CGSize s = blurTable->frame().size;
    blurTable->setFrame(CGRectMake(s.width, 0, s.width, s.height));
}

// The icon goes back to where it sat when the touch began, the copy over it.
void returnHome() {
    setAlpha(cover, 0);
    setIconFrame(saved);
    const float o = iconOffset();
    const CGRect icon = iconFrame();
    setOrigin(music, icon.origin.x, icon.origin.y + o);
}

void moveBlock(UIView* v, CGRect first, double dy) { setOrigin(v, first.origin.x, first.origin.y + dy); }

void setTableX(double x) {
    setX(tableView, x);
    setX(top, x);
    setX(bottom, x);
}

// One layout for the other, from the frames saved when the swipe began. `toTable` raises
// the icon by 15 and lowers the title block and buttons by `max`; the way back undoes it.
void switchLayout(bool toTable) {
    const double lift = toTable ? -15 : 15;
    const double shift = toTable ? max : -max;
    if (!isBanner) setIconOrigin(firstMusicIcon.origin.x, firstMusicIcon.origin.y + lift);
    setOrigin(music, firstMusic.origin.x, firstMusic.origin.y + lift);
    moveBlock(container1, firstContainer, shift);
    moveBlock(back, firstBack, shift);
    moveBlock(play, firstPlay, shift);
    moveBlock(next, firstNext, shift);
    setTableX(toTable ? 0.25 * W() : 1.5 * W());
    setX(art, toTable ? -W() : frame(container).size.width / 6);
}

}  // namespace

void present(id self, SEL cmd) {
    if (host::iconViewIsEditing(musicIcon)) return;
    setFrame(window, CGRectMake(0, 0, W(), H()));
    setHidden(music, NO);
    if (window && !window->isUserInteractionEnabled()) window->setUserInteractionEnabled(YES);

    const CGSize size = iconFrame().size;
    const double t = tabled ? 15 : 0;
    const double listHeight = frame(host::superviewOf(musicIcon)).size.height;
    const double x = (W() - size.width) * 0.5;
    const double y =
        host::iconViewIsInDock(musicIcon) ? (H() - listHeight) * (-9) / 10 - t : listHeight / 10 - t;
    const float o = iconOffset();

    UIView::animateWithDuration(
        0.5,
        [&] {
            setAlpha(cover, 1);
            setIconFrame({{x, y}, size});
            setOrigin(music, x, y + o);
        },
        [](bool) {
            const CGRect r = insetMusic();
            setHidden(container, NO);
            auto shown = [] {
                isShow = YES;
                host::dismissControlCenter(YES);
            };
            if (!container) {
                shown();
                return;
            }
            genieOutTransition(container, 0.7, r, GenieEdge::Bottom, shown);
        });
}

void dismis(id self, SEL cmd, Block completion) {
    setFrame(window, CGRectMake(0, 0, W(), H()));
    setUserInteraction(window, NO);
    const CGRect r = insetMusic();

    UIView::animateWithDuration(
        0.2, [] { slideOverlayOut(); },
        [r, completion](bool) {
            auto home = [completion] {
                setHidden(container, YES);
                UIView::animateWithDuration(
                    0.5, [] { returnHome(); },
                    [completion](bool) {
                        isShow = NO;
                        setHidden(music, YES);
                        // A caller without a completion still gets its panel dismissed.
                        if (completion) completion.call<void>(true);
                    });
            };
            if (container)
                genieInTransition(container, 0.7, r, GenieEdge::Bottom, home);
            else
                home();
        });
}

void dismisWithNoAction(id self, SEL cmd) {
    resignSearch();
    if (isShow) msg<void>(self, "dismis:", Block([](bool) {}));
    if (isBanner) msg<void>(self, "dismissBanner");
}

void sposta1(id self, SEL cmd, UIPanGestureRecognizer* g) {
    if (isBanner || !g) return;
    const long state = g->state();
    if (state == UIGestureRecognizerStateBegan) {
        firstPos = frame(music);
        setUserInteraction(window, NO);
        UIView::animateWithDuration(
            0.2, [] { slideOverlayOut(); },
            [](bool) {
                if (!container) return;
                genieInTransition(container, 0.7, CGRectMake(W() * 0.5, H(), 1, 0), GenieEdge::Top,
                                  [] { setHidden(container, YES); });
            });
    }

    const CGPoint f = screenLocation(g, "_firstScreenLocation");
    const CGPoint l = screenLocation(g, "_lastScreenLocation");
    const CGPoint v = velocity(g, musicIcon);
    const float o = iconOffset();

    if (state == UIGestureRecognizerStateEnded) {
        const CGRect m = frame(music);
        const double tx = v.x / 10 + m.origin.x, ty = v.y / 10 + m.origin.y;
        UIView::animateWithDuration(
            0.1,
            [&] {
                setOrigin(music, tx, ty);
                setIconOrigin(tx, ty - o);
                setAlpha(cover, backdropAlpha(static_cast<float>(ty)));
            },
            [](bool) {
                UIView::animateWithDuration(
                    0.5, [] { returnHome(); },
                    [](bool) {
                        isShow = NO;
                        setHidden(music, YES);
                    });
            });
        return;
    }

    setOrigin(music, l.x - (f.x - firstPos.origin.x), l.y - (f.y - firstPos.origin.y));
    const CGRect m = frame(music);
    setIconOrigin(m.origin.x, m.origin.y - o);
    // Out of the dock the icon's own list is hidden behind the panel: the backdrop stays.
    if (host::iconViewIsInDock(musicIcon))
        setAlpha(cover, std::min(1.0f, backdropAlpha(static_cast<float>(l.y))));
}

void spostaTodo(id self, SEL cmd, UIPanGestureRecognizer* g) {
    if (!g || frame(window).origin.y != 0) return;
    const CGPoint f = screenLocation(g, "_firstScreenLocation");
    const CGPoint l = screenLocation(g, "_lastScreenLocation");
    const float dx = static_cast<float>(l.x - f.x);
    const long state = g->state();

    if (state == UIGestureRecognizerStateEnded) {
        const bool toNormal = tabled && dx > 0, toTable = !tabled && dx < 0;
        if (toNormal || toTable) {
            UIView::animateWithDuration(
                0.4, [toTable] { switchLayout(toTable); }, [](bool) { isGrabbing = NO; });
            tabled = toTable;
        } else {
            isGrabbing = NO;
        }
        return;
    }

    if (state == UIGestureRecognizerStateBegan) {
        resignSearch();
        isGrabbing = YES;
        firstMusic = frame(music);
        firstMusicIcon = iconFrame();
        firstContainer = frame(container1);
        firstPlay = frame(play);
        firstBack = frame(back);
        firstNext = frame(next);
        firstArt = frame(art);
    }

    const float p = static_cast<float>(-dx / W());
    const bool fromNormal = p >= 0 && !tabled, fromTable = dx >= 0 && tabled;
    if (!fromNormal && !fromTable) return;
    if (!isBanner) setIconOrigin(firstMusicIcon.origin.x, firstMusicIcon.origin.y - 15 * p);
    setOrigin(music, firstMusic.origin.x, firstMusic.origin.y - 15 * p);
    moveBlock(container1, firstContainer, p * max);
    moveBlock(back, firstBack, p * max);
    moveBlock(play, firstPlay, p * max);
    moveBlock(next, firstNext, p * max);
    setTableX(dx + (fromNormal ? 1.5 : 0.25) * W());
    setX(art, dx + firstArt.origin.x);
}

// The backdrop tap and the two pans never start on a transport button, nor on the ring
// that lies over the play button and takes its touches.
bool gestureRecognizerShouldReceiveTouch(id self, SEL cmd, UIGestureRecognizer* g, UITouch* t) {
    static const Class button = objc_getClass("UIButton");
    for (UIView* v = t ? t->view() : nullptr; v; v = v->superview())
        if (object_isKindOfClass(v, button)) return NO;
    return YES;
}

bool gestureRecognizerShouldRecognizeSimultaneously(id self, SEL cmd, UIGestureRecognizer* a,
                                                    UIGestureRecognizer* b) {
    return NO;
}

}  // namespace md
