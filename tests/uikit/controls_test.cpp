/*
 * Checks control actions, the view tree and its tint, colours, fonts, label measuring, the screen
 * and device model, and the shared application. These tests read results straight after the call
 * and never turn the run loop. Several make the same request once through the C++ method and once
 * by selector, so the two must agree. The device profile and the shared application are
 * process-wide state, which makes the order of steps matter in the tests that use them.
 */
#include <gtest/gtest.h>

#include "platform/device/DeviceProfile.h"
#include "platform/uikit/UIKit.h"

namespace {

class Actions : public NSObject {
    OBJC_CLASS(Actions, NSObject)
public:
    // The selector that fired and its sender; the sender is null for an action that takes none.
    std::vector<std::pair<std::string, id>> got;
};
void Actions::objcMethods(Class c) {
    // No colon in the selector, so the handler gets the receiver and the selector and nothing
    // more.
    objc::addMethod(c, "playStop", [](Actions* self, SEL) { self->got.emplace_back("playStop", nullptr); });
    objc::addMethod(
        c, "pressed:", [](Actions* self, SEL, id sender) { self->got.emplace_back("pressed:", sender); });
}

TEST(Control, ActionsGoThroughTheRuntimeWithTheSenderWhenTheSelectorTakesOne) {
    auto* b = new UIButton(CGRectMake(0, 0, 10, 10));
    auto* a = new Actions();
    b->addTarget(a, "playStop", UIControlEventTouchDown);
    // The event constants are bit masks, so one call can bind an action to two events.
    b->addTarget(a, "pressed:", UIControlEventTouchDown | UIControlEventTouchUpInside);
    b->sendActionsForControlEvents(UIControlEventTouchUpInside);
    b->sendActionsForControlEvents(UIControlEventTouchDown);
    // The first event fires pressed: alone; the second fires playStop and then pressed:, in the
    // order they were added. That makes three entries, and the count must hold before they are
    // indexed.
    ASSERT_EQ(a->got.size(), 3u);
    EXPECT_EQ(a->got[0], (std::pair<std::string, id>{"pressed:", b}));
    EXPECT_EQ(a->got[1].first, "playStop");
    EXPECT_EQ(a->got[2].first, "pressed:");
    // Removes the binding for one of the two events. The next touch down therefore adds playStop
    // alone, taking the count from 3 to 4.
    b->removeTarget(a, sel_registerName("pressed:"), UIControlEventTouchDown);
    b->sendActionsForControlEvents(UIControlEventTouchDown);
    EXPECT_EQ(a->got.size(), 4u);
}

TEST(Control, ASubviewThatTakesTouchesKeepsThemFromTheButtonUnder) {
    auto* w = new UIWindow(CGRectMake(0, 0, 320, 568));
    w->makeKeyAndVisible();
    auto* play = new UIButton(CGRectMake(100, 100, 50, 50));
    // Covers the button completely, so a touch at (120, 120), which is (20, 20) inside the button,
    // lands on the ring first.
    auto* ring = new UIView(CGRectMake(0, 0, 50, 50));
    play->addSubview(ring);
    w->addSubview(play);
    auto* a = new Actions();
    play->addTarget(a, "playStop", UIControlEventTouchDown);
    uikit::fingerDown({120, 120});
    uikit::fingerUp();
    EXPECT_TRUE(a->got.empty());
    // A view with interaction off is passed over in hit testing, so the same touch now reaches the
    // button beneath.
    ring->setUserInteractionEnabled(false);
    uikit::fingerDown({120, 120});
    uikit::fingerUp();
    EXPECT_EQ(a->got.size(), 1u);
}

TEST(View, TintIsOwnElseInheritedElseSystemBlue) {
    auto* root = new UIView(CGRectMake(0, 0, 10, 10));
    auto* mid = new UIView(CGRectMake(0, 0, 10, 10));
    auto* leaf = new UIImageView(CGRectMake(0, 0, 10, 10));
    root->addSubview(mid);
    mid->addSubview(leaf);
    // Nothing up the chain has a tint yet, so this is the default.
    UIColor* blue = leaf->tintColor();
    EXPECT_EQ(blue->red(), 0);
    EXPECT_NEAR(blue->green(), 0.478, 1e-9);
    EXPECT_EQ(blue->blue(), 1);
    root->setTintColor(UIColor::redColor());
    // Found two levels up, as neither leaf nor mid has a tint of its own.
    EXPECT_EQ(leaf->tintColor()->red(), 1);
    msg<void>(leaf, "setTintColor:", UIColor::greenColor());
    EXPECT_EQ(leaf->tintColor()->green(), 1);
    // A tint set on a child does not spread up to its parent, which still inherits red from root.
    EXPECT_EQ(mid->tintColor()->red(), 1);
}

TEST(View, SubviewsMoveBetweenSuperviewsAndComeToTheFront) {
    auto* a = new UIView(CGRectMake(0, 0, 10, 10));
    auto* b = new UIView(CGRectMake(0, 0, 10, 10));
    auto* x = new UIView(CGRectMake(0, 0, 1, 1));
    auto* y = new UIView(CGRectMake(0, 0, 1, 1));
    a->addSubview(x);
    a->addSubview(y);
    a->bringSubviewToFront(x);
    // Subviews are listed from back to front, so bringing x to the front moves it to the end.
    EXPECT_EQ(a->subviews(), (std::vector<UIView*>{y, x}));
    msg<void>(b, "addSubview:", x);
    // Adding x to b took it out of a as well: a view has one superview at a time.
    EXPECT_EQ(a->subviews(), (std::vector<UIView*>{y}));
    EXPECT_EQ(msg<UIView*>(x, "superview"), b);
    msg<void>(y, "removeFromSuperview");
    EXPECT_TRUE(a->subviews().empty());
    EXPECT_EQ(y->superview(), nullptr);
}

TEST(Color, NamedColoursAndWhites) {
    struct Case {
        UIColor* c;
        double r, g, b, a;
    };
    const Case cases[] = {
        {UIColor::blackColor(), 0, 0, 0, 1},
        {UIColor::whiteColor(), 1, 1, 1, 1},
        {UIColor::grayColor(), .5, .5, .5, 1},
        {UIColor::redColor(), 1, 0, 0, 1},
        {UIColor::greenColor(), 0, 1, 0, 1},
        {UIColor::blueColor(), 0, 0, 1, 1},
        {UIColor::cyanColor(), 0, 1, 1, 1},
        {UIColor::magentaColor(), 1, 0, 1, 1},
        {UIColor::orangeColor(), 1, .5, 0, 1},
        {UIColor::purpleColor(), .5, 0, .5, 1},
        {UIColor::brownColor(), .6, .4, .2, 1},
        {UIColor::clearColor(), 0, 0, 0, 0},
        {UIColor::colorWithWhite(0, 0.3), 0, 0, 0, 0.3},
        {msg<UIColor*>(UIColor::class_(), "orangeColor"), 1, .5, 0, 1},
    };
    for (const Case& c : cases) {
        // Names the colour in a failure message, since the loop has one set of checks for the
        // whole table.
        SCOPED_TRACE(c.c->description());
        CGColorRef cg = c.c->CGColor();
        // Compared exactly, so components must come back as they were given. Storage in 8 bits
        // would fail: 0.3 would become 76 or 77 out of 255, neither of which is 0.3.
        EXPECT_EQ(cg->r, c.r);
        EXPECT_EQ(cg->g, c.g);
        EXPECT_EQ(cg->b, c.b);
        EXPECT_EQ(cg->a, c.a);
    }
}

TEST(Font, KeepsNameAndSizeAndMapsToAnInstalledFace) {
    struct Case {
        const char* name;
        const char* pango;
    };
    // The part after the hyphen picks weight, width and slant: UltraLight becomes Thin, and
    // CondensedBold splits into two words. The size carries over one to one, 15 points to 15px.
    const Case cases[] = {
        {"HelveticaNeue", "Roboto 15px"},
        {"HelveticaNeue-Bold", "Roboto Bold 15px"},
        {"HelveticaNeue-Medium", "Roboto Medium 15px"},
        {"HelveticaNeue-Light", "Roboto Light 15px"},
        {"HelveticaNeue-UltraLight", "Roboto Thin 15px"},
        {"HelveticaNeue-CondensedBold", "Roboto Condensed Bold 15px"},
        {"HelveticaNeue-Italic", "Roboto Italic 15px"},
        {"Courier", "DejaVu Sans Mono 15px"},
        {"Georgia-Italic", "DejaVu Serif Italic 15px"},
    };
    for (const Case& c : cases) {
        // Written as 15.0 so that a double is passed; a plain 15 would pass an int through the
        // message call.
        UIFont* f = msg<UIFont*>(UIFont::class_(), "fontWithName:size:", NSSTR(c.name), 15.0);
        // The font goes on reporting the name it was asked for; the substitute face appears in the
        // Pango description alone.
        EXPECT_EQ(f->fontName(), c.name);
        EXPECT_EQ(f->pointSize(), 15);
        EXPECT_EQ(f->pangoDescription(), c.pango);
    }
}

TEST(Label, SizeToFitMeasuresTheRealText) {
    auto* label = UILabel::initWithFrame(CGRectMake(5, 5, 0, 0));
    label->setFont(UIFont::fontWithName("HelveticaNeue", 15));
    label->setText(NSSTR("Song"));
    label->sizeToFit();
    CGSize shortSize = label->frame().size;
    label->setText(NSSTR("Song title that is much longer"));
    label->sizeToFit();
    CGSize longSize = label->frame().size;
    EXPECT_GT(shortSize.width, 20);
    // The text has 30 characters against 4, about 7.5 times as many, so a factor of 4 leaves room
    // for differing letter widths.
    EXPECT_GT(longSize.width, shortSize.width * 4);
    // The height of a single line follows from the font, not from the letters in it.
    EXPECT_EQ(longSize.height, shortSize.height);
    EXPECT_GE(shortSize.height, 15);
    EXPECT_LE(shortSize.height, 25);
    // Fitting changes the size and leaves the origin where it was.
    EXPECT_EQ(label->frame().origin, (CGPoint{5, 5}));

    label->setFont(UIFont::fontWithName("HelveticaNeue", 30));
    label->sizeToFit();
    // Twice the font size should give about twice the height; 1.7 allows for rounding.
    EXPECT_GT(label->frame().size.height, shortSize.height * 1.7);

    // Several lines wrap at the width they are given.
    label->setFont(UIFont::fontWithName("HelveticaNeue", 15));
    // Zero means no limit on the number of lines.
    label->setNumberOfLines(0);
    CGSize wrapped = label->sizeThatFits({80, 1000});
    EXPECT_LE(wrapped.width, 80);
    // More than 2.5 single lines means that the text wrapped into at least three.
    EXPECT_GT(wrapped.height, shortSize.height * 2.5);
    label->setNumberOfLines(2);
    CGSize two = label->sizeThatFits({80, 1000});
    // The same text and width as before, now cut off at two lines, with 3 points of slack for line
    // spacing.
    EXPECT_NEAR(two.height, shortSize.height * 2, 3);

    // A tag with broken bytes still measures, as replacement characters.
    label->setNumberOfLines(1);
    // 0xC3 opens a two-byte UTF-8 sequence but a space follows, and 0xFF and 0xFE cannot occur in
    // UTF-8 at all.
    label->setText(NSString::with(std::string("Caf\xC3 \xFF\xFE")));
    // An empty size does not limit a single line: the natural width comes back.
    EXPECT_GT(label->sizeThatFits({}).width, 20);
    label->setText(nullptr);
    EXPECT_EQ(label->sizeThatFits({}), (CGSize{0, 0}));
}

TEST(Screen, BoundsAndModelComeFromTheDeviceProfile) {
    ASSERT_TRUE(device::setProfile("iphone5s"));
    EXPECT_EQ(UIScreen::mainScreen()->bounds(), CGRectMake(0, 0, 320, 568));
    EXPECT_EQ(msg<NSString*>(UIDevice::currentDevice(), "model")->str(), "iPhone");
    for (const auto& p : device::profiles()) {
        device::setProfile(p.name);
        // Asked again after each change of profile, so bounds or a model kept from an earlier
        // profile would fail here. The loop leaves the last listed profile active.
        CGRect b = msg<CGRect>(msg<UIScreen*>(UIScreen::class_(), "mainScreen"), "bounds");
        EXPECT_EQ(b.size, (CGSize{p.width, p.height}));
        EXPECT_EQ(UIDevice::currentDevice()->model()->str(), p.model);
    }
}

TEST(Application, TheSharedApplicationIsTheOneSetAndAnswersByMessage) {
    // Holds as long as nothing earlier in the process has set a shared application.
    EXPECT_EQ(msg<id>(UIApplication::class_(), "sharedApplication"), nullptr);
    auto* app = new UIApplication();
    UIApplication::setSharedApplication(app);
    // Looks the class up by name, so this also checks that it is registered with the runtime.
    EXPECT_EQ(msg<id>(objc_getClass("UIApplication"), "sharedApplication"), app);
    EXPECT_FALSE(app->openURL(NSSTR("cydia://package/x")));  // nothing handles links yet
    std::vector<std::string> opened;
    UIApplication::setURLHandler([&](NSString* u) {
        opened.push_back(u->str());
        return true;
    });
    // The handler's return value becomes the answer of openURL:, so the URL refused above is now
    // accepted.
    EXPECT_TRUE(msg<bool>(app, "openURL:", NSSTR("cydia://package/x")));
    EXPECT_EQ(opened, (std::vector<std::string>{"cydia://package/x"}));
}

}  // namespace
