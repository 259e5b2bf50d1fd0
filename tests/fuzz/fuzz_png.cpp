// Pictures from outside (covers, the support folder's images): any bytes, no crash, and no
// decoding past the size limit.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "platform/device/DeviceRoot.h"
#include "platform/uikit/UIKit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = [] {
        char tmpl[] = "/tmp/md-fuzz-png-XXXXXX";
        std::string r = mkdtemp(tmpl);
        device::setRoot(r);
        return r;
    }();
    std::ofstream(root + "/cover.png", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    if (UIImage* img = UIImage::imageWithContentsOfFile(NSSTR("/cover.png"))) img->resizedTo({30, 30});
    return 0;
}
