#include "settings/SettingsPlatform.h"

#include "core/Preferences.h"
#include "platform/foundation/Shell.h"

namespace md {

namespace {

bool answers(id receiver, const char* sel) {
    return receiver && msg<bool>(receiver, "respondsToSelector:", sel_registerName(sel));
}

// A new instance of a platform class by name; none when the process lacks the class.
Strong<UIViewController> make(const char* className) {
    Class c = objc_getClass(className);
    id made = c ? msg<id>(msg<id>(c, "alloc"), "init") : nil;
    return objc::adopt(dynamic_cast<UIViewController*>(made));
}

}  // namespace

void sendIfAnswered(id receiver, const char* sel) {
    if (answers(receiver, sel)) msg<void>(receiver, sel);
}

bool canOpenURL(NSString* url) { return msg<bool>(UIApplication::sharedApplication(), "canOpenURL:", url); }

bool canSendMail() { return msg<bool>(objc_getClass("MFMailComposeViewController"), "canSendMail"); }

bool canSendText() { return msg<bool>(objc_getClass("MFMessageComposeViewController"), "canSendText"); }

Strong<UIViewController> newTweetSheet(NSString* text) {
    Strong<UIViewController> sheet = make("TWTweetComposeViewController");
    msg<bool>(sheet.get(), "setInitialText:", text);
    return sheet;
}

Strong<UIViewController> newMailComposer(id delegate, NSString* subject, NSString* body, NSArray* to) {
    Strong<UIViewController> mail = make("MFMailComposeViewController");
    msg<void>(mail.get(), "setMailComposeDelegate:", delegate);
    msg<void>(mail.get(), "setSubject:", subject);
    msg<void>(mail.get(), "setMessageBody:isHTML:", body, false);
    msg<void>(mail.get(), "setToRecipients:", to);
    return mail;
}

Strong<UIViewController> newMessageComposer(id delegate, NSArray* to, NSString* body) {
    Strong<UIViewController> text = make("MFMessageComposeViewController");
    msg<void>(text.get(), "setMessageComposeDelegate:", delegate);
    msg<void>(text.get(), "setRecipients:", to);
    msg<void>(text.get(), "setBody:", body);
    return text;
}

Strong<UIViewController> newListenerSettingsPage() {
    Strong<UIViewController> page = make("LAListenerSettingsViewController");
    msg<void>(page.get(), "setListenerName:", NSSTR(ListenerName));
    return page;
}

void showRestartAlert(id delegate) {
    Class c = objc_getClass("UIAlertView");
    id alert = c ? msg<id>(msg<id>(c, "alloc"), "initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:",
                           NSSTR("Apex Support"), NSSTR("Are you sure you want to restart SpringBoard?"), delegate,
                           NSSTR("No"), NSSTR("Yes"))
                 : nil;
    msg<void>(alert, "show");
    if (alert) alert->release();  // the alert keeps itself on screen until answered
}

void restartHomeScreen() { shell::run(shell::kRestartHomeScreen); }

void setButtonTitleColor(UIButton* button, UIColor* color) {
    if (answers(button, "setTitleColor:forState:"))
        msg<void>(button, "setTitleColor:forState:", color, static_cast<unsigned long>(UIControlStateNormal));
    else
        button->titleLabel()->setTextColor(color);
}

}  // namespace md
