/*
 * Implements index paths, scroll views, table cells and tables. A scroll view's pan feeds dragged,
 * which moves the content offset; each offset change runs layoutSubviews, and in a loaded table
 * that calls layoutCells. The table takes its row counts once per reload, measures row heights
 * only as far as a question needs, and keeps cells just for the rows in or passing through view.
 * Other cells wait in a pool by reuse identifier. Changes mark the layout as needed, and it is
 * done at the next run loop turn or when something reads the table.
 */
#include "platform/uikit/UITableView.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/Animation.h"
#include "platform/uikit/UIGestureRecognizer.h"

namespace {

// A null object counts as not answering, so callers can test and send without a null check of
// their own.
bool answers(id o, const char* sel) {
    return o && msg<bool>(o, "respondsToSelector:", sel_registerName(sel));
}

}  // namespace

// ---- index paths ---------------------------------------------------------------

NSIndexPath* NSIndexPath::indexPathForRow(long row, long section) {
    // Autoreleased, so whoever keeps the path past the current pool must hold it strongly.
    auto* ip = objc::autoreleased(new NSIndexPath());
    ip->row_ = row;
    ip->section_ = section;
    return ip;
}

std::string NSIndexPath::description() const {
    // The section comes first: row 4 of section 1 reads {1, 4}.
    return "<NSIndexPath: {" + std::to_string(section_) + ", " + std::to_string(row_) + "}>";
}

void NSIndexPath::objcMethods(Class c) {
    objc::addMethod(c, "row", [](NSIndexPath* self, SEL) { return self->row(); });
    objc::addMethod(c, "section", [](NSIndexPath* self, SEL) { return self->section(); });
    objc::addMethod(c, "isEqual:", [](NSIndexPath* self, SEL, NSObject* o) {
        return self->isEqual(dynamic_cast<NSIndexPath*>(o));
    });
    objc::addMethod(object_getClass(c), "indexPathForRow:inSection:", [](NSObject*, SEL, long r, long s) {
        return NSIndexPath::indexPathForRow(r, s);
    });
}

// ---- the scroll view's own pan ----------------------------------------------------

class UIScrollViewPanGestureRecognizer : public UIPanGestureRecognizer {
    OBJC_CLASS(UIScrollViewPanGestureRecognizer, UIPanGestureRecognizer)
public:
    UIScrollViewPanGestureRecognizer() { cancelsTouches_ = false; }
    void touchesBegan(UITouch* t, UIEvent* e) override {
        down_ = t->screen_;
        UIPanGestureRecognizer::touchesBegan(t, e);
    }
    void touchesMoved(UITouch* t, UIEvent* e) override {
        auto* sv = dynamic_cast<UIScrollView*>(view());
        // Only a gesture that has not begun asks the scroll view about the direction. If the
        // content cannot move that way, the pan fails and no drag starts.
        if (state_ == UIGestureRecognizerStatePossible &&
            (!sv || !sv->canDrag({t->screen_.x - down_.x, t->screen_.y - down_.y}))) {
            state_ = UIGestureRecognizerStateFailed;
            return;
        }
        UIPanGestureRecognizer::touchesMoved(t, e);
    }

private:
    CGPoint down_;
};

void UIScrollViewPanGestureRecognizer::objcMethods(Class) {}

// ---- scroll views --------------------------------------------------------------------

UIScrollView::UIScrollView() {
    setClipsToBounds(true);
    pan_ = objc::adopt(new UIScrollViewPanGestureRecognizer());
    pan_->addTarget(this, sel_registerName("_handlePan:"));
    addGestureRecognizer(pan_);
}

UIScrollView::UIScrollView(CGRect f) : UIScrollView() { frame_ = f; }

// For messages whose only argument is the scroll view; one that a delegate does not implement is
// skipped.
void UIScrollView::tellDelegate(const char* sel) {
    if (answers(delegate_, sel)) msg<void>(delegate_, sel, this);
}

void UIScrollView::setContentOffset(CGPoint p) { setContentOffset(p, false); }

void UIScrollView::setContentOffset(CGPoint p, bool animated) {
    // A NaN or infinite offset would spread into every row calculation. It is turned away before
    // anything changes, so a running animation goes on.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    double t = uikit::now();
    // Each accepted offset starts a new generation. The end message of an earlier animation
    // compares its own number and stays silent when it has been overtaken.
    ++animGeneration_;
    if (animated) {
        // Read before the start time and offset_ are replaced, so that an animation begun during
        // another continues from where the content appears at that moment.
        animFrom_ = presentationContentOffset(t);
        animStart_ = t;
        animDuration_ = 0.3;
        uint64_t gen = animGeneration_;
        NSRunLoop::mainRunLoop()->performAfter(animDuration_, [this, gen] {
            if (gen == animGeneration_) tellDelegate("scrollViewDidEndScrollingAnimation:");
        });
    } else {
        animDuration_ = 0;
    }
    bool moved = p != offset_;
    // The offset takes its final value at once, even when animated; only presentationContentOffset
    // moves gradually. The layout runs before the delegate is told, so the delegate finds the rows
    // of the new position in place.
    offset_ = p;
    layoutSubviews();
    if (moved) tellDelegate("scrollViewDidScroll:");
}

// The offset to draw at time t. It runs from animFrom_ to offset_ along the easing curve: 0.15 s
// into a 0.3 s animation, the fraction before easing is 0.5. Without an animation, or after its
// end, it is offset_ itself.
CGPoint UIScrollView::presentationContentOffset(double t) const {
    if (animDuration_ <= 0 || t >= animStart_ + animDuration_) return offset_;
    double f = uikit::easeInOut((t - animStart_) / animDuration_);
    return {uikit::lerp(animFrom_.x, offset_.x, f), uikit::lerp(animFrom_.y, offset_.y, f)};
}

// The larger component of the move decides which axis is asked about, and a tie counts as
// vertical: (3, -8) needs vertical room. A move of zero has no direction and is refused.
bool UIScrollView::canDrag(CGPoint d) const {
    if (!scrollEnabled_ || (d.x == 0 && d.y == 0)) return false;
    CGSize content = contentSize();
    bool horizontal = content.width > frame_.size.width;
    bool vertical = bounceVertical_ || content.height > frame_.size.height;
    return std::fabs(d.y) >= std::fabs(d.x) ? vertical : horizontal;
}

void UIScrollView::dragged(long state, CGPoint tr) {
    if (state == UIGestureRecognizerStateBegan) {
        dragging_ = true;
        // The translation is measured from the start of the drag, so each later position is worked
        // out from this offset and not from the previous one.
        dragStart_ = offset_;
        tellDelegate("scrollViewWillBeginDragging:");
    }
    if (state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateChanged) {
        // The content follows the finger within its range; where the drag began stays reachable.
        auto follow = [](double start, double delta, double content, double size, bool can) {
            if (!can) return start;
            // With 1000 points of content in a 400-point view the range is 0 to 600, and a drag
            // from 100 with the finger 50 up gives 150. If the drag began at 650, the upper limit
            // is 650, so the content does not jump back at the first move.
            double hi = std::max({0.0, content - size, start}), lo = std::min(0.0, start);
            return std::clamp(start - delta, lo, hi);
        };
        CGSize content = contentSize();
        bool horizontal = content.width > frame_.size.width;
        bool vertical = bounceVertical_ || content.height > frame_.size.height;
        CGPoint p{follow(dragStart_.x, tr.x, content.width, frame_.size.width, horizontal),
                  follow(dragStart_.y, tr.y, content.height, frame_.size.height, vertical)};
        // Skipped when the clamped position has not changed, so a drag held at an end sends no
        // scroll messages.
        if (p != offset_) setContentOffset(p, false);
        return;
    }
    // A gesture that ends without having begun here has nothing to report.
    if (!dragging_) return;
    dragging_ = false;
    // The last argument is false because the content stops where the finger lifts.
    if (answers(delegate_, "scrollViewDidEndDragging:willDecelerate:"))
        msg<void>(delegate_, "scrollViewDidEndDragging:willDecelerate:", this, false);
}

void UIScrollView::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(c, "_handlePan:", [](UIScrollView* self, SEL, UIPanGestureRecognizer* g) {
        if (g) self->dragged(g->state(), g->translationInView(self));
    });
    addMethod(c, "contentOffset", [](UIScrollView* self, SEL) { return self->contentOffset(); });
    addMethod(c, "setContentOffset:", [](UIScrollView* self, SEL, CGPoint p) { self->setContentOffset(p); });
    addMethod(c, "setContentOffset:animated:", [](UIScrollView* self, SEL, CGPoint p, bool a) {
        self->setContentOffset(p, a);
    });
    addMethod(c, "contentSize", [](UIScrollView* self, SEL) { return self->contentSize(); });
    addMethod(c, "setContentSize:", [](UIScrollView* self, SEL, CGSize s) { self->setContentSize(s); });
    addMethod(c, "delegate", [](UIScrollView* self, SEL) { return self->delegate(); });
    addMethod(c, "setDelegate:", [](UIScrollView* self, SEL, id d) { self->setDelegate(d); });
    addMethod(c, "isDragging", [](UIScrollView* self, SEL) { return self->isDragging(); });
    addMethod(c, "setScrollEnabled:", [](UIScrollView* self, SEL, bool e) { self->setScrollEnabled(e); });
    addMethod(c, "setShowsVerticalScrollIndicator:", [](UIScrollView* self, SEL, bool s) {
        self->setShowsVerticalScrollIndicator(s);
    });
    addMethod(c, "setShowsHorizontalScrollIndicator:", [](UIScrollView* self, SEL, bool s) {
        self->setShowsHorizontalScrollIndicator(s);
    });
    addMethod(c, "panGestureRecognizer",
              [](UIScrollView* self, SEL) { return self->panGestureRecognizer(); });
}

// ---- cells --------------------------------------------------------------------------------

UITableViewCell::UITableViewCell(long style, NSString* reuseIdentifier)
    : UIView(CGRectMake(0, 0, 320, 44)), style_(style), reuse_(reuseIdentifier) {
    background_ = UIColor::whiteColor();
}

UITableViewCell* UITableViewCell::initWithFrame(CGRect f, NSString* reuseIdentifier) {
    auto* c = new UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier);
    c->setFrame(f);
    return c;
}

UITableViewCell* UITableViewCell::initWithStyle(long style, NSString* reuseIdentifier) {
    return new UITableViewCell(style, reuseIdentifier);
}

// Made at the first request, so cells that never use it carry no label. The getter is const, hence
// the casts, and the layout runs straight away to give the label its frame.
UILabel* UITableViewCell::textLabel() const {
    if (!text_) {
        text_ = objc::adopt(new UILabel(CGRectZero));
        text_->setFont(UIFont::systemFontOfSize(18));
        const_cast<UITableViewCell*>(this)->addSubview(text_);
        const_cast<UITableViewCell*>(this)->layoutSubviews();
    }
    return text_;
}

UILabel* UITableViewCell::detailTextLabel() const {
    if (style_ == UITableViewCellStyleDefault) return nullptr;  // the default style has none
    if (!detail_) {
        detail_ = objc::adopt(new UILabel(CGRectZero));
        detail_->setFont(UIFont::systemFontOfSize(14));
        detail_->setTextColor(UIColor::grayColor());
        const_cast<UITableViewCell*>(this)->addSubview(detail_);
        const_cast<UITableViewCell*>(this)->layoutSubviews();
    }
    return detail_;
}

// The view is created without an image. Until it has one its width counts as zero and the text
// keeps its normal margin.
UIImageView* UITableViewCell::imageView() const {
    if (!image_) {
        image_ = objc::adopt(new UIImageView(CGRectZero));
        const_cast<UITableViewCell*>(this)->addSubview(image_);
        const_cast<UITableViewCell*>(this)->layoutSubviews();
    }
    return image_;
}

void UITableViewCell::setSelectedBackgroundView(UIView* v) {
    // The old view may have been given to another parent since, and must not be taken out of that
    // one.
    if (selectedBackground_ && selectedBackground_->superview() == this)
        selectedBackground_->removeFromSuperview();
    selectedBackground_ = v;
    layoutSubviews();
}

void UITableViewCell::setSelected(bool s) {
    selected_ = s;
    // The selected background is shown or hidden by the layout, so a change of state has to run
    // it.
    layoutSubviews();
}

void UITableViewCell::layoutSubviews() {
    CGSize b = frame_.size;
    if (selectedBackground_) {
        // Inserted at the bottom so that the labels and the image stay on top of it.
        if (selectedBackground_->superview() != this) insertSubview(selectedBackground_, 0);
        selectedBackground_->setFrame({{0, 0}, b});
        selectedBackground_->setHidden(!selected_);
    }
    double x = 15;
    if (image_) {
        // The image keeps its size (a transform may scale it), centred on the row's height; one
        // taller than the row is fitted to its height, as the phone's default cell does.
        CGSize s = image_->image() ? image_->image()->size() : CGSize{};
        // In a 44-point row an 80 by 60 image becomes about 58.7 by 44, keeping its proportions.
        if (s.height > b.height && b.height > 0) s = {s.width * b.height / s.height, b.height};
        image_->setFrame({{15, (b.height - s.height) / 2}, s});
        // The text moves right of the image with a 15-point gap: an image 40 wide puts it at 70,
        // which leaves 320 - 70 - 15 = 235 points in a cell 320 wide.
        if (s.width > 0) x = 15 + s.width + 15;
    }
    double w = std::max(0.0, b.width - x - 15);
    if (text_ && detail_) {
        // In a 44-point row the title covers 4.4 to 24.2 and the detail 24.2 to 39.6.
        text_->setFrame({{x, b.height * 0.1}, {w, b.height * 0.45}});
        detail_->setFrame({{x, b.height * 0.55}, {w, b.height * 0.35}});
    } else if (text_) {
        text_->setFrame({{x, 0}, {w, b.height}});
    }
}

void UITableViewCell::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(c, "initWithFrame:reuseIdentifier:",
              [](UITableViewCell* self, SEL, CGRect f, NSString* r) -> UITableViewCell* {
                  // The selector form of init works on an object that already exists, so it stores
                  // the values again. A background colour that is already set is kept.
                  self->reuse_ = r;
                  if (!self->background_) self->background_ = UIColor::whiteColor();
                  self->setFrame(f);
                  return self;
              });
    addMethod(c, "initWithStyle:reuseIdentifier:",
              [](UITableViewCell* self, SEL, long s, NSString* r) -> UITableViewCell* {
                  // The style has to be in place before detailTextLabel is asked, since the
                  // default style gives none.
                  self->style_ = s;
                  self->reuse_ = r;
                  if (!self->background_) self->background_ = UIColor::whiteColor();
                  self->setFrame(CGRectMake(0, 0, 320, 44));
                  return self;
              });
    addMethod(c, "textLabel", [](UITableViewCell* self, SEL) { return self->textLabel(); });
    addMethod(c, "detailTextLabel", [](UITableViewCell* self, SEL) { return self->detailTextLabel(); });
    addMethod(c, "imageView", [](UITableViewCell* self, SEL) { return self->imageView(); });
    addMethod(c, "reuseIdentifier", [](UITableViewCell* self, SEL) { return self->reuseIdentifier(); });
    addMethod(c, "selectedBackgroundView",
              [](UITableViewCell* self, SEL) { return self->selectedBackgroundView(); });
    addMethod(c, "setSelectedBackgroundView:", [](UITableViewCell* self, SEL, UIView* v) {
        self->setSelectedBackgroundView(v);
    });
    addMethod(c, "isSelected", [](UITableViewCell* self, SEL) { return self->isSelected(); });
    addMethod(c, "setSelected:", [](UITableViewCell* self, SEL, bool s) { self->setSelected(s); });
    // The animated flag is accepted but has no effect; the change is immediate.
    addMethod(
        c, "setSelected:animated:", [](UITableViewCell* self, SEL, bool s, bool) { self->setSelected(s); });
}

// ---- tables --------------------------------------------------------------------------------

UITableView::UITableView() {
    bounceVertical_ = true;  // a table scrolls even when its rows fit
    separator_ = UIColor::colorWithRed(0.78, 0.78, 0.8, 1);
}

UITableView::UITableView(CGRect f, long style) : UITableView() {
    frame_ = f;
    style_ = style;
}

// Marks the layout only. Row counts that were already taken stand until reloadData.
void UITableView::setDataSource(id d) {
    dataSource_ = d;
    setNeedsLayout();
}

void UITableView::setNeedsLayout() {
    // Set before the early return, so a mark made while a turn is already queued still counts.
    needsLayout_ = true;
    if (turnQueued_) return;
    turnQueued_ = true;
    // At the latest at the next turn of the run loop, as the display would, when the table can
    // be seen then; otherwise when something draws or reads it. One turn for any number of
    // marks. A table freed before that turn is not laid out.
    NSRunLoop::mainRunLoop()->performAfter(0, [self = Weak<UITableView>(this)] {
        if (!self) return;
        // Cleared before the layout, so that a mark made by the data source during it queues a
        // turn of its own.
        self->turnQueued_ = false;
        // A table that cannot be seen keeps its mark, and the next reader that calls
        // layoutIfNeeded does the work.
        if (self->couldBeSeen()) self->layoutIfNeeded();
    });
}

// Walks up from the table through its parents. One that is hidden or nearly transparent rules the
// table out, and so does a clipping parent, or the window, whose bounds the table does not touch.
// A parent that does not clip sets no limit, because its children may show outside it.
bool UITableView::couldBeSeen() const {
    const UIWindow* w = window();
    if (!w) return false;
    const CGRect mine = bounds();
    for (const UIView* v = this; v; v = v->superview()) {
        if (v->isHidden() || v->alpha() < 0.01) return false;
        if (v != this && (v == w || v->clipsToBounds()) &&
            !CGRectIntersectsRect(convertRectToView(mine, v), v->bounds()))
            return false;
    }
    return true;
}

void UITableView::layoutIfNeeded() {
    // Without a data source the mark stays set, so the cells are laid out once there is one.
    if (needsLayout_ && dataSource_) layoutCells();
}

void UITableView::didMoveToSuperview() { setNeedsLayout(); }

// Called by the const readers, so that the first question put to a table takes its rows; hence the
// cast.
void UITableView::ensureLoaded() const {
    if (!loaded_) const_cast<UITableView*>(this)->reloadData();
}

void UITableView::enqueue(UITableViewCell* cell) {
    // Into the pool before it leaves the table, which may be all that holds it.
    if (cell->reuseIdentifier()) reusable_[cell->reuseIdentifier()->str()].push_back(cell);
    cell->removeFromSuperview();
}

// Takes the section and row counts anew, forgets measured heights and returns all shown cells to
// the pool. New cells are not requested here but by the layout marked at the end.
void UITableView::reloadData() {
    // Set first: a data source that asks the table for its counts while answering would otherwise
    // start another reload.
    loaded_ = true;
    rows_.clear();
    // A source that does not answer the section question has one section. Negative counts are
    // taken as zero.
    long sections = 1;
    if (answers(dataSource_, "numberOfSectionsInTableView:"))
        sections = std::max(0L, msg<long>(dataSource_, "numberOfSectionsInTableView:", this));
    const bool counts = answers(dataSource_, "tableView:numberOfRowsInSection:");
    for (long s = 0; s < sections; ++s)
        rows_.push_back(
            counts ? std::max(0L, msg<long>(dataSource_, "tableView:numberOfRowsInSection:", this, s)) : 0);
    // Running totals that turn section and row into one flat number. Sections of 3, 0 and 2 rows
    // give 0, 3, 3, 5; the last entry is the number of all rows.
    firstRow_.assign(1, 0);
    for (long n : rows_) firstRow_.push_back(firstRow_.back() + n);
    // Heights are asked again, as far as needed, from now on.
    heightsAsked_ = answers(delegate_, "tableView:heightForRowAtIndexPath:");
    // Used only when the delegate gives no heights. A row height that is not a positive finite
    // number counts as 0.
    uniformHeight_ = std::isfinite(rowHeight_) && rowHeight_ > 0 ? rowHeight_ : 0;
    // Entry k is the top of row k and also the bottom of row k - 1, so a table with nothing
    // measured holds just the 0.
    tops_.assign(1, 0.0);
    // Every shown cell goes back to the pool: the rows may be other ones now.
    for (auto& [ip, cell] : visible_) enqueue(cell);
    visible_.clear();
    // The selection survives a reload if its path still names a row. The check reads the new
    // counts, so it has to come after them.
    if (selected_ && !isValid(selected_)) selected_ = nullptr;
    setNeedsLayout();
}

long UITableView::numberOfSections() const {
    ensureLoaded();
    return long(rows_.size());
}

long UITableView::numberOfRowsInSection(long section) const {
    ensureLoaded();
    return section >= 0 && section < long(rows_.size()) ? rows_[size_t(section)] : 0;
}

// A null path is invalid, as is any section or row outside the current counts.
bool UITableView::isValid(NSIndexPath* ip) const {
    return ip && ip->section() >= 0 && ip->section() < numberOfSections() && ip->row() >= 0 &&
           ip->row() < numberOfRowsInSection(ip->section());
}

double UITableView::headerHeight() const { return header_ ? header_->frame().size.height : 0; }

// Needs a flat number from 0 to one below the total. With totals 0, 3, 3, 5, flat row 3 finds the
// 5 at index 3 and so gives section 2, row 0; the empty section 1 is passed over because
// upper_bound goes beyond equal entries.
NSIndexPath* UITableView::pathOf(long flat) const {
    auto it = std::upper_bound(firstRow_.begin(), firstRow_.end(), flat);
    long s = long(it - firstRow_.begin()) - 1;
    return NSIndexPath::indexPathForRow(flat - firstRow_[size_t(s)], s);
}

// Extends tops_ row by row until row flat is measured or the last bottom lies below y, whichever
// comes first. What is already measured is never asked again before the next reload, which keeps
// long tables from asking for every height at once.
void UITableView::measure(long flat, double y) const {
    const long measured = long(tops_.size()) - 1;
    if (!heightsAsked_ || flat < measured || measured >= totalRows() || tops_.back() > y) return;
    const char* sel = "tableView:heightForRowAtIndexPath:";
    const bool asks = answers(delegate_, sel);  // a delegate set since the reload may not
    // One index path for every question: a long library would otherwise leave one behind per row.
    static NSIndexPath* asked = new NSIndexPath();
    auto* self = const_cast<UITableView*>(this);
    // The next row is read from the size of tops_ on each pass, because the delegate's answer may
    // itself have caused rows to be measured.
    for (long k = long(tops_.size()) - 1; k <= flat && k < totalRows() && tops_.back() <= y;
         k = long(tops_.size()) - 1) {
        double h = rowHeight_;
        if (asks) {
            auto it = std::upper_bound(firstRow_.begin(), firstRow_.end(), k);
            long s = long(it - firstRow_.begin()) - 1;
            // The delegate receives the same object each time, with the numbers of the row in
            // question.
            asked->section_ = s;
            asked->row_ = k - firstRow_[size_t(s)];
            h = msg<double>(delegate_, sel, self, asked);
        }
        // The delegate may have asked the table itself meanwhile: what that measured stands.
        if (long(tops_.size()) - 1 != k) continue;
        // A height that is negative, NaN or infinite counts as 0. That way the tops never
        // decrease, which the binary searches over them depend on.
        tops_.push_back(tops_.back() + (std::isfinite(h) && h > 0 ? h : 0));
    }
}

// Also accepts the total row count, for which it gives the bottom of the last row. With a uniform
// height of 44, row 5 starts at 220.
double UITableView::rowTop(long flat) const {
    ensureLoaded();
    flat = std::clamp(flat, 0L, totalRows());
    if (!heightsAsked_) return double(flat) * uniformHeight_;
    // The top of a row is the bottom of the one before, so the row itself need not be measured.
    measureThrough(flat - 1);
    return tops_[size_t(std::min(flat, long(tops_.size()) - 1))];
}

// Finds the first row whose bottom is strictly below y, or the total when there is none. Layout,
// hit tests and the visible range all start from it.
long UITableView::firstRowEndingBelow(double y) const {
    ensureLoaded();
    const long total = totalRows();
    // Written as a negation so that NaN also gives the first row.
    if (!(y >= 0)) return 0;  // no row ends above the top
    if (!heightsAsked_) {
        // Rows without height never end below anything, and the division that follows needs a
        // positive height.
        if (uniformHeight_ <= 0) return total;
        // The division gives a first guess and the loops correct its rounding. With rows of 44, y
        // = 100 gives row 2; y = 88 does too, since row 1 ends exactly there and not below it.
        long k = std::clamp(long(std::floor(y / uniformHeight_)), 0L, total);
        while (k > 0 && rowBottom(k - 1) > y) --k;
        while (k < total && rowBottom(k) <= y) ++k;
        return k;
    }
    measure(total, y);  // on until a row ends below y, or every row is measured
    // tops_[k + 1] is row k's bottom.
    auto it = std::upper_bound(tops_.begin() + 1, tops_.end(), y);
    // With tops 0, 44, 88, 132 and y = 50, the search stops at 88, index 2, which is the bottom of
    // row 1.
    return it == tops_.end() ? total : long(it - tops_.begin()) - 1;
}

// Asks the delegate afresh and returns the answer unchecked, whereas the layout uses the heights
// kept in tops_.
double UITableView::rowHeightAt(NSIndexPath* ip) const {
    if (answers(delegate_, "tableView:heightForRowAtIndexPath:"))
        return msg<double>(delegate_, "tableView:heightForRowAtIndexPath:", const_cast<UITableView*>(this),
                           ip);
    return rowHeight_;
}

// Needs the bottom of the last row, so with delegate heights it has each row that is not yet
// measured asked for.
CGSize UITableView::contentSize() const { return {frame_.size.width, headerHeight() + rowTop(totalRows())}; }

CGRect UITableView::rectForRowAtIndexPath(NSIndexPath* ip) const {
    // A path that names no row gives an empty rectangle at the origin.
    if (!isValid(ip)) return CGRectZero;
    long k = flatRow(ip->section(), ip->row());
    double top = rowTop(k), bottom = rowBottom(k);
    return {{0, headerHeight() + top}, {frame_.size.width, bottom - top}};
}

NSIndexPath* UITableView::indexPathForRowAtPoint(CGPoint p) const {
    ensureLoaded();
    // Row positions start below the header. With a header of 50, a point at 60 is 10 into the
    // rows, and a point on the header comes out negative and hits none.
    double y = p.y - headerHeight();
    if (p.x < 0 || p.x >= frame_.size.width || y < 0) return nullptr;
    long k = firstRowEndingBelow(y);
    if (k >= totalRows() || rowTop(k) > y) return nullptr;
    return pathOf(k);
}

std::vector<NSIndexPath*> UITableView::indexPathsForVisibleRows() const {
    ensureLoaded();
    std::vector<NSIndexPath*> out;
    // Uses the final offset, so during an animated scroll these are the rows at its destination.
    double y0 = offset_.y - headerHeight(), y1 = y0 + frame_.size.height;
    for (long k = firstRowEndingBelow(y0); k < totalRows() && rowTop(k) < y1; ++k)
        if (rowBottom(k) > rowTop(k)) out.push_back(pathOf(k));
    return out;
}

std::vector<UITableViewCell*> UITableView::visibleCells() const {
    // A table that has not taken its rows yet shows none until it fills itself.
    if (loaded_) const_cast<UITableView*>(this)->layoutIfNeeded();
    std::vector<UITableViewCell*> out;
    // In the order of visible_: top to bottom after a layout, with cells that
    // cellForRowAtIndexPath added since then at the end.
    for (const auto& [ip, cell] : visible_) out.push_back(cell);
    return out;
}

UIView* UITableView::hitTest(CGPoint p, UIEvent* e) {
    // The cells must match the current rows before a touch looks for the view beneath it.
    layoutIfNeeded();
    return UIScrollView::hitTest(p, e);
}

UITableViewCell* UITableView::dequeueReusableCellWithIdentifier(NSString* identifier) {
    if (!identifier) return nullptr;
    auto it = reusable_.find(identifier->str());
    if (it == reusable_.end() || it->second.empty()) return nullptr;
    // Handed out for the moment, as a new cell would be: the table holds it once shown.
    UITableViewCell* cell = objc::autoreleased(it->second.back().take());
    it->second.pop_back();
    // The cell may have been selected in its former row; the data source should get it in a
    // neutral state.
    cell->setSelected(false);
    return cell;
}

UITableViewCell* UITableView::cellForRowAtIndexPath(NSIndexPath* ip) {
    layoutIfNeeded();  // asked before the table filled itself
    for (const auto& [vip, cell] : visible_)
        if (vip->isEqual(ip)) return cell;
    // From here on the row has no cell yet, and one is requested even if the row is out of sight.
    if (!isValid(ip) || !answers(dataSource_, "tableView:cellForRowAtIndexPath:")) return nullptr;
    UITableViewCell* cell = msg<UITableViewCell*>(dataSource_, "tableView:cellForRowAtIndexPath:", this, ip);
    if (!cell) return nullptr;
    // The table keeps it as a shown row, so that it goes back to the pool when out of sight
    // instead of a new cell being made each time.
    visible_.emplace_back(NSIndexPath::indexPathForRow(ip->row(), ip->section()), cell);
    // A cell that is already a subview is not added again, which would change its place among its
    // siblings.
    if (cell->superview() != this) addSubview(cell);
    cell->setFrame(rectForRowAtIndexPath(ip));
    cell->setSelected(selected_ && selected_->isEqual(ip));
    return cell;
}

void UITableView::layoutSubviews() {
    // The header is stretched to the table's width but keeps its own height, which rows use as
    // their starting point.
    if (header_) header_->setFrame({{0, 0}, {frame_.size.width, header_->frame().size.height}});
    // Runs on every scroll step. Before the first load it asks the data source nothing.
    if (loaded_) layoutCells();
}

// Works in three steps: list the rows in range, match them with the cells already shown, then ask
// the data source for the rest. Cells that stay in view are thus kept, and those that left are
// pooled before the first request, so they can be dequeued in the same pass.
void UITableView::layoutCells() {
    ensureLoaded();
    // Cleared before the data source is called, so that a mark it makes while giving cells is not
    // lost.
    needsLayout_ = false;
    const double header = headerHeight();
    // The rows between where the content is and where it is going, while it scrolls.
    double from = std::min(offset_.y, animDuration_ > 0 ? animFrom_.y : offset_.y) - header;
    // A scroll animated from 0 to 500 in a table 400 high covers 0 to 900, so the rows it passes
    // have cells on the way.
    double to =
        std::max(offset_.y, animDuration_ > 0 ? animFrom_.y : offset_.y) + frame_.size.height - header;
    // Flat row numbers in ascending order, which the binary search below needs.
    std::vector<long> wanted;
    for (long k = firstRowEndingBelow(from); k < totalRows() && rowTop(k) < to; ++k)
        if (rowBottom(k) > from) wanted.push_back(k);
    // Both lists run parallel to wanted. They hold strong references because visible_ is emptied
    // before it is filled again.
    std::vector<Strong<UITableViewCell>> shown(wanted.size());
    std::vector<Strong<NSIndexPath>> paths(wanted.size());
    for (auto& [ip, cell] : visible_) {
        // A path that no longer names a row becomes -1, which is never wanted, so its cell goes to
        // the pool.
        long k = isValid(ip) ? flatRow(ip->section(), ip->row()) : -1;
        auto it = std::lower_bound(wanted.begin(), wanted.end(), k);
        // The last test catches a second cell for the same row: the first one keeps the place and
        // the other is pooled.
        if (it != wanted.end() && *it == k && !shown[size_t(it - wanted.begin())]) {
            shown[size_t(it - wanted.begin())] = cell;
            paths[size_t(it - wanted.begin())] = ip;
        } else {
            enqueue(cell);
        }
    }
    visible_.clear();
    const bool gives = answers(dataSource_, "tableView:cellForRowAtIndexPath:");
    for (size_t i = 0; i < wanted.size(); ++i) {
        NSIndexPath* ip = paths[i] ? paths[i].get() : pathOf(wanted[i]);
        UITableViewCell* cell = shown[i];
        if (!cell) {
            if (!gives) break;
            cell = msg<UITableViewCell*>(dataSource_, "tableView:cellForRowAtIndexPath:", this, ip);
            if (!cell) {
                // The row stays blank, and the rows after it are still filled.
                NSLog("UITableView: the data source gave no cell for %@", ip);
                continue;
            }
        }
        visible_.emplace_back(ip, cell);
        if (cell->superview() != this) addSubview(cell);
        cell->setFrame(
            {{0, header + rowTop(wanted[i])}, {frame_.size.width, rowBottom(wanted[i]) - rowTop(wanted[i])}});
        // Set on kept and new cells alike, so the highlight follows selected_ whichever row the
        // cell served before.
        cell->setSelected(selected_ && selected_->isEqual(ip));
    }
}

void UITableView::setTableHeaderView(UIView* v) {
    // Removed only if it is still in this table, as it may have been placed elsewhere since.
    if (header_ && header_->superview() == this) header_->removeFromSuperview();
    header_ = v;
    if (v) {
        insertSubview(v, 0);
        v->setFrame({{0, 0}, {frame_.size.width, v->frame().size.height}});
    }
    // The header's height shifts every row. A table not yet loaded is left alone.
    if (loaded_) setNeedsLayout();
}

// Selects without telling the delegate; userTappedRow does that. A null path clears the selection,
// and a path that names no row is ignored.
void UITableView::selectRowAtIndexPath(NSIndexPath* ip, bool animated, long position) {
    if (ip && !isValid(ip)) return;
    for (auto& [vip, cell] : visible_) cell->setSelected(ip && vip->isEqual(ip));
    // Stores a copy, so the selection does not depend on the caller's object.
    selected_ = ip ? NSIndexPath::indexPathForRow(ip->row(), ip->section()) : nullptr;
    if (!ip || position == UITableViewScrollPositionNone) return;
    CGRect r = rectForRowAtIndexPath(ip);
    double h = frame_.size.height, y = offset_.y;
    if (position == UITableViewScrollPositionTop)
        y = r.origin.y;
    else if (position == UITableViewScrollPositionMiddle)
        y = CGRectGetMidY(r) - h / 2;
    else if (position == UITableViewScrollPositionBottom)
        y = CGRectGetMaxY(r) - h;
    // Keeps the target in the scroll range. A row at 900 sent to the top of a 400-point table with
    // 1000 points of content stops at 600; content shorter than the table gives 0.
    y = std::clamp(y, 0.0, std::max(0.0, contentSize().height - h));
    setContentOffset({offset_.x, y}, animated);
}

void UITableView::deselectRowAtIndexPath(NSIndexPath* ip, bool) {
    // Only the row that is selected can be deselected; any other path changes nothing.
    if (!ip || !selected_ || !selected_->isEqual(ip)) return;
    for (auto& [vip, cell] : visible_)
        if (vip->isEqual(ip)) cell->setSelected(false);
    selected_ = nullptr;  // last: ip may be this very path
}

// The full course of a tap: the delegate may refuse the row or name another, the row is then
// selected without scrolling, and the delegate is told last, about the row that was really
// selected.
void UITableView::userTappedRow(NSIndexPath* ip) {
    if (!isValid(ip)) return;
    if (answers(delegate_, "tableView:willSelectRowAtIndexPath:")) {
        ip = msg<NSIndexPath*>(delegate_, "tableView:willSelectRowAtIndexPath:", this, ip);
        if (!ip || !isValid(ip)) return;  // refused
    }
    selectRowAtIndexPath(ip, false, UITableViewScrollPositionNone);
    if (answers(delegate_, "tableView:didSelectRowAtIndexPath:"))
        msg<void>(delegate_, "tableView:didSelectRowAtIndexPath:", this, ip);
}

void UITableView::rowTouchBegan(CGPoint screen) {
    // Kept in screen coordinates, so the distance moved is the finger's own, even if the content
    // scrolls beneath it.
    tapDown_ = screen;
    tapRow_ = indexPathForRowAtPoint(convertPointFromView(screen, nullptr));
}

void UITableView::rowTouchMoved(CGPoint screen) {
    // A move of (6, 8) is exactly 10 points and already ends the tap. The row is forgotten for
    // good, so bringing the finger back does not revive it.
    if (std::hypot(screen.x - tapDown_.x, screen.y - tapDown_.y) >= 10) tapRow_ = nullptr;
}

void UITableView::rowTouchEnded(CGPoint screen) {
    // The lift may be farther away than the last reported move, so its position is tested too.
    rowTouchMoved(screen);
    // Moved out before the delegate is called: the tap is over by then, and the local reference
    // keeps the path alive during the call.
    Strong<NSIndexPath> ip = std::move(tapRow_);
    if (ip) userTappedRow(ip);
}

void UITableView::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(c, "reloadData", [](UITableView* self, SEL) { self->reloadData(); });
    addMethod(c, "dataSource", [](UITableView* self, SEL) { return self->dataSource(); });
    addMethod(c, "setDataSource:", [](UITableView* self, SEL, id d) { self->setDataSource(d); });
    addMethod(c, "numberOfSections", [](UITableView* self, SEL) { return self->numberOfSections(); });
    addMethod(c, "numberOfRowsInSection:", [](UITableView* self, SEL, long s) {
        return self->numberOfRowsInSection(s);
    });
    addMethod(c, "dequeueReusableCellWithIdentifier:", [](UITableView* self, SEL, NSString* i) {
        return self->dequeueReusableCellWithIdentifier(i);
    });
    addMethod(c, "cellForRowAtIndexPath:", [](UITableView* self, SEL, NSIndexPath* ip) {
        return self->cellForRowAtIndexPath(ip);
    });
    addMethod(c, "rectForRowAtIndexPath:", [](UITableView* self, SEL, NSIndexPath* ip) {
        return self->rectForRowAtIndexPath(ip);
    });
    addMethod(c, "indexPathForRowAtPoint:", [](UITableView* self, SEL, CGPoint p) {
        return self->indexPathForRowAtPoint(p);
    });
    addMethod(c, "selectRowAtIndexPath:animated:scrollPosition:",
              [](UITableView* self, SEL, NSIndexPath* ip, bool a, long p) {
                  self->selectRowAtIndexPath(ip, a, p);
              });
    // The animated flag is passed along, but the deselection takes effect at once either way.
    addMethod(c, "deselectRowAtIndexPath:animated:", [](UITableView* self, SEL, NSIndexPath* ip, bool a) {
        self->deselectRowAtIndexPath(ip, a);
    });
    addMethod(c, "indexPathForSelectedRow",
              [](UITableView* self, SEL) { return self->indexPathForSelectedRow(); });
    addMethod(c, "separatorColor", [](UITableView* self, SEL) { return self->separatorColor(); });
    addMethod(
        c, "setSeparatorColor:", [](UITableView* self, SEL, UIColor* col) { self->setSeparatorColor(col); });
    addMethod(c, "tableHeaderView", [](UITableView* self, SEL) { return self->tableHeaderView(); });
    addMethod(c,
              "setTableHeaderView:", [](UITableView* self, SEL, UIView* v) { self->setTableHeaderView(v); });
    addMethod(c, "rowHeight", [](UITableView* self, SEL) { return self->rowHeight(); });
    addMethod(c, "setRowHeight:", [](UITableView* self, SEL, double h) { self->setRowHeight(h); });
    // Row taps: the rows' touches come up the responder chain to the table.
    addMethod(c, "touchesBegan:withEvent:", [](UITableView* self, SEL, NSSet* touches, UIEvent*) {
        // A missing or empty touch set does nothing, here and in the two handlers below.
        if (auto* t = dynamic_cast<UITouch*>(touches ? touches->anyObject() : nullptr))
            self->rowTouchBegan(t->screen_);
    });
    addMethod(c, "touchesMoved:withEvent:", [](UITableView* self, SEL, NSSet* touches, UIEvent*) {
        if (auto* t = dynamic_cast<UITouch*>(touches ? touches->anyObject() : nullptr))
            self->rowTouchMoved(t->screen_);
    });
    addMethod(c, "touchesEnded:withEvent:", [](UITableView* self, SEL, NSSet* touches, UIEvent*) {
        if (auto* t = dynamic_cast<UITouch*>(touches ? touches->anyObject() : nullptr))
            self->rowTouchEnded(t->screen_);
    });
    // A cancelled touch must not end as a tap on the row where it began.
    addMethod(c, "touchesCancelled:withEvent:", [](UITableView* self, SEL, NSSet*, UIEvent*) {
        self->rowTouchCancelled();
    });
}
