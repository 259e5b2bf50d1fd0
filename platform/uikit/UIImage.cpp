/*
 * Turns PNG and JPEG files or ready pixels into images that share one immutable pixel buffer. A
 * file's bytes pass through a signature check, then a size check on the header alone, and only
 * then the decoder, so an oversized picture costs no pixel memory. The result is kept by host path
 * and handed to each image made from that file. Deriving an image with another rendering mode
 * shares the buffer, while resizing draws into a new one. Failures come back as null rather than
 * as an empty image.
 */
#include "platform/uikit/UIImage.h"
#include "platform/device/DeviceRoot.h"
#include "platform/foundation/FileIdentity.h"
#include "platform/uikit/Jpeg.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>

void UIImage::objcMethods(Class c) {
    objc::addMethod(c, "size", [](UIImage* self, SEL) { return self->size(); });
    objc::addMethod(c, "scale", [](UIImage* self, SEL) { return self->scale(); });
    objc::addMethod(c, "imageWithRenderingMode:", [](UIImage* self, SEL, long m) {
        return self->imageWithRenderingMode(m);
    });
    // A class message is looked up on the metaclass, so this one is added to object_getClass(c),
    // not to c as the instance methods are.
    objc::addMethod(object_getClass(c), "imageWithContentsOfFile:", [](NSObject*, SEL, NSString* p) {
        return UIImage::imageWithContentsOfFile(p);
    });
}

namespace {

bool isPNG(const std::vector<uint8_t>& b) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return b.size() >= 8 && std::memcmp(b.data(), sig, 8) == 0;
}

// Far above any cover or screen: past it a picture is refused before it is decoded, since a
// small file can stand for gigabytes of pixels.
constexpr uint32_t kMaxSide = 8192;

// The pixel size from the header chunk, which a PNG must begin with.
bool pngSize(const std::vector<uint8_t>& b, uint32_t& w, uint32_t& h) {
    // The signature takes bytes 0 to 7 and the chunk length 8 to 11, so the chunk name sits at 12,
    // the width at 16 and the height at 20. 24 bytes are therefore the least that can be read. The
    // signature itself is not tested here; callers have done that.
    if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return false;
    auto be32 = [&](size_t at) {
        return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
    };
    w = be32(16);
    h = be32(20);
    return true;
}

// Each picture is said once, though it is asked for again and again.
bool firstTold(const NSString* path) {
    // The set lives as long as the process and is shared by both messages below, so a path
    // reported as unreadable is not reported again as too large.
    static std::set<std::string> told;
    return told.insert(path->str()).second;
}

void tellUnreadable(const NSString* path) {
    if (firstTold(path)) NSLog("UIKit: %@ is no PNG or JPEG picture that can be read; no image", path);
}

// True means no image is to be made, and the reason has been logged unless the path was already
// told. Call it only on bytes that passed the PNG or JPEG test, since whatever is not JPEG is read
// as PNG.
bool sizeRefused(const NSString* path, const std::vector<uint8_t>& b) {
    uint32_t w = 0, h = 0;
    if (!(uikit::isJPEG(b) ? uikit::jpegSize(b, w, h) : pngSize(b, w, h))) {
        tellUnreadable(path);
        return true;
    }
    if (w <= kMaxSide && h <= kMaxSide) return false;
    if (firstTold(path))
        NSLog("UIKit: %@ is %u x %u pixels, past the %u a side that is decoded; no image", path, w, h,
              kMaxSide);
    return true;
}

// Cursor over bytes it does not own; the vector must outlive the cairo call that reads through it.
struct Reader {
    const std::vector<uint8_t>* bytes;
    size_t pos = 0;
};

// Cairo asks for exact lengths, so a request running past the end is an error, not a short read. A
// truncated file thus fails to decode.
cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<Reader*>(closure);
    if (r->pos + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->bytes->data() + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

// Copies the pixels out, so the caller still owns the surface and may destroy it afterwards. The
// flush comes first because cairo may hold drawing not yet written to the image memory.
std::shared_ptr<ImagePixels> fromSurface(cairo_surface_t* s) {
    cairo_surface_flush(s);
    auto px = std::make_shared<ImagePixels>();
    px->width = cairo_image_surface_get_width(s);
    px->height = cairo_image_surface_get_height(s);
    px->stride = cairo_image_surface_get_stride(s);
    const uint8_t* d = cairo_image_surface_get_data(s);
    px->data.assign(d, d + size_t(px->stride) * size_t(px->height));
    return px;
}

std::shared_ptr<const ImagePixels> decode(const std::vector<uint8_t>& bytes) {
    if (uikit::isJPEG(bytes)) return uikit::decodeJPEG(bytes);
    Reader r{&bytes};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readBytes, &r);
    // Cairo returns a surface object even on failure, so the status has to be asked, and the error
    // surface is released like any other.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // Every decoded picture is held as ARGB32 so that drawing has one format to deal with.
    cairo_surface_t* argb = s;
    if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
        argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(s),
                                          cairo_image_surface_get_height(s));
        cairo_t* cr = cairo_create(argb);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
    auto px = fromSurface(argb);
    cairo_surface_destroy(argb);
    return px;
}

// What a file decodes to, kept by the file's identity: a few files are asked for over and
// over (the panel's buttons, the empty cover, the artwork), and one stat tells whether each
// is still the file that was decoded.
std::shared_ptr<const ImagePixels> currentPixels(const NSString* devicePath, const std::string& hostPath) {
    static std::unordered_map<std::string, files::Reused<std::shared_ptr<const ImagePixels>>> kept;
    constexpr size_t kFiles = 32;
    // A new path arriving when 32 are kept empties the whole table instead of choosing one to
    // drop. Images already made hold their own reference to the pixels and are unaffected.
    if (kept.size() >= kFiles && !kept.count(hostPath)) kept.clear();
    auto make = [&](const std::vector<uint8_t>& bytes) -> std::shared_ptr<const ImagePixels> {
        if (!isPNG(bytes) && !uikit::isJPEG(bytes)) {
            tellUnreadable(devicePath);
            return nullptr;
        }
        if (sizeRefused(devicePath, bytes)) return nullptr;
        auto px = decode(bytes);
        if (!px) tellUnreadable(devicePath);
        return px;
    };
    return kept[hostPath].current(hostPath, make).value;
}

double scaleFromName(const std::string& name) {
    // The mark is matched anywhere in the name, and "@3x" wins if both occur.
    if (name.find("@3x") != std::string::npos) return 3;
    if (name.find("@2x") != std::string::npos) return 2;
    return 1;
}

}  // namespace

namespace uikit {

bool pictureSize(const std::vector<uint8_t>& bytes, uint32_t& width, uint32_t& height) {
    if (isJPEG(bytes)) return jpegSize(bytes, width, height);
    return isPNG(bytes) && pngSize(bytes, width, height);
}

bool pictureReadable(const std::vector<uint8_t>& bytes) {
    uint32_t w = 0, h = 0;
    // The size is tested before decoding, under the same limit as loading.
    if (!pictureSize(bytes, w, h) || w > kMaxSide || h > kMaxSide) return false;
    return isJPEG(bytes) ? jpegDecodes(bytes) : decode(bytes) != nullptr;
}

}  // namespace uikit

UIImage* UIImage::imageWithContentsOfFile(const NSString* devicePath) {
    if (!devicePath || devicePath->str().empty()) return nullptr;
    auto host = device::tryHostPath(devicePath->str());
    if (!host) return nullptr;
    auto px = currentPixels(devicePath, *host);
    if (!px) return nullptr;
    auto* img = objc::autoreleased(new UIImage());
    img->px_ = std::move(px);
    // The scale is read from the last path component only, so "@2x" in a directory name has no
    // effect.
    img->file_ = devicePath->lastPathComponent()->str();
    img->scale_ = scaleFromName(img->file_);
    return img;
}

UIImage* UIImage::imageWithPixels(std::shared_ptr<const ImagePixels> px, double scale) {
    if (!px) return nullptr;
    auto* img = objc::autoreleased(new UIImage());
    img->px_ = std::move(px);
    // size() divides by the scale, so zero, negative, infinite or NaN values become 1.
    img->scale_ = scale > 0 && std::isfinite(scale) ? scale : 1;
    return img;
}

UIImage* UIImage::imageWithRenderingMode(long mode) const {
    auto* img = objc::autoreleased(new UIImage());
    img->px_ = px_;
    img->scale_ = scale_;
    img->file_ = file_;
    img->mode_ = mode;
    return img;
}

UIImage* UIImage::resizedTo(CGSize size) const {
    // Written as negated comparisons so that NaN is refused too.
    if (!px_ || !(size.width > 0) || !(size.height > 0)) return nullptr;
    // Past cairo's largest image there is nothing to draw into.
    constexpr double kMaxSide = 32767;
    // The limit is in pixels: at scale 2, a width of 16384 points makes 32768 pixels and is
    // refused. It also keeps the conversion to int in range.
    if (size.width * scale_ > kMaxSide || size.height * scale_ > kMaxSide) return nullptr;
    // A tiny size still yields a pixel: 0.2 points at scale 2 is 0.4, which rounds to 0 and is
    // raised to 1.
    int w = std::max(1, int(std::lround(size.width * scale_))),
        h = std::max(1, int(std::lround(size.height * scale_)));
    // This surface borrows the shared pixels without copying. The const_cast is only for cairo's
    // signature, as the surface is used purely as a source.
    cairo_surface_t* src = cairo_image_surface_create_for_data(
        const_cast<uint8_t*>(px_->data.data()), CAIRO_FORMAT_ARGB32, px_->width, px_->height, px_->stride);
    cairo_surface_t* dst = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(dst);
    // Aspect fill: the image covers the whole size, centred, its overflow cut off.
    double k = std::max(double(w) / px_->width, double(h) / px_->height);
    // For 100 x 50 pixels into 60 x 60, k is max(0.6, 1.2) = 1.2. The drawn width is 120, so x
    // starts at -30 and 30 pixels are lost on each side. The translation must precede the scaling,
    // being in target pixels.
    cairo_translate(cr, (w - px_->width * k) / 2, (h - px_->height * k) / 2);
    cairo_scale(cr, k, k);
    cairo_set_source_surface(cr, src, 0, 0);
    // The filter belongs to the current source pattern, so it is set after the source.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    auto* img = objc::autoreleased(new UIImage());
    img->px_ = fromSurface(dst);
    img->scale_ = scale_;
    img->mode_ = mode_;
    img->file_ = file_;
    cairo_surface_destroy(dst);
    cairo_surface_destroy(src);
    return img;
}

CGSize UIImage::size() const {
    if (!px_) return {0, 0};
    // 88 pixels at scale 2 give 44 points.
    return {px_->width / scale_, px_->height / scale_};
}

std::string UIImage::description() const {
    char buf[160];
    CGSize s = size();
    // A long file name is cut to fit the buffer, which snprintf always terminates.
    snprintf(buf, sizeof buf, "<UIImage: %p; %s%s{%g, %g}>", static_cast<const void*>(this), file_.c_str(),
             file_.empty() ? "" : " ", s.width, s.height);
    return buf;
}
