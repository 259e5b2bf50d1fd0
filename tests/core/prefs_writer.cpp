// Another process writing settings as the Settings side does, each write one locked
// read-modify-write of the whole file:
//   md_prefs_writer <device root> set <key> <YES|NO|text>
//   md_prefs_writer <device root> many <key prefix> <count>   (<prefix>0 .. = YES)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/MelodeckTest.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: %s <device root> set <key> <value> | many <prefix> <count>\n", argv[0]);
        return 2;
    }
    device::setRoot(argv[1]);
    const std::string mode = argv[2];
    if (mode == "set") {
        const std::string v = argv[4];
        bool ok = v == "YES" || v == "NO" ? md_test_writePref(argv[3], v == "YES") : md_test_writePref(argv[3], v.c_str());
        return ok ? 0 : 1;
    }
    if (mode == "many") {
        const std::string prefix = argv[3];
        const int count = atoi(argv[4]);
        for (int i = 0; i < count; ++i)
            if (!md_test_writePref(prefix + std::to_string(i), true)) {
                fprintf(stderr, "write %d failed\n", i);
                return 1;
            }
        return 0;
    }
    return 2;
}
