// A library the Settings app loads (its filter names it): its MelodeckSettingsController
// page has one switch, "square", saved by the settings side's own write sequence.
#include <csignal>

#include "platform/foundation/Shell.h"
#include "tests/settings_app/pages.h"

namespace {
NSString* preferencesPath() { return NSSTR(MELODECK_PREFERENCES_FOLDER MELODECK_PREFERENCES_DOMAIN ".plist"); }
}  // namespace

class OBJC_IMAGE_LOCAL MelodeckSettingsController : public PSListController {
    OBJC_CLASS(MelodeckSettingsController, PSListController)
public:
    NSArray* specifiers() override {
        if (_specifiers) return _specifiers;
        auto* rows = NSMutableArray::arrayWithArray(testpages::rowsNamed("library page"));
        rows->addObject(PSSpecifier::preferenceSpecifierNamed(NSSTR("square"), this, sel_registerName("set:specifier:"),
                                                             sel_registerName("get:"), nullptr, PSSwitchCell, nullptr));
        for (const char* title : {"restart", "host command"}) {
            PSSpecifier* b = PSSpecifier::preferenceSpecifierNamed(NSSTR(title), this, nullptr, nullptr, nullptr,
                                                                  PSButtonCell, nullptr);
            b->setButtonAction(sel_registerName(title[0] == 'r' ? "restart" : "hostCommand"));
            rows->addObject(b);
        }
        _specifiers = rows;
        return _specifiers;
    }
};

void MelodeckSettingsController::objcMethods(Class c) {
    objc::addMethod(c, "restart", [](MelodeckSettingsController*, SEL) { shell::run("killall SpringBoard"); });
    // A command naming a host program: it must leave no file behind.
    objc::addMethod(c, "hostCommand", [](MelodeckSettingsController*, SEL) {
        shell::run(("touch " + device::hostPath("/witness")).c_str());
    });
    objc::addMethod(c, "get:", [](MelodeckSettingsController*, SEL, PSSpecifier*) -> id {
        NSDictionary* d = NSDictionary::dictionaryWithContentsOfFile(preferencesPath());
        return d ? d->objectForKey("square") : nullptr;
    });
    objc::addMethod(c, "set:specifier:", [](MelodeckSettingsController*, SEL, id value, PSSpecifier*) {
        FileLock lock(preferencesPath()->str());
        NSMutableDictionary* d = NSMutableDictionary::dictionaryWithContentsOfFile(preferencesPath());
        if (!d) d = NSMutableDictionary::dictionary();
        d->setObject(value, "square");
        d->setObject(NSNumber::numberWithBool(false), "checked");
        d->writeToFile(preferencesPath(), true);
    });
}

// The same page under a name of the test's own, for a Settings app that also has the real
// Melodeck.dylib loaded (whose root page is the first MelodeckSettingsController by name).
class OBJC_IMAGE_LOCAL PageLibraryController : public MelodeckSettingsController {
    OBJC_CLASS(PageLibraryController, MelodeckSettingsController)
};

void PageLibraryController::objcMethods(Class) {}

// A page that faults when it opens.
class FaultingController : public PSListController {
    OBJC_CLASS(FaultingController, PSListController)
public:
    NSArray* specifiers() override {
        raise(SIGSEGV);  // a fault, without undefined behaviour a sanitizer would stop first
        return nullptr;
    }
};

void FaultingController::objcMethods(Class) {}

// Known by name from load time, as the platform registers an image's classes.
__attribute__((constructor)) static void registerClasses() {
    MelodeckSettingsController::class_();
    PageLibraryController::class_();
    FaultingController::class_();
}
