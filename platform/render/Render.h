// The device's screen: draws every shown window's presentation tree, as the phone's
// compositor would, into a picture at the profile's pixel scale.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>

class UIView;

namespace render {

// One picture: premultiplied ARGB32 pixels (cairo's image format), `scale` pixels a point.
class Frame {
public:
    Frame() = default;
    Frame(int width, int height, double scale);  // transparent black
    explicit operator bool() const { return bool(surface_); }
    int width() const;
    int height() const;
    int stride() const;
    double scale() const { return scale_; }
    const uint8_t* data() const;
    cairo_surface_t* surface() const { return surface_.get(); }
    // 0xAARRGGBB, premultiplied; 0 outside the picture.
    uint32_t pixel(int x, int y) const;
    // The pixel under a point given in screen points.
    uint32_t pixelAtPoint(double x, double y) const { return pixel(int(x * scale_), int(y * scale_)); }
    // As a PNG file, through writePNG(surface, path) below; NO when it cannot be written.
    bool writePNG(const std::string& hostPath) const;

private:
    friend class Renderer;
    Frame(std::shared_ptr<cairo_surface_t> s, double scale) : surface_(std::move(s)), scale_(scale) {}
    std::shared_ptr<cairo_surface_t> surface_;
    double scale_ = 1;
};

// Draws the screen. Keeps caches between frames (decoded images, text layouts, and each
// blur view's blurred backdrop, recomputed only when what lies behind it changed).
class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    static Renderer& shared();

    // Every shown window by level, at the profile's size and scale, at run-loop time t
    // (the main run loop's now() when none is given).
    Frame renderScreen();
    Frame renderScreen(double t);
    // ... at another scale (device pixels a point): a window showing the screen smaller.
    Frame renderScreen(double t, double scale);
    // One view and its subviews alone, on transparency, at its own bounds.
    Frame renderView(UIView* view, double t, double scale);

    // How many times a blur view's backdrop was blurred afresh (for tests and benchmarks).
    uint64_t blurRecomputations() const;
    void clearCaches();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The shared renderer's picture of the screen now.
Frame renderScreen();
// Renders the screen now and writes it as a PNG file; NO when it cannot be written.
bool writePNG(const std::string& hostPath);
// A picture as a PNG file at a host path: written into a temporary file made new beside it
// (never through a link found there), renamed over the path once whole. NO, and nothing left
// behind, when it cannot be written.
bool writePNG(cairo_surface_t* surface, const std::string& hostPath);

}  // namespace render
