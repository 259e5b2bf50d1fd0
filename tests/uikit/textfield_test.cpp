/*
 * Drives UITextField directly and through the uikit keyboard and finger calls, and checks what its
 * delegate and target are told. The first two tests attach a Journal, whose callbacks append one
 * line each in order of arrival, and compare the whole list at the end, so a missing, extra or
 * reordered callback fails the test. The last test needs no Journal: it reads the placeholder's
 * attributes and watches the left view's hidden flag as editing starts and stops.
 */
#include <gtest/gtest.h>

#include "platform/uikit/UIKit.h"

namespace {

// A delegate and target that writes down what it is told, in order.
class Journal : public NSObject {
    OBJC_CLASS(Journal, NSObject)
public:
    std::vector<std::string> lines;
    // Handed back as the answer to textFieldShouldReturn:.
    bool shouldReturn = true;
};
void Journal::objcMethods(Class c) {
    objc::addMethod(c, "textFieldDidBeginEditing:", [](Journal* self, SEL, UITextField* f) {
        // The responder state is read inside the callback, so the line also records whether the
        // change had already happened when the delegate was told.
        self->lines.push_back("begin " + std::string(f->isFirstResponder() ? "first" : "not first"));
    });
    objc::addMethod(c, "textFieldDidEndEditing:", [](Journal* self, SEL, UITextField* f) {
        self->lines.push_back("end " + std::string(f->isFirstResponder() ? "first" : "not first"));
    });
    objc::addMethod(c, "textFieldShouldReturn:", [](Journal* self, SEL, UITextField* f) {
        // A null text is logged as an empty string, which leaves just "return " with its trailing
        // space.
        self->lines.push_back("return " + (f->text() ? f->text()->str() : ""));
        return self->shouldReturn;
    });
    objc::addMethod(c, "textDidChange:", [](Journal* self, SEL, UITextField* f) {
        self->lines.push_back("changed " + (f->text() ? f->text()->str() : ""));
    });
}

TEST(TextField, EditingTellsTheDelegateAndEveryKeyboardChangeSendsTheAction) {
    auto* field = UITextField::initWithFrame(CGRectMake(0, 3, 160, 25));
    auto* j = new Journal();
    field->setDelegate(j);
    field->addTarget(j, "textDidChange:", UIControlEventEditingChanged);

    field->setText(NSSTR("quiet"));  // a programmatic set sends nothing
    EXPECT_TRUE(j->lines.empty());
    // Drops "quiet" again, so that the first key gives "changed a" and not "changed quieta".
    field->setText(nullptr);

    EXPECT_TRUE(msg<bool>(field, "becomeFirstResponder"));
    EXPECT_TRUE(msg<bool>(field, "isFirstResponder"));
    EXPECT_TRUE(uikit::keyboardType("a"));
    field->insertText("bè");
    field->deleteBackward();  // takes the whole è
    uikit::keyboardBackspace();
    uikit::keyboardBackspace();
    uikit::keyboardBackspace();  // nothing left: no change, no action
    uikit::keyboardReturn();
    EXPECT_TRUE(msg<bool>(field, "resignFirstResponder"));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(uikit::keyboardType("x"));  // nobody is editing

    // Typing a, inserting bè and deleting è gives a, abè, ab. The next two backspaces give a and
    // then the empty text, and the third adds no line.
    EXPECT_EQ(j->lines, (std::vector<std::string>{"begin first", "changed a", "changed abè", "changed ab",
                                                  "changed a", "changed ", "return ", "end not first"}));
}

TEST(TextField, ATouchMakesItFirstResponderAndAnotherFieldTakesOver) {
    auto* w = new UIWindow(CGRectMake(0, 0, 320, 568));
    w->makeKeyAndVisible();
    auto* a = new UITextField(CGRectMake(0, 0, 320, 30));
    auto* b = new UITextField(CGRectMake(0, 100, 320, 30));
    auto* left = new UIView(CGRectMake(0, 0, 30, 20));
    a->setLeftView(left);
    a->setLeftViewMode(UITextFieldViewModeAlways);
    w->addSubview(a);
    w->addSubview(b);
    auto* ja = new Journal();
    a->setDelegate(ja);

    uikit::fingerDown({5, 15});  // on the left view, which takes touches of its own
    uikit::fingerUp();
    EXPECT_TRUE(a->isFirstResponder());
    EXPECT_FALSE(left->isHidden());
    // The 20 point high view is centred in the 30 point high field: (30 - 20) / 2 = 5. The touch
    // at (5, 15) therefore lands inside it.
    EXPECT_EQ(left->frame(), CGRectMake(0, 5, 30, 20));

    // Field b spans y 100 to 130, so this point is in b and well clear of a.
    uikit::fingerDown({100, 110});
    uikit::fingerUp();
    EXPECT_TRUE(b->isFirstResponder());
    EXPECT_FALSE(a->isFirstResponder());
    EXPECT_EQ(ja->lines, (std::vector<std::string>{"begin first", "end not first"}));
}

TEST(TextField, PlaceholderAndLeftViewModes) {
    auto* f = new UITextField(CGRectMake(0, 0, 100, 30));
    auto* attrs = NSMutableDictionary::dictionary();
    attrs->setObject(UIColor::whiteColor(), NSForegroundColorAttributeName);
    f->setAttributedPlaceholder(NSAttributedString::initWithString(NSSTR("Search"), attrs));
    EXPECT_EQ(f->placeholder()->str(), "Search");
    ASSERT_NE(f->attributedPlaceholder()->foregroundColor(), nullptr);
    EXPECT_EQ(f->attributedPlaceholder()->foregroundColor()->red(), 1);

    auto* left = new UIView(CGRectMake(0, 0, 10, 10));
    f->setLeftView(left);
    struct Case {
        long mode;
        bool shownIdle, shownEditing;
    };
    // The cases share one field and one left view, so each must end by resigning, or the next idle
    // check would run while editing.
    for (Case c :
         {Case{UITextFieldViewModeNever, false, false}, Case{UITextFieldViewModeWhileEditing, false, true},
          Case{UITextFieldViewModeUnlessEditing, true, false}, Case{UITextFieldViewModeAlways, true, true}}) {
        SCOPED_TRACE(c.mode);
        msg<void>(f, "setLeftViewMode:", c.mode);
        EXPECT_EQ(!left->isHidden(), c.shownIdle);
        f->becomeFirstResponder();
        EXPECT_EQ(!left->isHidden(), c.shownEditing);
        f->resignFirstResponder();
    }
}

}  // namespace
