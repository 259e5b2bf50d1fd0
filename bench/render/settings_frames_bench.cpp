// Frames of the library's own settings pages at the 5s's 640 × 1136 pixels: the style page
// (a grouped table of switches and lists, a footer under every group) and a question page
// of the first-run wizard (its text, the on/off row turned on).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "device/installer/Package.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/DeviceRoot.h"
#include "platform/preferences/PSListController.h"
#include "platform/render/Render.h"
#include "tests/support/TempDir.h"

namespace {

void advance(double s) { NSRunLoop::mainRunLoop()->advance(s); }

id make(const char* className) { return msg<id>(msg<id>(objc_getClass(className), "alloc"), "init"); }

// The library loaded over an installed device root, once for the process.
struct Device {
    Device() {
        device::setProfile("iphone5s");
        installer::installPackage(MELODECK_PACKAGE, root.path());
        device::setRoot(root.path());
        std::filesystem::create_directories(device::hostPath("/var/mobile/Library/Preferences"));
        if (!dlopen(MELODECK_DYLIB, RTLD_NOW | RTLD_GLOBAL)) std::abort();
        window = new UIWindow(UIScreen::mainScreen()->bounds());
        window->makeKeyAndVisible();
    }
    PSListController* show(const char* pageClass) {
        auto* page = static_cast<PSListController*>(make(pageClass));
        UIWindowSetRootViewController(window, UINavigationController::initWithRootViewController(page));
        advance(1);
        return page;
    }
    TempDir root{"melodeck-bench-settings"};
    UIWindow* window;
};

Device& device() {
    static Device* d = new Device();
    return *d;
}

// The first view of that class, on the shown page of a page view.
UIView* firstOfClass(UIView* v, const char* className) {
    if (v->isHidden() || v->alpha() <= 0) return nullptr;
    if (std::string(class_getName(object_getClass(v))) == className) return v;
    for (UIView* s : v->subviews())
        if (UIView* found = firstOfClass(s, className)) return found;
    return nullptr;
}

void frames(benchmark::State& state) {
    render::Renderer r;
    r.renderScreen();
    for (auto _ : state) benchmark::DoNotOptimize(r.renderScreen().data());
}

// Each benchmark sets its screen up once: its repetitions draw the same one.
void BM_StylePageFrame(benchmark::State& state) {
    [[maybe_unused]] static bool shown = (device().show("styleController"), true);
    frames(state);
}
BENCHMARK(BM_StylePageFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The wizard past its welcome page, its first question's row switched on.
void showWizardQuestion() {
    PSListController* page = device().show("styleController");
    msg<void>(page, "showFirstPage");
    advance(UIViewController::kPresentDuration);
    uikit::fingerDown({100, 300});
    uikit::fingerMove({150, 300});
    uikit::fingerMove({200, 300});
    uikit::fingerUp();
    advance(1.5);
    UIView* row = firstOfClass(page->navigationController()->presentedViewController()->view(), "Switcher");
    if (!row) std::abort();
    msg<void>(row, "animate");  // what a tap on it does
    advance(1);
}

void BM_WizardQuestionFrame(benchmark::State& state) {
    [[maybe_unused]] static bool shown = (showWizardQuestion(), true);
    frames(state);
}
BENCHMARK(BM_WizardQuestionFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
