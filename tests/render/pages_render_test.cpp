// The library's own settings pages and wizard as the renderer draws them: the style page,
// the root page's shimmering header, the wizard's welcome page mid-wave, a question page with
// its on/off row turned on, the blur picker. MELODECK_RENDER_PICTURES=DIR keeps the pictures.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/render/Render.h"
#include "tests/settings/SettingsTest.h"

#include "tests/support/Pixels.h"

namespace {

using namespace settingstest;

constexpr double W = 320, H = 568;

using pixels::at;
using pixels::RGBA;

class PagesRender : public SettingsTest {
protected:
    render::Frame draw(const char* name) {
        render::Frame f = renderer.renderScreen(NSRunLoop::mainRunLoop()->now());
        if (const char* dir = std::getenv("MELODECK_RENDER_PICTURES"))
            f.writePNG(std::string(dir) + "/" + name + ".png");
        return f;
    }
    // The wizard up, past its welcome page.
    void wizardQuestions() {
        show("styleController");
        msg<void>(page_, "showFirstPage");
        advance(UIViewController::kPresentDuration);
        uikit::fingerDown({100, 300});
        uikit::fingerMove({150, 300});
        uikit::fingerMove({200, 300});
        uikit::fingerUp();
        advance(0.3 + 1.01);
    }
    static void tapAt(CGPoint p) {
        uikit::fingerDown(p);
        advance(0.05);
        uikit::fingerUp();
        advance(0);
    }
    static void swipe() {
        uikit::fingerDown({300, 200});
        uikit::fingerMove({160, 200});
        uikit::fingerMove({20, 200});
        uikit::fingerUp();
        advance(0.4);
    }
    render::Renderer renderer;
};

bool isPattern(RGBA p) { return p.g > p.r + 40 && p.g > p.b + 20; }  // the pattern's green stripes
// Red pixels in a rectangle: the wizard's and the header's name.
int redIn(const render::Frame& f, CGRect r) {
    int n = 0;
    for (double y = r.origin.y; y < CGRectGetMaxY(r); y += 0.5)
        for (double x = r.origin.x; x < CGRectGetMaxX(r); x += 0.5) {
            RGBA p = at(f, x, y);
            n += p.r > 200 && p.g < 90;
        }
    return n;
}
int ink(const render::Frame& f, CGRect r, int below = 140) {
    int n = 0;
    for (double y = r.origin.y; y < CGRectGetMaxY(r); y += 0.5)
        for (double x = r.origin.x; x < CGRectGetMaxX(r); x += 0.5) n += at(f, x, y).r < below;
    return n;
}

TEST_F(PagesRender, TheRootPagesHeaderShimmersAcrossTheName) {
    md_test_writePref("firstBoot", true, false);  // no wizard over it
    show("MelodeckSettingsController");
    // The band's dim middle sweeps across the name in the first two of every five seconds:
    // the name's red fades where the band is. Red pixels of its left and right halves:
    auto red = [&](const render::Frame& f, double x0) { return redIn(f, CGRectMake(x0, 64 + 150, 70, 50)); };
    advance(0.3);  // the band's middle near the name's left end
    render::Frame early = draw("header-early");
    advance(0.7);  // near its right end
    render::Frame later = draw("header-later");
    EXPECT_GT(red(later, 90), 2 * red(early, 90) + 100);
    EXPECT_GT(red(early, 160), 2 * red(later, 160) + 100);
}

TEST_F(PagesRender, TheStylePageIsAGroupedListWithFootersAndSwitches) {
    show("styleController");
    advance(1);
    render::Frame f = draw("style");
    EXPECT_EQ(at(f, 160, 64 + 10).r, 239);                          // the gap above the first group
    EXPECT_EQ(at(f, 250, 64 + 60).r, 255);                          // its row
    EXPECT_GT(ink(f, CGRectMake(15, 64 + 80, 290, 40)), 200);       // the footer below it
    EXPECT_GT(ink(f, CGRectMake(250, 64 + 162, 60, 40), 235), 40);  // a switch's outline and knob
}

TEST_F(PagesRender, TheWizardsWelcomeAQuestionWithItsRowOnAndTheBlurPicker) {
    show("styleController");
    msg<void>(page_, "showFirstPage");
    advance(UIViewController::kPresentDuration + 0.48);  // the wave's first letter half gone
    render::Frame welcome = draw("welcome");
    EXPECT_GT(redIn(welcome, CGRectMake(0, 205, W, 50)), 1500);       // "Melodeck" in red under the logo
    EXPECT_GT(ink(welcome, CGRectMake(15, 255, W - 30, 200)), 3000);  // the welcome text below it
    UIView* container = nav_->presentedViewController()->view()->subviews().at(0);
    auto letterInk = [&](const render::Frame& f, long i) {
        return ink(f, container->subviews().at(size_t(i))->screenFrame());
    };
    EXPECT_LT(letterInk(welcome, 4), letterInk(welcome, 15) / 2 + 1);  // "s" fading, "p" still there

    uikit::fingerDown({100, 300});
    uikit::fingerMove({150, 300});
    uikit::fingerMove({200, 300});
    uikit::fingerUp();
    advance(0.3 + 1.01);
    CGRect track{{W - 75, 426 + 5}, {55, 35}};
    render::Frame off = draw("question-off");
    EXPECT_GT(ink(off, CGRectMake(0, 100, W, 300)), 2000);  // the question
    EXPECT_FALSE(isPattern(at(off, track.origin.x + 12, CGRectGetMidY(track))));
    tapAt({160, 426 + 22});
    advance(1);
    render::Frame on = draw("question-on");
    EXPECT_TRUE(isPattern(at(on, track.origin.x + 12, CGRectGetMidY(track))));
    EXPECT_EQ(at(on, CGRectGetMaxX(track) - 17, CGRectGetMidY(track)).r, 255);  // the knob at the right

    for (int i = 0; i < 5; ++i) swipe();
    render::Frame picker = draw("blur-picker");
    double mid = 300 + (H - 180) / 2;
    EXPECT_GT(ink(picker, CGRectMake(0, mid - 14, W, 28)), 300);  // the selected blur, in the middle
    EXPECT_LT(at(picker, 20, mid - 16 + 0.25).r, 215);            // between the band's lines
}

}  // namespace
