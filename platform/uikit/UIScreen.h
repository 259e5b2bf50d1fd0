/*
 * Declares the screen and the device as Objective-C classes, each reached through one shared
 * instance and read through const getters.
 */
#pragma once

#include <string>

#include "platform/foundation/Foundation.h"

class UIScreen : public NSObject {
    OBJC_CLASS(UIScreen, NSObject)
public:
    static UIScreen* mainScreen();
    CGRect bounds() const;  // from the device profile, portrait
    double scale() const;
};

class UIDevice : public NSObject {
    OBJC_CLASS(UIDevice, NSObject)
public:
    static UIDevice* currentDevice();
    NSString* model() const;          // "iPhone", "iPod touch", "iPad"
    NSString* systemVersion() const;  // "7.1"
};
