// The device's music library file, read once per device root.
#include <plist/plist.h>

#include <malloc.h>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "platform/device/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "platform/mediaplayer/MediaPlayer.h"

namespace medialibrary {
namespace {

struct Cache {
    Strong<NSArray> items;
    std::string readFrom;  // the host file the items came from
};

constexpr int kQuickBinBytes = 64 * sizeof(size_t) / 4;  // the allocator's own default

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

// A string's text as the property list holds it (to its first NUL); nothing for another kind.
std::optional<std::string_view> textOf(plist_t n) {
    if (plist_get_node_type(n) != PLIST_STRING) return std::nullopt;
    uint64_t length = 0;
    const char* s = plist_get_string_ptr(n, &length);
    return s ? std::string_view(s, strnlen(s, length)) : std::string_view();
}

// The values many songs share (an artist, an album, a cover) made once each, so that a large
// library holds one object per artist rather than one per song.
class Shared {
public:
    NSString* text(std::string_view s) {
        auto it = texts_.find(s);
        if (it != texts_.end()) return it->second;
        Strong<NSString> made = objc::adopt(new NSString(std::string(s)));
        return texts_.emplace(made->str(), made).first->second;
    }
    MPMediaItemArtwork* artwork(const std::string& devicePath) {
        Strong<MPMediaItemArtwork>& a = artwork_[devicePath];
        if (!a) a = objc::adopt(new MPMediaItemArtwork(devicePath));
        return a;
    }

private:
    std::unordered_map<std::string_view, Strong<NSString>> texts_;  // keyed by the strings' own text
    std::unordered_map<std::string, Strong<MPMediaItemArtwork>> artwork_;
};

// What one library file holds, as it is read.
struct Reading {
    Shared shared;
    std::set<std::string> relativeArtwork;
};

// The values of an entry's keys, found in one walk of its dictionary (the last of a key
// repeated, as a dictionary made of it would keep).
struct Fields {
    plist_t title, artist, album, duration, cloud, artwork, file;
};

Fields fieldsOf(plist_t entry) {
    static constexpr struct {
        const char* key;
        plist_t Fields::*slot;
    } kKeys[] = {{"title", &Fields::title},       {"artist", &Fields::artist}, {"album", &Fields::album},
                 {"duration", &Fields::duration}, {"cloud", &Fields::cloud},   {"artwork", &Fields::artwork},
                 {"file", &Fields::file}};
    Fields f{};
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(entry, &it);
    for (plist_t v = nullptr;;) {
        plist_dict_next_item(entry, it, nullptr, &v);
        if (!v) break;
        plist_t key = plist_dict_item_get_key(v);
        for (const auto& k : kKeys)
            if (plist_key_val_compare(key, k.key) == 0) {
                f.*k.slot = v;
                break;
            }
    }
    free(it);
    return f;
}

// One entry, or nothing (with the reason) when it is not a well-formed item.
Strong<MPMediaItem> readEntry(plist_t entry, Reading& r, std::string& why) {
    if (plist_get_node_type(entry) != PLIST_DICT) {
        why = "not a dictionary";
        return nullptr;
    }
    const Fields f = fieldsOf(entry);
    Strong<MPMediaItem> item = objc::adopt(new MPMediaItem());
    struct Text {
        const char* key;
        plist_t v;
        Strong<NSString> MPMediaItem::*slot;
        bool shared;  // a title is nearly always a song's own
    };
    for (Text t : {Text{"title", f.title, &MPMediaItem::title, false},
                   Text{"artist", f.artist, &MPMediaItem::artist, true},
                   Text{"album", f.album, &MPMediaItem::album, true}}) {
        plist_t v = t.v;
        if (!v) continue;
        auto s = textOf(v);
        if (!s) {
            why = std::string("\"") + t.key + "\" is not a string";
            return nullptr;
        }
        if (t.shared)
            (*item).*t.slot = r.shared.text(*s);
        else
            (*item).*t.slot = objc::adopt(new NSString(std::string(*s)));
    }
    if (plist_t v = f.duration) {
        const plist_type type = plist_get_node_type(v);
        double seconds = NAN;
        if (type == PLIST_REAL) {
            plist_get_real_val(v, &seconds);
        } else if (type == PLIST_UINT) {
            uint64_t u = 0;
            plist_get_uint_val(v, &u);
            seconds = double(static_cast<long long>(u));  // the file's integers are signed
        }
        if (!std::isfinite(seconds) || seconds < 0) {
            why = "\"duration\" is not a number of seconds";
            return nullptr;
        }
        item->duration = seconds;
    }
    if (plist_t v = f.cloud) {
        if (plist_get_node_type(v) != PLIST_BOOLEAN) {
            why = "\"cloud\" is not a boolean";
            return nullptr;
        }
        uint8_t b = 0;
        plist_get_bool_val(v, &b);
        item->cloud = b != 0;
    }
    if (plist_t v = f.artwork) {
        auto s = textOf(v);
        if (!s || s->empty()) {
            why = "\"artwork\" is not a file path";
            return nullptr;
        }
        // Relative to the library file; an absolute path is a device path as it stands.
        if ((*s)[0] == '/') {
            item->artwork = r.shared.artwork(std::string(*s));
        } else {
            r.relativeArtwork.emplace(*s);
            item->artwork = r.shared.artwork(libraryFolder() + "/" + std::string(*s));
        }
    }
    if (plist_t v = f.file) {
        auto s = textOf(v);
        if (!s || s->empty()) {
            why = "\"file\" is not a file path";
            return nullptr;
        }
        // A scanned song stays where the person keeps it (an absolute host path); a file of
        // the device's own is relative to the library file.
        item->file = (*s)[0] == '/'
                         ? std::string(*s)
                         : device::tryHostPath(libraryFolder() + "/" + std::string(*s)).value_or("");
    }
    return item;
}

// The items of a parsed library file, straight from the parser's tree; nothing when it has no
// "items" list.
std::optional<File> itemsOf(plist_t root) {
    plist_t list =
        root && plist_get_node_type(root) == PLIST_DICT ? plist_dict_get_item(root, "items") : nullptr;
    if (!list || plist_get_node_type(list) != PLIST_ARRAY) return std::nullopt;
    Reading r;
    Strong<NSMutableArray> items = objc::adopt(new NSMutableArray());
    plist_array_iter it = nullptr;
    plist_array_new_iter(list, &it);
    unsigned long index = 0;
    for (plist_t entry = nullptr;; ++index) {
        plist_array_next_item(list, it, &entry);
        if (!entry) break;
        std::string why;
        if (Strong<MPMediaItem> item = readEntry(entry, r, why))
            items->addObject(item);
        else
            NSLog("MediaPlayer: item %lu of the music library skipped: %@", index, NSString::with(why));
    }
    free(it);
    return File{items, {r.relativeArtwork.begin(), r.relativeArtwork.end()}};
}

Strong<NSArray> load() {
    NSString* path = NSSTR(kLibraryPath);
    if (!device::tryHostPath(kLibraryPath)) {
        NSLog("MediaPlayer: the music library %@ leads outside the device root; it is not read", path);
        return NSArray::array();
    }
    if (!NSFileManager::defaultManager()->fileExistsAtPath(path)) return NSArray::array();
    objc::AutoreleasePool pool;
    if (std::optional<File> f = readLibraryFile()) return f->items;
    NSLog("MediaPlayer: the music library %@ is not a property list with an \"items\" list; it is empty",
          path);
    return NSArray::array();
}

}  // namespace

std::optional<File> readLibraryFile() {
    auto host = device::tryHostPath(kLibraryPath);
    if (!host) return std::nullopt;
    plist::Tree tree = plist::readHostTree(*host, plist::kLibraryLimits);
    std::optional<File> file = itemsOf(static_cast<plist_t>(tree.get()));
    // Taking a large library's tree apart costs a fifth of its parse: it is done aside, so
    // that the home screen goes on launching meanwhile. Nothing else uses the tree. Its
    // millions of small blocks are merged as they are freed rather than kept in the quick
    // bins meanwhile: merging those at the main thread's next large allocation held it up
    // for a second.
    mallopt(M_MXFAST, 0);
    std::thread([t = std::move(tree)]() mutable {
        t.reset();
        mallopt(M_MXFAST, kQuickBinBytes);
    }).detach();
    return file;
}

NSArray* allItems() {
    Cache& c = cache();
    if (!c.items || c.readFrom != hostFile()) {
        c.readFrom = hostFile();
        c.items = load();
    }
    return c.items;
}

void useItems(NSArray* items) {
    cache().readFrom = hostFile();
    cache().items = items;
}

void reload() { cache().items = nullptr; }

}  // namespace medialibrary
