/*
 * Plays finger touches into windows and checks what gesture recognisers and views make of them. A
 * touch goes to the view under the finger and to the recognisers on that view and its superviews;
 * Listener serves as their target and, where a test sets it, as their delegate, while Pad records
 * what reaches the view itself. Time passes between events through the run loop's advance, which
 * the velocity and double tap checks depend on. The last test replaces touchesBegan:withEvent: on
 * a class built at run time and follows the touch through the replacement to the superview.
 */
#include <gtest/gtest.h>

#include "platform/substrate/substrate.h"
#include "platform/uikit/UIKit.h"

namespace {

NSRunLoop* loop() { return NSRunLoop::mainRunLoop(); }

// Records each action call: the recogniser's state and where the finger was.
class Listener : public NSObject {
    OBJC_CLASS(Listener, NSObject)
public:
    struct Call {
        long state;
        CGPoint first, last, velocity;
    };
    // Filled by the actions in the order they are called; the tests compare both the count and the
    // order.
    std::vector<Call> pans;
    std::vector<double> taps;
    // The answers given as a delegate. They count only for a recogniser whose delegate is this
    // listener, and a test may change them between touches.
    bool receive = true, together = false;
    // The class name of the touched view, added each time the delegate is asked about a touch.
    std::vector<std::string> asked;
};
void Listener::objcMethods(Class c) {
    objc::addMethod(c, "pan:", [](Listener* self, SEL, UIPanGestureRecognizer* g) {
        // Reads a location by its key. A missing value becomes (-1, -1), which matches no point
        // the tests use, so the comparison fails instead of a null being followed.
        auto point = [&](const char* key) {
            auto* v = msg<NSValue*>(g, "valueForKey:", NSSTR(key));
            return v ? v->CGPointValue() : CGPoint{-1, -1};
        };
        self->pans.push_back({msg<long>(g, "state"), point("_firstScreenLocation"),
                              point("_lastScreenLocation"), g->velocityInView(g->view())});
    });
    objc::addMethod(c, "tap", [](Listener* self, SEL) { self->taps.push_back(loop()->now()); });
    objc::addMethod(c, "gestureRecognizer:shouldReceiveTouch:",
                    [](Listener* self, SEL, UIGestureRecognizer*, UITouch* t) {
                        self->asked.push_back(object_getClass(t->view())->name);
                        return self->receive;
                    });
    objc::addMethod(
        c, "gestureRecognizer:shouldRecognizeSimultaneouslyWithGestureRecognizer:",
        [](Listener* self, SEL, UIGestureRecognizer*, UIGestureRecognizer*) { return self->together; });
}

// A view that notes the touches it is sent.
class Pad : public UIView {
    OBJC_CLASS(Pad, UIView)
public:
    using UIView::UIView;
    std::vector<std::string> seen;
};
void Pad::objcMethods(Class c) {
    // One body serves all four selectors, and cmd tells it which one was sent. It does not call
    // the inherited method, so a touch that reaches a Pad is noted there and goes no further up
    // the chain.
    for (const char* sel : {"touchesBegan:withEvent:", "touchesMoved:withEvent:", "touchesEnded:withEvent:",
                            "touchesCancelled:withEvent:"}) {
        class_addMethod(c, sel_registerName(sel),
                        objc::makeIMPFrom<void(Pad*, SEL, NSSet*, UIEvent*)>(
                            [](Pad* self, SEL cmd, NSSet*, UIEvent*) { self->seen.push_back(cmd->name); }),
                        "v@:@@");
    }
}

UIWindow* screen() {
    auto* w = new UIWindow(CGRectMake(0, 0, 320, 568));
    w->makeKeyAndVisible();
    return w;
}

TEST(Pan, ReportsBeganChangedEndedWithItsScreenLocationsAndTheMovesVelocity) {
    UIWindow* w = screen();
    auto* v = new UIView(CGRectMake(0, 0, 320, 568));
    w->addSubview(v);
    auto* l = new Listener();
    auto* pan = new UIPanGestureRecognizer(l, "pan:");
    msg<void>(v, "addGestureRecognizer:", pan);
    EXPECT_EQ(msg<NSArray*>(v, "gestureRecognizers")->count(), 1u);

    uikit::fingerDown({100, 300});
    loop()->advance(0.05);
    uikit::fingerMove({110, 290});
    loop()->advance(0.05);
    uikit::fingerMove({130, 270});
    // Measured from where the finger landed: 130 - 100 = 30 and 270 - 300 = -30.
    EXPECT_EQ(pan->translationInView(v), (CGPoint{30, -30}));
    // The lift follows the last move by 0.02 s, and this pause must not slow the reported
    // velocity: 30 points over 0.12 s would give 250, not the 300 expected below.
    loop()->advance(0.02);
    uikit::fingerUp();

    // Landing makes no call of its own: the first move begins the pan, the second changes it and
    // the lift ends it.
    ASSERT_EQ(l->pans.size(), 3u);
    EXPECT_EQ(l->pans[0].state, UIGestureRecognizerStateBegan);
    EXPECT_EQ(l->pans[1].state, UIGestureRecognizerStateChanged);
    EXPECT_EQ(l->pans[2].state, UIGestureRecognizerStateEnded);
    for (const auto& c : l->pans) EXPECT_EQ(c.first, (CGPoint{100, 300}));
    // The call that reports the beginning already carries the point of the move that caused it,
    // not the landing point.
    EXPECT_EQ(l->pans[0].last, (CGPoint{110, 290}));
    EXPECT_EQ(l->pans[2].last, (CGPoint{130, 270}));
    // Over the last 0.1 s the finger went from (100, 300) to (130, 270).
    EXPECT_NEAR(l->pans[2].velocity.x, 300, 1e-6);
    EXPECT_NEAR(l->pans[2].velocity.y, -300, 1e-6);
    EXPECT_EQ(pan->state(), UIGestureRecognizerStatePossible);  // ready for the next touch
}

TEST(Pan, BeginsAtTheFirstMoveWhateverItsLengthButNotWithoutOne) {
    struct Case {
        const char* what;
        std::vector<CGPoint> moves;
        // The states expected from the action: 1 is began, 2 changed, 3 ended. In the zero-length
        // drag the first move begins the pan although the finger stays at (50, 50), the second
        // changes it and the lift ends it.
        std::vector<long> states;
    };
    const Case cases[] = {
        {"one-point swipe", {{51, 50}}, {1, 3}},
        {"zero-length drag", {{50, 50}, {50, 50}}, {1, 2, 3}},
        {"down and up", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UIWindow* w = screen();
        auto* l = new Listener();
        w->addGestureRecognizer(new UIPanGestureRecognizer(l, "pan:"));
        uikit::fingerDown({50, 50});
        for (CGPoint p : c.moves) {
            loop()->advance(0.01);
            uikit::fingerMove(p);
        }
        uikit::fingerUp();
        std::vector<long> states;
        for (const auto& call : l->pans) states.push_back(call.state);
        EXPECT_EQ(states, c.states);
        // Takes this round's window off the screen so that the next round's touches cannot land in
        // it.
        w->setHidden(true);
    }
}

TEST(Pan, DisablingItWhileItRecognisesCancelsIt) {
    UIWindow* w = screen();
    auto* l = new Listener();
    auto* pan = new UIPanGestureRecognizer(l, "pan:");
    w->addGestureRecognizer(pan);
    uikit::fingerDown({50, 50});
    uikit::fingerMove({60, 50});
    // Disabling in the middle of a touch brings the cancelled call. The move and the lift that
    // follow must add nothing, even though the finger is still down.
    msg<void>(pan, "setEnabled:", false);
    uikit::fingerMove({70, 50});
    uikit::fingerUp();
    std::vector<long> states;
    for (const auto& call : l->pans) states.push_back(call.state);
    EXPECT_EQ(states, (std::vector<long>{UIGestureRecognizerStateBegan, UIGestureRecognizerStateCancelled}));
    pan->setEnabled(true);
    uikit::fingerDown({50, 50});
    uikit::fingerMove({60, 50});
    uikit::fingerUp();
    // Two calls from the cancelled touch plus began and ended from the new one, so enabling the
    // pan again makes it fully usable.
    EXPECT_EQ(l->pans.size(), 4u);
}

TEST(Tap, TwoTapsRequiredFireOnlyOnTheSecondTapWithinTheInterval) {
    struct Case {
        double gap;  // from the first lift to the second touch
        size_t fires;
    };
    // The longest gap accepted here is 0.35 s and the one refused is 0.5 s, so the limit may lie
    // anywhere between them without failing the test.
    for (Case c : {Case{0.2, 1}, Case{0.35, 1}, Case{0.5, 0}}) {
        SCOPED_TRACE(c.gap);
        UIWindow* w = screen();
        auto* l = new Listener();
        auto* tap = new UITapGestureRecognizer(l, "tap");
        tap->setNumberOfTapsRequired(2);
        w->addGestureRecognizer(tap);
        uikit::fingerDown({10, 10});
        uikit::fingerUp();
        EXPECT_TRUE(l->taps.empty());
        loop()->advance(c.gap);
        // Two points right and one down from the first tap: a small drift must still count as the
        // same double tap.
        uikit::fingerDown({12, 11});
        uikit::fingerUp();
        EXPECT_EQ(l->taps.size(), c.fires);
        w->setHidden(true);
    }
}

TEST(Tap, ADelegateThatRefusesTheTouchStopsTheRecogniser) {
    UIWindow* w = screen();
    // The button covers y 0 to 40 and the pad y 100 to 140, so (20, 120) lands on the pad and (20,
    // 20) on the button.
    auto* button = new UIButton(CGRectMake(0, 0, 40, 40));
    auto* pad = new Pad(CGRectMake(0, 100, 40, 40));
    w->addSubview(button);
    w->addSubview(pad);
    auto* l = new Listener();
    l->receive = false;
    auto* tap = new UITapGestureRecognizer(l, "tap");
    tap->setDelegate(l);
    w->addGestureRecognizer(tap);
    uikit::fingerDown({20, 120});
    uikit::fingerUp();
    EXPECT_TRUE(l->taps.empty());
    EXPECT_EQ(pad->seen.size(), 2u);  // the view still had its touches
    l->receive = true;
    uikit::fingerDown({20, 20});
    uikit::fingerUp();
    EXPECT_EQ(l->taps.size(), 1u);
    // One question for each touch, in order. The second entry also shows that a tap recogniser on
    // the window is offered touches that land on a button.
    EXPECT_EQ(l->asked, (std::vector<std::string>{"Pad", "UIButton"}));
}

TEST(Arbitration, TheDeepestRecogniserWinsUnlessBothMayRecogniseTogether) {
    for (bool together : {false, true}) {
        SCOPED_TRACE(together);
        UIWindow* w = screen();
        auto* outer = new UIView(CGRectMake(0, 0, 320, 568));
        auto* inner = new Pad(CGRectMake(0, 0, 100, 100));
        w->addSubview(outer);
        outer->addSubview(inner);
        auto* lo = new Listener();
        auto* li = new Listener();
        li->together = together;
        auto* outerPan = new UIPanGestureRecognizer(lo, "pan:");
        auto* innerPan = new UIPanGestureRecognizer(li, "pan:");
        // Only the inner pan has a delegate, so its consent alone must be enough for both pans to
        // recognise. The outer pan is never given one.
        innerPan->setDelegate(li);
        outer->addGestureRecognizer(outerPan);
        inner->addGestureRecognizer(innerPan);
        uikit::fingerDown({10, 10});
        uikit::fingerMove({20, 10});
        uikit::fingerUp();
        EXPECT_EQ(li->pans.size(), 2u);
        // The finger moves once, so a pan that recognises makes two calls, began and ended.
        // Without consent the outer pan makes none at all, not even a cancelled one.
        EXPECT_EQ(lo->pans.size(), together ? 2u : 0u);
        // The pan that recognised cancels the touches of the view under the finger.
        EXPECT_EQ(inner->seen,
                  (std::vector<std::string>{"touchesBegan:withEvent:", "touchesCancelled:withEvent:"}));
        w->setHidden(true);
    }
}

TEST(Arbitration, ARecogniserThatKeepsTouchesLeavesTheViewItsTouches) {
    UIWindow* w = screen();
    auto* pad = new Pad(CGRectMake(0, 0, 100, 100));
    w->addSubview(pad);
    auto* pan = new UIPanGestureRecognizer(new Listener(), "pan:");
    // With this off the pan may still recognise, but the pad gets the move and the end instead of
    // a cancel after the first touch.
    msg<void>(pan, "setCancelsTouchesInView:", false);
    pad->addGestureRecognizer(pan);
    uikit::fingerDown({10, 10});
    uikit::fingerMove({20, 10});
    uikit::fingerUp();
    EXPECT_EQ(pad->seen, (std::vector<std::string>{"touchesBegan:withEvent:", "touchesMoved:withEvent:",
                                                   "touchesEnded:withEvent:"}));
}

// A replaced touchesBegan:withEvent: of a view subclass, as the home screen's hooks do it.
Slot<void(UIView*, SEL, NSSet*, UIEvent*)> origBegan;
// Never cleared, so the counts below hold for a single run of the test in a process.
std::vector<UIView*> hooked;
// Notes the view the touch belongs to, or null if the event yields no touch, before the original
// runs. The original must still be called: it is what passes the touch on to the superview.
void hookedBegan(UIView* self, SEL cmd, NSSet* touches, UIEvent* e) {
    auto* t = dynamic_cast<UITouch*>(msg<id>(e, "allTouches") ? e->allTouches()->anyObject() : nullptr);
    hooked.push_back(t ? t->view() : nullptr);
    origBegan(self, cmd, touches, e);
}

TEST(Touches, AHookOnASubclassTouchesBeganRunsWhenAFingerLandsOnIt) {
    // The new class has no touchesBegan:withEvent: of its own, so the original that the hook hands
    // back is the behaviour inherited from UIView.
    Class iconClass = objc_allocateClassPair(UIView::class_(), "TestIconView");
    objc_registerClassPair(iconClass);
    MSHookMessageEx(iconClass, sel_registerName("touchesBegan:withEvent:"), &hookedBegan, &origBegan);
    // Checked before any touch is sent, because hookedBegan calls through this slot.
    ASSERT_TRUE(bool(origBegan));

    UIWindow* w = screen();
    auto* parent = new Pad(CGRectMake(0, 0, 200, 200));
    auto* icon = static_cast<UIView*>(class_createInstance(iconClass));
    msg<UIView*>(icon, "initWithFrame:", CGRectMake(10, 10, 60, 60));
    parent->addSubview(icon);
    w->addSubview(parent);
    uikit::fingerDown({20, 20});
    ASSERT_EQ(hooked.size(), 1u);
    EXPECT_EQ(hooked[0], icon);
    // The replaced method handed the touch on: up the chain to the superview.
    EXPECT_EQ(parent->seen, (std::vector<std::string>{"touchesBegan:withEvent:"}));
    uikit::fingerUp();
    // Only the began method was replaced, so the lift adds no entry.
    EXPECT_EQ(hooked.size(), 1u);
}

}  // namespace
