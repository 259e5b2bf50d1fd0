/*
 * Builds a wheel picker from plain labels: every row of a wheel has its own label, and
 * layoutSubviews places each by its distance from the selected row plus the current drag offset.
 * Counts and titles are fetched lazily; a new data source or delegate only marks the wheels stale,
 * and the next query reloads them. Touches come in through the pan and tap recognisers, whose
 * selectors lead to dragged and tapped. Both end in settle, which selects the row and tells the
 * delegate after the animation, while selectRow on its own tells nobody.
 */
#include "platform/uikit/UIPickerView.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/Messaging.h"
#include "platform/uikit/UIGestureRecognizer.h"

namespace {

// A pan that begins only on a mostly vertical first move, so that a sideways swipe goes
// on to the page around the picker.
class PickerPanGestureRecognizer : public UIPanGestureRecognizer {
    OBJC_CLASS(PickerPanGestureRecognizer, UIPanGestureRecognizer)
public:
    PickerPanGestureRecognizer() { cancelsTouches_ = false; }
    void touchesBegan(UITouch* t, UIEvent* e) override {
        // Kept for the direction test in touchesMoved, which measures from the point of first
        // contact.
        down_ = t->screen_;
        UIPanGestureRecognizer::touchesBegan(t, e);
    }
    void touchesMoved(UITouch* t, UIEvent* e) override {
        // The direction is judged only while the gesture is still possible, so a pan that has
        // begun may stray sideways. A first move of (6, 4) fails because 4 < 6; an even (4, 4) is
        // passed on.
        if (state_ == UIGestureRecognizerStatePossible &&
            std::fabs(t->screen_.y - down_.y) < std::fabs(t->screen_.x - down_.x)) {
            state_ = UIGestureRecognizerStateFailed;
            return;
        }
        UIPanGestureRecognizer::touchesMoved(t, e);
    }
    CGPoint down_;
};
void PickerPanGestureRecognizer::objcMethods(Class) {}

}  // namespace

// A height of zero or less is replaced by kDefaultHeight; the width is taken as given.
UIPickerView::UIPickerView(CGRect f)
    : UIView({f.origin, {f.size.width, f.size.height > 0 ? f.size.height : kDefaultHeight}}) {
    setClipsToBounds(true);
    pan_ = objc::adopt(new PickerPanGestureRecognizer());
    pan_->addTarget(this, sel_registerName("_pan:"));
    addGestureRecognizer(pan_);
    tap_ = objc::adopt(new UITapGestureRecognizer(this, "_tap:"));
    addGestureRecognizer(tap_);
    // The two hairlines that mark the middle row. They start empty because their frames depend on
    // the picker's size and are set in layoutSubviews.
    for (Strong<UIView>* band : {&bandTop_, &bandBottom_}) {
        *band = objc::adopt(new UIView(CGRectZero));
        (*band)->setBackgroundColor(UIColor::colorWithWhite(0.8, 1));
        (*band)->setUserInteractionEnabled(false);
        addSubview(*band);
    }
}

// Only marks the wheels stale: the old ones stay in place until a method that calls ensureLoaded
// runs.
void UIPickerView::setDataSource(id d) { dataSource_ = d, loaded_ = false; }
void UIPickerView::setDelegate(id d) { delegate_ = d, loaded_ = false; }

// Rebuilds every wheel from the data source and delegate. Selections are carried over by wheel
// index and clamped to the new count, so row 7 of a wheel that now has 5 rows becomes row 4.
void UIPickerView::reloadAllComponents() {
    std::vector<long> kept;
    for (auto& w : wheels_) kept.push_back(w.selected);
    // The labels are also subviews, so dropping the wheels alone would leave them on screen.
    for (auto& w : wheels_)
        for (auto& l : w.labels) l->removeFromSuperview();
    wheels_.clear();
    id ds = dataSource_;
    long n = uikit::answers(ds, "numberOfComponentsInPickerView:")
                 ? msg<long>(ds, "numberOfComponentsInPickerView:", this)
                 : 0;
    for (long c = 0; c < std::max(0L, n); ++c) {
        Wheel w;
        w.rows = uikit::answers(ds, "pickerView:numberOfRowsInComponent:")
                     ? std::max(0L, msg<long>(ds, "pickerView:numberOfRowsInComponent:", this, c))
                     : 0;
        // A wheel that did not exist before starts at row 0. The inner max keeps the clamp's
        // bounds in order when the wheel has no rows.
        w.selected = size_t(c) < kept.size() ? std::clamp(kept[size_t(c)], 0L, std::max(0L, w.rows - 1)) : 0;
        id del = delegate_;
        bool titles = uikit::answers(del, "pickerView:titleForRow:forComponent:");
        for (long r = 0; r < w.rows; ++r) {
            auto l = objc::adopt(new UILabel(CGRectZero));
            l->setTextAlignment(NSTextAlignmentCenter);
            if (titles) l->setText(msg<NSString*>(del, "pickerView:titleForRow:forComponent:", this, r, c));
            addSubview(l);
            w.labels.push_back(l);
        }
        wheels_.push_back(std::move(w));
    }
    // Must be set before the layout, which stops after the bands while this is false.
    loaded_ = true;
    layoutSubviews();
}

void UIPickerView::ensureLoaded() {
    if (!loaded_) reloadAllComponents();
}

long UIPickerView::numberOfComponents() {
    ensureLoaded();
    return long(wheels_.size());
}

long UIPickerView::numberOfRowsInComponent(long c) {
    ensureLoaded();
    return c >= 0 && c < long(wheels_.size()) ? wheels_[size_t(c)].rows : 0;
}

// Gives -1 for a wheel that does not exist and for one without rows.
long UIPickerView::selectedRowInComponent(long c) {
    ensureLoaded();
    return c >= 0 && c < long(wheels_.size()) && wheels_[size_t(c)].rows ? wheels_[size_t(c)].selected : -1;
}

UILabel* UIPickerView::labelForRow(long row, long c) {
    ensureLoaded();
    if (c < 0 || c >= long(wheels_.size()) || row < 0 || row >= wheels_[size_t(c)].rows) return nullptr;
    UILabel* l = wheels_[size_t(c)].labels[size_t(row)];
    return l->isHidden() ? nullptr : l;
}

// With a height of 216 the middle is 108, so the selected row's top is 108 - 16 = 92 and the next
// row's is 124. A drag offset of 0.25 moves both up by 8. Rows wholly outside the bounds are
// hidden, which labelForRow relies on.
void UIPickerView::layoutSubviews() {
    CGSize b = frame_.size;
    double mid = b.height / 2;
    bandTop_->setFrame({{0, mid - kRowHeight / 2}, {b.width, 0.5}});
    bandBottom_->setFrame({{0, mid + kRowHeight / 2}, {b.width, 0.5}});
    if (!loaded_ || wheels_.empty()) return;
    double cw = b.width / double(wheels_.size());
    for (size_t c = 0; c < wheels_.size(); ++c) {
        const Wheel& w = wheels_[c];
        for (long r = 0; r < w.rows; ++r) {
            UILabel* l = w.labels[size_t(r)];
            double at = double(r - w.selected) - w.offset;  // rows from the middle
            double y = mid + at * kRowHeight - kRowHeight / 2;
            bool shown = y + kRowHeight > 0 && y < b.height;
            l->setHidden(!shown);
            if (!shown) continue;
            // Decided by position and not by selection, so the large black style passes from row
            // to row during a drag.
            bool centre = std::fabs(at) < 0.5;
            l->setFont(UIFont::systemFontOfSize(centre ? 23 : 20));
            l->setTextColor(centre ? UIColor::blackColor() : UIColor::colorWithWhite(0.6, 1));
            l->setFrame({{double(c) * cw, y}, {cw, kRowHeight}});
        }
    }
}

void UIPickerView::selectRow(long row, long c, bool animated) {
    ensureLoaded();
    if (c < 0 || c >= long(wheels_.size()) || wheels_[size_t(c)].rows == 0) return;
    Wheel& w = wheels_[size_t(c)];
    w.selected = std::clamp(row, 0L, w.rows - 1);
    // Ends any turn left over from a drag, so the chosen row lands exactly in the middle.
    w.offset = 0;
    if (animated)
        UIView::animateWithDuration(kSettleDuration, [this] { layoutSubviews(); });
    else
        layoutSubviews();
}

long UIPickerView::componentAt(double x) {
    ensureLoaded();
    if (wheels_.empty() || frame_.size.width <= 0) return -1;
    // With three wheels across 300 points, x = 150 gives wheel 1. The clamp puts x = 320 in the
    // last wheel and a negative x in the first.
    return std::clamp(long(x / (frame_.size.width / double(wheels_.size()))), 0L, long(wheels_.size()) - 1);
}

// Turns the wheel to the row, then tells the delegate. The second animation is empty and serves
// only for its completion, which comes after the same duration as the turn. The picker is held
// weakly because it may be gone by then, and the delegate is read at that moment, not now.
void UIPickerView::settle(long c, long row) {
    selectRow(row, c, true);
    Weak<UIPickerView> self = this;
    UIView::animateWithDuration(
        kSettleDuration, [] {},
        [self, c, row](bool) {
            if (!self) return;
            id del = self->delegate_;
            if (uikit::answers(del, "pickerView:didSelectRow:inComponent:"))
                msg<void>(del, "pickerView:didSelectRow:inComponent:", self.get(), row, c);
        });
}

void UIPickerView::dragged(long state, CGPoint start, double dy) {
    // The wheel is fixed when the drag begins, so a finger that wanders over a neighbour keeps
    // turning the first one.
    if (state == UIGestureRecognizerStateBegan) dragging_ = componentAt(start.x);
    if (dragging_ < 0 || size_t(dragging_) >= wheels_.size()) return;
    Wheel& w = wheels_[size_t(dragging_)];
    // Turning past either end is held back at a third of the finger's way.
    double want = -dy / kRowHeight, lo = -double(w.selected), hi = double(w.rows - 1 - w.selected);
    // With row 3 selected, a drag 48 points up gives an offset of 1.5 rows. With row 0 selected,
    // 96 points down asks for -3 rows but shows only -1.
    w.offset = want < lo ? lo + (want - lo) / 3 : want > hi ? hi + (want - hi) / 3 : want;
    if (state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateChanged) {
        layoutSubviews();
        return;
    }
    // Any state other than began or changed ends the drag here. The offset is rounded to the
    // nearest row, and the clamp brings a wheel pulled past its end back to the last row there.
    long row = std::clamp(w.selected + long(std::lround(w.offset)), 0L, std::max(0L, w.rows - 1));
    long c = dragging_;
    dragging_ = -1;
    if (w.rows) settle(c, row);
}

void UIPickerView::tapped(CGPoint p) {
    long c = componentAt(p.x);
    if (c < 0 || wheels_[size_t(c)].rows == 0) return;
    Wheel& w = wheels_[size_t(c)];
    // Floor is needed above the middle row. At height 216 that row spans 92 to 124: a tap at 130
    // gives 1, and one at 80 gives floor(-12 / 32) = -1, where truncation would give 0.
    long rowsFromMiddle = long(std::floor((p.y - (frame_.size.height / 2 - kRowHeight / 2)) / kRowHeight));
    long row = w.selected + rowsFromMiddle;
    // A tap on the blank space past either end is ignored, not clamped to the nearest row.
    if (row >= 0 && row < w.rows) settle(c, row);
}

void UIPickerView::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(c, "dataSource", [](UIPickerView* self, SEL) { return self->dataSource(); });
    addMethod(c, "setDataSource:", [](UIPickerView* self, SEL, id d) { self->setDataSource(d); });
    addMethod(c, "delegate", [](UIPickerView* self, SEL) { return self->delegate(); });
    addMethod(c, "setDelegate:", [](UIPickerView* self, SEL, id d) { self->setDelegate(d); });
    addMethod(c, "reloadAllComponents", [](UIPickerView* self, SEL) { self->reloadAllComponents(); });
    addMethod(c, "numberOfComponents", [](UIPickerView* self, SEL) { return self->numberOfComponents(); });
    addMethod(c, "numberOfRowsInComponent:", [](UIPickerView* self, SEL, long k) {
        return self->numberOfRowsInComponent(k);
    });
    addMethod(c, "selectedRowInComponent:", [](UIPickerView* self, SEL, long k) {
        return self->selectedRowInComponent(k);
    });
    addMethod(c, "selectRow:inComponent:animated:", [](UIPickerView* self, SEL, long r, long k, bool a) {
        self->selectRow(r, k, a);
    });
    addMethod(c, "_pan:", [](UIPickerView* self, SEL, UIPanGestureRecognizer* g) {
        // The first location picks the wheel, and only the vertical part of the translation turns
        // it.
        CGPoint first = static_cast<NSValue*>(g->valueForKey("_firstScreenLocation"))->CGPointValue();
        self->dragged(g->state(), self->convertPointFromView(first, nullptr), g->translationInView(self).y);
    });
    addMethod(c, "_tap:", [](UIPickerView* self, SEL, UIGestureRecognizer* g) {
        if (g->state() == UIGestureRecognizerStateEnded) self->tapped(g->locationInView(self));
    });
}
