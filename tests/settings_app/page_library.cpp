// A library the Settings app loads (its filter names it): its MelodeckSettingsController
// page has one switch, "square", saved by the settings side's own write sequence, and buttons
// that restart the home screen, run a host command, show a picker, write a mail or a text
// and open a link; a row far down the page.
#include <csignal>

#include "platform/device/DeviceRoot.h"
#include "platform/foundation/Shell.h"
#include "platform/messageui/MessageUI.h"
#include "tests/settings_app/pages.h"

namespace {
NSString* preferencesPath() {
    return NSSTR(MELODECK_PREFERENCES_FOLDER MELODECK_PREFERENCES_DOMAIN ".plist");
}
}  // namespace

class OBJC_IMAGE_LOCAL MelodeckSettingsController : public PSListController {
    OBJC_CLASS(MelodeckSettingsController, PSListController)
public:
    NSArray* specifiers() override {
        if (_specifiers) return _specifiers;
        auto* rows = NSMutableArray::arrayWithArray(testpages::rowsNamed("library page"));
        rows->addObject(
            PSSpecifier::preferenceSpecifierNamed(NSSTR("square"), this, sel_registerName("set:specifier:"),
                                                  sel_registerName("get:"), nullptr, PSSwitchCell, nullptr));
        const std::pair<const char*, const char*> buttons[] = {
            {"restart", "restart"}, {"host command", "hostCommand"}, {"picker", "showPicker"},
            {"mail", "writeMail"},  {"text", "writeText"},           {"link", "openLink"}};
        for (auto [title, action] : buttons) rows->addObject(button(title, action));
        for (int i = 0; i < 12; ++i) rows->addObject(PSSpecifier::emptyGroupSpecifier());
        rows->addObject(button("far", "far"));
        _specifiers = rows;
        return _specifiers;
    }

private:
    PSSpecifier* button(const char* title, const char* action) {
        PSSpecifier* b = PSSpecifier::preferenceSpecifierNamed(NSSTR(title), this, nullptr, nullptr, nullptr,
                                                               PSButtonCell, nullptr);
        b->setButtonAction(sel_registerName(action));
        return b;
    }
};

namespace {

const char* const kColours[] = {"red", "green", "blue"};
Strong<UIPickerView> picker;  // the page keeps it while it shows

void showPicker(MelodeckSettingsController* self, SEL) {
    picker = objc::adopt(new UIPickerView(CGRectMake(0, 300, 320, UIPickerView::kDefaultHeight)));
    picker->setDataSource(self);
    picker->setDelegate(self);
    self->view()->addSubview(picker);
}

void writeMail(MelodeckSettingsController* self, SEL) {
    if (!MFMailComposeViewController::canSendMail()) return NSLog("test page: no mail account");
    auto mail = objc::adopt(new MFMailComposeViewController());
    mail->setMailComposeDelegate(self);
    mail->setToRecipients(NSArray::arrayWithObjects({NSSTR("someone@example.invalid")}));
    mail->setSubject(NSSTR("Hello"));
    mail->setMessageBody(NSSTR("A mail body"), false);
    self->presentViewController(mail, true);
}

void writeText(MelodeckSettingsController* self, SEL) {
    if (!MFMessageComposeViewController::canSendText()) return NSLog("test page: no text messaging");
    auto text = objc::adopt(new MFMessageComposeViewController());
    text->setMessageComposeDelegate(self);
    text->setBody(NSSTR("A text"));
    self->presentViewController(text, true);
}

}  // namespace

void MelodeckSettingsController::objcMethods(Class c) {
    objc::addMethod(c, "restart",
                    [](MelodeckSettingsController*, SEL) { shell::run("killall SpringBoard"); });
    // A command naming a host program: it must leave no file behind.
    objc::addMethod(c, "hostCommand", [](MelodeckSettingsController*, SEL) {
        shell::run(("touch " + device::hostPath("/witness")).c_str());
    });
    objc::addMethod(c, "showPicker", &showPicker);
    objc::addMethod(
        c, "numberOfComponentsInPickerView:", [](MelodeckSettingsController*, SEL, id) { return 1L; });
    objc::addMethod(c, "pickerView:numberOfRowsInComponent:", [](MelodeckSettingsController*, SEL, id, long) {
        return long(std::size(kColours));
    });
    objc::addMethod(
        c, "pickerView:titleForRow:forComponent:", [](MelodeckSettingsController*, SEL, id, long row, long) {
            return NSSTR(kColours[row]);
        });
    objc::addMethod(
        c, "pickerView:didSelectRow:inComponent:", [](MelodeckSettingsController*, SEL, id, long row, long) {
            NSLog("test page: picked %s", kColours[row]);
        });
    objc::addMethod(c, "writeMail", &writeMail);
    objc::addMethod(c, "writeText", &writeText);
    objc::addMethod(c, "mailComposeController:didFinishWithResult:error:",
                    [](MelodeckSettingsController* self, SEL, id, long result, id) {
                        NSLog("test page: mail finished %ld", result);
                        self->dismissViewControllerAnimated(true);
                    });
    objc::addMethod(c, "messageComposeViewController:didFinishWithResult:",
                    [](MelodeckSettingsController* self, SEL, id, long result) {
                        NSLog("test page: text finished %ld", result);
                        self->dismissViewControllerAnimated(true);
                    });
    objc::addMethod(c, "openLink", [](MelodeckSettingsController*, SEL) {
        UIApplication::sharedApplication()->openURL(NSSTR("cydia://package/com.example.melodeck"));
    });
    objc::addMethod(c, "far", [](MelodeckSettingsController*, SEL) { NSLog("test page: far row"); });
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
