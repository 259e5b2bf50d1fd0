/*
 * Holds a fixed table of simulated devices and this process's choice among them, and answers uname
 * with the chosen machine identifier. The choice is one shared pointer into the table: setProfile
 * sets it, and otherwise the first profile() call settles it from the environment. device_uname
 * lets the kernel fill the structure, then replaces the machine field alone.
 */
#include "platform/device/DeviceProfile.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>

#include "platform/device/Uname.h"

namespace device {
namespace {
// Null until a choice is made. It points into the static table of profiles(), whose elements stay
// in place.
const Profile* current = nullptr;
std::string machineOverride;
}  // namespace

const std::vector<Profile>& profiles() {
    static const std::vector<Profile> all = {
        {"iphone4", "iPhone3,1", "iPhone", 320, 480, 2}, {"iphone4s", "iPhone4,1", "iPhone", 320, 480, 2},
        {"iphone5", "iPhone5,2", "iPhone", 320, 568, 2}, {"iphone5s", "iPhone6,1", "iPhone", 320, 568, 2},
        {"ipod5", "iPod5,1", "iPod touch", 320, 568, 2}, {"ipad3", "iPad3,4", "iPad", 768, 1024, 2},
    };
    return all;
}

const Profile* findProfile(const std::string& name) {
    for (auto& p : profiles())
        if (p.name == name) return &p;
    return nullptr;
}

const Profile& profile() {
    if (!current) {
        const char* env = getenv("MELODECK_PROFILE");
        current = env ? findProfile(env) : nullptr;
        // Reached for an unset or unknown name; "iphone5s" must stay in the table, as the result
        // is dereferenced below.
        if (!current) current = findProfile("iphone5s");
    }
    return *current;
}

bool setProfile(const std::string& name) {
    const Profile* p = findProfile(name);
    if (!p) return false;
    current = p;
    return true;
}

void setMachineOverride(const std::string& machine) { machineOverride = machine; }

}  // namespace device

int device_uname(struct utsname* out) {
    if (!out) return -1;
    int r = uname(out);
    const std::string& m =
        device::machineOverride.empty() ? device::profile().machine : device::machineOverride;
    // strncpy adds no terminator when the name fills the field, hence the byte kept for the next
    // line.
    strncpy(out->machine, m.c_str(), sizeof out->machine - 1);
    out->machine[sizeof out->machine - 1] = 0;
    return r;
}
