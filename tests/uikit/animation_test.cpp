/*
 * Checks how view and layer animations behave over time, driven by the main run loop, which the
 * tests step with advance(). A changed property takes its end value by the time the animation call
 * returns, while the presentation getters take a time and answer what shows at that moment.
 * Completions run from the loop, so a test sees one after advancing to its due time. The loop and
 * its clock are shared between tests, so expected times are offsets from a start read with now().
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/uikit/UIKit.h"

namespace {

NSRunLoop* loop() { return NSRunLoop::mainRunLoop(); }

TEST(Animation, ModelIsTheEndValuePresentationFollowsTheCurveCompletionRunsOnceAtTheEnd) {
    struct Case {
        unsigned long options;
        double at15, at075;  // presentation x at 0.15 s and at 0.075 s, of 0 -> 100
    };
    // Ease-in-out is symmetric: halfway in time is halfway in value; its first quarter lags.
    const Case cases[] = {{UIViewAnimationOptionCurveLinear, 50, 25},
                          {UIViewAnimationOptionCurveEaseInOut, 50, 12.9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // The clock carries on from the previous case, so sample times are counted from here.
        double t0 = loop()->now();
        auto* v = new UIView(CGRectMake(0, 0, 10, 10));
        int completions = 0;
        bool finishedFlag = false;
        // The blocks hold these locals by reference, so the loop has to pass 0.3 s before the
        // iteration ends and the locals go.
        UIView::animateWithDuration(
            0.3, 0, c.options,
            [&] {
                v->setFrame(CGRectMake(100, 0, 10, 10));
                v->setAlpha(0);
            },
            [&](bool finished) {
                ++completions;
                finishedFlag = finished;
            });
        EXPECT_EQ(v->frame(), CGRectMake(100, 0, 10, 10));
        EXPECT_EQ(msg<CGRect>(v, "frame"), CGRectMake(100, 0, 10, 10));
        EXPECT_EQ(v->alpha(), 0);
        EXPECT_NEAR(v->presentationFrame(t0 + 0.15).origin.x, c.at15, 1e-6);
        EXPECT_NEAR(v->presentationAlpha(t0 + 0.15), 0.5, 1e-6);
        // Linear gives 100 * 0.075 / 0.3 = 25 exactly; 12.9 is a rounded figure, hence the wider
        // tolerance.
        EXPECT_NEAR(v->presentationFrame(t0 + 0.075).origin.x, c.at075, 0.5);
        EXPECT_TRUE(v->isAnimating(t0 + 0.15));

        loop()->advance(0.299);
        EXPECT_EQ(completions, 0);
        loop()->advance(0.001);
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(finishedFlag);
        EXPECT_FALSE(v->isAnimating(loop()->now()));
        EXPECT_EQ(v->presentationFrame(loop()->now()), v->frame());
        loop()->advance(5);
        EXPECT_EQ(completions, 1);
    }
}

// Each step starts the next from its completion, as long sequences do.
void chain(UIView* v, const std::vector<double>& durations, size_t i, std::vector<double>* ends) {
    if (i == durations.size()) return;
    // The completion captures by value, which copies the vector behind the reference. That copy is
    // needed: the caller passes a temporary list that is gone before the first completion runs.
    // ends is copied as a pointer, so its vector must outlive the whole chain.
    UIView::animateWithDuration(
        durations[i], [v, i] { v->setFrame(CGRectMake(double(i + 1) * 10, 0, 5, 5)); },
        [=](bool) {
            ends->push_back(loop()->now());
            chain(v, durations, i + 1, ends);
        });
}

TEST(Animation, AChainOfCompletionsEndsAtTheSumOfItsDurations) {
    auto* v = new UIView(CGRectMake(0, 0, 5, 5));
    std::vector<double> ends;
    double t0 = loop()->now();
    chain(v, {0.1, 0.2, 0.3, 0.15, 0.25}, 0, &ends);
    // The steps end at 0.1, 0.3, 0.6, 0.75 and 1.0 s, so four are done by 0.99 s.
    loop()->advance(0.99);
    EXPECT_EQ(ends.size(), 4u);
    // This overshoots to 1.01 s, yet the last end must read 1.0: inside a completion now() is the
    // due time, and the next step starts from there, so no drift builds up along the chain.
    loop()->advance(0.02);
    ASSERT_EQ(ends.size(), 5u);
    EXPECT_NEAR(ends[0] - t0, 0.1, 1e-9);
    EXPECT_NEAR(ends[2] - t0, 0.6, 1e-9);
    EXPECT_NEAR(ends[4] - t0, 1.0, 1e-9);
    EXPECT_EQ(v->frame().origin.x, 50);
}

TEST(Animation, ZeroDurationAndNoChangeStillCompleteOnTheNextTurn) {
    auto* v = new UIView(CGRectMake(0, 0, 5, 5));
    int runs = 0;
    UIView::animateWithDuration(
        0, [&] { v->setAlpha(0.5); }, [&](bool) { ++runs; });
    UIView::animateWithDuration(
        0.2, [] {}, [&](bool) { ++runs; });
    EXPECT_EQ(runs, 0);  // never inside the call
    EXPECT_EQ(v->alpha(), 0.5);
    EXPECT_FALSE(v->isAnimating(loop()->now()));
    // Advancing by zero runs what is already due without moving the clock. The second completion
    // still waits its full 0.2 s although its block changed nothing.
    loop()->advance(0);
    EXPECT_EQ(runs, 1);
    loop()->advance(0.2);
    EXPECT_EQ(runs, 2);
}

TEST(Animation, AnAnimatingPropertyAnimatesOnFromWhereItShows) {
    double t0 = loop()->now();
    auto* v = new UIView(CGRectMake(0, 0, 5, 5));
    auto lin = UIViewAnimationOptionCurveLinear;
    UIView::animateWithDuration(
        1, 0, lin, [&] { v->setFrame(CGRectMake(100, 0, 5, 5)); }, nullptr);
    loop()->advance(0.5);
    UIView::animateWithDuration(
        1, 0, lin, [&] { v->setFrame(CGRectMake(200, 0, 5, 5)); }, nullptr);
    EXPECT_NEAR(v->presentationFrame(t0 + 0.5).origin.x, 50, 1e-9);
    // The second animation starts from the 50 on show, not from the first one's target: halfway
    // through it x is 50 + (200 - 50) / 2 = 125.
    EXPECT_NEAR(v->presentationFrame(t0 + 1.0).origin.x, 125, 1e-9);
    // A plain set ends the animation at once.
    v->setFrame(CGRectMake(7, 0, 5, 5));
    EXPECT_EQ(v->presentationFrame(t0 + 1.0).origin.x, 7);
}

TEST(Animation, ADelayHoldsTheStartValueAndPushesTheCompletion) {
    double t0 = loop()->now();
    auto* v = new UIView(CGRectMake(0, 0, 5, 5));
    double doneAt = -1;
    UIView::animateWithDuration(
        0.4, 0.2, UIViewAnimationOptionCurveLinear, [&] { v->setAlpha(0); },
        [&](bool) { doneAt = loop()->now(); });
    EXPECT_EQ(v->presentationAlpha(t0 + 0.1), 1);
    // Progress counts from the end of the delay: (0.4 - 0.2) / 0.4 is half. The completion is due
    // at 0.2 + 0.4 = 0.6 s.
    EXPECT_NEAR(v->presentationAlpha(t0 + 0.4), 0.5, 1e-9);
    loop()->advance(1);
    EXPECT_NEAR(doneAt - t0, 0.6, 1e-9);
}

TEST(Animation, LayerAnimationsRunUnderTheirKeyAndEndlessOnesRepeat) {
    auto* g = CAGradientLayer::layer();
    g->locations = {0, 0.1, 0.2};
    auto* a = CABasicAnimation::animationWithKeyPath("locations");
    a->fromValue = NSArray::arrayWithObjects(
        {NSNumber::numberWithDouble(0), NSNumber::numberWithDouble(0.1), NSNumber::numberWithDouble(0.2)});
    a->toValue = NSArray::arrayWithObjects(
        {NSNumber::numberWithDouble(0.8), NSNumber::numberWithDouble(0.9), NSNumber::numberWithDouble(1.0)});
    a->duration = 2;
    a->repeatCount = HUGE_VALF;
    double t0 = loop()->now();
    g->addAnimation(a, "shimmer");
    EXPECT_EQ(g->animationForKey("shimmer"), a);
    auto at = [&](double dt) { return g->presentationLocations(t0 + dt); };
    EXPECT_NEAR(at(1)[0], 0.4, 1e-9);
    EXPECT_NEAR(at(1)[2], 0.6, 1e-9);
    // 1001 s is 500 whole cycles of 2 s plus half a cycle, so the middle stop is halfway from 0.1
    // to 0.9.
    EXPECT_NEAR(at(1001)[1], 0.5, 1e-9);  // still going, cycle after cycle
    loop()->advance(100);
    EXPECT_EQ(g->animationForKey("shimmer"), a);

    auto* once = CABasicAnimation::animationWithKeyPath("opacity");
    once->fromValue = NSNumber::numberWithDouble(1);
    once->toValue = NSNumber::numberWithDouble(0);
    once->duration = 1;
    double t1 = loop()->now();
    g->addAnimation(once, "fade");
    EXPECT_NEAR(g->presentationNumber("opacity", 1, t1 + 0.25), 0.75, 1e-9);
    loop()->advance(1.5);
    EXPECT_EQ(g->animationForKey("fade"), nullptr);  // done, gone
    // With the finished animation gone, the answer is the 1 passed in, not the animation's end
    // value 0.
    EXPECT_EQ(g->presentationNumber("opacity", 1, loop()->now()), 1);

    g->removeAnimationForKey("shimmer");
    EXPECT_EQ(g->presentationLocations(loop()->now()), g->locations);
}

}  // namespace
