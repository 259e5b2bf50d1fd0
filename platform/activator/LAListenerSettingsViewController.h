#pragma once

#include <vector>

#include "platform/activator/libactivator.h"

// A gesture the library can bind to a listener: its name and how the settings page shows it.
struct LAEventInfo {
    const char* name;
    const char* title;
};
const std::vector<LAEventInfo>& LAKnownEvents();

// The gestures bound to listeners, in the library's own preferences file under the device
// root (kLAPreferencesFile, {"LAEventBindings": {event name: listener name}}).
constexpr const char* kLAPreferencesFile = "/var/mobile/Library/Preferences/libactivator.plist";
NSString* LAListenerNameForEvent(NSString* eventName);            // nil when unbound
void LAAssignEvent(NSString* eventName, NSString* listenerName);  // nil listener: unbinds

// The settings page of one listener: its title and description, then every gesture, a
// check mark on those bound to it. A tap binds that gesture to the listener (taking it from
// any other), or unbinds it when it was this listener's.
class LAListenerSettingsViewController : public UIViewController {
    OBJC_CLASS(LAListenerSettingsViewController, UIViewController)
public:
    LAListenerSettingsViewController() = default;
    NSString* listenerName() const { return listenerName_; }
    void setListenerName(NSString* n);
    UITableView* table();
    void loadView() override;
    void viewWillAppear(bool animated) override;

    long rowCount(long section) const;
    UITableViewCell* cellAt(NSIndexPath* ip);
    void didSelect(NSIndexPath* ip);
    bool isBound(size_t event) const;

private:
    void refresh();
    Strong<NSString> listenerName_;
    Strong<UITableView> table_;
    Strong<UITableViewCell> header_;
    std::vector<Strong<UITableViewCell>> rows_;
};
