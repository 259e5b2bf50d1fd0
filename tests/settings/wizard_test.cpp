// The first-run wizard on the style page, as the "setup" row starts it: the welcome page and
// its drag, the hint wave, the question pages, the tutorial and closing, read through the
// library's inspection entry, with the real preferences file on the virtual clock.
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

#include "platform/substrate/substrate.h"
#include "tests/settings/SettingsTest.h"

namespace {

using namespace settingstest;
using json = nlohmann::json;

// Drives the wizard with simulated fingers and a stepped clock, and checks the JSON state from
// md_inspect next to the live views. WizardTest's start() presents the welcome page and notes the
// time, toQuestions() drags it away and waits for the pages to fade in, and toPage() swipes onward
// from there, so they must be called in that order. A counter hooked into shimmerLabel, shared by
// the whole process, shows how often the hint wave is asked to run.
constexpr double W = 320, H = 568;

// The parsed object is a temporary that may be changed, so asking it for a key it lacks yields
// null. A null result therefore covers both a cleared field and an absent one.
json dump(const char* name) { return json::parse(md_inspect(name))[name]; }

double x(const json& frame) { return frame[0].get<double>(); }

int waves = 0;
// Outlives the single tests and doubles as the mark that the hook is in place. Hooking a second
// time would store the counting replacement here as the original, and it would then call itself
// without end.
Slot<void(NSObject*, SEL)> originalShimmer;

class WizardTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        waves = 0;
        if (!originalShimmer)
            MSHookMessageEx(
                objc_getClass("styleController"), sel_registerName("shimmerLabel"),
                +[](NSObject* self, SEL cmd) {
                    ++waves;
                    originalShimmer(self, cmd);
                },
                &originalShimmer);
    }

    // The style page's "setup" row; the wizard is up once its presentation has ended.
    void start() {
        if (!page_) show("styleController");
        // Taken before showFirstPage, so since() includes the presentation time. The wave times in
        // the tests count from this call, not from the moment the page is fully up.
        started_ = NSRunLoop::mainRunLoop()->now();
        msg<void>(page_, "showFirstPage");
        advance(UIViewController::kPresentDuration);
    }
    double since() const { return NSRunLoop::mainRunLoop()->now() - started_; }

    // Null while nothing is presented. container() and pagesView() use the result unchecked, so
    // they need a running wizard, and pagesView() also needs the pages to have been built.
    UIView* wizardView() const {
        return nav_->presentedViewController() ? nav_->presentedViewController()->view() : nullptr;
    }
    UIView* container() const { return wizardView()->subviews().at(0); }
    UIView* pagesView() const { return wizardView()->subviews().at(1); }

    // Moves in two steps, so drag(100, 100) passes 150 on its way to 200. With lift false the
    // finger stays down and the frame can be read in mid-drag; the caller must then lift it.
    static void drag(double fromX, double dx, bool lift = true) {
        uikit::fingerDown({fromX, 300});
        uikit::fingerMove({fromX + dx / 2, 300});
        uikit::fingerMove({fromX + dx, 300});
        if (lift) uikit::fingerUp();
        advance(0);
    }
    static void tap(CGPoint p) {
        uikit::fingerDown(p);
        uikit::fingerUp();
        advance(0);
    }
    // A swipe across the page view: forward is to the left.
    static void swipe(bool forward) {
        double from = forward ? 300 : 20, to = forward ? 20 : 300;
        uikit::fingerDown({from, 200});
        uikit::fingerMove({(from + to) / 2, 200});
        uikit::fingerMove({to, 200});
        uikit::fingerUp();
        // The wait lets the page turn finish, so the next index read already sees the new page.
        advance(0.4);
    }
    // Past the welcome page: the drag to the right, the slide and the pages' fade.
    void toQuestions() {
        // A drag of 100 is past the release limit of a quarter of the width, 320 / 4 = 80, so the
        // welcome page slides away instead of coming back.
        drag(100, 100);
        advance(0.3 + 1.01);
    }
    // Needs the pages to exist: before that the dump is null and the conversion to long throws.
    static long pageIndex() { return dump("wizard._controller")["index"].get<long>(); }
    long pageCount() {
        return msg<long>(page_, "presentationCountForPageViewController:", static_cast<id>(nullptr));
    }
    // Goes forward only and returns at once when the index is already reached or passed. The index
    // must be one that swiping can reach, as nothing else ends the loop.
    void toPage(long index) {
        while (pageIndex() < index) swipe(true);
    }

    double started_ = 0;
};

TEST_F(WizardTest, WelcomePageGeometryAndTexts) {
    start();
    EXPECT_EQ(dump("wizard.main")["frame"], json::parse("[0,0,320,568]"));
    json c = dump("wizard.container");
    EXPECT_EQ(c["frame"], json::parse("[0,0,320,568]"));
    // Logo, title, hello text and arrow make four, and the twelve letters make sixteen. The
    // letters take places 4 to 15, which the wave test relies on.
    ASSERT_EQ(c["subviews"].size(), 16u);
    const json& logo = c["subviews"][0];
    EXPECT_EQ(logo["frame"], json::parse("[95,50,130,130]"));
    EXPECT_EQ(logo["image"], "logo_setup.png");
    const json& title = c["subviews"][1];
    EXPECT_EQ(title["frame"], json::parse("[0,205,320,50]"));
    EXPECT_EQ(title["text"], "Melodeck");
    EXPECT_EQ(title["textColor"], json::parse("[1,0,0,1]"));
    json hello = dump("wizard.hello");
    EXPECT_EQ(hello["frame"], json::parse("[15,235,290,284]"));
    EXPECT_EQ(hello["text"],
              "Welcome to Melodeck, a tweak that will improve the way of listening to Music! Swipe this page "
              "and set your preferences!");
    EXPECT_EQ(dump("wizard.first")["frame"], json::parse("[65,488,20,70]"));
    EXPECT_EQ(dump("wizard.first")["text"], "›");
    // A letter that occurs a second time has a field name ending in 1, such as s1. The spacing is
    // uneven because it follows the widths of the glyphs, while each label is 15 wide.
    const std::pair<const char*, double> letters[] = {{"s", 90},   {"l", 102},  {"i", 107}, {"d", 112},
                                                      {"e", 126},  {"t", 145},  {"o", 152}, {"s1", 172},
                                                      {"e1", 184}, {"t1", 197}, {"u", 204}, {"p", 217}};
    std::string word;
    for (auto [field, left] : letters) {
        json v = dump(("wizard." + std::string(field)).c_str());
        EXPECT_EQ(v["frame"], json::array({left, 503, 15, 50})) << field;
        word += v["text"].get<std::string>();
    }
    EXPECT_EQ(word, "slidetosetup");
    EXPECT_TRUE(dump("wizard._controller").is_null());
    // The page under the wizard is still the one reported, even though the wizard covers it.
    EXPECT_EQ(json::parse(md_inspect("where"))["where"]["class"], "styleController");
}

TEST_F(WizardTest, DragLeftFollowsAtAThirdAndComesBackIn0_3s) {
    start();
    drag(250, -200, false);
    // Leftward the page moves a third as far as the finger, so 200 points of drag give about
    // -66.67.
    EXPECT_NEAR(x(dump("wizard.container")["frame"]), -200.0 / 3, 1e-4);
    uikit::fingerUp();
    advance(0);
    double t = NSRunLoop::mainRunLoop()->now();
    EXPECT_LT(container()->presentationFrame(t + 0.29).origin.x, -0.01);
    EXPECT_EQ(container()->presentationFrame(t + 0.3).origin.x, 0);
    advance(0.31);
    EXPECT_EQ(x(dump("wizard.container")["frame"]), 0);
    EXPECT_TRUE(dump("wizard._controller").is_null());
}

TEST_F(WizardTest, ReleasedAtAQuarterSlidesAwayAndThePagesFadeIn) {
    struct Case {
        double dx;
        bool away;
    };
    // The two cases sit on either side of the limit: 79 points bring the page back, and exactly 80
    // send it away.
    for (const Case& c : {Case{W / 4 - 1, false}, Case{W / 4, true}}) {
        // From the second case on a wizard is still up, so it is dismissed and given a second to
        // go before start() presents a new one.
        if (page_) {
            msg<void>(page_, "dismissIntro");
            advance(1);
        }
        start();
        drag(100, c.dx, false);
        EXPECT_EQ(x(dump("wizard.container")["frame"]), c.dx);  // to the right at full speed
        uikit::fingerUp();
        advance(0.3);
        EXPECT_EQ(x(dump("wizard.container")["frame"]), c.away ? W : 0) << c.dx;
        // At 0.3 s the slide has reached its end. The extra 0.01 s lets its completion run, which
        // builds the pages, and is taken off again below to find the start of the fade.
        advance(0.01);
        json pages = dump("wizard._controller");
        ASSERT_EQ(pages.is_null(), !c.away) << c.dx;
        if (!c.away) continue;
        EXPECT_TRUE(dump("wizard.hello").is_null());
        EXPECT_TRUE(dump("wizard.first").is_null());
        EXPECT_TRUE(dump("wizard.p").is_null());
        EXPECT_EQ(dump("wizard.container")["subviews"].size(), 16u);  // the container keeps them
        EXPECT_EQ(pages["frame"], json::parse("[0,0,320,568]"));
        EXPECT_EQ(pages["index"], 0);
        double t = NSRunLoop::mainRunLoop()->now() - 0.01;  // the fade began with the pages
        EXPECT_NEAR(pagesView()->presentationAlpha(t + 0.5), 0.5, 1e-6);
        EXPECT_LT(pagesView()->presentationAlpha(t + 0.98), 1);
        EXPECT_EQ(pagesView()->presentationAlpha(t + 1.0), 1);
        EXPECT_EQ(wizardView()->subviews().back(), pagesView());
    }
}

TEST_F(WizardTest, ACancelledPanLeavesThePageWhereTheLastMovePutIt) {
    start();
    uikit::fingerDown(1, {100, 300});
    uikit::fingerMove(1, {130, 300});
    uikit::fingerMove(1, {160, 300});
    uikit::fingerCancel(1);
    advance(1);
    // The last move was 60 points to the right of the touch, and the page stays there: a cancel
    // starts neither the slide back nor the slide away, even after a full second.
    EXPECT_EQ(x(dump("wizard.container")["frame"]), 60);
    EXPECT_TRUE(dump("wizard._controller").is_null());
}

TEST_F(WizardTest, TheHintWaveLetterByLetter) {
    start();
    UIView* s = container()->subviews().at(4);
    UIView* p = container()->subviews().at(15);
    ASSERT_EQ(static_cast<UILabel*>(s)->text()->str(), "s");
    ASSERT_EQ(static_cast<UILabel*>(p)->text()->str(), "p");
    struct At {
        UIView* v;
        double t;
        double alpha;
    };
    // Letters start 0.08 s apart, s at 0.08 and p, the twelfth, at 12 * 0.08 = 0.96. Each takes
    // 0.8 s to fade out and 0.8 s to return, so s is half gone at 0.48, invisible at 0.88 and back
    // at 1.68. The wave ends with p at 0.96 + 1.6 = 2.56, and the next one begins there. Entries
    // must stay in time order, because the clock is moved by differences.
    for (const At& a : {At{s, 0.48, 0.5}, At{s, 0.88, 0}, At{p, 0.96, 1}, At{s, 1.28, 0.5}, At{s, 1.68, 1},
                        At{p, 1.76, 0}, At{p, 2.56, 1}, At{s, 2.56 + 0.48, 0.5}, At{s, 2.56 + 0.88, 0}}) {
        advance(a.t - since());
        EXPECT_NEAR(a.v->presentationAlpha(NSRunLoop::mainRunLoop()->now()), a.alpha, 1e-6) << a.t;
    }
    // Calls come at 0, 2.56, 5.12 and 7.68 s, so just after the third full wave the count is four.
    advance(2.56 * 3 - since() + 0.01);
    EXPECT_EQ(waves, 4);
}

TEST_F(WizardTest, AWaveStartedWhileThePagesFadeInRunsToItsEndAndChecksOnceMore) {
    start();
    advance(1.9 - since());
    drag(100, 100);  // released at 1.9 s: the pages fade in from 2.2 s to 3.2 s
    advance(2.6 - since());
    EXPECT_EQ(waves, 2);  // the second wave started at 2.56 s, the pages at about a third
    EXPECT_LT(pagesView()->presentationAlpha(NSRunLoop::mainRunLoop()->now()), 1);
    // The count goes up on each call of shimmerLabel, also on one that only checks and stops. It
    // therefore stays at 2 until 5.12 s, rises once to 3, and 20 more seconds add nothing.
    advance(5.1 - since());
    EXPECT_EQ(waves, 2);
    advance(0.04);
    EXPECT_EQ(waves, 3);  // the check at 5.12 s finds the pages shown and stops
    advance(20);
    EXPECT_EQ(waves, 3);
}

TEST_F(WizardTest, QuestionPagesTextsControlsAndImages) {
    start();
    toQuestions();
    EXPECT_EQ(pageCount(), 9);
    EXPECT_EQ(dump("wizard.blurs").size(), 13u);
    EXPECT_EQ(dump("wizard.blurs")[2], text("dark"));
    // The Activator controller already exists but is not among the nine pages; it joins them only
    // when its row is tapped.
    EXPECT_EQ(dump("wizard.c6")["class"], "LAListenerSettingsViewController");
    EXPECT_EQ(dump("wizard.c6")["inPages"], false);
    // What each page should show. A null row means a Linker instead of a Switcher, pickerRows of
    // -1 means a page with a row and no picker, and start is just the beginning of the label's
    // text.
    struct Page {
        const char* start;
        json label;
        const char* row;
        const char* icon;
        json rowFrame;
        long pickerRows;
    };
    // The heights follow the 568-point screen: 418 is 568 - 150. The rows below sit at three
    // quarters, 426, or at 568 / 2 + 100 = 384.
    const json question = json::parse("[0,30,320,418]"), choice = json::parse("[0,50,320,210]");
    const Page pages[] = {
        {"Melodeck reinvents the way", question, "enable", "attivo@2x.png", json::parse("[0,426,320,45]"),
         -1},
        {"Melodeck can recognize if your Music is in your iPhone or if it is from cloud. Do you want to use "
         "your Cloud's Music?",
         question, "cloud", "Cloud.png", json::parse("[0,426,320,45]"), -1},
        {"Melodeck brings to your Iphone a new interface that let you to interact", question, "cover",
         "Cover.png", json::parse("[0,426,320,45]"), -1},
        {"The Artwork in the middle of Melodeck's interface has, by default, rounded corners.", question,
         "square", "Squared.png", json::parse("[0,426,320,45]"), -1},
        {"Set an Activator Gesture to invoke Melodeck from anywhere", question, nullptr, "Activator.png",
         json::parse("[0,426,320,45]"), -1},
        {"Melodeck offers a lot of ways to customize it", choice, nullptr, nullptr, nullptr, 13},
        {"Which tint color you want to use for Melodeck's interface?", choice, nullptr, nullptr, nullptr, 12},
        {"Which Font tint color you want to use for Melodeck's interface?", choice, nullptr, nullptr, nullptr,
         12},
        {"You are now ready to do a small tutorial to learn how Melodeck works.\nThis will be easy!",
         json::parse("[0,100,320,210]"), nullptr, "Finish@2x.png", json::parse("[0,384,320,45]"), -1},
    };
    for (long k = 0; k < 9; ++k) {
        toPage(k);
        json page = dump("wizard.page");
        const Page& want = pages[k];
        ASSERT_EQ(page["index"], k);
        EXPECT_EQ(page["label"]["frame"], want.label) << k;
        EXPECT_EQ(page["label"]["lines"], 10) << k;
        // rfind with position 0 can match only at the very start, so this is a test for a prefix.
        EXPECT_EQ(page["label"]["text"].get<std::string>().rfind(want.start, 0), 0u) << k;
        if (want.pickerRows > 0) {
            EXPECT_EQ(page["picker"]["frame"], json::parse("[0,300,320,388]")) << k;
            EXPECT_EQ(page["picker"]["rows"], want.pickerRows) << k;
            EXPECT_EQ(page["picker"]["selectedRow"], 0) << k;
            EXPECT_TRUE(page["rows"].empty());
            continue;
        }
        ASSERT_EQ(page["rows"].size(), 1u) << k;
        const json& row = page["rows"][0];
        EXPECT_EQ(row["frame"], want.rowFrame) << k;
        EXPECT_EQ(row["icon"]["image"], want.icon) << k;
        EXPECT_EQ(row["borderWidth"], 0.5) << k;
        EXPECT_EQ(row["class"], want.row ? "Switcher" : "Linker") << k;
        if (want.row) {
            EXPECT_EQ(row["name"], text(want.row)) << k;
        }
    }
    // The loop ends on the last page, whose row is a Linker and so had no name checked above.
    EXPECT_EQ(dump("wizard.page")["rows"][0]["name"], "Tutorial");
}

TEST_F(WizardTest, AStoredOnRowSlidesItselfOnWhenThePagesAreBuilt) {
    md_test_writePref("cloud", true, false);
    md_test_writePref("checked", true, false);
    start();
    drag(100, 100);
    advance(0.3);  // the pages are built at the end of the slide
    // The slide has only just begun, so the flag is still set. It is cleared 0.3 s later, together
    // with the storing of the state, although the cloud page has not been shown yet.
    EXPECT_TRUE(prefBool("checked"));
    advance(0.31);
    EXPECT_TRUE(prefBool("cloud"));
    ASSERT_NE(pref("checked"), nullptr);
    EXPECT_FALSE(prefBool("checked"));
    // Lets the fade of the pages run out before the swipe.
    advance(1);
    swipe(true);
    json row = dump("wizard.page")["rows"][0];
    EXPECT_EQ(row["name"], text("cloud"));
    EXPECT_EQ(row["on"], true);
    EXPECT_NEAR(x(row["knob"]), 20.2, 1e-4);
}

TEST_F(WizardTest, TheActivatorPageJoinsOnceAndOnlyOnRequest) {
    start();
    toQuestions();
    toPage(4);
    swipe(true);
    EXPECT_EQ(pageIndex(), 5);
    // Thirteen rows mark the blur page, as the tint pickers have twelve.
    EXPECT_EQ(dump("wizard.page")["picker"]["rows"], 13);  // straight to the blur page
    EXPECT_EQ(pageCount(), 9);
    swipe(false);
    // The second round taps the same row again. The count must stay at 10, which shows that the
    // controller is inserted once and afterwards only turned to.
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(pageIndex(), 4);
        // The row begins at 3 * 568 / 4 = 426, so the tap at 448 lands in its middle.
        tap({160, 3 * H / 4 + 22});
        advance(0.4);
        EXPECT_EQ(pageIndex(), 5) << k;
        EXPECT_EQ(dump("wizard.page")["class"], "LAListenerSettingsViewController") << k;
        EXPECT_EQ(pageCount(), 10) << k;
        swipe(false);
    }
    json classes = dump("wizard.controllers")["classes"];
    EXPECT_EQ(std::count(classes.begin(), classes.end(), "LAListenerSettingsViewController"), 1);
    EXPECT_EQ(classes[5], "LAListenerSettingsViewController");
    // The blur page has moved from index 5 to 6 behind the inserted page.
    toPage(6);
    EXPECT_EQ(dump("wizard.page")["picker"]["rows"], 13);
    // No dots show, whatever the count.
    for (UIView* v : pagesView()->subviews())
        if (dynamic_cast<UIPageControl*>(v)) {
            EXPECT_TRUE(v->isHidden());
        }
    EXPECT_EQ(msg<long>(page_, "presentationIndexForPageViewController:", static_cast<id>(nullptr)), 0);
}

TEST_F(WizardTest, PickersStoreTheUntranslatedKeyOfTheRowChosen) {
    // Another text for "dark": the stored value is the key whatever is shown.
    NSString* file = NSSTR("/Library/Application Support/Melodeck/Languages/en.plist");
    // The whole dictionary is loaded and written back with one text changed, so the other texts
    // stay. This happens before start(), so the wizard is built with the new text.
    NSMutableDictionary* texts = NSMutableDictionary::dictionaryWithContentsOfFile(file);
    texts->setObject(NSSTR("Scuro"), "dark");
    texts->writeToFile(file, true);
    start();
    toQuestions();
    toPage(5);
    auto* picker = dynamic_cast<UIPickerView*>(uikit::hitTestScreen({160, 400}));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->labelForRow(2, 0)->text()->str(), "Scuro");
    // The label's place is taken before the tap, since choosing a row scrolls the picker.
    CGRect row = picker->labelForRow(2, 0)->screenFrame();
    tap({160, CGRectGetMidY(row)});
    advance(0.5);
    EXPECT_EQ(prefText("blur"), "dark");
    EXPECT_FALSE(prefBool("checked"));
    EXPECT_EQ(dump("wizard.page")["picker"]["selectedRow"], 2);

    struct Tinted {
        long page;
        const char* key;
    };
    // Both pages use the Tint class as delegate and data source, but each must store under its own
    // key.
    for (const Tinted& c : {Tinted{6, "tint"}, Tinted{7, "font_tint"}}) {
        toPage(c.page);
        auto* colours = dynamic_cast<UIPickerView*>(uikit::hitTestScreen({160, 400}));
        ASSERT_NE(colours, nullptr);
        id tint = colours->delegate();
        ASSERT_STREQ(class_getName(object_getClass(tint)), "Tint");
        EXPECT_EQ(colours->dataSource(), tint);
        EXPECT_EQ(msg<NSString*>(tint, "pickerView:titleForRow:forComponent:", colours, 11L, 0L)->str(),
                  text("clear"));
        msg<void>(tint, "pickerView:didSelectRow:inComponent:", colours, 11L, 0L);
        EXPECT_EQ(prefText(c.key), "clear");
        // Leaves a known value behind, so the calls with rows outside the list can be seen to
        // change nothing.
        msg<void>(tint, "pickerView:didSelectRow:inComponent:", colours, 3L, 0L);
        EXPECT_EQ(prefText(c.key), "red");
        // A row just outside the list stores nothing.
        const long count = msg<long>(tint, "pickerView:numberOfRowsInComponent:", colours, 0L);
        // Valid rows run from 0 to count - 1, so count and -1 are the nearest rows outside on each
        // side.
        for (long outside : {count, -1L}) {
            msg<void>(tint, "pickerView:didSelectRow:inComponent:", colours, outside, 0L);
            EXPECT_EQ(prefText(c.key), "red") << outside;
        }
    }
}

TEST_F(WizardTest, TutorialThenDoneClosesAndTheSetupRowStartsAfresh) {
    start();
    toQuestions();
    toPage(8);
    tap({160, H / 2 + 100 + 22});
    // The tutorial's four pages replace the nine within the first second; the new page is checked
    // after a further 1.01 s, when it is fully opaque.
    advance(1);
    EXPECT_EQ(pageCount(), 4);
    advance(1.01);
    json page = dump("wizard.page");
    EXPECT_EQ(page["index"], 0);
    EXPECT_EQ(page["label"]["frame"], json::parse("[0,80,320,210]"));
    EXPECT_EQ(
        page["label"]["text"].get<std::string>().rfind("To start using Melodeck just put your finger", 0),
        0u);
    EXPECT_EQ(page["image"]["frame"], json::parse("[110,344,100,100]"));
    EXPECT_EQ(page["image"]["image"], "tut1.png");
    EXPECT_EQ(page["image"]["cornerRadius"], 30);
    EXPECT_EQ(dump("wizard._controller")["alpha"], 1);
    EXPECT_EQ(dump("wizard.controllers")["count"], 4);
    const std::pair<json, const char*> rest[] = {
        {json::parse("[0,30,320,508]"), "Melodeck's interface is easy to understand."},
        {json::parse("[0,30,320,508]"), "You can invoke Melodeck also with an Activator Gesture."},
        {json::parse("[0,30,320,418]"), "Finish"}};
    // Page 0 was checked above, so page k is compared with entry k - 1.
    for (long k = 1; k < 4; ++k) {
        toPage(k);
        json p = dump("wizard.page");
        EXPECT_EQ(p["label"]["frame"], rest[k - 1].first) << k;
        EXPECT_EQ(p["label"]["lines"], 20) << k;
        EXPECT_EQ(p["label"]["text"].get<std::string>().rfind(rest[k - 1].second, 0), 0u) << k;
    }
    json done = dump("wizard.page")["rows"][0];
    EXPECT_EQ(done["name"], "Done");
    EXPECT_EQ(done["frame"], json::parse("[0,384,320,45]"));
    EXPECT_EQ(done["icon"]["image"], "Finish@2x.png");

    // Done sits where the Tutorial row was, at 384, so the same point hits it. The fields are
    // cleared at once, before the closing animation has run.
    tap({160, H / 2 + 100 + 22});
    for (const char* field : {"wizard.main", "wizard._controller", "wizard.controllers", "wizard.blurs",
                              "wizard.c6", "wizard.page", "wizard.hello", "wizard.first"})
        EXPECT_TRUE(dump(field).is_null()) << field;
    advance(UIViewController::kPresentDuration + 0.01);
    EXPECT_EQ(nav_->presentedViewController(), nullptr);
    // Counted only after the presented controller has gone. A count above zero would mean that
    // something still holds on to a closed wizard's objects.
    auto live = objc::liveObjectsByClass();
    for (const char* cls : {"Switcher", "Linker", "Tint", "UIPageViewController", "LockedUIViewController"})
        EXPECT_EQ(live[cls], 0u) << cls;

    // The counter keeps running across both wizards, so only the difference matters: the new run
    // calls at 0 and 2.56 s.
    int before = waves;
    start();
    EXPECT_EQ(dump("wizard.first")["text"], "›");
    EXPECT_TRUE(dump("wizard._controller").is_null());
    advance(2.6);
    EXPECT_EQ(waves, before + 2);  // the new run's wave goes on: no page view stops it
}

TEST_F(WizardTest, ShimmeringMaskOnA320By50Label) {
    auto label = objc::adopt(UILabel::initWithFrame(CGRectMake(0, 0, 320, 50)));
    msg<void>(label.get(), "startShimmering");
    auto* mask = dynamic_cast<CAGradientLayer*>(label->layer()->mask());
    ASSERT_NE(mask, nullptr);
    // The mask is three label widths wide, 3 * 320 = 960, and starts one width to the left, so it
    // covers the label with room on both sides.
    EXPECT_EQ(mask->frame(), CGRectMake(-320, 0, 960, 50));
    ASSERT_EQ(mask->colors.size(), 3u);
    // Only alpha counts in a mask: the text is fully visible at both sides and drops to a tenth in
    // the band between them.
    EXPECT_EQ(mask->colors[0]->a, 1);
    EXPECT_NEAR(mask->colors[1]->a, 0.1, 1e-9);
    EXPECT_EQ(mask->colors[1]->r, 0);
    EXPECT_EQ(mask->colors[2]->a, 1);
    EXPECT_EQ(mask->locations, (std::vector<double>{0.4, 0.5, 0.6}));
    EXPECT_EQ(mask->startPoint, CGPointMake(0, 0.5));
    EXPECT_EQ(mask->endPoint, CGPointMake(2.5, 0.525));
    auto* sweep = dynamic_cast<CABasicAnimation*>(mask->animationForKey("shimmer"));
    ASSERT_NE(sweep, nullptr);
    EXPECT_EQ(sweep->keyPath, "locations");
    EXPECT_EQ(sweep->duration, 5);
    EXPECT_TRUE(std::isinf(sweep->repeatCount));
    double t = sweep->beginTime;
    // Whole cycles of 5 s must land on the start values again, at 5 s and just as exactly at 50 s;
    // halfway through a cycle the middle stop is at 0.5.
    for (double cycle : {0.0, 5.0, 50.0}) {
        EXPECT_NEAR(mask->presentationLocations(t + cycle)[0], 0.0, 1e-9) << cycle;
        EXPECT_NEAR(mask->presentationLocations(t + cycle + 2.5)[1], 0.5, 1e-9) << cycle;
    }
    msg<void>(label.get(), "stopShimmering");
    EXPECT_EQ(label->layer()->mask(), nullptr);
}

}  // namespace
