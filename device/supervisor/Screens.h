// A host's screen over its channel: the "frame [SCALE]" request answers this process's screen
// (at the profile's scale, or at SCALE) as "WIDTH HEIGHT STRIDE SCALE\n" and the pixels
// (cairo's ARGB32 rows), so that the master can show or record the app in front.
#pragma once

#include <string>

#include "platform/render/Render.h"

namespace hosts {

std::string screenMessage(double scale = 0);                 // this process's screen, drawn now
render::Frame frameFromMessage(const std::string& message);  // an empty frame when malformed

}  // namespace hosts
