/*
 * Links the simulated player to the desktop's session bus in both directions. Lines from the bus
 * reach the window through w.remote; the other way, a hook after the frames dumps the player,
 * turns the dump into a NowPlaying and publishes it. Both hooks share ownership of the bus, but
 * the run is captured by reference, so it must outlive them.
 */
#include "device/sim/Desktop.h"

#include <chrono>
#include <iostream>

#include "device/sim/Processes.h"
#include "platform/device/DeviceRoot.h"
#include "platform/mediaplayer/MediaPlayer.h"

namespace sim {
namespace {

// Yields a shared null when o is no object or lacks the key, so lookups need no checks of their
// own. Otherwise the reference points into o and is valid only as long as o is.
const Json& member(const Json& o, const char* key) {
    static const Json none;
    return o.is_object() && o.contains(key) ? o[key] : none;
}
std::string text(const Json& o, const char* key) {
    const Json& v = member(o, key);
    return v.is_string() ? v.get<std::string>() : "";
}
double number(const Json& o, const char* key, double otherwise = 0) {
    const Json& v = member(o, key);
    return v.is_number() ? v.get<double>() : otherwise;
}

// The cover of the library's song with these names, as a file URL ("" for none).
std::string artUrl(const audio::NowPlaying& n) {
    medialibrary::reload();  // the home screen may have scanned another library meanwhile
    NSArray* items = medialibrary::allItems();
    auto is = [](NSString* s, const std::string& t) { return (s ? s->str() : "") == t; };
    for (id i : *items) {
        auto* m = static_cast<MPMediaItem*>(i);
        if (!is(m->title, n.title) || !is(m->artist, n.artist) || !is(m->album, n.album) || !m->artwork)
            continue;
        // The first matching song with artwork decides: if its path has no host counterpart, the
        // answer is "" and later matches are not tried.
        auto path = device::tryHostPath(m->artwork->devicePath());
        if (!path) return "";
        MPMediaItem cover;
        cover.file = *path;
        auto* url = dynamic_cast<NSURL*>(cover.valueForProperty(MPMediaItemPropertyAssetURL));
        return url ? url->absoluteString()->str() : "";
    }
    return "";
}

}  // namespace

audio::NowPlaying nowPlayingOf(const Json& d) {
    audio::NowPlaying n;
    const Json& p = member(d, "player");
    const Json& np = member(d, "nowPlaying");
    n.state = long(number(p, "playbackState"));
    // A missing key and a null item look the same here, since member() answers null for both.
    n.hasItem = !member(p, "nowPlayingItem").is_null();
    n.title = text(np, "title");
    n.artist = text(np, "artist");
    n.album = text(np, "album");
    n.duration = number(np, "duration");
    n.elapsed = number(np, "elapsed");
    return n;
}

std::shared_ptr<audio::Mpris> attachDesktop(Processes& run, WindowOptions& w) {
    std::string why;
    std::shared_ptr<audio::Mpris> bus = audio::Mpris::start(&why);
    if (!bus) {
        std::cerr << "melodeck-sim: no session bus (" << why
                  << "): the desktop's media controls do not reach the player\n";
        return nullptr;
    }
    w.remote = [bus] { return bus->lines(); };
    // Ten times a second is soon enough for a desktop's widget, and keeps the home screen's
    // dumps off most frames.
    using clock = std::chrono::steady_clock;
    // Held by pointer because a lambda's captures are const in its body: the hook can still change
    // what they point to, and copies of it share one state.
    auto last = std::make_shared<clock::time_point>();
    auto lastSong = std::make_shared<audio::NowPlaying>();
    w.afterFrame = [bus, last, lastSong, &run] {
        if (!run.launched() || clock::now() - *last < std::chrono::milliseconds(100)) return;
        *last = clock::now();
        Json d = run.dump({"nowPlaying", "player"});
        audio::NowPlaying n = nowPlayingOf(d);
        // artUrl() reloads and searches the library, so it runs only when one of the three names
        // changes; otherwise the remembered URL is reused.
        if (n.title != lastSong->title || n.artist != lastSong->artist || n.album != lastSong->album) {
            *lastSong = n;
            lastSong->artUrl = n.hasItem ? artUrl(n) : "";
        }
        n.artUrl = lastSong->artUrl;
        bus->publish(n, number(member(d, "player"), "volume", 1));
    };
    return bus;
}

}  // namespace sim
