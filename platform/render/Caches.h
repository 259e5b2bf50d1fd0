#pragma once

// What the renderer keeps between frames.

#include <pango/pangocairo.h>

#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/render/Paint.h"
#include "platform/uikit/Text.h"
#include "platform/uikit/UIKit.h"

namespace render {

// Decoded images as cairo surfaces over their own pixels, while the pixels live: pictures
// come and go (artwork is drawn afresh at every refresh), so the cache holds them weakly
// and lets go of the dead ones after each frame.
class ImageCache {
public:
    cairo_surface_t* surfaceFor(const UIImage* image) {
        if (!image || !image->pixels() || image->pixels()->width <= 0 || image->pixels()->height <= 0)
            return nullptr;
        const auto& px = image->pixels();
        auto it = map_.find(px.get());
        if (it != map_.end()) {
            if (!it->second.ref.expired()) return it->second.surface;
            cairo_surface_destroy(it->second.surface);
            map_.erase(it);
        }
        auto* data = const_cast<uint8_t*>(px->data.data());
        // An opaque picture is copied rather than blended.
        cairo_format_t format = isOpaque(*px) ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
        cairo_surface_t* s =
            cairo_image_surface_create_for_data(data, format, px->width, px->height, px->stride);
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            return nullptr;
        }
        map_[px.get()] = {px, s};
        return s;
    }
    void purge() {
        for (auto it = map_.begin(); it != map_.end();) {
            if (it->second.ref.expired()) {
                cairo_surface_destroy(it->second.surface);
                it = map_.erase(it);
            } else {
                ++it;
            }
        }
    }
    void clear() {
        for (auto& [k, e] : map_) cairo_surface_destroy(e.surface);
        map_.clear();
    }
    ~ImageCache() { clear(); }

private:
    struct Entry {
        std::weak_ptr<const ImagePixels> ref;
        cairo_surface_t* surface;
    };
    std::unordered_map<const ImagePixels*, Entry> map_;
};

// Images at the device size they are drawn at, so that a picture that stays put is copied
// rather than filtered every frame. An entry is made the second time the same size is asked
// for, so that a picture whose size animates is not kept.
class ScaledCache {
public:
    ~ScaledCache() { clear(); }
    void clear() {
        for (auto& [k, e] : map_) cairo_surface_destroy(e.surface);
        map_.clear();
        asked_.clear();
        bytes_ = 0;
    }
    cairo_surface_t* find(const std::shared_ptr<const ImagePixels>& px, cairo_surface_t* source, int w,
                          int h) {
        Key key{px.get(), w, h};
        auto it = map_.find(key);
        if (it != map_.end()) {
            if (!it->second.ref.expired()) return it->second.surface;
            drop(it);
        }
        if (asked_.size() > 4096) asked_.clear();
        if (asked_.insert(key).second) return nullptr;  // the first time: draw it directly
        if (bytes_ > (size_t(96) << 20)) clear();
        cairo_surface_t* s = scaledCopy(source, px->width, px->height, w, h);
        map_[key] = {px, s};
        bytes_ += size_t(cairo_image_surface_get_stride(s)) * size_t(h);
        return s;
    }

private:
    struct Key {
        const ImagePixels* px;
        int w, h;
        bool operator==(const Key& o) const { return px == o.px && w == o.w && h == o.h; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<const void*>()(k.px) ^ (size_t(k.w) << 1) ^ (size_t(k.h) << 17);
        }
    };
    struct Entry {
        std::weak_ptr<const ImagePixels> ref;
        cairo_surface_t* surface;
    };
    using Map = std::unordered_map<Key, Entry, KeyHash>;
    Map::iterator drop(Map::iterator it) {
        bytes_ -= size_t(cairo_image_surface_get_stride(it->second.surface)) *
                  size_t(cairo_image_surface_get_height(it->second.surface));
        cairo_surface_destroy(it->second.surface);
        return map_.erase(it);
    }

public:
    void purge() {
        for (auto it = map_.begin(); it != map_.end();)
            it = it->second.ref.expired() ? drop(it) : std::next(it);
    }

private:
    Map map_;
    std::unordered_set<Key, KeyHash> asked_;
    size_t bytes_ = 0;
};

// Text layouts by their text and look: labels rarely change between frames. They are
// made as UIKit measures, so that what sizeToFit answers is what is drawn.
class TextCache {
public:
    ~TextCache() { clear(); }
    void clear() {
        for (auto& [k, l] : map_) g_object_unref(l);
        map_.clear();
    }
    struct Look {
        UIFont* font = nullptr;
        double width = -1;  // points; < 0: unbounded
        long lines = 1;     // 0: as many as it takes
        long alignment = 0;
        double height = -1;  // points a wrapping text may fill; < 0: unbounded
    };
    PangoLayout* layout(const std::string& text, const Look& look) {
        UIFont* font = look.font ? look.font : UIFont::systemFontOfSize(17);
        std::string key = text;
        key += '\x1f';
        key += font->pangoDescription();
        key += '\x1f' + std::to_string(std::lround(look.width * 64)) + ',' + std::to_string(look.lines) +
               ',' + std::to_string(look.alignment) + ',' + std::to_string(std::lround(look.height * 64));
        auto it = map_.find(key);
        if (it != map_.end()) return it->second;
        if (map_.size() > 2048) clear();
        PangoLayout* l = uikit::makeLayout(nullptr, text, {font, look.alignment, look.lines, look.width});
        fitHeight(l, look);
        map_[key] = l;
        return l;
    }

private:
    // Wrapped text shows the lines that fit its box, the last one cut short, as a label does.
    static void fitHeight(PangoLayout* l, const Look& look) {
        if (look.lines == 1 || look.height <= 0 || look.width < 0) return;
        int w, h;
        pango_layout_get_size(l, &w, &h);
        if (h <= look.height * PANGO_SCALE) return;
        pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
        pango_layout_set_height(l, int(look.height * PANGO_SCALE));
    }
    std::unordered_map<std::string, PangoLayout*> map_;
};

}  // namespace render
