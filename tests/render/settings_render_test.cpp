// The renderer on the Settings side's controls: pattern tints, alerts, navigation bars.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/foundation/DeviceProfile.h"
#include "platform/render/Render.h"
#include "platform/uikit/UIKit.h"

namespace {

struct RGBA {
    int r, g, b, a;
};
RGBA at(const render::Frame& f, double x, double y) {
    uint32_t v = f.pixelAtPoint(x, y);
    return {int(v >> 16 & 0xff), int(v >> 8 & 0xff), int(v & 0xff), int(v >> 24)};
}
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
    px->data.assign(size_t(px->stride * px->height), 0xFF);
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
    render::Frame draw() { return renderer.renderScreen(NSRunLoop::mainRunLoop()->now()); }
    UIWindow* window = nullptr;
    render::Renderer renderer;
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
    auto* alert = new UIAlertView(NSSTR("Apex Support"), NSSTR("Are you sure?"), nullptr, NSSTR("No"), {NSSTR("Yes")});
    alert->show();
    render::Frame f = draw();
    RGBA corner = at(f, 5, 5), middle = at(f, 160, 284);
    EXPECT_NEAR(corner.r, 153, 3);  // red under black at 0.4
    EXPECT_EQ(corner.g, 0);
    EXPECT_GT(middle.g, 240);  // the alert's light box
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(at(draw(), 5, 5).r, 255);
}

}  // namespace
