#pragma once

#include "platform/foundation/NSDictionary.h"
#include "platform/foundation/NSString.h"

// The process's defaults: its own domain over the device's global preferences
// ("/var/mobile/Library/Preferences/.GlobalPreferences.plist"), which holds "AppleLanguages".
class NSUserDefaults : public NSObject {
    OBJC_CLASS(NSUserDefaults, NSObject)
public:
    static NSUserDefaults* standardUserDefaults();
    id objectForKey(const NSString* key) const;
    id objectForKey(const std::string& key) const;
    void setObject(id value, const std::string& key);  // this process only
    static void resetStandardUserDefaults();

private:
    Strong<NSMutableDictionary> own_;
};

constexpr const char* kGlobalPreferencesPath = "/var/mobile/Library/Preferences/.GlobalPreferences.plist";
