// What the composers of mail, messages and posts share: a sheet under a bar with Cancel
// and Send, showing what will be sent. The result goes to whoever the composer names.
#pragma once

#include "platform/uikit/UIKit.h"

class ComposeSheet : public UINavigationController {
    OBJC_CLASS(ComposeSheet, UINavigationController)
public:
    ComposeSheet();
    // What the bar's buttons do.
    void send();
    void cancel();
    UILabel* summaryLabel() const { return summary_; }  // the recipients, subject and text

protected:
    virtual void finished(bool sent) {}
    virtual std::string summary() const { return ""; }
    void refresh();
    static NSString* joined(NSArray* list);

private:
    Strong<UIViewController> page_;
    Strong<UILabel> summary_;
    Strong<UIBarButtonItem> cancel_, send_;
};

// The device's accounts, a setting of the device under its root (kDeviceSettings):
// "MailAccount" (yes unless set), "TextMessaging" (yes on a phone, no on an iPod or iPad
// unless set), "TwitterAccount" (yes unless set).
namespace messageui {
constexpr const char* kDeviceSettings = "/var/mobile/Library/Preferences/com.apple.device.settings.plist";
bool deviceSetting(const char* key, bool fallback);
}  // namespace messageui
