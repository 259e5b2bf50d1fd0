/*
 * Packs the current screen into one string, a text header line followed by raw pixel rows, and
 * unpacks such a string into a new frame. The header carries the sender's stride, so the two ends
 * may pad their rows differently.
 */
#include "device/supervisor/Screens.h"

#include <cairo.h>

#include <cstdio>
#include <cstring>

#include "platform/foundation/NSRunLoop.h"

namespace hosts {

std::string screenMessage(double scale) {
    render::Renderer& r = render::Renderer::shared();
    render::Frame f = scale > 0 ? r.renderScreen(NSRunLoop::mainRunLoop()->now(), scale) : r.renderScreen();
    char head[96];
    // Seventeen significant digits bring the double back unchanged when the header is parsed.
    int n = snprintf(head, sizeof head, "%d %d %d %.17g\n", f.width(), f.height(), f.stride(), f.scale());
    std::string m(head, size_t(n));
    m.append(reinterpret_cast<const char*>(f.data()), size_t(f.stride()) * size_t(f.height()));
    return m;
}

render::Frame frameFromMessage(const std::string& m) {
    int w = 0, h = 0, stride = 0;
    double scale = 0;
    size_t eol = m.find('\n');
    // The body must fit the header exactly: stride 8 and height 2 need 16 bytes after the newline.
    if (eol == std::string::npos || sscanf(m.c_str(), "%d %d %d %lf", &w, &h, &stride, &scale) != 4 ||
        w <= 0 || h <= 0 || scale <= 0 || m.size() - eol - 1 != size_t(stride) * size_t(h))
        return {};
    render::Frame f(w, h, scale);
    cairo_surface_t* s = f.surface();
    cairo_surface_flush(s);
    unsigned char* to = cairo_image_surface_get_data(s);
    int toStride = cairo_image_surface_get_stride(s);
    const char* from = m.data() + eol + 1;
    // Rows are copied one by one, since the new surface may have another stride; the shorter one
    // bounds each copy.
    for (int y = 0; y < h; ++y)
        std::memcpy(to + size_t(y) * size_t(toStride), from + size_t(y) * size_t(stride),
                    size_t(std::min(stride, toStride)));
    cairo_surface_mark_dirty(s);
    return f;
}

}  // namespace hosts
