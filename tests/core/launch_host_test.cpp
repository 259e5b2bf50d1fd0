// Launch: the panel built once, invisible, with its timers, recognisers and actions.
#include "tests/core/CoreTest.h"

using namespace coretest;
using springboard::Fixture;
using springboard::FixtureOptions;

namespace {

// The tolerance lets the tables give thirds to two decimals, such as 53.33 for 320 / 6. A missing
// view ends this call alone, so a loop over several names still reports the others.
void expectFrame(const char* name, CGRect expected) {
    UIView* v = md_view(name);
    ASSERT_NE(v, nullptr) << name;
    CGRect f = v->frame();
    EXPECT_NEAR(f.origin.x, expected.origin.x, 0.01) << name;
    EXPECT_NEAR(f.origin.y, expected.origin.y, 0.01) << name;
    EXPECT_NEAR(f.size.width, expected.size.width, 0.01) << name;
    EXPECT_NEAR(f.size.height, expected.size.height, 0.01) << name;
}

template <class T>
T* only(UIView* v) {
    // Returns null both when the count is not one and when the single recogniser is of another
    // class. Callers that go on to use the result must check it first.
    auto rs = recognizersOf(v);
    EXPECT_EQ(rs.size(), 1u);
    return rs.size() == 1 ? dynamic_cast<T*>(rs[0]) : nullptr;
}

// Leaves the home screen unlaunched, so that a test can add methods, move icons or remove files
// and then call `launch()` itself. It wraps other options, as in `notLaunched(withPrefs(...))`,
// and changes nothing else in them.
FixtureOptions notLaunched(FixtureOptions o = {}) {
    o.launch = false;
    return o;
}

}  // namespace

TEST(Launch, BuildsTheWholePanelInvisibleOn320x568) {
    Fixture f(withPrefs({{"enable", yes()}}));
    // Frames are in the parent's coordinates. `cover` is a 568-point square centred on the screen,
    // x = (320 - 568) / 2 = -124, and `main` inside it starts at 124, which brings its left edge
    // back to the window's. In the same way `grabs` at 264 lies at 264 - 124 = 140 in the window,
    // the middle for a width of 40. `container` starts at a quarter of the height, 142, and is 568
    // * 0.75 - 20 = 406 high.
    const std::pair<const char*, CGRect> frames[] = {
        {"window", CGRectMake(0, 0, 320, 568)},         {"cover", CGRectMake(-124, 0, 568, 568)},
        {"main", CGRectMake(124, 0, 568, 568)},         {"container", CGRectMake(0, 142, 320, 406)},
        {"art", CGRectMake(53.33, 11, 213.33, 213.33)}, {"blurTable", CGRectMake(213.33, 0, 213.33, 213.33)},
        {"tablev", CGRectMake(0, 0, 213.33, 213.33)},   {"container1", CGRectMake(0, 234.33, 320, 45)},
        {"title", CGRectMake(0, 0, 320, 20)},           {"artist", CGRectMake(0, 25, 320, 20)},
        {"play", CGRectMake(135, 244.33, 50, 50)},      {"back", CGRectMake(53.33, 254.33, 30, 30)},
        {"next", CGRectMake(236.67, 254.33, 30, 30)},   {"ring", CGRectMake(0, 0, 50, 50)},
        {"tableView", CGRectMake(480, 0, 160, 290.67)}, {"top", CGRectMake(480, 0, 160, 1)},
        {"bottom", CGRectMake(480, 290.67, 160, 1)},    {"searchCont", CGRectMake(0, 0, 160, 31)},
        {"searchBar", CGRectMake(0, 3, 160, 25)},       {"search_icon", CGRectMake(5, 5, 15, 15)},
        {"grabbers", CGRectMake(0, 548, 568, 20)},      {"grabs", CGRectMake(264, 2.5, 40, 15)},
    };
    for (auto& [name, frame] : frames) expectFrame(name, frame);

    // The tree, back to front.
    UIWindow* window = md_global<UIWindow*>("window");
    auto children = [](const char* name) { return md_view(name)->subviews(); };
    // The count is asserted before the indexing, since a shorter list would be read past its end.
    ASSERT_EQ(window->subviews().size(), 3u);
    EXPECT_EQ(window->subviews()[0], md_view("cover"));
    EXPECT_EQ(window->subviews()[1], md_view("container"));
    EXPECT_EQ(window->subviews()[2], md_view("music"));
    // Order counts in these comparisons: later subviews are drawn over earlier ones and are hit
    // first by touches.
    EXPECT_EQ(children("cover"), (std::vector<UIView*>{md_view("main"), md_view("grabbers")}));
    EXPECT_EQ(
        children("container"),
        (std::vector<UIView*>{md_view("art"), md_view("container1"), md_view("play"), md_view("back"),
                              md_view("next"), md_view("tableView"), md_view("top"), md_view("bottom")}));
    EXPECT_EQ(md_view("blurTable")->superview(), md_view("art"));
    EXPECT_EQ(md_view("tablev")->superview(), md_view("blurTable"));
    EXPECT_EQ(md_view("ring")->superview(), md_view("play"));
    EXPECT_EQ(md_view("grabs")->superview(), md_view("grabbers"));
    EXPECT_EQ(md_global<UITableView*>("tableView")->tableHeaderView(), md_view("searchCont"));
    EXPECT_EQ(md_view("search_icon")->superview(), md_view("searchBar"));

    // Invisible and out of the way.
    EXPECT_DOUBLE_EQ(window->windowLevel(), UIWindowLevelStatusBar + 10001.0);
    // The window itself is shown, above the status bar, and what keeps it unseen is its content: a
    // transparent cover, a hidden container and a hidden icon copy. With interaction off, touches
    // fall through it to the home screen below.
    EXPECT_FALSE(window->isHidden());
    EXPECT_FALSE(window->isUserInteractionEnabled());
    EXPECT_DOUBLE_EQ(md_view("cover")->alpha(), 0.0);
    EXPECT_TRUE(md_view("container")->isHidden());
    EXPECT_TRUE(md_view("music")->isHidden());
    EXPECT_DOUBLE_EQ(md_view("container1")->alpha(), 0.0);
    // The search field is scrolled just out of sight.
    EXPECT_EQ(md_global<UITableView*>("tableView")->contentOffset(), CGPointMake(0, 31));

    // Images from the support folder, drawn in the tint colour.
    const std::pair<const char*, const char*> images[] = {{"play", "Play.png"},
                                                          {"back", "indietro.png"},
                                                          {"next", "avanti.png"},
                                                          {"search_icon", "search@2x.png"},
                                                          {"grabs", "grab_dragging@2x.png"}};
    for (auto& [name, file] : images) {
        UIView* v = md_view(name);
        // `play`, `back` and `next` are buttons, which keep an image per state, while the other
        // two names are image views. The dynamic cast chooses between the two; the static cast on
        // the second path relies on this table naming no other kind of view.
        UIImage* img = dynamic_cast<UIButton*>(v)
                           ? static_cast<UIButton*>(v)->imageForState(UIControlStateNormal)
                           : static_cast<UIImageView*>(v)->image();
        ASSERT_NE(img, nullptr) << name;
        EXPECT_EQ(img->fileName(), file);
        EXPECT_EQ(img->renderingMode(), UIImageRenderingModeAlwaysTemplate) << name;
    }
    auto* title = md_global<UILabel*>("title");
    EXPECT_EQ(title->font()->fontName(), "HelveticaNeue");
    EXPECT_DOUBLE_EQ(title->font()->pointSize(), 15.0);
    EXPECT_EQ(title->textAlignment(), NSTextAlignmentCenter);
    auto* art = md_view("art");
    EXPECT_TRUE(art->layer()->masksToBounds());
    EXPECT_DOUBLE_EQ(art->layer()->borderWidth(), 4.0);
    // A radius of 50 is the look without the "square" setting, which the preferences above leave
    // out.
    EXPECT_DOUBLE_EQ(art->layer()->cornerRadius(), 50.0);
    EXPECT_FALSE(md_global<ProgressRingView*>("ring")->showPercentage());

    // The floating copy of the Music icon.
    UIView* icon = musicIconView();
    ASSERT_NE(icon, nullptr);
    // The global must hold the icon view the home screen really shows; the copy in `music` is a
    // separate view that matches it in size.
    EXPECT_EQ(md_global<UIView*>("musicIcon"), icon);
    EXPECT_EQ(md_view("music")->frame().size, icon->frame().size);
    ASSERT_EQ(md_view("music")->subviews().size(), 1u);
    EXPECT_NE(static_cast<UIImageView*>(md_view("music")->subviews()[0])->image(), nullptr);

    // Data made here.
    EXPECT_NE(md_global<MPMediaQuery*>("fullList"), nullptr);
    // The last step applied "cloud" (absent: off), which leaves the cloud items out.
    size_t local = 0;
    for (id item : *md_global<MPMediaQuery*>("fullList")->items())
        if (!static_cast<MPMediaItem*>(item)->cloud) ++local;
    EXPECT_EQ(md_global<NSMutableArray*>("songList")->count(), local);
    // The player's queue is measured against the full list, cloud items included, whereas
    // `songList` above holds just the local ones. The two counts may therefore differ, and an
    // index into one need not suit the other.
    EXPECT_EQ(md_global<MPMusicPlayerController*>("musicPlayer")->queue()->count(),
              md_global<MPMediaQuery*>("fullList")->items()->count());
    ASSERT_NE(md_global<NSMutableArray*>("songArtist"), nullptr);
    EXPECT_EQ(md_global<id>("Spring"), f.host().application());
}

TEST(Launch, RecognisersAndControlActionsTargetTheSpringBoard) {
    Fixture f(withPrefs({{"enable", yes()}}));
    id spring = f.host().application();

    // The double tap on the artwork is what sends `showTable`, as the inspection test below shows
    // by its action name.
    auto* artTap = only<UITapGestureRecognizer>(md_view("art"));
    ASSERT_NE(artTap, nullptr);
    EXPECT_EQ(artTap->numberOfTapsRequired(), 2);
    auto* mainTap = only<UITapGestureRecognizer>(md_view("main"));
    ASSERT_NE(mainTap, nullptr);
    EXPECT_EQ(mainTap->numberOfTouchesRequired(), 1);
    EXPECT_EQ(mainTap->delegate(), spring);
    EXPECT_TRUE(mainTap->cancelsTouchesInView());
    for (const char* name : {"music", "container"}) {
        auto* pan = only<UIPanGestureRecognizer>(md_view(name));
        ASSERT_NE(pan, nullptr) << name;
        EXPECT_EQ(pan->delegate(), spring) << name;
        EXPECT_TRUE(pan->cancelsTouchesInView()) << name;
    }
    EXPECT_NE(only<UITapGestureRecognizer>(md_view("ring")), nullptr);
    EXPECT_NE(only<UIPanGestureRecognizer>(md_view("grabbers")), nullptr);
    // This one sits on the home screen's own icon, not on the panel's copy. `added` is the
    // library's note that it was attached.
    auto* iconPan = only<UIPanGestureRecognizer>(musicIconView());
    ASSERT_NE(iconPan, nullptr);
    EXPECT_TRUE(iconPan->cancelsTouchesInView());
    EXPECT_TRUE(md_global<bool>("added"));
    EXPECT_EQ(md_global<UITextField*>("searchBar")->delegate(), spring);
    // In each table one object serves as both data source and delegate, and the two tables do not
    // share that object, which the last check here establishes.
    EXPECT_EQ(md_global<UITableView*>("tableView")->dataSource(),
              md_global<UITableView*>("tableView")->delegate());
    EXPECT_EQ(md_global<UITableView*>("tablev")->dataSource(), md_global<UITableView*>("tablev")->delegate());
    EXPECT_NE(md_global<UITableView*>("tablev")->dataSource(),
              md_global<UITableView*>("tableView")->dataSource());

    // Each control event reaches its SpringBoard method.
    Counter<1>::install("playStop");
    Counter<2>::install("playBackSong");
    Counter<3>::install("playNextSong");
    md_global<UIButton*>("play")->sendActionsForControlEvents(UIControlEventTouchDown);
    // `back` is sent both events but must count one call, so just one of them may be wired to the
    // method. An action attached to both would skip back twice for a single tap.
    md_global<UIButton*>("back")->sendActionsForControlEvents(UIControlEventTouchDown);
    md_global<UIButton*>("back")->sendActionsForControlEvents(UIControlEventTouchUpInside);
    md_global<UIButton*>("next")->sendActionsForControlEvents(UIControlEventTouchDown);
    EXPECT_EQ(Counter<1>::calls, 1);
    EXPECT_EQ(Counter<2>::calls, 1);
    EXPECT_EQ(Counter<3>::calls, 1);

    // Static because the hook is a plain function pointer, made by the unary plus, and cannot
    // capture locals.
    static int textChanges = 0;
    static Slot<void(NSObject*, SEL, UITextField*)> origTextDidChange;
    MSHookMessageEx(
        objc_getClass("SpringBoard"), sel_registerName("textDidChange:"),
        +[](NSObject* self, SEL cmd, UITextField* field) {
            ++textChanges;
            // Passing the call on keeps the library's own handling of the text in play, so the
            // event runs its full course while being counted.
            origTextDidChange(self, cmd, field);
        },
        &origTextDidChange);
    md_global<UITextField*>("searchBar")->sendActionsForControlEvents(UIControlEventEditingChanged);
    EXPECT_EQ(textChanges, 1);
}

// What launch derives from the device: one row per profile, checked against the globals and the
// table's frame.
struct Timing {
    const char* profile;
    float timeWait, max;
    double tableHeight;  // 2 ch / 3 + 20, 15 shorter when max is 0
};
class PerDevice : public ::testing::TestWithParam<Timing> {};

TEST_P(PerDevice, TimingShiftAndTableHeight) {
    const Timing& c = GetParam();
    FixtureOptions o;
    o.profile = c.profile;
    Fixture f(o);
    // Exact comparison works because both sides are floats; a double 2.2 in the table would not
    // equal the float 2.2f.
    EXPECT_EQ(md_global<float>("time_wait"), c.timeWait);
    EXPECT_EQ(md_global<float>("max"), c.max);
    EXPECT_NEAR(md_view("tableView")->frame().size.height, c.tableHeight, 0.01);
    // `bottom` is the line drawn under the table, so its y must follow the table's height on each
    // profile.
    EXPECT_NEAR(md_view("bottom")->frame().origin.y, c.tableHeight, 0.01);
}

// Heights worked through: on 480 points the container is 480 * 0.75 - 20 = 340, and 2 * 340 / 3 +
// 20 - 15 = 231.67; on 568 it is 406, and 2 * 406 / 3 + 20 = 290.67. The last argument names each
// case after its profile, which must be unique and of letters, digits or underscores for
// GoogleTest to accept it.
INSTANTIATE_TEST_SUITE_P(Launch, PerDevice,
                         ::testing::Values(Timing{"iphone4", 2.2f, 0.0f, 2 * (480 * 0.75 - 20) / 3 + 20 - 15},
                                           Timing{"iphone4s", 2.1f, 0.0f,
                                                  2 * (480 * 0.75 - 20) / 3 + 20 - 15},
                                           Timing{"iphone5", 1.0f, 60.0f, 2 * (568 * 0.75 - 20) / 3 + 20},
                                           Timing{"iphone5s", 1.0f, 60.0f, 2 * (568 * 0.75 - 20) / 3 + 20},
                                           Timing{"ipod5", 1.0f, 60.0f, 2 * (568 * 0.75 - 20) / 3 + 20}),
                         [](const auto& info) { return std::string(info.param.profile); });

TEST(Launch, NothingOnAnIPad) {
    FixtureOptions o;
    o.profile = "ipad3";
    Fixture f(o);
    // A second is ten periods of the preferences poll, time enough for a timer started by mistake
    // to leave its traces.
    f.advance(1.0);
    EXPECT_TRUE(f.host().launched());
    EXPECT_EQ(md_global<UIWindow*>("window"), nullptr);
    EXPECT_EQ(md_global<id>("Spring"), nullptr);
    EXPECT_EQ(md_global<float>("time_wait"), 0.0f);
    // `max` is 60 here as on the taller phones, so it cannot tell an iPad apart; the `time_wait`
    // of 0 and the missing window do.
    EXPECT_EQ(md_global<float>("max"), 60.0f);
    EXPECT_EQ(md_global<UIView*>("musicIcon"), nullptr);
    EXPECT_EQ(LASharedActivator->listenerForName(NSSTR(MELODECK_LISTENER_NAME)), nullptr);
    // No poll ran: a fresh device would have its preferences file by now.
    EXPECT_EQ(md_test_readPrefs(), nullptr);
    EXPECT_TRUE(recognizersOf(musicIconView()).empty() ||
                dynamic_cast<UIPanGestureRecognizer*>(recognizersOf(musicIconView())[0]) == nullptr);
    // The load-time globals are there all the same.
    EXPECT_NE(md_global<NSMutableArray*>("result"), nullptr);
    EXPECT_EQ(md_global<CGRect>("rect"), CGRectMake(0, 0, 768, 1024));
}

namespace {
// The starting values are ones the test rejects, a window already there and a time of -1, so a
// timer that did not fire cannot pass by default.
struct FirstRun {
    int calls = 0;
    bool windowAtFirst = true;
    double firstAt = -1;
};
// At namespace scope because the methods added to SpringBoard capture nothing and must still reach
// their own record.
FirstRun loping, info, poll;
void record(FirstRun& r) {
    // The count goes up on each call, but the window and the clock are noted on the first alone,
    // when the old count is still 0.
    if (r.calls++ == 0) {
        r.windowAtFirst = md_global<UIWindow*>("window") != nullptr;
        r.firstAt = NSRunLoop::mainRunLoop()->now();
    }
}
}  // namespace

TEST(Launch, TimersRunOnceAtOnceBeforeTheViewsThenByPeriod) {
    Fixture f(notLaunched());
    // Methods of the same names already on SpringBoard stay (adding never replaces): these
    // record when the timers send them.
    Class sb = objc_getClass("SpringBoard");
    // These must be in place before `launch()`, since the first firing happens inside it.
    objc::addMethod(sb, "Loping1", [](NSObject*, SEL) { record(loping); });
    objc::addMethod(sb, "infoMusic", [](NSObject*, SEL) { record(info); });
    objc::addMethod(sb, "changePreferences", [](NSObject*, SEL) { record(poll); });
    const double start = f.now();
    f.host().launch();
    // All three have run by the time `launch()` returns, before the window was built and without
    // the clock moving. The methods behind these timers must therefore cope with views that do not
    // exist yet.
    for (FirstRun* r : {&loping, &info, &poll}) {
        EXPECT_EQ(r->calls, 1);
        EXPECT_FALSE(r->windowAtFirst);
        EXPECT_DOUBLE_EQ(r->firstAt, start);
    }
    EXPECT_NE(md_global<UIWindow*>("window"), nullptr);
    // The extra 0.05 s puts the end clear of a tick: periods of 0.1 s fire at 0.1 to 1.0, ten
    // times, and the eleventh is not due until 1.1. The 1 in each sum is the firing during launch.
    f.advance(1.05);
    EXPECT_EQ(loping.calls, 1 + 10);
    EXPECT_EQ(poll.calls, 1 + 10);
    EXPECT_EQ(info.calls, 1 + 1);  // every time_wait = 1.0 s
}

TEST(Launch, ApexOnStartsNoUpkeepAndAttachesNothing) {
    Fixture f(withPrefs({{"enable", yes()}, {"apex", yes()}}));
    UIView* icon = musicIconView();
    ASSERT_NE(icon, nullptr);
    // Other kinds of recogniser may be on the icon; just the pan is ruled out here.
    for (auto* g : recognizersOf(icon)) EXPECT_EQ(dynamic_cast<UIPanGestureRecognizer*>(g), nullptr);
    EXPECT_FALSE(md_global<bool>("added"));
    EXPECT_TRUE(icon->isUserInteractionEnabled());
    // No upkeep: moving the icon into a folder and back changes nothing either.
    f.host().moveIconIntoFolder("com.apple.Music");
    // 0.3 s spans three periods of the 0.1 s timers, so upkeep, were it running, would have had
    // its turn both after the move in and after the move out.
    f.advance(0.3);
    f.host().moveIconOutOfFolder("com.apple.Music");
    f.advance(0.3);
    EXPECT_FALSE(md_global<bool>("added"));
}

TEST(Launch, MusicIconInAFolderGetsNoRecogniser) {
    Fixture f(notLaunched(withPrefs({{"enable", yes()}, {"apex", yes()}})));
    // Moved before launch, so launch itself finds the icon in a folder.
    f.host().moveIconIntoFolder("com.apple.Music");
    // Apex keeps the upkeep and the preferences away, so what shows is launch's own choice.
    f.host().launch();
    UIView* icon = musicIconView();
    EXPECT_FALSE(md_global<bool>("added"));
    EXPECT_TRUE(icon->isUserInteractionEnabled());
    for (auto* g : recognizersOf(icon)) EXPECT_EQ(dynamic_cast<UIPanGestureRecognizer*>(g), nullptr);
}

TEST(Launch, EnableAbsentStripsWhatLaunchAttached) {
    Fixture f(withPrefs({}));
    // Launch attaches the recogniser and the settings, applied last, take it off because "enable"
    // is absent. `added` stays true all the same, so it must not be read as proof that a
    // recogniser is on the icon now.
    EXPECT_TRUE(recognizersOf(musicIconView()).empty());
    EXPECT_FALSE(md_global<bool>("enabled"));
    EXPECT_TRUE(md_global<bool>("added"));
}

TEST(Launch, MissingSupportFolderGivesViewsWithoutImages) {
    Fixture f(notLaunched());
    // Removed while the home screen is still unlaunched, because launch is when the images are
    // loaded.
    std::filesystem::remove_all(f.hostPath("/Library/Application Support/Melodeck"));
    f.host().launch();
    EXPECT_EQ(md_global<UIButton*>("play")->imageForState(UIControlStateNormal), nullptr);
    EXPECT_EQ(md_global<UIImageView*>("grabs")->image(), nullptr);
    EXPECT_EQ(md_global<UIImageView*>("search_icon")->image(), nullptr);
    // The same frame as with the images: the layout does not depend on their size, and a missing
    // picture does not stop later views such as `ring` from being built.
    expectFrame("play", CGRectMake(135, 244.33, 50, 50));
    EXPECT_NE(md_view("ring"), nullptr);
}

TEST(Launch, InspectionReportsGlobalsByName) {
    // The second song has no title, which must come out as a JSON null in `songList` and not
    // shorten the list.
    FixtureOptions o = withPrefs({{"enable", yes()}, {"tint", str("red")}});
    o.library = std::vector<springboard::LibraryEntry>{{"One", "A", "X", 100, false, ""},
                                                       {std::nullopt, "A", "X", 100, false, ""}};
    Fixture f(o);
    // Keys come back in the order asked for, and an unknown name is left out without an error. The
    // whole string is compared, so number formatting counts too: `time_wait` is 1, not 1.0.
    EXPECT_EQ(
        std::string(md_inspect("isShow rect time_wait p songList result nosuchname")),
        R"({"isShow":false,"rect":[0,0,320,568],"time_wait":1,"p":0,"songList":["One",null],"result":[]})");
    // This longer report is searched for pieces, since much of it depends on details the test does
    // not fix.
    const std::string all = md_inspect("");
    for (
        const char* piece :
        {R"("tableView":{"frame":[480,0,160,290.6666666666667],"alpha":1,"hidden":false,"userInteraction":true,)",
         R"("selectedRow":null,"contentOffset":[0,31],"separatorColor":[1,0,0,1],"cells":[{"row":0,"section":0,)",
         R"("text":"One","detailText":null,"font":{"name":"HelveticaNeue","size":10},"numberOfLines":4,)",
         R"("play":{"frame":[135,244.33333333333337,50,50],)",
         R"("image":"Play.png","text":null,"tint":[1,0,0,1],)",
         R"("cornerRadius":50,"borderWidth":4,"borderColor":[1,0,0,1],)",
         R"("gestureRecognizers":[{"class":"UITapGestureRecognizer","action":"showTable","numberOfTaps":2,"enabled":true}]})",
         R"("hide":true,)", R"("max":60,)", R"("enabled":true,)", R"("Spring":"SpringBoard")"})
        EXPECT_NE(all.find(piece), std::string::npos) << piece << "\n in " << all;
    auto address = mdtest::librarySymbol<void* (*)(const char*)>("melodeck_global");
    // The library hands out the address of the variable itself, so a test that writes through
    // `md_global` changes the library's own state.
    EXPECT_EQ(address("firstPosBanner"), static_cast<void*>(&md_global<float>("firstPosBanner")));
    EXPECT_EQ(address("nosuchname"), nullptr);
    // An unknown name differs by helper: `md_global` throws, as it has nothing to refer to, while
    // `md_view` answers null, as it also does for a global that is no view.
    EXPECT_THROW(md_global<bool>("nosuchname"), std::runtime_error);
    EXPECT_EQ(md_view("nosuchname"), nullptr);
    EXPECT_EQ(md_view("isShow"), nullptr) << "not a view";
    EXPECT_STREQ(mdtest::librarySymbol<const char* (*)()>("melodeck_preferences_domain")(),
                 MELODECK_PREFERENCES_DOMAIN);
}
