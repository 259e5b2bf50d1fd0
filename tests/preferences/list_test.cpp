/*
 * Drives preference pages end to end against a temporary device folder: specifier lists are read
 * from property lists, shown as table rows, tapped and typed into, and saved back. The fixtures
 * set the device root first, and pages, files and the system log are all reached through it. Pages
 * built at run time read and write one process-wide store instead of files, so a test sees which
 * setter calls were made and in what order. Tests that use that store clear it before they build a
 * page. Animations and deferred updates move on only when the test advances the main run loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/device/DeviceRoot.h"
#include "platform/preferences/PSListController.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
// A path as the device sees it. Expected log lines contain it in this form, while file access goes
// through host().
constexpr const char* kBundle = "/Library/PreferenceBundles/Test.bundle";

class ListTest : public ::testing::Test {
protected:
    // The root has to be set before the first host() call, since that is what device paths are
    // resolved against. The folders are made here because opening an output stream creates a file
    // but no missing parent folder.
    void SetUp() override {
        device::setRoot(root.path());
        fs::create_directories(host(kBundle));
        fs::create_directories(host("/var/log"));
        fs::create_directories(host("/var/mobile/Library/Preferences"));
    }
    std::string host(const std::string& devicePath) { return device::hostPath(devicePath); }
    // Replaces any earlier content. The stream is a temporary, so it is flushed and closed by the
    // end of the statement and a page can read the file straight after.
    void write(const std::string& devicePath, const std::string& text) {
        std::ofstream(host(devicePath)) << text;
    }
    // Reads the whole log afresh on each call. A log that does not exist yet gives an empty
    // string, so a search in it just fails to match.
    std::string log() {
        std::ifstream in(host(kSystemLogPath));
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Creation goes through "alloc" and "init" messages because classes made at run time have no
    // C++ type to use with new. The bundle path is set before the caller can ask for specifiers,
    // as plist names are looked up in that folder.
    PSListController* page(Class c = PSListController::class_()) {
        auto* p = static_cast<PSListController*>(msg<id>(msg<id>(c, "alloc"), "init"));
        p->setBundlePath(NSSTR(kBundle));
        return p;
    }
    TempDir root{"preferences"};
};

std::string plistOf(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

// Seven items whose order matters, because the test checks them by index: 0 is a group with a
// footer, 1 a switch that defaults to true, 2 a value list, 3 a text field, 4 a bare group, 5 a
// button and 6 a link.
const char* kItems = R"(<dict><key>title</key><string>Test</string><key>items</key><array>
  <dict><key>cell</key><string>PSGroupCell</string><key>footerText</key><string>Below the switch</string></dict>
  <dict><key>cell</key><string>PSSwitchCell</string><key>label</key><string>Enabled</string>
        <key>key</key><string>enabled</string><key>defaults</key><string>com.test.prefs</string>
        <key>default</key><true/></dict>
  <dict><key>cell</key><string>PSLinkListCell</string><key>label</key><string>Colour</string>
        <key>key</key><string>colour</string><key>defaults</key><string>com.test.prefs</string>
        <key>validValues</key><array><string>red</string><string>blue</string></array>
        <key>validTitles</key><array><string>Red</string><string>Blue</string></array></dict>
  <dict><key>cell</key><string>PSTextFieldCell</string><key>label</key><string>Name</string></dict>
  <dict><key>cell</key><string>PSGroupCell</string></dict>
  <dict><key>cell</key><string>PSButtonCell</string><key>label</key><string>Visit</string>
        <key>action</key><string>visit:</string></dict>
  <dict><key>cell</key><string>PSLinkCell</string><key>label</key><string>More</string>
        <key>detail</key><string>PSListController</string></dict>
</array></dict>)";

TEST_F(ListTest, ASpecifierListIsReadFromTheBundleFolderInTheStandardForm) {
    write(std::string(kBundle) + "/Root.plist", plistOf(kItems));
    PSListController* p = page();
    NSArray* list =
        msg<NSArray*>(p, "loadSpecifiersFromPlistName:target:", NSSTR("Root"), static_cast<id>(p));
    ASSERT_EQ(list->count(), 7u);
    auto at = [&](size_t i) { return static_cast<PSSpecifier*>(list->objectAtIndex(i)); };
    // The name in the file and the constant differ for item 3: "PSTextFieldCell" is read as
    // PSEditTextCell.
    const long kinds[] = {PSGroupCell, PSSwitchCell, PSLinkListCell, PSEditTextCell,
                          PSGroupCell, PSButtonCell, PSLinkCell};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(at(i)->cellType(), kinds[i]) << i;
    // The switch has the label "Enabled" and the key "enabled"; the identifier comes from the
    // label.
    EXPECT_EQ(at(1)->identifier()->str(), "Enabled");
    EXPECT_EQ(at(1)->target(), p);
    // The item names no accessors, so these two are the defaults the loader fills in, aimed at the
    // target passed to the load call.
    EXPECT_EQ(at(1)->getter(), sel_registerName("readPreferenceValue:"));
    EXPECT_EQ(at(1)->setter(), sel_registerName("setPreferenceValue:specifier:"));
    EXPECT_EQ(static_cast<NSString*>(at(0)->propertyForKey("footerText"))->str(), "Below the switch");
    // Item 2 has no "detail" entry and still gets the value picker as its page, whereas item 6
    // below names its class itself.
    EXPECT_EQ(at(2)->detailControllerClass(), PSListItemsController::class_());
    // Values and titles pair by position: "blue" is at index 1 of validValues, so the title is
    // index 1 of validTitles, "Blue".
    EXPECT_EQ(at(2)->titleForValue(NSSTR("blue"))->str(), "Blue");
    EXPECT_EQ(at(5)->buttonAction(), sel_registerName("visit:"));
    EXPECT_EQ(at(6)->detailControllerClass(), PSListController::class_());
    EXPECT_EQ(p->title()->str(), "Test");
    // The standard getter: the file's value, else the row's default; the setter writes the file.
    EXPECT_TRUE(static_cast<NSNumber*>(at(1)->readValue())->boolValue());
    // False is the opposite of the row's default, so reading false back proves that the value came
    // from the file and not from the default.
    at(1)->writeValue(NSNumber::numberWithBool(false));
    auto* saved = NSDictionary::dictionaryWithContentsOfFile(
        NSSTR("/var/mobile/Library/Preferences/com.test.prefs.plist"));
    ASSERT_NE(saved, nullptr);
    EXPECT_FALSE(static_cast<NSNumber*>(saved->objectForKey("enabled"))->boolValue());
    EXPECT_FALSE(static_cast<NSNumber*>(at(1)->readValue())->boolValue());
}

// Whatever is wrong with the file, the caller gets an empty list and never null, and the log names
// the file and the reason.
TEST_F(ListTest, ABadSpecifierListIsLoggedAndGivesNoRows) {
    struct Case {
        const char* name;
        std::string text;  // none: no file
        const char* why;
    };
    // The cases go from the file as a whole inwards to single entries. Items count from zero: in
    // LabelNumber a valid group comes first, so the fault is reported for item 1, and the valid
    // group is dropped along with it.
    const Case cases[] = {
        {"Missing", "", "there is no such file"},
        {"Garbage", "this is not { a property list", "it is not a property list"},
        {"Array", plistOf("<array><string>x</string></array>"), "its root is a list, not a dictionary"},
        {"NoItems", plistOf("<dict><key>title</key><string>x</string></dict>"), "it has no \"items\""},
        {"ItemsText", plistOf("<dict><key>items</key><string>x</string></dict>"),
         "\"items\" is a text, not a list"},
        {"ItemNumber", plistOf("<dict><key>items</key><array><integer>3</integer></array></dict>"),
         "item 0 is a number, not a dictionary"},
        {"LabelNumber",
         plistOf(
             "<dict><key>items</key><array><dict><key>cell</key><string>PSGroupCell</string></dict>"
             "<dict><key>cell</key><string>PSSwitchCell</string><key>label</key><integer>7</integer></dict>"
             "</array></dict>"),
         "item 1: \"label\" is a number, not a text"},
        {"UnknownCell",
         plistOf("<dict><key>items</key><array><dict><key>cell</key><string>PSFooCell</string></dict></"
                 "array></dict>"),
         "item 0: \"PSFooCell\" is no kind of cell"},
        {"ValuesText",
         plistOf("<dict><key>items</key><array><dict><key>cell</key><string>PSLinkListCell</string>"
                 "<key>validValues</key><string>a</string></dict></array></dict>"),
         "item 0: \"validValues\" is a text, not a list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.text.empty()) write(std::string(kBundle) + "/" + c.name + ".plist", c.text);
        PSListController* p = page();
        NSArray* list = p->loadSpecifiersFromPlistName(NSSTR(c.name), p);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count(), 0u);
        // Each case has its own file name, so a line logged for an earlier case cannot satisfy a
        // later one.
        EXPECT_NE(log().find(std::string(kBundle) + "/" + c.name + ".plist: " + c.why), std::string::npos)
            << log();
    }
}

// A page of the system's kind: a run-time subclass with its own rows, getter and setter.
struct Store {
    // Setter calls in order, as identifier and the value's description. A null value is recorded
    // as "nil".
    std::vector<std::pair<std::string, std::string>> sets;
    std::unordered_map<std::string, Strong<NSObject>> values;  // held, as a controller holds its values
    std::vector<std::string> actions;
    std::vector<std::string> fixed;  // rows whose setter keeps nothing
};
// One instance for the whole process, so it outlives a single test. Assigning an empty Store at
// the start of a test keeps values and calls from leaking into the next.
Store& store() {
    static Store s;
    return s;
}

// Its fixed height lets a test tell that the group's header really came from this class, which the
// page refers to only by name.
class TallHeader : public PSTableCell {
    OBJC_CLASS(TallHeader, PSTableCell)
public:
    double preferredHeightForWidth(double) const override { return 184; }
};
void TallHeader::objcMethods(Class) {}

// The store as a page's getter ("getValue:") and setter ("setValue:forSpecifier:").
void addStoreAccessors(Class c) {
    // A name that was never stored gives null: the lookup adds an empty entry for it and returns
    // that.
    objc::addMethod(c, "getValue:", [](PSListController*, SEL, PSSpecifier* s) -> id {
        return store().values[s->identifier()->str()];
    });
    objc::addMethod(c, "setValue:forSpecifier:", [](PSListController*, SEL, id v, PSSpecifier* s) {
        const std::string name = s->identifier()->str();
        // The call is recorded before the check for fixed rows, so a test can see that the setter
        // ran even when the value was not kept.
        store().sets.emplace_back(name, v ? v->description() : "nil");
        if (std::find(store().fixed.begin(), store().fixed.end(), name) == store().fixed.end())
            store().values[name] = v;
    });
}

// The class is built once, on first use, because a class name can be registered only once in a
// process. Its methods capture nothing and reach test data through store().
Class pageClass() {
    static Class k = [] {
        Class c = objc_allocateClassPair(PSListController::class_(), "TestSettingsPage");
        objc::addMethod(c, "specifiers", [](PSListController* self, SEL) -> NSArray* {
            // The rows are built on the first request and the same list is returned afterwards, so
            // the specifiers keep their identity between calls.
            if (self->_specifiers) return self->_specifiers;
            SEL set = sel_registerName("setValue:forSpecifier:"), get = sel_registerName("getValue:");
            auto* head = PSSpecifier::emptyGroupSpecifier();
            head->setProperty(NSSTR("TallHeader"), "headerCellClass");
            auto* group = PSSpecifier::emptyGroupSpecifier();
            group->setProperty(NSSTR("Turns it on"), "footerText");
            auto* sw = PSSpecifier::preferenceSpecifierNamed(NSSTR("enable"), self, set, get, nullptr,
                                                             PSSwitchCell, nullptr);
            auto* list = PSSpecifier::preferenceSpecifierNamed(
                NSSTR("tint"), self, set, get, PSListItemsController::class_(), PSLinkListCell, nullptr);
            list->setValues(NSArray::arrayWithObjects({NSSTR("black"), NSSTR("red")}),
                            NSArray::arrayWithObjects({NSSTR("Black"), NSSTR("Red")}));
            // A link row without a detail class. Its button action is what a tap runs, so no page
            // is pushed.
            auto* button = PSSpecifier::preferenceSpecifierNamed(NSSTR("setup"), self, nullptr, nullptr,
                                                                 nullptr, PSLinkCell, nullptr);
            button->setButtonAction(sel_registerName("showSetup"));
            // Each group specifier opens a section, so these six make three: the header alone,
            // then the switch and the list, then the button.
            self->_specifiers = NSArray::arrayWithObjects(
                {head, group, sw, list, PSSpecifier::emptyGroupSpecifier(), button});
            return self->_specifiers;
        });
        addStoreAccessors(c);
        objc::addMethod(c, "showSetup",
                        [](PSListController*, SEL) { store().actions.push_back("showSetup"); });
        objc_registerClassPair(c);
        return c;
    }();
    return k;
}

// Touches the middle of the view on screen: a view at x 20 that is 100 wide is touched at x 70.
// The touch is sent to a point and not to the view, so the view must be in the visible window with
// nothing over it.
void tap(UIView* v) {
    CGRect f = v->screenFrame();
    uikit::fingerDown({CGRectGetMidX(f), CGRectGetMidY(f)});
    uikit::fingerUp();
}

// The steps build on each other: the switch, the value list, the button and the reload share one
// page, and later checks count on the setter calls made earlier.
TEST_F(ListTest, APageShowsItsRowsInGroupsAsksAndTellsItsTargetAndOpensItsLinks) {
    store() = {};
    (void)TallHeader::class_();  // known by name before the page names it
    store().values["enable"] = NSNumber::numberWithBool(true);
    store().values["tint"] = NSSTR("red");
    auto* w = new UIWindow(UIScreen::mainScreen()->bounds());
    w->makeKeyAndVisible();
    PSListController* p = page(pageClass());
    auto* nav = UINavigationController::initWithRootViewController(p);
    UIWindowSetRootViewController(w, nav);
    UITableView* table = p->table();
    // Groups in order: the header cell group, the switch and list with their footer, the button.
    ASSERT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    EXPECT_EQ(table->numberOfRowsInSection(1), 4);  // top gap, switch, list, footer
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)).size.height, 184);
    EXPECT_NE(dynamic_cast<TallHeader*>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0))),
              nullptr);
    // Row 3 of this section, after the gap at 0, the switch at 1 and the list at 2.
    auto* footer = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(3, 1));
    ASSERT_EQ(footer->subviews().size(), 1u);
    EXPECT_EQ(static_cast<UILabel*>(footer->subviews()[0])->text()->str(), "Turns it on");

    auto* swCell =
        dynamic_cast<PSSwitchTableCell*>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 1)));
    ASSERT_NE(swCell, nullptr);
    UISwitch* sw = msg<UISwitch*>(swCell, "control");
    EXPECT_TRUE(sw->isOn());
    tap(sw);
    EXPECT_FALSE(sw->isOn());
    // Exactly one call for one tap. The false number describes itself as "0".
    EXPECT_EQ(store().sets, (std::vector<std::pair<std::string, std::string>>{{"enable", "0"}}));

    auto* listCell =
        static_cast<PSTableCell*>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 1)));
    EXPECT_EQ(listCell->valueLabel()->text()->str(), "Red");
    tap(listCell);
    auto* items = dynamic_cast<PSListItemsController*>(nav->topViewController());
    ASSERT_NE(items, nullptr);
    // Gives the push animation time to finish, so that the title and the rows are in place before
    // they are read and tapped.
    NSRunLoop::mainRunLoop()->advance(1);
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text()->str(), "tint");
    // The stored "red" is the second of the values black and red, hence index 1. In the table the
    // values start at row 1, so it is found at row 2.
    EXPECT_EQ(items->checkedIndex(), 1);
    UITableView* itemTable = items->table();
    auto* black =
        static_cast<PSTableCell*>(itemTable->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)));
    auto* red =
        static_cast<PSTableCell*>(itemTable->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0)));
    EXPECT_TRUE(red->isChecked());
    EXPECT_FALSE(black->isChecked());
    tap(black);
    // Only the last entry is compared, since the switch tap has already left one in the list.
    EXPECT_EQ(store().sets.back(), (std::pair<std::string, std::string>{"tint", "black"}));
    EXPECT_TRUE(black->isChecked());
    EXPECT_FALSE(red->isChecked());
    // Back on the page the row shows the new value.
    nav->popViewControllerAnimated(false);
    // Runs what is already due without moving time on. The cell fetched before the push is then
    // checked again, so the row must have been updated in place.
    NSRunLoop::mainRunLoop()->advance(0);
    EXPECT_EQ(listCell->valueLabel()->text()->str(), "Black");

    tap(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 2)));
    EXPECT_EQ(store().actions, (std::vector<std::string>{"showSetup"}));
    EXPECT_EQ(nav->topViewController(), p);

    // Reloading asks the values again.
    store().values["enable"] = NSNumber::numberWithBool(true);
    // The tap left the switch off, and the new value was put in the store behind the page's back,
    // so only asking the getter again can turn it on. The cell is fetched anew because a reload
    // may replace it.
    msg<void>(p, "reloadSpecifiers");
    auto* again =
        static_cast<PSSwitchTableCell*>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 1)));
    EXPECT_TRUE(again->control()->isOn());
}

// A page of text rows, one per name, bound to the store.
Class textPageClass() {
    static Class k = [] {
        Class c = objc_allocateClassPair(PSListController::class_(), "TestTextPage");
        objc::addMethod(c, "specifiers", [](PSListController* self, SEL) -> NSArray* {
            if (self->_specifiers) return self->_specifiers;
            auto* rows = NSMutableArray::array();
            rows->addObject(PSSpecifier::emptyGroupSpecifier());
            // The group takes row 0, so these names sit at rows 1, 2 and 3, the numbers the tests
            // pass to cell() and shown().
            for (const char* name : {"Greeting", "Count", "Nothing"})
                rows->addObject(PSSpecifier::preferenceSpecifierNamed(
                    NSSTR(name), self, sel_registerName("setValue:forSpecifier:"),
                    sel_registerName("getValue:"), nullptr, PSEditTextCell, nullptr));
            self->_specifiers = rows;
            return self->_specifiers;
        });
        addStoreAccessors(c);
        objc_registerClassPair(c);
        return c;
    }();
    return k;
}

// Shows the text page on top of a plain one, so that a test can leave it by popping. "Nothing" is
// deliberately given no value, and "Count" holds a number to show that it is turned into text.
class TextRowTest : public ListTest {
protected:
    void SetUp() override {
        // The base part must run first, as it sets the device root and makes the folders that
        // pages rely on.
        ListTest::SetUp();
        store() = {};
        store().values["Greeting"] = NSSTR("Hello");
        store().values["Count"] = NSNumber::numberWithInt(42);
        auto* w = new UIWindow(UIScreen::mainScreen()->bounds());
        w->makeKeyAndVisible();
        nav = UINavigationController::initWithRootViewController(page());
        UIWindowSetRootViewController(w, nav);
        textPage = page(textPageClass());
        nav->pushViewController(textPage, false);
        NSRunLoop::mainRunLoop()->advance(0);
    }
    // Looks the cell up on each call, so no stale pointer is kept across a reload. The result is
    // null if the row holds another kind of cell.
    PSEditableTableCell* cell(long row) {
        return dynamic_cast<PSEditableTableCell*>(
            textPage->table()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
    }
    // Keeps a null text apart from an empty one, so a row without a value must show "" to pass.
    std::string shown(long row) {
        NSString* t = cell(row)->textField()->text();
        return t ? t->str() : "(nil)";
    }
    using Sets = std::vector<std::pair<std::string, std::string>>;
    UINavigationController* nav = nullptr;
    PSListController* textPage = nullptr;
};

TEST_F(TextRowTest, ARowShowsItsValueAsTextBesideItsTitleAskedOnEveryAppearance) {
    const std::pair<long, const char*> cases[] = {{1, "Hello"}, {2, "42"}, {3, ""}};
    for (auto [row, text] : cases) {
        ASSERT_NE(cell(row), nullptr) << row;
        EXPECT_EQ(shown(row), text) << row;
        CGRect title = cell(row)->textLabel()->frame(), field = cell(row)->textField()->frame();
        EXPECT_GT(field.origin.x, title.origin.x + title.size.width) << row;
        EXPECT_GT(field.size.width, 100) << row;
    }
    store().values["Nothing"] = NSSTR("Now something");
    nav->pushViewController(page(), false);
    NSRunLoop::mainRunLoop()->advance(0);
    // The store has changed but the page is covered, so the field still has its old text. Only
    // coming back to the page asks the getter again.
    EXPECT_EQ(shown(3), "");
    nav->popViewControllerAnimated(false);
    NSRunLoop::mainRunLoop()->advance(0);
    EXPECT_EQ(shown(3), "Now something");
    EXPECT_TRUE(store().sets.empty());
}

TEST_F(TextRowTest, ATapEditsTheFieldAndReturnHandsItsTextToTheSetterOnce) {
    tap(cell(1));
    EXPECT_TRUE(cell(1)->textField()->isEditing());
    // Typing happens at the end of the text: "Hello" loses its last letter, and " there" is added
    // to "Hell".
    ASSERT_TRUE(uikit::keyboardBackspace());
    ASSERT_TRUE(uikit::keyboardType(" there"));
    EXPECT_EQ(shown(1), "Hell there");
    EXPECT_TRUE(store().sets.empty()) << "nothing is saved while typing";
    ASSERT_TRUE(uikit::keyboardReturn());
    EXPECT_FALSE(cell(1)->textField()->isEditing());
    EXPECT_EQ(store().sets, (Sets{{"Greeting", "Hell there"}}));
    // The setter must be given a text object, not merely something whose description reads the
    // same.
    EXPECT_NE(dynamic_cast<NSString*>(store().values["Greeting"].get()), nullptr);
    // Leaving the page after the edit ended saves nothing more.
    nav->popViewControllerAnimated(false);
    EXPECT_EQ(store().sets.size(), 1u);
}

// Ending an edit calls the setter even if nothing was typed. The number 42 goes back as the text
// "42", and the row without a value saves an empty text, not null.
TEST_F(TextRowTest, AnUnchangedEditAndAnEmptyFieldAreSavedToo) {
    tap(cell(2));
    uikit::keyboardReturn();
    tap(cell(3));
    uikit::keyboardReturn();
    EXPECT_EQ(store().sets, (Sets{{"Count", "42"}, {"Nothing", ""}}));
}

TEST_F(TextRowTest, LeavingThePageWhileEditingSavesTheEdit) {
    tap(cell(3));
    uikit::keyboardType("typed");
    nav->popViewControllerAnimated(true);
    // Checked before the run loop advances: the save happens during the pop call itself, not when
    // the animation ends. The second count, after the animation, shows that it is not saved twice.
    EXPECT_EQ(store().sets, (Sets{{"Nothing", "typed"}}));
    EXPECT_EQ(UIResponder::currentFirstResponder(), nullptr);
    NSRunLoop::mainRunLoop()->advance(1);
    EXPECT_EQ(store().sets.size(), 1u);
}

TEST_F(TextRowTest, AfterTheSetterTheFieldShowsWhatIsStored) {
    // The setter will record the call but keep the old value, so "Hello!!!" is handed over while
    // the store still has "Hello". The field must drop the typed text and show the stored one.
    store().fixed = {"Greeting"};
    tap(cell(1));
    uikit::keyboardType("!!!");
    uikit::keyboardReturn();
    EXPECT_EQ(store().sets, (Sets{{"Greeting", "Hello!!!"}}));
    EXPECT_EQ(shown(1), "Hello");
}

// Needs no page or device folder, as the message goes to the class itself. An unknown name gives
// -1.
TEST(TableCell, CellTypesByName) {
    const std::pair<const char*, long> kinds[] = {{"PSGroupCell", PSGroupCell},
                                                  {"PSSwitchCell", PSSwitchCell},
                                                  {"PSLinkCell", PSLinkCell},
                                                  {"PSLinkListCell", PSLinkListCell},
                                                  {"PSButtonCell", PSButtonCell},
                                                  {"PSTextFieldCell", PSEditTextCell},
                                                  {"PSNoSuchCell", -1}};
    for (auto [name, type] : kinds)
        EXPECT_EQ(msg<long>(PSTableCell::class_(), "cellTypeFromString:", NSSTR(name)), type) << name;
}

}  // namespace
