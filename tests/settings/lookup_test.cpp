// The language and image lookups of the settings pages, on a device root with the built
// deliverables installed: the shipped language file, its fall-backs and the reverse lookup
// that turns a row's shown title back into its preference key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "device/springboard/Host.h"
#include "device/springboard/Library.h"
#include "platform/device/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "settings/Localization.h"
#include "tests/support/Fixture.h"
#include "tests/support/TempDir.h"

namespace {

// Checks the lookup in both directions, key to shown text and shown text to key, against real
// files in a temporary device root. A test sets the scene by replacing the language file or the
// preferred languages on disk, then asks the library through text() and keyOf(). What cannot be
// found is expected back as the string "(null)". Several tests replace the file and ask again in
// the same process, so they hold only while lookups read it anew. The last test stands apart and
// reads the installed settings entry.
constexpr const char* kLanguageFile = "/Library/Application Support/Melodeck/Languages/en.plist";

// Every key the pages look up; the first eight also name settings.
const char* const kPreferenceKeys[] = {"enable", "cloud", "cover", "square",
                                       "apex",   "blur",  "tint",  "font_tint"};
// Listed by hand and not read from a file, so a key dropped from all the language files at once is
// still noticed.
const char* const kOtherKeys[] = {
    "setup",          "activator",      "style",       "configuration", "contacts",        "desc_setup",
    "desc_apex",      "desc_cover",     "desc_square", "desc_cloud",    "desc_gest",       "desc_blur",
    "desc_tint",      "desc_font_tint", "desc_style",  "cancel",        "tweet",           "close",
    "black",          "white",          "gray",        "red",           "green",           "blue",
    "cyan",           "magenta",        "orange",      "purple",        "brown",           "clear",
    "adaptive_light", "light",          "dark",        "ultra_light",   "light_low",       "dark_low",
    "ultra_dark",     "passcode",       "colored",     "semi_light",    "flat_semi_light", "ultra_colored",
    "light_keyboard"};

class LookupTest : public ::testing::Test {
protected:
    // The package goes in first, so the shipped language files are there before a test replaces or
    // removes one. The fixture and its root are built anew for each test, so no such change
    // reaches the next.
    void SetUp() override {
        springboard::installBuiltPackage(root_.path());
        device::setRoot(root_.path());
        NSUserDefaults::resetStandardUserDefaults();
    }

    std::string hostPath(const std::string& devicePath) {
        return springboard::pathInRoot(root_.path(), devicePath);
    }

    // The stream is a temporary, closed at the end of its statement, so the contents are written
    // out before the caller's next lookup. An existing file is emptied first, which makes this a
    // replacement.
    void writeFile(const std::string& devicePath, const std::string& contents) {
        std::filesystem::path p = hostPath(devicePath);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << contents;
    }

    // A language file whose entries keep the order given.
    void writeLanguageFile(const std::vector<std::pair<std::string, id>>& entries) {
        auto* d = NSMutableDictionary::dictionary();
        for (auto& [k, v] : entries) d->setObject(v, k);
        writeFile(kLanguageFile, plist::toXML(d));
    }

    // Takes objects and not strings, so that a test can store a number where a language code
    // belongs.
    void setLanguages(std::vector<id> codes) {
        auto* d = NSMutableDictionary::dictionary();
        d->setObject(NSArray::arrayWithObjects(std::move(codes)), "AppleLanguages");
        writeFile(kGlobalPreferencesPath, plist::toXML(d));
    }

    static std::string text(const char* key) { return md::Translator(NSSTR(key))->str(); }
    size_t englishKeys() {
        auto* en = dynamic_cast<NSDictionary*>(plist::readHostFile(hostPath(kLanguageFile)));
        return en ? en->count() : 0;
    }
    static std::string keyOf(const std::string& shown) {
        return md::getNotTranslated(NSString::with(shown))->str();
    }

    TempDir root_{"melodeck-settings"};
};

// The languages we ship, by the code the device stores.
const char* const kShippedLanguages[] = {"en", "it", "de", "fr", "es", "pt-BR", "ja", "zh-Hans"};

std::string languageFile(const std::string& code) {
    return "/Library/Application Support/Melodeck/Languages/" + code + ".plist";
}

TEST_F(LookupTest, EveryShippedFileHasEveryKeyAndKeepsTheReverseLookupSound) {
    for (const char* code : kShippedLanguages) {
        SCOPED_TRACE(code);
        setLanguages({NSString::with(code)});
        // A mismatch ends the test here, because text() and keyOf() below answer for the current
        // language and would be compared with the wrong file.
        ASSERT_EQ(md::lang()->str(), code) << "a language we ship is looked up in its own file";
        auto* file = dynamic_cast<NSDictionary*>(plist::readHostFile(hostPath(languageFile(code))));
        ASSERT_NE(file, nullptr) << "the installed language file";
        std::vector<std::string> all(std::begin(kPreferenceKeys), std::end(kPreferenceKeys));
        all.insert(all.end(), std::begin(kOtherKeys), std::end(kOtherKeys));
        for (const std::string& key : all) {
            auto* s = dynamic_cast<NSString*>(file->objectForKey(key));
            ASSERT_TRUE(s && s->length() > 0) << key << " has a text";
        }
        // Preference texts: pairwise different, and no other key of the file shares one.
        std::set<std::string> preferenceTexts;
        for (const char* key : kPreferenceKeys)
            EXPECT_TRUE(preferenceTexts.insert(text(key)).second) << key << " shares its text";
        // Runs over the file's own keys, so one that is not in the lists above is covered too. If
        // desc_cover had the same text as cover, looking back the row's title could give
        // desc_cover, and the value would be written under that key.
        for (const std::string& key : file->keys()) {
            bool isPreference = std::find(std::begin(kPreferenceKeys), std::end(kPreferenceKeys), key) !=
                                std::end(kPreferenceKeys);
            if (isPreference) continue;
            EXPECT_EQ(preferenceTexts.count(dynamic_cast<NSString*>(file->objectForKey(key))->str()), 0u)
                << key << " has the text of a preference key";
        }
        for (const char* key : kPreferenceKeys) EXPECT_EQ(keyOf(text(key)), key);
        // The list values are found back from their titles too; no two texts of a file are one.
        std::set<std::string> texts;
        for (const std::string& key : file->keys()) {
            const std::string shown = dynamic_cast<NSString*>(file->objectForKey(key))->str();
            EXPECT_TRUE(texts.insert(shown).second) << key << " shares its text \"" << shown << "\"";
            EXPECT_EQ(keyOf(shown), key);
        }
        // If the English file holds just the 51 listed keys (8 and 43), a translation with one
        // more has 52 and fails.
        EXPECT_EQ(file->count(), englishKeys()) << "no key the English file lacks";
    }
}

TEST_F(LookupTest, UnsupportedOrMissingLanguagesReadTheEnglishFile) {
    // The other shipped files stay in place, so getting this text shows that the English file was
    // read, and not merely that the code was en.
    writeLanguageFile({{"blur", NSSTR("Blur, in English")}});
    // Only the first preferred language counts, and only by its exact code.
    const std::vector<std::vector<id>> cases = {{NSSTR("ko")},
                                                {NSSTR("ko"), NSSTR("de")},
                                                {NSSTR("de-DE")},
                                                {NSSTR("pt")},
                                                {NSSTR("en")},
                                                {},
                                                {NSNumber::numberWithInt(7)}};
    // Korean is not shipped, and German in second place does not stand in for it. The codes de-DE
    // and pt are not the shipped de and pt-BR, and the last two cases hold no code at all: an
    // empty list and a number.
    for (const auto& languages : cases) {
        setLanguages(languages);
        EXPECT_EQ(md::lang()->str(), "en");
        EXPECT_EQ(text("blur"), "Blur, in English");
    }
}

TEST_F(LookupTest, TextsWithoutAValueGiveTheSentinel) {
    writeLanguageFile(
        {{"empty", NSSTR("")}, {"number", NSNumber::numberWithInt(3)}, {"cover", NSSTR("Backdrop")}});
    // The sentinel is a string object and not a null pointer, so text() can call str() on the
    // answer without a check. The cover entry shows that the same file still answers for a usable
    // key.
    EXPECT_EQ(text("empty"), "(null)");
    EXPECT_EQ(text("number"), "(null)");
    EXPECT_EQ(text("missing"), "(null)");
    EXPECT_EQ(text("cover"), "Backdrop");
    EXPECT_EQ(keyOf("Nothing of ours"), "(null)");
}

TEST_F(LookupTest, ReverseLookupTakesTheFirstKeyInTheFileOrder) {
    // Sorted keys would give cover for both files, so the two orders together show that the file's
    // own order decides.
    writeLanguageFile({{"square", NSSTR("Same")}, {"cover", NSSTR("Same")}});
    EXPECT_EQ(keyOf("Same"), "square");
    writeLanguageFile({{"cover", NSSTR("Same")}, {"square", NSSTR("Same")}});
    EXPECT_EQ(keyOf("Same"), "cover");  // read afresh: the replaced file answers at once
}

TEST_F(LookupTest, NoUsableLanguageFileMakesEveryTitleAndKeyTheSentinel) {
    // The last one is a well-formed property list whose top level is an array, so only its type is
    // wrong.
    const std::vector<std::string> broken = {"", "not a property list", plist::toXML(NSArray::array())};
    for (const std::string& contents : broken) {
        writeFile(kLanguageFile, contents);
        for (const char* key : kPreferenceKeys) EXPECT_EQ(text(key), "(null)") << contents;
        EXPECT_EQ(keyOf("(null)"), "(null)");
    }
    std::filesystem::remove(hostPath(kLanguageFile));
    for (const char* key : kOtherKeys) EXPECT_EQ(text(key), "(null)");
    // With the file gone the title is itself the sentinel; looked back, it gives the sentinel
    // again and not enable.
    EXPECT_EQ(keyOf(text("enable")), "(null)");
}

// A title that is not looked back to exactly one key says so in one log line naming the
// title and the key written, and the lookup answers as before.
TEST_F(LookupTest, ATitleWithoutItsOneKeyIsLogged) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* title;
        const char* key;
        const char* why;
    } cases[] = {
        {"missing file", [&] { std::filesystem::remove(hostPath(kLanguageFile)); }, "Blur", "(null)",
         "is missing"},
        {"damaged file", [&] { writeFile(kLanguageFile, "not a property list"); }, "Backdrop", "(null)",
         "is damaged"},
        {"missing entry",
         [&] {
             writeLanguageFile({{"blur", NSSTR("Blur")}});
         },
         "Tint", "(null)", "has no entry of that text"},
        {"two entries",
         [&] {
             writeLanguageFile({{"square", NSSTR("Same")}, {"cover", NSSTR("Same")}});
         },
         "Same", "square", "gives that text to \"square\", \"cover\""},
    };
    const std::string log = (std::filesystem::path(root_.path()) / "var/log/syslog").string();
    auto readLog = [&] {
        std::ifstream in(log, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        // The log keeps the lines of earlier cases, so its length now marks where this case's own
        // text starts.
        const size_t before = readLog().size();
        EXPECT_EQ(keyOf(c.title), c.key);
        // Asked a second time on purpose: the answer must stay the same and the log must not gain
        // another line.
        EXPECT_EQ(keyOf(c.title), c.key);
        const std::string said = readLog().substr(before);
        const std::string line = std::string("Melodeck: the row \"") + c.title + "\" is looked up in " +
                                 kLanguageFile + ", which " + c.why + "; its value is written under \"" +
                                 c.key + "\"";
        EXPECT_NE(said.find(line), std::string::npos) << said;
        // The first search finds the full line, the second the last place where such a line
        // starts. With one line both give the same position; a repeat would move the second
        // further on.
        EXPECT_EQ(said.find(line), said.rfind("Melodeck: the row")) << "one line, not one a lookup: " << said;
    }
    writeLanguageFile({{"blur", NSSTR("Blur")}});
    const size_t before = readLog().size();
    EXPECT_EQ(keyOf("Blur"), "blur");
    EXPECT_EQ(readLog().substr(before).find("Melodeck: the row"), std::string::npos);
}

TEST_F(LookupTest, ImagesReadTheDoubleScaleFileWhateverTheNameGiven) {
    // A bare name has @2x.png added, a name that already ends so is used as it stands, and
    // pattern.png counts as a bare name.
    UIImage* byName = md::imageFromFile(NSSTR("pattern"));
    UIImage* byFile = md::imageFromFile(NSSTR("pattern@2x.png"));
    ASSERT_NE(byName, nullptr);
    ASSERT_NE(byFile, nullptr);
    EXPECT_EQ(byName->fileName(), "pattern@2x.png");
    EXPECT_EQ(byFile->fileName(), "pattern@2x.png");
    EXPECT_EQ(byName->scale(), 2.0);
    EXPECT_EQ(md::imageFromFile(NSSTR("pattern.png")), nullptr);  // "pattern.png@2x.png"
    EXPECT_EQ(md::imageFromFile(NSSTR("no such picture")), nullptr);
}

}  // namespace

namespace {

TEST(SettingsEntryTest, InstalledWithTheDeliverablesNamingTheLibrarysRootPage) {
    TempDir root("melodeck-settings");
    springboard::installBuiltPackage(root.path());
    auto* file = dynamic_cast<NSDictionary*>(plist::readHostFile(
        springboard::pathInRoot(root.path(), "/Library/PreferenceLoader/Preferences/Melodeck.plist")));
    ASSERT_NE(file, nullptr);
    auto* entry = dynamic_cast<NSDictionary*>(file->objectForKey("entry"));
    ASSERT_NE(entry, nullptr);
    auto textOf = [&](const char* k) {
        auto* s = dynamic_cast<NSString*>(entry->objectForKey(k));
        return s ? s->str() : std::string("(none)");
    };
    EXPECT_EQ(textOf("label"), "Melodeck");
    // This is the class that show() in SettingsTest.h opens by default; renaming it means changing
    // the installed entry too.
    EXPECT_EQ(textOf("detail"), "MelodeckSettingsController");
    // The icon entry is a path on the device, so it is mapped into the root before the file is
    // looked for.
    EXPECT_TRUE(std::filesystem::is_regular_file(springboard::pathInRoot(root.path(), textOf("icon"))));
}

}  // namespace
