// The installer's Debian package reader: any bytes are read as a package or refused with a
// PackageError, never a crash; what is read unpacks into a fresh root without leaving it.
#include <cstdlib>
#include <filesystem>

#include "device/installer/Package.h"
#include "tests/fuzz/FuzzRoot.h"

namespace fs = std::filesystem;

namespace {

// Every path under `folder` stays inside it once links are resolved.
void checkInside(const fs::path& folder) {
    const std::string inside = fs::weakly_canonical(folder).string() + "/";
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        std::error_code ec;
        fs::path real = fs::weakly_canonical(e.path(), ec);
        if (!ec && real.string().rfind(inside, 0) != 0 && real != fs::weakly_canonical(folder)) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::writeDeviceFile("/fuzz.deb", fuzz::bytesOf(data, size));
    const std::string unpacked = fuzz::deviceRoot() + "/unpacked";
    try {
        installer::Package p = installer::readPackage(fuzz::deviceRoot() + "/fuzz.deb");
        installer::unpack(p, unpacked, "fuzz.deb");
        checkInside(unpacked);
    } catch (const installer::PackageError&) {
    }
    fs::remove_all(unpacked);
    return 0;
}
