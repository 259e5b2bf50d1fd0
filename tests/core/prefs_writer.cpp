// Another process writing settings as the Settings side does, each write one locked
// read-modify-write of the whole file; a write that fails says why and exits 1:
//   md_prefs_writer <device root> set <key> <YES|NO|text>
//   md_prefs_writer <device root> many <key prefix> <count>   (<prefix>0 .. = YES)
//   md_prefs_writer <device root> unlocked <key prefix> <count>
// The last is a third-party writer that takes no lock: a plain read-modify-write each time.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/device/DeviceRoot.h"
#include "tests/support/MelodeckTest.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: %s <device root> set <key> <value> | many <prefix> <count>\n", argv[0]);
        return 2;
    }
    device::setRoot(argv[1]);
    const std::string mode = argv[2];
    auto write = [](const std::string& key, id value) {
        std::string why;
        if (md_test_writePref(key, value, true, &why)) return true;
        fprintf(stderr, "md_prefs_writer: %s was not written: %s\n", key.c_str(), why.c_str());
        return false;
    };
    if (mode == "set") {
        const std::string v = argv[4];
        id value = v == "YES" || v == "NO" ? id(NSNumber::numberWithBool(v == "YES")) : id(NSSTR(v.c_str()));
        return write(argv[3], value) ? 0 : 1;
    }
    if (mode == "unlocked") {
        NSString* path = NSSTR(md_test_preferencesPath().c_str());
        const int count = atoi(argv[4]);
        for (int i = 0; i < count; ++i) {
            NSMutableDictionary* d = NSMutableDictionary::dictionaryWithContentsOfFile(path);
            if (!d) d = NSMutableDictionary::dictionary();
            d->setObject(NSNumber::numberWithBool(true), argv[3] + std::to_string(i));
            d->setObject(NSNumber::numberWithBool(false), "checked");
            if (!d->writeToFile(path, true)) return 1;
        }
        return 0;
    }
    if (mode == "many") {
        const std::string prefix = argv[3];
        const int count = atoi(argv[4]);
        for (int i = 0; i < count; ++i)
            if (!write(prefix + std::to_string(i), NSNumber::numberWithBool(true))) return 1;
        return 0;
    }
    return 2;
}
