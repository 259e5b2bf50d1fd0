// The home screen's own pictures, drawn with cairo: app icons, folder icons, the wallpaper
// and the demo library's album covers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIImage.h"

namespace springboard::art {

struct RGB {
    double r = 0, g = 0, b = 0;
};

enum class Glyph {
    Letter,
    Note,
    Envelope,
    Compass,
    Bubble,
    Handset,
    Gear,
    ClockFace,
    Camera,
    Sun,
    Flower,
    CalendarDay,
    Pin,
    Lines,
    Grid,
    Play,
    Wave,
    Person,
    Bars
};

struct IconStyle {
    RGB top, bottom;  // the background gradient
    Glyph glyph = Glyph::Letter;
    std::string letter;  // for Glyph::Letter
    RGB ink{1, 1, 1};    // the glyph's colour
};

// An app icon of `px` pixels square, as a PNG at a host path. False when it cannot be written.
bool writeIcon(const IconStyle& style, const std::string& hostPath, int px);
// A folder icon: a frosted square with the first nine contents as small squares.
std::shared_ptr<const ImagePixels> folderIcon(const std::vector<RGB>& contents, int px);
// The wallpaper: a soft vertical gradient with blurred light spots.
bool writeWallpaper(const std::string& hostPath, int widthPx, int heightPx);
// An album cover: a gradient, a figure chosen by `seed`, the album and artist names.
bool writeCover(const std::string& hostPath, int px, RGB a, RGB b, int seed, const std::string& album,
                const std::string& artist);

// Puts a picture at a host path, drawn once per machine: `draw` writes it into a cache
// (keyed by `key`, which names everything the picture depends on) and the cached file is
// copied into place. False when it cannot be made.
bool placeCached(const std::string& key, const std::string& hostPath,
                 const std::function<bool(const std::string& hostPath)>& draw);

// A key part naming a style (its colours, glyph and letter).
std::string keyOf(const IconStyle& s);

}  // namespace springboard::art
