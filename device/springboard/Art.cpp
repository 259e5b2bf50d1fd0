#include "device/springboard/Art.h"

#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "platform/device/DeviceRoot.h"
#include "platform/device/TemporaryFile.h"
#include "platform/foundation/NSLog.h"

namespace springboard::art {
namespace {

constexpr double kPi = 3.14159265358979323846;

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void setRGB(cairo_t* cr, RGB c, double a = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

void centredText(cairo_t* cr, const std::string& text, double cx, double cy, double size, bool bold) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
    cairo_show_text(cr, text.c_str());
}

// The cover's figure, one of the built pictures (covers/*.svg): rings, a sun over stripes, a
// mountain line, or a grid of dots whose sizes take turns from the seed.
std::string figureName(int seed) {
    switch (seed % 4) {
        case 0:
            return "rings";
        case 1:
            return "sun";
        case 2:
            return "mountain";
        default:
            return "dots-" + std::to_string(seed % 3);
    }
}

struct Bytes {
    std::string_view rest;
};

cairo_status_t fromBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* b = static_cast<Bytes*>(closure);
    if (b->rest.size() < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, b->rest.data(), length);
    b->rest.remove_prefix(length);
    return CAIRO_STATUS_SUCCESS;
}

// Painted over the whole cover of `px` pixels, scaled only when it was built at another size.
void paintFigure(cairo_t* cr, const std::string& name, int px) {
    Bytes png{coverFigurePNG(name)};
    cairo_surface_t* figure = cairo_image_surface_create_from_png_stream(fromBytes, &png);
    const int side = cairo_image_surface_get_width(figure);
    if (cairo_surface_status(figure) == CAIRO_STATUS_SUCCESS && side > 0) {
        cairo_save(cr);
        cairo_identity_matrix(cr);
        if (side != px) cairo_scale(cr, double(px) / side, double(px) / side);
        cairo_set_source_surface(cr, figure, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_surface_destroy(figure);
}

// Written beside, then renamed, so that a reader never sees half a file: `write` fills the
// temporary file it is given.
bool replaceAtomically(const std::string& hostPath,
                       const std::function<bool(device::TemporaryFile&)>& write) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path(), ec);
    auto tmp = device::TemporaryFile::beside(hostPath);
    return tmp && write(*tmp) && tmp->commit();
}

cairo_status_t toTemporaryFile(void* closure, const unsigned char* data, unsigned int length) {
    auto* tmp = static_cast<device::TemporaryFile*>(closure);
    return tmp->write({reinterpret_cast<const char*>(data), length}) ? CAIRO_STATUS_SUCCESS
                                                                     : CAIRO_STATUS_WRITE_ERROR;
}

bool writePNG(cairo_surface_t* s, const std::string& hostPath) {
    return replaceAtomically(hostPath, [&](device::TemporaryFile& tmp) {
        return cairo_surface_write_to_png_stream(s, toTemporaryFile, &tmp) == CAIRO_STATUS_SUCCESS;
    });
}

// Bump when the drawing itself changes, so that no machine keeps old pictures.
constexpr const char* kArtVersion = "art-2";

// Why a folder of the cache is not ours alone; empty when it is.
std::string notPrivate(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) {
        bool link = lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        return link ? "it is a link" : std::string("it cannot be opened (") + std::strerror(errno) + ")";
    }
    bool ok = fstat(fd, &st) == 0;
    close(fd);
    if (!ok) return "it cannot be read";
    if (st.st_uid != geteuid()) return "it belongs to uid " + std::to_string(st.st_uid);
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return "others can write in it";
    return "";
}

// The user's own cache of drawn pictures ($XDG_CACHE_HOME, else ~/.cache), shared by the
// device roots of the user; "" when there is none.
std::string cacheBase() {
    if (const char* x = getenv("XDG_CACHE_HOME"); x && x[0] == '/') return x;
    if (const char* h = getenv("HOME"); h && h[0] == '/') return std::string(h) + "/.cache";
    return "";
}

// The cache's folder in it, made 0700, and used only while each of our folders is ours alone
// (a folder another user made or can write in could hand us links).
std::optional<std::string> makeCacheFolder(const std::string& base) {
    if (base.empty()) return std::nullopt;  // nowhere of our own: every picture is drawn in place
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    std::string folder = base;
    for (const char* part : {"melodeck", kArtVersion}) {
        folder += std::string("/") + part;
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
        if (std::string why = notPrivate(folder); !why.empty()) {
            NSLog("SpringBoard: the picture cache %s is not private (%s); pictures are drawn without it",
                  folder.c_str(), why.c_str());
            return std::nullopt;
        }
    }
    return folder;
}

const std::optional<std::string>& cacheFolder() {
    static std::map<std::string, std::optional<std::string>> made;  // judged once for each place
    const std::string base = cacheBase();
    auto it = made.find(base);
    if (it == made.end()) it = made.emplace(base, makeCacheFolder(base)).first;
    return it->second;
}

std::string safeName(const std::string& key) {
    // Readable where it can be, and a hash so that different keys never share a file.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
    std::string out;
    for (char c : key) out += (isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.') ? c : '_';
    if (out.size() > 80) out.resize(80);
    char hex[20];
    snprintf(hex, sizeof hex, "-%016llx", static_cast<unsigned long long>(h));
    return out + hex + ".png";
}

// A cached picture is used only when it decodes whole: the cache is shared by every device
// root of the machine, and one damaged file would otherwise damage each new one.
bool decodes(const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

// A copy, not a link: a device may change its pictures, the cache must not change.
bool copyAtomically(const std::string& from, const std::string& to) {
    auto bytes = device::readHostFile(from);
    return bytes && writeFile(to, {reinterpret_cast<const char*>(bytes->data()), bytes->size()});
}

}  // namespace

bool placeCached(const std::string& key, const std::string& hostPath,
                 const std::function<bool(const std::string&)>& draw) {
    if (!cacheFolder()) return draw(hostPath);
    std::string cached = *cacheFolder() + "/" + safeName(key);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(cached, ec)) || !decodes(cached))
        if (!draw(cached)) return draw(hostPath);  // no cache: draw in place
    return copyAtomically(cached, hostPath) || draw(hostPath);
}

bool writeFile(const std::string& hostPath, std::string_view bytes) {
    return replaceAtomically(hostPath, [&](device::TemporaryFile& tmp) { return tmp.write(bytes); });
}

std::shared_ptr<const ImagePixels> folderIcon(const std::vector<RGB>& contents, int px) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, px, px);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, px, px);
    roundedRect(cr, 0, 0, 1, 1, 0.225);
    cairo_set_source_rgba(cr, 0.85, 0.88, 0.92, 0.55);
    cairo_fill(cr);
    for (size_t i = 0; i < contents.size() && i < 9; ++i) {
        double x = 0.14 + (i % 3) * 0.25, y = 0.14 + (i / 3) * 0.25;
        roundedRect(cr, x, y, 0.2, 0.2, 0.045);
        setRGB(cr, contents[i]);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
    auto out = std::make_shared<ImagePixels>();
    out->width = px;
    out->height = px;
    out->stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    out->data.assign(data, data + size_t(out->stride) * px);
    cairo_surface_destroy(s);
    return out;
}

bool writeWallpaper(const std::string& hostPath, int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w * 0.3, h);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.16, 0.36, 0.62);
    cairo_pattern_add_color_stop_rgb(g, 0.55, 0.35, 0.27, 0.58);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.86, 0.45, 0.42);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    // Soft spots of light, placed by a fixed sequence so that every device looks the same.
    unsigned seed = 7;
    for (int i = 0; i < 9; ++i) {
        seed = seed * 1103515245u + 12345u;
        double x = (seed % 1000) / 1000.0 * w;
        seed = seed * 1103515245u + 12345u;
        double y = (seed % 1000) / 1000.0 * h;
        double r = (0.08 + (i % 4) * 0.05) * w;
        cairo_pattern_t* spot = cairo_pattern_create_radial(x, y, 0, x, y, r);
        cairo_pattern_add_color_stop_rgba(spot, 0, 1, 1, 1, 0.22);
        cairo_pattern_add_color_stop_rgba(spot, 1, 1, 1, 1, 0);
        cairo_set_source(cr, spot);
        cairo_arc(cr, x, y, r, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_pattern_destroy(spot);
    }
    cairo_destroy(cr);
    bool ok = writePNG(s, hostPath);
    cairo_surface_destroy(s);
    return ok;
}

bool writeCover(const std::string& hostPath, int px, RGB a, RGB b, int seed, const std::string& album,
                const std::string& artist) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, px, px);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, px, px);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 1, 1);
    cairo_pattern_add_color_stop_rgb(g, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(g, 1, b.r, b.g, b.b);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    paintFigure(cr, figureName(seed), px);
    cairo_set_source_rgb(cr, 1, 1, 1);
    centredText(cr, album, 0.5, 0.8, album.size() > 18 ? 0.055 : 0.075, true);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    centredText(cr, artist, 0.5, 0.9, 0.045, false);
    cairo_destroy(cr);
    bool ok = writePNG(s, hostPath);
    cairo_surface_destroy(s);
    return ok;
}

}  // namespace springboard::art
