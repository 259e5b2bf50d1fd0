// The home screen's pictures that depend on what the device holds, drawn with cairo: folder
// icons, the wallpaper and the demo library's album covers. (The app icons are built art.)
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/uikit/UIImage.h"

namespace springboard {

// The built picture of a cover's figure (covers/NAME.svg), as PNG bytes; empty when there is none.
std::string_view coverFigurePNG(std::string_view name);

}  // namespace springboard

namespace springboard::art {

struct RGB {
    double r = 0, g = 0, b = 0;
};

// A folder icon: a frosted square with the first nine contents as small squares.
std::shared_ptr<const ImagePixels> folderIcon(const std::vector<RGB>& contents, int px);
// The wallpaper: a soft vertical gradient with blurred light spots.
bool writeWallpaper(const std::string& hostPath, int widthPx, int heightPx);
// An album cover: a gradient, a figure chosen by `seed` (a built picture), the album and artist names.
bool writeCover(const std::string& hostPath, int px, RGB a, RGB b, int seed, const std::string& album,
                const std::string& artist);

// Puts a picture at a host path, drawn once per machine: `draw` writes it into a cache
// (keyed by `key`, which names everything the picture depends on) and the cached file is
// copied into place. False when it cannot be made.
bool placeCached(const std::string& key, const std::string& hostPath,
                 const std::function<bool(const std::string& hostPath)>& draw);

// Puts bytes at a host path, written beside and renamed so that no reader sees half a file.
// False when they cannot be written.
bool writeFile(const std::string& hostPath, std::string_view bytes);

}  // namespace springboard::art
