/*
 * Lays out the target-action controls and the plain views they are built from. UIControl keeps the
 * list of targets and the enabled and highlighted flags, and UIButton and UITextField send their
 * events through it. UIImageView and UILabel take no touches by default, so a button can lay them
 * over itself and still receive the press. The keyboard functions at the end take no field, as
 * they find it through the first responder.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIView.h"

class UIFont;
// Needed ahead of its definition because UIButton comes first and holds one.
class UILabel;

// Bits of a mask, so one registration can cover several events. An entry fires when its mask
// shares at least one bit with the mask being sent.
enum UIControlEvents : unsigned long {
    UIControlEventTouchDown = 1 << 0,
    UIControlEventTouchDownRepeat = 1 << 1,
    UIControlEventTouchUpInside = 1 << 6,
    UIControlEventTouchUpOutside = 1 << 7,
    UIControlEventTouchCancel = 1 << 8,
    UIControlEventValueChanged = 1 << 12,
    UIControlEventEditingDidBegin = 1 << 16,
    UIControlEventEditingChanged = 1 << 17,
    UIControlEventEditingDidEnd = 1 << 18,
};
// Keys for a button's images and titles. Normal is 0 and has no bit to test with &, so states are
// compared for equality.
enum UIControlState : unsigned long {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1,
    UIControlStateSelected = 4
};
enum NSTextAlignment : long { NSTextAlignmentLeft = 0, NSTextAlignmentCenter = 1, NSTextAlignmentRight = 2 };

// Target-action controls: actions are sent through the runtime ("sel" or "sel:" with the
// control as the argument).
class UIControl : public UIView {
    OBJC_CLASS(UIControl, UIView)
public:
    UIControl() = default;
    explicit UIControl(CGRect f) : UIView(f) {}
    void addTarget(id target, SEL action, unsigned long events);
    // Registers the name as a selector first, so C++ callers can pass a plain string such as
    // "tap:".
    void addTarget(id target, const char* action, unsigned long events) {
        addTarget(target, sel_registerName(action), events);
    }
    void removeTarget(id target, SEL action, unsigned long events);
    void sendActionsForControlEvents(unsigned long events);
    bool isEnabled() const { return enabled_; }
    // Only stores the flag; the touch handlers look at it when a touch arrives.
    void setEnabled(bool e) { enabled_ = e; }
    bool isHighlighted() const { return highlighted_; }
    // Virtual because a button has to change its content along with the flag.
    virtual void setHighlighted(bool h) { highlighted_ = h; }

protected:
    struct Action {
        // A target often owns the control, directly or through a view, and a strong reference back
        // would keep both alive for good.
        Weak<NSObject> target;
        SEL action;
        unsigned long events;
    };  // targets are not held
    std::vector<Action> actions_;
    bool enabled_ = true, highlighted_ = false;
};

class UIImageView : public UIView {
    OBJC_CLASS(UIImageView, UIView)
public:
    UIImageView() { userInteraction_ = false; }
    explicit UIImageView(CGRect f) : UIView(f) { userInteraction_ = false; }
    explicit UIImageView(UIImage* image);
    // Returns the plain result of new, not autoreleased, so the caller takes over the object. The
    // same holds for initWithFrame in UILabel and UITextField.
    static UIImageView* initWithFrame(CGRect f) { return new UIImageView(f); }
    UIImage* image() const { return image_; }
    // Leaves the frame alone; only the image constructor and initWithImage: size the view to its
    // picture.
    void setImage(UIImage* i) { image_ = i; }
    CGSize sizeThatFits(CGSize s) const override;

private:
    Strong<UIImage> image_;
};

// Content exists twice: the lists hold what was set for each state, and the subviews show the pick
// for the current one. Changes must go through setImage and setTitle, because updateContent
// overwrites an image or text set directly on a subview.
class UIButton : public UIControl {
    OBJC_CLASS(UIButton, UIControl)
public:
    UIButton() = default;
    explicit UIButton(CGRect f) : UIControl(f) {}
    static UIButton* buttonWithType(long type);
    void setImage(UIImage* image, unsigned long state);
    UIImage* imageForState(unsigned long state) const;
    UIImage* currentImage() const { return imageForState(UIControlStateNormal); }
    void setTitle(NSString* title, unsigned long state);
    NSString* titleForState(unsigned long state) const;
    UIImageView* imageView() const;  // shows the current image, centred
    UILabel* titleLabel() const;     // shows the current title
    void layoutSubviews() override;
    void setHighlighted(bool h) override;  // shows the highlighted image, if any

private:
    // Const because the const getters call it; it alters the subviews and not the button's own
    // members.
    void updateContent() const;
    mutable Strong<UILabel> titleLabel_;
    // Pairs of state and image with at most one entry per state, which setImage ensures. The
    // titles follow the same rule.
    std::vector<std::pair<unsigned long, Strong<UIImage>>> images_;
    std::vector<std::pair<unsigned long, Strong<NSString>>> titles_;
    mutable Strong<UIImageView> imageView_;
};

class UILabel : public UIView {
    OBJC_CLASS(UILabel, UIView)
public:
    UILabel() { userInteraction_ = false; }
    explicit UILabel(CGRect f) : UIView(f) { userInteraction_ = false; }
    static UILabel* initWithFrame(CGRect f) { return new UILabel(f); }
    NSString* text() const { return text_; }
    void setText(NSString* t) { text_ = t; }
    UIFont* font() const;
    void setFont(UIFont* f) { font_ = f; }
    UIColor* textColor() const;
    void setTextColor(UIColor* c) { textColor_ = c; }
    long textAlignment() const { return alignment_; }
    void setTextAlignment(long a) { alignment_ = a; }
    long numberOfLines() const { return lines_; }
    // With 1, the default, sizeThatFits ignores the proposed width; any other value lets it use a
    // positive one.
    void setNumberOfLines(long n) { lines_ = n; }
    CGSize sizeThatFits(CGSize s) const override;  // real text measurement

private:
    Strong<NSString> text_;
    // Null in font_ or textColor_ means the shared default, which the getters put in.
    Strong<UIFont> font_;
    Strong<UIColor> textColor_;
    long alignment_ = NSTextAlignmentLeft, lines_ = 1;
};

// Tested against the editing state in placeLeftView. Never matches none of the tests there, so the
// view stays hidden.
enum UITextFieldViewMode : long {
    UITextFieldViewModeNever = 0,
    UITextFieldViewModeWhileEditing = 1,
    UITextFieldViewModeUnlessEditing = 2,
    UITextFieldViewModeAlways = 3,
};

// A one-line text field. Its delegate is asked by selector: textFieldDidBeginEditing:,
// textFieldDidEndEditing:, textFieldShouldReturn:. Every text change sends the
// editing-changed actions.
class UITextField : public UIControl {
    OBJC_CLASS(UITextField, UIControl)
public:
    UITextField() = default;
    explicit UITextField(CGRect f) : UIControl(f) {}
    static UITextField* initWithFrame(CGRect f) { return new UITextField(f); }
    NSString* text() const { return text_; }
    void setText(NSString* t) { text_ = t; }  // no action, as on the platform
    UIColor* textColor() const { return textColor_; }
    void setTextColor(UIColor* c) { textColor_ = c; }
    UIFont* font() const;
    void setFont(UIFont* f) { font_ = f; }
    NSString* placeholder() const;
    void setPlaceholder(NSString* p);
    NSAttributedString* attributedPlaceholder() const { return placeholder_; }
    void setAttributedPlaceholder(NSAttributedString* p) { placeholder_ = p; }
    UIView* leftView() const { return leftView_; }
    void setLeftView(UIView* v);
    long leftViewMode() const { return leftViewMode_; }
    // The mode decides whether the left view is visible, so the change is applied at once.
    void setLeftViewMode(long m) {
        leftViewMode_ = m;
        placeLeftView();
    }
    id delegate() const { return delegate_; }
    void setDelegate(id d) { delegate_ = d; }

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;  // then textFieldDidBeginEditing:
    bool resignFirstResponder() override;  // then textFieldDidEndEditing:
    // Editing has no flag of its own, so it cannot disagree with the first-responder status.
    bool isEditing() const { return isFirstResponder(); }

    // The keyboard: typing inserts at the end, backspace deletes the last character,
    // return asks textFieldShouldReturn:.
    void insertText(const std::string& utf8);
    void deleteBackward();
    void returnKey();
    void layoutSubviews() override { placeLeftView(); }

private:
    void changeText(std::string text);
    void placeLeftView();
    Strong<NSString> text_;
    Strong<UIColor> textColor_;
    Strong<UIFont> font_;
    Strong<NSAttributedString> placeholder_;
    Strong<UIView> leftView_;
    // A left view therefore stays hidden until a mode is set.
    long leftViewMode_ = UITextFieldViewModeNever;
    // Weak, as the delegate is commonly the owner of the field. Once it is gone, the field behaves
    // as if it had none.
    Weak<NSObject> delegate_;
};

// The on-screen keyboard: it types into the first responder when that is a text field.
namespace uikit {
bool keyboardType(const std::string& utf8);  // NO when no text field is editing
bool keyboardBackspace();
bool keyboardReturn();
}  // namespace uikit
