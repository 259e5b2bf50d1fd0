// A settings bundle's executable: its principal class has the same name as the library's
// root page, and its own page.
#include "platform/runtime/ClassEntry.h"
#include "tests/settings_app/pages.h"

class OBJC_IMAGE_LOCAL MelodeckSettingsController : public PSListController {
    OBJC_CLASS(MelodeckSettingsController, PSListController)
public:
    NSArray* specifiers() override {
        if (!_specifiers) _specifiers = testpages::rowsNamed("bundle page");
        return _specifiers;
    }
};

void MelodeckSettingsController::objcMethods(Class) {}

__attribute__((constructor)) static void registerClasses() { MelodeckSettingsController::class_(); }
OBJC_EXPORT_CLASS(MelodeckSettingsController)
