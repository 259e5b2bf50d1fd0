// melodeck-scan FOLDER [--device-root DIR]: makes the device's music library from a folder
// of audio files.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "device/springboard/Library.h"
#include "device/springboard/Scanner.h"
#include "platform/device/DeviceRoot.h"
#include "platform/mediaplayer/MediaPlayer.h"

namespace {

int usage(const char* self) {
    fprintf(stderr,
            "usage: %s FOLDER [--device-root DIR]\n"
            "Reads the audio files under FOLDER (title, artist, album, duration, cover art) and writes\n"
            "the device's music library %s with them.\n",
            self, medialibrary::kLibraryPath);
    return 2;
}

// A one-line bar on a terminal, for scans long enough to wait for.
class Bar {
public:
    explicit Bar(bool on) : on_(on) {}
    void show(size_t done, size_t total, const std::string& file) {
        if (!on_ || total < 10) return;
        const int width = 30;
        int filled = total ? int(width * done / total) : width;
        std::string name = file.substr(file.find_last_of('/') + 1);
        if (name.size() > 32) name = name.substr(0, 29) + "...";
        fprintf(stderr, "\r[%s%s] %zu/%zu %-32s", std::string(filled, '#').c_str(),
                std::string(width - filled, '.').c_str(), done, total, name.c_str());
        shown_ = true;
    }
    void clear() {
        if (shown_) fprintf(stderr, "\r%80s\r", "");
        shown_ = false;
    }

private:
    bool on_, shown_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    std::string folder, root;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--device-root") {
            if (i + 1 >= argc) return usage(argv[0]);
            root = argv[++i];
        } else if (a == "-h" || a == "--help") {
            return usage(argv[0]);
        } else if (folder.empty() && (a.empty() || a[0] != '-')) {
            folder = a;
        } else {
            return usage(argv[0]);
        }
    }
    if (folder.empty()) return usage(argv[0]);
    if (root.empty()) root = device::root();

    std::string library = springboard::pathInRoot(root, medialibrary::kLibraryPath);
    Bar bar(isatty(STDERR_FILENO));
    auto result = springboard::scanFolder(folder, library, [&](const springboard::ScanEvent& e) {
        if (e.kind == springboard::ScanEvent::Kind::Skipped) {
            bar.clear();
            fprintf(stderr, "melodeck-scan: skipped %s: %s\n", e.file.c_str(), e.reason.c_str());
        }
        bar.show(e.done, e.total, e.file);
    });
    bar.clear();
    if (!result.ok) {
        fprintf(stderr, "melodeck-scan: %s\n", result.error.c_str());
        return 1;
    }
    printf("melodeck-scan: %zu song%s in %s", result.added, result.added == 1 ? "" : "s", library.c_str());
    if (!result.skipped.empty())
        printf(" (%zu file%s skipped)", result.skipped.size(), result.skipped.size() == 1 ? "" : "s");
    printf("\n");
    return 0;
}
