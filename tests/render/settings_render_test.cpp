// The renderer on the Settings side: pattern tints, alerts, navigation bars, grouped
// tables, value lists, pickers, page dots, modal sheets, the shimmer mask and the rows the
// wizard builds of plain views. Each check looks where the thing is drawn and fails when it
// is not. MELODECK_RENDER_PICTURES=DIR writes every picture the tests draw there, to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/device/DeviceProfile.h"
#include "platform/device/DeviceRoot.h"
#include "platform/messageui/MessageUI.h"
#include "platform/preferences/PSListController.h"
#include "platform/render/Render.h"
#include "platform/twitter/TWTweetComposeViewController.h"
#include "platform/uikit/UIKit.h"
#include "tests/support/Pixels.h"
#include "tests/support/TempDir.h"

namespace {

using pixels::at;
using pixels::RGBA;

bool isPattern(RGBA p) {  // red and blue in some mix, as the stripes are filtered: no green
    return p.a == 255 && p.g < 10 && p.r + p.b > 240 && p.r + p.b < 270;
}

// Stripes a point wide: red, blue.
UIImage* stripes() {
    auto px = std::make_shared<ImagePixels>();
    px->width = 2, px->height = 1, px->stride = 8;
    px->data.resize(8);
    uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;
    std::memcpy(px->data.data(), &red, 4);
    std::memcpy(px->data.data() + 4, &blue, 4);
    return UIImage::imageWithPixels(px, 1);
}

UIImage* square(double side) {
    auto px = std::make_shared<ImagePixels>();
    px->width = px->height = int(side);
    px->stride = 4 * px->width;
    px->data.assign(size_t(px->stride) * size_t(px->height), 0xFF);
    return UIImage::imageWithPixels(px, 1)->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate);
}

class SettingsRender : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device::setProfile("iphone5s"));
        window = UIWindow::initWithFrame(CGRectMake(0, 0, 320, 568));
        window->setBackgroundColor(UIColor::whiteColor());
        window->makeKeyAndVisible();
    }
    render::Frame draw() {
        render::Frame f = renderer.renderScreen(NSRunLoop::mainRunLoop()->now());
        if (const char* dir = std::getenv("MELODECK_RENDER_PICTURES")) {
            const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string name = std::string(test->name()) + "-" + std::to_string(++drawn) + ".png";
            f.writePNG((std::filesystem::path(dir) / name).string());
        }
        return f;
    }
    UIWindow* window = nullptr;
    render::Renderer renderer;
    int drawn = 0;
};

TEST_F(SettingsRender, ASwitchIsFilledWithItsPatternOnTintWhileOn) {
    auto* sw = new UISwitch(CGRectMake(100, 100, 0, 0));
    msg<void>(sw, "setOnTintColor:", UIColor::colorWithPatternImage(stripes()));
    window->addSubview(sw);
    // Left of the knob when on, inside the track.
    EXPECT_EQ(at(draw(), 108, 115).r, 255);  // off: the white track
    EXPECT_EQ(at(draw(), 108, 115).b, 255);
    sw->setOn(true);
    render::Frame on = draw();
    EXPECT_TRUE(isPattern(at(on, 108, 115)));
    EXPECT_TRUE(isPattern(at(on, 109, 115)));
    EXPECT_GT(std::abs(at(on, 108.2, 115).r - at(on, 109.2, 115).r), 100);  // both stripes show
}

TEST_F(SettingsRender, ATemplateBarButtonImageIsDrawnInAPatternTint) {
    auto* page = new UIViewController();
    auto* nav = UINavigationController::initWithRootViewController(page);
    UIWindowSetRootViewController(window, nav);
    auto* item = UIBarButtonItem::initWithImage(square(20), UIBarButtonItemStyleBordered, nullptr, nullptr);
    item->setTintColor(UIColor::colorWithPatternImage(stripes()));
    page->navigationItem()->setRightBarButtonItem(item);
    page->setTitle(NSSTR("Melodeck"));
    CGRect f = nav->navigationBar()->rightButton()->imageView()->screenFrame();
    render::Frame frame = draw();
    EXPECT_TRUE(isPattern(at(frame, CGRectGetMidX(f), CGRectGetMidY(f))));
    // The bar itself, with the title in black in its middle.
    RGBA bar = at(frame, 100, 25);
    EXPECT_GT(bar.r, 240);
    EXPECT_LT(bar.r, 255);
}

TEST_F(SettingsRender, AnAlertIsDrawnAboveEveryWindowOverADimmedScreen) {
    window->setBackgroundColor(UIColor::redColor());
    auto* top = UIWindow::initWithFrame(CGRectMake(0, 0, 320, 568));
    top->setWindowLevel(UIWindowLevelStatusBar);
    top->makeKeyAndVisible();
    auto* alert =
        new UIAlertView(NSSTR("Apex Support"), NSSTR("Are you sure?"), nullptr, NSSTR("No"), {NSSTR("Yes")});
    alert->show();
    render::Frame f = draw();
    RGBA corner = at(f, 5, 5), middle = at(f, 160, 284);
    EXPECT_NEAR(corner.r, 153, 3);  // red under black at 0.4
    EXPECT_EQ(corner.g, 0);
    EXPECT_GT(middle.g, 240);  // the alert's light box
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(at(draw(), 5, 5).r, 255);
}

// ---- grouped pages ----

RGBA kGroupGrey{239, 239, 244, 255};
bool near(RGBA a, RGBA b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}
bool isWhite(RGBA p) { return near(p, {255, 255, 255, 255}, 1); }
bool isLine(RGBA p) { return p.r < 215 && p.r > 180; }  // the separators' grey, not the gaps'
// Pixels darker than the background in a band of the screen: text drawn there.
int inkIn(const render::Frame& f, CGRect r, int below = 160) {
    int n = 0;
    for (double y = r.origin.y; y < CGRectGetMaxY(r); y += 0.5)
        for (double x = r.origin.x; x < CGRectGetMaxX(r); x += 0.5) n += at(f, x, y).r < below;
    return n;
}

PSSpecifier* row(id target, const char* name, long kind) {
    return PSSpecifier::preferenceSpecifierNamed(NSSTR(name), target, nullptr, nullptr, nullptr, kind,
                                                 nullptr);
}

class GroupedPage : public SettingsRender {
protected:
    PSListController* show(const std::vector<id>& rows, PSListController* page = new PSListController()) {
        page->setSpecifiers(NSArray::arrayWithObjects(rows));
        auto* nav = UINavigationController::initWithRootViewController(page);
        UIWindowSetRootViewController(window, nav);
        page->table()->layoutIfNeeded();
        return page;
    }
    CGRect cellOf(PSListController* page, PSSpecifier* s) { return page->cellForSpecifier(s)->screenFrame(); }
};

TEST_F(GroupedPage, GroupsAreWhiteBoxesLinedAtTopAndBottomOnGreyWithTheFooterBelow) {
    auto* page = new PSListController();
    auto* group = PSSpecifier::emptyGroupSpecifier();
    group->setProperty(NSSTR("What the rows above change, said below them in grey."), "footerText");
    PSSpecifier *first = row(page, "First", PSLinkCell), *second = row(page, "Second", PSSwitchCell),
                *third = row(page, "Third", PSLinkCell);
    show({group, first, second, PSSpecifier::emptyGroupSpecifier(), third}, page);
    CGRect a = cellOf(page, first), b = cellOf(page, second), c = cellOf(page, third);
    render::Frame f = draw();
    EXPECT_TRUE(near(at(f, 160, a.origin.y - 10), kGroupGrey));  // the gap above the group
    EXPECT_TRUE(isWhite(at(f, 250, CGRectGetMidY(a))));
    // Across the whole width above and below the group, from the text's start between rows.
    struct Case {
        double x, y;
        bool line;
    } cases[] = {{5, a.origin.y - 0.25, true},        {100, a.origin.y - 0.25, true},
                 {5, CGRectGetMaxY(a) - 0.25, false}, {100, CGRectGetMaxY(a) - 0.25, true},
                 {5, CGRectGetMaxY(b) - 0.25, true},  {5, CGRectGetMaxY(c) - 0.25, true}};
    for (const Case& k : cases) EXPECT_EQ(isLine(at(f, k.x, k.y)), k.line) << k.x << "," << k.y;
    EXPECT_TRUE(near(at(f, 160, CGRectGetMaxY(b) + 2), kGroupGrey));
    EXPECT_GT(inkIn(f, CGRectMake(15, CGRectGetMaxY(b), 290, c.origin.y - CGRectGetMaxY(b))),
              100);  // the footer
    // Below the last group nothing is lined: the rest of the screen is the table's grey.
    for (double y = CGRectGetMaxY(c) + 1; y < 568; y += 0.5)
        ASSERT_TRUE(near(at(f, 100, y), kGroupGrey)) << y;
}

TEST_F(GroupedPage, AValueListMarksTheStoredValueAndTheMarkMovesToTheChosenRow) {
    TempDir root{"render-list"};
    device::setRoot(root.path());
    std::filesystem::create_directories(device::hostPath("/var/mobile/Library/Preferences"));
    auto* owner = new PSListController();
    auto* values = NSArray::arrayWithObjects({NSSTR("dark"), NSSTR("light"), NSSTR("clear")});
    auto* blur = PSSpecifier::preferenceSpecifierNamed(
        NSSTR("Blur"), owner, sel_registerName("setPreferenceValue:specifier:"),
        sel_registerName("readPreferenceValue:"), PSListItemsController::class_(), PSLinkListCell, nullptr);
    blur->setValues(values, values);
    blur->setProperty(NSSTR("blur"), "key");
    blur->setProperty(NSSTR("com.test.render"), "defaults");
    blur->setProperty(NSSTR("light"), "default");
    auto* list = new PSListItemsController();
    list->setSpecifier(blur);
    auto* nav = UINavigationController::initWithRootViewController(list);
    UIWindowSetRootViewController(window, nav);
    list->table()->layoutIfNeeded();
    auto rowFrame = [&](long i) {
        return list
            ->cellForSpecifier(static_cast<PSSpecifier*>(list->specifierList()->objectAtIndex(size_t(i + 1))))
            ->screenFrame();
    };
    // The mark is drawn in the tint at the row's right end, on no other row.
    auto marked = [&](const render::Frame& f, long i) {
        CGRect r = rowFrame(i);
        int tinted = 0;
        for (double y = r.origin.y + 8; y < CGRectGetMaxY(r) - 8; y += 0.5)
            for (double x = 270; x < 310; x += 0.5) {
                RGBA p = at(f, x, y);
                tinted += p.b > 200 && p.r < 150;
            }
        return tinted > 10;
    };
    render::Frame before = draw();
    EXPECT_FALSE(marked(before, 0));
    EXPECT_TRUE(marked(before, 1));
    EXPECT_FALSE(marked(before, 2));
    EXPECT_GT(inkIn(before, CGRectMake(15, rowFrame(2).origin.y, 100, 44)), 50);  // the rows' titles
    list->didSelectItem(0);
    render::Frame after = draw();
    EXPECT_TRUE(marked(after, 0));
    EXPECT_FALSE(marked(after, 1));
}

// ---- pickers, page dots, sheets ----

class Source : public NSObject {
    OBJC_CLASS(Source, NSObject)
};
void Source::objcMethods(Class c) {
    objc::addMethod(c, "numberOfComponentsInPickerView:", [](Source*, SEL, UIPickerView*) { return 1L; });
    objc::addMethod(
        c, "pickerView:numberOfRowsInComponent:", [](Source*, SEL, UIPickerView*, long) { return 9L; });
    objc::addMethod(c, "pickerView:titleForRow:forComponent:", [](Source*, SEL, UIPickerView*, long r, long) {
        return r == 4 ? NSSTR("WWWWWWWWWW") : NSSTR("i");
    });
}

TEST_F(SettingsRender, APickerDrawsItsSelectedRowInTheMiddleBetweenTwoLines) {
    auto* source = new Source();
    auto* picker = new UIPickerView(CGRectMake(0, 200, 320, 216));
    window->addSubview(picker);
    picker->setDataSource(source);
    picker->setDelegate(source);
    picker->selectRow(4, 0, false);
    double mid = 200 + 108, half = UIPickerView::kRowHeight / 2;
    render::Frame f = draw();
    // The wide row is the one in the band, the narrow ones above and below it.
    int middle = inkIn(f, CGRectMake(0, mid - half + 2, 320, 2 * half - 4));
    EXPECT_GT(middle, 400);
    EXPECT_LT(inkIn(f, CGRectMake(0, mid - 3 * half, 320, 2 * half - 2)), middle / 4);
    EXPECT_LT(at(f, 20, mid - half + 0.25).r, 215);  // the band's two lines
    EXPECT_LT(at(f, 20, mid + half + 0.25).r, 215);
    EXPECT_TRUE(isWhite(at(f, 20, mid)));
    picker->selectRow(0, 0, false);
    EXPECT_LT(inkIn(draw(), CGRectMake(0, mid - half + 2, 320, 2 * half - 4)), middle / 4);
}

TEST_F(SettingsRender, PageDotsShowTheCurrentPageDarker) {
    auto* dots = new UIPageControl(CGRectMake(0, 500, 320, 37));
    dots->setNumberOfPages(4);
    dots->setCurrentPage(2);
    window->addSubview(dots);
    render::Frame f = draw();
    std::vector<int> shades;
    for (const auto& d : dots->dots()) {
        CGRect r = d->screenFrame();
        shades.push_back(at(f, CGRectGetMidX(r), CGRectGetMidY(r)).r);
    }
    ASSERT_EQ(shades.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        if (i != 2) {
            EXPECT_GT(shades[i], shades[2] + 60) << i;
        }
    EXPECT_LT(shades[0], 240);  // the others show too, lighter
}

TEST_F(SettingsRender, APresentedSheetSlidesUpFromTheBottom) {
    window->setBackgroundColor(UIColor::redColor());
    auto* root = new UIViewController();
    root->view()->setBackgroundColor(UIColor::redColor());
    UIWindowSetRootViewController(window, root);
    auto* sheet = new UIViewController();
    sheet->view()->setBackgroundColor(UIColor::blueColor());
    root->presentViewController(sheet, true);
    NSRunLoop::mainRunLoop()->advance(UIViewController::kPresentDuration / 2);
    render::Frame half = draw();
    EXPECT_EQ(at(half, 160, 20).r, 255);  // the top still shows the page beneath
    EXPECT_EQ(at(half, 160, 560).b, 255);
    NSRunLoop::mainRunLoop()->advance(UIViewController::kPresentDuration);
    EXPECT_EQ(at(draw(), 160, 20).b, 255);
}

TEST_F(SettingsRender, ComposersAreSheetsUnderABarWithTheirFieldsFilledIn) {
    auto* root = new UIViewController();
    UIWindowSetRootViewController(window, root);
    auto* mail = new MFMailComposeViewController();
    mail->setSubject(NSSTR("Melodeck"));
    mail->setToRecipients(NSArray::arrayWithObjects({NSSTR("someone@example.invalid")}));
    mail->setMessageBody(NSSTR("Hello"), false);
    root->presentViewController(mail, false);
    NSRunLoop::mainRunLoop()->advance(0);
    render::Frame f = draw();
    EXPECT_GT(inkIn(f, CGRectMake(0, 64, 320, 80)), 200);  // recipients, subject, text
    EXPECT_LT(inkIn(f, CGRectMake(0, 300, 320, 200)), 5);
    CGRect send = mail->navigationBar()->rightButton()->screenFrame();
    EXPECT_GT(inkIn(f, send, 230), 20);  // Send, in the tint
    mail->dismissViewControllerAnimated(false);
    NSRunLoop::mainRunLoop()->advance(0);

    auto* post = new TWTweetComposeViewController();
    post->setInitialText(NSSTR("Listening with Melodeck"));
    root->presentViewController(post, false);
    NSRunLoop::mainRunLoop()->advance(0);
    EXPECT_GT(inkIn(draw(), CGRectMake(0, 64, 320, 40)), 200);
}

// ---- the shimmer band and the wizard's rows ----

TEST_F(SettingsRender, AGradientMaskDimsTheLabelWhereItsColoursAreClear) {
    auto* label = new UILabel(CGRectMake(0, 100, 320, 60));
    label->setText(NSSTR("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"));
    label->setFont(UIFont::boldSystemFontOfSize(40));
    label->setTextColor(UIColor::redColor());
    window->addSubview(label);
    auto* mask = CAGradientLayer::layer();
    mask->colors = {UIColor::blackColor()->CGColor(), UIColor::colorWithWhite(0, 0.1)->CGColor(),
                    UIColor::blackColor()->CGColor()};
    mask->setFrame(CGRectMake(0, 0, 320, 60));
    mask->startPoint = CGPointMake(0, 0.5);
    mask->endPoint = CGPointMake(1, 0.5);
    mask->locations = {0.25, 0.5, 0.75};
    label->layer()->setMask(mask);
    // Red text where the mask is opaque, barely any in the band's middle.
    auto redIn = [&](const render::Frame& f, double x0) {
        int n = 0;
        for (double y = 100; y < 160; y += 0.5)
            for (double x = x0; x < x0 + 20; x += 0.5) {
                RGBA p = at(f, x, y);
                n += p.r > 200 && p.g < 60;
            }
        return n;
    };
    render::Frame f = draw();
    EXPECT_GT(redIn(f, 10), 200);
    EXPECT_LT(redIn(f, 150), redIn(f, 10) / 10);
    label->layer()->setMask(nullptr);
    EXPECT_GT(redIn(draw(), 150), 200);
}

// The wizard's on/off row as it is built: a white pill clipped to its radius with a
// hairline, a patterned fill up to the knob's middle, the white knob in front.
TEST_F(SettingsRender, APillTrackShowsItsPatternFillUpToTheKnobAndClipsItsCorners) {
    window->setBackgroundColor(UIColor::blackColor());
    auto* track = new UIView(CGRectMake(100, 100, 55, 34));
    auto pill = [](UIView* v) {
        v->setBackgroundColor(UIColor::whiteColor());
        v->setClipsToBounds(true);
        v->layer()->setCornerRadius(v->frame().size.height / 2);
        v->layer()->setBorderColor(UIColor::grayColor()->CGColor());
        v->layer()->setBorderWidth(0.5);
    };
    pill(track);
    auto* knob = new UIView(CGRectMake(21, 0, 34, 34));
    pill(knob);
    auto* fill = new UIView(CGRectMake(0, 0, 38, 34));
    fill->setBackgroundColor(UIColor::colorWithPatternImage(stripes()));
    track->addSubview(fill);
    track->addSubview(knob);
    window->addSubview(track);
    render::Frame f = draw();
    EXPECT_TRUE(isPattern(at(f, 112, 117)));          // the fill, left of the knob
    EXPECT_TRUE(isWhite(at(f, 100 + 21 + 17, 117)));  // the knob's middle
    EXPECT_EQ(at(f, 100.5, 100.5).r, 0);              // the clipped corner shows what is behind
    RGBA rim = at(f, 127.5, 100.1);                   // the hairline along the top
    EXPECT_LT(rim.r, 250);
    EXPECT_GT(rim.r, 100);
}

}  // namespace
