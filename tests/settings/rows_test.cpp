// The wizard's row controls on screen, with the real preferences file and the virtual clock.
#include <string>

#include "platform/device/DeviceRoot.h"
#include "tests/settings/SettingsTest.h"

namespace {

using namespace settingstest;

// Builds Switcher and Linker rows through the Objective-C runtime, puts them in a key window, taps
// them and checks frames, labels and stored preferences. RowsTest makes a new window for each
// test, and its helpers reach a row's parts by subview index, so the order icon, label, track
// matters, as does fill before knob inside the track. A tap only starts a move: the preference is
// written when the 0.3 s slide ends, so the tests step the clock to either side of that moment.
constexpr const char* kSupport = "/Library/Application Support/Melodeck/";

UIImage* supportImage(const char* file) {
    return UIImage::imageWithContentsOfFile(NSSTR((std::string(kSupport) + file).c_str()));
}

class RowsTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        window_ = new UIWindow(UIScreen::mainScreen()->bounds());
        window_->makeKeyAndVisible();
    }

    // A row at y = 100 of the window.
    UIView* switcher(const char* key, UIImage* image, CGRect frame = CGRectMake(0, 100, 320, 45)) {
        auto* row =
            msg<UIView*>(msg<id>(objc_getClass("Switcher"), "alloc"),
                         "initWithFrame:name:image:border:", frame, NSSTR(text(key).c_str()), image, true);
        window_->addSubview(row);
        return row;
    }

    // Down and up happen at one point with no time between them, and the zero advance leaves the
    // clock where it is, so callers can time a slide from the tap itself.
    static void tap(CGPoint p) {
        uikit::fingerDown(p);
        uikit::fingerUp();
        advance(0);
    }

    static UIView* trackOf(UIView* row) { return row->subviews().at(2); }
    // Fill and knob frames are relative to the track, not to the row. The fill comes first in the
    // track, so the knob is drawn over it.
    static UIView* fillOf(UIView* row) { return trackOf(row)->subviews().at(0); }
    static UIView* knobOf(UIView* row) { return trackOf(row)->subviews().at(1); }
};

void expectFrame(CGRect r, double x, double y, double w, double h, const char* what) {
    EXPECT_NEAR(r.origin.x, x, 1e-4) << what;
    EXPECT_NEAR(r.origin.y, y, 1e-4) << what;
    EXPECT_NEAR(r.size.width, w, 1e-4) << what;
    EXPECT_NEAR(r.size.height, h, 1e-4) << what;
}

TEST_F(RowsTest, SwitcherGeometryOffAndOn) {
    md_test_writePref("tint", "red", false);
    // A true flag is planted here so that the first change can be seen to clear it, while tint
    // must come through the same change untouched.
    md_test_writePref("checked", true, false);
    UIView* row = switcher("cover", supportImage("attivo@2x.png"));
    ASSERT_EQ(row->subviews().size(), 3u);
    auto* icon = dynamic_cast<UIImageView*>(row->subviews()[0]);
    auto* label = dynamic_cast<UILabel*>(row->subviews()[1]);
    ASSERT_TRUE(icon && label);
    expectFrame(icon->frame(), 20, 8, 29, 29, "icon");
    EXPECT_EQ(icon->contentMode(), UIViewContentModeCenter);
    ASSERT_NE(icon->image(), nullptr);
    EXPECT_EQ(icon->image()->fileName(), "attivo@2x.png");
    EXPECT_EQ(label->frame().origin.x, 64);
    EXPECT_EQ(label->text()->str(), text("cover"));
    EXPECT_NEAR(label->frame().origin.y, (45 - label->frame().size.height) / 2, 1e-9);
    EXPECT_GT(label->frame().size.width, 0);
    EXPECT_EQ(row->layer()->name(), text("cover"));
    EXPECT_TRUE(row->clipsToBounds());
    EXPECT_EQ(row->layer()->borderWidth(), 0.5);

    UIView* track = trackOf(row);
    // The track ends 20 points short of the row's right edge: 245 + 55 = 300. Its radius is half
    // its height, 35 / 2 = 17.5, which makes the ends round.
    expectFrame(track->frame(), 245, 5, 55, 35, "track");
    EXPECT_EQ(track->layer()->cornerRadius(), 17.5);
    EXPECT_TRUE(track->clipsToBounds());
    expectFrame(knobOf(row)->frame(), 0.1, 0.1, 34.8, 34.8, "knob");
    EXPECT_NEAR(knobOf(row)->layer()->cornerRadius(), 17.4, 1e-9);
    expectFrame(fillOf(row)->frame(), 0, 0, 17.4, 34.8, "fill");
    ASSERT_NE(fillOf(row)->backgroundColor()->patternImage(), nullptr);
    EXPECT_EQ(fillOf(row)->backgroundColor()->patternImage()->fileName(), "pattern@2x.png");
    EXPECT_EQ(pref("cover"), nullptr);  // nothing stored until a change

    tap(CGPointMake(160, 122));
    advance(0.29);
    EXPECT_EQ(pref("cover"), nullptr);  // taken only when the move ends
    advance(0.02);
    EXPECT_TRUE(prefBool("cover"));
    ASSERT_NE(pref("checked"), nullptr);
    EXPECT_FALSE(prefBool("checked"));
    EXPECT_EQ(prefText("tint"), "red");
    // The knob rests against the track's right end, 55 - 34.8 = 20.2, and the fill reaches the
    // knob's centre, 20.2 + 17.4 = 37.6.
    expectFrame(knobOf(row)->frame(), 20.2, 0, 34.8, 34.8, "knob on");
    expectFrame(fillOf(row)->frame(), 0, 0, 37.6, 34.8, "fill on");

    tap(CGPointMake(30, 122));  // anywhere on the row
    advance(0.31);
    // The key must exist before its value is read, so that the false below is a stored false and
    // not a missing entry.
    ASSERT_NE(pref("cover"), nullptr);
    EXPECT_FALSE(prefBool("cover"));
    expectFrame(knobOf(row)->frame(), 0, 0, 34.8, 34.8, "knob off");
    expectFrame(fillOf(row)->frame(), 0, 0, 17.4, 34.8, "fill off");
}

// The state is stored only at the end of a slide, so the tap at 0.1 s still reads off and starts
// another move to on. By 0.45 s both moves are over and the row is on, not switched back.
TEST_F(RowsTest, ASecondTapDuringTheMoveSeesTheOldState) {
    UIView* row = switcher("square", nullptr);
    tap(CGPointMake(160, 122));
    advance(0.1);
    tap(CGPointMake(160, 122));
    advance(0.35);
    EXPECT_TRUE(prefBool("square"));
    expectFrame(knobOf(row)->frame(), 20.2, 0, 34.8, 34.8, "knob");
}

TEST_F(RowsTest, ARowWhoseKeyIsStoredOnStartsOffAndSlidesOn) {
    md_test_writePref("cloud", true, false);
    md_test_writePref("checked", true, false);
    UIView* row = switcher("cloud", supportImage("Cloud.png"));
    double t = uikit::now();
    // The presentation frame is read because the model frame of a running animation can already
    // hold its final value.
    EXPECT_NEAR(knobOf(row)->presentationFrame(t).origin.x, 0.1, 1e-9);
    EXPECT_TRUE(prefBool("checked"));
    advance(0.31);
    EXPECT_NEAR(knobOf(row)->presentationFrame(uikit::now()).origin.x, 20.2, 1e-4);
    EXPECT_TRUE(prefBool("cloud"));
    ASSERT_NE(pref("checked"), nullptr);
    EXPECT_FALSE(prefBool("checked"));
}

TEST_F(RowsTest, SwitcherWithoutImageOrLanguageFile) {
    struct Case {
        bool image;
        bool languages;
        double labelX;
    };
    for (const Case& c : {Case{false, true, 15}, Case{true, false, 64}}) {
        // The file is not put back, so the case without languages has to stay last in the list.
        if (!c.languages)
            std::filesystem::remove(
                device::hostPath("/Library/Application Support/Melodeck/Languages/en.plist"));
        UIView* row = switcher("cover", c.image ? supportImage("Cover.png") : nullptr);
        EXPECT_EQ(row->subviews()[1]->frame().origin.x, c.labelX);
        msg<void>(row, "animate");
        advance(0.31);
        // With the language file gone the row has no name, and its state is stored under the
        // literal key "(null)".
        EXPECT_TRUE(prefBool(c.languages ? "cover" : "(null)"));
        row->removeFromSuperview();
    }
}

// Kept outside the test so that the lambda behind the "go" method can count without capturing
// anything.
int linkerTaps = 0;

TEST_F(RowsTest, LinkerLabelChevronAndAction) {
    Class target = objc_allocateClassPair(NSObject::class_(), "LinkerTarget");
    class_addMethod(target, sel_registerName("go"),
                    objc::makeIMPFrom<void(NSObject*, SEL)>([](NSObject*, SEL) { ++linkerTaps; }), "v@:");
    objc_registerClassPair(target);
    id t = msg<id>(msg<id>(target, "alloc"), "init");
    struct Case {
        UIImage* image;
        double labelX;
    };
    // Each row goes 100 points below the one before, as the earlier row stays in the window and
    // must not receive the later tap. The tap at y + 22 falls mid-height in a 45-point row.
    double y = 100;
    for (const Case& c : {Case{nullptr, 15}, Case{supportImage("Finish@2x.png"), 64}}) {
        auto* row = msg<UIView*>(msg<id>(objc_getClass("Linker"), "alloc"),
                                 "initWithFrame:name:image:border:target:action:", CGRectMake(0, y, 320, 45),
                                 NSSTR("Tutorial"), c.image, false, t, sel_registerName("go"));
        window_->addSubview(row);
        ASSERT_EQ(row->subviews().size(), 3u);
        EXPECT_EQ(row->subviews()[1]->frame().origin.x, c.labelX);
        EXPECT_FALSE(row->clipsToBounds());
        auto* chevron = dynamic_cast<UIImageView*>(row->subviews()[2]);
        ASSERT_NE(chevron, nullptr);
        expectFrame(chevron->frame(), 275, 0, 25, 45, "chevron");
        ASSERT_NE(chevron->image(), nullptr);
        EXPECT_EQ(chevron->image()->fileName(), "dir@2x.png");
        linkerTaps = 0;
        tap(CGPointMake(160, y + 22));
        EXPECT_EQ(linkerTaps, 1);
        y += 100;
    }
}

}  // namespace
