#include "device/sim/Window.h"

#include <SDL.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

#include "device/sim/Session.h"
#include "device/springboard/Host.h"
#include "platform/activator/libactivator.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/mediaplayer/MediaPlayer.h"
#include "platform/render/Render.h"
#include "platform/uikit/UIKit.h"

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

class Screen {
public:
    Screen(Session& s, const WindowOptions& o) : session_(s), opt_(o) {}
    ~Screen() {
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    bool open() {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            std::cerr << "melodeck-sim: cannot open a window: " << SDL_GetError() << "\n";
            return false;
        }
        const device::Profile& p = device::profile();
        int w = int(p.width * opt_.zoom), h = int(p.height * opt_.zoom);
        window_ = SDL_CreateWindow(("Melodeck — " + p.name).c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, w, h, 0);
        if (!window_) {
            std::cerr << "melodeck-sim: cannot open a window: " << SDL_GetError() << "\n";
            return false;
        }
        SDL_StartTextInput();
        start_ = clock::now();
        return true;
    }

    // Passes real time frame by frame; during a script only the window's own events count.
    void advance(double seconds, bool interactive) {
        auto end = clock::now() +
                   std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
        do {
            frame(interactive);
            if (quit_) throw Closed{};
        } while (clock::now() < end);
    }

    // Runs until the window closes or the time is up.
    void interact() {
        while (!quit_) frame(true);
    }

    bool timeUp() const {
        return opt_.seconds > 0 &&
               std::chrono::duration<double>(clock::now() - start_).count() >= opt_.seconds;
    }

private:
    using clock = std::chrono::steady_clock;

    void frame(bool interactive) {
        auto due = lastFrame_ + std::chrono::microseconds(16667);
        if (clock::now() < due) std::this_thread::sleep_until(due);
        lastFrame_ = clock::now();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT)
                quit_ = true;
            else if (interactive)
                handle(e);
        }
        if (timeUp()) quit_ = true;
        NSRunLoop::mainRunLoop()->runDue();
        present();
    }

    CGPoint toPoint(int x, int y) const { return {double(x) / opt_.zoom, double(y) / opt_.zoom}; }

    void handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT && !uikit::fingerIsDown())
                    uikit::fingerDown(toPoint(e.button.x, e.button.y));
                break;
            case SDL_MOUSEMOTION:
                if (uikit::fingerIsDown()) uikit::fingerMove(toPoint(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && uikit::fingerIsDown()) uikit::fingerUp();
                break;
            case SDL_TEXTINPUT:
                if (auto* f = focused(); f && !(SDL_GetModState() & KMOD_CTRL)) f->insertText(e.text.text);
                break;
            case SDL_KEYDOWN:
                key(e.key.keysym);
                break;
            default:
                break;
        }
    }

    static UITextField* focused() { return dynamic_cast<UITextField*>(UIResponder::currentFirstResponder()); }

    void key(const SDL_Keysym& k) {
        auto& host = springboard::Host::shared();
        bool ctrl = k.mod & KMOD_CTRL;
        auto is = [&](SDL_Keycode f, SDL_Keycode letter) { return k.sym == f || (ctrl && k.sym == letter); };
        try {
            if (is(SDLK_ESCAPE, SDLK_q))
                quit_ = true;
            else if (is(SDLK_F1, SDLK_h))
                host.pressHome();
            else if (is(SDLK_F2, SDLK_d))
                host.pressHomeTwice();
            else if (is(SDLK_F3, SDLK_l))
                host.locked() ? host.unlock() : host.lock();
            else if (is(SDLK_F4, SDLK_n))
                host.notificationCenterOpen() ? host.closeNotificationCenter()
                                              : host.openNotificationCenter();
            else if (is(SDLK_F5, SDLK_c))
                host.controlCenterOpen() ? host.closeControlCenter() : host.openControlCenter();
            else if (is(SDLK_F6, SDLK_b))
                host.showSystemBanner();
            else if (is(SDLK_F7, SDLK_g))
                gesture();
            else if (is(SDLK_F8, SDLK_p))
                playPause();
            else if (is(SDLK_F9, SDLK_e))
                host.setEditing(!host.editing());
            else if (is(SDLK_F12, SDLK_s))
                snapshot();
            else if (auto* f = focused()) {
                if (k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER)
                    f->returnKey();
                else if (k.sym == SDLK_BACKSPACE)
                    f->deleteBackward();
            }
        } catch (const std::exception& ex) {
            std::cerr << "melodeck-sim: " << ex.what() << "\n";
        }
    }

    static void gesture() {
        NSArray* names = LASharedActivator->availableListenerNames();
        auto* name = names && names->count() ? dynamic_cast<NSString*>(names->objectAtIndex(0)) : nullptr;
        if (!name) {
            std::cerr << "melodeck-sim: no Activator listener is registered\n";
            return;
        }
        springboard::Host::shared().sendActivatorEvent(name->str());
    }

    static void playPause() {
        auto* player = MPMusicPlayerController::iPodMusicPlayer();
        if (player->playbackState() == MPMusicPlaybackStatePlaying) {
            player->pause();
            return;
        }
        if (!player->nowPlayingItem()) {
            NSArray* items = medialibrary::allItems();
            if (!items || items->count() == 0) return;
            player->setQueueWithItems(items);
            player->setNowPlayingItem(dynamic_cast<MPMediaItem*>(items->objectAtIndex(0)));
        }
        player->play();
    }

    void snapshot() {
        std::string name = "melodeck-" + std::to_string(++snapshots_) + ".png";
        std::filesystem::path p =
            opt_.outDir.empty() ? std::filesystem::path(name) : std::filesystem::path(opt_.outDir) / name;
        if (session_.snapshot(p.string()))
            std::cout << "melodeck-sim: wrote " << std::filesystem::absolute(p).string() << std::endl;
        else
            std::cerr << "melodeck-sim: cannot write " << p.string() << "\n";
    }

    void present() {
        SDL_Surface* target = SDL_GetWindowSurface(window_);
        if (!target) return;
        render::Frame f = render::Renderer::shared().renderScreen();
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

    Session& session_;
    WindowOptions opt_;
    SDL_Window* window_ = nullptr;
    bool quit_ = false;
    clock::time_point start_, lastFrame_;
    std::vector<uint32_t> pixels_;
    int snapshots_ = 0;
};

}  // namespace

int runWindow(Session& session, const std::vector<Command>& script, const WindowOptions& o) {
    Screen screen(session, o);
    // What comes before launch runs before the window, which needs the device booted.
    size_t i = 0;
    for (; i < script.size() && !script[i].is("launch"); ++i) session.execute(script[i]);
    if (i < script.size()) ++i;
    session.launch();
    if (!screen.open()) return 1;
    std::cout << kWindowKeys << std::flush;
    session.setAdvance([&](double s) { screen.advance(s, false); });
    try {
        for (; i < script.size(); ++i) session.execute(script[i]);
        session.setAdvance(nullptr);
        screen.interact();
    } catch (const Closed&) {
    }
    session.setAdvance(nullptr);
    if (uikit::fingerIsDown()) uikit::fingerUp();
    return 0;
}

}  // namespace sim
