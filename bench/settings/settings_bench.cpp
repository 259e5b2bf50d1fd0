// A settings page of 20 rows: building and laying it out, and its first frame at the
// 5s's 640 × 1136 pixels.
#include <benchmark/benchmark.h>

#include "platform/device/DeviceProfile.h"
#include "platform/preferences/PSListController.h"
#include "platform/render/Render.h"

namespace {

// Five groups, each a footer and four rows: switches, link-lists, a link.
NSArray* twentyRows(id target) {
    // Returns one flat list of 25 specifiers, in which each group specifier comes just before its
    // four rows, so the order of the pushes is what puts a row in its group.
    std::vector<id> rows;
    auto* values = NSArray::arrayWithObjects({NSSTR("black"), NSSTR("white"), NSSTR("red")});
    for (int g = 0; g < 5; ++g) {
        auto* group = PSSpecifier::emptyGroupSpecifier();
        group->setProperty(
            NSString::stringWithFormat("What the settings of group %d change, in a line or two", g),
            "footerText");
        rows.push_back(group);
        for (int r = 0; r < 4; ++r) {
            // In each group r = 0 and 1 are switches, 2 is the link-list and 3 the link.
            long kind = r < 2 ? PSSwitchCell : r == 2 ? PSLinkListCell : PSLinkCell;
            // Names run from 0 to 19 across the groups: g = 2, r = 3 gives "Setting 11". Only the
            // link-list rows name a detail class.
            auto* s = PSSpecifier::preferenceSpecifierNamed(
                NSString::stringWithFormat("Setting %d", g * 4 + r), target,
                sel_registerName("setPreferenceValue:specifier:"), sel_registerName("readPreferenceValue:"),
                kind == PSLinkListCell ? PSListItemsController::class_() : nullptr, kind, nullptr);
            if (kind == PSLinkListCell) s->setValues(values, values);
            // Row 3 wraps round to "black", as 3 % 3 is 0, which keeps the index inside the three
            // values.
            s->setProperty(values->objectAtIndex(size_t(r % 3)), "default");
            rows.push_back(s);
        }
    }
    return NSArray::arrayWithObjects(rows);
}

struct Screen {
    Screen() {
        // The profile is set before the window is made, because the window takes its size from the
        // main screen's bounds.
        device::setProfile("iphone5s");
        window = new UIWindow(UIScreen::mainScreen()->bounds());
        window->makeKeyAndVisible();
    }
    UIWindow* window;
};

Screen& screen() {
    // Built on the first call and then shared by both benchmarks, so each new page replaces the
    // root of the same window.
    static Screen s;
    return s;
}

// A new page in a navigation controller on the screen, its visible rows laid out.
PSListController* showPage() {
    // Temporaries autoreleased while building are let go on return, so they don't pile up over the
    // iterations.
    objc::AutoreleasePool pool;
    auto* page = new PSListController();
    // The page has to exist first, since it is the target its own specifiers are given.
    page->setSpecifiers(twentyRows(page));
    auto* nav = UINavigationController::initWithRootViewController(page);
    UIWindowSetRootViewController(screen().window, nav);
    // Forces the layout now, which puts it inside the timing of BM_BuildAndLayOutPage and outside
    // that of BM_FirstFrameOfPage.
    page->table()->layoutIfNeeded();
    return page;
}

void BM_BuildAndLayOutPage(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(showPage());
    state.SetLabel("20 rows in 5 groups with footers");
}
BENCHMARK(BM_BuildAndLayOutPage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FirstFrameOfPage(benchmark::State& state) {
    for (auto _ : state) {
        // Building the page and the renderer is left out of the time; only drawing the frame is
        // meant to count.
        state.PauseTiming();
        showPage();
        render::Renderer renderer;  // nothing cached from an earlier page
        state.ResumeTiming();
        render::Frame f = renderer.renderScreen(NSRunLoop::mainRunLoop()->now());
        benchmark::DoNotOptimize(f.data());
    }
    state.SetLabel("640 x 1136 pixels");
}
BENCHMARK(BM_FirstFrameOfPage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
