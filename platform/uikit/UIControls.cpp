/*
 * Turns touches and keyboard input into control events, and keeps the contents of buttons, labels,
 * image views and text fields up to date. Touches arrive through the selectors registered in the
 * objcMethods functions; the handlers translate them to event bits, and
 * sendActionsForControlEvents passes those to the matching targets through the runtime. A button
 * stores images and titles by state and copies the fitting ones into subviews made on first use. A
 * text field asks its delegate before an edit, stores the new text and then announces it. The
 * keyboard functions at the end act on whichever text field is first responder.
 */
#include "platform/uikit/UIControls.h"

#include <algorithm>

#include "platform/uikit/Text.h"
#include "platform/uikit/UIGestureRecognizer.h"

namespace {

// Picks one touch out of the set, which is enough for a device with a single finger. Gives null
// when the set is null or the object is no UITouch.
UITouch* touchOf(NSSet* touches) { return dynamic_cast<UITouch*>(touches ? touches->anyObject() : nullptr); }

// A null touch belongs to nobody, so a handler may use t freely once this check has passed.
bool ownTouch(UIControl* c, UITouch* t) { return t && t->view() == c; }

// Sends a target-action message: "sel" without arguments, "sel:" with the sender,
// "sel:forEvent:" with the sender and no event.
void sendAction(id target, SEL action, id sender) {
    // An entry's target is weak and may have gone since it was added; the message is then dropped.
    // A null action has no name to count colons in.
    if (!target || !action) return;
    const std::string& name = action->name;
    // Each colon in a selector stands for one argument: "tap" has 0, "tap:" has 1 and
    // "tap:forEvent:" has 2. The call must pass that number, because the receiving method reads
    // its arguments by its own signature.
    long colons = std::count(name.begin(), name.end(), ':');
    if (colons == 0)
        msg<void>(target, action);
    else if (colons == 1)
        msg<void>(target, action, sender);
    else
        msg<void>(target, action, sender, static_cast<UIEvent*>(nullptr));
}

}  // namespace

namespace uikit::detail {
// Makes sendAction reachable from outside this unnamed namespace, so gesture recognisers deliver
// their actions by the same colon rule.
void sendTargetAction(id target, SEL action, id sender) { sendAction(target, action, sender); }
}  // namespace uikit::detail

// ---- controls -----------------------------------------------------------------

void UIControl::addTarget(id target, SEL action, unsigned long events) {
    // An entry without events could never match a send, so none is stored.
    if (!action || !events) return;
    for (auto& a : actions_) {
        // A target and action pair has one entry, and adding it again only widens the mask.
        // TouchDown (1) followed by TouchUpInside (64) leaves a single entry with mask 65, so one
        // send calls the action once even if it carries both bits.
        if (a.target == target && a.action == action) {
            a.events |= events;
            return;
        }
    }
    actions_.push_back({target, action, events});
}

// A null target or action matches every entry, so passing null for both takes the given events
// from all of them. Only those bits go: an entry with mask 65 that loses 64 stays registered with
// 1.
void UIControl::removeTarget(id target, SEL action, unsigned long events) {
    for (auto& a : actions_)
        if ((!target || a.target == target) && (!action || a.action == action)) a.events &= ~events;
    // Emptied entries are erased in a second pass, so the vector does not change while the loop
    // above walks it.
    std::erase_if(actions_, [](const Action& a) { return a.events == 0; });
}

void UIControl::sendActionsForControlEvents(unsigned long events) {
    // A copy: an action may add or remove targets.
    auto actions = actions_;
    // Actions run in the order they were added. Since the copy is walked, changes an action makes
    // to the list take effect from the next send.
    for (const auto& a : actions)
        if (a.events & events) sendAction(a.target, a.action, this);
}

// Makes the C++ methods callable by selector. Each lambda takes the receiver and the selector
// first, as a method implementation does, and then the message's arguments.
void UIControl::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(c, "addTarget:action:forControlEvents:",
              [](UIControl* self, SEL, id t, SEL a, unsigned long e) { self->addTarget(t, a, e); });
    addMethod(c, "removeTarget:action:forControlEvents:",
              [](UIControl* self, SEL, id t, SEL a, unsigned long e) { self->removeTarget(t, a, e); });
    addMethod(c, "sendActionsForControlEvents:", [](UIControl* self, SEL, unsigned long e) {
        self->sendActionsForControlEvents(e);
    });
    addMethod(c, "isEnabled", [](UIControl* self, SEL) { return self->isEnabled(); });
    addMethod(c, "setEnabled:", [](UIControl* self, SEL, bool e) { self->setEnabled(e); });
    addMethod(c, "isHighlighted", [](UIControl* self, SEL) { return self->isHighlighted(); });
    // The C++ call is virtual, so the message sent to a button also refreshes its picture and
    // title.
    addMethod(c, "setHighlighted:", [](UIControl* self, SEL, bool h) { self->setHighlighted(h); });
    // Controls track their own touches rather than handing them up the chain.
    // Only a touch that landed on the control itself: one on a subview that takes touches of
    // its own (a ring over a button) is that subview's, as on the platform.
    addMethod(c, "touchesBegan:withEvent:", [](UIControl* self, SEL, NSSet* touches, UIEvent*) {
        UITouch* t = touchOf(touches);
        if (!self->isEnabled() || !ownTouch(self, t)) return;
        self->setHighlighted(true);
        unsigned long ev = UIControlEventTouchDown;
        // A repeated tap sends both bits in one call, 1 | 2 = 3, so a target registered for both
        // is called once and not twice.
        if (t && t->tapCount() > 1) ev |= UIControlEventTouchDownRepeat;
        self->sendActionsForControlEvents(ev);
    });
    addMethod(c, "touchesMoved:withEvent:", [](UIControl* self, SEL, NSSet* touches, UIEvent*) {
        UITouch* t = touchOf(touches);
        if (!self->isEnabled() || !ownTouch(self, t)) return;
        // The highlight follows the finger: it goes when the finger slides off the control and
        // returns when it slides back.
        self->setHighlighted(self->pointInside(t->locationInView(self), nullptr));
    });
    addMethod(c, "touchesEnded:withEvent:", [](UIControl* self, SEL, NSSet* touches, UIEvent*) {
        UITouch* t = touchOf(touches);
        if (!self->isEnabled() || !ownTouch(self, t)) return;
        // Worked out before the highlight changes and the actions run, since either may alter the
        // control's layout.
        bool inside = self->pointInside(t->locationInView(self), nullptr);
        self->setHighlighted(false);
        self->sendActionsForControlEvents(inside ? UIControlEventTouchUpInside
                                                 : UIControlEventTouchUpOutside);
    });
    addMethod(c, "touchesCancelled:withEvent:", [](UIControl* self, SEL, NSSet* touches, UIEvent*) {
        if (!self->isEnabled() || !ownTouch(self, touchOf(touches))) return;
        // The highlight goes here too, or a press that is taken away halfway would leave the
        // control lit.
        self->setHighlighted(false);
        self->sendActionsForControlEvents(UIControlEventTouchCancel);
    });
}

// ---- image views -------------------------------------------------------------------

UIImageView::UIImageView(UIImage* image)
    : UIView(CGRect{{0, 0}, image ? image->size() : CGSize{}}), image_(image) {
    // A button relies on this: its picture is a subview, and a touch that landed on the picture
    // would fail ownTouch and not press the button.
    userInteraction_ = false;
}

// An image decides the size alone and the proposal is ignored; without one the proposal comes back
// unchanged.
CGSize UIImageView::sizeThatFits(CGSize s) const { return image_ ? image_->size() : s; }

void UIImageView::objcMethods(Class c) {
    objc::addMethod(c, "image", [](UIImageView* self, SEL) { return self->image(); });
    objc::addMethod(c, "setImage:", [](UIImageView* self, SEL, UIImage* i) { self->setImage(i); });
    // The object already exists when this message arrives, so it repeats what the image
    // constructor does. With a null image the frame stays as it was.
    objc::addMethod(c, "initWithImage:", [](UIImageView* self, SEL, UIImage* i) -> UIImageView* {
        self->setImage(i);
        if (i) self->setFrame({{0, 0}, i->size()});
        return self;
    });
    objc::addMethod(c, "contentMode", [](UIImageView* self, SEL) { return self->contentMode(); });
    objc::addMethod(c, "setContentMode:", [](UIImageView* self, SEL, long m) { self->setContentMode(m); });
}

// ---- buttons -------------------------------------------------------------------------

UIButton* UIButton::buttonWithType(long) { return objc::autoreleased(new UIButton()); }

// Keeps at most one image per state by removing the old entry first. A null image therefore just
// clears the state, which then falls back to the normal image.
void UIButton::setImage(UIImage* image, unsigned long state) {
    std::erase_if(images_, [state](const auto& p) { return p.first == state; });
    if (image) images_.emplace_back(state, image);
    // Called for its side effect of creating the image view. The refresh after it is needed when
    // the view already existed, as imageView() then does nothing more.
    imageView();
    updateContent();
}

// An exact match wins, then the normal state's image. A button with only a normal image thus shows
// it while highlighted too. Null means that neither was set.
UIImage* UIButton::imageForState(unsigned long state) const {
    for (const auto& [s, i] : images_)
        if (s == state) return i;
    for (const auto& [s, i] : images_)
        if (s == UIControlStateNormal) return i;
    return nullptr;
}

// Follows the same steps as setImage, with the label in place of the image view.
void UIButton::setTitle(NSString* title, unsigned long state) {
    std::erase_if(titles_, [state](const auto& p) { return p.first == state; });
    if (title) titles_.emplace_back(state, title);
    titleLabel();
    updateContent();
}

// Falls back to the normal title in the way imageForState does for images.
NSString* UIButton::titleForState(unsigned long state) const {
    for (const auto& [s, t] : titles_)
        if (s == state) return t;
    for (const auto& [s, t] : titles_)
        if (s == UIControlStateNormal) return t;
    return nullptr;
}

// Creates the subview on first request, which is why a const getter needs a mutable member and a
// const_cast. The member must be set before updateContent runs, because that fills only subviews
// that exist.
UIImageView* UIButton::imageView() const {
    if (!imageView_) {
        imageView_ = objc::adopt(new UIImageView(CGRectZero));
        const_cast<UIButton*>(this)->addSubview(imageView_);
        updateContent();
    }
    return imageView_;
}

// Made on first request like the image view. The alignment is set here because a label starts out
// left-aligned, while a button's title belongs in the middle.
UILabel* UIButton::titleLabel() const {
    if (!titleLabel_) {
        titleLabel_ = objc::adopt(new UILabel(CGRectZero));
        titleLabel_->setTextAlignment(NSTextAlignmentCenter);
        const_cast<UIButton*>(this)->addSubview(titleLabel_);
        updateContent();
    }
    return titleLabel_;
}

void UIButton::setHighlighted(bool h) {
    // The base class must store the flag first, since updateContent reads it to choose the state.
    UIControl::setHighlighted(h);
    updateContent();
}

// Both subviews are placed from the button's size, so each layout pass has to place them again.
void UIButton::layoutSubviews() { updateContent(); }

// Copies the image and title for the current state into the subviews. It reads the members
// directly: calling imageView() or titleLabel() here would create views nobody asked for, and
// those getters call back into this method.
void UIButton::updateContent() const {
    unsigned long state = highlighted_ ? UIControlStateHighlighted : UIControlStateNormal;
    CGSize b = frame_.size;
    if (imageView_) {
        UIImage* img = imageForState(state);
        imageView_->setImage(img);
        // A missing image counts as 0 by 0, which skips the scaling and its division by zero, and
        // leaves an empty frame at the button's centre.
        CGSize s = img ? img->size() : CGSize{};
        // Centred at its own size, shrunk to fit a smaller button.
        if (s.width > 0 && s.height > 0 && (s.width > b.width || s.height > b.height)) {
            // The smaller ratio makes both sides fit and keeps the proportions. An 80 by 40 image
            // in a 40 by 40 button gives min(0.5, 1) = 0.5, so it becomes 40 by 20 and is placed
            // at (0, 10).
            double k = std::min(b.width / s.width, b.height / s.height);
            s = {s.width * k, s.height * k};
        }
        imageView_->setFrame({{(b.width - s.width) / 2, (b.height - s.height) / 2}, s});
    }
    if (titleLabel_) {
        titleLabel_->setText(titleForState(state));
        // The label covers the whole button, and its centred alignment puts the text in the
        // middle.
        titleLabel_->setFrame({{0, 0}, b});
    }
}

void UIButton::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(c, "setImage:forState:", [](UIButton* self, SEL, UIImage* i, unsigned long s) {
        self->setImage(i, s);
    });
    addMethod(c,
              "imageForState:", [](UIButton* self, SEL, unsigned long s) { return self->imageForState(s); });
    addMethod(c, "currentImage", [](UIButton* self, SEL) { return self->currentImage(); });
    addMethod(c, "setTitle:forState:", [](UIButton* self, SEL, NSString* t, unsigned long s) {
        self->setTitle(t, s);
    });
    addMethod(c,
              "titleForState:", [](UIButton* self, SEL, unsigned long s) { return self->titleForState(s); });
    addMethod(c, "imageView", [](UIButton* self, SEL) { return self->imageView(); });
    addMethod(c, "titleLabel", [](UIButton* self, SEL) { return self->titleLabel(); });
    // This is a class method, so it is added to the metaclass, which is what object_getClass
    // returns for a class.
    addMethod(object_getClass(c),
              "buttonWithType:", [](NSObject*, SEL, long t) { return UIButton::buttonWithType(t); });
}

// ---- labels ----------------------------------------------------------------------------

UIFont* UILabel::font() const {
    // Made on the first call and shared by the labels that have no font of their own; font_ itself
    // stays null for them.
    static const Strong<UIFont> standard = UIFont::systemFontOfSize(17);
    return font_ ? font_.get() : standard.get();
}

UIColor* UILabel::textColor() const {
    // Shared in the same way as the default font.
    static const Strong<UIColor> standard = UIColor::blackColor();
    return textColor_ ? textColor_.get() : standard.get();
}

// Measures the text with the label's own font, alignment and line limit. Without text the size is
// 0 by 0, and no measuring takes place.
CGSize UILabel::sizeThatFits(CGSize s) const {
    if (!text_) return {0, 0};
    uikit::TextStyle st;
    st.font = font();
    st.alignment = alignment_;
    st.lines = lines_;
    // The proposed width counts only for a label that may have several lines. With a proposal of
    // 200, a label with lines_ 0 passes 200 on, while one with lines_ 1 passes -1.
    st.width = lines_ != 1 && s.width > 0 ? s.width : -1;
    return uikit::measureText(text_->str(), st);
}

void UILabel::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(c, "text", [](UILabel* self, SEL) { return self->text(); });
    addMethod(c, "setText:", [](UILabel* self, SEL, NSString* t) { self->setText(t); });
    addMethod(c, "font", [](UILabel* self, SEL) { return self->font(); });
    addMethod(c, "setFont:", [](UILabel* self, SEL, UIFont* f) { self->setFont(f); });
    addMethod(c, "textColor", [](UILabel* self, SEL) { return self->textColor(); });
    addMethod(c, "setTextColor:", [](UILabel* self, SEL, UIColor* col) { self->setTextColor(col); });
    addMethod(c, "textAlignment", [](UILabel* self, SEL) { return self->textAlignment(); });
    addMethod(c, "setTextAlignment:", [](UILabel* self, SEL, long a) { self->setTextAlignment(a); });
    addMethod(c, "numberOfLines", [](UILabel* self, SEL) { return self->numberOfLines(); });
    addMethod(c, "setNumberOfLines:", [](UILabel* self, SEL, long n) { self->setNumberOfLines(n); });
}

// ---- text fields -------------------------------------------------------------------------

UIFont* UITextField::font() const {
    // The same default as a label's, in a static of its own. The text colour has no such fallback,
    // so textColor() can return null.
    static const Strong<UIFont> standard = UIFont::systemFontOfSize(17);
    return font_ ? font_.get() : standard.get();
}

// The placeholder is stored only in attributed form, and the plain text is read out of it. Setting
// a plain one replaces the whole object, so earlier attributes go with it.
NSString* UITextField::placeholder() const { return placeholder_ ? placeholder_->string() : nullptr; }
void UITextField::setPlaceholder(NSString* p) {
    placeholder_ = p ? objc::adopt(new NSAttributedString(p, nullptr)) : nullptr;
}

void UITextField::setLeftView(UIView* v) {
    if (leftView_ == v) return;
    // The old view may have been moved to another parent in the meantime, and it must then stay
    // there.
    if (leftView_ && leftView_->superview() == this) leftView_->removeFromSuperview();
    leftView_ = v;
    if (v) addSubview(v);
    placeLeftView();
}

// Puts the left view at the left edge at its own size, centred vertically, and shows or hides it
// by mode. A view 20 high in a field 44 high sits at y = 12. It runs after a change of view, mode,
// layout or editing state, as the result depends on all of them.
void UITextField::placeLeftView() {
    if (!leftView_) return;
    CGSize s = leftView_->frame().size;
    leftView_->setFrame({{0, (frame_.size.height - s.height) / 2}, s});
    bool editing = isEditing();
    bool shown = leftViewMode_ == UITextFieldViewModeAlways ||
                 (leftViewMode_ == UITextFieldViewModeWhileEditing && editing) ||
                 (leftViewMode_ == UITextFieldViewModeUnlessEditing && !editing);
    leftView_->setHidden(!shown);
}

namespace {
// Delegate methods are optional, so each is looked up before it is sent. A null delegate answers
// nothing, and the callers then go ahead without asking.
bool delegateAnswers(id delegate, const char* sel) {
    return delegate && msg<bool>(delegate, "respondsToSelector:", sel_registerName(sel));
}
}  // namespace

// The order matters. The delegate may refuse before anything changes; the base class then makes
// the field first responder, and only after that can placeLeftView see it as editing. Targets hear
// of it next and the delegate last. A field that is already editing returns true without repeating
// the notifications.
bool UITextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (delegateAnswers(delegate_, "textFieldShouldBeginEditing:") &&
        !msg<bool>(delegate_, "textFieldShouldBeginEditing:", this))
        return false;
    if (!UIResponder::becomeFirstResponder()) return false;
    placeLeftView();
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
    if (delegateAnswers(delegate_, "textFieldDidBeginEditing:"))
        msg<void>(delegate_, "textFieldDidBeginEditing:", this);
    return true;
}

// Mirrors becomeFirstResponder. A field that is not editing has nothing to give up and returns
// true; false means that the delegate refused and editing goes on.
bool UITextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (delegateAnswers(delegate_, "textFieldShouldEndEditing:") &&
        !msg<bool>(delegate_, "textFieldShouldEndEditing:", this))
        return false;
    UIResponder::resignFirstResponder();
    placeLeftView();
    sendActionsForControlEvents(UIControlEventEditingDidEnd);
    if (delegateAnswers(delegate_, "textFieldDidEndEditing:"))
        msg<void>(delegate_, "textFieldDidEndEditing:", this);
    return true;
}

// Edits from the keyboard end here, while setText stores directly and so sends no event. The text
// is stored before the actions run, so a target that reads it gets the new value.
void UITextField::changeText(std::string text) {
    text_ = NSString::with(std::move(text));
    sendActionsForControlEvents(UIControlEventEditingChanged);
}

void UITextField::insertText(const std::string& utf8) {
    if (utf8.empty()) return;
    // A null text counts as empty, so typing works in a field whose text was never set.
    std::string cur = text_ ? text_->str() : "";
    // Typing is put to the delegate as an empty range at the end: with "abc" in the field the
    // range is {3, 0}.
    if (delegateAnswers(delegate_, "textField:shouldChangeCharactersInRange:replacementString:") &&
        !msg<bool>(delegate_, "textField:shouldChangeCharactersInRange:replacementString:", this,
                   NSMakeRange(cur.size(), 0), NSString::with(utf8)))
        return;
    changeText(cur + utf8);
}

void UITextField::deleteBackward() {
    std::string cur = text_ ? text_->str() : "";
    // Returning here also keeps size() - 1 below from wrapping around at zero.
    if (cur.empty()) return;
    // Starts at the last byte and steps back over UTF-8 continuation bytes, which have the form
    // 10xxxxxx. For "aé", bytes 61 C3 A9, cut goes from 2 to 1 and stops at C3, so both bytes of
    // the accented letter go and "a" remains.
    size_t cut = cur.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(cur[cut]) & 0xC0) == 0x80) --cut;  // a whole character
    if (delegateAnswers(delegate_, "textField:shouldChangeCharactersInRange:replacementString:") &&
        !msg<bool>(delegate_, "textField:shouldChangeCharactersInRange:replacementString:", this,
                   NSMakeRange(cut, cur.size() - cut), NSString::with("")))
        return;
    changeText(cur.substr(0, cut));
}

// The delegate's answer is not used. The field does nothing more by itself, so ending the editing
// is up to the delegate.
void UITextField::returnKey() {
    if (delegateAnswers(delegate_, "textFieldShouldReturn:"))
        msg<bool>(delegate_, "textFieldShouldReturn:", this);
}

void UITextField::objcMethods(Class c) {
    using objc::addMethod;
    addMethod(c, "text", [](UITextField* self, SEL) { return self->text(); });
    addMethod(c, "setText:", [](UITextField* self, SEL, NSString* t) { self->setText(t); });
    addMethod(c, "textColor", [](UITextField* self, SEL) { return self->textColor(); });
    addMethod(c, "setTextColor:", [](UITextField* self, SEL, UIColor* col) { self->setTextColor(col); });
    addMethod(c, "font", [](UITextField* self, SEL) { return self->font(); });
    addMethod(c, "setFont:", [](UITextField* self, SEL, UIFont* f) { self->setFont(f); });
    addMethod(c, "placeholder", [](UITextField* self, SEL) { return self->placeholder(); });
    addMethod(c, "setPlaceholder:", [](UITextField* self, SEL, NSString* p) { self->setPlaceholder(p); });
    addMethod(c, "attributedPlaceholder",
              [](UITextField* self, SEL) { return self->attributedPlaceholder(); });
    addMethod(c, "setAttributedPlaceholder:", [](UITextField* self, SEL, NSAttributedString* p) {
        self->setAttributedPlaceholder(p);
    });
    addMethod(c, "leftView", [](UITextField* self, SEL) { return self->leftView(); });
    addMethod(c, "setLeftView:", [](UITextField* self, SEL, UIView* v) { self->setLeftView(v); });
    addMethod(c, "setLeftViewMode:", [](UITextField* self, SEL, long m) { self->setLeftViewMode(m); });
    addMethod(c, "delegate", [](UITextField* self, SEL) { return self->delegate(); });
    addMethod(c, "setDelegate:", [](UITextField* self, SEL, id d) { self->setDelegate(d); });
    addMethod(c, "isEditing", [](UITextField* self, SEL) { return self->isEditing(); });
    // A null string becomes an empty one, which insertText ignores.
    addMethod(
        c, "insertText:", [](UITextField* self, SEL, NSString* t) { self->insertText(t ? t->str() : ""); });
    addMethod(c, "deleteBackward", [](UITextField* self, SEL) { self->deleteBackward(); });
    // A finger on the field starts editing.
    addMethod(c, "touchesBegan:withEvent:", [](UITextField* self, SEL, NSSet* touches, UIEvent* e) {
        if (!self->isEnabled()) return;
        self->becomeFirstResponder();  // also from a touch on its left view
        // This method replaces the control's own for text fields, so that one is looked up and
        // called by hand to get the highlight and the touch-down event. It still checks whose
        // touch it is: one on the left view starts editing but sends no touch-down.
        Method m = class_getInstanceMethod(UIControl::class_(), sel_registerName("touchesBegan:withEvent:"));
        objc::callIMP<void>(m->imp, self, m->name, touches, e);
    });
}

namespace uikit {

namespace {
// The cast covers two cases at once: no first responder, and one that is not a text field.
UITextField* editingField() { return dynamic_cast<UITextField*>(UIResponder::currentFirstResponder()); }
}  // namespace

// True means that a field was there to receive the text. The delegate may still have refused the
// change.
bool keyboardType(const std::string& utf8) {
    UITextField* f = editingField();
    if (!f) return false;
    f->insertText(utf8);
    return true;
}

// True as well for an empty field, where nothing is deleted.
bool keyboardBackspace() {
    UITextField* f = editingField();
    if (!f) return false;
    f->deleteBackward();
    return true;
}

// True once the field has been told, whether or not its delegate handles the return key.
bool keyboardReturn() {
    UITextField* f = editingField();
    if (!f) return false;
    f->returnKey();
    return true;
}

}  // namespace uikit
