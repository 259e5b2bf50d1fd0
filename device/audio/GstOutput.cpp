/*
 * Turns playback calls into queued requests for one audio thread that owns a playbin, and lets the
 * main thread read position, events and latencies back under a short lock. Each pass of that
 * thread's loop handles the queued requests, drains the pipeline's bus and then measures the
 * position. A load, seek or stop takes a new generation number on the main thread, and measures
 * are dropped until the audio thread has finished the request bearing that number, which keeps an
 * old position from overwriting a new target. The destructor queues Quit and joins the thread.
 */
#include "device/audio/GstOutput.h"

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace audio {
namespace {

using clock = std::chrono::steady_clock;

double since(clock::time_point t) { return std::chrono::duration<double>(clock::now() - t).count(); }

struct Request {
    enum class Kind { Load, Play, Pause, Stop, Seek, Volume, Quit } kind;
    std::string file = {};
    double value = 0;
    uint64_t generation = 0;  // of the position it makes void (a load, a seek, a stop)
    // Stamped where the request is built, on the caller's thread, so the latencies include the
    // time spent in the queue.
    clock::time_point at = clock::now();
};

// playbin's flags: audio only, with its own volume.
constexpr int kAudioFlags = 0x2 | 0x10;

// The first sink that opens: the desktop's audio server, else the sound card.
GstElement* deviceSink() {
    for (const char* name : {"pulsesink", "alsasink"}) {
        GstElement* sink = gst_element_factory_make(name, nullptr);
        if (!sink) continue;
        // Going to READY opens the device, so an element that exists but has no server or card
        // behind it is passed over here. It is closed again at once; playbin reopens it when it
        // plays.
        if (gst_element_set_state(sink, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS) {
            gst_element_set_state(sink, GST_STATE_NULL);
            return sink;
        }
        // GStreamer wants an element back in NULL before its last reference goes, even when the
        // change to READY failed.
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
    }
    return nullptr;
}

// A sink that plays nothing at the pace of the clock, so that time passes as with sound
// (unless it is to go as fast as the decoder).
GstElement* nullSink(bool paced) {
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (sink) g_object_set(sink, "sync", paced ? TRUE : FALSE, nullptr);
    return sink;
}

}  // namespace

struct GstOutput::Impl {
    GstOptions options;
    std::thread thread;

    // Shared with the audio thread; held only to copy values in or out.
    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<Request> requests;
    std::vector<Event> events;
    // The number travels in the Request to settlingGeneration and, once the pipeline has settled,
    // to doneGeneration; measure() writes only while doneGeneration equals it.
    uint64_t generation = 0;  // bumped by the main thread at each load, seek and stop
    double position = 0;      // seconds, as last measured for `generation`
    clock::time_point measuredAt = clock::now();
    bool running = false;  // the sound moves on (for what lies between two measures)
    double startLatency = -1, seekLatency = -1;
    bool nullChosen = false;

    // The audio thread's own.
    GstElement* playbin = nullptr;
    // Empty when nothing is loaded or after a stop; the handlers then leave the pipeline's state
    // alone.
    std::string file;
    bool wantPlaying = false, settled = true;
    std::atomic<bool> startPending{false};  // the streaming thread times the first buffer
    // Seconds still to be sought, negative for none; seek() clamps its target to 0 or more, so the
    // two cannot be confused.
    double pendingSeek = -1;
    uint64_t doneGeneration = 0, settlingGeneration = 0;
    // Kept as a bare tick count so that it fits an atomic; firstBuffer() turns it back into a time
    // point.
    std::atomic<clock::rep> playAsked{0};
    clock::time_point seekAsked;
    bool seekTimed = false;

    void post(Request r) {
        {
            std::lock_guard<std::mutex> g(lock);
            requests.push_back(std::move(r));
        }
        wake.notify_one();
    }

    // ---- the audio thread ---------------------------------------------------------------

    // The decoders' plug-ins, loaded while nobody waits, so that the first play is as quick
    // as the others.
    static void preload() {
        // A plug-in that is not installed gives null and is skipped. Dropping the reference does
        // not unload the others.
        for (const char* name :
             {"playback", "typefindfunctions", "audioparsers", "audioconvert", "audioresample", "volume",
              "coreelements", "wavparse", "flac", "ogg", "vorbis", "opus", "isomp4", "mpg123", "libav"})
            if (GstPlugin* p = gst_plugin_load_by_name(name)) gst_object_unref(p);
    }

    void run() {
        preload();
        GstElement* sink = options.nullSink ? nullptr : deviceSink();
        if (!sink) {
            // The options' `say` is called on this thread, not on the one that called create().
            sink = nullSink(!options.unpaced);
            if (!options.nullSink && options.say)
                options.say("no audio device answered: the music plays into a null sink");
            std::lock_guard<std::mutex> g(lock);
            nullChosen = true;
        }
        playbin = gst_element_factory_make("playbin", nullptr);
        g_object_set(playbin, "audio-sink", sink, "flags", kAudioFlags, nullptr);
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        // The sink stays in playbin across loads, so this one probe sees the buffers of each file.
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &Impl::firstBuffer, this, nullptr);
        gst_object_unref(pad);
        GstBus* bus = gst_element_get_bus(playbin);
        for (bool quit = false; !quit;) {
            std::deque<Request> todo;
            {
                std::unique_lock<std::mutex> g(lock);
                // A request ends the wait early; otherwise the bus and the position are looked at
                // about every 10 ms.
                wake.wait_for(g, std::chrono::milliseconds(10), [&] { return !requests.empty(); });
                // The requests are taken out in one go and handled without the lock. Stopping the
                // pipeline waits for its streaming thread, which may be in firstBuffer() wanting
                // that same lock, so holding it across handle() could deadlock.
                todo.swap(requests);
            }
            for (Request& r : todo) quit |= handle(r);
            while (GstMessage* m = gst_bus_pop(bus)) {
                message(m);
                gst_message_unref(m);
            }
            measure();
        }
        gst_element_set_state(playbin, GST_STATE_NULL);
        gst_object_unref(bus);
        gst_object_unref(playbin);
    }

    // Carries out one request on the audio thread; true only for Quit, which ends the loop after
    // the current pass.
    bool handle(const Request& r) {
        using K = Request::Kind;
        switch (r.kind) {
            case K::Load: {
                // The old file must be stopped before the new URI can take effect. Going to NULL
                // also flushes the pipeline's bus, so a leftover message of the old file does not
                // settle the new one.
                gst_element_set_state(playbin, GST_STATE_NULL);
                file = r.file;
                gchar* uri = gst_filename_to_uri(file.c_str(), nullptr);
                g_object_set(playbin, "uri", uri, nullptr);
                g_free(uri);
                // A seek handled before this load was meant for the previous file; one asked for
                // after it comes later in the queue.
                pendingSeek = -1;
                settle(r.generation);
                gst_element_set_state(playbin, wantPlaying ? GST_STATE_PLAYING : GST_STATE_PAUSED);
                break;
            }
            case K::Play:
                // Remembered even with no file, so that the next load starts playing at once
                // instead of waiting in PAUSED.
                wantPlaying = true;
                playAsked.store(r.at.time_since_epoch().count(), std::memory_order_relaxed);
                // Stored after playAsked and with release order: the streaming thread that sees
                // the flag also sees the matching time.
                startPending.store(true, std::memory_order_release);
                if (!file.empty()) gst_element_set_state(playbin, GST_STATE_PLAYING);
                break;
            case K::Pause:
                wantPlaying = false;
                if (!file.empty()) gst_element_set_state(playbin, GST_STATE_PAUSED);
                break;
            case K::Stop:
                wantPlaying = false;
                file.clear();
                gst_element_set_state(playbin, GST_STATE_NULL);
                // Nothing is left to settle after a stop, so its generation is done at once. With
                // no file measure() leaves the position alone, and it stays at the 0 that stop()
                // set.
                doneGeneration = r.generation;
                settled = true;
                break;
            case K::Seek:
                seekAsked = r.at;
                seekTimed = true;
                pendingSeek = r.value;
                settle(r.generation);
                if (file.empty()) break;
                trySeek();
                break;
            case K::Volume:
                g_object_set(playbin, "volume", r.value, nullptr);
                break;
            case K::Quit:
                return true;
        }
        return false;
    }

    // The position is void until the pipeline has settled after this request.
    void settle(uint64_t generation) {
        settled = false;
        settlingGeneration = generation;
    }

    // Sends the pending seek if the pipeline is ready for it, else leaves it for message() to send
    // at the next ASYNC_DONE.
    void trySeek() {
        GstState state = GST_STATE_NULL;
        // A timeout of 0 asks for the current state without waiting; during a load's preroll that
        // is still below PAUSED.
        gst_element_get_state(playbin, &state, nullptr, 0);
        if (state < GST_STATE_PAUSED) return;  // at the end of the preroll
        // The flush drops what is already buffered and makes the pipeline preroll again, which
        // brings the ASYNC_DONE that settles the seek. A target of 1.5 s is sent as 1500000000 ns.
        auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
        if (gst_element_seek_simple(playbin, GST_FORMAT_TIME, flags, gint64(pendingSeek * GST_SECOND)))
            pendingSeek = -1;
    }

    void message(GstMessage* m) {
        switch (GST_MESSAGE_TYPE(m)) {
            case GST_MESSAGE_ASYNC_DONE:
                // A load (generation 5) and a seek (6) queued together give two of these messages.
                // The first ends the load's preroll and only sends the seek; the second finds
                // nothing pending and marks 6 as done.
                if (pendingSeek >= 0) {
                    trySeek();
                    break;
                }
                if (!settled) {
                    settled = true;
                    doneGeneration = settlingGeneration;
                    if (seekTimed) {
                        seekTimed = false;
                        std::lock_guard<std::mutex> g(lock);
                        seekLatency = since(seekAsked);
                    }
                }
                break;
            case GST_MESSAGE_EOS:
                // The event names its file because the main thread may have asked for another by
                // the time it collects this.
                tell({Event::Kind::Ended, file, ""});
                break;
            case GST_MESSAGE_ERROR: {
                GError* err = nullptr;
                gst_message_parse_error(m, &err, nullptr);
                tell({Event::Kind::Failed, file, err ? err->message : "unknown error"});
                if (err) g_error_free(err);
                // wantPlaying is left as it was, so a load after a failure still starts by itself.
                gst_element_set_state(playbin, GST_STATE_NULL);
                break;
            }
            default:
                break;
        }
    }

    // Takes the lock itself, so it must not be called with the lock held.
    void tell(Event e) {
        std::lock_guard<std::mutex> g(lock);
        events.push_back(std::move(e));
    }

    void measure() {
        gint64 ns = 0;
        bool known = settled && !file.empty() && gst_element_query_position(playbin, GST_FORMAT_TIME, &ns);
        GstState state = GST_STATE_NULL;
        gst_element_get_state(playbin, &state, nullptr, 0);
        std::lock_guard<std::mutex> g(lock);
        // If the main thread has moved to generation 8 while 7 is the last one done, this measure
        // belongs to the old place and would make the position jump back for a moment.
        if (doneGeneration != generation) return;  // a newer request is on its way
        running = state == GST_STATE_PLAYING;
        if (known) {
            position = double(ns) / GST_SECOND;
            measuredAt = clock::now();
        }
    }

    // Runs on GStreamer's streaming thread for each buffer. The exchange lets just one buffer per
    // play request be timed; the others pass at the cost of one atomic operation.
    static GstPadProbeReturn firstBuffer(GstPad*, GstPadProbeInfo*, gpointer self) {
        auto* d = static_cast<Impl*>(self);
        if (d->startPending.exchange(false, std::memory_order_acquire)) {
            std::lock_guard<std::mutex> g(d->lock);
            d->startLatency =
                since(clock::time_point(clock::duration(d->playAsked.load(std::memory_order_relaxed))));
        }
        return GST_PAD_PROBE_OK;
    }
};

std::unique_ptr<GstOutput> GstOutput::create(const GstOptions& o, std::string* why) {
    GError* err = nullptr;
    if (!gst_init_check(nullptr, nullptr, &err)) {
        if (why) *why = err ? err->message : "GStreamer cannot start";
        if (err) g_error_free(err);
        return nullptr;
    }
    // Looked for here because the audio thread has no way to report a missing playbin to the
    // caller.
    GstElementFactory* playbin = gst_element_factory_find("playbin");
    if (!playbin) {
        if (why) *why = "GStreamer has no playbin (install gstreamer1.0-plugins-base)";
        return nullptr;
    }
    gst_object_unref(playbin);
    auto impl = std::make_unique<Impl>();
    impl->options = o;
    Impl* d = impl.get();
    // The options must be in place before the thread starts. The raw pointer stays good when the
    // unique_ptr is moved, since the Impl itself does not move.
    impl->thread = std::thread([d] { d->run(); });
    return std::unique_ptr<GstOutput>(new GstOutput(std::move(impl)));
}

GstOutput::GstOutput(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GstOutput::~GstOutput() {
    // Quit goes behind the requests already queued, and the join makes sure the thread is done
    // with the Impl before it is freed.
    impl_->post({Request::Kind::Quit});
    impl_->thread.join();
}

namespace {
// A request that makes the last measure void: the position shows `at` until the new one.
uint64_t voidPosition(GstOutput::Impl& d, double at) {
    std::lock_guard<std::mutex> g(d.lock);
    d.position = at;
    d.measuredAt = clock::now();
    // Keeps position() at the target instead of counting on from it while the pipeline is still
    // settling.
    d.running = false;
    return ++d.generation;
}
}  // namespace

void GstOutput::load(const std::string& hostPath) {
    uint64_t gen = voidPosition(*impl_, 0);
    impl_->post({Request::Kind::Load, hostPath, 0, gen});
}

void GstOutput::play() {
    {
        std::lock_guard<std::mutex> g(impl_->lock);
        // Cleared before the request is posted; afterwards it could wipe out the new measurement.
        impl_->startLatency = -1;
    }
    impl_->post({Request::Kind::Play});
}

void GstOutput::pause() {
    {
        // Paused shows at once where it stopped.
        std::lock_guard<std::mutex> g(impl_->lock);
        if (impl_->running) impl_->position += since(impl_->measuredAt);
        // Position and time of measure change together, else the stretch just added would be
        // counted twice.
        impl_->measuredAt = clock::now();
        impl_->running = false;
    }
    impl_->post({Request::Kind::Pause});
}

void GstOutput::stop() {
    uint64_t gen = voidPosition(*impl_, 0);
    impl_->post({Request::Kind::Stop, "", 0, gen});
}

void GstOutput::seek(double seconds) {
    seconds = std::max(0.0, seconds);
    uint64_t gen = voidPosition(*impl_, seconds);
    {
        std::lock_guard<std::mutex> g(impl_->lock);
        impl_->seekLatency = -1;
    }
    impl_->post({Request::Kind::Seek, "", seconds, gen});
}

void GstOutput::setVolume(double level) {
    impl_->post({Request::Kind::Volume, "", std::clamp(level, 0.0, 1.0)});
}

double GstOutput::position() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    // Between two measures the sound moves on; a measure that is late is not run past by
    // more than a few of its periods.
    double t = impl_->position;
    // A measure of 2.00 s taken 12 ms ago reads as 2.012; one taken 300 ms ago reads as 2.05, not
    // 2.30.
    if (impl_->running) t += std::min(0.05, since(impl_->measuredAt));
    return t;
}

std::vector<mediaplayer::AudioOutput::Event> GstOutput::events() {
    std::lock_guard<std::mutex> g(impl_->lock);
    // Swapping empties the list, so an event is handed out once, in the order it happened.
    std::vector<Event> out;
    out.swap(impl_->events);
    return out;
}

double GstOutput::startLatency() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->startLatency;
}

double GstOutput::seekLatency() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->seekLatency;
}

// False also while the audio thread is still choosing its sink.
bool GstOutput::intoNullSink() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->nullChosen;
}

}  // namespace audio
