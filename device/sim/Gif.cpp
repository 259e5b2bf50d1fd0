/*
 * Collects shrunken RGB pictures in memory and encodes them into one looping GIF. Adding a frame
 * averages its pixels and either stores a new picture or lengthens the last one; writing then
 * dithers each picture, gives it a palette of its own and sends it through giflib into a temporary
 * file that is committed at the end. The first picture fixes the size of the whole animation.
 */
#include "device/sim/Gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/device/TemporaryFile.h"
#include "platform/render/Render.h"

namespace sim {

void GifRecorder::add(const render::Frame& f, double seconds) {
    if (!f) return;
    Picture p;
    // Integer division drops an incomplete block at the right and bottom edges: 641 pixels shrunk
    // by 2 give 320, and the last column is never read.
    p.w = f.width() / shrink_;
    p.h = f.height() / shrink_;
    if (p.w <= 0 || p.h <= 0) return;
    p.rgb.resize(size_t(p.w) * p.h * 3);
    const uint8_t* d = f.data();
    int stride = f.stride();
    int n = shrink_ * shrink_;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            unsigned r = 0, g = 0, b = 0;
            for (int dy = 0; dy < shrink_; ++dy) {
                // The stride counts bytes, so the row is found from the byte pointer before it is
                // read as 32-bit pixels.
                const uint32_t* row =
                    reinterpret_cast<const uint32_t*>(d + size_t(y * shrink_ + dy) * stride);
                for (int dx = 0; dx < shrink_; ++dx) {
                    uint32_t v = row[x * shrink_ + dx];  // opaque screen: premultiplied = plain
                    r += (v >> 16) & 0xff, g += (v >> 8) & 0xff, b += v & 0xff;
                }
            }
            // The block's mean, rounded down: with a shrink of 2, reds of 255, 255, 0 and 0 sum to
            // 510, and 510 / 4 gives 127.
            uint8_t* o = &p.rgb[(size_t(y) * p.w + x) * 3];
            o[0] = uint8_t(r / n), o[1] = uint8_t(g / n), o[2] = uint8_t(b / n);
        }
    // The comparison uses the shrunken pixels, so a change that the averaging swallows also counts
    // as no change.
    if (!frames_.empty() && frames_.back().w == p.w && frames_.back().h == p.h &&
        frames_.back().rgb == p.rgb) {
        frames_.back().seconds += seconds;
        return;
    }
    p.seconds = seconds;
    frames_.push_back(std::move(p));
}

bool GifRecorder::write(const std::string& path, std::string* error) const {
    auto failWith = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (frames_.empty()) return failWith("no frames were recorded");
    std::string why;
    auto file = device::TemporaryFile::beside(path, "", &why);
    if (!file) return failWith(why);
    // giflib takes a returned count other than n as a failed write, hence the 0. UserData is the
    // file pointer handed to EGifOpen.
    auto toFile = [](GifFileType* g, const GifByteType* bytes, int n) {
        auto* f = static_cast<device::TemporaryFile*>(g->UserData);
        return f->write({reinterpret_cast<const char*>(bytes), size_t(n)}) ? n : 0;
    };
    int err = 0;
    GifFileType* gif = EGifOpen(&*file, toFile, &err);
    if (!gif) return failWith(std::string("cannot write ") + path + ": " + GifErrorString(err));
    int w = frames_[0].w, h = frames_[0].h;
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, nullptr) == GIF_OK;
    // Loop for ever.
    if (ok) {
        unsigned char app[] = "NETSCAPE2.0";
        unsigned char loop[] = {1, 0, 0};
        ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
             EGifPutExtensionBlock(gif, 11, app) == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
             EGifPutExtensionTrailer(gif) == GIF_OK;
    }
    std::vector<GifByteType> r(size_t(w) * h), g(r.size()), b(r.size()), idx(r.size());
    for (const Picture& p : frames_) {
        if (!ok) break;
        // A picture of another size than the first is left out, and its time is not given to a
        // neighbour.
        if (p.w != w || p.h != h) continue;
        // An ordered dither spreads the palette's steps over soft gradients (the blur).
        static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                size_t i = size_t(y) * w + x;
                // The offset depends only on the pixel's position, so still areas keep the same
                // pattern from frame to frame. A value of 100 becomes 92 at (0,0) and 96 at (1,1);
                // the clamp keeps 3 - 8 at 0 instead of wrapping round.
                int d = bayer[y & 3][x & 3] - 8;  // -8 .. 7
                auto c = [d](uint8_t v) { return GifByteType(std::clamp(int(v) + d, 0, 255)); };
                r[i] = c(p.rgb[i * 3]), g[i] = c(p.rgb[i * 3 + 1]), b[i] = c(p.rgb[i * 3 + 2]);
            }
        int colours = 256;
        ColorMapObject* map = GifMakeMapObject(256, nullptr);
        // The quantizer fills both the palette and each pixel's index into it. The map stays owned
        // here, so it is freed on failure and again after the picture's lines are written.
        if (!map || GifQuantizeBuffer(unsigned(w), unsigned(h), &colours, r.data(), g.data(), b.data(),
                                      idx.data(), map->Colors) != GIF_OK) {
            if (map) GifFreeMapObject(map);
            ok = false;
            break;
        }
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        // GIF delays are hundredths of a second: 0.1 s gives 10, while 0.004 s rounds to 0 and is
        // raised to 2, because many viewers slow down delays below that.
        gcb.DelayTime = std::max(2, int(std::lround(p.seconds * 100)));
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        size_t len = EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, w, h, false, map) == GIF_OK;
        for (int y = 0; ok && y < h; ++y) ok = EGifPutLine(gif, &idx[size_t(y) * w], w) == GIF_OK;
        GifFreeMapObject(map);
    }
    // The error is read before closing, since EGifCloseFile frees gif. Closing also happens after
    // a failure, to release it.
    int writeErr = gif->Error, closeErr = 0;
    bool closed = EGifCloseFile(gif, &closeErr) == GIF_OK;
    if (!ok)
        return failWith("cannot write " + path + ": " +
                        (writeErr ? GifErrorString(writeErr) : "a frame could not be encoded"));
    if (!closed) return failWith("cannot write " + path + ": " + GifErrorString(closeErr));
    // The commit must follow the close, which writes the GIF's trailer.
    if (!file->commit()) return failWith("cannot write " + path + ": " + std::strerror(errno));
    return true;
}

}  // namespace sim
