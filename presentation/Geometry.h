// Small moves shared by the drag, the transitions and the banner. Every one of them leaves
// an absent view alone, as the first timer runs before the panel is built rely on.
#pragma once

#include "core/Host.h"
#include "core/State.h"

namespace md::geo {

inline double W() { return rect.size.width; }
inline double H() { return rect.size.height; }

inline CGRect frame(const UIView* v) { return v ? v->frame() : CGRectZero; }

inline void setFrame(UIView* v, CGRect f) {
    if (v) v->setFrame(f);
}
inline void setOrigin(UIView* v, double x, double y) {
    if (v) v->setFrame({{x, y}, v->frame().size});
}
inline void setX(UIView* v, double x) {
    if (v) setOrigin(v, x, v->frame().origin.y);
}
inline void setY(UIView* v, double y) {
    if (v) setOrigin(v, v->frame().origin.x, y);
}
inline void setHidden(UIView* v, bool h) {
    if (v) v->setHidden(h);
}
inline void setAlpha(UIView* v, double a) {
    if (v) v->setAlpha(a);
}
inline void setUserInteraction(UIView* v, bool e) {
    if (v) v->setUserInteractionEnabled(e);
}

// The Music icon lives in the home screen's own view tree: its frame goes by message send,
// so that whatever the home screen does on a frame change still happens.
inline CGRect iconFrame() { return musicIcon ? host::frameOf(musicIcon) : CGRectZero; }
inline void setIconFrame(CGRect f) {
    if (musicIcon) host::setFrameOf(musicIcon, f);
}
inline void setIconOrigin(double x, double y) { setIconFrame({{x, y}, iconFrame().size}); }

// Screen y of the top of the icon's superview: the dock lies at the bottom of the screen,
// every other icon list starts under the status bar.
inline float iconOffset() {
    if (musicIcon && host::iconViewIsInDock(musicIcon))
        return static_cast<float>(H() - frame(host::superviewOf(musicIcon)).size.height);
    return 20.0f;
}

// The backdrop fades in with the height of the finger: 0 at the bottom edge, 1 a quarter
// of the screen from the top.
inline float backdropAlpha(float y) { return static_cast<float>((H() - y) / (H() * 3 * 0.25)); }

// The panel folds into and out of the icon copy, just inside its edges.
inline CGRect insetMusic() {
    CGRect f = frame(music);
    return {{f.origin.x + 5, f.origin.y + 5}, {f.size.width - 10, f.size.height - 10}};
}

inline void resignSearch() {
    if (searchBar && searchBar->isFirstResponder()) searchBar->resignFirstResponder();
}

// A pan's private start and latest points, in screen coordinates.
inline CGPoint screenLocation(UIGestureRecognizer* g, const char* key) {
    auto* v = g ? dynamic_cast<NSValue*>(g->valueForKey(key)) : nullptr;
    return v ? v->CGPointValue() : CGPointZero;
}
inline CGPoint velocity(UIPanGestureRecognizer* g, const UIView* in) {
    return g ? g->velocityInView(in) : CGPointZero;
}

}  // namespace md::geo
