// Scrubbing on the progress ring: a drag that starts on the ring's band, outside the play
// glyph it surrounds, moves the ring with the finger and seeks the player where it lets go.
#pragma once

#include "platform/uikit/UIKit.h"

namespace md {

// The elapsed and remaining time beside the ring, shown only while a finger scrubs.
extern Strong<UILabel> scrubElapsed;
extern Strong<UILabel> scrubRemaining;

// Adds the ring's touch handling to the ring's class; touches that are not a scrub go up
// the responder chain as before.
void installScrubbing(Class ringClass);
// While a finger scrubs, the now-playing refresh leaves the ring where the finger put it.
bool ringFollowsFinger();

}  // namespace md
