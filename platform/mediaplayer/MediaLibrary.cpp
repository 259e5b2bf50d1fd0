// The device's music library file, read once per device root.
#include <cmath>

#include "platform/device/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "platform/mediaplayer/MediaPlayer.h"

namespace medialibrary {
namespace {

struct Cache {
    Strong<NSArray> items;
    std::string readFrom;  // the host file the items came from
};

Cache& cache() {
    static auto* c = new Cache();  // the library outlives what is freed at exit
    return *c;
}

std::string hostFile() { return device::tryHostPath(kLibraryPath).value_or(""); }

// The folder of the library file, as a device path ending without a slash.
std::string libraryFolder() {
    std::string p = kLibraryPath;
    return p.substr(0, p.rfind('/'));
}

// One entry, or nothing (with the reason) when it is not a well-formed item.
MPMediaItem* readEntry(id entry, std::string& why) {
    auto* d = dynamic_cast<NSDictionary*>(entry);
    if (!d) {
        why = "not a dictionary";
        return nullptr;
    }
    auto* item = objc::autoreleased(new MPMediaItem());
    struct Text {
        const char* key;
        NSString** slot;
    };
    for (Text t : {Text{"title", &item->title}, Text{"artist", &item->artist}, Text{"album", &item->album}}) {
        id v = d->objectForKey(t.key);
        if (!v) continue;
        auto* s = dynamic_cast<NSString*>(v);
        if (!s) {
            why = std::string("\"") + t.key + "\" is not a string";
            return nullptr;
        }
        *t.slot = s;
        item->keep(s);
    }
    if (id v = d->objectForKey("duration")) {
        auto* n = dynamic_cast<NSNumber*>(v);
        if (!n || n->kind() == NSNumber::Kind::Bool || !std::isfinite(n->doubleValue()) ||
            n->doubleValue() < 0) {
            why = "\"duration\" is not a number of seconds";
            return nullptr;
        }
        item->duration = n->doubleValue();
    }
    if (id v = d->objectForKey("cloud")) {
        auto* n = dynamic_cast<NSNumber*>(v);
        if (!n || n->kind() != NSNumber::Kind::Bool) {
            why = "\"cloud\" is not a boolean";
            return nullptr;
        }
        item->cloud = n->boolValue();
    }
    if (id v = d->objectForKey("artwork")) {
        auto* s = dynamic_cast<NSString*>(v);
        if (!s || s->str().empty()) {
            why = "\"artwork\" is not a file path";
            return nullptr;
        }
        // Relative to the library file; an absolute path is a device path as it stands.
        std::string path = s->str()[0] == '/' ? s->str() : libraryFolder() + "/" + s->str();
        item->artwork = objc::autoreleased(new MPMediaItemArtwork(path));
        item->keep(item->artwork);
    }
    if (id v = d->objectForKey("file")) {
        auto* s = dynamic_cast<NSString*>(v);
        if (!s || s->str().empty()) {
            why = "\"file\" is not a file path";
            return nullptr;
        }
        // A scanned song stays where the person keeps it (an absolute host path); a file of
        // the device's own is relative to the library file.
        item->file = s->str()[0] == '/' ? s->str()
                                        : device::tryHostPath(libraryFolder() + "/" + s->str()).value_or("");
    }
    return item;
}

// The items of a parsed library file; empty (and said) when it has no "items" list.
NSArray* itemsOf(NSDictionary* root) {
    auto* items = NSMutableArray::array();
    auto* list = root ? dynamic_cast<NSArray*>(root->objectForKey("items")) : nullptr;
    if (!list) {
        NSLog("MediaPlayer: the music library %@ is not a property list with an \"items\" list; it is empty",
              NSSTR(kLibraryPath));
        return items;
    }
    unsigned long index = 0;
    for (id entry : *list) {
        std::string why;
        if (MPMediaItem* item = readEntry(entry, why))
            items->addObject(item);
        else
            NSLog("MediaPlayer: item %lu of the music library skipped: %@", index, NSString::with(why));
        ++index;
    }
    return items;
}

Strong<NSArray> load() {
    NSString* path = NSSTR(kLibraryPath);
    if (!device::tryHostPath(kLibraryPath)) {
        NSLog("MediaPlayer: the music library %@ leads outside the device root; it is not read", path);
        return NSArray::array();
    }
    if (!NSFileManager::defaultManager()->fileExistsAtPath(path)) return NSArray::array();
    // The parsed file goes with this pool; the items keep only the strings they use.
    objc::AutoreleasePool pool;
    Strong<NSArray> items = itemsOf(readLibraryFile());
    return items;
}

}  // namespace

NSDictionary* readLibraryFile() {
    auto host = device::tryHostPath(kLibraryPath);
    return host ? dynamic_cast<NSDictionary*>(plist::readHostFile(*host, plist::kLibraryLimits)) : nullptr;
}

NSArray* allItems() {
    Cache& c = cache();
    if (!c.items || c.readFrom != hostFile()) {
        c.readFrom = hostFile();
        c.items = load();
    }
    return c.items;
}

void useLibraryFile(NSDictionary* root) {
    cache().readFrom = hostFile();
    cache().items = itemsOf(root);
}

void reload() { cache().items = nullptr; }

}  // namespace medialibrary
