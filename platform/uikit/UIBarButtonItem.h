#pragma once

#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIView.h"

enum UIBarButtonItemStyle : long {
    UIBarButtonItemStylePlain = 0,
    UIBarButtonItemStyleBordered = 1,
    UIBarButtonItemStyleDone = 2,
};

// A button of a navigation bar: a title or an image, drawn in its tint colour (its own,
// else the bar's); a template image is drawn in the tint, a pattern tint included. A tap
// sends its action to its target, with the item as the sender.
class UIBarButtonItem : public NSObject {
    OBJC_CLASS(UIBarButtonItem, NSObject)
public:
    UIBarButtonItem() = default;
    static UIBarButtonItem* initWithTitle(NSString* title, long style, id target, SEL action);
    static UIBarButtonItem* initWithImage(UIImage* image, long style, id target, SEL action);

    NSString* title() const { return title_; }
    void setTitle(NSString* t);
    UIImage* image() const { return image_; }
    void setImage(UIImage* i);
    long style() const { return style_; }
    void setStyle(long s);
    id target() const { return target_; }
    void setTarget(id t) { target_ = t; }
    SEL action() const { return action_; }
    void setAction(SEL a) { action_ = a; }
    UIColor* tintColor() const { return tint_; }
    void setTintColor(UIColor* c);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    // What a screen reader says for the bar's button; without one, its title or image name.
    NSString* accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(NSString* s);

    void fire();  // what a tap does
    // Whoever shows the item (a navigation bar) is told when it changes.
    void setChangeHandler(std::function<void()> h) { changed_ = std::move(h); }

private:
    void changed() const {
        if (changed_) changed_();
    }
    Strong<NSString> title_;
    Strong<UIImage> image_;
    long style_ = UIBarButtonItemStylePlain;
    Weak<NSObject> target_;
    SEL action_ = nullptr;
    Strong<UIColor> tint_;
    bool enabled_ = true;
    Strong<NSString> accessibilityLabel_;
    std::function<void()> changed_;
};
