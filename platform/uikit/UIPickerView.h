#pragma once

#include <vector>

#include "platform/uikit/UIControls.h"
#include "platform/uikit/UIGestureRecognizer.h"

// A picker of one or more wheels ("components"). Counts and titles come from its data
// source and delegate by selector (numberOfComponentsInPickerView:,
// pickerView:numberOfRowsInComponent:, pickerView:titleForRow:forComponent:); the
// selected row of each wheel is drawn in the middle band, its neighbours above and below.
// A vertical drag turns the wheel under the finger; when it comes to rest on a row,
// pickerView:didSelectRow:inComponent: is sent. A tap on a row turns the wheel to it.
class UIPickerView : public UIView {
    OBJC_CLASS(UIPickerView, UIView)
public:
    UIPickerView() : UIPickerView(CGRectZero) {}
    explicit UIPickerView(CGRect f);
    static constexpr double kRowHeight = 32, kSettleDuration = 0.2, kDefaultHeight = 216;

    id dataSource() const { return dataSource_; }
    void setDataSource(id d);
    id delegate() const { return delegate_; }
    void setDelegate(id d);
    void reloadAllComponents();
    long numberOfComponents();
    long numberOfRowsInComponent(long component);
    long selectedRowInComponent(long component);
    void selectRow(long row, long component, bool animated);  // sends nothing
    UILabel* labelForRow(long row, long component);           // nil when not shown
    void layoutSubviews() override;
    // Asks its sources and lays its rows out if it has not yet (before it is drawn).
    void layoutIfNeeded() { ensureLoaded(); }

    // Driven by its recognisers.
    void dragged(long state, CGPoint start, double dy);
    void tapped(CGPoint p);

private:
    struct Wheel {
        long rows = 0, selected = 0;
        double offset = 0;  // rows turned past the selected one while dragging
        std::vector<Strong<UILabel>> labels;
    };
    void ensureLoaded();
    void settle(long component, long row);
    long componentAt(double x);
    Weak<NSObject> dataSource_, delegate_;
    std::vector<Wheel> wheels_;
    bool loaded_ = false;
    long dragging_ = -1;
    Strong<UIView> bandTop_, bandBottom_;
    Strong<UIGestureRecognizer> pan_, tap_;
};
