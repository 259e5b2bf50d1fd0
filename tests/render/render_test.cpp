// The renderer against hand-made view trees on an iPhone 5s screen (320 × 568 points, 2×).
#include "platform/render/Render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "platform/backdrop/UIBackdropView.h"
#include "platform/device/DeviceProfile.h"
#include "platform/genie/Genie.h"
#include "platform/render/Blur.h"
#include "platform/ring/ProgressRingView.h"
#include "platform/uikit/UIKit.h"

#include "tests/support/Pixels.h"

namespace {

using pixels::at;
using pixels::RGBA;

// The tolerance is inclusive and applies to each channel, alpha too, so a see-through pixel does
// not pass for an opaque one. The default of 3 absorbs rounding: black at half strength over white
// is 127.5, and 127 and 128 both match a wanted 128.
bool near(RGBA p, RGBA q, int tolerance = 3) {
    return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance &&
           std::abs(p.b - q.b) <= tolerance && std::abs(p.a - q.a) <= tolerance;
}

std::string str(RGBA p) {
    return "(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," +
           std::to_string(p.a) + ")";
}

class RenderTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so no case measures against
    // another device's size or scale. The white background matters as well: kWhite in the cases
    // below mostly means that nothing was drawn over the window.
    void SetUp() override {
        ASSERT_TRUE(device::setProfile("iphone5s"));
        window = UIWindow::initWithFrame(CGRectMake(0, 0, 320, 568));
        window->setBackgroundColor(UIColor::whiteColor());
        window->makeKeyAndVisible();
    }

public:
    // Draws at the run loop's current time, so a test moves an animation on by advancing the loop
    // between two draws. With no scale given the frame comes out at the profile's scale. It is
    // public, like the helpers below, because the case lambdas work through a RenderTest&, and C++
    // bars a derived test from protected members reached that way.
    render::Frame draw() { return renderer.renderScreen(NSRunLoop::mainRunLoop()->now()); }
    // The frame is in the coordinates of the parent, or of the window when none is given. The new
    // view goes in front of the siblings already there, so the order of calls is the order of
    // drawing. A null colour serves for plain containers.
    UIView* add(CGRect f, UIColor* bg, UIView* parent = nullptr) {
        UIView* v = UIView::initWithFrame(f);
        v->setBackgroundColor(bg);
        (parent ? parent : window)->addSubview(v);
        return v;
    }
    // An opaque image of w × h pixels: the left half `left`, the right half `right`.
    static UIImage* halves(int w, int h, uint32_t left, uint32_t right, double scale = 1) {
        auto px = std::make_shared<ImagePixels>();
        // The stride counts bytes, and rows have no padding, which is what lets the loop below
        // index whole pixels as y * w + x.
        px->width = w, px->height = h, px->stride = w * 4;
        px->data.resize(size_t(px->stride) * h);
        // Each pixel is one 32-bit word with alpha in the top byte, then red, green and blue:
        // 0xffff0000 is opaque red.
        auto* d = reinterpret_cast<uint32_t*>(px->data.data());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) d[y * w + x] = x < w / 2 ? left : right;
        // The scale sets the size in points: 20 pixels at scale 2 make an image 10 points wide.
        return UIImage::imageWithPixels(px, scale);
    }
    // One renderer serves all the draws of a test, so whatever it keeps from one frame can show up
    // in the next. The backdrop and scale tests depend on that.
    render::Renderer renderer;
    UIWindow* window = nullptr;
};

const RGBA kRed{255, 0, 0, 255}, kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255}, kBlue{0, 0, 255, 255};

// The view properties every picture depends on, one tree per case.
TEST_F(RenderTest, ViewPropertiesAsDrawn) {
    // The probe x, y is in points on the screen, not in pixels of the frame, and build runs on a
    // window that has just been emptied.
    struct Case {
        const char* what;
        std::function<void(RenderTest&)> build;
        double x, y;
        RGBA want;
    };
    const Case cases[] = {
        {"a background fills the frame",
         [](RenderTest& t) { t.add(CGRectMake(10, 10, 50, 50), UIColor::redColor()); }, 35, 35, kRed},
        {"outside the frame the window shows",
         [](RenderTest& t) { t.add(CGRectMake(10, 10, 50, 50), UIColor::redColor()); }, 65, 35, kWhite},
        {"a hidden view is not drawn",
         [](RenderTest& t) { t.add(CGRectMake(10, 10, 50, 50), UIColor::redColor())->setHidden(true); }, 35,
         35, kWhite},
        {"alpha blends with what lies behind",
         [](RenderTest& t) { t.add(CGRectMake(10, 10, 50, 50), UIColor::blackColor())->setAlpha(0.5); },
         35,
         35,
         {128, 128, 128, 255}},
        {"a layer's opacity blends as well",
         [](RenderTest& t) {
             // Black at half strength over white gives 255 × 0.5 = 127.5 in each colour channel,
             // while the frame itself stays opaque.
             t.add(CGRectMake(10, 10, 50, 50), UIColor::blackColor())->layer()->setOpacity(0.5);
         },
         35,
         35,
         {128, 128, 128, 255}},
        {"a subview lies in its superview's coordinates",
         [](RenderTest& t) {
             // The child covers 110 to 130 on the screen, so 120 is its centre. Were its origin
             // taken as the screen's, it would lie at 10 to 30 and the probe would find the
             // parent's red.
             UIView* p = t.add(CGRectMake(100, 100, 100, 100), UIColor::redColor());
             t.add(CGRectMake(10, 10, 20, 20), UIColor::blueColor(), p);
         },
         120, 120, kBlue},
        {"clipping to bounds cuts a subview off",
         [](RenderTest& t) {
             // The child runs from 140 to 180 and the parent ends at 150, so 160 lies in the part
             // that only clipping removes. The next case probes the same point without clipping.
             UIView* p = t.add(CGRectMake(100, 100, 50, 50), UIColor::redColor());
             p->setClipsToBounds(true);
             t.add(CGRectMake(40, 0, 40, 20), UIColor::blueColor(), p);
         },
         160, 105, kWhite},
        {"without clipping the subview shows past the bounds",
         [](RenderTest& t) {
             UIView* p = t.add(CGRectMake(100, 100, 50, 50), UIColor::redColor());
             t.add(CGRectMake(40, 0, 40, 20), UIColor::blueColor(), p);
         },
         160, 105, kBlue},
        {"a corner radius rounds the background off",
         [](RenderTest& t) {
             // The corner's circle has its centre at (40, 40). The probe (12, 12) is about 39.6
             // points from it, beyond the radius of 30; the next case probes (30, 30), about 14.1
             // away and so inside.
             t.add(CGRectMake(10, 10, 100, 100), UIColor::redColor())->layer()->setCornerRadius(30);
         },
         12, 12, kWhite},
        {"the rounded background fills inside the corner",
         [](RenderTest& t) {
             t.add(CGRectMake(10, 10, 100, 100), UIColor::redColor())->layer()->setCornerRadius(30);
         },
         30, 30, kRed},
        {"a border lies over the edge",
         [](RenderTest& t) {
             // The border lies within the frame: 4 points wide, it covers 10 to 14, and the probe
             // at 11.5 falls in it.
             UIView* v = t.add(CGRectMake(10, 10, 100, 100), UIColor::redColor());
             v->layer()->setBorderWidth(4);
             v->layer()->setBorderColor(UIColor::blueColor()->CGColor());
         },
         11.5, 60, kBlue},
        {"a border lies over the subviews",
         [](RenderTest& t) {
             UIView* v = t.add(CGRectMake(10, 10, 100, 100), UIColor::redColor());
             v->layer()->setBorderWidth(4);
             v->layer()->setBorderColor(UIColor::blueColor()->CGColor());
             // This subview fills the whole bounds, the border's strip included, so blue at the
             // probe means the border was painted after the subviews.
             t.add(CGRectMake(0, 0, 100, 100), UIColor::blackColor(), v);
         },
         11.5, 60, kBlue},
        {"a scale transform turns about the centre",
         [](RenderTest& t) {
             // Halved about its centre at 150 the view covers 125 to 175, which leaves 110 white.
             // Halved about its top left corner it would cover 100 to 150, and the probe would be
             // red.
             t.add(CGRectMake(100, 100, 100, 100), UIColor::redColor())
                 ->setTransform(CGAffineTransformMakeScale(0.5, 0.5));
         },
         110, 110, kWhite},
        {"a pattern colour tiles its image",
         [](RenderTest& t) {
             // A tile is 20 pixels at scale 2, so 10 points wide with its left 5 red. The probe at
             // 12.5 is 2.5 points into the second tile; tiles drawn at 20 points would show blue
             // there.
             t.add(CGRectMake(0, 0, 100, 100),
                   UIColor::colorWithPatternImage(halves(20, 20, 0xffff0000, 0xff0000ff, 2)));
         },
         12.5, 50, kRed},
        {"a window of a higher level lies in front",
         [](RenderTest& t) {
             UIWindow* w = UIWindow::initWithFrame(CGRectMake(0, 0, 320, 100));
             w->setWindowLevel(UIWindowLevelStatusBar);
             w->setBackgroundColor(UIColor::blueColor());
             w->makeKeyAndVisible();
             // This goes into the fixture's own window, after the blue one was shown, so only the
             // window level can keep blue in front at the probe.
             t.add(CGRectMake(0, 0, 320, 200), UIColor::redColor());
         },
         50, 50, kBlue},
        {"a window that was never shown is not drawn",
         [](RenderTest& t) {
             // Without makeKeyAndVisible the window stays hidden, and its high level must not
             // bring it into the picture.
             UIWindow* w = UIWindow::initWithFrame(CGRectMake(0, 0, 320, 100));
             w->setWindowLevel(UIWindowLevelStatusBar);
             w->setBackgroundColor(UIColor::blueColor());
         },
         50, 50, kWhite},
    };
    for (const Case& c : cases) {
        // The loop walks a copy because removeFromSuperview changes the window's own list of
        // subviews.
        for (UIView* v : std::vector<UIView*>(window->subviews())) v->removeFromSuperview();
        c.build(*this);
        render::Frame f = draw();
        RGBA got = at(f, c.x, c.y);
        EXPECT_TRUE(near(got, c.want)) << c.what << ": got " << str(got) << ", want " << str(c.want);
        // A window made by a case outlives it. Left visible, it would cover the top of the screen
        // in the cases that follow.
        for (UIWindow* w : UIWindow::windowsByLevel())
            if (w != window) w->setHidden(true);
    }
}

// A view that paints the whole screen opaque hides what lies beneath it, so the renderer
// skips that; these are the cases where something beneath still shows.
TEST_F(RenderTest, WhatLiesBeneathAnOpaqueScreenShowsWhereItCan) {
    UIImage* opaque = halves(64, 64, 0xff0000ff, 0xff0000ff);  // blue all over
    struct Case {
        const char* what;
        // The adjustment gets the image view when it is already in the window, in front of a red
        // view that fills the screen.
        std::function<void(RenderTest&, UIImageView*)> adjust;
        double x, y;
        RGBA want;
    };
    const Case cases[] = {
        {"an opaque screen hides the red beneath", [](RenderTest&, UIImageView*) {}, 50, 50, kBlue},
        {"a translucent one lets it through",
         [](RenderTest&, UIImageView* v) { v->setAlpha(0.5); },
         50,
         50,
         {128, 0, 128, 255}},
        {"rounded and clipped, its corners show it",
         [](RenderTest&, UIImageView* v) {
             // The view starts at -10, so the corner's circle has its centre at (30, 30). The
             // probe (1, 1) is about 41 points away, just outside the radius of 40, and the red
             // beneath has to show.
             v->layer()->setCornerRadius(40);
             v->setClipsToBounds(true);
         },
         1, 1, kRed},
        {"a template is only its shape",
         [](RenderTest&, UIImageView* v) {
             // The left half of this image is clear, and stretched over the view it reaches to x =
             // 160. The probe at 50 is therefore red, although the view still covers the screen;
             // blue would mean that the tint ignored the image's coverage.
             v->setImage(halves(64, 64, 0x00000000, 0xff000000)
                             ->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate));
             v->setTintColor(UIColor::blueColor());
         },
         50, 50, kRed},
        {"inside a clipping parent it covers only the parent",
         [](RenderTest& t, UIImageView* v) {
             UIView* parent = t.add(CGRectMake(0, 0, 160, 568), nullptr);
             parent->setClipsToBounds(true);
             // Adding the view here moves it out of the window into the parent, which is 160
             // points wide. The view's own frame still spans the screen, so only the clipping
             // uncovers the red at 250.
             parent->addSubview(v);
         },
         250, 50, kRed},
        {"a view added after it is drawn over it",
         [](RenderTest& t, UIImageView*) { t.add(CGRectMake(40, 40, 20, 20), UIColor::greenColor()); },
         50,
         50,
         {0, 255, 0, 255}},
        {"its superview's border lies over it",
         [](RenderTest& t, UIImageView*) {
             t.window->layer()->setBorderWidth(6);
             t.window->layer()->setBorderColor(UIColor::greenColor()->CGColor());
         },
         1,
         300,
         {0, 255, 0, 255}},
    };
    for (const Case& c : cases) {
        for (UIView* v : std::vector<UIView*>(window->subviews())) v->removeFromSuperview();
        // The border case changes the window itself, which removing the subviews does not undo.
        window->layer()->setBorderWidth(0);
        add(CGRectMake(0, 0, 320, 568), UIColor::redColor());
        // The view overhangs the screen by 10 points on every side, so it covers the screen
        // without matching its frame exactly.
        auto* screen = UIImageView::initWithFrame(CGRectMake(-10, -10, 340, 588));
        screen->setImage(opaque);
        window->addSubview(screen);
        c.adjust(*this, screen);
        RGBA got = at(draw(), c.x, c.y);
        EXPECT_TRUE(near(got, c.want)) << c.what << ": got " << str(got) << ", want " << str(c.want);
    }
    // Nothing left of an earlier picture where no window paints.
    for (UIWindow* w : UIWindow::windowsByLevel()) w->setHidden(true);
    // With every window hidden the frame must be opaque black, alpha 255 included, rather than
    // clear or the picture drawn before.
    RGBA after = at(draw(), 50, 50);
    EXPECT_TRUE(near(after, kBlack)) << str(after);
}

TEST_F(RenderTest, FrameIsAtTheProfileScaleAndWritesPNG) {
    render::Frame f = draw();
    EXPECT_EQ(f.width(), 640);
    EXPECT_EQ(f.height(), 1136);
    std::string path = ::testing::TempDir() + "/render_test_frame.png";
    ASSERT_TRUE(f.writePNG(path));
    // When reading fails, cairo hands back a surface in an error state with width 0 rather than
    // null, so a bad file fails the width check instead of crashing.
    cairo_surface_t* back = cairo_image_surface_create_from_png(path.c_str());
    EXPECT_EQ(cairo_image_surface_get_width(back), 640);
    cairo_surface_destroy(back);
    EXPECT_FALSE(f.writePNG("/nonexistent-folder/x.png"));
}

// A window showing the screen smaller asks for it at its own scale; a frame drawn so, in
// between, leaves no trace in the next one at the profile's scale (a replay's snapshots are
// the window's).
TEST_F(RenderTest, AtAnotherScaleTheSameScreenAndNoTraceAfterwards) {
    add(CGRectMake(0, 0, 160, 568), UIColor::redColor());
    add(CGRectMake(160, 0, 160, 568), UIColor::blueColor());
    // The left half of this image spans about 20 to 41 on the screen, so the probe at (30, 50)
    // below reads its green.
    auto* image = UIImageView::initWithFrame(CGRectMake(20.3, 40.7, 41, 41));  // scaled, off the pixel grid
    image->setImage(halves(30, 30, 0xff00ff00, 0xff000000));
    window->addSubview(image);
    auto* settings =
        _UIBackdropViewSettings::settingsForStyle(_UIBackdropViewSettingsAdaptiveLight::class_(), 2060);
    // The backdrop straddles the red and blue edge at 160. It brings the blur into the comparison,
    // the part of a picture that the renderer keeps between frames.
    auto* blur = _UIBackdropView::initWithFrame(CGRectMake(60, 300, 200, 200), false, settings);
    blur->applySettings(settings);
    window->addSubview(blur);
    // Takes in the whole buffer, stride times height, so a difference in a single pixel counts.
    auto bytes = [](const render::Frame& f) {
        return std::string(reinterpret_cast<const char*>(f.data()), size_t(f.stride()) * f.height());
    };
    // One time for all the frames: the clock stands still, and any difference has to come from the
    // renderer.
    const double t = NSRunLoop::mainRunLoop()->now();
    // The renderer is a temporary and is gone after this statement, while its frame is read
    // further down. A Frame must not depend on the renderer that drew it.
    render::Frame fresh = render::Renderer().renderScreen(t);
    render::Frame before = draw();
    render::Frame small = renderer.renderScreen(t, 1);
    EXPECT_EQ(small.width(), 320);
    EXPECT_EQ(small.height(), 568);
    EXPECT_EQ(small.scale(), 1);
    // The points are the red half, the blue half, the image and the blurred edge. The tolerance is
    // wide because at scale 1 each pixel covers four of the larger frame's.
    for (auto [x, y] : {std::pair{80.0, 100.0}, {240.0, 100.0}, {30.0, 50.0}, {160.0, 400.0}})
        EXPECT_TRUE(near(at(small, x, y), at(before, x, y), 24))
            << x << "," << y << ": " << str(at(small, x, y)) << " against " << str(at(before, x, y));
    render::Frame after = draw();
    // Comparing inside EXPECT_TRUE keeps a failure from printing both buffers, some 2.9 million
    // bytes each.
    EXPECT_TRUE(bytes(after) == bytes(before)) << "the frame at scale 1 changed the next one";
    EXPECT_TRUE(bytes(after) == bytes(fresh)) << "a renderer's first frame is as its later ones";
}

TEST_F(RenderTest, ImagesByContentModeAndTemplateTint) {
    UIImage* img = halves(40, 20, 0xffff0000, 0xff0000ff);  // 40 × 20 points
    // No content mode is set, so this also checks the default. Stretched to 100 × 100, the two
    // halves meet at x = 50.
    auto* fill = UIImageView::initWithFrame(CGRectMake(0, 0, 100, 100));
    fill->setImage(img);
    window->addSubview(fill);
    auto* fit = UIImageView::initWithFrame(CGRectMake(0, 200, 100, 100));
    fit->setImage(img);
    // The image grows 2.5 times to 100 × 50, which puts it at y 225 to 275. The probe at 210 is in
    // the bar above it, the one at 250 inside.
    fit->setContentMode(UIViewContentModeScaleAspectFit);
    window->addSubview(fit);
    auto* centre = UIImageView::initWithFrame(CGRectMake(200, 0, 100, 100));
    centre->setImage(img);
    // Unscaled, the 40 × 20 image lies at x 230 to 270 and y 40 to 60, with red up to 250 and blue
    // after it.
    centre->setContentMode(UIViewContentModeCenter);
    window->addSubview(centre);
    // A template keeps only the image's coverage; the colour is the tint inherited from above.
    UIView* tinted = add(CGRectMake(200, 200, 100, 100), nullptr);
    // The tint is set on the container and not on the image view. Both halves of the image are
    // opaque, so red and blue alike must turn green.
    tinted->setTintColor(UIColor::greenColor());
    auto* tmpl = UIImageView::initWithFrame(CGRectMake(0, 0, 100, 100));
    tmpl->setImage(img->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate));
    tinted->addSubview(tmpl);

    render::Frame f = draw();
    EXPECT_TRUE(near(at(f, 20, 90), kRed)) << "scale to fill stretches over the whole view";
    EXPECT_TRUE(near(at(f, 80, 90), kBlue));
    EXPECT_TRUE(near(at(f, 50, 210), kWhite)) << "aspect fit leaves bars above and below";
    EXPECT_TRUE(near(at(f, 20, 250), kRed));
    EXPECT_TRUE(near(at(f, 215, 50), kWhite)) << "centre keeps the natural size";
    EXPECT_TRUE(near(at(f, 235, 50), kRed));
    EXPECT_TRUE(near(at(f, 265, 50), kBlue));
    EXPECT_TRUE(near(at(f, 220, 250), {0, 255, 0, 255}))
        << "template drawn in the tint: " << str(at(f, 220, 250));
    EXPECT_TRUE(near(at(f, 280, 250), {0, 255, 0, 255}));
}

TEST_F(RenderTest, LabelsDrawTheirTextAligned) {
    // Dark ink on white: the column where the ink lies tells the alignment.
    auto inkColumns = [&](const render::Frame& f, double y0, double y1) {
        // One count for each point across the screen. Only the left pixel of each pair is sampled,
        // which is fine enough for limits of several points.
        std::vector<int> cols(320, 0);
        for (int x = 0; x < 320; ++x)
            for (double y = y0; y < y1; y += 0.5)
                if (at(f, x + 0.25, y).r < 128) cols[size_t(x)]++;
        return cols;
    };
    auto span = [](const std::vector<int>& cols) {
        // Without ink both ends stay -1, which the assertions below catch before any arithmetic is
        // done on them.
        int lo = -1, hi = -1;
        for (int x = 0; x < int(cols.size()); ++x)
            if (cols[size_t(x)]) {
                if (lo < 0) lo = x;
                hi = x;
            }
        return std::pair{lo, hi};
    };
    struct Case {
        long alignment;
        double y;
    };
    const Case cases[] = {{NSTextAlignmentLeft, 0}, {NSTextAlignmentCenter, 40}, {NSTextAlignmentRight, 80}};
    for (const Case& c : cases) {
        // Labels 30 points high start 40 apart, so each band of rows measured below holds the ink
        // of one label only.
        auto* l = UILabel::initWithFrame(CGRectMake(0, c.y, 320, 30));
        l->setText(NSSTR("Melodeck"));
        l->setFont(UIFont::fontWithName("HelveticaNeue", 15));
        l->setTextAlignment(c.alignment);
        window->addSubview(l);
    }
    render::Frame f = draw();
    auto [l0, l1] = span(inkColumns(f, 0, 30));
    auto [c0, c1] = span(inkColumns(f, 40, 70));
    auto [r0, r1] = span(inkColumns(f, 80, 110));
    ASSERT_GE(l0, 0) << "no ink for the left label";
    ASSERT_GE(c0, 0) << "no ink for the centred label";
    ASSERT_GE(r0, 0) << "no ink for the right label";
    // A few points of slack leave room for the blank space beside the first letter. The right edge
    // gets the same below.
    EXPECT_LT(l0, 4);
    EXPECT_NEAR((c0 + c1) / 2.0, 160, 4);
    EXPECT_GT(r1, 315);
    EXPECT_NEAR(l1 - l0, c1 - c0, 2) << "the same text has the same width";
}

// A title with an emoji draws the emoji in its colours, from the colour emoji font, not a
// box of its code in the text's colour.
TEST_F(RenderTest, EmojiInALabelDrawInColour) {
    auto* l = UILabel::initWithFrame(CGRectMake(10, 10, 300, 60));
    l->setText(NSSTR("Apple \U0001F34E"));
    l->setFont(UIFont::fontWithName("HelveticaNeue", 40));
    window->addSubview(l);
    render::Frame f = draw();
    int red = 0;
    for (double y = 10; y < 70; y += 0.5)
        for (double x = 10; x < 310; x += 0.5) {
            RGBA p = at(f, x, y);
            // The label sets no text colour, so its letters are dark and fail the red test. Steps
            // of half a point visit each pixel of the 2× frame once, so the count is in pixels.
            red += p.r > 160 && p.g < 110 && p.b < 110;
        }
    EXPECT_GT(red, 200) << "the apple is red";
}

TEST_F(RenderTest, TextFieldShowsItsPlaceholderUntilThereIsText) {
    auto* field = UITextField::initWithFrame(CGRectMake(0, 0, 320, 30));
    auto* attrs = NSMutableDictionary::dictionary();
    // The placeholder is red and the text blue, so the colour of the ink alone tells which of the
    // two was drawn.
    attrs->setObject(UIColor::redColor(), std::string(NSForegroundColorAttributeName));
    field->setAttributedPlaceholder(NSAttributedString::initWithString(NSSTR("Search"), attrs));
    field->setTextColor(UIColor::blueColor());
    window->addSubview(field);
    auto inked = [&](const render::Frame& f, auto isInk) {
        int n = 0;
        for (double x = 0; x < 320; x += 0.5)
            for (double y = 0; y < 30; y += 0.5) n += isInk(at(f, x, y));
        return n;
    };
    // Smoothed edges of red letters on white have raised green and blue, so up to 150 is let
    // through; plain white fails at 255.
    auto reddish = [](RGBA p) { return p.r > 200 && p.g < 150 && p.b < 150; };
    auto bluish = [](RGBA p) { return p.b > 200 && p.r < 150 && p.g < 150; };
    render::Frame f = draw();
    EXPECT_GT(inked(f, reddish), 20) << "the placeholder in its own colour";
    EXPECT_EQ(inked(f, bluish), 0);
    field->setText(NSSTR("Blue"));
    f = draw();
    EXPECT_EQ(inked(f, reddish), 0) << "text replaces the placeholder";
    EXPECT_GT(inked(f, bluish), 20);
}

TEST_F(RenderTest, PresentationValuesDuringAnAnimation) {
    UIView* v = add(CGRectMake(0, 0, 100, 100), UIColor::redColor());
    // The linear curve makes the halfway position easy to work out: from 0 to 200 in one second, x
    // is 100 after 0.5 seconds. An eased curve would need other probes at other times.
    UIView::animateWithDuration(
        1.0, 0, UIViewAnimationOptionCurveLinear, [&] { v->setFrame(CGRectMake(200, 0, 100, 100)); },
        nullptr);
    EXPECT_EQ(v->frame().origin.x, 200) << "the model value is the end value";
    NSRunLoop::mainRunLoop()->advance(0.5);
    render::Frame f = draw();
    EXPECT_TRUE(near(at(f, 110, 50), kRed)) << "half way the view covers 100..200";
    EXPECT_TRUE(near(at(f, 95, 50), kWhite));
    EXPECT_TRUE(near(at(f, 195, 50), kRed));
    EXPECT_TRUE(near(at(f, 205, 50), kWhite));
    // The total is now 1.1 seconds, past the end, so the view must rest at its final frame, 200 to
    // 300.
    NSRunLoop::mainRunLoop()->advance(0.6);
    f = draw();
    EXPECT_TRUE(near(at(f, 150, 50), kWhite));
    EXPECT_TRUE(near(at(f, 250, 50), kRed));
}

TEST_F(RenderTest, ProgressRingDrawsBothRings) {
    UIView* holder = add(CGRectMake(100, 100, 100, 100), nullptr);
    auto* ring = ProgressRingView::initWithFrame(CGRectMake(0, 0, 100, 100));
    // A percentage text would put ink in the middle, where the last probe expects the white
    // window.
    ring->setShowPercentage(false);
    // Both rings are black and equally wide, so only the strength of the drawing tells the
    // finished part from the track.
    ring->setPrimaryColor(UIColor::blackColor());
    ring->setSecondaryColor(UIColor::blackColor());
    ring->setProgressRingWidth(6);
    ring->setBackgroundRingWidth(6);
    ring->setProgress(0.25, false);
    holder->addSubview(ring);
    render::Frame f = draw();
    // The first quarter runs clockwise from the top: the top right is drawn full strength,
    // the rest of the track faintly.
    double r = 47, c = 150;
    // With y pointing down, -45 degrees is the top right, the middle of the finished quarter, at
    // about (183, 117). The radius of 47 is the middle of a ring 6 wide inside a radius of 50. The
    // track is probed at the opposite point, about (117, 183).
    RGBA done = at(f, c + r * std::cos(-M_PI / 4), c + r * std::sin(-M_PI / 4));
    RGBA track = at(f, c - r * std::cos(-M_PI / 4), c - r * std::sin(-M_PI / 4));
    RGBA inside = at(f, c, c);
    EXPECT_TRUE(near(done, kBlack, 10)) << str(done);
    EXPECT_GT(track.r, 100) << "the track is faint: " << str(track);
    EXPECT_LT(track.r, 240) << "but drawn: " << str(track);
    EXPECT_TRUE(near(inside, kWhite)) << str(inside);
}

// A backdrop over a hard red/blue edge: the blur mixes the two near the edge, keeps them
// apart far from it, tints, and is worked out again only when what lies behind changes.
TEST_F(RenderTest, BackdropBlursWhatLiesBehindAndCachesIt) {
    add(CGRectMake(0, 0, 160, 568), UIColor::redColor());
    UIView* right = add(CGRectMake(160, 0, 160, 568), UIColor::blueColor());
    // This strip starts at y = 500, well below the backdrop's end at 300, so changing its colour
    // must not cost a new blur.
    UIView* elsewhere = add(CGRectMake(0, 500, 320, 68), UIColor::greenColor());
    auto* settings =
        _UIBackdropViewSettings::settingsForStyle(_UIBackdropViewSettingsAdaptiveLight::class_(), 2060);
    // No tint and unchanged saturation leave the blur alone to act, so the colours read below are
    // mixtures of what lies behind.
    settings->tintAlpha = 0;
    settings->saturation = 1;
    auto* blur = _UIBackdropView::initWithFrame(CGRectMake(60, 100, 200, 200), false, settings);
    blur->applySettings(settings);
    window->addSubview(blur);

    render::Frame f = draw();
    // The first probe sits on the edge itself, the second 90 points from it but still under the
    // backdrop, and the third below the backdrop, only 10 points from the edge.
    RGBA edge = at(f, 160, 200), farLeft = at(f, 70, 200), beside = at(f, 150, 400);
    EXPECT_GT(edge.r, 60) << "red bleeds over the edge: " << str(edge);
    EXPECT_GT(edge.b, 60) << "and blue: " << str(edge);
    EXPECT_TRUE(near(farLeft, kRed, 40)) << str(farLeft);
    EXPECT_TRUE(near(beside, kRed)) << "outside the backdrop nothing blurs: " << str(beside);
    EXPECT_EQ(renderer.blurRecomputations(), 1u);

    draw();
    EXPECT_EQ(renderer.blurRecomputations(), 1u) << "nothing behind changed";
    elsewhere->setBackgroundColor(UIColor::yellowColor());
    draw();
    EXPECT_EQ(renderer.blurRecomputations(), 1u) << "a change outside the backdrop";
    // This view reaches under the backdrop, so the blur kept from the first frame no longer fits.
    right->setBackgroundColor(UIColor::greenColor());
    f = draw();
    EXPECT_EQ(renderer.blurRecomputations(), 2u) << "a change behind the backdrop";
    EXPECT_GT(at(f, 250, 200).g, 200) << "and the new colour shows through";
    blur->setAlpha(0.5);
    draw();
    EXPECT_EQ(renderer.blurRecomputations(), 2u) << "fading the backdrop itself needs no new blur";

    // The settings are changed in place and not applied again, so the renderer has to notice the
    // new values by itself at the next draw.
    settings->tintR = settings->tintG = settings->tintB = 1;
    settings->tintAlpha = 1;
    // Back to full alpha, since a half faded backdrop would let the red and green through its
    // white tint.
    blur->setAlpha(1);
    f = draw();
    EXPECT_EQ(renderer.blurRecomputations(), 3u) << "new settings";
    EXPECT_TRUE(near(at(f, 160, 200), kWhite, 2)) << "a full white tint covers the blur";
}

TEST_F(RenderTest, BlurParametersStayInRange) {
    // A flat picture stays flat under any radius; saturation 0 makes grey.
    render::Pixels p;
    p.width = 16, p.height = 8;
    // 16 × 8 makes 128 pixels, all the same, with three different colour values so that mixed up
    // channels would show.
    p.px.assign(128, 0xff4080c0);
    render::BlurParams params;
    // The radius is larger than the whole picture, so the blur reaches past the edges everywhere
    // and must not darken them.
    params.radius = 40;
    params.saturation = 1;
    // The blur works in place, so each run gets a copy and p stays the untouched input.
    render::Pixels q = p;
    render::blurSaturateTint(q, params, 4);
    // The match is exact: averaging equal pixels must not drift by even one step. It also relies
    // on the tint, left at its default here, changing nothing.
    for (uint32_t v : q.px) EXPECT_EQ(v, 0xff4080c0u);
    params.saturation = 0;
    q = p;
    render::blurSaturateTint(q, params, 4);
    uint32_t g = q.px[0];
    EXPECT_EQ(g >> 16 & 0xff, g & 0xff);
    EXPECT_EQ(g >> 8 & 0xff, g & 0xff);
    // The parameters are the same in both calls, so the hashes can differ only through the pixels:
    // p is still coloured, q is grey.
    EXPECT_NE(render::hashPixels(p, params, 4), render::hashPixels(q, params, 4));
}

TEST_F(RenderTest, GenieFoldDrawsTheViewWithinItsOutline) {
    UIView* v = add(CGRectMake(0, 168, 320, 400), UIColor::redColor());
    // The inner view colours the upper half, so a point in the fold may be red or blue. That is
    // why the check below asks only for something other than white.
    UIView* inner = add(CGRectMake(0, 0, 320, 200), UIColor::blueColor(), v);
    (void)inner;
    bool done = false;
    genieInTransition(v, 1.0, CGRectMake(140, 100, 40, 40), GenieEdge::Bottom, [&] { done = true; });
    NSRunLoop::mainRunLoop()->advance(0.6);
    double t = NSRunLoop::mainRunLoop()->now();
    // The fold is there while the transition runs, here 0.6 seconds into one. The assertion stops
    // the test before a null pointer is used.
    const GenieFold* fold = genieFoldFor(v, t);
    ASSERT_NE(fold, nullptr);
    auto slices = fold->outline(t, 48);
    ASSERT_FALSE(slices.empty());
    // The clock has not moved since t was read, so the picture and the outline describe the same
    // moment.
    render::Frame f = draw();
    // Every slice's middle shows the picture; well outside the outline the window shows.
    int drawn = 0;
    for (const auto& s : slices) {
        // A slice gives its left and right ends in from and to and its height on the screen in
        // along. Slices under 2 points wide are mostly smoothed edge, and those off the 568 point
        // screen have no pixel to read.
        if (s.to - s.from < 2 || s.along < 1 || s.along > 567) continue;
        RGBA mid = at(f, (s.from + s.to) / 2, s.along);
        RGBA left = at(f, s.from - 3, s.along);
        // The probe is 3 points left of the slice, so it needs this much room to stay on the
        // screen.
        if (s.from > 4) {
            EXPECT_TRUE(near(left, kWhite, 8)) << "left of the outline at " << s.along << ": " << str(left);
        }
        EXPECT_FALSE(near(mid, kWhite, 8)) << "inside the outline at " << s.along << ": " << str(mid);
        ++drawn;
    }
    // Without this the test would pass even if every slice had been skipped.
    EXPECT_GT(drawn, 3);
    NSRunLoop::mainRunLoop()->advance(0.5);
    EXPECT_TRUE(done);
    // With the transition over and the view hidden, nothing of the fold may be left in the
    // picture.
    v->setHidden(true);
    f = draw();
    EXPECT_TRUE(near(at(f, 160, 300), kWhite));
}

TEST_F(RenderTest, GradientMaskShowsTheViewByItsAlpha) {
    UIView* v = add(CGRectMake(0, 0, 320, 100), UIColor::blackColor());
    auto* mask = CAGradientLayer::layer();
    mask->setFrame(CGRectMake(0, 0, 320, 100));
    // The points are in fractions of the layer, so the gradient runs from left to right at mid
    // height.
    mask->startPoint = {0, 0.5};
    mask->endPoint = {1, 0.5};
    // Both colours are black and differ in alpha alone, which is what a mask goes by.
    mask->colors = {UIColor::colorWithWhite(0, 1)->CGColor(), UIColor::colorWithWhite(0, 0)->CGColor()};
    mask->locations = {0, 1};
    v->layer()->setMask(mask);
    // The view is black on white, so brightness is 255 × x / 320: about 4 at 5, 251 at 315 and
    // 127.5 in the middle.
    render::Frame f = draw();
    EXPECT_LT(at(f, 5, 50).r, 20) << "opaque end";
    EXPECT_GT(at(f, 315, 50).r, 235) << "clear end";
    EXPECT_NEAR(at(f, 160, 50).r, 128, 12) << "half way";
}

// Row delegate for the table case: three rows with their number as the text.
class RowSource : public NSObject {
    OBJC_CLASS(RowSource, NSObject)
};
void RowSource::objcMethods(Class c) {
    // Methods are registered under their selector strings, and the lambda's parameters after the
    // receiver and selector follow the colons in the name. The section is ignored, so any section
    // has three rows.
    objc::addMethod(
        c, "tableView:numberOfRowsInSection:", [](RowSource*, SEL, UITableView*, long) { return 3L; });
    objc::addMethod(c,
                    "tableView:cellForRowAtIndexPath:", [](RowSource*, SEL, UITableView* t, NSIndexPath* ip) {
                        // Nothing to reuse gives null, and a new cell is made. Both places must
                        // use the same identifier, or a cell would never be found again.
                        UITableViewCell* cell = t->dequeueReusableCellWithIdentifier(NSSTR("Cell"));
                        if (!cell)
                            cell = UITableViewCell::initWithStyle(UITableViewCellStyleDefault, NSSTR("Cell"));
                        // Set on every call and not only for new cells, because a reused one still
                        // has the colour of its earlier row.
                        cell->setBackgroundColor(ip->row() == 1 ? UIColor::redColor() : UIColor::blueColor());
                        return cell;
                    });
}

TEST_F(RenderTest, TableDrawsVisibleRowsBelowItsHeaderAtItsOffset) {
    auto* table = UITableView::initWithFrame(CGRectMake(0, 0, 320, 200));
    auto* source = new RowSource();
    table->setDataSource(source);
    // With the header's 30 points, row 0 lies at 30 to 80, row 1 at 80 to 130 and row 2 at 130 to
    // 180. The table goes on to 200, so 190 is inside it but below the rows.
    table->setRowHeight(50);
    UIView* header = UIView::initWithFrame(CGRectMake(0, 0, 320, 30));
    header->setBackgroundColor(UIColor::greenColor());
    table->setTableHeaderView(header);
    table->reloadData();
    table->setSeparatorColor(UIColor::blackColor());
    window->addSubview(table);
    render::Frame f = draw();
    EXPECT_TRUE(near(at(f, 160, 15), {0, 255, 0, 255})) << "header";
    EXPECT_TRUE(near(at(f, 160, 55), kBlue)) << "row 0 below the header";
    EXPECT_TRUE(near(at(f, 160, 105), kRed)) << "row 1";
    // 79.9 falls in the last pixel line of row 0, which runs from 79.5 to 80. The next check reads
    // the same line at x = 5 and finds the row's own colour.
    EXPECT_TRUE(near(at(f, 160, 79.9), kBlack, 20)) << "a separator below row 0: " << str(at(f, 160, 79.9));
    EXPECT_TRUE(near(at(f, 5, 79.9), kBlue)) << "separators start 15 points in";
    EXPECT_TRUE(near(at(f, 160, 190), kWhite)) << "below the last row";
    // The offset moves the content up by 30 points, so row 0 now covers 0 to 50 and the header has
    // left the table.
    table->setContentOffset(CGPointMake(0, 30));
    f = draw();
    EXPECT_TRUE(near(at(f, 160, 15), kBlue)) << "scrolled by the header's height: row 0 at the top";
    EXPECT_TRUE(near(at(f, 160, 215), kWhite)) << "nothing drawn below the table";
}

}  // namespace
