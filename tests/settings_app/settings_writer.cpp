// The Settings app with Melodeck loaded, writing settings through the library's root page as
// fast as it can, each one by the page's own setter:
//   md_settings_writer <device root> <title> ...
// opens the "Melodeck" entry and turns on, in order, a switch of each title.
#include <cstdio>

#include "device/settings_app/App.h"
#include "device/settings_app/Commands.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s <device root> <title> ...\n", argv[0]);
        return 2;
    }
    settingsapp::Options o;
    o.deviceRoot = argv[1];
    settingsapp::App::shared().launch(o);
    auto pass = [](double s) { NSRunLoop::mainRunLoop()->advance(s); };
    settingsapp::execute("tap row:\"Melodeck\"", pass);
    pass(0.5);
    auto* page = dynamic_cast<PSListController*>(
        settingsapp::App::shared().navigationController()->topViewController());
    if (!page || std::string(class_getName(object_getClass(page))) != "MelodeckSettingsController") {
        fprintf(stderr, "the Melodeck entry opened no root page\n");
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        objc::AutoreleasePool pool;
        PSSpecifier* row = PSSpecifier::preferenceSpecifierNamed(
            NSSTR(argv[i]), page, sel_registerName("setValue:forSpecifier:"), sel_registerName("getValue:"),
            nullptr, PSSwitchCell, nullptr);
        row->writeValue(NSNumber::numberWithBool(true));
    }
    return 0;
}
