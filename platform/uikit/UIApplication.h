#pragma once

#include <functional>

#include "platform/uikit/UIView.h"

// The process's application object. The home screen's is an instance of its own subclass.
class UIApplication : public UIResponder {
    OBJC_CLASS(UIApplication, UIResponder)
public:
    static UIApplication* sharedApplication();
    static void setSharedApplication(UIApplication* app);
    // Opens a URL (the device's URL handler decides what that means); NO when unhandled.
    bool openURL(NSString* url);
    // The device's URL handler (the simulator records or routes the links); none: unhandled.
    static void setURLHandler(std::function<bool(NSString*)> handler);
};
