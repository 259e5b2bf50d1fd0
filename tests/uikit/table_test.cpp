#include <gtest/gtest.h>

#include "platform/uikit/UIKit.h"

namespace {

NSRunLoop* loop() { return NSRunLoop::mainRunLoop(); }

// A data source and delegate over a list of names that the test changes at will.
class Songs : public NSObject {
    OBJC_CLASS(Songs, NSObject)
public:
    std::vector<std::string> names;
    std::vector<std::string> log;
    std::vector<long> cellRows;
    bool refuse = false;
    double tallRow = -1;  // the height of row 0 when set
    std::vector<std::pair<double, bool>> endDrags;
    int scrolls = 0;
};
void Songs::objcMethods(Class c) {
    objc::addMethod(c, "tableView:numberOfRowsInSection:",
                    [](Songs* self, SEL, UITableView*, long) { return long(self->names.size()); });
    objc::addMethod(c, "tableView:cellForRowAtIndexPath:", [](Songs* self, SEL, UITableView* t, NSIndexPath* ip) {
        self->cellRows.push_back(ip->row());
        UITableViewCell* cell = t->dequeueReusableCellWithIdentifier(NSSTR("Cell"));
        if (!cell) cell = UITableViewCell::initWithFrame(CGRectZero, NSSTR("Cell"));
        size_t r = size_t(ip->row());
        cell->textLabel()->setText(NSString::with(r < self->names.size() ? self->names[r] : "(gone)"));
        return cell;
    });
    objc::addMethod(c, "tableView:heightForRowAtIndexPath:", [](Songs* self, SEL, UITableView*, NSIndexPath* ip) {
        return ip->row() == 0 && self->tallRow > 0 ? self->tallRow : 44.0;
    });
    objc::addMethod(c, "tableView:willSelectRowAtIndexPath:", [](Songs* self, SEL, UITableView*, NSIndexPath* ip) {
        self->log.push_back("will " + std::to_string(ip->row()));
        return self->refuse ? nullptr : ip;
    });
    objc::addMethod(c, "tableView:didSelectRowAtIndexPath:", [](Songs* self, SEL, UITableView* t, NSIndexPath* ip) {
        NSIndexPath* sel = t->indexPathForSelectedRow();
        self->log.push_back("did " + std::to_string(ip->row()) + " selected " +
                            (sel ? std::to_string(sel->row()) : "none"));
    });
    objc::addMethod(c, "scrollViewDidEndDragging:willDecelerate:", [](Songs* self, SEL, UIScrollView* s, bool d) {
        self->endDrags.emplace_back(s->contentOffset().y, d);
    });
    objc::addMethod(c, "scrollViewDidScroll:", [](Songs* self, SEL, UIScrollView*) { ++self->scrolls; });
}

class Swipes : public NSObject {
    OBJC_CLASS(Swipes, NSObject)
public:
    std::vector<long> states;
};
void Swipes::objcMethods(Class c) {
    objc::addMethod(c, "swiped:", [](Swipes* self, SEL, UIPanGestureRecognizer* g) { self->states.push_back(g->state()); });
}

struct TableFixture : ::testing::Test {
    UIWindow* w = nullptr;
    UITableView* table = nullptr;
    Songs* songs = nullptr;
    void SetUp() override {
        w = new UIWindow(CGRectMake(0, 0, 320, 568));
        w->makeKeyAndVisible();
        table = UITableView::initWithFrame(CGRectMake(0, 100, 320, 220));
        songs = new Songs();
        for (int i = 0; i < 30; ++i) songs->names.push_back("song " + std::to_string(i));
        msg<void>(table, "setDataSource:", songs);
        msg<void>(table, "setDelegate:", songs);
        w->addSubview(table);
    }
    std::vector<std::string> shownTexts() {
        std::vector<std::string> out;
        for (UITableViewCell* c : table->visibleCells())
            if (c->superview() == table) out.push_back(c->textLabel()->text()->str());
        return out;
    }
};

TEST_F(TableFixture, RowCountsAreThoseOfTheLastReloadEvenWhenTheListChanged) {
    EXPECT_EQ(table->numberOfRowsInSection(0), 30);  // first use loads
    EXPECT_EQ(table->numberOfSections(), 1);         // the source has no section count: one
    songs->names.resize(3);
    EXPECT_EQ(msg<long>(table, "numberOfRowsInSection:", 0L), 30);
    table->setContentOffset({0, 27 * 44});
    // The table still asks for the rows it counted, past the shorter list.
    EXPECT_FALSE(songs->cellRows.empty());
    EXPECT_EQ(songs->cellRows.back(), 29);
    msg<void>(table, "reloadData");
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    for (NSIndexPath* ip : table->indexPathsForVisibleRows()) EXPECT_LT(ip->row(), 3);
}

TEST_F(TableFixture, FillsItselfOnTheNextTurnAndReusesCellsWhileScrolling) {
    EXPECT_TRUE(table->visibleCells().empty());
    loop()->advance(0);
    EXPECT_EQ(shownTexts().front(), "song 0");
    EXPECT_EQ(table->visibleCells().size(), 5u);  // 220 points of 44-point rows
    size_t asked = songs->cellRows.size();
    table->setContentOffset({0, 440});
    EXPECT_EQ(shownTexts().front(), "song 10");
    EXPECT_GT(songs->cellRows.size(), asked);
    EXPECT_EQ(uikit::hitTestScreen({10, 110}), table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(10, 0)));
    EXPECT_EQ(table->contentSize(), (CGSize{320, 30 * 44}));
}

TEST_F(TableFixture, AHeaderPushesTheRowsDownAndHeightsComeFromTheDelegate) {
    auto* header = new UIView(CGRectMake(0, 0, 320, 31));
    msg<void>(table, "setTableHeaderView:", header);
    songs->tallRow = 100;
    table->reloadData();
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)), CGRectMake(0, 31, 320, 100));
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0)), CGRectMake(0, 175, 320, 44));
    EXPECT_EQ(table->indexPathForRowAtPoint({5, 30}), nullptr);  // the header
    EXPECT_EQ(table->indexPathForRowAtPoint({5, 140})->row(), 1);
    EXPECT_EQ(table->contentSize().height, 31 + 100 + 29 * 44);
    table->setContentOffset({0, 31});  // scrolls the header out of sight
    EXPECT_EQ(uikit::hitTestScreen({10, 101}), table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
}

TEST_F(TableFixture, ATapOnARowRunsWillSelectSelectDidSelectAndNilRefuses) {
    loop()->advance(0);
    uikit::fingerDown({50, 100 + 44 + 10});
    uikit::fingerMove({52, 100 + 44 + 15});  // a little wobble is still a tap
    uikit::fingerUp();
    EXPECT_EQ(songs->log, (std::vector<std::string>{"will 1", "did 1 selected 1"}));
    EXPECT_TRUE(table->visibleCells()[1]->isSelected());

    songs->log.clear();
    songs->refuse = true;
    uikit::fingerDown({50, 100 + 88 + 10});
    uikit::fingerUp();
    EXPECT_EQ(songs->log, (std::vector<std::string>{"will 2"}));
    EXPECT_EQ(table->indexPathForSelectedRow()->row(), 1);

    songs->log.clear();
    songs->refuse = false;
    uikit::fingerDown({50, 100 + 10});
    uikit::fingerMove({50, 100 + 40});  // a drag, not a tap
    uikit::fingerUp();
    EXPECT_TRUE(songs->log.empty());
}

TEST_F(TableFixture, SelectingScrollsToThePositionAskedFor) {
    struct Case {
        long position;
        double y;
    };
    for (Case c : {Case{UITableViewScrollPositionNone, 0}, Case{UITableViewScrollPositionTop, 440},
                   Case{UITableViewScrollPositionMiddle, 440 + 22 - 110},
                   Case{UITableViewScrollPositionBottom, 484 - 220}}) {
        table->setContentOffset({0, 0});
        msg<void>(table, "selectRowAtIndexPath:animated:scrollPosition:", NSIndexPath::indexPathForRow(10, 0), false,
                  c.position);
        EXPECT_EQ(table->contentOffset().y, c.y);
        EXPECT_EQ(msg<NSIndexPath*>(table, "indexPathForSelectedRow")->row(), 10);
    }
    table->selectRowAtIndexPath(NSIndexPath::indexPathForRow(29, 0), false, UITableViewScrollPositionTop);
    EXPECT_EQ(table->contentOffset().y, 30 * 44 - 220);  // never past the end
}

TEST_F(TableFixture, AFingerDragScrollsAndTellsTheDelegateWhenItLifts) {
    table->setContentOffset({0, 31});
    int scrollsBefore = songs->scrolls;
    uikit::fingerDown({100, 300});
    loop()->advance(0.05);
    uikit::fingerMove({100, 280});
    loop()->advance(0.05);
    uikit::fingerMove({100, 200});
    EXPECT_TRUE(table->isDragging());
    EXPECT_EQ(table->contentOffset().y, 131);
    uikit::fingerUp();
    EXPECT_FALSE(table->isDragging());
    ASSERT_EQ(songs->endDrags.size(), 1u);
    EXPECT_EQ(songs->endDrags[0], (std::pair<double, bool>{131, false}));
    EXPECT_EQ(songs->scrolls - scrollsBefore, 2);

    // Dragging down from the top shows no more than the start of the content.
    uikit::fingerDown({100, 150});
    uikit::fingerMove({100, 500});
    uikit::fingerUp();
    EXPECT_EQ(table->contentOffset().y, 0);
}

TEST_F(TableFixture, ASidewaysSwipeGoesToThePanAboveAndAnUpwardDragStaysWithTheTable) {
    auto* swipes = new Swipes();
    w->addGestureRecognizer(new UIPanGestureRecognizer(swipes, "swiped:"));
    loop()->advance(0);
    uikit::fingerDown({100, 150});
    uikit::fingerMove({60, 152});
    uikit::fingerUp();
    EXPECT_EQ(swipes->states, (std::vector<long>{1, 3}));
    EXPECT_TRUE(songs->endDrags.empty());
    EXPECT_EQ(table->contentOffset().y, 0);

    swipes->states.clear();
    uikit::fingerDown({100, 250});
    uikit::fingerMove({98, 150});
    uikit::fingerUp();
    EXPECT_TRUE(swipes->states.empty());
    EXPECT_EQ(songs->endDrags.size(), 1u);
    EXPECT_EQ(table->contentOffset().y, 100);
}

TEST(ScrollView, AnAnimatedOffsetChangesAtOnceAndShowsOverAThirdOfASecond) {
    auto* s = new UIScrollView(CGRectMake(0, 0, 100, 100));
    s->setContentSize({100, 1000});
    double t0 = loop()->now();
    msg<void>(s, "setContentOffset:animated:", CGPoint{0, 300}, true);
    EXPECT_EQ(msg<CGPoint>(s, "contentOffset"), (CGPoint{0, 300}));
    EXPECT_EQ(s->presentationContentOffset(t0).y, 0);
    EXPECT_NEAR(s->presentationContentOffset(t0 + 0.15).y, 150, 1e-6);
    EXPECT_EQ(s->presentationContentOffset(t0 + 0.3).y, 300);
    EXPECT_EQ(s->bounds().origin, (CGPoint{0, 300}));
}

}  // namespace
