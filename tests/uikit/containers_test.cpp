/*
 * Drives alerts, pickers, page views, switches and scroll views with simulated touches at screen
 * positions, in a window that each test puts up for itself. Shared helpers turn a tap or a drag
 * into finger events, with run loop time passing in between. One object serves as delegate, data
 * source and action target and logs what it is told, so the tests can check which calls came and
 * in what order. Settling and sliding take loop time, so a test advances the loop after lifting
 * the finger before it checks the resting state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uikit/UIKit.h"

namespace {

NSRunLoop* loop() { return NSRunLoop::mainRunLoop(); }

// Covers the screen and is made key and visible, because the touch helpers aim at screen points
// and find their view by hit testing.
UIWindow* shownWindow() {
    auto* w = new UIWindow(UIScreen::mainScreen()->bounds());
    w->makeKeyAndVisible();
    return w;
}

void tapAt(CGPoint p) {
    uikit::fingerDown(p);
    loop()->advance(0.05);
    uikit::fingerUp();
}

// Uses the frame in screen coordinates, the space the finger functions take, so it also works for
// a view nested in others.
CGPoint centre(UIView* v) {
    CGRect f = v->screenFrame();
    return {CGRectGetMidX(f), CGRectGetMidY(f)};
}

// Moves at one step per 0.016 s, so steps sets the speed as well as the smoothness: the default 10
// take 0.16 s. Each position is worked out from the start point, so rounding does not add up and
// the last one lands on from + by. The finger lifts straight after the last move, with no pause to
// lose speed.
void drag(CGPoint from, CGPoint by, int steps = 10) {
    uikit::fingerDown(from);
    for (int i = 1; i <= steps; ++i) {
        loop()->advance(0.016);
        uikit::fingerMove({from.x + by.x * i / steps, from.y + by.y * i / steps});
    }
    uikit::fingerUp();
}

// One object of the system's kind answering every delegate and data source by selector.
class Answers : public NSObject {
    OBJC_CLASS(Answers, NSObject)
public:
    // The log of calls; tests clear it to look at one gesture by itself.
    std::vector<std::string> got;
    // The order here defines which page comes before or after another.
    std::vector<UIViewController*> pages;
    bool hideDots = false;
};

void Answers::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(c, "alertView:clickedButtonAtIndex:", [](Answers* self, SEL, UIAlertView*, long i) {
        self->got.push_back("clicked " + std::to_string(i));
    });
    // The L suffix makes the lambda return long; with a plain 1 the method would be registered as
    // returning int.
    addMethod(c, "numberOfComponentsInPickerView:", [](Answers*, SEL, UIPickerView*) { return 1L; });
    addMethod(c,
              "pickerView:numberOfRowsInComponent:", [](Answers*, SEL, UIPickerView*, long) { return 13L; });
    addMethod(c, "pickerView:titleForRow:forComponent:", [](Answers*, SEL, UIPickerView*, long r, long) {
        return NSString::stringWithFormat("row %ld", r);
    });
    addMethod(c,
              "pickerView:didSelectRow:inComponent:", [](Answers* self, SEL, UIPickerView*, long r, long k) {
                  self->got.push_back("picked " + std::to_string(r) + " in " + std::to_string(k));
              });
    addMethod(c, "pageViewController:viewControllerBeforeViewController:",
              [](Answers* self, SEL, UIPageViewController*, UIViewController* vc) -> UIViewController* {
                  self->got.push_back("before");
                  auto it = std::find(self->pages.begin(), self->pages.end(), vc);
                  // An unknown controller and the first page both answer null, meaning no page
                  // there. The tests on it also keep it - 1 from stepping before the start.
                  return it == self->pages.end() || it == self->pages.begin() ? nullptr : *(it - 1);
              });
    addMethod(c, "pageViewController:viewControllerAfterViewController:",
              [](Answers* self, SEL, UIPageViewController*, UIViewController* vc) -> UIViewController* {
                  self->got.push_back("after");
                  auto it = std::find(self->pages.begin(), self->pages.end(), vc);
                  // The test for end() comes first, so it + 1 is never formed from the end
                  // iterator.
                  return it == self->pages.end() || it + 1 == self->pages.end() ? nullptr : *(it + 1);
              });
    addMethod(c, "presentationCountForPageViewController:", [](Answers* self, SEL, UIPageViewController* p) {
        // Changes the view tree from inside the callback, which finds the page control only if it
        // has been added before the count is asked for.
        if (self->hideDots)
            for (UIView* v : p->view()->subviews())
                if (dynamic_cast<UIPageControl*>(v)) v->setHidden(true);
        return long(self->pages.size());
    });
    addMethod(c, "presentationIndexForPageViewController:", [](Answers*, SEL, UIPageViewController*) {
        return 0L;
    });
    addMethod(c, "changed:", [](Answers* self, SEL, UISwitch* s) {
        self->got.push_back(s->isOn() ? "on" : "off");
    });
}

TEST(Alert, ShowsAboveEveryWindowAndATappedButtonReachesTheDelegateByIndex) {
    UIWindow* w = shownWindow();
    auto* under = new UIButton(w->bounds());
    w->addSubview(under);
    auto* d = new Answers();
    auto* alert = static_cast<UIAlertView*>(
        msg<id>(msg<id>(UIAlertView::class_(), "alloc"),
                "initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:", NSSTR("Apex Support"),
                NSSTR("Are you sure you want to restart SpringBoard?"), static_cast<id>(d), NSSTR("No"),
                static_cast<id>(NSSTR("Yes"))));
    EXPECT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->buttonTitleAtIndex(1)->str(), "Yes");
    msg<void>(alert, "show");
    EXPECT_TRUE(alert->isVisible());
    // The list runs from lowest to highest, so the last window is the one in front.
    EXPECT_EQ(UIWindow::windowsByLevel().back(), UIAlertView::alertWindow());
    // Everything under the alert is out of reach while it shows.
    EXPECT_TRUE(uikit::hitTestScreen({5, 5})->isDescendantOfView(alert));
    // The release of the finger both reports the index and takes the alert down; no further loop
    // time is needed before the checks below.
    tapAt(centre(alert->buttonAtIndex(1)));
    EXPECT_EQ(d->got, (std::vector<std::string>{"clicked 1"}));
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(UIAlertView::alertWindow()->isHidden());
    EXPECT_EQ(uikit::hitTestScreen({5, 5}), under);
}

TEST(Picker, RowsComeFromItsSourcesTheSelectedOneInTheMiddleAndTheUserPicksOne) {
    UIWindow* w = shownWindow();
    auto* d = new Answers();
    auto* picker = new UIPickerView(CGRectMake(0, 100, 320, 216));
    w->addSubview(picker);
    msg<void>(picker, "setDataSource:", static_cast<id>(d));
    msg<void>(picker, "setDelegate:", static_cast<id>(d));
    EXPECT_EQ(picker->numberOfRowsInComponent(0), 13);
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    msg<void>(picker, "selectRow:inComponent:animated:", 2L, 0L, false);
    UILabel* selected = picker->labelForRow(2, 0);
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->text()->str(), "row 2");
    // The picker is 216 high, so its middle is at 108 in its own space and, with its top at 100,
    // at 208 on the screen. The gestures below start from that point.
    EXPECT_DOUBLE_EQ(CGRectGetMidY(selected->frame()), 108);
    EXPECT_TRUE(d->got.empty());  // selecting in code tells nobody

    // Two rows up by the finger: the wheel comes to rest on row 4 and says so once.
    drag({160, 208}, {0, -2 * UIPickerView::kRowHeight});
    // Lifting the finger does not report yet; the choice is reported when the wheel has settled.
    // From row 2, two row heights up give row 4.
    EXPECT_TRUE(d->got.empty());
    loop()->advance(UIPickerView::kSettleDuration + 0.01);
    EXPECT_EQ(d->got, (std::vector<std::string>{"picked 4 in 0"}));
    EXPECT_EQ(picker->selectedRowInComponent(0), 4);
    // Past the end it stops at the last row.
    drag({160, 208}, {0, -40 * UIPickerView::kRowHeight}, 40);
    loop()->advance(1);
    // Forty rows on from row 4 would be 44, but 13 rows end at index 12.
    EXPECT_EQ(picker->selectedRowInComponent(0), 12);
    // A tap on the row above the middle picks it.
    tapAt({160, 208 - UIPickerView::kRowHeight});
    loop()->advance(1);
    // One row above the middle is 12 - 1 = 11. Looks at the last entry because the drag past the
    // end may have logged its own.
    EXPECT_EQ(d->got.back(), "picked 11 in 0");
}

TEST(PageView, ASwipeMovesToThePageTheDataSourceAnswersAndBouncesAtTheEnds) {
    UIWindow* w = shownWindow();
    auto* d = new Answers();
    for (int i = 0; i < 3; ++i) {
        auto* vc = new UIViewController();
        vc->setTitle(NSString::stringWithFormat("%d", i));
        d->pages.push_back(vc);
    }
    // Set before the data source is attached, so that it is already in force whenever the count is
    // asked for.
    d->hideDots = true;
    auto* pvc = static_cast<UIPageViewController*>(msg<id>(
        msg<id>(UIPageViewController::class_(), "alloc"),
        "initWithTransitionStyle:navigationOrientation:options:",
        long(UIPageViewControllerTransitionStyleScroll),
        long(UIPageViewControllerNavigationOrientationHorizontal), static_cast<NSDictionary*>(nullptr)));
    msg<void>(pvc, "setDataSource:", static_cast<id>(d));
    w->addSubview(pvc->view());
    int done = 0;
    msg<void>(pvc,
              "setViewControllers:direction:animated:completion:", NSArray::arrayWithObjects({d->pages[0]}),
              long(UIPageViewControllerNavigationDirectionForward), true,
              Block([&](bool finished) { done += finished; }));
    loop()->advance(0);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(pvc->currentViewController(), d->pages[0]);
    // The page control was there to be hidden when the count was asked.
    ASSERT_NE(pvc->pageControl(), nullptr);
    EXPECT_TRUE(pvc->pageControl()->isHidden());
    EXPECT_EQ(pvc->pageControl()->numberOfPages(), 3);

    // Before the first page there is none: the page follows at a third and comes back.
    d->got.clear();
    uikit::fingerDown({100, 300});
    uikit::fingerMove({130, 300});
    uikit::fingerMove({250, 300});
    // The finger went from 100 to 250, and a third of those 150 points is 50. The distance counts
    // from where the finger came down, not from the first move.
    EXPECT_NEAR(d->pages[0]->view()->frame().origin.x, 50, 1e-9);
    uikit::fingerUp();
    loop()->advance(1);
    // The data source is asked once for the whole gesture, not again at each move.
    EXPECT_EQ(d->got, (std::vector<std::string>{"before"}));
    EXPECT_EQ(pvc->currentViewController(), d->pages[0]);
    EXPECT_EQ(d->pages[0]->view()->frame().origin.x, 0);

    for (int page = 1; page <= 2; ++page) {
        // 200 points in 0.16 s, about 1250 points a second, turns one page forward.
        drag({300, 300}, {-200, 0});
        loop()->advance(1);
        EXPECT_EQ(pvc->currentViewController(), d->pages[size_t(page)]);
        EXPECT_EQ(d->pages[size_t(page)]->view()->frame().origin.x, 0);
        // The page left behind is taken out of the view tree once the move is over.
        EXPECT_EQ(d->pages[size_t(page - 1)]->view()->superview(), nullptr);
    }
    // A short slow drag goes back to where it was.
    drag({20, 300}, {100, 0}, 60);
    // Sixty steps spread 100 points over 0.96 s, about 104 points a second. There is a page before
    // this one, so it is the gesture and not the end of the list that keeps the page.
    loop()->advance(1);
    EXPECT_EQ(pvc->currentViewController(), d->pages[2]);
    // After the last page there is none.
    d->got.clear();
    drag({300, 300}, {-250, 0});
    loop()->advance(1);
    EXPECT_EQ(d->got, (std::vector<std::string>{"after"}));
    EXPECT_EQ(pvc->currentViewController(), d->pages[2]);
    EXPECT_EQ(d->pages[2]->view()->frame().origin.x, 0);
}

TEST(Switch, ATapTogglesAnimatedAndSendsValueChangedSettingInCodeDoesNot) {
    UIWindow* w = shownWindow();
    auto* d = new Answers();
    auto* sw = new UISwitch(CGRectMake(100, 100, 200, 200));
    // The size passed in is ignored: a switch keeps its own 51 by 31.
    EXPECT_EQ(sw->frame().size, CGSizeMake(51, 31));
    w->addSubview(sw);
    sw->addTarget(d, "changed:", UIControlEventValueChanged);
    msg<void>(sw, "setOn:animated:", true, false);
    EXPECT_TRUE(sw->isOn());
    EXPECT_TRUE(d->got.empty());
    // Taken while the switch is on, as the reference for both checks of the slide.
    double knobOn = sw->knobView()->frame().origin.x;
    tapAt(centre(sw));
    EXPECT_FALSE(sw->isOn());
    EXPECT_EQ(d->got, (std::vector<std::string>{"off"}));
    double t = loop()->now();
    // No loop time has passed since the finger lifted, so the knob still shows at its old place
    // although isOn() has changed already.
    EXPECT_NEAR(sw->knobView()->presentationFrame(t).origin.x, knobOn, 1e-9);  // still sliding
    loop()->advance(UISwitch::kToggleDuration);
    EXPECT_LT(sw->knobView()->presentationFrame(loop()->now()).origin.x, knobOn);
}

TEST(ScrollView, AWideStripScrollsSidewaysOnly) {
    UIWindow* w = shownWindow();
    auto* strip = new UIScrollView(CGRectMake(0, 100, 320, 110));
    msg<void>(strip, "setContentSize:", CGSizeMake(390, 0));
    msg<void>(strip, "setShowsHorizontalScrollIndicator:", false);
    EXPECT_FALSE(strip->showsHorizontalScrollIndicator());
    w->addSubview(strip);
    drag({300, 150}, {-100, 0});
    // The content is 390 wide in a 320 wide view, so the offset stops at 390 - 320 = 70, though
    // the finger moved 100.
    EXPECT_EQ(strip->contentOffset(), CGPointMake(70, 0));  // its end
    drag({100, 150}, {0, -50});
    // A content height of 0 leaves nothing to scroll vertically, and the sideways offset stays
    // too.
    EXPECT_EQ(strip->contentOffset(), CGPointMake(70, 0));
}

}  // namespace
