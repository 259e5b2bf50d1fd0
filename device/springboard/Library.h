// Writing the device's music library file (the format MediaPlayer reads), the demo
// library that a new device gets, and host paths inside a device root.
#pragma once

#include <optional>
#include <string>
#include <vector>

class NSMutableDictionary;

namespace springboard {

struct LibraryEntry {
    std::optional<std::string> title, artist, album;
    std::optional<double> duration;  // seconds
    bool cloud = false;
    std::string artwork;    // relative to the library file; "" for none
    std::string file = {};  // the audio: a host path, or relative to the library file; "" for none
    bool operator==(const LibraryEntry&) const = default;
};

// Writes the property list {"items": [...]} atomically at a host path, as XML unless asked for
// the binary encoding (which a large library is read from several times faster).
enum class LibraryEncoding { XML, Binary };
bool writeLibrary(const std::string& hostPath, const std::vector<LibraryEntry>& entries,
                  LibraryEncoding encoding = LibraryEncoding::XML);
// The library as property-list objects (autoreleased), as the binary encoding writes it.
NSMutableDictionary* libraryObject(const std::vector<LibraryEntry>& entries);
// The entries of the library file at a host path, as writeLibrary takes them; nothing when
// there is no library file there.
std::optional<std::vector<LibraryEntry>> readLibrary(const std::string& hostPath);

// The host path of a device path inside a given device root (not necessarily this
// process's root); refuses a path that climbs out of it.
std::string pathInRoot(const std::string& deviceRoot, const std::string& devicePath);

// The demo library: its entries, and the whole of it (file and artwork) written into a
// device root.
std::vector<LibraryEntry> demoLibrary();
bool writeDemoLibrary(const std::string& deviceRoot);
// A new device's library: the demo one, unless the device root has a library already.
bool writeDemoLibraryIfNone(const std::string& deviceRoot);
// The demo songs' sounds (a short chime each, made here), for a device that plays aloud;
// written where missing.
bool writeDemoSoundsIfNone(const std::string& deviceRoot);

}  // namespace springboard
