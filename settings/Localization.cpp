// The language file and the support folder's images, read afresh at every call: a file
// replaced while the Settings app runs shows at the next lookup.
#include "settings/Localization.h"

#include <set>
#include <string>
#include <vector>

#include "core/Identifiers.h"

namespace md {

const char* const NotFoundText = "(null)";

namespace {

constexpr const char* kSupportFolder = MELODECK_SUPPORT_FOLDER;
constexpr const char* kLanguagesFolder = MELODECK_SUPPORT_FOLDER "Languages/";
constexpr const char* kFallbackFile = MELODECK_SUPPORT_FOLDER "Languages/en.plist";
// The languages a file of ours serves, by the code the device stores for them.
const char* const kSupportedLanguages[] = {"en", "it", "de", "fr", "es", "pt-BR", "ja", "zh-Hans"};

bool readableFile(NSString* path) {
    NSFileManager* files = NSFileManager::defaultManager();
    return files->fileExistsAtPath(path) && files->isReadableFileAtPath(path);
}

NSString* languageFilePath() { return NSString::stringWithFormat("%s%@.plist", kLanguagesFolder, lang()); }

// The language file, or nil when it is missing, unreadable or not a dictionary.
NSDictionary* readLanguageFile(NSString* path) {
    return readableFile(path) ? NSDictionary::dictionaryWithContentsOfFile(path) : nil;
}

// A text only when it is a string with something in it; any other value is no text.
NSString* nonEmptyText(NSDictionary* file, NSString* key) {
    auto* text = dynamic_cast<NSString*>(file ? file->objectForKey(key) : nil);
    return text && text->length() > 0 ? text : nil;
}

}  // namespace

NSString* lang() {
    auto* languages =
        dynamic_cast<NSArray*>(NSUserDefaults::standardUserDefaults()->objectForKey("AppleLanguages"));
    auto* first = dynamic_cast<NSString*>(languages ? languages->firstObject() : nil);
    for (const char* code : kSupportedLanguages)
        if (first && first->str() == code) return first;
    return NSSTR("en");
}

NSString* Translator(NSString* key) {
    NSString* path = languageFilePath();
    if (!readableFile(path)) return NSSTR(NotFoundText);
    if (NSString* text = nonEmptyText(readLanguageFile(path), key)) return text;
    if (NSString* text = nonEmptyText(readLanguageFile(NSSTR(kFallbackFile)), key)) return text;
    return NSSTR(NotFoundText);
}

namespace {

// A title that is not looked back to exactly one key is written all the same (under "(null)",
// or the first key), as the stored file expects; a damaged translation says so, once a title.
void sayDoubtfulKey(NSString* title, NSString* path, const std::string& why, const std::string& key) {
    static std::set<std::string> said;
    if (!said.insert(title->str() + '\n' + why).second) return;
    NSLog("Melodeck: the row \"%@\" is looked up in %@, which %@; its value is written under \"%@\"", title,
          path, NSString::with(why), NSString::with(key));
}

}  // namespace

NSString* getNotTranslated(NSString* text) {
    NSString* path = languageFilePath();
    NSDictionary* file = readLanguageFile(path);
    if (!text) return NSSTR(NotFoundText);
    if (!file) {
        sayDoubtfulKey(text, path, readableFile(path) ? "is damaged" : "is missing", NotFoundText);
        return NSSTR(NotFoundText);
    }
    std::vector<std::string> keys;
    for (const std::string& key : file->keys()) {
        auto* value = dynamic_cast<NSString*>(file->objectForKey(key));
        if (value && value->isEqualToString(text)) keys.push_back(key);
    }
    if (keys.empty()) {
        sayDoubtfulKey(text, path, "has no entry of that text", NotFoundText);
        return NSSTR(NotFoundText);
    }
    if (keys.size() > 1) {
        std::string all;
        for (const auto& k : keys) all += (all.empty() ? "\"" : ", \"") + k + "\"";
        sayDoubtfulKey(text, path, "gives that text to " + all, keys.front());
    }
    return NSString::with(keys.front());
}

UIImage* imageFromFile(NSString* name) {
    NSString* path = NSString::stringWithFormat("%s%@", kSupportFolder, name);
    if (!path->hasSuffix(NSSTR("@2x.png"))) path = path->stringByAppendingString(NSSTR("@2x.png"));
    return UIImage::imageWithContentsOfFile(path);
}

UIColor* patternColor(NSString* name) { return UIColor::colorWithPatternImage(imageFromFile(name)); }

}  // namespace md
