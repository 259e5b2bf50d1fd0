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
// A boolean preference: YES only for a stored true boolean (or a true default).
bool getPrefBool(NSString* key, bool def);
// The colour named by the preference `key` ("tint", "font_tint").
UIColor* color(NSString* key);

}  // namespace md
