// A drawn frame's pixel as its four channels, for tests that look at pictures.
#pragma once

#include <cstdint>

#include "platform/render/Render.h"

namespace pixels {

struct RGBA {
    int r, g, b, a;
};

inline RGBA at(const render::Frame& f, double x, double y) {
    uint32_t v = f.pixelAtPoint(x, y);
    return {int(v >> 16 & 0xff), int(v >> 8 & 0xff), int(v & 0xff), int(v >> 24)};
}

}  // namespace pixels
