// Property lists through libplist: any encoding read, XML written, writes atomic.
#pragma once

#include <string>
#include <vector>

#include "platform/runtime/objc.h"

namespace plist {

// Parses a property list of any encoding; nil when the bytes are not one.
id parse(const std::vector<uint8_t>& bytes);
// Reads a host file; nil when it is missing, unreadable or not a property list.
id readHostFile(const std::string& hostPath);
// XML text of a value; empty when the value cannot be a property list.
std::string toXML(const NSObject* value);
std::vector<uint8_t> toBinary(const NSObject* value);
// Writes XML to a host file through a temporary file in the same folder and a rename.
bool writeHostFileAtomically(const std::string& hostPath, const NSObject* value);

}  // namespace plist
