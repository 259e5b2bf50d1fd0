// The settings bundle's page: the rows of its own specifier list, each row's value kept in
// the property list the row names, and three buttons that open web pages. It shares nothing
// with the library, which has a page class of the same name: this one lives in its own
// image, and its C++ names are this file's alone.
#include "platform/foundation/Foundation.h"
#include "platform/preferences/PSListController.h"
#include "platform/runtime/ClassEntry.h"
#include "platform/uikit/UIApplication.h"
#include "settings/Credits.h"

namespace {

using md::DonationPageURL;
using md::FollowPageURL;
using md::WebSiteURL;

constexpr const char* kPreferencesFolder = "/var/mobile/Library/Preferences";

class MelodeckSettingsController : public PSListController {
    OBJC_CLASS(MelodeckSettingsController, PSListController)
public:
    MelodeckSettingsController() = default;

    NSString* getValueForSpecifier(PSSpecifier* row);
    void setValueForSpecifier(id value, PSSpecifier* row);
    // `*name` becomes the full path. An owned dictionary: the file's, empty when there is no
    // file, nil when the file is no property list.
    NSDictionary* initDictionaryWithFile(NSString** name, bool asMutable);
    void followOnTwitter(id sender) { open(FollowPageURL); }
    void visitWebSite(id sender) { open(WebSiteURL); }
    void makeDonation(id sender) { open(DonationPageURL); }
    NSArray* specifiers() override;

private:
    static void open(const char* address) {
        msg<bool>(UIApplication::sharedApplication(), "openURL:", NSURL::URLWithString(NSSTR(address)));
    }
};

NSString* MelodeckSettingsController::getValueForSpecifier(PSSpecifier* row) {
    auto* key = dynamic_cast<NSString*>(row->properties()->objectForKey("key"));
    if (key && key->isEqualToString(NSSTR("TemplateVersionExample"))) return NSSTR("1.0");
    if (key && key->isEqualToString(NSSTR("NameOfAnExampleSetting"))) return NSSTR("ValueOfAnExampleSetting");
    if (auto* file = dynamic_cast<NSString*>(row->properties()->objectForKey("defaults"))) {
        NSDictionary* values = initDictionaryWithFile(&file, false);
        id value = values && key ? values->objectForKey(key) : nullptr;
        if (value) {
            NSString* text = NSString::stringWithFormat("%@", value);
            NSLog("read key '%@' with value '%@' from plist '%@'", key, text, file);
            values->release();
            return text;
        }
        NSLog("key '%@' not found in plist '%@'", key, file);
        if (values) values->release();
    }
    if (key && key->isEqualToString(NSSTR("TextExample"))) return NSSTR("Go Red Sox!");
    return nullptr;
}

void MelodeckSettingsController::setValueForSpecifier(id value, PSSpecifier* row) {
    auto* key = dynamic_cast<NSString*>(row->properties()->objectForKey("key"));
    // A row without a key, or no value, has nothing to save.
    if (!key || !value || key->isEqualToString(NSSTR("NameOfAnExampleSetting"))) return;
    auto* file = dynamic_cast<NSString*>(row->properties()->objectForKey("defaults"));
    if (!file) return;
    auto* values = static_cast<NSMutableDictionary*>(initDictionaryWithFile(&file, true));
    if (values) {
        values->setObject(value, key);
        values->writeToFile(file, true);
        values->release();
    }
    NSLog("saved key '%@' with value '%@' to plist '%@'", key, value, file);
}

NSDictionary* MelodeckSettingsController::initDictionaryWithFile(NSString** name, bool asMutable) {
    if ((*name)->hasPrefix(NSSTR("/")))
        *name = NSString::stringWithFormat("%@.plist", *name);
    else
        *name = NSString::stringWithFormat("%s/%@.plist", kPreferencesFolder, *name);
    if (!NSFileManager::defaultManager()->fileExistsAtPath(*name))
        return asMutable ? new NSMutableDictionary() : new NSDictionary();
    NSDictionary* read = asMutable ? NSMutableDictionary::dictionaryWithContentsOfFile(*name)
                                   : NSDictionary::dictionaryWithContentsOfFile(*name);
    return read ? static_cast<NSDictionary*>(read->retain()) : nullptr;
}

NSArray* MelodeckSettingsController::specifiers() {
    if (!_specifiers) _specifiers = loadSpecifiersFromPlistName(NSSTR("MelodeckSettings"), this);
    return _specifiers;
}

void MelodeckSettingsController::objcMethods(Class c) {
    using objc::addMethod;
    using Self = MelodeckSettingsController;
    addMethod(c, "getValueForSpecifier:", [](Self* self, SEL, PSSpecifier* row) {
        return self->getValueForSpecifier(row);
    });
    addMethod(c, "setValue:forSpecifier:", [](Self* self, SEL, id value, PSSpecifier* row) {
        self->setValueForSpecifier(value, row);
    });
    addMethod(c, "followOnTwitter:", [](Self* self, SEL, id sender) { self->followOnTwitter(sender); });
    addMethod(c, "visitWebSite:", [](Self* self, SEL, id sender) { self->visitWebSite(sender); });
    addMethod(c, "makeDonation:", [](Self* self, SEL, id sender) { self->makeDonation(sender); });
}

}  // namespace

// The bundle's principal class exists from the moment the Settings app loads the bundle,
// which finds it through the entry.
__attribute__((constructor)) static void melodeckSettingsRegisterClasses() {
    MelodeckSettingsController::class_();
}
OBJC_EXPORT_CLASS(MelodeckSettingsController)
