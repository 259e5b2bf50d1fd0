#include "device/sim/Window.h"

#include <SDL.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

#include <time.h>
#include <unistd.h>

#include "device/sim/Processes.h"
#include "platform/device/DeviceProfile.h"
#include "platform/render/Render.h"

namespace sim {

const char* const kWindowKeys = R"(Keys (Ctrl with the letter does the same):
  mouse       the finger (click the Settings icon for the Settings app, F1 for home again)
  wheel       drags the content under the pointer      right button  home button
  F1  Ctrl+H  home button            F2  Ctrl+D  home button twice
  F3  Ctrl+L  lock / unlock          F4  Ctrl+N  notification centre
  F5  Ctrl+C  control centre         F6  Ctrl+B  an incoming banner
  F7  Ctrl+G  the Activator gesture  F8  Ctrl+P  play / pause the system player
  F9  Ctrl+E  editing mode on / off  F12 Ctrl+S  write a snapshot
  F10 Ctrl+J  volume down            F11 Ctrl+U  volume up
  Esc Ctrl+Q  quit
  typing, Return, Backspace go to the focused text field
)";

namespace {

// The window closed while a script still ran.
struct Closed {};

std::string pointText(int x, int y, double zoom) {
    return scriptNumber(double(x) / zoom) + "," + scriptNumber(double(y) / zoom);
}

std::string keyLine(const SDL_Keysym& k, const WindowState& s) {
    const bool ctrl = k.mod & KMOD_CTRL;
    auto is = [&](SDL_Keycode f, SDL_Keycode letter) { return k.sym == f || (ctrl && k.sym == letter); };
    if (is(SDLK_F1, SDLK_h)) return "home";
    if (is(SDLK_F2, SDLK_d)) return "home twice";
    if (is(SDLK_F3, SDLK_l)) return s.locked ? "unlock" : "lock";
    if (is(SDLK_F4, SDLK_n))
        return s.notificationCentre ? "notification-centre close" : "notification-centre";
    if (is(SDLK_F5, SDLK_c)) return s.controlCentre ? "control-centre close" : "control-centre";
    if (is(SDLK_F6, SDLK_b)) return "system-banner";
    if (is(SDLK_F7, SDLK_g)) return "gesture";
    if (is(SDLK_F8, SDLK_p)) return s.playing ? "pause" : s.hasItem ? "resume" : "play 0";
    if (is(SDLK_F9, SDLK_e)) return s.editing ? "editing off" : "editing on";
    if (is(SDLK_F10, SDLK_j)) return "volume down";
    if (is(SDLK_F11, SDLK_u)) return "volume up";
    if (is(SDLK_F12, SDLK_s)) return "snapshot melodeck-" + std::to_string(s.snapshots + 1) + ".png";
    if (s.textField && (k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER)) return "key return";
    if (s.textField && k.sym == SDLK_BACKSPACE) return "key backspace";
    return "";
}

// Writes the session down as a script: each line as it ran, the time before it as a wait.
class Recorder {
public:
    explicit Recorder(const std::string& path) : out_(path, std::ios::binary | std::ios::trunc) {
        out_ << "# recorded by melodeck-sim window; replay it with: melodeck-sim run FILE\n";
    }
    bool ok() const { return bool(out_); }
    void line(const std::string& text, double at) {
        waitUntil(at);
        out_ << text << "\n" << std::flush;
    }
    void ranTo(double now) { last_ = now; }
    void waitUntil(double now) {
        // Each wait within a script's bound, written to read back as the same number: replayed
        // from the same instant, it ends at the same instant.
        while (now > last_) {
            double to = std::min(now, last_ + kMaxWaitSeconds / 2);
            out_ << "wait " << scriptNumber(to - last_) << "\n";
            last_ = to;
        }
        out_.flush();
    }

private:
    std::ofstream out_;
    double last_ = 0;
};

// The window's own line below the phone: what to do next, for someone who reads nothing else.
std::string hintText(bool settingsInFront, bool enabled) {
    if (settingsInFront) return "Swipe and tap as on the phone  ·  F1 or right-click: home";
    if (!enabled) return "Melodeck is off: turn it on in Settings → Melodeck";
    return "Drag the Music icon up: the panel unfolds  ·  F1: home";
}

// With MELODECK_WINDOW_STATS set, what the window did so far, four times a second, for the
// frame-rate benchmark: pictures shown, frames run, CPU seconds of this process and of the hosts.
class FrameStats {
public:
    void frame(bool shown, const Processes& p) {
        ++frames_, shown_ += shown;
        if (!on_ || clock::now() < next_) return;
        next_ = clock::now() + std::chrono::milliseconds(250);
        line(p);
    }
    void line(const Processes& p) const {
        if (!on_) return;
        timespec cpu{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        std::cout << "window-stats real " << std::chrono::duration<double>(clock::now() - start_).count()
                  << " shown " << shown_ << " frames " << frames_ << " cpu "
                  << cpu.tv_sec + cpu.tv_nsec * 1e-9 << " hosts "
                  << cpuOf(p.homeScreenPid()) + cpuOf(p.settingsPid()) << std::endl;
    }

private:
    using clock = std::chrono::steady_clock;
    static double cpuOf(pid_t pid) {
        if (pid <= 0) return 0;
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat;
        std::getline(in, stat);
        size_t close = stat.rfind(')');
        if (close == std::string::npos) return 0;
        std::istringstream rest(stat.substr(close + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i)
            if (i >= 14) ticks += std::atof(field.c_str());  // utime and stime
        return ticks / double(sysconf(_SC_CLK_TCK));
    }
    const bool on_ = std::getenv("MELODECK_WINDOW_STATS") != nullptr;
    const clock::time_point start_ = clock::now();
    clock::time_point next_ = start_;
    long shown_ = 0, frames_ = 0;
};

class Screen {
public:
    Screen(Processes& p, const WindowOptions& o, Recorder* r) : run_(p), opt_(o), recorder_(r) {}
    ~Screen() {
        if (hintSurface_) SDL_FreeSurface(hintSurface_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    bool open() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return cannot("open a window");
        const device::Profile* found = device::findProfile(run_.profile());
        const device::Profile& p = found ? *found : device::profile();
        SDL_Rect usable{0, 0, 0, 0};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
        zoom_ = fittingZoom(p, usable);
        screenW_ = int(std::lround(p.width * zoom_)), screenH_ = int(std::lround(p.height * zoom_));
        hintH_ = int(std::lround(kHintPoints * zoom_));
        const int w = screenW_, h = screenH_ + hintH_;
        // Centred in what the desktop leaves free, never above or left of it.
        const int x = usable.w > 0 ? usable.x + std::max(0, (usable.w - w) / 2) : SDL_WINDOWPOS_CENTERED;
        const int y = usable.h > 0 ? usable.y + std::max(0, (usable.h - h) / 2) : SDL_WINDOWPOS_CENTERED;
        // The window's own pixels, put on the X screen as they are: no GL in between.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        window_ = SDL_CreateWindow(("Melodeck — " + p.name).c_str(), x, y, w, h, 0);
        if (!window_) return cannot("open a window");
        SDL_StartTextInput();
        start_ = lastFrame_ = clock::now();
        return true;
    }

    // Lets `seconds` of virtual time pass, frame by frame at the real pace; during a script
    // only the window's own events count.
    void advance(double seconds, bool interactive) {
        const double end = run_.now() + seconds;
        do {
            frame(interactive, end);
            if (quit_) throw Closed{};
        } while (run_.now() < end);
    }

    // Runs until the window closes or the time is up.
    void interact() {
        while (!quit_) frame(true, HUGE_VAL);
    }

    // A script line, run and written down when it ran.
    void run(const Command& c) {
        if (recorder_) recorder_->line(c.text, run_.now());
        run_.execute(c);
        if (recorder_) recorder_->ranTo(run_.now());
    }

    void finish() {
        if (recorder_) recorder_->waitUntil(run_.now());
        stats_.line(run_);
    }

private:
    using clock = std::chrono::steady_clock;
    static constexpr double kHintPoints = 22;  // the hint line under the phone
    static constexpr double kTitleBarPixels = 40;

    bool cannot(const char* what) {
        std::cerr << "melodeck-sim: cannot " << what << ": " << SDL_GetError() << "\n";
        return false;
    }

    // The zoom asked for, or less when the window would not fit the desktop.
    double fittingZoom(const device::Profile& p, const SDL_Rect& usable) const {
        double zoom = opt_.zoom;
        if (usable.w <= 0 || usable.h <= 0) return zoom;
        // Room kept for the title bar a window manager puts above the window.
        const double fits =
            std::min(usable.w / p.width, (usable.h - kTitleBarPixels) / (p.height + kHintPoints));
        if (zoom <= fits) return zoom;
        double reduced = fits >= 1 ? std::floor(fits) : fits;
        std::cout << "melodeck-sim: --zoom " << opt_.zoom << " does not fit the screen (" << usable.w << " × "
                  << usable.h << " free): zoom " << scriptNumber(std::round(reduced * 100) / 100)
                  << std::endl;
        return reduced;
    }

    // One turn of the run loop: the inputs that came, the clock moved by the real time that
    // passed, the picture.
    void frame(bool interactive, double until) {
        auto due = lastFrame_ + std::chrono::microseconds(16667);
        if (clock::now() < due) std::this_thread::sleep_until(due);
        // A slow frame (drawing, a breakpoint) moves time on by a tenth of a second at most.
        double real = std::min(0.1, std::chrono::duration<double>(clock::now() - lastFrame_).count());
        lastFrame_ = clock::now();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT)
                quit_ = true;
            else if (e.type == SDL_WINDOWEVENT)
                windowEvent(e.window);
            else if (interactive)
                handle(e);
        }
        if (interactive) endIdleWheel();
        if (interactive && opt_.remote)
            for (const std::string& line : opt_.remote()) input(line);
        if (timeUp()) quit_ = true;
        const double now = run_.now();
        run_.advanceClock(std::min(until, now + real) - now);
        stats_.frame(present(), run_);
        if (interactive && opt_.afterFrame) opt_.afterFrame();  // not while a script line passes time
    }

    bool timeUp() const {
        return opt_.seconds > 0 &&
               std::chrono::duration<double>(clock::now() - start_).count() >= opt_.seconds;
    }

    void windowEvent(const SDL_WindowEvent& w) {
        if (w.event == SDL_WINDOWEVENT_EXPOSED) last_ = {};  // draw it again
        // A window put away takes the touch with it, as the system takes a finger's touch.
        if ((w.event == SDL_WINDOWEVENT_MINIMIZED || w.event == SDL_WINDOWEVENT_HIDDEN) && fingerDown_)
            input("finger cancel");
    }

    // What shows, as the hosts say: asked for a key only (the finger is followed here).
    // Typing goes to the app in front, which ignores it when no field has the focus.
    WindowState state(bool key) {
        WindowState s;
        s.fingerDown = fingerDown_;
        s.textField = true;
        s.ctrl = SDL_GetModState() & KMOD_CTRL;
        s.editing = editing_;
        s.snapshots = snapshots_;
        s.width = screenW_, s.height = screenH_;
        if (!key) return s;
        Json d = run_.dump({"locked", "notificationCenter", "controlCenter", "player"});
        s.locked = d["locked"] == true;
        s.notificationCentre = d["notificationCenter"] == true;
        s.controlCentre = d["controlCenter"] == true;
        s.playing = d["player"]["playbackState"] == 1;
        s.hasItem = !d["player"]["nowPlayingItem"].is_null();
        return s;
    }

    void handle(const SDL_Event& e) {
        if (e.type == SDL_KEYDOWN) {
            const bool ctrl = e.key.keysym.mod & KMOD_CTRL;
            if (e.key.keysym.sym == SDLK_ESCAPE || (ctrl && e.key.keysym.sym == SDLK_q)) {
                quit_ = true;
                return;
            }
        }
        if (e.type == SDL_MOUSEWHEEL) return wheel(e.wheel);
        if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) {
            endWheel();
            // A press while the last touch never saw its release (the grab was lost).
            if (fingerDown_) input("finger cancel");
        }
        input(inputLine(e, state(e.type == SDL_KEYDOWN), zoom_));
    }

    // The wheel drags the content under the pointer as a finger would: down where the
    // pointer is, a move for each notch, up once the wheel rests.
    void wheel(const SDL_MouseWheelEvent& w) {
        if (fingerDown_ && !wheelDown_) return;  // the mouse's own drag goes on
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        if (!wheelDown_) {
            if (y >= screenH_) return;
            wheelAt_ = {double(x), double(y)};
            input("finger down " + pointText(x, y, zoom_));
            wheelDown_ = fingerDown_;
            if (!wheelDown_) return;
        }
        const int flip = w.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        wheelAt_.x = std::clamp(wheelAt_.x - flip * w.x * kWheelPoints * zoom_, 0.0, screenW_ - 1.0);
        wheelAt_.y = std::clamp(wheelAt_.y + flip * w.y * kWheelPoints * zoom_, 0.0, screenH_ - 1.0);
        input("finger move " + pointText(int(wheelAt_.x), int(wheelAt_.y), zoom_));
        lastWheel_ = clock::now();
    }

    void endIdleWheel() {
        if (wheelDown_ && clock::now() - lastWheel_ > std::chrono::milliseconds(150)) endWheel();
    }

    void endWheel() {
        if (!wheelDown_) return;
        wheelDown_ = false;
        input("finger up");
    }

    // An input's line, run; recorded only when it ran, since a replay stops at a failing line.
    void input(const std::string& text) {
        if (text.empty()) return;
        try {
            Command c = parseLine(text, 0);
            const double at = run_.now();
            // The mouse button says whether the finger is down: a release that fails (the
            // app in front changed under it) still ends the touch.
            if (c.is("finger") && c.number != 2 && c.word != "move") fingerDown_ = false;
            run_.execute(c);
            if (c.is("finger") && c.number != 2 && c.word == "down") fingerDown_ = true;
            if (recorder_) {
                recorder_->line(text, at);
                recorder_->ranTo(run_.now());
            }
            if (c.is("editing")) editing_ = c.flag;
            if (c.is("snapshot")) {
                std::filesystem::path p(c.path);
                if (!opt_.outDir.empty()) p = std::filesystem::path(opt_.outDir) / p;
                std::cout << "melodeck-sim: wrote " << std::filesystem::absolute(p).string() << std::endl;
            }
            snapshots_ += c.is("snapshot");
        } catch (const std::exception& ex) {
            // Typing and keys with no field to take them are nobody's concern.
            std::string why = ex.what();
            if (why.find("no text field has the focus") == std::string::npos)
                std::cerr << "melodeck-sim: " << why << "\n";
        }
    }

    // The phone's picture, drawn by the host at the window's own scale (the fewest pixels to
    // draw and to carry over), shown only when it changed: the frame of a still screen costs
    // a comparison. (Drawn at the profile's scale and shrunk here, or through SDL's renderer,
    // a frame cost several times more: under X without a GPU that renderer is a software GL.)
    bool present() {
        render::Frame f = run_.frontFrame(zoom_);
        if (!f) return false;
        const std::string hint = currentHint();
        if (samePicture(f) && hint == hint_) return false;
        last_ = f;
        SDL_Surface* target = SDL_GetWindowSurface(window_);
        if (!target) return false;
        if (hint != hint_) drawHint(hint);
        // The screen is opaque: its premultiplied pixels are its colours.
        SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint8_t*>(f.data()), f.width(), f.height(), 32, f.stride(), SDL_PIXELFORMAT_ARGB8888);
        if (!picture) return false;
        SDL_Rect screen{0, 0, screenW_, screenH_};
        if (picture->w == screenW_ && picture->h == screenH_)
            SDL_BlitSurface(picture, nullptr, target, &screen);
        else
            SDL_BlitScaled(picture, nullptr, target, &screen);
        SDL_FreeSurface(picture);
        SDL_Rect line{0, screenH_, screenW_, hintH_};
        if (hintSurface_) SDL_BlitSurface(hintSurface_, nullptr, target, &line);
        SDL_UpdateWindowSurface(window_);
        return true;
    }

    bool samePicture(const render::Frame& f) const {
        return last_ && last_.width() == f.width() && last_.height() == f.height() &&
               last_.stride() == f.stride() &&
               std::memcmp(last_.data(), f.data(), size_t(f.stride()) * f.height()) == 0;
    }

    // Asked of the hosts now and then, not every frame: reading the preferences costs a file.
    std::string currentHint() {
        auto now = clock::now();
        if (!hint_.empty() && now - hintAsked_ < std::chrono::milliseconds(500)) return nextHint_;
        hintAsked_ = now;
        bool enabled = false;
        try {
            Json prefs = run_.dump({"prefs"})["prefs"];
            enabled = prefs.is_object() && prefs["enable"] == true;
        } catch (const std::exception&) {
        }
        return nextHint_ = hintText(run_.settingsInFront(), enabled);
    }

    void drawHint(const std::string& text) {
        hint_ = text;
        if (!hintSurface_)
            hintSurface_ = SDL_CreateRGBSurfaceWithFormat(0, screenW_, hintH_, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!hintSurface_) return;
        cairo_surface_t* s =
            cairo_image_surface_create_for_data(static_cast<unsigned char*>(hintSurface_->pixels),
                                                CAIRO_FORMAT_ARGB32, screenW_, hintH_, hintSurface_->pitch);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 0.13, 0.13, 0.14);
        cairo_paint(cr);
        PangoLayout* layout = pango_cairo_create_layout(cr);
        PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
        pango_font_description_set_absolute_size(font, hintH_ * 0.45 * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, text.c_str(), -1);
        pango_layout_set_width(layout, screenW_ * PANGO_SCALE);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
        int tw = 0, th = 0;
        pango_layout_get_pixel_size(layout, &tw, &th);
        cairo_move_to(cr, 0, (hintH_ - th) / 2.0);
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.87);
        pango_cairo_show_layout(cr, layout);
        pango_font_description_free(font);
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_flush(s);
        cairo_surface_destroy(s);
    }

    Processes& run_;
    WindowOptions opt_;
    Recorder* recorder_;
    SDL_Window* window_ = nullptr;
    SDL_Surface* hintSurface_ = nullptr;
    double zoom_ = 1;
    int screenW_ = 0, screenH_ = 0, hintH_ = 0;
    bool quit_ = false, fingerDown_ = false, editing_ = false;
    bool wheelDown_ = false;
    struct {
        double x = 0, y = 0;
    } wheelAt_;
    clock::time_point start_, lastFrame_, lastWheel_, hintAsked_;
    render::Frame last_;  // the picture shown
    std::string hint_, nextHint_;
    FrameStats stats_;
    int snapshots_ = 0;
};

// A device whose Melodeck has never been set up greets the person with its wizard: the
// window goes where a newcomer would be sent, Settings → Melodeck, as taps that are recorded.
const char* const kFirstRun[] = {"wait 0.8", "tap icon:com.apple.Preferences", "wait 0.5",
                                 "tap row:\"Melodeck\""};

bool neverSetUp(Processes& run) {
    Json prefs = run.dump({"prefs"})["prefs"];
    return !prefs.is_object() || prefs["firstBoot"] != true;
}

}  // namespace

bool haveDisplay(std::string& why) {
    why = "no display: set DISPLAY, or run the tour";
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const bool asked = driver && *driver;
    auto set = [](const char* name) { return std::getenv(name) && *std::getenv(name); };
    if (!asked && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why += std::string(" (") + SDL_GetError() + ")";
        return false;
    }
    // SDL falls back on drivers that show nothing; only asked for do they count.
    const std::string got = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!asked && (got == "offscreen" || got == "dummy" || got == "evdev")) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

std::string inputLine(const SDL_Event& e, const WindowState& s, double zoom) {
    auto at = [&](int x, int y) {
        if (s.width > 0) x = std::clamp(x, 0, s.width - 1);
        if (s.height > 0) y = std::clamp(y, 0, s.height - 1);
        return pointText(x, y, zoom);
    };
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (s.fingerDown) return "";
            if (e.button.button == SDL_BUTTON_RIGHT) return "home";
            if (e.button.button != SDL_BUTTON_LEFT || (s.height > 0 && e.button.y >= s.height)) return "";
            return "finger down " + at(e.button.x, e.button.y);
        case SDL_MOUSEMOTION:
            return s.fingerDown ? "finger move " + at(e.motion.x, e.motion.y) : "";
        case SDL_MOUSEBUTTONUP:
            return e.button.button == SDL_BUTTON_LEFT && s.fingerDown ? "finger up" : "";
        case SDL_TEXTINPUT: {
            if (!s.textField || s.ctrl) return "";
            std::string text;
            for (const char* c = e.text.text; *c; ++c)
                if ((unsigned char)*c >= 0x20 && *c != 0x7f) text += *c;
            return text.empty() ? "" : "type " + scriptText(text);
        }
        case SDL_KEYDOWN:
            return keyLine(e.key.keysym, s);
        default:
            return "";
    }
}

int runWindow(Processes& run, const std::vector<Command>& script, const WindowOptions& o) {
    std::optional<Recorder> recorder;
    if (!o.record.empty()) {
        recorder.emplace(o.record);
        if (!recorder->ok()) {
            std::cerr << "melodeck-sim: cannot write " << o.record << "\n";
            return 1;
        }
    }
    Screen screen(run, o, recorder ? &*recorder : nullptr);
    // What comes before launch runs before the window, which needs the device booted.
    size_t i = 0;
    for (; i < script.size() && !script[i].is("launch"); ++i) screen.run(script[i]);
    screen.run(i < script.size() ? script[i++] : parseLine("launch", 0));
    if (!screen.open()) return 1;
    std::cout << kWindowKeys << std::flush;
    run.setAdvance([&](double s) { screen.advance(s, false); });
    try {
        for (; i < script.size(); ++i) screen.run(script[i]);
        if (script.empty() && neverSetUp(run))
            for (const char* line : kFirstRun) screen.run(parseLine(line, 0));
        run.setAdvance(nullptr);
        screen.interact();
    } catch (const Closed&) {
    }
    run.setAdvance(nullptr);
    screen.finish();
    return 0;
}

}  // namespace sim
