/*
 * Puts the player on the session bus so that desktop controls can see and steer it. A thread with
 * its own main loop answers method calls and property reads; what clients ask for is queued as
 * Requests, which lines() turns into script lines through scriptLine(). In the other direction
 * publish() stores the current song and volume, signals what changed, and leaves a copy that
 * property reads are answered from. Both sides meet in Impl under one lock, and signals are sent
 * after it is released.
 */
#include "device/audio/Mpris.h"

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

namespace audio {
namespace {

constexpr const char* kBusName = "org.mpris.MediaPlayer2.melodeck";
constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// The track counter is appended, giving for example ".../track/3" for the third song.
constexpr const char* kTrackPrefix = "/org/mpris/MediaPlayer2/melodeck/track/";

// The order of the two interfaces matters: start() registers them as interfaces[0] and
// interfaces[1]. GDBus also checks incoming calls against this description, so a method or
// property added to the handlers must be declared here too.
const char* const kIntrospection = R"(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" name="Offset" type="x"/></method>
    <method name="SetPosition">
      <arg direction="in" name="TrackId" type="o"/><arg direction="in" name="Position" type="x"/>
    </method>
    <method name="OpenUri"><arg direction="in" name="Uri" type="s"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)";

using clock = std::chrono::steady_clock;

// The states that count as playing; status(), scriptLine() and Impl::position() all rely on this
// one test.
bool runs(long state) { return state == 1 || state == 4 || state == 5; }

const char* status(const NowPlaying& n) {
    if (!n.hasItem || n.state == 0) return "Stopped";
    return runs(n.state) ? "Playing" : "Paused";
}

// D-Bus times here are whole microseconds: 215.5 s becomes 215500000. Rounding avoids losing one
// to a binary fraction just below the whole number.
gint64 micros(double seconds) { return gint64(std::llround(seconds * 1e6)); }

// At most three decimals, without trailing zeros: 12.5 gives "12.5" and 100 gives "100". The loop
// stops at the point, so the zeros of the whole part survive.
std::string number(double v) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

// Translates one request into a script line for the state in `now`, or "" when there is nothing to
// do; lines() drops the empty ones.
std::string scriptLine(const Request& r, const NowPlaying& now, const std::string& trackId) {
    using K = Request::Kind;
    const bool playing = now.hasItem && runs(now.state);
    switch (r.kind) {
        case K::Play:
            // With a song at hand it resumes; with none it starts from "play 0". Play while
            // already playing does nothing, unlike PlayPause below.
            return playing ? "" : now.hasItem ? "resume" : "play 0";
        case K::Pause:
            return playing ? "pause" : "";
        case K::PlayPause:
            return playing ? "pause" : now.hasItem ? "resume" : "play 0";
        case K::Stop:
            return now.hasItem ? "stop" : "";
        case K::Next:
            return now.hasItem ? "skip next" : "";
        case K::Previous:
            return now.hasItem ? "skip previous" : "";
        case K::Seek:
            // Past the end is the next track, as the interface asks.
            if (!now.hasItem) return "";
            // The offset is relative. At 100 s of a 120 s song, +30 reaches 130 and skips to the
            // next one, while -130 is held at "seek 0".
            if (now.elapsed + r.value >= now.duration) return "skip next";
            return "seek " + number(std::max(0.0, now.elapsed + r.value));
        case K::SetPosition:
            // The track id must be that of the current song, so that a client still showing the
            // previous one cannot move this one. A position outside the song is ignored, not
            // clamped.
            if (!now.hasItem || r.trackId != trackId || r.value < 0 || r.value > now.duration) return "";
            return "seek " + number(r.value);
        case K::Volume:
            return "volume " + number(std::clamp(r.value, 0.0, 1.0));
    }
    return "";
}

// Holds the bus objects, which ~Mpris() releases after the thread has ended, and the state both
// threads share.
struct Mpris::Impl {
    GDBusConnection* bus = nullptr;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusNodeInfo* node = nullptr;
    std::thread thread;
    guint owner = 0, rootId = 0, playerId = 0;

    // Shared between the bus's thread and the window's; held only to copy values.
    std::mutex lock;
    std::vector<Request> requests;
    NowPlaying now;
    double volume = 1;
    clock::time_point publishedAt = clock::now();
    unsigned track = 0;  // bumped at each new song: its object path

    // To be called under the lock, like position() and metadata(), because publish() changes the
    // counter.
    std::string trackId() const { return kTrackPrefix + std::to_string(track); }

    // Under the lock: the position now, moving on between two publications while playing.
    double position() const {
        double t = now.elapsed;
        // Published at 10 s, it reads 10.2 after 0.2 s but no more than 10.5 however late the next
        // publication is.
        if (now.hasItem && runs(now.state))
            t += std::min(0.5, std::chrono::duration<double>(clock::now() - publishedAt).count());
        // The inner max keeps the upper bound from falling below 0, which std::clamp does not
        // allow.
        return std::clamp(t, 0.0, std::max(0.0, now.duration));
    }

    // Builds the song's description from `now`, with the lock held by the caller. The result is a
    // floating reference, taken over by whatever it is handed to.
    GVariant* metadata() const {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
        if (!now.hasItem) {
            // Without a song the dictionary holds just this reserved path, which tells clients
            // that there is no current track.
            g_variant_builder_add(&b, "{sv}", "mpris:trackid",
                                  g_variant_new_object_path("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
            return g_variant_builder_end(&b);
        }
        g_variant_builder_add(&b, "{sv}", "mpris:trackid", g_variant_new_object_path(trackId().c_str()));
        g_variant_builder_add(&b, "{sv}", "mpris:length", g_variant_new_int64(micros(now.duration)));
        // Unknown texts are left out instead of being sent as empty strings.
        if (!now.title.empty())
            g_variant_builder_add(&b, "{sv}", "xesam:title", g_variant_new_string(now.title.c_str()));
        if (!now.album.empty())
            g_variant_builder_add(&b, "{sv}", "xesam:album", g_variant_new_string(now.album.c_str()));
        if (!now.artist.empty()) {
            // The field is a list of names, so the one artist string goes in as a list of one.
            const char* artists[] = {now.artist.c_str(), nullptr};
            g_variant_builder_add(&b, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
        }
        if (!now.artUrl.empty())
            g_variant_builder_add(&b, "{sv}", "mpris:artUrl", g_variant_new_string(now.artUrl.c_str()));
        return g_variant_builder_end(&b);
    }

    // Answers a property read on the bus's thread. The lock is taken once here for all branches;
    // the helpers it calls must not take it again, as the mutex is not recursive.
    GVariant* property(const std::string& name) {
        std::lock_guard<std::mutex> g(lock);
        if (name == "CanQuit" || name == "CanRaise" || name == "HasTrackList")
            return g_variant_new_boolean(false);
        if (name == "Identity") return g_variant_new_string("Melodeck");
        if (name == "SupportedUriSchemes" || name == "SupportedMimeTypes")
            return g_variant_new_strv(nullptr, 0);
        if (name == "PlaybackStatus") return g_variant_new_string(status(now));
        if (name == "Rate" || name == "MinimumRate" || name == "MaximumRate") return g_variant_new_double(1);
        if (name == "Metadata") return metadata();
        if (name == "Volume") return g_variant_new_double(volume);
        if (name == "Position") return g_variant_new_int64(micros(position()));
        // Constant even with no song; scriptLine() then decides whether a request leads to
        // anything.
        if (name == "CanGoNext" || name == "CanGoPrevious" || name == "CanPlay" || name == "CanPause" ||
            name == "CanSeek" || name == "CanControl")
            return g_variant_new_boolean(true);
        // An unknown name gives null, which get() turns into a D-Bus error.
        return nullptr;
    }

    // Only queues; nothing is carried out on the bus's thread, and the request waits for the next
    // lines().
    void ask(Request r) {
        std::lock_guard<std::mutex> g(lock);
        requests.push_back(std::move(r));
    }

    // Handles the method calls of both interfaces. It is static because GDBus takes plain function
    // pointers; `self` is the Impl given at registration.
    static void call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                     GVariant* args, GDBusMethodInvocation* invocation, gpointer self) {
        auto* d = static_cast<Impl*>(self);
        using K = Request::Kind;
        const std::string m = method;
        // The methods without arguments, which need only their kind.
        static const std::pair<const char*, K> plain[] = {
            {"Play", K::Play}, {"Pause", K::Pause}, {"PlayPause", K::PlayPause},
            {"Stop", K::Stop}, {"Next", K::Next},   {"Previous", K::Previous}};
        for (auto [name, kind] : plain)
            if (m == name) d->ask({kind});
        if (m == "Seek") {
            gint64 offset = 0;
            g_variant_get(args, "(x)", &offset);
            // The offset comes in microseconds and may be negative: -5000000 asks for 5 s back.
            d->ask({K::Seek, double(offset) / 1e6});
        } else if (m == "SetPosition") {
            const char* track = nullptr;
            gint64 at = 0;
            // The "&" borrows the path from `args`, so it is not freed here.
            g_variant_get(args, "(&ox)", &track, &at);
            d->ask({K::SetPosition, double(at) / 1e6, track ? track : ""});
        }
        // Each call gets an empty reply, even Raise, Quit and OpenUri, which do nothing here;
        // without one the client would wait until its timeout. The reply means the request was
        // received, not carried out.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    static GVariant* get(GDBusConnection*, const char*, const char*, const char*, const char* name,
                         GError** error, gpointer self) {
        GVariant* v = static_cast<Impl*>(self)->property(name);
        // GDBus requires the error to be set whenever a getter returns null.
        if (!v) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
        return v;
    }

    static gboolean set(GDBusConnection*, const char*, const char*, const char*, const char* name,
                        GVariant* value, GError**, gpointer self) {
        // The new volume is only asked for: reads give the old value until publish() brings the
        // changed one.
        if (std::string(name) == "Volume")
            static_cast<Impl*>(self)->ask({Request::Kind::Volume, g_variant_get_double(value)});
        return true;  // a rate other than 1 is ignored, as a player with one rate does
    }

    // Ends the builder and sends its contents to all listeners. The empty list at the end names
    // properties that changed without their value, of which there are none here.
    void emitChanged(GVariantBuilder* changed) {
        GVariant* args = g_variant_new("(s@a{sv}@as)", kPlayerInterface, g_variant_builder_end(changed),
                                       g_variant_new_strv(nullptr, 0));
        g_dbus_connection_emit_signal(bus, nullptr, kObjectPath, "org.freedesktop.DBus.Properties",
                                      "PropertiesChanged", args, nullptr);
    }
};

std::unique_ptr<Mpris> Mpris::start(std::string* why) {
    GError* err = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (!bus) {
        if (why) *why = err ? err->message : "no session bus";
        if (err) g_error_free(err);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    Impl* d = impl.get();
    d->bus = bus;
    d->node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    d->context = g_main_context_new();
    d->loop = g_main_loop_new(d->context, false);
    std::promise<void> ready;
    d->thread = std::thread([d, &ready] {
        // Calls and property reads are served on this thread's own context.
        g_main_context_push_thread_default(d->context);
        static const GDBusInterfaceVTable vtable = {&Impl::call, &Impl::get, &Impl::set, {}};
        // This has to follow the push above, as GDBus runs the handlers in the context that is the
        // thread's default at registration.
        d->rootId = g_dbus_connection_register_object(d->bus, kObjectPath, d->node->interfaces[0], &vtable, d,
                                                      nullptr, nullptr);
        d->playerId = g_dbus_connection_register_object(d->bus, kObjectPath, d->node->interfaces[1], &vtable,
                                                        d, nullptr, nullptr);
        // The name is asked for after both objects are registered, so a client that reacts to its
        // appearance finds them answering.
        d->owner = g_bus_own_name_on_connection(d->bus, kBusName, G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                                nullptr, nullptr, nullptr);
        ready.set_value();
        g_main_loop_run(d->loop);
        // Undone on the thread that set it up, while its context is still the default one.
        g_bus_unown_name(d->owner);
        g_dbus_connection_unregister_object(d->bus, d->rootId);
        g_dbus_connection_unregister_object(d->bus, d->playerId);
        g_main_context_pop_thread_default(d->context);
    });
    ready.get_future().wait();  // registered: a call that comes now finds the player
    return std::unique_ptr<Mpris>(new Mpris(std::move(impl)));
}

Mpris::Mpris(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Mpris::~Mpris() {
    // The loop is stopped and the thread joined before anything is released, since the thread uses
    // the connection and the context until its last line.
    g_main_loop_quit(impl_->loop);
    impl_->thread.join();
    // Pushes out what is still queued, such as the release of the name, before this reference to
    // the connection goes.
    g_dbus_connection_flush_sync(impl_->bus, nullptr, nullptr);
    g_main_loop_unref(impl_->loop);
    g_main_context_unref(impl_->context);
    g_dbus_node_info_unref(impl_->node);
    g_object_unref(impl_->bus);
}

std::vector<std::string> Mpris::lines() {
    std::vector<Request> asked;
    NowPlaying now;
    std::string track;
    {
        std::lock_guard<std::mutex> g(impl_->lock);
        // Requests and state are copied together and translated after the lock is released. The
        // whole batch is judged by this one snapshot, with the position brought up to this moment;
        // the effect of a line shows only after a later publish().
        asked.swap(impl_->requests);
        now = impl_->now;
        now.elapsed = impl_->position();
        track = impl_->trackId();
    }
    std::vector<std::string> out;
    for (const Request& r : asked)
        if (std::string line = scriptLine(r, now, track); !line.empty()) out.push_back(line);
    return out;
}

void Mpris::publish(const NowPlaying& now, double volume) {
    Impl& d = *impl_;
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    bool any = false, jumped = false;
    gint64 at = 0;
    {
        std::lock_guard<std::mutex> g(d.lock);
        const NowPlaying was = d.now;
        // Worked out before `now` is replaced, as it is where the old state says the song should
        // be. If that is 42.0 s, a published 42.3 is normal progress, while 60 is a jump and is
        // signalled.
        const double expected = d.position();
        const bool newSong = now.hasItem != was.hasItem || now.title != was.title ||
                             now.artist != was.artist || now.album != was.album;
        // Counted before metadata() is built, so that it carries the new track's path. A changed
        // duration or cover alone resends the metadata under the same path.
        if (newSong) ++d.track;
        d.now = now;
        d.publishedAt = clock::now();
        if (std::string(status(now)) != status(was)) {
            g_variant_builder_add(&changed, "{sv}", "PlaybackStatus", g_variant_new_string(status(now)));
            any = true;
        }
        if (newSong || now.duration != was.duration || now.artUrl != was.artUrl) {
            g_variant_builder_add(&changed, "{sv}", "Metadata", d.metadata());
            any = true;
        }
        if (volume != d.volume) {
            d.volume = volume;
            g_variant_builder_add(&changed, "{sv}", "Volume", g_variant_new_double(volume));
            any = true;
        }
        // Position is read, not signalled, unless it jumps (a seek).
        jumped = !newSong && now.hasItem && std::abs(now.elapsed - expected) > 0.5;
        at = micros(now.elapsed);
    }
    // A builder must be either ended, as emitChanged() does, or cleared, or its memory leaks.
    if (any)
        d.emitChanged(&changed);
    else
        g_variant_builder_clear(&changed);
    if (jumped)
        g_dbus_connection_emit_signal(d.bus, nullptr, kObjectPath, kPlayerInterface, "Seeked",
                                      g_variant_new("(x)", at), nullptr);
}

}  // namespace audio
