// The credits page's two rows and their cards, laid out on the 320 × 568 screen, read back
// from the views themselves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uikit/UIGestureRecognizer.h"
#include "settings/Credits.h"
#include "tests/settings/SettingsTest.h"

namespace {

using namespace settingstest;

// Drives one long check from a table: for each person the test finds the row by section number,
// measures it, sends the cell the selector its tap names, measures the card that appears and
// dismisses it again. The helpers reduce a view to something comparable, such as an image's file
// name or a selector's name, and give an empty string when the view is not of the expected shape.
// Both people share one page, so a card has to be gone before the next row is used.
struct Person {
    size_t group;
    std::string name, handle, rowImage, rowRole, portrait, cardRole;
    std::vector<std::string> works;  // the other-works strip's actions, in order
    std::string follow;
};

// The groups are table sections, 1 and 3, each with the person at row 0. The works strips differ
// in length, four and three, so the content width below is checked for more than one count.
const Person kPeople[] = {
    {1,
     md::DeveloperName,
     md::DeveloperHandle,
     "developer@2x.png",
     "Developer",
     "developer@2x.png",
     "Developer",
     {"OtherWork1", "OtherWork2", "Melodeck", "OtherWork4"},
     "followDeveloper"},
    {3,
     md::DesignerName,
     md::DesignerHandle,
     "designer@2x.png",
     "Designer",
     "designer@2x.png",
     "Designer - Original Idea",
     {"OtherWork1", "OtherWork2", "Melodeck"},
     "followDesigner"},
};

std::string imageFile(UIView* v) {
    auto* i = dynamic_cast<UIImageView*>(v);
    return i && i->image() ? i->image()->fileName() : "";
}

// Exactly one recogniser with exactly one action gives a name; a second of either gives the empty
// string. A tap wired twice therefore fails the comparison as well as one not wired at all.
std::string action(UIView* v) {
    const auto& g = v->gestureRecognizers();
    return g.size() == 1 && g[0]->actions().size() == 1 ? sel_getName(g[0]->actions()[0]) : "";
}

// A failed ASSERT leaves only this helper, so the caller still goes on to its next check.
void expectFont(UIView* v, const char* name, double size) {
    auto* l = dynamic_cast<UILabel*>(v);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->font()->fontName(), name);
    EXPECT_EQ(l->font()->pointSize(), size);
}

// Sums such as 46.8 + 100 + 20 are not exact in binary, so frames are compared within a billionth
// of a point.
void expectFrame(UIView* v, CGRect f) {
    CGRect a = v->frame();
    EXPECT_NEAR(a.origin.x, f.origin.x, 1e-9);
    EXPECT_NEAR(a.origin.y, f.origin.y, 1e-9);
    EXPECT_NEAR(a.size.width, f.size.width, 1e-9);
    EXPECT_NEAR(a.size.height, f.size.height, 1e-9);
}

void expectColour(UIColor* c, double r, double g, double b, double a) {
    double cr, cg, cb, ca;
    ASSERT_TRUE(c && c->getRed(&cr, &cg, &cb, &ca));
    EXPECT_NEAR(cr, r, 1e-6);
    EXPECT_NEAR(cg, g, 1e-6);
    EXPECT_NEAR(cb, b, 1e-6);
    EXPECT_NEAR(ca, a, 1e-6);
}

class CreditsTest : public SettingsTest {};

TEST_F(CreditsTest, EachRowShowsItsPersonAndPresentsTheirCard) {
    show("creatorsController");
    for (const Person& p : kPeople) {
        SCOPED_TRACE(p.name);
        auto* cell = static_cast<UIView*>(
            page_->table()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, long(p.group))));
        const auto& v = cell->subviews();
        ASSERT_GE(v.size(), 4u);
        // Counted from the end, since the cell may hold other subviews before the row's four. The
        // size check above keeps the unsigned size() - 4 from wrapping round.
        UIView *image = v[v.size() - 4], *name = v[v.size() - 3], *desc = v[v.size() - 2], *dir = v.back();
        expectFrame(image, CGRectMake(10, 17, 60, 60));
        EXPECT_TRUE(image->layer()->masksToBounds());
        EXPECT_EQ(image->layer()->cornerRadius(), 30);
        EXPECT_EQ(imageFile(image), p.rowImage);
        auto* nameLabel = static_cast<UILabel*>(name);
        EXPECT_EQ(nameLabel->text()->str(), p.name + " (@" + p.handle + ")");
        expectFont(name, "HelveticaNeue-UltraLight", 16);  // one under the label's 17
        CGSize fits = name->sizeThatFits(CGSizeZero);
        expectFrame(name, CGRectMake(80, 17, fits.width, fits.height));
        EXPECT_EQ(static_cast<UILabel*>(desc)->text()->str(), p.rowRole);
        expectFont(desc, "HelveticaNeue-Light", 16);
        fits = desc->sizeThatFits(CGSizeZero);
        expectFrame(desc, CGRectMake(80, 17 + name->frame().size.height + 10, fits.width, fits.height));
        // The arrow's middle is at 39.5 + 7.5 = 47, level with the picture's at 17 + 30.
        expectFrame(dir, CGRectMake(308, 39.5, 8, 15));
        EXPECT_EQ(imageFile(dir), "dir@2x.png");
        EXPECT_EQ(action(cell), "presentViewController");
        expectColour(cell->backgroundColor(), 1, 1, 1, 1);

        // The selector is sent straight to the cell, without a touch; a second of virtual time
        // then lets the presentation finish before the card is measured.
        msg<void>(cell, "presentViewController");
        advance(1);
        UIViewController* card = nav_->presentedViewController();
        ASSERT_NE(card, nullptr);
        EXPECT_STREQ(class_getName(object_getClass(card)), "LockedUIViewController");
        expectFrame(card->view(), CGRectMake(0, 0, 320, 568));
        const auto& c = card->view()->subviews();
        ASSERT_EQ(c.size(), 9u);
        expectFrame(c[0], CGRectMake(110, 46.8, 100, 100));
        EXPECT_EQ(c[0]->layer()->cornerRadius(), 50);
        EXPECT_EQ(imageFile(c[0]), p.portrait);
        expectFrame(c[1], CGRectMake(0, 166.8, 320, 25));
        EXPECT_EQ(static_cast<UILabel*>(c[1])->text()->str(), p.name);
        expectFont(c[1], "HelveticaNeue-UltraLight", 25);
        expectFrame(c[2], CGRectMake(0, 196.8, 320, 20));
        EXPECT_EQ(static_cast<UILabel*>(c[2])->text()->str(), p.cardRole);
        expectFont(c[2], "HelveticaNeue-UltraLight", 16);
        for (UIView* label : {c[1], c[2]})
            EXPECT_EQ(static_cast<UILabel*>(label)->textAlignment(), NSTextAlignmentCenter);
        // The space from the top line's end at 222.8 to the bottom line at 533 is 310.2. Less the
        // middle line's 1 that leaves 309.2, or 154.6 for each strip, so the middle line sits at
        // 222.8 + 154.6 = 377.4 and the lower strip starts at 378.4.
        expectFrame(c[3], CGRectMake(0, 221.8, 320, 1));
        expectFrame(c[4], CGRectMake(0, 533, 320, 1));
        expectFrame(c[5], CGRectMake(0, 377.4, 320, 1));
        expectColour(c[5]->backgroundColor(), 0.7, 0.7, 0.7, 0.8);
        auto* close = dynamic_cast<UIButton*>(c[6]);
        ASSERT_NE(close, nullptr);
        expectFrame(close, CGRectMake(0, 538, 320, 25));
        EXPECT_EQ(close->layer()->cornerRadius(), 5);
        EXPECT_EQ(close->titleForState(UIControlStateNormal)->str(), text("close"));
        expectColour(close->titleLabel()->textColor(), 58 / 255.0, 145 / 255.0, 214 / 255.0, 1);

        // The strips and their items; the contacts: Message, Mail, Follow.
        std::vector<std::string> contacts = {"message", "email", p.follow};
        for (auto [s, actions] : {std::pair{size_t(7), p.works}, std::pair{size_t(8), contacts}}) {
            auto* strip = dynamic_cast<UIScrollView*>(c[s]);
            ASSERT_NE(strip, nullptr);
            expectFrame(strip, s == 7 ? CGRectMake(0, 222.8, 320, 154.6) : CGRectMake(0, 378.4, 320, 154.6));
            // Four items give 30 + 360 = 390, wider than the 320 strip; three give 300.
            EXPECT_NEAR(strip->contentSize().width, 30 + 90.0 * double(actions.size()), 1e-9);
            EXPECT_FALSE(strip->showsHorizontalScrollIndicator());
            ASSERT_EQ(strip->subviews().size(), actions.size());
            for (size_t i = 0; i < actions.size(); ++i) {
                UIView* item = strip->subviews()[i];
                EXPECT_EQ(action(item), actions[i]) << i;
                EXPECT_TRUE(item->gestureRecognizers()[0]->cancelsTouchesInView());
                ASSERT_EQ(item->subviews().size(), 2u);
                expectFrame(item->subviews()[0], CGRectMake(10, 10, 70, 70));
                expectFrame(item->subviews()[1], CGRectMake(0, 80, 90, 30));
                expectFont(item->subviews()[1], "Helvetica-Light", 13.5);
            }
        }
        msg<void>(cell, "dismissViewController");
        advance(1);
        EXPECT_EQ(nav_->presentedViewController(), nullptr);
    }
}

}  // namespace
