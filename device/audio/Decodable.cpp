#include "device/audio/Decodable.h"

#include <fcntl.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace audio {
namespace {

// Enough for every type finder of an audio format to see a few frames.
constexpr size_t kHead = 4096;

// The bytes at the start of the file's content, past any ID3v2 tags (their size is in their
// header; a cover can make them long).
std::vector<guint8> headOf(int fd) {
    std::vector<guint8> b(kHead);
    off_t at = 0;
    for (int tags = 0; tags < 4; ++tags) {
        if (pread(fd, b.data(), 10, at) != 10 || b[0] != 'I' || b[1] != 'D' || b[2] != '3' ||
            ((b[6] | b[7] | b[8] | b[9]) & 0x80) != 0)
            break;
        const off_t size = (off_t(b[6]) << 21) | (b[7] << 14) | (b[8] << 7) | b[9];
        at += 10 + size + ((b[5] & 0x10) ? 10 : 0);
    }
    size_t have = 0;
    while (have < b.size()) {
        const ssize_t n = pread(fd, b.data() + have, b.size() - have, at + off_t(have));
        if (n <= 0) break;
        have += size_t(n);
    }
    b.resize(have);
    return b;
}

// Caps without the fields a parser sets on its way to the decoder.
GstCaps* unparsed(const GstCaps* caps) {
    GstCaps* c = gst_caps_copy(caps);
    for (guint i = 0; i < gst_caps_get_size(c); ++i)
        gst_structure_remove_fields(gst_caps_get_structure(c, i), "parsed", "framed", nullptr);
    return c;
}

// Whether an installed element of `type` (at a rank decodebin would pick) takes `caps`.
bool someElementTakes(GstElementFactoryListType type, const GstCaps* caps) {
    GList* all = gst_element_factory_list_get_elements(type, GST_RANK_MARGINAL);
    GstCaps* c = unparsed(caps);
    GList* takers = gst_element_factory_list_filter(all, c, GST_PAD_SINK, FALSE);
    const bool any = takers != nullptr;
    gst_plugin_feature_list_free(takers);
    gst_plugin_feature_list_free(all);
    gst_caps_unref(c);
    return any;
}

constexpr GstElementFactoryListType kAudioDecoder =
    GST_ELEMENT_FACTORY_TYPE_DECODER | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO;

std::string describe(const GstCaps* caps) {
    gchar* d = gst_pb_utils_get_codec_description(caps);
    std::string s = d ? d : "";
    g_free(d);
    if (s.empty()) {
        gchar* c = gst_caps_to_string(caps);
        s = c;
        g_free(c);
    }
    return s;
}

// The registry's answer for one pair of content and codec caps; asked once per pair.
std::optional<std::string> verdict(const GstCaps* content, const std::string& codec) {
    if (someElementTakes(kAudioDecoder, content)) return std::nullopt;
    if (!someElementTakes(GST_ELEMENT_FACTORY_TYPE_DEMUXER, content))
        return "no installed GStreamer plug-in decodes " + describe(content) + " as audio";
    if (codec.empty()) return std::nullopt;
    GstCaps* inner = gst_caps_from_string(codec.c_str());
    std::optional<std::string> why;
    if (inner && !someElementTakes(kAudioDecoder, inner))
        why = "no installed GStreamer plug-in decodes " + describe(inner) + " (in " + describe(content) + ")";
    if (inner) gst_caps_unref(inner);
    return why;
}

// The bytes handed to the type finders, as GStreamer's helper for data hands them: no
// peeking before the start or past the end, the best guess kept (the first of equals).
struct Seen {
    const std::vector<guint8>& bytes;
    guint best = GST_TYPE_FIND_NONE;
    GstCaps* caps = nullptr;
};

const guint8* peek(gpointer data, gint64 offset, guint size) {
    const auto* seen = static_cast<Seen*>(data);
    if (size == 0 || offset < 0 || uint64_t(offset) + size > seen->bytes.size()) return nullptr;
    return seen->bytes.data() + offset;
}

void suggest(gpointer data, guint probability, GstCaps* caps) {
    auto* seen = static_cast<Seen*>(data);
    if (probability <= seen->best) return;
    gst_caps_replace(&seen->caps, caps);
    seen->best = probability;
}

guint64 lengthOf(gpointer data) { return static_cast<Seen*>(data)->bytes.size(); }

// The type finders by rank, listed once (a listing locks the registry and walks all of it).
// Each is called through the feature its plugin made when it loaded: a listed one of a
// plugin not loaded when the list was made stays unloaded, and would be loaded again, under
// the registry's lock, at every call.
class Finders {
public:
    Finders() : listed_(gst_type_find_factory_get_list()), loaded_(g_list_length(listed_)) {}

    template <class Each>
    void forEach(Each&& each) const {
        size_t i = 0;
        for (GList* f = listed_; f; f = f->next, ++i)
            if (auto* found = loaded(i, GST_PLUGIN_FEATURE(f->data));
                found && !each(GST_TYPE_FIND_FACTORY(found)))
                return;
    }

private:
    GstPluginFeature* loaded(size_t i, GstPluginFeature* listed) const {
        GstPluginFeature* have = loaded_[i].load(std::memory_order_acquire);
        if (have) return have;
        GstPluginFeature* made = gst_plugin_feature_load(listed);
        if (!made || loaded_[i].compare_exchange_strong(have, made)) return made;
        gst_object_unref(made);  // another thread's is in place
        return have;
    }

    GList* listed_;
    mutable std::vector<std::atomic<GstPluginFeature*>> loaded_;
};

GstCaps* typeOf(const std::vector<guint8>& bytes) {
    static const Finders finders;
    Seen seen{bytes};
    GstTypeFind find{};
    find.peek = peek;
    find.suggest = suggest;
    find.data = &seen;
    find.get_length = lengthOf;
    finders.forEach([&](GstTypeFindFactory* f) {
        gst_type_find_factory_call_function(f, &find);
        return seen.best < GST_TYPE_FIND_MAXIMUM;
    });
    return seen.caps;
}

bool started() {
    static const bool ready = [] {
        GError* err = nullptr;
        const bool ok = gst_init_check(nullptr, nullptr, &err);
        if (err) g_error_free(err);
        if (ok) gst_pb_utils_init();
        return ok;
    }();
    return ready;
}

}  // namespace

std::string contentTypeOf(const std::vector<uint8_t>& head) {
    if (!started()) return "";
    GstCaps* caps = typeOf(head);
    if (!caps) return "";
    gchar* text = gst_caps_to_string(caps);
    std::string s = text;
    g_free(text);
    gst_caps_unref(caps);
    return s;
}

std::optional<std::string> whyUndecodable(const std::string& path, const std::string& codec) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::optional<std::string> why = whyUndecodable(fd, codec);
    if (fd >= 0) close(fd);
    return why;
}

std::optional<std::string> whyUndecodable(int fd, const std::string& codec) {
    if (!started()) return std::nullopt;  // nothing to judge by: the player reports it at play time
    std::vector<guint8> head = headOf(fd);
    if (head.empty()) return "no audio after its tags";
    // Any type found, however unsure, is what decodebin would go on with.
    GstCaps* content = typeOf(head);
    if (!content) return "GStreamer does not recognise what it holds";
    gchar* key = gst_caps_to_string(content);
    const std::string pair = std::string(key) + "|" + codec;
    g_free(key);

    static std::mutex lock;
    static std::map<std::string, std::optional<std::string>> known;
    std::optional<std::string> why;
    {
        std::lock_guard<std::mutex> hold(lock);
        auto it = known.find(pair);
        why = it != known.end() ? it->second : (known[pair] = verdict(content, codec));
    }
    gst_caps_unref(content);
    return why;
}

}  // namespace audio
