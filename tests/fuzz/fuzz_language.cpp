// The language file as the settings pages read it: any bytes, no crash, and every lookup
// answers a text.
#include <cstdlib>

#include "settings/Localization.h"
#include "tests/fuzz/FuzzRoot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    objc::AutoreleasePool pool;
    fuzz::writeDeviceFile("/Library/Application Support/Melodeck/Languages/en.plist",
                          fuzz::bytesOf(data, size));
    for (const char* key : {"enable", "desc_setup", ""})
        if (!md::Translator(NSSTR(key))) abort();
    if (!md::getNotTranslated(NSSTR("Enable"))) abort();
    return 0;
}
