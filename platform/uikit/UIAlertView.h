#pragma once

#include <vector>

#include "platform/uikit/UIControls.h"

// An alert: a title, a message and buttons by index (the cancel button first, then the
// others in order). `show` draws it above every window, over a dimmed screen; a tap on a
// button sends alertView:clickedButtonAtIndex: to the delegate and closes the alert
// (then alertView:didDismissWithButtonIndex:).
class UIAlertView : public UIView {
    OBJC_CLASS(UIAlertView, UIView)
public:
    UIAlertView() = default;
    UIAlertView(NSString* title, NSString* message, id delegate, NSString* cancelButtonTitle,
                const std::vector<NSString*>& otherButtonTitles);
    static constexpr double kWidth = 270, kButtonHeight = 44;

    NSString* title() const { return title_; }
    NSString* message() const { return message_; }
    id delegate() const { return delegate_; }
    void setDelegate(id d) { delegate_ = d; }
    long addButtonWithTitle(NSString* title);
    NSString* buttonTitleAtIndex(long index) const;
    long numberOfButtons() const { return long(buttons_.size()); }
    long cancelButtonIndex() const { return cancel_; }
    bool isVisible() const { return visible_; }

    void show();
    void dismissWithClickedButtonIndex(long index, bool animated);
    void clickButtonAtIndex(long index);  // what a tap on the button does
    UIButton* buttonAtIndex(long index) const;
    static UIWindow* alertWindow();  // the window the alerts show in, at the alert level

private:
    void build();
    Strong<NSString> title_, message_;
    Weak<NSObject> delegate_;
    std::vector<Strong<NSString>> buttons_;
    std::vector<Strong<UIButton>> buttonViews_;
    Strong<UIView> box_;
    long cancel_ = -1;
    bool visible_ = false;
};
