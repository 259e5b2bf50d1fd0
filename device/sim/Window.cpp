#include "device/sim/Window.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

#include "device/sim/Processes.h"
#include "platform/device/DeviceProfile.h"
#include "platform/render/Render.h"

namespace sim {

const char* const kWindowKeys = R"(Keys (Ctrl with the letter does the same):
  mouse       the finger (click the Settings icon for the Settings app, F1 for home again)
  F1  Ctrl+H  home button            F2  Ctrl+D  home button twice
  F3  Ctrl+L  lock / unlock          F4  Ctrl+N  notification centre
  F5  Ctrl+C  control centre         F6  Ctrl+B  an incoming banner
  F7  Ctrl+G  the Activator gesture  F8  Ctrl+P  play / pause the system player
  F9  Ctrl+E  editing mode on / off  F12 Ctrl+S  write a snapshot
  Esc Ctrl+Q  quit
  typing, Return, Backspace go to the focused text field
)";

namespace {

// The window closed while a script still ran.
struct Closed {};

std::string pointText(int x, int y, int zoom) {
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

class Screen {
public:
    Screen(Processes& p, const WindowOptions& o, Recorder* r) : run_(p), opt_(o), recorder_(r) {}
    ~Screen() {
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    bool open() {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            std::cerr << "melodeck-sim: cannot open a window: " << SDL_GetError() << "\n";
            return false;
        }
        const device::Profile* found = device::findProfile(run_.profile());
        const device::Profile& p = found ? *found : device::profile();
        int w = int(p.width * opt_.zoom), h = int(p.height * opt_.zoom);
        window_ = SDL_CreateWindow(("Melodeck — " + p.name).c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, w, h, 0);
        if (!window_) {
            std::cerr << "melodeck-sim: cannot open a window: " << SDL_GetError() << "\n";
            return false;
        }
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
    }

private:
    using clock = std::chrono::steady_clock;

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
            else if (interactive)
                handle(e);
        }
        if (interactive && opt_.remote)
            for (const std::string& line : opt_.remote()) runInput(line);
        if (timeUp()) quit_ = true;
        const double now = run_.now();
        run_.advanceClock(std::min(until, now + real) - now);
        present();
        if (interactive && opt_.afterFrame) opt_.afterFrame();  // not while a script line passes time
    }

    bool timeUp() const {
        return opt_.seconds > 0 &&
               std::chrono::duration<double>(clock::now() - start_).count() >= opt_.seconds;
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
        runInput(inputLine(e, state(e.type == SDL_KEYDOWN), opt_.zoom));
    }

    void runInput(const std::string& text) {
        if (text.empty()) return;
        // What the person does is recorded only when it ran: a replay stops at a failing line.
        try {
            Command c = parseLine(text, 0);
            const double at = run_.now();
            run_.execute(c);
            if (c.is("finger") && c.number != 2) fingerDown_ = c.word == "down";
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

    void present() {
        SDL_Surface* target = SDL_GetWindowSurface(window_);
        if (!target) return;
        render::Frame f = run_.frontFrame();
        if (!f) return;
        int shrink = std::max(1, int(std::lround(f.scale() / opt_.zoom)));
        int w = f.width() / shrink, h = f.height() / shrink;
        if (pixels_.size() != size_t(w) * h) pixels_.assign(size_t(w) * h, 0);
        const uint8_t* d = f.data();
        int stride = f.stride();
        // A box filter down to the window's pixels: the screen is opaque, so no alpha to undo.
        int n = shrink * shrink;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned r = 0, g = 0, b = 0;
                for (int dy = 0; dy < shrink; ++dy) {
                    const uint32_t* row =
                        reinterpret_cast<const uint32_t*>(d + size_t(y * shrink + dy) * stride);
                    for (int dx = 0; dx < shrink; ++dx) {
                        uint32_t v = row[x * shrink + dx];
                        r += v >> 16 & 0xff, g += v >> 8 & 0xff, b += v & 0xff;
                    }
                }
                pixels_[size_t(y) * w + x] = 0xff000000u | (r / n) << 16 | (g / n) << 8 | (b / n);
            }
        SDL_Surface* src =
            SDL_CreateRGBSurfaceWithFormatFrom(pixels_.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!src) return;
        SDL_Rect dst{0, 0, target->w, target->h};
        if (w == target->w && h == target->h)
            SDL_BlitSurface(src, nullptr, target, nullptr);
        else
            SDL_BlitScaled(src, nullptr, target, &dst);
        SDL_FreeSurface(src);
        SDL_UpdateWindowSurface(window_);
    }

    Processes& run_;
    WindowOptions opt_;
    Recorder* recorder_;
    SDL_Window* window_ = nullptr;
    bool quit_ = false, fingerDown_ = false, editing_ = false;
    clock::time_point start_, lastFrame_;
    std::vector<uint32_t> pixels_;
    int snapshots_ = 0;
};

}  // namespace

std::string inputLine(const SDL_Event& e, const WindowState& s, int zoom) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button != SDL_BUTTON_LEFT || s.fingerDown) return "";
            return "finger down " + pointText(e.button.x, e.button.y, zoom);
        case SDL_MOUSEMOTION:
            return s.fingerDown ? "finger move " + pointText(e.motion.x, e.motion.y, zoom) : "";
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
        run.setAdvance(nullptr);
        screen.interact();
    } catch (const Closed&) {
    }
    run.setAdvance(nullptr);
    screen.finish();
    return 0;
}

}  // namespace sim
