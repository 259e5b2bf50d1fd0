#pragma once

#include "platform/foundation/NSArray.h"
#include "platform/foundation/NSString.h"

// Files at device paths, mapped under the device root. A path that would leave the root
// answers as if nothing were there.
class NSFileManager : public NSObject {
    OBJC_CLASS(NSFileManager, NSObject)
public:
    static NSFileManager* defaultManager();
    bool fileExistsAtPath(const NSString* devicePath) const;
    bool isReadableFileAtPath(const NSString* devicePath) const;
    bool createDirectoryAtPath(const NSString* devicePath, bool intermediates) const;
    bool removeItemAtPath(const NSString* devicePath) const;
    NSArray* contentsOfDirectoryAtPath(const NSString* devicePath) const;  // names, sorted; nil if none
};
