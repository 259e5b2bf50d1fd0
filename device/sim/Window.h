// The interactive window: the screen at 60 frames a second on the real clock; the mouse is
// the finger, keys are the hardware buttons and system gestures.
#pragma once

#include <string>
#include <vector>

#include "device/sim/Script.h"

namespace sim {

class Processes;

struct WindowOptions {
    double seconds = 0;  // quit after this long (0: when the window is closed)
    int zoom = 1;        // window pixels a point
    std::string outDir;  // where snapshot keys write
};

// The longest a window stays open by --seconds: a day.
constexpr double kMaxWindowSeconds = 24 * 3600;

// The key map, as printed at start.
extern const char* const kWindowKeys;

// Opens the window on the app in front, runs the script in it (launching first when the
// script does not), then hands it to the user: the mouse and keys become script lines for
// the app in front. Answers the exit status; a failing script line is thrown.
int runWindow(Processes& run, const std::vector<Command>& script, const WindowOptions& o);

}  // namespace sim
