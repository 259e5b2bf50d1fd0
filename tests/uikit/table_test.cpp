/*
 * Drives table views, a scroll view and a table cell through simulated fingers, direct calls and
 * run-loop turns, and checks geometry, selection, scrolling and when data is asked for. Small data
 * sources record the table's questions in plain vectors, so a test can prove that something was
 * not asked as well as that it was. The usual path is to change the source, call reloadData, then
 * either read from the table or advance the loop, since either of these triggers the layout pass
 * that builds cells. Time moves only through the main run loop, which the tests share.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "platform/uikit/UIKit.h"

namespace {

NSRunLoop* loop() { return NSRunLoop::mainRunLoop(); }

// A data source and delegate over a list of names that the test changes at will.
class Songs : public NSObject {
    OBJC_CLASS(Songs, NSObject)
public:
    std::vector<std::string> names;
    std::vector<std::string> log;
    // Rows for which a cell was asked, in order and with repeats. Tests clear it before a step to
    // see exactly what that step built.
    std::vector<long> cellRows;
    // When set, willSelect answers null, which the table takes as a refusal to select.
    bool refuse = false;
    double tallRow = -1;  // the height of row 0 when set
    // For each lifted drag, the vertical offset at that moment and whether the table said it would
    // go on decelerating.
    std::vector<std::pair<double, bool>> endDrags;
    int scrolls = 0;
    std::vector<long> heightRows;  // the rows whose height was asked, in order
};
// No section count is registered, so the table falls back to one section. Each lambda's parameters
// and return type have to fit what the table passes and expects for that selector string.
void Songs::objcMethods(Class c) {
    objc::addMethod(c, "tableView:numberOfRowsInSection:", [](Songs* self, SEL, UITableView*, long) {
        return long(self->names.size());
    });
    objc::addMethod(
        c, "tableView:cellForRowAtIndexPath:", [](Songs* self, SEL, UITableView* t, NSIndexPath* ip) {
            self->cellRows.push_back(ip->row());
            UITableViewCell* cell = t->dequeueReusableCellWithIdentifier(NSSTR("Cell"));
            if (!cell) cell = UITableViewCell::initWithFrame(CGRectZero, NSSTR("Cell"));
            size_t r = size_t(ip->row());
            // The row may lie past the end of the list, because the table goes on using the count
            // from its last reload. With names cut to 3, a request for row 29 gives a cell reading
            // "(gone)" instead of an out-of-range read.
            cell->textLabel()->setText(NSString::with(r < self->names.size() ? self->names[r] : "(gone)"));
            return cell;
        });
    objc::addMethod(
        c, "tableView:heightForRowAtIndexPath:", [](Songs* self, SEL, UITableView*, NSIndexPath* ip) {
            self->heightRows.push_back(ip->row());
            // Row 0 alone can differ, and only for a positive tallRow; the initial -1 leaves all
            // rows at 44.
            return ip->row() == 0 && self->tallRow > 0 ? self->tallRow : 44.0;
        });
    objc::addMethod(
        c, "tableView:willSelectRowAtIndexPath:", [](Songs* self, SEL, UITableView*, NSIndexPath* ip) {
            self->log.push_back("will " + std::to_string(ip->row()));
            return self->refuse ? nullptr : ip;
        });
    objc::addMethod(
        c, "tableView:didSelectRowAtIndexPath:", [](Songs* self, SEL, UITableView* t, NSIndexPath* ip) {
            // The selection is read back during the callback, so the log shows that the table had
            // already recorded it before telling the delegate. A tap on row 1 logs "did 1 selected
            // 1".
            NSIndexPath* sel = t->indexPathForSelectedRow();
            self->log.push_back("did " + std::to_string(ip->row()) + " selected " +
                                (sel ? std::to_string(sel->row()) : "none"));
        });
    objc::addMethod(
        c, "scrollViewDidEndDragging:willDecelerate:", [](Songs* self, SEL, UIScrollView* s, bool d) {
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
    objc::addMethod(c, "swiped:", [](Swipes* self, SEL, UIPanGestureRecognizer* g) {
        // The state is stored as a number: 1 is began, 2 changed and 3 ended.
        self->states.push_back(g->state());
    });
}

// Sections of rows of given heights; every cell it gives is a plain one.
class Sections : public NSObject {
    OBJC_CLASS(Sections, NSObject)
public:
    // Indexed by section, then row, without bounds checks. It must therefore not shrink between a
    // reload and later questions, as the table asks by the counts it took at the reload.
    std::vector<std::vector<double>> heights;
};
void Sections::objcMethods(Class c) {
    objc::addMethod(c, "numberOfSectionsInTableView:", [](Sections* self, SEL, UITableView*) {
        return long(self->heights.size());
    });
    objc::addMethod(c, "tableView:numberOfRowsInSection:", [](Sections* self, SEL, UITableView*, long s) {
        return long(self->heights[size_t(s)].size());
    });
    objc::addMethod(
        c, "tableView:heightForRowAtIndexPath:", [](Sections* self, SEL, UITableView*, NSIndexPath* ip) {
            return self->heights[size_t(ip->section())][size_t(ip->row())];
        });
    objc::addMethod(c, "tableView:cellForRowAtIndexPath:", [](Sections*, SEL, UITableView*, NSIndexPath*) {
        return UITableViewCell::initWithFrame(CGRectZero, nullptr);
    });
}

// Sets a 220-point table 100 points down the window, so five 44-point rows fit and a screen y is
// the table's own y plus 100. Nothing is laid out during set-up; a test that needs cells has to
// advance the loop or act on the table first.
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
    // Texts of the shown cells in the table's order. Cells that are not direct children of the
    // table are skipped, so one that has been taken off screen cannot count as shown.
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
    // The source shrinks without a reload. The table must keep answering 30, or its geometry and
    // its row count would disagree.
    songs->names.resize(3);
    EXPECT_EQ(msg<long>(table, "numberOfRowsInSection:", 0L), 30);
    table->setContentOffset({0, 27 * 44});
    // The table still asks for the rows it counted, past the shorter list.
    EXPECT_FALSE(songs->cellRows.empty());
    // The new offset reaches the last counted row, and its cell was asked for by the scroll
    // itself, with no loop turn in between.
    EXPECT_EQ(songs->cellRows.back(), 29);
    msg<void>(table, "reloadData");
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    for (NSIndexPath* ip : table->indexPathsForVisibleRows()) EXPECT_LT(ip->row(), 3);
}

TEST_F(TableFixture, FillsItselfOnTheNextTurnAndReusesCellsWhileScrolling) {
    // A table that has never been laid out has no cells to give. This differs from a table already
    // shown and then reloaded, where the same read builds them.
    EXPECT_TRUE(table->visibleCells().empty());
    loop()->advance(0);
    EXPECT_EQ(shownTexts().front(), "song 0");
    EXPECT_EQ(table->visibleCells().size(), 5u);  // 220 points of 44-point rows
    size_t asked = songs->cellRows.size();
    // 440 is 10 rows of 44, so row 10 sits exactly at the top edge.
    table->setContentOffset({0, 440});
    EXPECT_EQ(shownTexts().front(), "song 10");
    EXPECT_GT(songs->cellRows.size(), asked);
    // Screen y 110 is 10 points into the table, which is content y 450, inside row 10 (440 to
    // 484). The hit must be the cell itself and not its label.
    EXPECT_EQ(uikit::hitTestScreen({10, 110}),
              table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(10, 0)));
    EXPECT_EQ(table->contentSize(), (CGSize{320, 30 * 44}));
}

TEST_F(TableFixture, AHeaderPushesTheRowsDownAndHeightsComeFromTheDelegate) {
    auto* header = new UIView(CGRectMake(0, 0, 320, 31));
    msg<void>(table, "setTableHeaderView:", header);
    songs->tallRow = 100;
    table->reloadData();
    // Row 0 covers 31 to 131 and row 1 covers 131 to 175, so row 2 starts at 175. The header is 31
    // points high, so y 30 still belongs to it and y 140 lies in row 1.
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)), CGRectMake(0, 31, 320, 100));
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0)), CGRectMake(0, 175, 320, 44));
    EXPECT_EQ(table->indexPathForRowAtPoint({5, 30}), nullptr);  // the header
    EXPECT_EQ(table->indexPathForRowAtPoint({5, 140})->row(), 1);
    EXPECT_EQ(table->contentSize().height, 31 + 100 + 29 * 44);
    table->setContentOffset({0, 31});  // scrolls the header out of sight
    // One point into the table at offset 31 is content y 32, just inside row 0.
    EXPECT_EQ(uikit::hitTestScreen({10, 101}),
              table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
}

TEST_F(TableFixture, ATapOnARowRunsWillSelectSelectDidSelectAndNilRefuses) {
    loop()->advance(0);
    // Screen y 154 is 54 points into the table, which is row 1 (44 to 88). The move to 159 stays
    // in that row.
    uikit::fingerDown({50, 100 + 44 + 10});
    uikit::fingerMove({52, 100 + 44 + 15});  // a little wobble is still a tap
    uikit::fingerUp();
    EXPECT_EQ(songs->log, (std::vector<std::string>{"will 1", "did 1 selected 1"}));
    EXPECT_TRUE(table->visibleCells()[1]->isSelected());

    songs->log.clear();
    songs->refuse = true;
    // 98 points into the table is row 2. As the delegate refuses, no "did" follows and the earlier
    // selection of row 1 must stand.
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
    // Row 10 covers 440 to 484 in a 220-point view. Top puts 440 at the upper edge, middle puts
    // the row's centre 462 at 110, giving 352, and bottom puts 484 at the lower edge, giving 264.
    // None leaves the offset at 0 although the row is out of sight.
    for (Case c : {Case{UITableViewScrollPositionNone, 0}, Case{UITableViewScrollPositionTop, 440},
                   Case{UITableViewScrollPositionMiddle, 440 + 22 - 110},
                   Case{UITableViewScrollPositionBottom, 484 - 220}}) {
        // Back to the top each time, so no case passes on an offset left by the one before.
        table->setContentOffset({0, 0});
        msg<void>(table, "selectRowAtIndexPath:animated:scrollPosition:", NSIndexPath::indexPathForRow(10, 0),
                  false, c.position);
        EXPECT_EQ(table->contentOffset().y, c.y);
        EXPECT_EQ(msg<NSIndexPath*>(table, "indexPathForSelectedRow")->row(), 10);
    }
    // Row 29 starts at 1276, but the content is 1320 high and the last full view starts at 1100,
    // so the offset stops there.
    table->selectRowAtIndexPath(NSIndexPath::indexPathForRow(29, 0), false, UITableViewScrollPositionTop);
    EXPECT_EQ(table->contentOffset().y, 30 * 44 - 220);  // never past the end
}

TEST_F(TableFixture, AFingerDragScrollsAndTellsTheDelegateWhenItLifts) {
    table->setContentOffset({0, 31});
    // Counted after the offset was set, so a callback caused by that call cannot mix with those of
    // the drag.
    int scrollsBefore = songs->scrolls;
    uikit::fingerDown({100, 300});
    loop()->advance(0.05);
    uikit::fingerMove({100, 280});
    loop()->advance(0.05);
    uikit::fingerMove({100, 200});
    EXPECT_TRUE(table->isDragging());
    // The finger rose from 300 to 200, so the content moves 100 points on from 31. The two moves
    // give two scroll callbacks, and the lift ends the drag where it stands, without deceleration.
    EXPECT_EQ(table->contentOffset().y, 131);
    uikit::fingerUp();
    EXPECT_FALSE(table->isDragging());
    ASSERT_EQ(songs->endDrags.size(), 1u);
    EXPECT_EQ(songs->endDrags[0], (std::pair<double, bool>{131, false}));
    EXPECT_EQ(songs->scrolls - scrollsBefore, 2);

    // Dragging down from the top shows no more than the start of the content.
    uikit::fingerDown({100, 150});
    // 350 points downwards from offset 131 would pass the start of the content, so the offset is
    // held at 0.
    uikit::fingerMove({100, 500});
    uikit::fingerUp();
    EXPECT_EQ(table->contentOffset().y, 0);
}

TEST_F(TableFixture, ASidewaysSwipeGoesToThePanAboveAndAnUpwardDragStaysWithTheTable) {
    auto* swipes = new Swipes();
    // The pan sits on the window, above the table, so both are candidates for the same finger and
    // the direction of the move decides which one gets it.
    w->addGestureRecognizer(new UIPanGestureRecognizer(swipes, "swiped:"));
    loop()->advance(0);
    uikit::fingerDown({100, 150});
    uikit::fingerMove({60, 152});
    uikit::fingerUp();
    // One move and a lift give began (1) then ended (3), with no changed state between them. The
    // table saw none of it: no drag ended and its offset is still 0.
    EXPECT_EQ(swipes->states, (std::vector<long>{1, 3}));
    EXPECT_TRUE(songs->endDrags.empty());
    EXPECT_EQ(table->contentOffset().y, 0);

    swipes->states.clear();
    uikit::fingerDown({100, 250});
    // 100 points up against 2 sideways. The table takes it and scrolls by the full 100, and the
    // window's pan does not even begin.
    uikit::fingerMove({98, 150});
    uikit::fingerUp();
    EXPECT_TRUE(swipes->states.empty());
    EXPECT_EQ(songs->endDrags.size(), 1u);
    EXPECT_EQ(table->contentOffset().y, 100);
}

TEST_F(TableFixture, AReloadOnlyMarksTheTableAndTheLayoutPassRunsBeforeAnythingReadsTheCells) {
    // The first turn loads the table. Without it the first reader would meet a table that was
    // never laid out, and such a table gives no cells.
    loop()->advance(0);
    struct Reader {
        const char* what;
        std::function<void(TableFixture&)> read;
    };
    // Each reader is one way to force the pending pass. They run on the same table in turn, so
    // each case has to leave it fully laid out for the next.
    const Reader readers[] = {
        {"visible cells", [](TableFixture& f) { f.table->visibleCells(); }},
        {"a cell",
         [](TableFixture& f) { f.table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)); }},
        {"hit testing",
         [](TableFixture&) {
             uikit::hitTestScreen({10, 110});
         }},
        {"the next turn of the run loop", [](TableFixture&) { loop()->advance(0); }},
    };
    int reload = 0;
    for (const Reader& r : readers) {
        // The text carries the reload number, so a cell left over from the previous round cannot
        // pass for a refilled one.
        for (size_t i = 0; i < songs->names.size(); ++i)
            songs->names[i] = "take " + std::to_string(reload) + " row " + std::to_string(i);
        songs->cellRows.clear();
        table->reloadData();
        table->reloadData();  // marked twice: still one pass
        EXPECT_TRUE(songs->cellRows.empty()) << r.what;
        EXPECT_TRUE(table->needsLayout()) << r.what;
        r.read(*this);
        EXPECT_FALSE(table->needsLayout()) << r.what;
        // Exactly one request for each visible row: two passes would list 0 to 4 twice, and a pass
        // over all rows would run on to 29.
        EXPECT_EQ(songs->cellRows, (std::vector<long>{0, 1, 2, 3, 4})) << r.what;
        EXPECT_EQ(shownTexts().front(), "take " + std::to_string(reload) + " row 0") << r.what;
        EXPECT_EQ(uikit::hitTestScreen({10, 110}), table->visibleCells().front()) << r.what;
        // The turn queued by the reload finds nothing left to do.
        songs->cellRows.clear();
        loop()->advance(0);
        EXPECT_TRUE(songs->cellRows.empty()) << r.what;
        ++reload;
    }
}

// A table nobody can see builds no cell at the next turn, however often it reloads; the
// first read builds them, and a table that can be seen again fills itself at the next turn.
TEST_F(TableFixture, ATableNobodyCanSeeBuildsNoCellUntilItIsRead) {
    loop()->advance(0);
    // The holder takes over the table's place on screen and the table moves to its origin, so five
    // rows are in view whenever nothing hides them.
    auto* holder = new UIView(CGRectMake(0, 100, 320, 220));
    w->addSubview(holder);
    holder->addSubview(table);
    table->setFrame(CGRectMake(0, 0, 320, 220));
    // Each show has to undo its hide completely, as all cases use the same holder and table.
    struct Unseen {
        const char* what;
        std::function<void(UIView*, UITableView*)> hide, show;
    };
    const Unseen cases[] = {
        {"a hidden superview", [](UIView* h, UITableView*) { h->setHidden(YES); },
         [](UIView* h, UITableView*) { h->setHidden(NO); }},
        {"a clear superview", [](UIView* h, UITableView*) { h->setAlpha(0); },
         [](UIView* h, UITableView*) { h->setAlpha(1); }},
        {"outside a clipping superview",
         [](UIView* h, UITableView* t) {
             h->setClipsToBounds(YES);
             t->setFrame(CGRectMake(320, 0, 320, 220));
         },
         [](UIView*, UITableView* t) { t->setFrame(CGRectMake(0, 0, 320, 220)); }},
        {"outside the window", [](UIView* h, UITableView*) { h->setFrame(CGRectMake(0, 600, 320, 220)); },
         [](UIView* h, UITableView*) { h->setFrame(CGRectMake(0, 100, 320, 220)); }},
        {"a hidden window", [](UIView*, UITableView* t) { t->window()->setHidden(YES); },
         [](UIView*, UITableView* t) { t->window()->setHidden(NO); }},
    };
    for (const Unseen& c : cases) {
        c.hide(holder, table);
        songs->cellRows.clear();
        // Several reloads, each followed by a turn of the loop, so a pass that was merely put off
        // by one turn would show up here.
        for (int i = 0; i < 3; ++i) {
            table->reloadData();
            loop()->advance(0.1);
        }
        EXPECT_TRUE(songs->cellRows.empty()) << c.what;
        // The mark must survive the skipped turns, because it is what makes the next read build
        // the cells.
        EXPECT_TRUE(table->needsLayout()) << c.what;
        EXPECT_EQ(table->visibleCells().size(), 5u) << c.what;  // read: built now
        EXPECT_EQ(songs->cellRows, (std::vector<long>{0, 1, 2, 3, 4})) << c.what;
        c.show(holder, table);
        songs->cellRows.clear();
        // The read above has already built the cells, so a fresh reload is needed to see that the
        // loop turn fills the table by itself again.
        table->reloadData();
        loop()->advance(0);
        EXPECT_EQ(songs->cellRows, (std::vector<long>{0, 1, 2, 3, 4})) << c.what;
    }
}

TEST_F(TableFixture, RowHeightsAreAskedOnlyAsFarAsNeededAndKeptUntilTheNextReload) {
    songs->names.resize(1000, "more");
    table->reloadData();
    loop()->advance(0);
    // The rows on screen (220 points of 44-point rows), each asked once.
    EXPECT_EQ(songs->heightRows, (std::vector<long>{0, 1, 2, 3, 4}));

    // Lists the rows 0 to through, each once and in order. heightRows keeps growing through the
    // steps below, so comparing it with this also proves that no row was asked a second time.
    auto askedOnce = [&](long through) {
        std::vector<long> each(size_t(through) + 1);
        for (long r = 0; r <= through; ++r) each[size_t(r)] = r;
        return each;
    };
    // The top of row 500 depends on the heights above it, so the table measures on from row 5 to
    // row 500 and no further.
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(500, 0)),
              CGRectMake(0, 500 * 44, 320, 44));
    EXPECT_EQ(songs->heightRows, askedOnce(500));
    EXPECT_EQ(table->indexPathForRowAtPoint({5, 200 * 44 + 1})->row(), 200);  // measured already
    EXPECT_EQ(songs->heightRows, askedOnce(500));
    // The total height needs the rows that are left, which takes the measuring to row 999.
    // Scrolling afterwards asks for nothing more.
    EXPECT_EQ(table->contentSize().height, 1000 * 44);
    EXPECT_EQ(songs->heightRows, askedOnce(999));
    table->setContentOffset({0, 900 * 44});
    EXPECT_EQ(songs->heightRows, askedOnce(999));

    songs->heightRows.clear();
    songs->tallRow = 100;
    table->reloadData();
    // A reload drops the kept heights but asks for none itself. The next question starts again
    // from row 0 and sees the new tall row, which puts row 3 at 100 + 88 = 188.
    EXPECT_TRUE(songs->heightRows.empty());
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(3, 0)),
              CGRectMake(0, 100 + 2 * 44, 320, 44));
    EXPECT_EQ(songs->heightRows, askedOnce(3));
}

TEST_F(TableFixture, WithoutTheDelegatesHeightsEveryRowIsRowHeightAndNothingIsAsked) {
    // Songs stays the data source and still answers the height selector, but the table puts that
    // question to its delegate alone, so heightRows must stay empty.
    msg<void>(table, "setDelegate:", new Swipes());  // answers no table question
    table->setRowHeight(30);
    songs->names.resize(100000, "more");
    table->reloadData();
    // With equal heights a position is plain arithmetic: 150010 is 10 points into row 5000. The
    // view ends at 150230, inside row 5007, which makes eight rows, and the rows at the top are
    // never built.
    table->setContentOffset({0, 5000 * 30 + 10});
    EXPECT_EQ(table->contentSize().height, 100000 * 30);
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(7, 0)),
              CGRectMake(0, 7 * 30, 320, 30));
    // A row owns its top edge, so y 210 is row 7 and not row 6. By the same rule the point at the
    // very end of the content belongs to no row.
    EXPECT_EQ(table->indexPathForRowAtPoint({5, 7 * 30})->row(), 7);
    EXPECT_EQ(table->indexPathForRowAtPoint({5, 100000 * 30}), nullptr);
    EXPECT_EQ(shownTexts().front(), "more");
    EXPECT_EQ(songs->cellRows.front(), 5000);
    EXPECT_EQ(songs->cellRows.size(), 8u);  // 220 points from 10 into row 5000
    EXPECT_TRUE(songs->heightRows.empty());
}

// However it is asked, and in whatever order, the measured table answers what the heights
// add up to; a height that is not a positive number makes an empty row.
TEST(TableGeometry, AgreesWithTheHeightsWhateverIsAskedFirst) {
    // Covers the awkward shapes: an empty section in the middle, zero, negative, NaN and infinite
    // heights, and such rows at the start of a section and between ordinary ones.
    const std::vector<std::vector<double>> heights = {
        {44, 0, 12.5, -3, 44},
        {},
        {std::nan(""), 100, HUGE_VAL, 1, 30, 30, 30},
        {7},
    };
    std::vector<std::pair<NSIndexPath*, CGRect>> rows;
    double y = 20;  // below the header
    for (size_t s = 0; s < heights.size(); ++s)
        for (size_t r = 0; r < heights[s].size(); ++r) {
            // The expected geometry is built separately from the table. Rows without a usable
            // height keep their place with height 0, so both rows that follow the 12.5-point one
            // start at 76.5.
            double h = std::isfinite(heights[s][r]) && heights[s][r] > 0 ? heights[s][r] : 0;
            rows.emplace_back(NSIndexPath::indexPathForRow(long(r), long(s)), CGRectMake(0, y, 200, h));
            y += h;
        }
    const double end = y;
    // A fixed seed makes a failing order come up again on the next run.
    std::mt19937 rng(5);
    for (int order = 0; order < 12; ++order) {
        // A new table for each order, since heights already measured would hide a fault that
        // depends on what is asked first.
        auto* table = UITableView::initWithFrame(CGRectMake(0, 0, 200, 50));
        auto* source = new Sections();
        source->heights = heights;
        table->setDelegate(source);
        table->setDataSource(source);
        table->setTableHeaderView(new UIView(CGRectMake(0, 0, 200, 20)));
        table->reloadData();
        // One question for each row, plus three more: the content size, the points outside the
        // rows, and the visible rows.
        std::vector<int> asks(rows.size() + 3);
        for (size_t i = 0; i < asks.size(); ++i) asks[i] = int(i);
        std::shuffle(asks.begin(), asks.end(), rng);
        for (int a : asks) {
            if (a < int(rows.size())) {
                const auto& [ip, rect] = rows[size_t(a)];
                EXPECT_EQ(table->rectForRowAtIndexPath(ip), rect) << ip->description();
                // A row of no height contains no point, so only its rectangle can be checked. The
                // others are hit at their middle, away from edges shared with a neighbour.
                if (rect.size.height > 0) {
                    NSIndexPath* hit =
                        table->indexPathForRowAtPoint({1, rect.origin.y + rect.size.height / 2});
                    ASSERT_NE(hit, nullptr) << ip->description();
                    // Compared by value, because the table may answer with a different index path
                    // object for the same row.
                    EXPECT_TRUE(hit->isEqual(ip)) << hit->description() << " for " << ip->description();
                }
            } else if (a == int(rows.size())) {
                EXPECT_EQ(table->contentSize(), (CGSize{200, end}));
            } else if (a == int(rows.size()) + 1) {
                EXPECT_EQ(table->indexPathForRowAtPoint({1, end}), nullptr);
                EXPECT_EQ(table->indexPathForRowAtPoint({1, 19}), nullptr);  // the header
            } else {
                // Rows seen from 100 points down: those of non-zero height that reach into it.
                table->setContentOffset({0, 100});
                std::vector<std::string> seen, expected;
                // The view covers 100 to 150. That shows the last row of section 0 (76.5 to 120.5)
                // and the 100-point row of section 2 (120.5 to 220.5), but not the empty NaN row
                // lying between them at 120.5.
                for (NSIndexPath* ip : table->indexPathsForVisibleRows()) seen.push_back(ip->description());
                for (const auto& [ip, rect] : rows)
                    if (rect.size.height > 0 && CGRectGetMaxY(rect) > 100 && rect.origin.y < 150)
                        expected.push_back(ip->description());
                EXPECT_EQ(seen, expected);
            }
        }
    }
}

TEST(ScrollView, AnAnimatedOffsetChangesAtOnceAndShowsOverAThirdOfASecond) {
    auto* s = new UIScrollView(CGRectMake(0, 0, 100, 100));
    s->setContentSize({100, 1000});
    double t0 = loop()->now();
    msg<void>(s, "setContentOffset:animated:", CGPoint{0, 300}, true);
    EXPECT_EQ(msg<CGPoint>(s, "contentOffset"), (CGPoint{0, 300}));
    // The shown offset is asked for by time, so the loop need not turn: 0 at the start, 150
    // halfway and 300 after 0.3 s. The real offset and the bounds origin already hold 300
    // throughout.
    EXPECT_EQ(s->presentationContentOffset(t0).y, 0);
    EXPECT_NEAR(s->presentationContentOffset(t0 + 0.15).y, 150, 1e-6);
    EXPECT_EQ(s->presentationContentOffset(t0 + 0.3).y, 300);
    EXPECT_EQ(s->bounds().origin, (CGPoint{0, 300}));
}

}  // namespace

namespace {

// A square image with each byte 0xFF, four bytes to a pixel and no padding between rows. One pixel
// counts as one point, so side 30 asks for a 30-point frame.
UIImage* blankImage(int side) {
    auto px = std::make_shared<ImagePixels>();
    px->width = px->height = side;
    px->stride = side * 4;
    px->data.assign(size_t(px->stride) * side, 0xFF);
    return UIImage::imageWithPixels(px, 1);
}

}  // namespace

// A default cell's image keeps its size beside the text; one taller than the row is fitted
// to the row's height, keeping its shape, and the text moves only as far as that.
TEST(TableCell, AnImageTallerThanTheRowIsFittedToItsHeight) {
    struct Case {
        int side;
        CGRect image;
        double textX;
    };
    // The row is 35 high. Side 30 fits and is centred at (35 - 30) / 2 = 2.5, with the text at 15
    // + 30 + 15 = 60. Side 60 shrinks to 35 by 35, so its text starts at 65, just as for an image
    // of exactly 35.
    for (Case c : {Case{30, {{15, 2.5}, {30, 30}}, 60}, Case{60, {{15, 0}, {35, 35}}, 65},
                   Case{35, {{15, 0}, {35, 35}}, 65}}) {
        SCOPED_TRACE(c.side);
        auto cell = objc::adopt(UITableViewCell::initWithFrame(CGRectMake(0, 0, 320, 35), NSSTR("Cell")));
        cell->textLabel()->setText(NSSTR("Title"));
        cell->imageView()->setImage(blankImage(c.side));
        // The cell is in no table or window, so the layout is run by hand before the frames are
        // read.
        cell->layoutSubviews();
        EXPECT_EQ(cell->imageView()->frame(), c.image);
        EXPECT_EQ(cell->textLabel()->frame().origin.x, c.textX);
    }
}
