// What the system uses of our device layer beyond the phone's frameworks: helpers the phone
// does not have, gathered so that a reader sees them at once. Everything else the system
// calls is named and behaves as on the phone.
//
// Beside the functions below, three accessors of value objects hand out the C++ value:
//   NSString::str()    the UTF-8 bytes as a std::string
//   NSArray::items()   the objects as a std::vector
//   NSNumber::kind()   whether the number was stored as a boolean, an integer or a real
#pragma once

#include <string>
#include <string_view>

#include "platform/device/Uname.h"         // device_uname: the phone's uname()
#include "platform/foundation/FileLock.h"  // FileLock: the lock beside the preferences file

// Unicode's lower- and upper-case mapping of UTF-8 text, the same on every machine; bytes of
// no well-formed sequence are kept as they stand.
std::string lowercaseUTF8(std::string_view s);
std::string uppercaseUTF8(std::string_view s);
