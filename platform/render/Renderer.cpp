/*
 * Turns the shown windows, or a single view, into a cairo picture. Both render methods follow one
 * path: make a Frame, let begin() point the drawing state at its surface, set or clear the
 * occluder, run drawView, then end() and purge(). The Impl carries that state from step to step,
 * so each picture has to be finished before the next starts. Screen pictures also reuse the last
 * surface once its holders have let go, which is why the screen path decides whether old pixels
 * need painting over.
 */
#include <cmath>

#include "platform/device/DeviceProfile.h"
#include "platform/render/RendererImpl.h"

namespace render {

// ---- Frame ------------------------------------------------------------------

Frame::Frame(int width, int height, double scale)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1)),
               cairo_surface_destroy),
      scale_(scale) {}

// A Frame made by default holds no surface: its sizes are 0 and data() is null.
int Frame::width() const { return surface_ ? cairo_image_surface_get_width(surface_.get()) : 0; }
int Frame::height() const { return surface_ ? cairo_image_surface_get_height(surface_.get()) : 0; }
int Frame::stride() const { return surface_ ? cairo_image_surface_get_stride(surface_.get()) : 0; }
const uint8_t* Frame::data() const {
    if (!surface_) return nullptr;
    // Cairo may still hold drawing back; the flush brings it into memory before the bytes are
    // read.
    cairo_surface_flush(surface_.get());
    return cairo_image_surface_get_data(surface_.get());
}

uint32_t Frame::pixel(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= width() || y >= height()) return 0;
    // The stride counts bytes, so the row offset is added before the cast; x then steps whole
    // 4-byte pixels.
    return reinterpret_cast<const uint32_t*>(data() + size_t(y) * stride())[x];
}

bool Frame::writePNG(const std::string& hostPath) const {
    return surface_ && cairo_surface_write_to_png(surface_.get(), hostPath.c_str()) == CAIRO_STATUS_SUCCESS;
}

// ---- the renderer -------------------------------------------------------------

void Renderer::Impl::clearBlurs() {
    // The map holds bare surface pointers, so each is destroyed before clear() drops the entries.
    // An entry with no picture yet has nothing to free.
    for (auto& [v, e] : blurs)
        if (e.blurred) cairo_surface_destroy(e.blurred);
    blurs.clear();
}

void Renderer::Impl::begin(cairo_surface_t* target, double s, double time) {
    base = target;
    width = cairo_image_surface_get_width(target);
    height = cairo_image_surface_get_height(target);
    scale = s;
    t = time;
    cr = cairo_create(target);
    // From here on user space is in points: at scale 2, a 10-point line covers 20 pixels.
    cairo_scale(cr, s, s);
    groups.clear();
}

void Renderer::Impl::end() {
    cairo_destroy(cr);
    cr = nullptr;
    cairo_surface_flush(base);
}

void Renderer::Impl::purge() {
    images.purge();
    scaledImages.purge();
}

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is a complete type, because the unique_ptr needs that to delete it.
Renderer::~Renderer() = default;

Renderer& Renderer::shared() {
    // Never deleted, so no destructor runs at exit.
    static Renderer* r = new Renderer();
    return *r;
}

Frame Renderer::renderScreen() { return renderScreen(NSRunLoop::mainRunLoop()->now()); }

Frame Renderer::renderScreen(double t) {
    const device::Profile& p = device::profile();
    return renderScreen(t, p.scale > 0 ? p.scale : 1);
}

Frame Renderer::renderScreen(double t, double scale) {
    const device::Profile& p = device::profile();
    int w = int(std::lround(p.width * scale)), h = int(std::lround(p.height * scale));
    Impl& d = *impl_;
    // The last picture again when nobody holds it any more: a new one costs a clear.
    Frame frame;
    // A count of 1 means only `spare` holds the surface. A caller still keeping its Frame makes it
    // 2, and a new surface is made so that the kept picture isn't drawn over.
    if (d.spare && d.spare.use_count() == 1 && cairo_image_surface_get_width(d.spare.get()) == w &&
        cairo_image_surface_get_height(d.spare.get()) == h)
        frame = Frame(d.spare, scale);
    else
        frame = Frame(w, h, scale);
    d.spare = frame.surface_;
    d.begin(frame.surface(), scale, t);
    std::vector<UIWindow*> windows = UIWindow::windowsByLevel();
    // findOccluder compares against these sizes and reads the time set by begin(), so both come
    // first. Later finds overwrite earlier ones, which leaves the front-most.
    d.screenW = p.width, d.screenH = p.height;
    d.occluder = nullptr;
    for (UIWindow* w : windows) d.findOccluder(w, {0, 0}, {0, 0, p.width, p.height});
    d.reachedOccluder = false;
    // Black where no window covers the screen.
    bool covered = false;
    // Looks at the first shown window alone, hence the break. On a 320 × 480 screen, a window at y
    // = 20 fails the origin test and black is painted.
    for (UIWindow* w : windows) {
        if (w->isHidden()) continue;
        UIColor* bg = w->backgroundColor();
        CGRect f = w->presentationFrame(t);
        CALayer* l = w->layer();
        covered = bg && !bg->patternImage() && bg->alpha() >= 1 && w->presentationAlpha(t) >= 1 &&
                  l->presentationNumber("opacity", l->opacity(), t) >= 1 && l->cornerRadius() <= 0 &&
                  !l->mask() && !genieFoldFor(w, t) && CGAffineTransformIsIdentity(w->transform()) &&
                  f.origin.x <= 0 && f.origin.y <= 0 && f.origin.x + f.size.width >= p.width &&
                  f.origin.y + f.size.height >= p.height;
        break;
    }
    // With an occluder, black is needed even under a covering window: that window's own background
    // may be skipped as lying beneath, and a reused surface would show its old pixels there.
    if (!covered || d.occluder) {
        cairo_set_source_rgb(d.cr, 0, 0, 0);
        cairo_set_operator(d.cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(d.cr);
        // The views that follow blend over what is there, so the operator is set back.
        cairo_set_operator(d.cr, CAIRO_OPERATOR_OVER);
    }
    for (UIWindow* w : windows) d.drawView(w);
    d.end();
    d.purge();
    return frame;
}

Frame Renderer::renderView(UIView* view, double t, double scale) {
    CGRect f = view->presentationFrame(t);
    // Rounded up so that a partly covered last pixel is kept: 33.3 points at scale 2 give 67
    // pixels.
    Frame frame(int(std::ceil(f.size.width * scale)), int(std::ceil(f.size.height * scale)), scale);
    Impl& d = *impl_;
    d.begin(frame.surface(), scale, t);
    // An occluder left by an earlier screen picture would make drawView skip this view.
    d.occluder = nullptr;
    // Cancels the translation to the view's origin that drawView makes, so the view lands at (0,
    // 0).
    cairo_translate(d.cr, -f.origin.x, -f.origin.y);
    d.drawView(view);
    d.end();
    d.purge();
    return frame;
}

uint64_t Renderer::blurRecomputations() const { return impl_->blurCount; }

void Renderer::clearCaches() {
    impl_->scaledImages.clear();
    impl_->images.clear();
    impl_->text.clear();
    impl_->clearBlurs();
}

Frame renderScreen() { return Renderer::shared().renderScreen(); }

bool writePNG(const std::string& hostPath) { return renderScreen().writePNG(hostPath); }

}  // namespace render
