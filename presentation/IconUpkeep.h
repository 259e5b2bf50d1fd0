// The Music icon and the drag recogniser kept on it; shared by launch, the application of
// the preferences and the upkeep timer.
#pragma once

namespace md {

// Stores the Music app's icon view in `musicIcon`; logs and leaves it when the app is missing.
// Answers whether the app exists.
bool lookUpMusicIcon();
// Replaces every recogniser of `musicIcon` with a new pan recogniser for `sposta:`.
void attachDragRecognizer();
// Removes every recogniser of `musicIcon`.
void stripIconRecognizers();
// Whether `musicIcon` lies in a folder now.
bool musicIconInFolder();

}  // namespace md
