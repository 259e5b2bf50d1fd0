/*
 * Builds an alert as a view and shows it in one window shared by the alerts. Showing lays the box
 * out afresh, puts the alert in a static list that keeps it alive and unhides the window;
 * dismissing undoes this and hides the window once the list is empty. A tap travels from the
 * button's tag to clickButtonAtIndex, which tells the delegate and then dismisses. A button's
 * index is its place in buttons_, and titles, views, tags and delegate messages share it.
 */
#include "platform/uikit/UIAlertView.h"

#include <algorithm>

#include "platform/uikit/Messaging.h"
#include "platform/uikit/UIScreen.h"

namespace {

constexpr double kPadding = 16;

// The alerts on screen, newest last: shown, an alert is held by the system.
std::vector<Strong<UIAlertView>>& shownAlerts() {
    static auto* v = new std::vector<Strong<UIAlertView>>();
    return *v;
}

// The text wraps at the given width and only the height of the measured size is used, so the label
// keeps its full width and the text centres in it. The y of 0 is provisional; build() sets the
// real one.
UILabel* centredLabel(NSString* text, UIFont* font, double width) {
    auto* l = new UILabel(CGRectZero);
    l->setText(text);
    l->setFont(font);
    l->setTextAlignment(NSTextAlignmentCenter);
    l->setNumberOfLines(0);
    CGSize s = l->sizeThatFits({width, 0});
    l->setFrame({{kPadding, 0}, {width, text ? s.height : 0}});
    return l;
}

UIView* hairline(CGRect f) {
    auto* v = new UIView(f);
    v->setBackgroundColor(UIColor::colorWithWhite(0.75, 1));
    // Touches pass through the line to the button it lies on.
    v->setUserInteractionEnabled(false);
    return v;
}

}  // namespace

UIAlertView::UIAlertView(NSString* title, NSString* message, id delegate, NSString* cancelButtonTitle,
                         const std::vector<NSString*>& otherButtonTitles)
    : title_(title), message_(message), delegate_(delegate) {
    // Added before the others, so the cancel button gets index 0; without a cancel title cancel_
    // stays -1 and matches no button.
    if (cancelButtonTitle) cancel_ = addButtonWithTitle(cancelButtonTitle);
    for (NSString* t : otherButtonTitles) addButtonWithTitle(t);
}

long UIAlertView::addButtonWithTitle(NSString* title) {
    // A nil title is stored as an empty string, so the button still takes up an index.
    buttons_.emplace_back(title ? title : NSSTR(""));
    return long(buttons_.size()) - 1;
}

NSString* UIAlertView::buttonTitleAtIndex(long index) const {
    return index >= 0 && size_t(index) < buttons_.size() ? buttons_[size_t(index)].get() : nullptr;
}

// The views are made by build(), so before the first show every index gives null, even one that
// has a title.
UIButton* UIAlertView::buttonAtIndex(long index) const {
    return index >= 0 && size_t(index) < buttonViews_.size() ? buttonViews_[size_t(index)].get() : nullptr;
}

UIWindow* UIAlertView::alertWindow() {
    // Made at the first call and kept from then on; its black background at 0.4 alpha does the
    // dimming.
    static UIWindow* w = [] {
        auto* win = new UIWindow(UIScreen::mainScreen()->bounds());
        win->setWindowLevel(UIWindowLevelAlert);
        win->setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
        return win;
    }();
    return w;
}

void UIAlertView::build() {
    // Iterates over a copy of the list, since removing a view changes subviews().
    for (UIView* v : std::vector<UIView*>(subviews())) v->removeFromSuperview();
    buttonViews_.clear();
    CGRect screen = UIScreen::mainScreen()->bounds();
    setFrame(screen);
    double inner = kWidth - 2 * kPadding;
    box_ = objc::adopt(new UIView(CGRectZero));
    box_->setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
    box_->layer()->setCornerRadius(7);
    box_->setClipsToBounds(true);
    // y runs down the box: 20 at the top, then each text's height plus 4, then 16 before the
    // buttons. A title 20 high and a message 32 high put the buttons at 20 + 24 + 36 + 16 = 96. A
    // missing text takes no room.
    double y = 20;
    for (auto [text, font] : {std::pair{title_.get(), UIFont::boldSystemFontOfSize(17)},
                              std::pair{message_.get(), UIFont::systemFontOfSize(13)}}) {
        if (!text) continue;
        UILabel* l = centredLabel(text, font, inner);
        l->setFrame({{kPadding, y}, l->frame().size});
        box_->addSubview(l);
        y += l->frame().size.height + 4;
    }
    y += 16;
    // Two buttons side by side, the cancel one on the left; more in a column.
    const size_t n = buttons_.size();
    const bool row = n == 2;
    std::vector<long> order;
    for (long i = 0; i < long(n); ++i) order.push_back(i);
    for (size_t k = 0; k < n; ++k) {
        long i = order[k];
        // With two buttons the second starts at x = 1 * 270 / 2 = 135. In a column the third
        // starts at y + 88.
        CGRect f = row ? CGRect{{k * kWidth / 2, y}, {kWidth / 2, kButtonHeight}}
                       : CGRect{{0, y + k * kButtonHeight}, {kWidth, kButtonHeight}};
        box_->addSubview(hairline({f.origin, {f.size.width, 0.5}}));
        auto b = objc::adopt(new UIButton(f));
        b->setTitle(buttons_[size_t(i)], UIControlStateNormal);
        b->titleLabel()->setTextColor(b->tintColor());
        // The cancel title is bold only when there is another button to tell it from.
        b->titleLabel()->setFont(i == cancel_ && n > 1 ? UIFont::boldSystemFontOfSize(17)
                                                       : UIFont::systemFontOfSize(17));
        // The tag carries the index that _buttonTapped: reads back; the selector below must match
        // the one registered in objcMethods.
        b->setTag(i);
        b->addTarget(this, "_buttonTapped:", UIControlEventTouchUpInside);
        box_->addSubview(b);
        // Added after both buttons, so that it lies on top of the edge where they meet.
        if (row && k == 1) box_->addSubview(hairline({{kWidth / 2, y}, {0.5, kButtonHeight}}));
        buttonViews_.push_back(b);
    }
    // A row counts one button height and a column one for each button; the box is then centred, so
    // on a screen 320 wide it starts at x = 25.
    double h = y + (row ? kButtonHeight : kButtonHeight * double(n));
    box_->setFrame({{(screen.size.width - kWidth) / 2, (screen.size.height - h) / 2}, {kWidth, h}});
    addSubview(box_);
}

void UIAlertView::show() {
    // A second call while the alert is up does nothing, so the list holds it once. Building on
    // each show picks up buttons added since the last one.
    if (visible_) return;
    build();
    visible_ = true;
    shownAlerts().emplace_back(this);
    UIWindow* w = alertWindow();
    w->addSubview(this);
    w->setHidden(false);
    if (uikit::answers(delegate_, "didPresentAlertView:")) msg<void>(delegate_, "didPresentAlertView:", this);
}

void UIAlertView::dismissWithClickedButtonIndex(long index, bool animated) {
    if (!visible_) return;
    Strong<UIAlertView> self = this;  // the list may hold the last reference
    // Cleared first, so a nested dismissal stops at the check above. The delegate is told last,
    // when the alert is already out of the window and the list, so its handler may show an alert
    // again.
    visible_ = false;
    removeFromSuperview();
    std::erase_if(shownAlerts(), [this](const Strong<UIAlertView>& a) { return a.get() == this; });
    // Other alerts may still be showing in the same window.
    if (shownAlerts().empty()) alertWindow()->setHidden(true);
    if (uikit::answers(delegate_, "alertView:didDismissWithButtonIndex:"))
        msg<void>(delegate_, "alertView:didDismissWithButtonIndex:", this, index);
}

void UIAlertView::clickButtonAtIndex(long index) {
    if (!visible_ || index < 0 || index >= numberOfButtons()) return;
    // The delegate's handler may dismiss the alert itself, so it is held until the end. In that
    // case the dismissal below finds it no longer visible and the delegate gets one didDismiss,
    // not two.
    Strong<UIAlertView> self = this;
    if (uikit::answers(delegate_, "alertView:clickedButtonAtIndex:"))
        msg<void>(delegate_, "alertView:clickedButtonAtIndex:", this, index);
    dismissWithClickedButtonIndex(index, true);
}

void UIAlertView::objcMethods(Class c) {
    using objc::addMethod;
    // The other buttons: one title, or a list of them (the platform's nil-ended list).
    addMethod(c, "initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:",
              [](UIAlertView* self, SEL, NSString* t, NSString* m, id d, NSString* cancel,
                 id others) -> UIAlertView* {
                  self->title_ = t, self->message_ = m, self->delegate_ = d;
                  if (cancel) self->cancel_ = self->addButtonWithTitle(cancel);
                  // For nil both casts give null and no button is added; list items that are not
                  // strings are skipped.
                  if (auto* one = dynamic_cast<NSString*>(others)) self->addButtonWithTitle(one);
                  if (auto* list = dynamic_cast<NSArray*>(others))
                      for (id o : *list)
                          if (auto* s = dynamic_cast<NSString*>(o)) self->addButtonWithTitle(s);
                  return self;
              });
    addMethod(c, "show", [](UIAlertView* self, SEL) { self->show(); });
    addMethod(c, "title", [](UIAlertView* self, SEL) { return self->title(); });
    addMethod(c, "message", [](UIAlertView* self, SEL) { return self->message(); });
    addMethod(c, "delegate", [](UIAlertView* self, SEL) { return self->delegate(); });
    addMethod(c, "setDelegate:", [](UIAlertView* self, SEL, id d) { self->setDelegate(d); });
    addMethod(c, "addButtonWithTitle:", [](UIAlertView* self, SEL, NSString* t) {
        return self->addButtonWithTitle(t);
    });
    addMethod(
        c, "buttonTitleAtIndex:", [](UIAlertView* self, SEL, long i) { return self->buttonTitleAtIndex(i); });
    addMethod(c, "numberOfButtons", [](UIAlertView* self, SEL) { return self->numberOfButtons(); });
    addMethod(c, "cancelButtonIndex", [](UIAlertView* self, SEL) { return self->cancelButtonIndex(); });
    addMethod(c, "isVisible", [](UIAlertView* self, SEL) { return self->isVisible(); });
    addMethod(c, "dismissWithClickedButtonIndex:animated:", [](UIAlertView* self, SEL, long i, bool a) {
        self->dismissWithClickedButtonIndex(i, a);
    });
    addMethod(c, "_buttonTapped:", [](UIAlertView* self, SEL, UIButton* b) {
        // A nil sender becomes -1, which clickButtonAtIndex ignores.
        self->clickButtonAtIndex(b ? b->tag() : -1);
    });
}
