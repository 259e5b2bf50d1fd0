// The window's second remote: the desktop's media controls, through the phone's player on
// the session bus.
#pragma once

#include <memory>

#include "device/audio/Mpris.h"
#include "device/sim/Json.h"
#include "device/sim/Window.h"

namespace sim {

class Processes;

// Puts the player on the session bus and hooks it into the window's frames; without a
// session bus it says so in one line and the window runs without it. Answers what must
// live as long as the window.
std::shared_ptr<audio::Mpris> attachDesktop(Processes& run, WindowOptions& w);

// What plays, from the home screen's dump of "nowPlaying" and "player".
audio::NowPlaying nowPlayingOf(const Json& dump);

}  // namespace sim
