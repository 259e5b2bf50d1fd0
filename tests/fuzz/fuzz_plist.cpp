// Every reader of a property list from outside (the preferences file as the poll and the
// settings writers read and rewrite it, the library file, language files, specifier lists,
// Info.plist and PreferenceLoader entries) goes through one parse: any bytes, no crash, and
// what reads as a value writes back as XML that reads again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/foundation/Foundation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    id v = plist::parse(std::vector<uint8_t>(data, data + size));
    if (!v) return 0;
    std::string xml = plist::toXML(v);
    if (xml.empty()) return 0;  // a value XML cannot hold (a date out of range, ...)
    if (!plist::parse(std::vector<uint8_t>(xml.begin(), xml.end()))) abort();
    return 0;
}
