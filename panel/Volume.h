// The level of the volume buttons shown in the panel while it is up, in place of the
// home screen's HUD, as the phone's own music screens do.
#pragma once

#include "platform/uikit/UIKit.h"

namespace md {

// A thin bar of the tint colour over the artwork, and its filled part; nil until the first
// press with the panel up.
extern Strong<UIView> volumeBar;
extern Strong<UIView> volumeLevel;

// A second after the last press: the bar fades out and hides.
void fadeVolumeBar();

}  // namespace md
