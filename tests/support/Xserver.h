// A real X server for the window: Xvfb on a display number it picks itself, the window run on
// it, input through xdotool (XTEST: the events a mouse and a keyboard make) and pictures of
// the X screen through Xlib. Everything started here is stopped with its owner.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace mdtest {

// Starts `argv` in a process group of its own, with `env` added and its output in files.
inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                   const std::string& out = "/dev/null", const std::string& err = "/dev/null",
                   int keepFd = -1) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    setpgid(0, 0);
    int in = open("/dev/null", O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
        e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0), dup2(o, 1), dup2(e, 2);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd) close(fd);
    for (const auto& v : env) putenv(strdup(v.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// Ends a process group started by spawn and reaps its leader.
inline void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) usleep(20000);
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

inline bool onPath(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

class Xvfb {
public:
    // Throws when the server does not come up within 20 s.
    explicit Xvfb(int width = 1280, int height = 1024) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        pid_ = spawn(
            {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
             std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset"},
            {}, "/dev/null", "/dev/null", fds[1]);
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            if (poll(&p, 1, 200) <= 0) continue;
            char buf[16];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, size_t(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            stop(pid_);
            throw std::runtime_error("Xvfb did not start");
        }
        name_ = ":" + number.substr(0, number.find('\n'));
        display_ = XOpenDisplay(name_.c_str());
        if (!display_) {
            stop(pid_);
            throw std::runtime_error("cannot connect to Xvfb on " + name_);
        }
    }
    ~Xvfb() {
        if (display_) XCloseDisplay(display_);
        stop(pid_);
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    const std::string& name() const { return name_; }
    std::string env() const { return "DISPLAY=" + name_; }

    // xdotool's answer (standard output), empty when it failed.
    std::string xdotool(const std::string& args) const {
        std::string command = "DISPLAY=" + name_ + " xdotool " + args + " 2>/dev/null";
        std::string out;
        if (FILE* f = popen(command.c_str(), "r")) {
            char buf[256];
            while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
            if (pclose(f) != 0) out.clear();
        }
        return out;
    }

    struct Picture {
        int x = 0, y = 0, width = 0, height = 0;
        std::vector<uint32_t> pixels;  // 0xRRGGBB
        uint32_t at(int px, int py) const { return pixels[size_t(py) * width + px]; }
        // The mean absolute channel difference with another picture of the same place, over
        // a rectangle of it (relative to the picture), 0 to 255.
        double difference(const Picture& o, int x0, int y0, int x1, int y1) const {
            double sum = 0;
            long n = 0;
            for (int py = y0; py < y1; ++py)
                for (int px = x0; px < x1; ++px) {
                    uint32_t a = at(px, py), b = o.at(px, py);
                    for (int sh = 0; sh < 24; sh += 8)
                        sum += std::abs(int(a >> sh & 0xff) - int(b >> sh & 0xff));
                    ++n;
                }
            return n ? sum / (3.0 * n) : 0;
        }
    };

    // What the X screen shows in a rectangle.
    Picture picture(int x, int y, int w, int h) const {
        Picture p{x, y, w, h, {}};
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, unsigned(w), unsigned(h),
                                  AllPlanes, ZPixmap);
        if (!image) return p;
        p.pixels.resize(size_t(w) * h);
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px)
                p.pixels[size_t(py) * w + px] = uint32_t(XGetPixel(image, px, py)) & 0xffffff;
        XDestroyImage(image);
        return p;
    }

private:
    pid_t pid_ = 0;
    std::string name_;
    Display* display_ = nullptr;
};

// Where a window is on the X screen, found by its title through xdotool.
struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0;
    bool found = false;
};

inline WindowPlace findWindow(const Xvfb& x, const std::string& title, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string id = x.xdotool("search --name '" + title + "'");
        if (!id.empty()) {
            id = id.substr(0, id.find('\n'));
            std::string g = x.xdotool("getwindowgeometry --shell " + id);
            WindowPlace w;
            auto field = [&](const char* name) {
                size_t at = g.find(std::string(name) + "=");
                return at == std::string::npos ? -1 : std::atoi(g.c_str() + at + std::strlen(name) + 1);
            };
            w.x = field("X"), w.y = field("Y"), w.width = field("WIDTH"), w.height = field("HEIGHT");
            w.found = w.width > 0 && w.height > 0;
            if (w.found) return w;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

}  // namespace mdtest
