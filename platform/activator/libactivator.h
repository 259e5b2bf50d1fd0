// The gesture library: listeners registered by name, asked by selector for what they are,
// and sent events from gestures bound to their name.
#pragma once

#include <string>
#include <vector>

#include "platform/uikit/UIKit.h"

extern NSString* const LAEventModeSpringBoard;  // "springboard"
extern NSString* const LAEventModeApplication;  // "application"
extern NSString* const LAEventModeLockScreen;   // "lockscreen"

class LAEvent : public NSObject {
    OBJC_CLASS(LAEvent, NSObject)
public:
    LAEvent() = default;
    static LAEvent* eventWithName(NSString* name, NSString* mode);
    NSString* name() const { return name_; }
    NSString* mode() const { return mode_; }
    bool isHandled() const { return handled_; }
    void setHandled(bool h) { handled_ = h; }

private:
    Strong<NSString> name_;
    Strong<NSString> mode_;
    bool handled_ = false;
};

// Listeners are asked by selector: activator:receiveEvent:forListenerName: (or
// activator:receiveEvent:),
// activator:requiresLocalizedTitleForListenerName:, ...DescriptionForListenerName:,
// ...GroupForListenerName:, activator:requiresIconDataForListenerName:scale:,
// activator:requiresSmallIconDataForListenerName:scale:,
// activator:requiresCompatibleEventModesForListenerWithName:.
class LAActivator : public NSObject {
    OBJC_CLASS(LAActivator, NSObject)
public:
    static LAActivator* sharedInstance();
    void registerListener(id listener, NSString* name);
    void unregisterListenerWithName(NSString* name);
    id listenerForName(NSString* name) const;
    NSArray* availableListenerNames() const;
    // A gesture's event in a mode: sent to the listener of `listenerName` when that mode is
    // among its compatible modes. Answers whether a listener took it.
    bool sendEventToListener(LAEvent* event, NSString* listenerName);
    // The listener's answers, as the settings page shows them.
    NSString* localizedTitleForListenerName(NSString* name) const;
    NSString* localizedDescriptionForListenerName(NSString* name) const;
    NSString* localizedGroupForListenerName(NSString* name) const;
    NSData* iconDataForListenerName(NSString* name, double scale) const;
    NSData* smallIconDataForListenerName(NSString* name, double scale) const;
    // The pictures of listeners that answer activator:requiresIconForListenerName:scale: and
    // activator:requiresSmallIconForListenerName:scale: (the scale passed as a double or a
    // pointer to one, as the listener's method takes it).
    UIImage* iconForListenerName(NSString* name, double scale) const;
    UIImage* smallIconForListenerName(NSString* name, double scale) const;
    NSArray* compatibleEventModesForListenerWithName(NSString* name) const;

private:
    std::vector<std::pair<std::string, id>> listeners_;
};

#define LASharedActivator (LAActivator::sharedInstance())
