// What the platform frees and what it keeps: temporaries of a run-loop turn go, what a
// global, a collection or a superview holds stays, and weak links keep nothing alive.
#include <gtest/gtest.h>

#include "platform/uikit/UIKit.h"

namespace {

// Counts its own frees.
class Probe : public NSObject {
    OBJC_CLASS(Probe, NSObject)
public:
    static inline int freed = 0;
    ~Probe() override { ++freed; }
    void tick(NSTimer*) { made = static_cast<Probe*>((new Probe())->autorelease()); }
    Probe* made = nullptr;
};
void Probe::objcMethods(Class c) {
    objc::addMethod(c, "tick:", [](Probe* self, SEL, NSTimer* t) { self->tick(t); });
    objc::addMethod(c, "pressed:", [](Probe*, SEL, id) {});
}

class FreedView : public UIView {
    OBJC_CLASS(FreedView, UIView)
public:
    static inline int freed = 0;
    ~FreedView() override { ++freed; }
};
void FreedView::objcMethods(Class) {}

size_t liveOf(const char* cls) { return objc::liveObjectsByClass()[cls]; }

Strong<NSObject> kept;  // a global, as the panel's are

}  // namespace

TEST(Memory, ATemporaryOfATimerCallbackGoesWhenItsTurnEnds) {
    Strong<Probe> target = objc::adopt(new Probe());
    Probe::freed = 0;
    NSTimer::scheduledTimerWithTimeInterval(0.1, target, "tick:", nullptr, false);
    NSRunLoop::mainRunLoop()->advance(0.2);
    ASSERT_NE(target->made, nullptr);
    EXPECT_EQ(Probe::freed, 1);  // the temporary; the target lives on
}

TEST(Memory, WhatAGlobalOrACollectionHoldsSurvivesTheTurn) {
    Strong<NSMutableArray> list = objc::adopt(new NSMutableArray());
    Strong<NSMutableDictionary> dict = objc::adopt(new NSMutableDictionary());
    Weak<NSObject> inList, inDict, inGlobal, loose;
    NSRunLoop::mainRunLoop()->performAfter(0, [&] {
        NSNumber* a = NSNumber::numberWithInt(1);  // (the two booleans are shared and never go)
        list->addObject(a);
        NSString* b = NSString::stringWithFormat("%d", 7);
        dict->setObject(b, "seven");
        kept = NSDictionary::dictionary();
        inList = a, inDict = b, inGlobal = kept.get();
        loose = NSNumber::numberWithInt(3);
    });
    NSRunLoop::mainRunLoop()->advance(0.1);
    EXPECT_TRUE(inList);
    EXPECT_TRUE(inDict);
    EXPECT_TRUE(inGlobal);
    EXPECT_FALSE(loose);  // held by nobody
    list->removeObjectAtIndex(0);
    dict->removeObjectForKey("seven");
    kept = nullptr;
    EXPECT_FALSE(inList);
    EXPECT_FALSE(inDict);
    EXPECT_FALSE(inGlobal);
}

TEST(Memory, ARemovedViewHeldByNobodyGoesWithItsSubviews) {
    Strong<UIWindow> window = objc::adopt(new UIWindow(CGRectMake(0, 0, 320, 480)));
    FreedView::freed = 0;
    struct Case {
        const char* what;
        bool keep;  // somebody else holds the removed view
    } cases[] = {{"held by nobody", false}, {"held elsewhere", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreedView::freed = 0;
        auto* branch = new FreedView();
        window->addSubview(branch);
        branch->release();  // the window's now
        auto* leaf = new FreedView();
        branch->addSubview(leaf);
        leaf->release();
        Strong<UIView> other = c.keep ? branch : nullptr;
        Weak<UIView> leafRef = leaf;
        branch->removeFromSuperview();
        EXPECT_EQ(FreedView::freed, c.keep ? 0 : 2);
        EXPECT_EQ(bool(leafRef), c.keep);
        if (c.keep) {
            EXPECT_EQ(leaf->superview(), branch);
        }
    }
    // A view moved to another superview is not freed on the way.
    auto* moving = new FreedView();
    window->addSubview(moving);
    moving->release();
    Strong<UIView> second = objc::adopt(new UIView());
    window->addSubview(second);
    FreedView::freed = 0;
    second->addSubview(moving);
    EXPECT_EQ(FreedView::freed, 0);
    EXPECT_EQ(moving->superview(), second.get());
}

TEST(Memory, ADelegateOrTargetThatGoesDoesNotKeepItsHolder) {
    Strong<UITableView> table = objc::adopt(new UITableView(CGRectMake(0, 0, 320, 200)));
    Strong<UIButton> button = UIButton::buttonWithType(0);
    Strong<UITapGestureRecognizer> tap = objc::adopt(new UITapGestureRecognizer());
    size_t probes = liveOf("Probe");
    {
        Strong<Probe> owner = objc::adopt(new Probe());
        table->setDelegate(owner);
        table->setDataSource(owner);
        button->addTarget(owner, "pressed:", UIControlEventTouchUpInside);
        tap->addTarget(owner, sel_registerName("pressed:"));
        tap->setDelegate(owner);
        EXPECT_EQ(owner->retainCount(), 1u);  // none of them holds it
    }
    EXPECT_EQ(liveOf("Probe"), probes);
    EXPECT_EQ(table->delegate(), nullptr);
    EXPECT_EQ(table->dataSource(), nullptr);
    EXPECT_EQ(tap->delegate(), nullptr);
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);  // a freed target is not sent to
}

TEST(Memory, ABlockHoldsWhatItCapturesUntilItGoes) {
    size_t before = liveOf("FreedView");
    {
        objc::AutoreleasePool pool;
        Strong<FreedView> v = objc::adopt(new FreedView());
        UIView::animateWithDuration(
            0.1, [] {}, [v](bool) { v->setAlpha(1); });
    }
    EXPECT_EQ(liveOf("FreedView"), before + 1);  // the pending completion keeps it
    NSRunLoop::mainRunLoop()->advance(0.2);
    EXPECT_EQ(liveOf("FreedView"), before);  // it ran and let go
}

TEST(Memory, ARetainCycleShowsInTheProbeUntilItIsBroken) {
    // A repeating timer holds its target; a target that holds its timer is a cycle.
    size_t before = liveOf("Probe");
    Weak<NSTimer> timer;
    {
        objc::AutoreleasePool pool;
        auto* p = objc::autoreleased(new Probe());
        timer = NSTimer::scheduledTimerWithTimeInterval(1, p, "tick:", nullptr, true);
    }
    NSRunLoop::mainRunLoop()->advance(0.5);
    EXPECT_EQ(liveOf("Probe"), before + 1);
    ASSERT_TRUE(timer);
    timer->invalidate();  // the run loop lets the timer go, the timer its target
    EXPECT_FALSE(timer);
    EXPECT_EQ(liveOf("Probe"), before);
}
