// The built-in tour: Melodeck from the first drag to the banner, a picture at every step.
#pragma once

namespace sim {

extern const char* const kTourScript;

}  // namespace sim
