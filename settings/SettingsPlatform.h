// The Settings side's calls into the platform's outside components (alerts, composers, the
// share sheet, URL opening, the Activator page, the shell), by the platform's selectors.
#pragma once

#include "platform/uikit/UIKit.h"

namespace md {

// Sends `sel` when the receiver answers it; nothing otherwise.
void sendIfAnswered(id receiver, const char* sel);

bool canOpenURL(NSString* url);
bool canSendMail();
bool canSendText();

Strong<UIViewController> newTweetSheet(NSString* text);
Strong<UIViewController> newMailComposer(id delegate, NSString* subject, NSString* body, NSArray* to);
Strong<UIViewController> newMessageComposer(id delegate, NSArray* to, NSString* body);
Strong<UIViewController> newListenerSettingsPage();

// "Apex Support": "No" (index 0) and "Yes" (index 1), answered to `delegate`.
void showRestartAlert(id delegate);
// "killall SpringBoard" through the platform's shell.
void restartHomeScreen();

void setButtonTitleColor(UIButton* button, UIColor* color);

}  // namespace md
