#include "device/sim/Window.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

#include "device/sim/Processes.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/render/Render.h"

namespace sim {

const char* const kWindowKeys = R"(Keys (Ctrl with the letter does the same):
  mouse       the finger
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

std::string pointText(double x, double y) {
    std::ostringstream o;
    o << x << "," << y;
    return o.str();
}

// A text as a script writes it.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

class Screen {
public:
    Screen(Processes& p, const WindowOptions& o) : run_(p), opt_(o) {}
    ~Screen() {
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    bool open() {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            std::cerr << "melodeck-sim: cannot open a window: " << SDL_GetError() << "\n";
            return false;
        }
        const device::Profile* p = device::findProfile(run_.profile());
        if (!p) p = &device::profile();
        int w = int(p->width * opt_.zoom), h = int(p->height * opt_.zoom);
        window_ = SDL_CreateWindow(("Melodeck — " + p->name).c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, w, h, 0);
        if (!window_) {
            std::cerr << "melodeck-sim: cannot open a window: " << SDL_GetError() << "\n";
            return false;
        }
        SDL_StartTextInput();
        start_ = lastFrame_ = clock::now();
        return true;
    }

    // Lets `seconds` of the hosts' clock pass, frame by frame at the real pace; during a
    // script only the window's own events count.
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
        if (timeUp()) quit_ = true;
        const double now = run_.now();
        run_.advanceClock(std::min(until, now + real) - now);
        present();
    }

    bool timeUp() const {
        return opt_.seconds > 0 &&
               std::chrono::duration<double>(clock::now() - start_).count() >= opt_.seconds;
    }

    std::string point(int x, int y) const { return pointText(double(x) / opt_.zoom, double(y) / opt_.zoom); }

    // What the person does, as the script line that does it.
    std::string lineFor(const SDL_Event& e) {
        switch (e.type) {
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button != SDL_BUTTON_LEFT || fingerDown_) return "";
                fingerDown_ = true;
                return "finger down " + point(e.button.x, e.button.y);
            case SDL_MOUSEMOTION:
                return fingerDown_ ? "finger move " + point(e.motion.x, e.motion.y) : "";
            case SDL_MOUSEBUTTONUP:
                if (e.button.button != SDL_BUTTON_LEFT || !fingerDown_) return "";
                fingerDown_ = false;
                return "finger up";
            case SDL_TEXTINPUT:
                return SDL_GetModState() & KMOD_CTRL ? "" : "type " + quoted(e.text.text);
            case SDL_KEYDOWN:
                return keyLine(e.key.keysym);
            default:
                return "";
        }
    }

    // The home screen's state that a key toggles.
    bool homeSays(const char* name) {
        Json v = run_.dump({name})[name];
        return v.is_boolean() && v.get<bool>();
    }

    std::string keyLine(const SDL_Keysym& k) {
        const bool ctrl = k.mod & KMOD_CTRL;
        auto is = [&](SDL_Keycode f, SDL_Keycode letter) { return k.sym == f || (ctrl && k.sym == letter); };
        if (is(SDLK_ESCAPE, SDLK_q)) {
            quit_ = true;
            return "";
        }
        if (is(SDLK_F1, SDLK_h)) return "home";
        if (is(SDLK_F2, SDLK_d)) return "home twice";
        if (is(SDLK_F3, SDLK_l)) return homeSays("locked") ? "unlock" : "lock";
        if (is(SDLK_F4, SDLK_n)) return "notification-centre";
        if (is(SDLK_F5, SDLK_c)) return "control-centre";
        if (is(SDLK_F6, SDLK_b)) return "system-banner";
        if (is(SDLK_F7, SDLK_g)) return "gesture";
        if (is(SDLK_F8, SDLK_p)) {
            Json player = run_.dump({"player"})["player"];
            if (player["playbackState"] == 1) return "pause";
            return player["nowPlayingItem"].is_null() ? "play 0" : "resume";
        }
        if (is(SDLK_F9, SDLK_e)) return (editing_ = !editing_) ? "editing on" : "editing off";
        if (is(SDLK_F12, SDLK_s)) return "snapshot melodeck-" + std::to_string(++snapshots_) + ".png";
        if (k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) return "key return";
        if (k.sym == SDLK_BACKSPACE) return "key backspace";
        return "";
    }

    void handle(const SDL_Event& e) {
        std::string text = lineFor(e);
        if (text.empty()) return;
        try {
            Command c = parseLine(text, 0);
            run_.execute(c);
            if (c.is("snapshot")) {
                std::filesystem::path p =
                    opt_.outDir.empty() ? std::filesystem::path(c.path) : std::filesystem::path(opt_.outDir) / c.path;
                std::cout << "melodeck-sim: wrote " << std::filesystem::absolute(p).string() << std::endl;
            }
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
    SDL_Window* window_ = nullptr;
    bool quit_ = false, fingerDown_ = false, editing_ = false;
    clock::time_point start_, lastFrame_;
    std::vector<uint32_t> pixels_;
    int snapshots_ = 0;
};

}  // namespace

int runWindow(Processes& run, const std::vector<Command>& script, const WindowOptions& o) {
    Screen screen(run, o);
    // What comes before launch runs before the window, which needs the device booted.
    size_t i = 0;
    for (; i < script.size() && !script[i].is("launch"); ++i) run.execute(script[i]);
    run.execute(i < script.size() ? script[i++] : parseLine("launch", 0));
    if (!screen.open()) return 1;
    std::cout << kWindowKeys << std::flush;
    run.setAdvance([&](double s) { screen.advance(s, false); });
    try {
        for (; i < script.size(); ++i) run.execute(script[i]);
        run.setAdvance(nullptr);
        screen.interact();
    } catch (const Closed&) {
    }
    run.setAdvance(nullptr);
    return 0;
}

}  // namespace sim
