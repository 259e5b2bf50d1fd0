// The interactive window: the screen at 60 frames a second; the mouse is the finger, keys are
// the hardware buttons and system gestures. The virtual clock runs, paced by the real one, and
// every input is a script line, run as a script runs it: so that what a person did can be
// written down as a script and replayed on the virtual clock to the same state.
#pragma once

#include <string>
#include <vector>

#include "device/sim/Script.h"

union SDL_Event;

namespace sim {

class Processes;

struct WindowOptions {
    double seconds = 0;  // quit after this long (0: when the window is closed)
    int zoom = 1;        // window pixels a point
    std::string outDir;  // where snapshot keys write
    std::string record;  // "": nothing; else the script of the session is written there
};

// What an input means depends on what shows.
struct WindowState {
    bool fingerDown = false, textField = false, ctrl = false;
    bool locked = false, notificationCentre = false, controlCentre = false, editing = false;
    bool playing = false, hasItem = false;
    int snapshots = 0;  // taken so far
    // The screen in window pixels (0: unbounded): the finger stays on it, as a real one
    // stops at the glass's edge, so a drag that leaves the window goes on along its border.
    int width = 0, height = 0;
};

// The script line an input of the window stands for ("" for none; Esc is not a line), the
// window showing `zoom` pixels a point.
std::string inputLine(const SDL_Event& e, const WindowState& s, double zoom);

// The points a wheel notch drags the content under the pointer.
constexpr double kWheelPoints = 40;

// Whether a window can open: SDL_VIDEODRIVER asks for one, or there is a display to show it
// on. Otherwise `why` says what to do instead.
bool haveDisplay(std::string& why);

// The longest a window stays open by --seconds: a day.
constexpr double kMaxWindowSeconds = 24 * 3600;

// The key map, as printed at start.
extern const char* const kWindowKeys;

// Opens the window on the app in front (the home screen or the Settings app), runs the
// script in it (launching first when the script does not), then hands it to the user.
// Answers the exit status; a failing script line is thrown.
int runWindow(Processes& run, const std::vector<Command>& script, const WindowOptions& o);

}  // namespace sim
