// What a screen reader reads of the panel: each control's label, the ring as an adjustable
// song position, and each song row as its title and artist.
#pragma once

#include "platform/mediaplayer/MediaPlayer.h"
#include "platform/uikit/UIKit.h"

namespace md {

// Labels the panel's controls once they are built.
void labelPanelControls();
// The ring's value and its steps of 15 seconds, added to the ring's class.
void installRingAccessibility(Class ringClass);
// The grab handle's value in the banner, added to the image views' class (the handle's).
void installHandleAccessibility(Class imageViewClass);
// "Title, Artist" of a song row.
NSString* songRowLabel(MPMediaItem* item);
// The play button reads what a tap on it does.
void labelPlayButton(bool playing);

}  // namespace md
