/*
 * Folds a view into a rectangle and out again, checking how often the completion runs and where
 * the fold places the view's rows. genieInTransition bends the view into the rectangle and
 * genieOutTransition plays the same fold backwards; genieFoldFor then finds the running fold by
 * view and time. The tests read the main run loop's clock just before starting a transition, then
 * either advance the loop or sample the outline at offsets from that reading.
 */
#include <gtest/gtest.h>

#include "platform/genie/Genie.h"

namespace {

NSRunLoop* loop() { return NSRunLoop::mainRunLoop(); }

// Nested so that the container's frame differs from its place on screen, where it covers y 142 to
// 548. A transition takes its rectangle in holder's coordinates, while the fold answers in screen
// coordinates.
struct GenieFixture : ::testing::Test {
    UIWindow* w = new UIWindow(CGRectMake(0, 0, 320, 568));
    UIView* holder = new UIView(CGRectMake(0, 100, 320, 468));
    UIView* container = new UIView(CGRectMake(0, 42, 320, 406));  // on screen at y 142
    void SetUp() override {
        w->makeKeyAndVisible();
        w->addSubview(holder);
        holder->addSubview(container);
    }
};

TEST_F(GenieFixture, EachTransitionCompletesOnceAfterItsDurationAndUnfoldingLeavesTheOwnFrame) {
    struct Case {
        bool expand;
        double duration;
    };
    // With duration 0 the halfway checks are skipped, and advance(0) alone must bring the
    // completion.
    for (Case c : {Case{true, 0.7}, Case{false, 0.7}, Case{true, 0.01}, Case{false, 0}}) {
        SCOPED_TRACE(std::to_string(c.expand) + " " + std::to_string(c.duration));
        int calls = 0;
        double t0 = loop()->now();
        CGRect r = CGRectMake(135, 15, 50, 50);
        if (c.expand)
            genieOutTransition(container, c.duration, r, GenieEdge::Bottom, [&] { ++calls; });
        else
            genieInTransition(container, c.duration, r, GenieEdge::Bottom, [&] { ++calls; });
        // The completion must not run inside the transition call, not even for duration 0.
        EXPECT_EQ(calls, 0);
        if (c.duration > 0) {
            EXPECT_NE(genieFoldFor(container, t0 + c.duration / 2), nullptr);
            loop()->advance(c.duration * 0.99);
            EXPECT_EQ(calls, 0);
        }
        // Together the two steps make 1.01 durations: for 0.7 s the clock stands at 0.693 s
        // without a completion, then at 0.707 s with one.
        loop()->advance(c.duration * 0.02);
        EXPECT_EQ(calls, 1);
        loop()->advance(3);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(container->frame(), CGRectMake(0, 42, 320, 406));
        EXPECT_EQ(genieFoldFor(container, loop()->now()), nullptr);
    }
}

TEST_F(GenieFixture, TheFoldStartsAsTheViewBendsTowardsTheRectangleAndEndsInIt) {
    // The rectangle is in the superview's coordinates: (100, -88) there is (100, 12) on screen.
    CGRect dest = CGRectMake(100, -88, 40, 40);
    double t0 = loop()->now();
    genieInTransition(container, 1, dest, GenieEdge::Bottom, nullptr);  // the view hangs below it
    // outline takes the time as an argument, so the whole fold is sampled without advancing the
    // loop. This pointer is not used again once the second transition starts on the same view.
    const GenieFold* f = genieFoldFor(container, t0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->target, CGRectMake(100, 12, 40, 40));

    auto start = f->outline(t0, 16);
    ASSERT_EQ(start.size(), 16u);
    EXPECT_NEAR(start.front().along, 142, 1e-9);  // the view's own rows, top to bottom
    EXPECT_NEAR(start.back().along, 548, 1e-9);
    for (const auto& s : start) {
        EXPECT_NEAR(s.from, 0, 1e-9);
        EXPECT_NEAR(s.to, 320, 1e-9);
    }
    EXPECT_EQ(start.front().sourceAlong, 0);
    EXPECT_EQ(start.back().sourceAlong, 1);

    // Bent: the rows near the rectangle are narrower than the far ones.
    auto bent = f->outline(t0 + 0.4);
    EXPECT_LT(bent.front().to - bent.front().from, 100);
    EXPECT_NEAR(bent.back().to - bent.back().from, 320, 1e-9);

    auto end = f->outline(t0 + 1);
    // The height of 406 ends squeezed into the target's 40, from 12 to 52.
    EXPECT_NEAR(end.front().along, 12, 1e-9);
    EXPECT_NEAR(end.back().along, 52, 1e-9);
    for (const auto& s : end) {
        EXPECT_NEAR(s.from, 100, 1e-9);
        EXPECT_NEAR(s.to, 140, 1e-9);
    }
    EXPECT_TRUE(f->outline(t0 + 1.5).empty());

    // Unfolding is the same fold backwards.
    double t1 = loop()->now();
    genieOutTransition(container, 1, dest, GenieEdge::Bottom, nullptr);
    auto first = genieFoldFor(container, t1)->outline(t1, 16);
    EXPECT_NEAR(first.front().along, 12, 1e-9);
    EXPECT_NEAR(first.front().to - first.front().from, 40, 1e-9);
}

TEST(Genie, EveryEdgeFoldsIntoItsRectangle) {
    auto* v = new UIView(CGRectMake(100, 100, 100, 100));
    struct Case {
        // The rectangle's side that faces the view: with Bottom the rectangle lies above it, with
        // Right to its left.
        GenieEdge edge;
        CGRect rect;
        double nearAlong;  // where the row nearest the rectangle starts
    };
    const Case cases[] = {
        {GenieEdge::Bottom, CGRectMake(140, 20, 20, 10), 100},
        {GenieEdge::Top, CGRectMake(140, 300, 20, 10), 200},
        {GenieEdge::Right, CGRectMake(0, 140, 10, 20), 100},
        {GenieEdge::Left, CGRectMake(300, 140, 10, 20), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.edge));
        double t0 = loop()->now();
        genieInTransition(v, 1, c.rect, c.edge, nullptr);
        const GenieFold* f = genieFoldFor(v, t0);
        auto mid = f->outline(t0 + 0.4, 11);
        // For Left and Right the fold runs along x, so from and to are y values: the Left case
        // must end between 140 and 160.
        bool horizontal = c.edge == GenieEdge::Left || c.edge == GenieEdge::Right;
        // Folded, every row spans the rectangle across the fold.
        const double lo = horizontal ? c.rect.origin.y : c.rect.origin.x;
        const double hi = lo + (horizontal ? c.rect.size.height : c.rect.size.width);
        // At the end of the bend, the row at the attached side has the rectangle's width.
        const auto& nearRow =
            (c.edge == GenieEdge::Bottom || c.edge == GenieEdge::Right) ? mid.front() : mid.back();
        // At 0.4 s this row has narrowed but still lies on the view's own border.
        EXPECT_NEAR(nearRow.along, c.nearAlong, 1e-9);
        EXPECT_LT(nearRow.to - nearRow.from, 100);
        auto end = f->outline(t0 + 1, 11);
        for (const auto& s : end) {
            EXPECT_NEAR(s.from, lo, 1e-9);
            EXPECT_NEAR(s.to, hi, 1e-9);
        }
        // Lets the one-second fold finish before the next case starts another on the same view.
        loop()->advance(1.1);
    }
}

}  // namespace
