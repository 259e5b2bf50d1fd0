// A settings page's specifier list: any bytes read as rows, and every row's cell made, with
// no crash.
#include "platform/preferences/PSListController.h"
#include "tests/fuzz/FuzzRoot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    objc::AutoreleasePool pool;
    constexpr const char* kBundle = "/Library/PreferenceBundles/Fuzz.bundle";
    fuzz::writeDeviceFile(std::string(kBundle) + "/Root.plist", fuzz::bytesOf(data, size));
    Strong<PSListController> page = objc::adopt(new PSListController());
    page->setBundlePath(NSSTR(kBundle));
    page->setSpecifiers(page->loadSpecifiersFromPlistName(NSSTR("Root"), page.get()));
    page->table();
    for (long section = 0; section < page->sectionCount(); ++section)
        for (long row = 0; row < page->rowCount(section); ++row) {
            NSIndexPath* at = NSIndexPath::indexPathForRow(row, section);
            page->cellAt(at);
            page->heightAt(at);
        }
    return 0;
}
