#include "device/audio/Decodable.h"

#include <gst/base/gsttypefindhelper.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <fstream>
#include <map>
#include <mutex>
#include <vector>

namespace audio {
namespace {

// Enough for every type finder of an audio format to see a few frames.
constexpr size_t kHead = 4096;

// The bytes at the start of the file's content, past any ID3v2 tags (their size is in their
// header; a cover can make them long).
std::vector<guint8> headOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<guint8> b(kHead);
    for (int tags = 0; in; ++tags) {
        in.read(reinterpret_cast<char*>(b.data()), 10);
        const bool id3 = in.gcount() == 10 && b[0] == 'I' && b[1] == 'D' && b[2] == '3' && tags < 4 &&
                         ((b[6] | b[7] | b[8] | b[9]) & 0x80) == 0;
        if (!id3) {
            in.clear();
            in.seekg(-std::streamoff(in.gcount()), std::ios::cur);
            break;
        }
        const std::streamoff size = (std::streamoff(b[6]) << 21) | (b[7] << 14) | (b[8] << 7) | b[9];
        in.seekg(size + ((b[5] & 0x10) ? 10 : 0), std::ios::cur);
    }
    in.read(reinterpret_cast<char*>(b.data()), std::streamsize(b.size()));
    b.resize(in ? b.size() : size_t(std::max<std::streamsize>(0, in.gcount())));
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

}  // namespace

std::optional<std::string> whyUndecodable(const std::string& path, const std::string& codec) {
    static const bool ready = [] {
        GError* err = nullptr;
        const bool ok = gst_init_check(nullptr, nullptr, &err);
        if (err) g_error_free(err);
        if (ok) gst_pb_utils_init();
        return ok;
    }();
    if (!ready) return std::nullopt;  // nothing to judge by: the player reports it at play time
    std::vector<guint8> head = headOf(path);
    if (head.empty()) return "no audio after its tags";
    // Any type found, however unsure, is what decodebin would go on with.
    GstCaps* content = gst_type_find_helper_for_data(nullptr, head.data(), head.size(), nullptr);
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
