// Texts and images of the settings pages: the language file beside the library gives every
// shown text, and, read backwards, the preference key of a row from its shown title.
#pragma once

#include "platform/uikit/UIKit.h"

namespace md {

// What both text lookups answer when they find nothing; shown and used like any text.
extern const char* const NotFoundText;  // "(null)"

// The device's first language when a file of ours serves it, else "en".
NSString* lang();
// The shown text of `key`, from the device's language, else from "en.plist", else "(null)".
NSString* Translator(NSString* key);
// The first key, in the file's own order, whose text is `text`; "(null)" when none is.
NSString* getNotTranslated(NSString* text);
// The support folder's image `name`, its "@2x.png" file unless the name already ends so.
UIImage* imageFromFile(NSString* name);

// A pattern colour of the support folder's image `name` (the pages' tint).
UIColor* patternColor(NSString* name);

}  // namespace md
