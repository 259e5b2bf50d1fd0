// The library's settings pages in this process, as the Settings app shows them: the library
// loaded, its root page in a navigation controller on screen, the real preferences file.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/Identifiers.h"
#include "device/springboard/Apps.h"
#include "device/springboard/Host.h"
#include "platform/activator/LAListenerSettingsViewController.h"
#include "platform/device/DeviceRoot.h"
#include "platform/messageui/MessageUI.h"
#include "platform/preferences/PSListController.h"
#include "platform/substrate/substrate.h"
#include "platform/uikit/TouchDispatcher.h"
#include "platform/uikit/UIAlertView.h"
#include "settings/Credits.h"
#include "tests/settings/SettingsTest.h"
#include "tests/support/Fixture.h"
#include "tests/support/MelodeckTest.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace settingstest;

// Counts calls to the replaced showFirstPage for the whole process. No fixture resets it, so a
// test that reads it has to set it to zero first.
int wizardStarts = 0;

// Runs the pages with the wizard's first step replaced by a counter, so a page that starts the
// wizard stays on screen itself and can still be examined.
class PagesTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // The wizard itself is tested on its own; here its start is counted.
        IMP replaced = nullptr;
        // The base SetUp has to come first, since objc_getClass finds a class only once it is
        // registered. The replacement never calls on to the old implementation, which is received
        // in a local and dropped, so the method stays replaced after the test.
        MSHookMessageEx(objc_getClass("styleController"), sel_registerName("showFirstPage"),
                        objc::makeIMPFrom<void(NSObject*, SEL)>([](NSObject*, SEL) { ++wizardStarts; }),
                        &replaced);
    }
};

// What one specifier should look like. The title and footer are language keys that expectRows
// passes through text(), so the tables don't depend on the translated wording.
struct Row {
    long kind;
    const char* titleKey;  // nullptr: no title
    const char* footerKey;
    const char* cellClass;
    // True for a row that reads and writes a preference: it must have both a getter and a setter.
    // False means it must have neither.
    bool setting;
};

// Compares the page's flat specifier list, groups included, with the table, and adds the failing
// index to each message. A wrong count ends this helper before it indexes past either list, but as
// a gtest ASSERT it returns from the helper alone: the calling test goes on.
void expectRows(PSListController* page, const std::vector<Row>& rows) {
    NSArray* list = page->specifierList();
    ASSERT_EQ(list->count(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        auto* s = static_cast<PSSpecifier*>(list->objectAtIndex(i));
        const Row& r = rows[i];
        EXPECT_EQ(s->cellType(), r.kind) << i;
        // A specifier without a name counts as an empty title, which is what a null titleKey
        // expects.
        std::string title = s->name() ? s->name()->str() : "";
        EXPECT_EQ(title, r.titleKey ? text(r.titleKey) : "") << i;
        // The cast gives null both for an absent property and for one that is not a string, so
        // either is read as having no footer.
        auto* footer = dynamic_cast<NSString*>(s->propertyForKey("footerText"));
        EXPECT_EQ(footer ? footer->str() : "", r.footerKey ? text(r.footerKey) : "") << i;
        // The property holds the class object itself, not its name, hence the cast before asking
        // the runtime for the name.
        id cell = s->propertyForKey("cellClass");
        EXPECT_EQ(cell ? class_getName(reinterpret_cast<Class>(cell)) : std::string(),
                  r.cellClass ? r.cellClass : "")
            << i;
        EXPECT_EQ(s->getter() != nullptr, r.setting) << i;
        EXPECT_EQ(s->setter() != nullptr, r.setting) << i;
    }
}

// Checks the root page twice: as specifiers, by flat index, and as the cells the table builds from
// them, by section and row.
TEST_F(PagesTest, RootPageRowsInOrderWithTheHeaderAtAnyWidth) {
    show();
    const long G = PSGroupCell, S = PSSwitchCell, L = PSLinkCell;
    // Flat indexes count the groups too, while in the table a group's own cell is row 0 of its
    // section. The "enable" switch is therefore index 2 here and row 1 of section 1 further down.
    expectRows(page_, {{G, nullptr, nullptr, nullptr, false},
                       {G, nullptr, nullptr, nullptr, false},
                       {S, "enable", nullptr, "SRSwitchTableCell", true},
                       {G, nullptr, nullptr, nullptr, false},
                       {L, "configuration", nullptr, nullptr, false},
                       {G, nullptr, nullptr, nullptr, false},
                       {L, "contacts", nullptr, nullptr, false}});
    // Unlike cellClass, this property holds the class name as a string.
    EXPECT_EQ(static_cast<NSString*>(rowAt(page_, 0)->propertyForKey("headerCellClass"))->str(),
              "HeaderCellForMelodeck");
    EXPECT_EQ(class_getName(rowAt(page_, 4)->detailControllerClass()), std::string("styleController"));
    EXPECT_EQ(class_getName(rowAt(page_, 6)->detailControllerClass()), std::string("creatorsController"));
    // The first number of each pair is the flat index of a row that isn't a group.
    const std::pair<size_t, const char*> icons[] = {
        {2, "attivo@2x.png"}, {4, "configurazione@2x.png"}, {6, "contatti@2x.png"}};
    for (auto [i, file] : icons) {
        auto* icon = dynamic_cast<UIImage*>(rowAt(page_, i)->propertyForKey("iconImage"));
        ASSERT_NE(icon, nullptr) << file;
        EXPECT_EQ(icon->fileName(), file);
    }
    EXPECT_EQ(page_->title()->str(), "Melodeck");
    UIBarButtonItem* share = page_->navigationItem()->rightBarButtonItem();
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->image()->renderingMode(), UIImageRenderingModeAlwaysTemplate);
    EXPECT_EQ(share->image()->fileName(), "happy@2x.png");
    EXPECT_EQ(share->action(), sel_registerName("Tweet"));
    ASSERT_NE(share->tintColor()->patternImage(), nullptr);
    EXPECT_EQ(share->tintColor()->patternImage()->fileName(), "pattern@2x.png");

    id header = page_->table()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    ASSERT_STREQ(class_getName(object_getClass(header)), "HeaderCellForMelodeck");
    // The height must not depend on the width, even at zero or far beyond a real screen.
    for (double w : {0.0, 320.0, 768.0, 10000.0})
        EXPECT_EQ(msg<double>(header, "preferredHeightForWidth:", w), 184);
    // Asks the table as well, to show that it lays the row out with the height the cell prefers.
    EXPECT_EQ(page_->table()->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)).size.height, 184);
    // The header group's cell is the header itself, as the Settings app's dump reports it.
    EXPECT_EQ(page_->cellForSpecifier(rowAt(page_, 0)), header);
    std::string dump = md_inspect("header");
    EXPECT_NE(dump.find("\"height\":184"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"animations\":[\"shimmer\"]"), std::string::npos) << dump;
    // The mask starts one name width to the left and is three widths wide: from -320, 960 points
    // reach to 640, so it covers the 320-wide name with a full width to spare on both sides.
    EXPECT_NE(dump.find("\"frame\":[-320,0,960,50]"), std::string::npos) << dump;  // the 320-wide name's mask
    EXPECT_NE(dump.find("logo_setup.png"), std::string::npos) << dump;

    // Section 1, row 1 is the specifier at flat index 2. The cast also checks that its custom cell
    // class is still a switch cell.
    auto* sw = dynamic_cast<PSSwitchTableCell*>(
        page_->table()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 1)));
    ASSERT_NE(sw, nullptr);
    ASSERT_NE(sw->control()->onTintColor()->patternImage(), nullptr);
    EXPECT_EQ(sw->control()->onTintColor()->patternImage()->fileName(), "pattern@2x.png");
}

// The indexes of this table are used by the other style page tests, which pick rows by number: 3
// is apex, 5 cover, 11 activator, and 13, 15 and 17 the three lists. Adding or moving a row means
// changing those numbers too.
TEST_F(PagesTest, StylePageRowsFootersAndLists) {
    show("styleController");
    const long G = PSGroupCell, S = PSSwitchCell, L = PSLinkCell, LL = PSLinkListCell;
    expectRows(page_, {{G, nullptr, "desc_setup", nullptr, false},
                       {L, "setup", nullptr, nullptr, false},
                       {G, nullptr, "desc_apex", nullptr, false},
                       {S, "apex", nullptr, nullptr, true},
                       {G, nullptr, "desc_cover", nullptr, false},
                       {S, "cover", nullptr, "SRSwitchTableCell", true},
                       {G, nullptr, "desc_square", nullptr, false},
                       {S, "square", nullptr, "SRSwitchTableCell", true},
                       {G, nullptr, "desc_cloud", nullptr, false},
                       {S, "cloud", nullptr, "SRSwitchTableCell", true},
                       {G, nullptr, "desc_gest", nullptr, false},
                       {L, "activator", nullptr, nullptr, false},
                       {G, nullptr, "desc_blur", nullptr, false},
                       {LL, "blur", nullptr, nullptr, true},
                       {G, nullptr, "desc_tint", nullptr, false},
                       {LL, "tint", nullptr, nullptr, true},
                       {G, nullptr, "desc_font_tint", nullptr, false},
                       {LL, "font_tint", nullptr, nullptr, true}});
    EXPECT_EQ(rowAt(page_, 1)->buttonAction(), sel_registerName("showFirstPage"));
    EXPECT_EQ(rowAt(page_, 11)->buttonAction(), sel_registerName("activatorr"));
    // The order counts, because values are compared position by position. Each string is both the
    // stored value and the language key of its title.
    const std::vector<std::string> blur = {
        "adaptive_light",  "light",         "dark",          "ultra_light", "light_low",
        "dark_low",        "ultra_dark",    "passcode",      "colored",     "semi_light",
        "flat_semi_light", "ultra_colored", "light_keyboard"};
    const std::vector<std::string> colours = {"black", "white",   "gray",   "red",    "green", "blue",
                                              "cyan",  "magenta", "orange", "purple", "brown", "clear"};
    // The two colour lists are expected to be identical, so one vector serves both rows.
    for (auto [i, values] : {std::pair{13, blur}, std::pair{15, colours}, std::pair{17, colours}}) {
        PSSpecifier* s = rowAt(page_, size_t(i));
        EXPECT_EQ(s->detailControllerClass(), PSListItemsController::class_());
        ASSERT_EQ(s->values()->count(), values.size()) << i;
        for (size_t k = 0; k < values.size(); ++k) {
            // Values and titles run in parallel: the entry at k in one belongs to the entry at k
            // in the other.
            EXPECT_EQ(static_cast<NSString*>(s->values()->objectAtIndex(k))->str(), values[k]);
            EXPECT_EQ(static_cast<NSString*>(s->titles()->objectAtIndex(k))->str(), text(values[k].c_str()));
        }
    }
    // The page sets no title of its own, which the dump gives as null.
    EXPECT_STREQ(md_inspect("where").c_str(), "{\"where\":{\"class\":\"styleController\",\"title\":null}}");
}

TEST_F(PagesTest, ConfigurationPageLinksToTheStylePageUnderItsFooter) {
    show("configurationController");
    expectRows(page_, {{PSGroupCell, nullptr, "desc_style", nullptr, false},
                       {PSLinkCell, "style", nullptr, nullptr, false}});
    EXPECT_EQ(rowAt(page_, 1)->detailControllerClass(), objc_getClass("styleController"));
}

// Covers three effects of one write: the new key is stored, "checked" drops to false, and an
// unrelated key survives.
TEST_F(PagesTest, ASwitchStoresItsKeyMarksTheFileChangedAndKeepsTheRest) {
    md_test_writePref("tint", "red", false);
    // Starts from true so that the later false can come only from the switch being written.
    md_test_writePref("checked", true, false);
    show("styleController");
    PSSpecifier* cover = rowAt(page_, 5);
    cover->writeValue(NSNumber::numberWithBool(true));
    EXPECT_TRUE(prefBool("cover"));
    EXPECT_EQ(static_cast<NSString*>(pref("tint"))->str(), "red");
    // prefBool also gives false for a key that isn't stored, so the null check is what proves that
    // false was written and the key not merely removed.
    ASSERT_NE(pref("checked"), nullptr);
    EXPECT_FALSE(prefBool("checked"));
    EXPECT_TRUE(static_cast<NSNumber*>(cover->readValue())->boolValue());
}

// Picks an entry by its translated title, as a user would, and expects the language key, not that
// title, in the file.
TEST_F(PagesTest, ListsStoreTheUntranslatedValue) {
    show("styleController");
    struct Choice {
        size_t row;
        const char* key;
        const char* value;
    };
    for (const Choice& c :
         {Choice{13, "blur", "dark"}, Choice{15, "tint", "clear"}, Choice{17, "font_tint", "gray"}}) {
        // The list page is made by hand instead of being pushed. It needs its specifier before a
        // selection, since that is where the values and the setter come from.
        auto* items = static_cast<PSListItemsController*>(
            msg<id>(msg<id>(PSListItemsController::class_(), "alloc"), "init"));
        items->setSpecifier(rowAt(page_, c.row));
        NSArray* titles = rowAt(page_, c.row)->titles();
        // Stays -1 when no title matches, which the assertion below catches before it is used as
        // an index.
        long index = -1;
        for (unsigned long k = 0; k < titles->count(); ++k)
            if (static_cast<NSString*>(titles->objectAtIndex(k))->str() == text(c.value)) index = long(k);
        ASSERT_GE(index, 0) << c.value;
        items->didSelectItem(index);
        auto* stored = dynamic_cast<NSString*>(pref(c.key));
        ASSERT_NE(stored, nullptr) << c.key;
        EXPECT_EQ(stored->str(), c.value);
        EXPECT_FALSE(prefBool("checked"));
    }
}

// Goes through both states that count as a first start: no stored firstBoot, and a stored false.
TEST_F(PagesTest, FirstAppearanceStoresFirstBootAndStartsTheWizardOnce) {
    for (id stored : {static_cast<id>(nullptr), static_cast<id>(NSNumber::numberWithBool(false))}) {
        // The null pass leaves the key absent. The second pass writes false over the true that the
        // first one left behind.
        if (stored) md_test_writePref("firstBoot", stored, false);
        md_test_writePref("checked", true, false);
        // Each pass counts from zero, so an earlier start can't be taken for this one's.
        wizardStarts = 0;
        show();
        EXPECT_TRUE(prefBool("firstBoot"));
        EXPECT_TRUE(prefBool("checked"));  // not a change for the home screen
        EXPECT_EQ(wizardStarts, 1);
        EXPECT_NE(md_inspect("where").find("MelodeckSettingsController"), std::string::npos);
        // Sends the page a second appearance directly. With firstBoot now stored as true, the
        // count has to stay at 1.
        msg<void>(page_, "viewWillAppear:", true);
        EXPECT_EQ(wizardStarts, 1);
    }
}

// Calls the alert's delegate method directly, with no alert object, so the answer is judged by its
// button index alone: 0 is No, 1 is Yes. ApexShowsTheRealAlertAndItsButtonsAnswerThePage taps the
// real buttons.
TEST_F(PagesTest, ApexWaitsForTheAlertNoRestoresYesStoresWithoutMarking) {
    md_test_writePref("checked", true, false);
    show("styleController");
    PSSpecifier* apex = rowAt(page_, 3);
    // Taken after the page is shown, so writes made while it opens don't count. The same time
    // after No proves that the file wasn't rewritten, not even with equal contents.
    auto before = fs::last_write_time(device::hostPath(md_test_preferencesPath()));
    apex->writeValue(NSNumber::numberWithBool(true));
    // The requested state is held here while the alert is open, and nothing has reached the file
    // yet.
    EXPECT_EQ(md_inspect("value1"), "{\"value1\":true}");
    EXPECT_EQ(pref("apex"), nullptr);
    // The argument is written 0L because msg builds the call from the types it is given, and the
    // method's index is a long.
    msg<void>(page_, "alertView:clickedButtonAtIndex:", static_cast<id>(nullptr), 0L);
    EXPECT_EQ(pref("apex"), nullptr);
    EXPECT_EQ(fs::last_write_time(device::hostPath(md_test_preferencesPath())), before);
    // Fetches the cell again after the answer. The switch has to show off, in step with the file,
    // although on was requested.
    auto* sw = dynamic_cast<PSSwitchTableCell*>(page_->cellForSpecifier(rowAt(page_, 3)));
    ASSERT_NE(sw, nullptr);
    EXPECT_FALSE(sw->control()->isOn());

    apex->writeValue(NSNumber::numberWithBool(true));
    msg<void>(page_, "alertView:clickedButtonAtIndex:", static_cast<id>(nullptr), 1L);
    EXPECT_TRUE(prefBool("apex"));
    // Apex differs here from the other style settings: storing it leaves "checked" as it was.
    EXPECT_TRUE(prefBool("checked"));
}

// With no language file every title is the same "(null)", so the page can't tell its switches
// apart by name. Writing "cover" then takes the path of apex: it waits for the alert, and Yes
// stores "apex".
TEST_F(PagesTest, WithoutALanguageFileEveryRowIsTheSentinelAndEveryStyleChangeWaitsForTheAlert) {
    // Must happen before show(), so that the page is built without the translations.
    fs::remove(device::hostPath("/Library/Application Support/Melodeck/Languages/en.plist"));
    show("styleController");
    for (size_t i : {1, 3, 5, 13}) EXPECT_EQ(rowAt(page_, i)->name()->str(), "(null)") << i;
    rowAt(page_, 5)->writeValue(NSNumber::numberWithBool(true));  // "cover", by position
    EXPECT_EQ(md_inspect("value1"), "{\"value1\":true}");
    // Null for the whole file, not for one key: up to the answer no preference has been written.
    EXPECT_EQ(md_test_readPrefs(), nullptr);
    msg<void>(page_, "alertView:clickedButtonAtIndex:", static_cast<id>(nullptr), 1L);
    EXPECT_TRUE(prefBool("apex"));
}

// For each of the two people's rows, checks the row itself, then the card it opens and the frames
// of the items in both strips, and closes the card again.
TEST_F(PagesTest, CreditsRowsAndTheCardStripsLaidOutFromTheirItems) {
    show("creatorsController");
    EXPECT_NE(md_inspect("where").find("creatorsController"), std::string::npos);
    ASSERT_EQ(page_->specifierList()->count(), 4u);
    struct Case {
        // Used both as flat index and as table section. That works because each of the four
        // specifiers is a group, so the two numberings agree.
        size_t group;
        const char* cls;
        size_t works;
    };
    for (const Case& c : {Case{1, "developerCell", 4}, Case{3, "designerCell", 3}}) {
        EXPECT_EQ(static_cast<NSString*>(rowAt(page_, c.group)->propertyForKey("headerCellClass"))->str(),
                  c.cls);
        id cell = page_->table()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, long(c.group)));
        ASSERT_STREQ(class_getName(object_getClass(cell)), c.cls);
        EXPECT_EQ(msg<double>(cell, "preferredHeightForWidth:", 320.0), 94);
        // The name and handle, sized to their text, end before the chevron on the narrowest screen.
        const UILabel* name = nullptr;
        const UIImageView* chevron = nullptr;
        // The row's views have no names to look up, so they are found by what sets them apart: the
        // label by the "(@" in its text, the chevron by its width of 8.
        for (UIView* v : static_cast<UIView*>(cell)->subviews()) {
            auto* l = dynamic_cast<UILabel*>(v);
            if (l && l->text() && l->text()->str().find("(@") != std::string::npos) name = l;
            if (auto* iv = dynamic_cast<UIImageView*>(v); iv && iv->frame().size.width == 8) chevron = iv;
        }
        ASSERT_TRUE(name && chevron) << c.cls;
        // Requires at least 4 points of space: with a chevron at x 300, the label may end at 296
        // at the latest.
        EXPECT_LE(CGRectGetMaxX(name->frame()) + 4, chevron->frame().origin.x)
            << name->text()->str() << " runs under the chevron";
        EXPECT_EQ(md_inspect("card"), "{\"card\":null}");
        msg<void>(cell, "presentViewController");
        // Lets the presentation finish before the card is dumped.
        NSRunLoop::mainRunLoop()->advance(1);
        std::string card = md_inspect("card");
        // The width is a margin of 15 on either side plus 90 for each item: four works give 15 +
        // 360 + 15 = 390, three give 15 + 270 + 15 = 300.
        EXPECT_NE(card.find(std::string(c.group == 1 ? "\"contentSize\":[0,0,390,0]"
                                                     : "\"contentSize\":[0,0,300,0]")),
                  std::string::npos)
            << card;
        EXPECT_NE(card.find("\"title\":\"Melodeck\""), std::string::npos) << card;
        // Both strips: left to right from x = 15, 90 apart, in the middle of the strip's height.
        const auto& views = nav_->presentedViewController()->view()->subviews();
        // The strips are known by their place among the card's subviews: 7 holds the other works,
        // 8 the three contacts. A view added before them shifts both numbers, here and in
        // CardTest.
        for (auto [strip, count] : {std::pair{size_t(7), c.works}, std::pair{size_t(8), size_t(3)}}) {
            const auto& items = views[strip]->subviews();
            ASSERT_EQ(items.size(), count) << strip;
            // Centres items 110 high: a strip 130 high would put them at y 10. The lefts then run
            // 15, 105, 195 and, with a fourth item, 285.
            double y = (views[strip]->frame().size.height - 110) * 0.5;
            for (size_t i = 0; i < count; ++i)
                EXPECT_TRUE(items[i]->frame() == CGRectMake(15 + 90.0 * i, y, 90, 110)) << strip << "/" << i;
        }
        // Cuts off what comes before the contacts, so that the searches below can't match text
        // from the works strip.
        std::string contacts = card.substr(card.find("\"contacts\""));
        EXPECT_NE(contacts.find("\"contentSize\":[0,0,300,0]"), std::string::npos) << contacts;
        size_t m = contacts.find("\"Message\""), mail = contacts.find("\"Mail\""),
               f = contacts.find("\"Follow\"");
        // Checking the last position is enough to prove that all three were found: npos is the
        // largest size_t, so a missing "Message" or "Mail" couldn't be smaller than a position
        // that was found.
        EXPECT_TRUE(m < mail && mail < f && f != std::string::npos) << contacts;
        // Closes the card so that the next pass starts again from a null card.
        msg<void>(cell, "dismissViewController");
        NSRunLoop::mainRunLoop()->advance(1);
        EXPECT_EQ(md_inspect("card"), "{\"card\":null}");
    }
}

}  // namespace

// ---- the outside components: the alert, the Activator page, links and composers --------

namespace {

// A finger's tap at the centre of a view on screen, and the animations it starts.
void tapOn(UIView* v) {
    // Returns from this helper only. The caller goes on and fails at its own next check.
    ASSERT_NE(v, nullptr);
    CGRect f = v->screenFrame();
    TouchDispatcher::shared().down({CGRectGetMidX(f), CGRectGetMidY(f)});
    // Leaves some time between down and up, so the touch has a length as a real tap does.
    advance(0.05);
    TouchDispatcher::shared().up();
    advance(1);
}

// Returns null both when the alert window is hidden and when none of its alerts is visible. An
// alert that is still a subview but no longer visible doesn't count.
UIAlertView* alertOnScreen() {
    UIWindow* w = UIAlertView::alertWindow();
    if (w->isHidden()) return nullptr;
    for (UIView* v : w->subviews())
        if (auto* a = dynamic_cast<UIAlertView*>(v); a && a->isVisible()) return a;
    return nullptr;
}

// The device's apps (Safari always, for web links) and its accounts.
void deviceHas(std::vector<std::string> apps, bool mailAccount = true, bool texting = true) {
    apps.push_back("com.apple.mobilesafari");
    springboard::writeInstallationList(apps);
    auto* accounts = NSMutableDictionary::dictionary();
    accounts->setObject(NSNumber::numberWithBool(mailAccount), "MailAccount");
    accounts->setObject(NSNumber::numberWithBool(texting), "TextMessaging");
    accounts->writeToFile(NSSTR(messageui::kDeviceSettings), true);
}

// The links opened since the last call, from the system log.
std::vector<std::string> openedLinks() {
    // Lives as long as the process, across tests, which is why CardTest's SetUp makes one call
    // just to catch up.
    static size_t seen = 0;
    std::ifstream in(device::hostPath(kSystemLogPath));
    std::vector<std::string> out;
    size_t n = 0;
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find("UIApplication: opening ");
        // The order of the two conditions matters: n goes up only on lines that do open a link, so
        // it counts links, not log lines.
        if (at == std::string::npos || n++ < seen) continue;
        // 23 is the length of the text searched for above, its final space included.
        std::string rest = line.substr(at + 23);
        // Cuts at the last " in ", so one inside the link itself would be kept. If there is none,
        // the rest of the line is taken whole.
        out.push_back(rest.substr(0, rest.rfind(" in ")));
    }
    seen = n;
    return out;
}

}  // namespace

// Adds what the card's buttons need: an application to open links, a known set of apps and
// accounts, and a link log read up to the present.
class CardTest : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        UIApplication::setSharedApplication(new UIApplication());
        deviceHas({});
        // The result is dropped on purpose: links logged by earlier tests must not turn up in this
        // one's first check.
        openedLinks();
    }

    // The credits page with the card of the row of group `group` (1 developer, 3 designer).
    UIView* openCard(size_t group) {
        // The credits page is shown once and reused by later calls in the same test. A test that
        // has pushed the page itself sets page_ first, so that this is skipped.
        if (!page_) show("creatorsController");
        cell_ = page_->table()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, long(group)));
        msg<void>(cell_, "presentViewController");
        advance(1);
        return card();
    }
    // Null when nothing is presented or when the presented controller is of another class, so
    // tests can use it to ask whether the card is open.
    UIView* card() const {
        UIViewController* c = nav_->presentedViewController();
        return c && std::string(class_getName(object_getClass(c))) == "LockedUIViewController" ? c->view()
                                                                                               : nullptr;
    }
    // An item of the card's other-works (7) or contact (8) strip, scrolled into sight as a
    // finger would.
    UIView* item(size_t strip, size_t i) const {
        auto* s = dynamic_cast<UIScrollView*>(card()->subviews()[strip]);
        UIView* v = s->subviews()[i];
        // Scrolls just far enough to bring the item's right edge into view, because tapOn touches
        // the screen at the item's centre. In a strip 320 wide, the fourth work ends at 375 and
        // needs an offset of 55; the first ends at 105 and stays at 0.
        s->setContentOffset({std::max(0.0, CGRectGetMaxX(v->frame()) - s->frame().size.width), 0});
        return v;
    }
    // A composer is presented by the card's controller and not by the navigation controller, so it
    // is one level further up.
    UIViewController* composer() const {
        UIViewController* c = nav_->presentedViewController();
        return c ? c->presentedViewController() : nullptr;
    }

    // The row whose card was opened last. It takes the message that closes the card, and it is the
    // delegate the composers report to.
    id cell_ = nullptr;
};

// The same question as in the test with direct answers, here with the alert on screen and a finger
// on its buttons.
TEST_F(PagesTest, ApexShowsTheRealAlertAndItsButtonsAnswerThePage) {
    md_test_writePref("tint", "red", false);
    md_test_writePref("checked", true, false);
    show("styleController");
    struct Case {
        long button;
        bool stored;
    };
    // No has to come first: once Yes has stored apex, a later No could no longer be seen to leave
    // it unset.
    for (Case c : {Case{0, false}, Case{1, true}}) {
        rowAt(page_, 3)->writeValue(NSNumber::numberWithBool(true));
        UIAlertView* alert = alertOnScreen();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title()->str(), "Apex Support");
        EXPECT_EQ(alert->message()->str(), "Are you sure you want to restart SpringBoard?");
        ASSERT_EQ(alert->numberOfButtons(), 2);
        EXPECT_EQ(alert->cancelButtonIndex(), 0);
        EXPECT_EQ(alert->buttonTitleAtIndex(0)->str(), "No");
        EXPECT_EQ(alert->buttonTitleAtIndex(1)->str(), "Yes");
        // The page is the alert's delegate, and that is how the tapped button reaches it.
        EXPECT_EQ(alert->delegate(), static_cast<id>(page_));
        tapOn(alert->buttonAtIndex(c.button));
        EXPECT_EQ(alertOnScreen(), nullptr);
        EXPECT_EQ(prefBool("apex"), c.stored) << c.button;
        EXPECT_TRUE(prefBool("checked"));
        EXPECT_EQ(static_cast<NSString*>(pref("tint"))->str(), "red");
    }
    // No supervisor here: the restart was asked of the shell and refused, nothing else ran.
    std::ifstream log(device::hostPath(kSystemLogPath));
    // The extra parentheses keep this from being read as a function declaration. The local name
    // hides the text() helper for the rest of the test.
    std::string text((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(text.find("killall SpringBoard"), std::string::npos) << text;
}

TEST_F(PagesTest, TheActivatorRowOpensTheListenersPageWithCancel) {
    show("styleController");
    // The sixth group's row (its group's cell is row 0).
    msg<void>(page_, "tableView:didSelectRowAtIndexPath:", page_->table(),
              NSIndexPath::indexPathForRow(1, 5));
    advance(1);
    // The listener page comes inside a navigation controller of its own, which gives it the bar
    // that holds the cancel button.
    auto* nav = dynamic_cast<UINavigationController*>(nav_->presentedViewController());
    ASSERT_NE(nav, nullptr);
    auto* listener = dynamic_cast<LAListenerSettingsViewController*>(nav->topViewController());
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(listener->listenerName()->str(), MELODECK_LISTENER_NAME);
    EXPECT_EQ(listener->title()->str(), "Activator");
    UIBarButtonItem* cancel = listener->navigationItem()->rightBarButtonItem();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->title()->str(), text("cancel"));
    EXPECT_EQ(cancel->style(), UIBarButtonItemStyleBordered);
    EXPECT_EQ(cancel->target(), static_cast<id>(page_));
    // Does what a tap on the button would: sends its action to its target, the style page, which
    // then has to dismiss the listener page it presented.
    msg<void>(cancel->target(), cancel->action());
    advance(1);
    EXPECT_EQ(nav_->presentedViewController(), nullptr);
}

// Taps works with and without the package manager installed. Without it nothing may open and the
// card stays; with it exactly one link opens and the card closes.
TEST_F(CardTest, PackageLinksOpenOnlyWithThePackageManagerAndThenCloseTheCard) {
    struct Work {
        // The index counts the items of the works strip from the left.
        size_t group, index;
        const char* package;
    };
    const Work works[] = {{1, 0, "com.melodeck.lyricard"}, {1, 1, "com.melodeck.tapestrip"},
                          {1, 2, "com.melodeck.melodeck"}, {1, 3, "com.melodeck.nightdial"},
                          {3, 0, "com.melodeck.lyricard"}, {3, 2, "com.melodeck.melodeck"}};
    for (bool cydia : {false, true}) {
        deviceHas(cydia ? std::vector<std::string>{"com.saurik.Cydia"} : std::vector<std::string>{});
        for (const Work& w : works) {
            SCOPED_TRACE(std::to_string(w.group) + "/" + std::to_string(w.index) +
                         (cydia ? " with Cydia" : ""));
            openCard(w.group);
            tapOn(item(7, w.index));
            if (!cydia) {
                EXPECT_TRUE(openedLinks().empty());
                EXPECT_NE(card(), nullptr);
                // The card is still open in this case and has to be closed by hand before the next
                // work opens one.
                msg<void>(cell_, "dismissViewController");
                advance(1);
                continue;
            }
            // Compares the whole list, so a second link opened by the same tap would fail as well.
            EXPECT_EQ(openedLinks(), std::vector<std::string>{std::string("cydia://package/") + w.package});
            EXPECT_EQ(card(), nullptr);
            EXPECT_EQ(md_inspect("card"), "{\"card\":null}");
        }
    }
}

// Each case installs fewer of the preferred apps than the one before, or leaves a gap, so the
// expected link shows which app was tried first among those present. With none installed, the web
// address is used.
TEST_F(CardTest, FollowTriesTheSocialAppsInOrderThenTheWebAndOnlyTheDevelopersCloses) {
    const std::string tweetbot = "com.tapbots.Tweetbot", tweetings = "com.nibirutech.tweetings",
                      twitter = "com.atebits.Tweetie2";
    struct Case {
        std::vector<std::string> apps;
        const char* link;
    };
    const Case cases[] = {
        {{tweetbot, tweetings, twitter}, "tweetbot:///user_profile/"},
        {{tweetbot, twitter}, "tweetbot:///user_profile/"},
        {{tweetings, twitter}, "tweetings:///user?screen_name="},
        {{twitter}, "twitter://user?screen_name="},
        {{}, "http://" MD_FOLLOW_WEB_HOST "/intent/follow?screen_name="},
    };
    for (const Case& c : cases)
        for (auto [group, handle, closes] : {std::tuple{size_t(1), MD_DEVELOPER_HANDLE, true},
                                             std::tuple{size_t(3), MD_DESIGNER_HANDLE, false}}) {
            SCOPED_TRACE(c.link + std::string(" ") + handle);
            deviceHas(c.apps);
            openCard(group);
            tapOn(item(8, 2));
            EXPECT_EQ(openedLinks(), std::vector<std::string>{c.link + std::string(handle)});
            // Following from the developer's card closes it, while the designer's stays open and
            // is closed below before the next pass.
            EXPECT_EQ(card() == nullptr, closes);
            if (card()) {
                msg<void>(cell_, "dismissViewController");
                advance(1);
            }
        }
}

// For each mail and message button, checks first that a missing account stops the composer, then
// what the composer is filled with, and that both ways of ending it take the card away too.
TEST_F(CardTest, ComposersNeedTheirAccountAndClosingOneClosesTheCard) {
    struct Case {
        // The button's place in the contact strip: 0 is Message, 1 is Mail.
        size_t group, button;
        const char* to;
        bool mail;
    };
    const Case cases[] = {{1, 1, "tobia@" MD_WEB_HOST, true},
                          {1, 0, "tobia.messages@" MD_WEB_HOST, false},
                          {3, 1, "mirela@" MD_WEB_HOST, true},
                          {3, 0, "mirela@" MD_WEB_HOST, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        // Provides exactly the account that the button doesn't need, so a button that checked the
        // wrong one would open a composer and fail here.
        deviceHas({}, /*mailAccount=*/!c.mail, /*texting=*/c.mail);  // only the other one
        openCard(c.group);
        tapOn(item(8, c.button));
        EXPECT_EQ(composer(), nullptr) << "no account, no composer";
        EXPECT_NE(card(), nullptr);
        msg<void>(cell_, "dismissViewController");
        advance(1);

        for (bool send : {false, true}) {
            deviceHas({}, c.mail, !c.mail);
            openCard(c.group);
            tapOn(item(8, c.button));
            auto* sheet = dynamic_cast<ComposeSheet*>(composer());
            ASSERT_NE(sheet, nullptr);
            // The kind of sheet chooses the checks, and the assertion in each branch makes sure
            // that it is the kind this case expects.
            if (auto* mail = dynamic_cast<MFMailComposeViewController*>(sheet)) {
                ASSERT_TRUE(c.mail);
                EXPECT_EQ(mail->mailComposeDelegate(), cell_);
                EXPECT_EQ(mail->subject()->str(), "Melodeck");
                EXPECT_EQ(mail->body()->str(), "");
                // Compares the printed form of both arrays, which covers the number of recipients
                // as well as their text.
                EXPECT_EQ(mail->toRecipients()->description(),
                          NSArray::arrayWithObjects({NSSTR(c.to)})->description());
            } else {
                auto* text = dynamic_cast<MFMessageComposeViewController*>(sheet);
                ASSERT_TRUE(text && !c.mail);
                EXPECT_EQ(text->messageComposeDelegate(), cell_);
                EXPECT_EQ(text->body()->str(), "I'm using Melodeck");
                EXPECT_EQ(text->recipients()->description(),
                          NSArray::arrayWithObjects({NSSTR(c.to)})->description());
            }
            send ? sheet->send() : sheet->cancel();
            advance(2);
            // Null here means that both levels are gone: the composer and the card beneath it.
            EXPECT_EQ(nav_->presentedViewController(), nullptr) << (send ? "sent" : "cancelled");
            EXPECT_EQ(md_inspect("card"), "{\"card\":null}");
        }
    }
}

// Covers coming back to the credits page from a page above it: the page reported must be the one
// now on top, and its rows must still open their card.
TEST_F(CardTest, BackOnTheCreditsPageItIsWhereTheCardShowsAgain) {
    show();
    auto* credits = static_cast<PSListController*>(
        msg<id>(msg<id>(objc_getClass("creatorsController"), "alloc"), "init"));
    nav_->pushViewController(credits, false);
    advance(1);
    EXPECT_NE(md_inspect("where").find("creatorsController"), std::string::npos);
    auto* style =
        static_cast<PSListController*>(msg<id>(msg<id>(objc_getClass("styleController"), "alloc"), "init"));
    nav_->pushViewController(style, false);
    advance(1);
    EXPECT_NE(md_inspect("where").find("styleController"), std::string::npos);
    nav_->popViewControllerAnimated(false);
    advance(1);
    EXPECT_NE(md_inspect("where").find("creatorsController"), std::string::npos);
    // Points the fixture at the page pushed by hand, so that openCard takes its cell from there
    // instead of showing a new page.
    page_ = credits;
    ASSERT_NE(openCard(1), nullptr);
    msg<void>(cell_, "dismissViewController");
    advance(1);
    EXPECT_EQ(nav_->presentedViewController(), nullptr);
}
