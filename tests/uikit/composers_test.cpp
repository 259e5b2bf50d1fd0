/*
 * Exercises the mail, message and tweet sheets, the opening of URLs and the gesture settings page
 * against a device root in a temporary directory. The fixture sets that root first; the tests then
 * write settings or an installation list below it and check what the classes answer. Calls go
 * partly by selector through msg and partly straight to the C++ methods, so both ways in are
 * covered. Profile, root and application opener are process-wide, so their state outlasts the
 * object that set them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/activator/LAListenerSettingsViewController.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/DeviceRoot.h"
#include "platform/messageui/MessageUI.h"
#include "platform/twitter/TWTweetComposeViewController.h"
#include "tests/support/TempDir.h"

namespace {

class Composers : public ::testing::Test {
protected:
    void SetUp() override {
        // The root has to be set before hostPath() is used, because hostPath() maps a device path
        // to its place under the current root.
        device::setRoot(root.path());
        std::filesystem::create_directories(device::hostPath("/var/mobile/Library/Preferences"));
        std::filesystem::create_directories(device::hostPath("/var/mobile/Library/Caches"));
    }
    // Writes the whole dictionary as the settings file, so a key left out of d is absent from the
    // settings.
    void deviceSettings(NSDictionary* d) { d->writeToFile(NSSTR(messageui::kDeviceSettings), true); }
    // A member rather than a local in SetUp(), so the directory object lives as long as the test
    // body. GoogleTest builds a new fixture for each test, which gives each its own.
    TempDir root{"composers"};
};

// Logs which sheet reported and with what result code, in order of arrival, so one comparison
// checks both the values and their sequence.
class Delegate : public NSObject {
    OBJC_CLASS(Delegate, NSObject)
public:
    std::vector<std::pair<std::string, long>> results;
};
void Delegate::objcMethods(Class c) {
    // A handler takes the receiver and the selector first, then one parameter for each colon in
    // the selector: here controller, result and error.
    objc::addMethod(c, "mailComposeController:didFinishWithResult:error:",
                    [](Delegate* self, SEL, id, long r, id) { self->results.emplace_back("mail", r); });
    objc::addMethod(c, "messageComposeViewController:didFinishWithResult:",
                    [](Delegate* self, SEL, id, long r) { self->results.emplace_back("message", r); });
}

TEST_F(Composers, AccountsAreDeviceSettingsWithThePhonesDefaults) {
    struct Case {
        const char* profile;
        bool text;
    };
    // No settings file has been written yet, so these answers come from the profile alone.
    for (Case c : {Case{"iphone5s", true}, Case{"ipod5", false}}) {
        ASSERT_TRUE(device::setProfile(c.profile));
        EXPECT_TRUE(msg<bool>(MFMailComposeViewController::class_(), "canSendMail")) << c.profile;
        EXPECT_EQ(msg<bool>(MFMessageComposeViewController::class_(), "canSendText"), c.text) << c.profile;
    }
    // The loop leaves the iPod profile active, whose default is no text messaging. Both answers
    // now flip, which shows that the file overrides the profile and that an answer given before it
    // existed does not stick.
    auto* d = NSMutableDictionary::dictionary();
    d->setObject(NSNumber::numberWithBool(true), "TextMessaging");
    d->setObject(NSNumber::numberWithBool(false), "MailAccount");
    deviceSettings(d);
    EXPECT_TRUE(MFMessageComposeViewController::canSendText());  // the iPod, set to send
    EXPECT_FALSE(MFMailComposeViewController::canSendMail());
    // The profile is global, so the test puts the phone back rather than leave the iPod active.
    ASSERT_TRUE(device::setProfile("iphone5s"));
}

TEST_F(Composers, SendAndCancelAnswerTheDelegates) {
    auto* d = new Delegate();
    auto* mail =
        static_cast<MFMailComposeViewController*>(msg<id>(MFMailComposeViewController::class_(), "new"));
    msg<void>(mail, "setMailComposeDelegate:", static_cast<id>(d));
    msg<void>(mail, "setSubject:", NSSTR("Melodeck"));
    msg<void>(mail, "setMessageBody:isHTML:", NSSTR(""), false);
    msg<void>(mail, "setToRecipients:", NSArray::arrayWithObjects({NSSTR("dev@example.org")}));
    EXPECT_NE(mail->summaryLabel()->text()->str().find("dev@example.org"), std::string::npos);
    auto* text = static_cast<MFMessageComposeViewController*>(
        msg<id>(MFMessageComposeViewController::class_(), "new"));
    msg<void>(text, "setMessageComposeDelegate:", static_cast<id>(d));
    msg<void>(text, "setBody:", NSSTR("I'm using Melodeck"));
    // The bar's own buttons: Cancel on the left, Send on the right.
    UINavigationBar* bar = mail->navigationBar();
    ASSERT_NE(bar->leftButton(), nullptr);
    ASSERT_NE(bar->rightButton(), nullptr);
    // Pressing the real button covers its wiring to cancel; the other three results come from
    // direct calls. The sheets are not presented here and each is used twice, so every call has to
    // report by itself, at once and without a turn of the loop.
    bar->leftButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    mail->send();
    text->cancel();
    text->send();
    EXPECT_EQ(d->results,
              (std::vector<std::pair<std::string, long>>{{"mail", MFMailComposeResultCancelled},
                                                         {"mail", MFMailComposeResultSent},
                                                         {"message", MessageComposeResultCancelled},
                                                         {"message", MessageComposeResultSent}}));
}

TEST_F(Composers, TheTweetSheetDismissesItselfWithoutAHandler) {
    auto* page = new UIViewController();
    auto* sheet =
        static_cast<TWTweetComposeViewController*>(msg<id>(TWTweetComposeViewController::class_(), "new"));
    EXPECT_TRUE(msg<bool>(sheet, "setInitialText:", NSSTR("Listening with Melodeck")));
    page->presentViewController(sheet, true);
    // Lets the presentation finish. From then on setInitialText() refuses with false and leaves
    // the text as it was.
    NSRunLoop::mainRunLoop()->advance(1);
    EXPECT_FALSE(sheet->setInitialText(NSSTR("later")));
    EXPECT_EQ(sheet->text()->str(), "Listening with Melodeck");
    // No completion handler is set on this sheet, so the sheet itself has to take itself off the
    // page.
    sheet->send();
    NSRunLoop::mainRunLoop()->advance(1);
    EXPECT_EQ(page->presentedViewController(), nullptr);
    long got = -1;
    auto* other =
        static_cast<TWTweetComposeViewController*>(msg<id>(TWTweetComposeViewController::class_(), "new"));
    // The block writes to got by reference and runs inside cancel(), as no loop turn follows
    // before the check.
    msg<void>(other, "setCompletionHandler:", Block([&](long r) { got = r; }));
    other->cancel();
    EXPECT_EQ(got, TWTweetComposeViewControllerResultCancelled);
}

TEST_F(Composers, URLsOpenOnlyInAnInstalledAppThatClaimsTheirScheme) {
    // The installation list as a device host writes it.
    auto list = [](std::vector<std::pair<const char*, const char*>> apps) {
        // The shape is User -> bundle identifier -> CFBundleURLTypes, an array of dictionaries ->
        // CFBundleURLSchemes, an array of scheme names.
        auto* user = NSMutableDictionary::dictionary();
        for (auto [id, scheme] : apps) {
            auto* type = NSMutableDictionary::dictionary();
            type->setObject(NSArray::arrayWithObjects({NSSTR(scheme)}), "CFBundleURLSchemes");
            auto* app = NSMutableDictionary::dictionary();
            app->setObject(NSArray::arrayWithObjects({type}), "CFBundleURLTypes");
            user->setObject(app, id);
        }
        auto* d = NSMutableDictionary::dictionary();
        d->setObject(user, "User");
        d->writeToFile(NSSTR(UIApplication::kInstallationList), true);
    };
    list({{"com.saurik.Cydia", "cydia"},
          {"com.apple.mobilesafari", "http"},
          {"com.apple.mobilesafari", "https"},
          {"com.tapbots.Tweetbot", "tweetbot"}});
    auto* app = new UIApplication();
    std::vector<std::string> opened;
    UIApplication::setApplicationOpener([&](const std::string& id) { opened.push_back(id); });
    // The scheme is what precedes the colon and is matched without regard to case, so HTTPS finds
    // https. A string without a scheme, or an empty one, is refused rather than treated as an
    // error.
    const std::pair<const char*, bool> cases[] = {{"cydia://package/com.example.melodeck", true},
                                                  {"HTTPS://example.org/x", true},
                                                  {"tweetbot:///user_profile/dev", true},
                                                  {"tweetings:///user?screen_name=dev", false},
                                                  {"twitter://user?screen_name=dev", false},
                                                  {"no scheme", false},
                                                  {"", false}};
    for (auto [url, installed] : cases)
        EXPECT_EQ(msg<bool>(app, "canOpenURL:", NSSTR(url)), installed) << url;
    EXPECT_TRUE(msg<bool>(app, "openURL:", NSSTR("cydia://package/com.example.melodeck")));
    EXPECT_FALSE(app->openURL(NSSTR("twitter://user?screen_name=dev")));
    // One entry shows two things: asking canOpenURL: launches nothing, and a refused URL never
    // reaches the opener. The opener is given the app's identifier, not the URL.
    EXPECT_EQ(opened, (std::vector<std::string>{"com.saurik.Cydia"}));
    // The opener holds a reference to the local vector, so it must be cleared before the test
    // returns.
    UIApplication::setApplicationOpener(nullptr);
}

class Listener : public NSObject {
    OBJC_CLASS(Listener, NSObject)
};
void Listener::objcMethods(Class c) {
    // Gives the same title whatever name is asked for; the page shows it in place of the raw
    // listener name.
    objc::addMethod(c, "activator:requiresLocalizedTitleForListenerName:",
                    [](Listener*, SEL, LAActivator*, NSString*) { return NSSTR("Melodeck"); });
}

TEST_F(Composers, TheListenerPageShowsItsTitleAndStoresTheChosenGesture) {
    // Registered before the page is given the name, so that there is a listener to ask for the
    // title.
    LASharedActivator->registerListener(new Listener(), NSSTR("com.example.melodeck"));
    auto* page = static_cast<LAListenerSettingsViewController*>(
        msg<id>(LAListenerSettingsViewController::class_(), "new"));
    msg<void>(page, "setListenerName:", NSSTR("com.example.melodeck"));
    UITableView* table = page->table();
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0))->textLabel()->text()->str(),
              "Melodeck");
    EXPECT_EQ(table->numberOfRowsInSection(1), long(LAKnownEvents().size()));
    // Index paths take the row first, then the section: this is the first gesture in section 1,
    // where each known event has a row.
    table->userTappedRow(NSIndexPath::indexPathForRow(0, 1));
    EXPECT_EQ(LAListenerNameForEvent(NSSTR(LAKnownEvents()[0].name))->str(), "com.example.melodeck");
    EXPECT_TRUE(page->isBound(0));
    EXPECT_TRUE(std::filesystem::exists(device::hostPath(kLAPreferencesFile)));
    // A second tap on a bound gesture removes the binding, so the event has no listener name
    // again.
    table->userTappedRow(NSIndexPath::indexPathForRow(0, 1));
    EXPECT_EQ(LAListenerNameForEvent(NSSTR(LAKnownEvents()[0].name)), nullptr);
}

}  // namespace
