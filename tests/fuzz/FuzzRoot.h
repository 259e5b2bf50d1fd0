// What the file-reading fuzz targets share: one device root for the whole run, and the
// input written as a device file before each reader is asked.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/device/DeviceRoot.h"
#include "platform/foundation/Foundation.h"

namespace fuzz {

// A fresh device root, made and set the first time it is asked for.
inline const std::string& deviceRoot() {
    static const std::string root = [] {
        char tmpl[] = "/tmp/md-fuzz-XXXXXX";
        std::string r = mkdtemp(tmpl);
        device::setRoot(r);
        std::filesystem::create_directories(r + "/var/log");
        return r;
    }();
    return root;
}

inline void writeDeviceFile(const std::string& devicePath, std::string_view bytes) {
    std::filesystem::path host = deviceRoot() + devicePath;
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string_view bytesOf(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
