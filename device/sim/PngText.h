// A text entry of a PNG file (a tEXt chunk), as image viewers show it: the simulator names
// itself and its version in every picture it writes ("Software").
#pragma once

#include <optional>
#include <string>

namespace sim {

// Adds KEY = TEXT after the image header; false when the file is no PNG or cannot be written.
bool addPngText(const std::string& path, const std::string& key, const std::string& text);
// The text of KEY's first entry, if the file has one.
std::optional<std::string> pngText(const std::string& path, const std::string& key);

}  // namespace sim
