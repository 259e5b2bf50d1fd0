/*
 * Converts media library entries to and from a property list on disk, and produces a demo library
 * with covers and sounds. Writing XML normally goes straight from the entries to text, while
 * binary output and texts holding a NUL go through property-list objects. The demo content comes
 * from two constant tables, in which a song refers to its album by index and positions number the
 * artwork and sound files. The library and covers are written together; the sounds are written by
 * a separate call that rebuilds the same entries to get the same names.
 */
#include "device/springboard/Library.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "device/springboard/Art.h"
#include "platform/device/DeviceRoot.h"
#include "platform/device/TemporaryFile.h"
#include "platform/foundation/Foundation.h"
#include "platform/mediaplayer/MediaPlayer.h"

namespace fs = std::filesystem;

namespace springboard {

// Values that are unset or empty leave their key out, and cloud appears only when true. The keys
// and their order have to match libraryXML, and readLibrary looks up the same names.
NSMutableDictionary* libraryObject(const std::vector<LibraryEntry>& entries) {
    auto* items = NSMutableArray::array();
    for (const LibraryEntry& e : entries) {
        auto* d = NSMutableDictionary::dictionary();
        if (e.title) d->setObject(NSString::with(*e.title), "title");
        if (e.artist) d->setObject(NSString::with(*e.artist), "artist");
        if (e.album) d->setObject(NSString::with(*e.album), "album");
        if (e.duration) d->setObject(NSNumber::numberWithDouble(*e.duration), "duration");
        if (e.cloud) d->setObject(NSNumber::numberWithBool(true), "cloud");
        if (!e.artwork.empty()) d->setObject(NSString::with(e.artwork), "artwork");
        if (!e.file.empty()) d->setObject(NSString::with(e.file), "file");
        items->addObject(d);
    }
    auto* root = NSMutableDictionary::dictionary();
    root->setObject(items, "items");
    return root;
}

namespace {

// The XML the property-list layer writes for the same entries, written straight from them: a
// scan's library is written whole at its end, and making an object of every value first took
// most of that time. Texts holding what that layer treats otherwise (a NUL ends its strings)
// are left to it.
std::optional<std::string> libraryXML(const std::vector<LibraryEntry>& entries) {
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist "
        "version=\"1.0\">\n<dict>\n\t<key>items</key>\n";
    // An empty list is written as a self-closing array, a form of its own like the empty
    // dictionary below.
    if (entries.empty()) return x + "\t<array/>\n</dict>\n</plist>\n";
    x += "\t<array>\n";
    // Cleared by the first NUL in any text; the finished string is then dropped and the caller
    // takes the object route.
    bool plain = true;
    auto text = [&](const char* key, const std::string& s) {
        x += "\t\t\t<key>";
        x += key;
        x += "</key>\n\t\t\t<string>";
        // Only these three characters are escaped. Quotes can stay as they are because the text is
        // element content, not an attribute, and UTF-8 bytes pass through unchanged.
        for (char c : s) switch (c) {
                case '&':
                    x += "&amp;";
                    break;
                case '<':
                    x += "&lt;";
                    break;
                case '>':
                    x += "&gt;";
                    break;
                case '\0':
                    plain = false;
                    break;
                default:
                    x += c;
            }
        x += "</string>\n";
    };
    for (const LibraryEntry& e : entries) {
        // An entry with nothing set still takes a place in the array, so the number and order of
        // entries are kept. A new field must be added to this test too, or an entry holding only
        // that field would lose it.
        const bool empty = !e.title && !e.artist && !e.album && !e.duration && !e.cloud &&
                           e.artwork.empty() && e.file.empty();
        if (empty) {
            x += "\t\t<dict/>\n";
            continue;
        }
        x += "\t\t<dict>\n";
        if (e.title) text("title", *e.title);
        if (e.artist) text("artist", *e.artist);
        if (e.album) text("album", *e.album);
        if (e.duration) {
            x += "\t\t\t<key>duration</key>\n\t\t\t<real>";
            const double d = *e.duration;
            char number[32];
            // Also catches negative zero, which is written without its sign.
            if (d == 0) {
                x += "0.0";
            } else if (std::isnan(d)) {
                x += "nan";
            } else if (std::isinf(d)) {
                x += d > 0 ? "+infinity" : "-infinity";
            } else {
                // Seventeen significant digits are enough to read back the exact double, and
                // to_chars does not depend on the locale. A duration of 214 comes out as "214".
                // The longest result is 24 characters, so the buffer is large enough; it has no
                // terminating NUL, hence the append up to r.ptr.
                const auto r =
                    std::to_chars(number, number + sizeof number, d, std::chars_format::general, 17);
                x.append(number, r.ptr);
            }
            x += "</real>\n";
        }
        if (e.cloud) x += "\t\t\t<key>cloud</key>\n\t\t\t<true/>\n";
        if (!e.artwork.empty()) text("artwork", e.artwork);
        if (!e.file.empty()) text("file", e.file);
        x += "\t\t</dict>\n";
    }
    x += "\t</array>\n</dict>\n</plist>\n";
    if (!plain) return std::nullopt;
    return x;
}

}  // namespace

bool writeLibrary(const std::string& hostPath, const std::vector<LibraryEntry>& entries,
                  LibraryEncoding encoding) {
    // An error in making the folder is not reported here; the result is that of the write which
    // follows.
    std::error_code ec;
    fs::create_directories(fs::path(hostPath).parent_path(), ec);
    if (encoding == LibraryEncoding::XML) {
        // Without a value from libraryXML the same entries are written from objects instead, so
        // the caller sees no difference between the two routes.
        if (auto xml = libraryXML(entries)) return plist::writeHostXMLAtomically(hostPath, *xml);
        return plist::writeHostFileAtomically(hostPath, libraryObject(entries));
    }
    const std::vector<uint8_t> bytes = plist::toBinary(libraryObject(entries));
    // An empty conversion counts as failure and stops before the write, so it cannot replace an
    // existing library with an empty file.
    return !bytes.empty() &&
           device::writeFileAtomically(hostPath, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

// Gives nullopt when the root is not a dictionary or "items" is not an array, but an empty vector
// for an empty array, so callers can tell an unusable file from a library without songs.
std::optional<std::vector<LibraryEntry>> readLibrary(const std::string& hostPath) {
    auto* root = dynamic_cast<NSDictionary*>(plist::readHostFile(hostPath, plist::kLibraryLimits));
    auto* items = root ? dynamic_cast<NSArray*>(root->objectForKey("items")) : nullptr;
    if (!items) return std::nullopt;
    auto textOf = [](NSDictionary* d, const char* key) -> std::optional<std::string> {
        // A missing key and a value of another type both end as null here, so a malformed field is
        // treated as unset and the rest of the entry is kept.
        auto* s = dynamic_cast<NSString*>(d->objectForKey(key));
        return s ? std::optional(s->str()) : std::nullopt;
    };
    std::vector<LibraryEntry> out;
    for (id item : *items) {
        auto* d = dynamic_cast<NSDictionary*>(item);
        // Items that are not dictionaries are skipped, so an entry's index can be lower than its
        // position in the file.
        if (!d) continue;
        LibraryEntry& e = out.emplace_back();
        e.title = textOf(d, "title");
        e.artist = textOf(d, "artist");
        e.album = textOf(d, "album");
        if (auto* n = dynamic_cast<NSNumber*>(d->objectForKey("duration"))) e.duration = n->doubleValue();
        if (auto* n = dynamic_cast<NSNumber*>(d->objectForKey("cloud"))) e.cloud = n->boolValue();
        // The empty string stands for no artwork, and the writers leave it out again.
        e.artwork = textOf(d, "artwork").value_or("");
        e.file = textOf(d, "file").value_or("");
    }
    return out;
}

// Device paths in this code become host paths here. The installer catches device::PathError around
// such calls, so a new caller should expect that exception too.
std::string pathInRoot(const std::string& deviceRoot, const std::string& devicePath) {
    return device::hostPathIn(deviceRoot, devicePath);
}

namespace {

// An album is known by its position: Song::album refers to it and coverName numbers the picture by
// it, so inserting one in the middle means renumbering the songs. An empty artist leaves the entry
// without one, while the cover shows "Various". The cloud flag applies to all the album's songs.
struct Album {
    const char* title;
    const char* artist;
    art::RGB a, b;
    bool artwork;
    bool cloud;
};

// The albums of the demo library and their songs: made-up artists, a few dozen songs, with
// the awkward cases a library has (no title, no artist, no cover, cloud items, one album
// title used by two artists, non-ASCII text).
const std::vector<Album>& albums() {
    static const std::vector<Album> all = {
        {"Greatest Hits", "Marta Vance", {0.95, 0.45, 0.3}, {0.6, 0.15, 0.35}, true, false},
        {"Greatest Hits", "The Harbour Lights", {0.2, 0.5, 0.8}, {0.1, 0.15, 0.4}, true, false},
        {"Paper Hearts", "Love", {0.95, 0.6, 0.75}, {0.7, 0.25, 0.5}, true, false},
        {"夜の散歩", "Kenji Mori", {0.15, 0.15, 0.35}, {0.5, 0.3, 0.7}, true, false},
        {"Nuit Étoilée", "Élodie Marchand", {0.1, 0.2, 0.45}, {0.85, 0.75, 0.4}, true, false},
        {"Canción del Río", "Los Ríos", {0.3, 0.7, 0.6}, {0.1, 0.35, 0.3}, true, false},
        {"Demo Tapes", "The Quiet Engines", {0, 0, 0}, {0, 0, 0}, false, false},
        {"Live at the Lantern", "The Harbour Lights", {0.9, 0.7, 0.2}, {0.5, 0.25, 0.1}, true, true},
        {"Field Recordings", "", {0.4, 0.55, 0.35}, {0.2, 0.3, 0.2}, true, false},
    };
    return all;
}

// A null artist and an empty one differ: the first takes the album's artist, the second means
// there is none. The cloud flag can mark a single song of an album that is otherwise local.
struct Song {
    int album;           // index into albums()
    const char* title;   // nullptr: no title
    const char* artist;  // nullptr: the album's; "": no artist
    double seconds;
    bool cloud = false;
};

// The position of a song picks its sound file and chime. Add new songs at the end: one inserted
// earlier shifts the numbers after it, and sound files already on a device are not rewritten.
const std::vector<Song>& songs() {
    static const std::vector<Song> all = {
        {0, "Love Song", nullptr, 214},
        {0, "Paper Planes Over Lisbon", nullptr, 187},
        {0, "Night Train", nullptr, 243},
        {0, "Quiet Storm", nullptr, 199},
        {0, "Salt and Honey", nullptr, 226},
        {1, "Lighthouse", nullptr, 205},
        {1, "Night Train", nullptr, 261},
        {1, "Tides", nullptr, 232},
        {1, "Harbour Wall", nullptr, 178},
        {2, "Glove", nullptr, 196},
        {2, "Paper Hearts", nullptr, 221},
        {2, "Lovely Day Again", nullptr, 184},
        {2, "Second Chances", nullptr, 250},
        {3, "夜の散歩", nullptr, 238},
        {3, "雨のあと", nullptr, 201},
        {3, "Neon Rain", nullptr, 266},
        {4, "Café Crème", nullptr, 174},
        {4, "Rêverie", nullptr, 229},
        {4, "Ça ira", nullptr, 193},
        {4, "Interlude", nullptr, 30},
        {5, "Canción del Río", nullptr, 247},
        {5, "Mañana", nullptr, 208},
        {5, "Corazón Abierto", nullptr, 219},
        {6, "Glovebox", nullptr, 162},
        {6, "Untitled Sketch", "", 95},
        {6, nullptr, nullptr, 121},
        {6, "Engine Room", nullptr, 233},
        {7, "Lighthouse (Live)", nullptr, 284, true},
        {7, "Tides (Live)", nullptr, 301, true},
        {7, "Encore", nullptr, 256, true},
        {8, "Morning Birds", "", 180},
        {8, nullptr, "", 140},
        {8, "Creek", "", 155},
        {0, "Evergreen", nullptr, 211, true},
        {3, "Tokyo Lullaby", nullptr, 189},
        {5, "Río Abajo", nullptr, 198},
    };
    return all;
}

// Relative to the folder of the library file, and counted from 1: album 0 has
// "Artwork/demo-01.png".
std::string coverName(int album) {
    char buf[32];
    snprintf(buf, sizeof buf, "Artwork/demo-%02d.png", album + 1);
    return buf;
}

// Numbered by position among all songs, with cloud songs counted though they have no file. Song 0
// has "Music/demo-01.wav", and the three songs of the cloud album leave 28 to 30 unused.
std::string soundName(size_t song) {
    char buf[32];
    snprintf(buf, sizeof buf, "Music/demo-%02zu.wav", song + 1);
    return buf;
}

// A chime of two notes of a pentatonic scale, chosen by the song: 1.5 s of 16-bit mono WAV.
std::string chime(size_t song) {
    constexpr int rate = 22050, samples = rate * 3 / 2;
    static const double scale[] = {261.63, 293.66, 329.63, 392.00, 440.00, 523.25, 587.33, 659.25};
    // Song 0 gets notes 0 and 2, song 1 gets 1 and 5. Song 3 gets note 3 both times, since (3 * 3
    // + 2) % 8 is 3. The pairs repeat after eight songs.
    const double first = scale[song % 8], second = scale[(song * 3 + 2) % 8];
    auto put = [](std::string& out, uint32_t v, int bytes) {
        // WAV numbers are little-endian, so the low byte goes first: 22050, or 0x5622, in four
        // bytes is 22 56 00 00.
        for (int i = 0; i < bytes; ++i) out += char(v >> (8 * i) & 0xff);
    };
    std::string wav = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 36 of remaining header plus 33075 samples of
    // 2 bytes make 66186.
    put(wav, 36 + samples * 2, 4);
    wav += "WAVEfmt ";
    // The format chunk: its length of 16, PCM, one channel, samples per second and bytes per
    // second. The next line adds the bytes per sample frame and the bits per sample.
    put(wav, 16, 4), put(wav, 1, 2), put(wav, 1, 2), put(wav, rate, 4), put(wav, rate * 2, 4);
    put(wav, 2, 2), put(wav, 16, 2);
    wav += "data";
    put(wav, samples * 2, 4);
    for (int i = 0; i < samples; ++i) {
        double t = double(i) / rate, half = 0.75;
        // k is the time since the current note began, so each note has its own attack and decay.
        double f = t < half ? first : second, k = t < half ? t : t - half;
        // The level rises over the first 5 ms, which avoids a click at the start of each note, and
        // then decays to about a twentieth by the note's end.
        double v = 0.3 * std::sin(2 * M_PI * f * t) * std::exp(-4 * k) * std::min(1.0, k * 200);
        // The peak is 0.3 * 32767, about 9830, so the sample fits 16 bits. A negative value keeps
        // its two's complement form: -1 is written as ff ff.
        put(wav, uint32_t(int16_t(std::lround(v * 32767))) & 0xffff, 2);
    }
    return wav;
}

}  // namespace

std::vector<LibraryEntry> demoLibrary() {
    std::vector<LibraryEntry> out;
    for (const Song& s : songs()) {
        // Taken before the entry is added, so it equals the song's position in the table.
        const size_t index = out.size();
        const Album& a = albums()[s.album];
        LibraryEntry e;
        if (s.title) e.title = s.title;
        std::string artist = s.artist ? s.artist : a.artist;
        if (!artist.empty()) e.artist = artist;
        e.album = a.title;
        e.duration = s.seconds;
        e.cloud = s.cloud || a.cloud;
        if (a.artwork) e.artwork = coverName(s.album);
        // Cloud items get no file, which is how writeDemoSoundsIfNone knows to pass them over.
        if (!e.cloud) e.file = soundName(index);
        out.push_back(e);
    }
    return out;
}

// Replaces whatever library is there. Covers are placed first and the library that names them
// last; one cover failing does not stop the others, but the result is then false.
bool writeDemoLibrary(const std::string& deviceRoot) {
    std::string library = pathInRoot(deviceRoot, medialibrary::kLibraryPath);
    std::string folder = fs::path(medialibrary::kLibraryPath).parent_path().string();
    bool ok = true;
    for (size_t i = 0; i < albums().size(); ++i) {
        const Album& a = albums()[i];
        if (!a.artwork) continue;
        const char* artist = *a.artist ? a.artist : "Various";
        char colours[96];
        snprintf(colours, sizeof colours, "%.3f,%.3f,%.3f-%.3f,%.3f,%.3f", a.a.r, a.a.g, a.a.b, a.b.r, a.b.g,
                 a.b.b);
        // The key holds what differs from cover to cover: position, colours and both texts. The
        // two "Greatest Hits" albums therefore get separate keys, and a changed colour gives a new
        // one.
        std::string key = "cover-" + std::to_string(i) + "-" + colours + "-" + a.title + "-" + artist;
        ok &= art::placeCached(key, pathInRoot(deviceRoot, folder + "/" + coverName(int(i))),
                               [&](const std::string& path) {
                                   return art::writeCover(path, 300, a.a, a.b, int(i), a.title, artist);
                               });
    }
    // The write stands before ok so that the library is written even when a cover failed.
    return writeLibrary(library, demoLibrary()) && ok;
}

// Only looks for existence and does not read the file, so a library that cannot be parsed is also
// left alone and answered with true.
bool writeDemoLibraryIfNone(const std::string& deviceRoot) {
    std::error_code ec;
    if (fs::exists(pathInRoot(deviceRoot, medialibrary::kLibraryPath), ec)) return true;
    return writeDemoLibrary(deviceRoot);
}

// Goes by the demo entries, not by the library on disk, and checks file by file, so a partly
// filled folder is completed and existing sounds are kept. True also when there was nothing to
// write.
bool writeDemoSoundsIfNone(const std::string& deviceRoot) {
    const std::string folder = fs::path(medialibrary::kLibraryPath).parent_path().string();
    std::vector<LibraryEntry> entries = demoLibrary();
    bool ok = true;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].file.empty()) continue;
        std::string path = pathInRoot(deviceRoot, folder + "/" + entries[i].file);
        std::error_code ec;
        if (fs::exists(path, ec)) continue;
        fs::create_directories(fs::path(path).parent_path(), ec);
        // The entry index is the song index, so the chime matches the number in the file name.
        ok &= art::writeFile(path, chime(i));
    }
    return ok;
}

}  // namespace springboard
