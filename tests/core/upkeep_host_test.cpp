// Keeping the drag recogniser on the Music icon through folders, editing mode and rebuilt
// icon views.
#include "tests/core/CoreTest.h"

using namespace coretest;
using springboard::Fixture;
using springboard::FixtureOptions;

namespace {

// Looked up again at each call: the library points this global at another view after the icon
// views are rebuilt, so a saved pointer could be the old one.
UIView* musicIcon() { return md_global<UIView*>("musicIcon"); }

// Exactly one recogniser: the library's pan.
bool carriesDragRecogniser(UIView* v) {
    // The size is tested first, so rs[0] is read only when there is one. A pan that lets touches
    // through does not count as the library's.
    auto rs = recognizersOf(v);
    return rs.size() == 1 && dynamic_cast<UIPanGestureRecognizer*>(rs[0]) && rs[0]->cancelsTouchesInView();
}

const char* const kMissing = "<Melodeck> Error while hooking Music app!";

// Counts over the whole log and not since the last call, so lines written later add to the earlier
// count, as in 2 + 5 below.
int missingLines(const Fixture& f) { return countLines(readHostFile(f.hostPath(kSystemLogPath)), kMissing); }

// Stands half a tick past launch. Ticks are 0.1 s apart, so an advance of 0.1 ends at 0.15 and
// holds exactly one, clear of those at 0.1 and 0.2.
struct Launched {
    Fixture f{withPrefs({{"enable", yes()}})};
    Launched() { f.advance(0.05); }  // between two ticks
};

}  // namespace

TEST(Upkeep, LaunchReplacesTheIconsOwnRecognisers) {
    Fixture f(withPrefs({{"enable", yes()}}, [] {
        FixtureOptions o;
        o.launch = false;
        return o;
    }()));
    // Launch is held back by the options, so the icon can be seen with the home screen's own
    // recogniser and given a second one first.
    UIView* icon = musicIconView();
    ASSERT_FALSE(recognizersOf(icon).empty()) << "the home screen's own tap";
    // Taken before the extra one is added. The recogniser left after launch is compared with both
    // by pointer, as its kind alone would not show that it is new.
    auto own = recognizersOf(icon);
    auto* extra = new UITapGestureRecognizer(nullptr, "ignored");
    icon->addGestureRecognizer(extra);
    f.host().launch();
    EXPECT_TRUE(carriesDragRecogniser(icon));
    for (auto* g : own) EXPECT_NE(recognizersOf(icon)[0], g);
    EXPECT_NE(recognizersOf(icon)[0], extra);
    EXPECT_TRUE(icon->isUserInteractionEnabled());
    EXPECT_TRUE(md_global<bool>("added"));
}

TEST(Upkeep, FolderStripsAndLeavingItReattaches) {
    Launched l;
    ASSERT_TRUE(carriesDragRecogniser(musicIcon()));
    l.f.host().moveIconIntoFolder("com.apple.Music");
    l.f.advance(0.1);
    EXPECT_FALSE(md_global<bool>("added"));
    EXPECT_TRUE(recognizersOf(musicIcon()).empty());
    // Three more ticks, each of which finds the icon still in the folder and must leave it bare.
    l.f.advance(0.3);
    EXPECT_TRUE(recognizersOf(musicIcon()).empty()) << "nothing comes back while in the folder";

    l.f.host().moveIconOutOfFolder("com.apple.Music");
    l.f.advance(0.1);
    EXPECT_TRUE(md_global<bool>("added"));
    EXPECT_EQ(musicIcon(), musicIconView());
    EXPECT_TRUE(carriesDragRecogniser(musicIcon()));
}

TEST(Upkeep, EditingModeRemovesAndLeavingItRestores) {
    Launched l;
    l.f.host().setEditing(true);
    l.f.advance(0.1);
    EXPECT_FALSE(md_global<bool>("added"));
    EXPECT_TRUE(recognizersOf(musicIcon()).empty());
    l.f.advance(0.5);
    EXPECT_TRUE(recognizersOf(musicIcon()).empty()) << "after every tick while editing lasts";

    l.f.host().setEditing(false);
    l.f.advance(0.1);
    EXPECT_TRUE(md_global<bool>("added"));
    EXPECT_TRUE(carriesDragRecogniser(musicIcon()));
}

TEST(Upkeep, RebuiltIconViewsGetTheRecogniser) {
    Launched l;
    UIView* before = musicIcon();
    l.f.host().rebuildIconViews();
    UIView* now = musicIconView();
    // Without a new view the checks below would pass on the old one, which had its pan from
    // launch.
    ASSERT_NE(now, before);
    ASSERT_FALSE(recognizersOf(now).empty()) << "the new view has the home screen's own tap";
    l.f.advance(0.1);
    EXPECT_EQ(musicIcon(), now);
    EXPECT_TRUE(carriesDragRecogniser(now));
    EXPECT_TRUE(md_global<bool>("added"));
}

TEST(Upkeep, DisabledChangesNothing) {
    Fixture f(withPrefs({}));  // "enable" absent: applied as off
    f.advance(0.05);
    ASSERT_FALSE(md_global<bool>("enabled"));
    auto* mine = new UITapGestureRecognizer(nullptr, "ignored");
    // A marker: the final comparison with a list of this one alone shows that no tick removed it
    // or put a pan beside it.
    musicIconView()->addGestureRecognizer(mine);
    f.host().setEditing(true);
    f.advance(0.3);
    f.host().setEditing(false);
    f.host().moveIconIntoFolder("com.apple.Music");
    f.advance(0.3);
    EXPECT_EQ(recognizersOf(musicIconView()), std::vector<UIGestureRecognizer*>{mine});
    EXPECT_TRUE(md_global<bool>("added")) << "as launch left it";
}

TEST(Upkeep, ApexOnChangesNothing) {
    Launched l;
    // The steps below strip the icon in the folder and editing tests. Here the very same
    // recogniser must remain, so the lists are compared by pointer.
    auto attached = recognizersOf(musicIcon());
    md_test_writePref("apex", true, /*markChanged=*/false);
    l.f.host().moveIconIntoFolder("com.apple.Music");
    l.f.advance(0.3);
    l.f.host().moveIconOutOfFolder("com.apple.Music");
    l.f.host().setEditing(true);
    l.f.advance(0.3);
    EXPECT_EQ(recognizersOf(musicIcon()), attached);
    EXPECT_TRUE(md_global<bool>("added"));
}

TEST(Upkeep, MissingMusicAppIsLoggedAtLaunchAndOnEveryTick) {
    FixtureOptions o = withPrefs({{"enable", yes()}});
    o.uninstalled = {"com.apple.Music"};
    Fixture f(o);
    // Once by launch itself, once by the upkeep's first run at launch.
    EXPECT_EQ(missingLines(f), 2);
    // Holds the five ticks from 0.1 to 0.5 s, one line each; the odd 0.05 s keeps the end away
    // from the sixth.
    f.advance(0.55);
    EXPECT_EQ(missingLines(f), 2 + 5);
    EXPECT_EQ(musicIcon(), nullptr);
    EXPECT_FALSE(md_global<bool>("added"));
    // The copy of the icon has nothing to copy; the rest of the panel is there.
    EXPECT_EQ(md_view("music")->frame(), CGRectZero);
    EXPECT_EQ(static_cast<UIImageView*>(md_view("music")->subviews()[0])->image(), nullptr);
    EXPECT_NE(md_view("tableView"), nullptr);
    EXPECT_NE(md_view("grabs"), nullptr);
}
