// The simulated hardware of this process: chosen per process (set by the host, else
// $MELODECK_PROFILE, else the default "iphone5s").
#pragma once

#include <string>
#include <vector>

namespace device {

struct Profile {
    std::string name;              // "iphone5s"
    std::string machine;           // the uname machine identifier, "iPhone6,1"
    std::string model;             // "iPhone", "iPod touch", "iPad"
    double width = 0, height = 0;  // screen points, portrait
    double scale = 1;              // pixels per point
};

const std::vector<Profile>& profiles();
const Profile* findProfile(const std::string& name);  // none for an unknown name
const Profile& profile();
// Chooses the profile of this process; false for an unknown name (nothing changes).
bool setProfile(const std::string& name);
// A profile with another machine identifier (for per-device behaviour of unlisted models).
void setMachineOverride(const std::string& machine);

}  // namespace device
