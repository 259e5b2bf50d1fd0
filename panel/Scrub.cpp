#include "panel/Scrub.h"

#include <cmath>

#include "core/Host.h"
#include "core/State.h"
#include "platform/mediaplayer/MediaPlayer.h"

namespace md {

Strong<UILabel> scrubElapsed;
Strong<UILabel> scrubRemaining;

namespace {

// Within this share of the ring's radius the touch is the play button's.
constexpr double kBandStart = 0.6;

struct Scrub {
    bool armed = false, moved = false;
    double duration = 0, progress = 0, before = 0;
};
Scrub scrub;

UITouch* touchOf(NSSet* touches) { return touches ? dynamic_cast<UITouch*>(touches->anyObject()) : nullptr; }

// Clockwise from 12 o'clock, as the ring draws its progress.
double progressAt(CGPoint p, CGSize size) {
    double turn = std::atan2(p.x - size.width / 2, size.height / 2 - p.y) / (2 * M_PI);
    return turn < 0 ? turn + 1 : turn;
}

bool onBand(CGPoint p, CGSize size) {
    double radius = std::min(size.width, size.height) / 2;
    return std::hypot(p.x - size.width / 2, p.y - size.height / 2) >= kBandStart * radius;
}

// Across 12 o'clock the ring stops at its end rather than wrapping to the other one.
double follow(double last, double next) {
    if (last > 0.75 && next < 0.25) return 1;
    if (last < 0.25 && next > 0.75) return 0;
    return next;
}

NSString* clock(double seconds) {
    long s = std::lround(std::max(0.0, seconds));
    if (s >= 3600) return NSString::stringWithFormat("%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    return NSString::stringWithFormat("%ld:%02ld", s / 60, s % 60);
}

// Between the ring and the back and next buttons, over no other view.
UILabel* timeLabel(double x, long alignment) {
    const CGRect pf = play->frame();
    auto* label = new UILabel(CGRectMake(x, pf.origin.y + pf.size.height / 2 - 7, 44, 14));
    label->setFont(UIFont::systemFontOfSize(11));
    label->setTextColor(title ? title->textColor() : UIColor::blackColor());
    label->setTextAlignment(alignment);
    play->superview()->addSubview(label);
    return label;
}

void showTimes() {
    const double elapsed = std::floor(scrub.progress * scrub.duration);
    if (!scrubElapsed) {
        const CGRect pf = play->frame();
        scrubElapsed = timeLabel(pf.origin.x - 48, NSTextAlignmentRight);
        scrubRemaining = timeLabel(pf.origin.x + pf.size.width + 4, NSTextAlignmentLeft);
    }
    scrubElapsed->setText(clock(elapsed));
    scrubRemaining->setText(NSString::stringWithFormat("-%@", clock(std::round(scrub.duration) - elapsed)));
}

void finish() {
    for (UILabel* l : {scrubElapsed.get(), scrubRemaining.get()})
        if (l) l->removeFromSuperview();
    scrubElapsed = nullptr;
    scrubRemaining = nullptr;
    scrub = Scrub{};
}

bool begins(UIView* self, UITouch* t) {
    if (self != ring.get() || !t || !host::isPlaying()) return false;
    const double duration = host::trackDuration();
    if (!(duration > 0) || !std::isfinite(duration)) return false;
    CGPoint p = t->locationInView(self);
    if (!onBand(p, self->bounds().size)) return false;
    scrub = Scrub{true, false, duration, progressAt(p, self->bounds().size), ring->progress()};
    return true;
}

void up(UIView* self, SEL cmd, NSSet* touches, UIEvent* e) { msg<void>(self->superview(), cmd, touches, e); }

void ringTouchesBegan(UIView* self, SEL cmd, NSSet* touches, UIEvent* e) {
    if (!begins(self, touchOf(touches))) up(self, cmd, touches, e);
}

void ringTouchesMoved(UIView* self, SEL cmd, NSSet* touches, UIEvent* e) {
    UITouch* t = touchOf(touches);
    if (!scrub.armed || self != ring.get() || !t) return up(self, cmd, touches, e);
    double next = progressAt(t->locationInView(self), self->bounds().size);
    scrub.progress = scrub.moved ? follow(scrub.progress, next) : next;
    scrub.moved = true;
    ring->setProgress(scrub.progress, NO);
    showTimes();
}

void ringTouchesEnded(UIView* self, SEL cmd, NSSet* touches, UIEvent* e) {
    if (!scrub.armed || self != ring.get()) return up(self, cmd, touches, e);
    if (scrub.moved && musicPlayer) musicPlayer->setCurrentPlaybackTime(scrub.progress * scrub.duration);
    finish();
}

// A touch taken away (the ring's own tap recognised it) seeks nowhere.
void ringTouchesCancelled(UIView* self, SEL cmd, NSSet* touches, UIEvent* e) {
    if (!scrub.armed || self != ring.get()) return up(self, cmd, touches, e);
    if (scrub.moved) ring->setProgress(scrub.before, NO);
    finish();
}

template <class F>
void addTouchMethod(Class cls, const char* sel, F f) {
    class_addMethod(cls, sel_registerName(sel), objc::makeIMP(f), "v@:@@");
}

}  // namespace

void installScrubbing(Class ringClass) {
    if (!ringClass) return;
    addTouchMethod(ringClass, "touchesBegan:withEvent:", &ringTouchesBegan);
    addTouchMethod(ringClass, "touchesMoved:withEvent:", &ringTouchesMoved);
    addTouchMethod(ringClass, "touchesEnded:withEvent:", &ringTouchesEnded);
    addTouchMethod(ringClass, "touchesCancelled:withEvent:", &ringTouchesCancelled);
}

bool ringFollowsFinger() { return scrub.armed && scrub.moved; }

}  // namespace md
