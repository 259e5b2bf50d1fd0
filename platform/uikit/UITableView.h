#pragma once

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/uikit/UIControls.h"

class NSIndexPath : public NSObject {
    OBJC_CLASS(NSIndexPath, NSObject)
public:
    NSIndexPath() = default;
    static NSIndexPath* indexPathForRow(long row, long section);
    long row() const { return row_; }
    long section() const { return section_; }
    bool isEqual(const NSIndexPath* o) const { return o && o->row_ == row_ && o->section_ == section_; }
    std::string description() const override;

private:
    friend class UITableView;
    long row_ = 0, section_ = 0;
};

class UIPanGestureRecognizer;

// A scroll view: content offset and size; its delegate is asked by selector
// (scrollViewDidScroll:, scrollViewDidEndDragging:willDecelerate:). A finger drag on it
// scrolls it, through its own pan recogniser: that one begins only on a move along an axis
// the view can scroll, so a sideways swipe goes on to the recognisers of its superviews.
// Its bounds start at the content offset: subviews lie in content coordinates.
class UIScrollView : public UIView {
    OBJC_CLASS(UIScrollView, UIView)
public:
    UIScrollView();
    explicit UIScrollView(CGRect f);
    CGPoint contentOffset() const { return offset_; }
    void setContentOffset(CGPoint p);
    void setContentOffset(CGPoint p, bool animated);
    // A table works its size out from its rows, when asked.
    virtual CGSize contentSize() const { return contentSize_; }
    void setContentSize(CGSize s) { contentSize_ = s; }
    bool showsVerticalScrollIndicator() const { return vIndicator_; }
    void setShowsVerticalScrollIndicator(bool s) { vIndicator_ = s; }
    bool showsHorizontalScrollIndicator() const { return hIndicator_; }
    void setShowsHorizontalScrollIndicator(bool s) { hIndicator_ = s; }
    id delegate() const { return delegate_; }
    void setDelegate(id d) { delegate_ = d; }
    bool isDragging() const { return dragging_; }
    CGPoint presentationContentOffset(double t) const;
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool e) { scrollEnabled_ = e; }
    bool alwaysBounceVertical() const { return bounceVertical_; }
    void setAlwaysBounceVertical(bool b) { bounceVertical_ = b; }
    UIPanGestureRecognizer* panGestureRecognizer() const { return pan_; }
    CGPoint contentOrigin() const override { return offset_; }

    // Driven by its pan recogniser.
    bool canDrag(CGPoint delta) const;  // a first move of this delta starts a drag
    void dragged(long state, CGPoint translation);

protected:
    void tellDelegate(const char* sel);
    Strong<UIPanGestureRecognizer> pan_;
    bool scrollEnabled_ = true, bounceVertical_ = false;
    CGPoint dragStart_;
    uint64_t animGeneration_ = 0;
    CGPoint offset_;
    CGSize contentSize_;
    bool vIndicator_ = true, hIndicator_ = true, dragging_ = false;
    Weak<NSObject> delegate_;
    double animStart_ = 0, animDuration_ = 0;
    CGPoint animFrom_;
    friend class TouchDispatcher;
};

enum UITableViewStyle : long { UITableViewStylePlain = 0, UITableViewStyleGrouped = 1 };
enum UITableViewCellStyle : long { UITableViewCellStyleDefault = 0, UITableViewCellStyleSubtitle = 3 };
enum UITableViewScrollPosition : long {
    UITableViewScrollPositionNone = 0,
    UITableViewScrollPositionTop = 1,
    UITableViewScrollPositionMiddle = 2,
    UITableViewScrollPositionBottom = 3,
};

class UITableViewCell : public UIView {
    OBJC_CLASS(UITableViewCell, UIView)
public:
    UITableViewCell() = default;
    UITableViewCell(long style, NSString* reuseIdentifier);
    static UITableViewCell* initWithFrame(CGRect f, NSString* reuseIdentifier);
    static UITableViewCell* initWithStyle(long style, NSString* reuseIdentifier);
    UILabel* textLabel() const;
    UILabel* detailTextLabel() const;
    UIImageView* imageView() const;
    UIView* selectedBackgroundView() const { return selectedBackground_; }
    void setSelectedBackgroundView(UIView* v);
    NSString* reuseIdentifier() const { return reuse_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool s);
    void setSelected(bool s, bool animated) { setSelected(s); }
    void layoutSubviews() override;

private:
    long style_ = UITableViewCellStyleDefault;
    Strong<NSString> reuse_;
    mutable Strong<UILabel> text_;
    mutable Strong<UILabel> detail_;
    mutable Strong<UIImageView> image_;
    Strong<UIView> selectedBackground_;
    bool selected_ = false;
};

// A plain table with one or more sections. The data source and delegate are asked by
// selector: numberOfSectionsInTableView:, tableView:numberOfRowsInSection:,
// tableView:cellForRowAtIndexPath:, tableView:heightForRowAtIndexPath:,
// tableView:willSelectRowAtIndexPath: (may answer nil to refuse),
// tableView:didSelectRowAtIndexPath:, and the scroll-view questions. Row counts are taken
// at reloadData and kept until the next one. As on the platform, reloadData only takes the
// counts and marks the table for layout: the shown cells are built by a layout pass, run
// before anything reads them (cells, hit testing, drawing) and at the latest at the next
// turn of the run loop when the table can be seen then: one nobody can see (hidden, clear,
// outside a clipping view, in no shown window) builds no cell until drawn or read. Row heights are asked
// lazily, only as far down as something needs, and kept until the next reload; without the delegate's
// heightForRowAtIndexPath every row is rowHeight and nothing is asked.
class UITableView : public UIScrollView {
    OBJC_CLASS(UITableView, UIScrollView)
public:
    UITableView();
    explicit UITableView(CGRect f, long style = UITableViewStylePlain);
    static UITableView* initWithFrame(CGRect f) { return new UITableView(f); }
    // Grouped: the rows that paint a background are the groups' boxes, lined at their top
    // and bottom; the rows between them (gaps, footers) show the table's background.
    long style() const { return style_; }
    id dataSource() const { return dataSource_; }
    void setDataSource(id d);
    void reloadData();
    long numberOfSections() const;
    long numberOfRowsInSection(long section) const;
    UITableViewCell* dequeueReusableCellWithIdentifier(NSString* identifier);
    UITableViewCell* cellForRowAtIndexPath(NSIndexPath* ip);  // asks the data source
    double rowHeightAt(NSIndexPath* ip) const;                // the delegate's answer or rowHeight
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h) { rowHeight_ = h; }
    CGRect rectForRowAtIndexPath(NSIndexPath* ip) const;  // in content coordinates
    NSIndexPath* indexPathForRowAtPoint(CGPoint contentPoint) const;
    void selectRowAtIndexPath(NSIndexPath* ip, bool animated, long scrollPosition);
    void deselectRowAtIndexPath(NSIndexPath* ip, bool animated);
    NSIndexPath* indexPathForSelectedRow() const { return selected_; }
    // A tap on a row: will-select (may refuse), select, did-select.
    void userTappedRow(NSIndexPath* ip);
    UIColor* separatorColor() const { return separator_; }
    void setSeparatorColor(UIColor* c) { separator_ = c; }
    UIView* tableHeaderView() const { return header_; }
    void setTableHeaderView(UIView* v);
    std::vector<NSIndexPath*> indexPathsForVisibleRows() const;
    std::vector<UITableViewCell*> visibleCells() const;
    CGSize contentSize() const override;  // every row measured
    void layoutSubviews() override;
    // Runs the layout pass now when one is owed.
    void layoutIfNeeded();
    bool needsLayout() const { return needsLayout_; }
    UIView* hitTest(CGPoint p, UIEvent* e) override;
    void didMoveToSuperview() override;
    bool isValid(NSIndexPath* ip) const;

    // A finger on a row: a tap when it lifts within 10 points of where it went down.
    void rowTouchBegan(CGPoint screen);
    void rowTouchMoved(CGPoint screen);
    void rowTouchEnded(CGPoint screen);
    void rowTouchCancelled() { tapRow_ = nullptr; }

private:
    void ensureLoaded() const;
    void setNeedsLayout();
    // In a shown window, with no hidden or clear view on the way up, and not wholly cut away
    // by a clipping view or the window's edges.
    bool couldBeSeen() const;
    void layoutCells();
    double headerHeight() const;
    void enqueue(UITableViewCell* cell);

    // Rows are numbered through all sections in order ("flat" rows) for measuring.
    long totalRows() const { return firstRow_.empty() ? 0 : firstRow_.back(); }
    long flatRow(long section, long row) const { return firstRow_[size_t(section)] + row; }
    NSIndexPath* pathOf(long flat) const;
    // Asks heights from the first unmeasured row on, until row `flat` is measured or a
    // measured row ends below y.
    void measure(long flat, double y) const;
    void measureThrough(long flat) const { measure(flat, HUGE_VAL); }
    double rowTop(long flat) const;  // below the header; flat == totalRows(): the end
    double rowBottom(long flat) const { return rowTop(flat + 1); }
    long firstRowEndingBelow(double y) const;  // the first row whose bottom lies below y

    bool loaded_ = false, needsLayout_ = false, turnQueued_ = false;
    bool heightsAsked_ = false;         // the delegate measured its rows at the last reload
    double uniformHeight_ = 44;         // every row's height when it did not
    std::vector<long> firstRow_;        // per section its first flat row, then the total
    mutable std::vector<double> tops_;  // the measured rows' tops, then the end of the last
    std::vector<std::pair<Strong<NSIndexPath>, Strong<UITableViewCell>>> visible_;
    Strong<NSIndexPath> tapRow_;
    CGPoint tapDown_;
    Weak<NSObject> dataSource_;
    std::vector<long> rows_;
    std::unordered_map<std::string, std::vector<Strong<UITableViewCell>>> reusable_;
    double rowHeight_ = 44;
    long style_ = UITableViewStylePlain;
    Strong<NSIndexPath> selected_;
    Strong<UIColor> separator_;
    Strong<UIView> header_;
};
