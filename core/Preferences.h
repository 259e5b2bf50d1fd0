// The preferences file shared with the Settings side, and its lookups.
#pragma once

#include "platform/uikit/UIKit.h"

namespace md {

// The domain of the preferences file; the Settings side uses the same value.
extern const char* const PreferencesDomain;
// "/var/mobile/Library/Preferences/" + PreferencesDomain + ".plist"
NSString* preferencesPath();

// The stored value under key; `def` only when the file does not exist; nil when the file
// exists but has no such key or is not a dictionary.
id getPref(NSString* key, id def);
// A stored value read as a boolean: its boolValue (a non-zero number, a text such as "YES",
// "true" or "1"); NO for nil and for a value that has none.
bool isTrueBoolean(id v);
// A boolean preference: isTrueBoolean of the stored value (or of the default).
bool getPrefBool(NSString* key, bool def);
// The colour named by the preference `key` ("tint", "font_tint").
UIColor* color(NSString* key);
// Every colour name `color` knows, in the order it compares them.
NSArray* colorNames();

// The Activator listener's name; the Settings side shows the listener's page under it.
extern const char* const ListenerName;

// The Settings side's write: read the whole file (empty when missing), set `key` (nil
// removes it), set "checked" = NO when `markChanged`, write the whole file atomically —
// under the preferences file's lock, so that a write racing the home screen's poll is
// never lost. "apex" is written with `markChanged` = NO.
bool writePreference(NSString* key, id value, bool markChanged = true);

}  // namespace md
