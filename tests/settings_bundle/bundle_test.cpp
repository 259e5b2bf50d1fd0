/*
 * Loads the settings bundle's executable from the installed package straight into the test process
 * and drives its page object without the Settings app. The fixture installs the package, points
 * the device root at a temporary folder, loads the bundle and creates its page. Tests then read
 * and write rows through the page's own getter and setter and check the result in the property
 * lists and the system log under that root. A second fixture loads the library before the bundle,
 * so that two classes of the same name stand side by side.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "device/installer/Package.h"
#include "platform/device/DeviceRoot.h"
#include "platform/preferences/PSListController.h"
#include "platform/uikit/UIApplication.h"
#include "settings/Credits.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// These are paths as the device sees them; host() turns them into real paths under the temporary
// root before a file is opened directly.
constexpr const char* kBundle = "/Library/PreferenceBundles/MelodeckSettings.bundle";
constexpr const char* kOwnFile = "/var/mobile/Library/Preferences/com.melodeck.settingsbundle.plist";

std::string plistOf(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

// Holds one loaded page and the helpers that look at it from both sides: get and row go through
// the page, while read, write and stored go to the files.
class BundleTest : public ::testing::Test {
protected:
    // The order matters. The root must be set before host() is used, beforeTheBundle must run
    // before the bundle is loaded, and the class needs its bundle path before the page loads its
    // list. A failed assertion here keeps the test's body from running.
    void SetUp() override {
        installer::installPackage(MELODECK_PACKAGE, root.path());
        device::setRoot(root.path());
        fs::create_directories(host("/var/mobile/Library/Preferences"));  // as every device has it
        beforeTheBundle();
        std::string executable = host(std::string(kBundle) + "/MelodeckSettings");
        // RTLD_NOW resolves the symbols at once, so a missing one fails here with a message and
        // not later in the middle of a test.
        ASSERT_TRUE(dlopen(executable.c_str(), RTLD_NOW | RTLD_LOCAL)) << dlerror();
        // The class is looked up in this one image, because by name alone the library's class
        // would answer when the library was loaded first.
        cls = objc::classInImage(executable, "MelodeckSettingsController");
        ASSERT_TRUE(cls) << "the bundle's principal class is registered at load";
        PSListController::setBundlePathForClass(cls, NSSTR(kBundle));
        // alloc and init hand over a reference the caller owns, so it is adopted and not retained
        // a second time.
        page = objc::adopt(static_cast<PSListController*>(msg<id>(msg<id>(cls, "alloc"), "init")));
        UIApplication::setSharedApplication(new UIApplication());
        // Records the address and reports it as handled, so no browser is needed. The handler
        // captures this fixture and must not be called after the test; the next SetUp installs its
        // own.
        UIApplication::setURLHandler([this](NSString* url) {
            opened.push_back(url->str());
            return true;
        });
    }

    // A hook for derived fixtures, run when the package is in place and the root is set but the
    // bundle is not yet loaded.
    virtual void beforeTheBundle() {}
    std::string host(const std::string& devicePath) const { return device::hostPath(devicePath); }
    // A missing file reads as an empty string, so a test that must tell a missing file from an
    // empty one also has to ask whether it exists.
    std::string read(const std::string& devicePath) const {
        std::ifstream in(host(devicePath), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write(const std::string& devicePath, const std::string& bytes) const {
        fs::create_directories(fs::path(host(devicePath)).parent_path());
        std::ofstream(host(devicePath), std::ios::binary) << bytes;
    }
    std::string log() const { return read(kSystemLogPath); }

    // A row of the page's kind, bound to the page's getter and setter.
    PSSpecifier* row(const char* key, const char* defaults) const {
        PSSpecifier* s = PSSpecifier::preferenceSpecifierNamed(
            NSSTR("Row"), page.get(), sel_registerName("setValue:forSpecifier:"),
            sel_registerName("getValueForSpecifier:"), nullptr, PSEditTextCell, nullptr);
        // A null key or defaults leaves the property out altogether, which is how the tests make
        // rows without a key or without a file.
        if (key) s->setProperty(NSSTR(key), "key");
        if (defaults) s->setProperty(NSSTR(defaults), "defaults");
        return s;
    }
    // Answers "(none)" for no value and also for a value that is not a string, so a passing
    // comparison shows that the getter returned text, even for a stored boolean or number.
    std::string get(PSSpecifier* s) const {
        auto* v = dynamic_cast<NSString*>(s->readValue());
        return v ? v->str() : "(none)";
    }
    // Parses the file from disk and goes round the page's getter, so built-in answers cannot hide
    // what was really saved. Null means no readable dictionary or no such key.
    id stored(const std::string& devicePath, const char* key) const {
        NSDictionary* d = NSDictionary::dictionaryWithContentsOfFile(NSSTR(devicePath.c_str()));
        return d ? d->objectForKey(key) : nullptr;
    }

    // Declared first and so destroyed last: the page is released while the root still exists.
    TempDir root{"melodeck-bundle"};
    Class cls = nullptr;
    Strong<PSListController> page;
    std::vector<std::string> opened;
};

TEST_F(BundleTest, ThePageShowsItsOwnListLoadedOnceAndKept) {
    NSArray* rows = page->specifierList();
    ASSERT_EQ(rows->count(), 9u) << log();
    // Compares the pointers, not the contents: a second call must return the same array and not
    // load the list again.
    EXPECT_EQ(page->specifierList(), rows) << "the list is kept in the framework's field";
    EXPECT_EQ(page->_specifiers.get(), rows);
    struct Expected {
        long cell;
        const char* key;
    };
    // The rows in their order in the list; a null key marks a group or button, which stores no
    // value. The count asserted above keeps the loop within this table's nine entries.
    const Expected expected[] = {
        {PSGroupCell, nullptr},
        {PSSwitchCell, "SwitchExample"},
        {PSEditTextCell, "TextExample"},
        {PSEditTextCell, "TemplateVersionExample"},
        {PSEditTextCell, "NameOfAnExampleSetting"},
        {PSGroupCell, nullptr},
        {PSButtonCell, nullptr},
        {PSButtonCell, nullptr},
        {PSButtonCell, nullptr},
    };
    for (size_t i = 0; i < rows->count(); ++i) {
        auto* s = static_cast<PSSpecifier*>(rows->objectAtIndex(i));
        EXPECT_EQ(s->cellType(), expected[i].cell) << i;
        auto* key = dynamic_cast<NSString*>(s->propertyForKey("key"));
        EXPECT_EQ(key ? key->str() : "", expected[i].key ? expected[i].key : "") << i;
        if (!expected[i].key) continue;
        EXPECT_EQ(s->target(), page.get()) << i;
        EXPECT_STREQ(sel_getName(s->getter()), "getValueForSpecifier:") << i;
        EXPECT_STREQ(sel_getName(s->setter()), "setValue:forSpecifier:") << i;
        // Every row keeps its value in the bundle's own file, never the live preferences.
        NSString* file = dynamic_cast<NSString*>(s->propertyForKey("defaults"));
        ASSERT_TRUE(file) << i;
        EXPECT_TRUE(file->str() == "com.melodeck.settingsbundle" ||
                    file->str() == "/var/mobile/Library/Preferences/com.melodeck.settingsbundle")
            << file->str();
    }
    // Its switch and text field write the bundle's file, both forms of "defaults" alike.
    auto at = [&](size_t i) { return static_cast<PSSpecifier*>(rows->objectAtIndex(i)); };
    // Row 1 is the switch and row 2 the text field. The boolean written here reads back as the
    // text "1".
    at(1)->writeValue(NSNumber::numberWithBool(true));
    at(2)->writeValue(NSSTR("Hello"));
    EXPECT_EQ(get(at(1)), "1");
    EXPECT_EQ(get(at(2)), "Hello");
    ASSERT_TRUE(stored(kOwnFile, "TextExample"));
    EXPECT_EQ(stored(kOwnFile, "TextExample")->description(), "Hello");
}

TEST_F(BundleTest, DefaultsWithoutASlashNameAFileOfThePreferencesFolderAndAnAbsoluteOneItsOwnPath) {
    const std::pair<const char*, std::string> cases[] = {
        {"com.example.mine", "/var/mobile/Library/Preferences/com.example.mine.plist"},
        {"/var/mobile/Library/Other/place", "/var/mobile/Library/Other/place.plist"},
        {"/tmp/elsewhere", "/tmp/elsewhere.plist"},
    };
    for (const auto& [defaults, path] : cases) {
        // The folder is made beforehand, since a path such as /var/mobile/Library/Other is not
        // part of the fixture's root.
        fs::create_directories(fs::path(host(path)).parent_path());
        PSSpecifier* s = row("colour", defaults);
        // The first read comes before any save, so it covers the missing file, and the log must
        // name the path that was worked out from "defaults".
        EXPECT_EQ(get(s), "(none)") << defaults;
        EXPECT_NE(log().find("key 'colour' not found in plist '" + path + "'"), std::string::npos) << log();
        s->writeValue(NSSTR("blue"));
        ASSERT_TRUE(stored(path, "colour")) << path << " is written";
        EXPECT_EQ(stored(path, "colour")->description(), "blue");
        EXPECT_EQ(get(s), "blue");
        EXPECT_NE(log().find("saved key 'colour' with value 'blue' to plist '" + path + "'"),
                  std::string::npos);
        EXPECT_NE(log().find("read key 'colour' with value 'blue' from plist '" + path + "'"),
                  std::string::npos);
        // Joins the root and the path by hand, without host(), to show that even /tmp/elsewhere
        // lands in the temporary root and not in the host's own /tmp.
        EXPECT_TRUE(fs::is_regular_file(root.path() + path)) << "under the device root";
    }
}

TEST_F(BundleTest, TheExampleKeysAnswerAsBuiltInAndSaveAsTheySay) {
    const std::string file = "/var/mobile/Library/Preferences/com.example.keys.plist";
    struct Case {
        const char* key;
        const char* inFile;  // the file's <dict> body, nullptr: no file
        const char* reads;
        const char* saves;  // nullptr: the save leaves the file as it was
    };
    // The version row answers 1.0 even when its file says 2.5, yet saves what it is given. The
    // name row answers a fixed value and saves nothing. The text row falls back to its built-in
    // text when the key is not found, and the last two cases show a boolean and an integer read as
    // text.
    const Case cases[] = {
        {"TemplateVersionExample", "<key>TemplateVersionExample</key><string>2.5</string>", "1.0", "3.0"},
        {"TemplateVersionExample", nullptr, "1.0", "3.0"},
        {"NameOfAnExampleSetting", "<key>NameOfAnExampleSetting</key><string>Mine</string>",
         "ValueOfAnExampleSetting", nullptr},
        {"NameOfAnExampleSetting", nullptr, "ValueOfAnExampleSetting", nullptr},
        {"TextExample", "<key>TextExample</key><string>Go Sox</string>", "Go Sox", "Other"},
        {"TextExample", nullptr, "Go Red Sox!", "Other"},
        {"TextExample", "<key>other</key><string>x</string>", "Go Red Sox!", "Other"},
        {"flag", "<key>flag</key><true/>", "1", "0"},
        {"count", "<key>count</key><integer>42</integer>", "42", "43"},
    };
    for (const Case& c : cases) {
        // The cases share one file, so it is removed first to keep one case's save from reaching
        // the next; removing a missing file is no error.
        fs::remove(host(file));
        if (c.inFile) write(file, plistOf("<dict>" + std::string(c.inFile) + "</dict>"));
        std::string before = read(file);
        PSSpecifier* s = row(c.key, "com.example.keys");
        EXPECT_EQ(get(s), c.reads) << c.key << (c.inFile ? " with a file" : " without a file");
        // Where no save is expected, a value is still written, so that the check below has
        // something to catch.
        s->writeValue(NSSTR(c.saves ? c.saves : "changed"));
        if (c.saves) {
            ASSERT_TRUE(stored(file, c.key)) << c.key;
            EXPECT_EQ(stored(file, c.key)->description(), c.saves) << c.key;
        } else {
            EXPECT_EQ(read(file), before) << c.key << " is never written";
            // The bytes alone do not settle it, since a missing and an empty file both read as "".
            // A save that is ignored must not create the file either.
            EXPECT_EQ(fs::exists(host(file)), c.inFile != nullptr);
        }
    }
    // Without "defaults" nothing is read or saved, and the fallback still answers.
    EXPECT_EQ(get(row("TextExample", nullptr)), "Go Red Sox!");
    // This key has no built-in answer, unlike TextExample above, so nothing comes back.
    EXPECT_EQ(get(row("other", nullptr)), "(none)");
}

TEST_F(BundleTest, AFileThatIsNoPropertyListReadsNotFoundAndASaveLeavesItByteForByte) {
    const std::string file = "/var/mobile/Library/Preferences/com.example.broken.plist";
    // The control bytes and the 0xff would show up a save that passed the content through a text
    // conversion.
    const std::string bytes = "this is not a property list \x01\x02\xff";
    write(file, bytes);
    EXPECT_EQ(get(row("TextExample", "com.example.broken")), "Go Red Sox!");
    EXPECT_EQ(get(row("name", "com.example.broken")), "(none)");
    EXPECT_NE(log().find("key 'name' not found in plist '" + file + "'"), std::string::npos) << log();
    // A save that started from an empty dictionary when parsing failed would replace the file here
    // and lose its content.
    row("name", "com.example.broken")->writeValue(NSSTR("value"));
    EXPECT_EQ(read(file), bytes);
    // The save's line follows the write whatever became of it.
    EXPECT_NE(log().find("saved key 'name' with value 'value' to plist '" + file + "'"), std::string::npos);
}

TEST_F(BundleTest, ARowWithoutAKeyOrASaveWithoutAValueReadsAndSavesNothing) {
    const std::string file = "/var/mobile/Library/Preferences/com.example.keyless.plist";
    PSSpecifier* keyless = row(nullptr, "com.example.keyless");
    EXPECT_EQ(get(keyless), "(none)");
    keyless->writeValue(NSSTR("value"));
    EXPECT_FALSE(fs::exists(host(file)));
    // The setter is called directly with a null value, and the cast gives the null the type of an
    // object argument. This row has both key and file, so the missing value alone must stop the
    // save.
    msg<void>(page.get(), "setValue:forSpecifier:", static_cast<id>(nullptr),
              row("name", "com.example.keyless"));
    EXPECT_FALSE(fs::exists(host(file)));
    EXPECT_EQ(log().find("saved key"), std::string::npos) << log();
}

TEST_F(BundleTest, TheThreeButtonsOpenTheirPages) {
    NSArray* rows = page->specifierList();
    for (id o : *rows) {
        auto* s = static_cast<PSSpecifier*>(o);
        if (s->cellType() == PSButtonCell) s->performButtonAction();
    }
    // Comparing the whole vector checks the order of the buttons and that each one opened exactly
    // one page.
    ASSERT_EQ(opened, (std::vector<std::string>{md::FollowPageURL, md::WebSiteURL, md::DonationPageURL}));
    const std::string donation = md::DonationPageURL;
    NSURL* url = NSURL::URLWithString(NSSTR(donation.c_str()));
    ASSERT_TRUE(url) << donation;
    size_t path = donation.find("/cgi-bin/webscr?");
    ASSERT_NE(path, std::string::npos) << donation;
    // Skipping the three characters of "://" makes the next slash the start of the path, so
    // equality means that nothing stands before /cgi-bin in it.
    EXPECT_EQ(donation.find('/', donation.find("://") + 3), path) << "the page's path is /cgi-bin/webscr";
    // 16 is the length of "/cgi-bin/webscr?", so the query starts right after the question mark.
    std::string query = donation.substr(path + 16);
    // The added ampersands let the first and last parameters match as whole ones: a query that is
    // just "cmd=_s-xclick" becomes "&cmd=_s-xclick&". The next check leaves the end open because
    // the button's id may be any value.
    EXPECT_NE(("&" + query + "&").find("&cmd=_s-xclick&"), std::string::npos) << query;
    EXPECT_NE(("&" + query).find("&hosted_button_id="), std::string::npos) << query;
}

// In the Settings app the library is loaded first, with its own page class of the same name.
class BundleBesideTheLibraryTest : public BundleTest {
protected:
    // Loading the library here, ahead of the bundle, makes its class the first of that name and so
    // the one a lookup by name returns.
    void beforeTheBundle() override {
        library = host("/Library/MobileSubstrate/DynamicLibraries/Melodeck.dylib");
        ASSERT_TRUE(dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL)) << dlerror();
    }
    // The library's host path, kept to be compared with the image its class reports.
    std::string library;
};

// Checks the shared name from both sides: the lookup gives the library's class, while the page
// made from the bundle's own class keeps its own list and methods.
TEST_F(BundleBesideTheLibraryTest, EachPageClassOfTheOneNameIsItsOwn) {
    Class byName = objc_getClass("MelodeckSettingsController");
    ASSERT_TRUE(byName);
    EXPECT_EQ(objc::imageOf(byName), library) << "lookups by name answer the first, the library's";
    EXPECT_NE(cls, byName);
    EXPECT_NE(log().find("MelodeckSettingsController is implemented in both"), std::string::npos) << log();
    // The bundle's page is still the bundle's: its own list, its own getter.
    NSArray* rows = page->specifierList();
    ASSERT_EQ(rows->count(), 9u) << log();
    auto* text = static_cast<PSSpecifier*>(rows->objectAtIndex(2));
    EXPECT_EQ(get(text), "Go Red Sox!");
    // makeDonation: serves as a marker, since the bundle's page answers it and the library's does
    // not. Had the two classes been mixed up, one of these two checks would fail.
    EXPECT_TRUE(msg<bool>(page.get(), "respondsToSelector:", sel_registerName("makeDonation:")));
    auto libraryPage = objc::adopt(msg<id>(msg<id>(byName, "alloc"), "init"));
    EXPECT_FALSE(msg<bool>(libraryPage.get(), "respondsToSelector:", sel_registerName("makeDonation:")));
}

}  // namespace
