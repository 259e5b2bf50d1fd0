// melodeck-scan FOLDER|FILE [--device-root DIR]: makes the device's music library from a
// folder of audio files, or from one.
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

#include "device/springboard/Library.h"
#include "device/springboard/Scanner.h"
#include "platform/device/DeviceRoot.h"
#include "platform/mediaplayer/MediaPlayer.h"

namespace {

#ifndef MELODECK_VERSION
// Used when the build passes no version of its own, so that --version still has something to
// print.
#define MELODECK_VERSION "0"
#endif

// Asked for (--help) it is the answer, on standard output; after a wrong word, the error.
int usage(const char* self, bool asked = false) {
    fprintf(asked ? stdout : stderr,
            "usage: %s FOLDER|FILE [--device-root DIR]\n"
            "Reads the audio files under FOLDER, or the one FILE (title, artist, album, duration,\n"
            "cover art), and writes the device's music library %s with them;\n"
            "a file unchanged since the last scan is not read again, and the covers of an\n"
            "earlier scan that it no longer names are removed.\n"
            "  --device-root DIR  the device's folder (default: $MELODECK_DEVICE_ROOT, else the\n"
            "                     per-user one)\n"
            "  --help, --version\n"
            "Exit status: 0 when songs were written, 1 when none could be (no audio, nothing\n"
            "readable, no library file written), 2 for a wrong command line.\n",
            self, medialibrary::kLibraryPath);
    return asked ? 0 : 2;
}

}  // namespace

// The whole command line is read before the device root is touched: a wrong word ends with status
// 2, and --help or --version with 0, before anything is started.
int main(int argc, char** argv) {
    std::string folder, root;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--device-root") {
            if (i + 1 >= argc) return usage(argv[0]);
            root = argv[++i];
        } else if (a == "-h" || a == "--help") {
            return usage(argv[0], true);
        } else if (a == "--version") {
            printf("melodeck-scan %s\n", MELODECK_VERSION);
            return 0;
        } else if (folder.empty() && (a.empty() || a[0] != '-')) {
            // Once this is set, a further plain word gets the usage error. An empty word also
            // lands here but leaves folder empty, so if no other follows, the check after the loop
            // refuses it.
            folder = a;
        } else {
            return usage(argv[0]);
        }
    }
    if (folder.empty()) return usage(argv[0]);
    auto used = device::startProgram("melodeck-scan", root);
    if (!used) return 1;
    // From here on root is the folder startProgram settled on; without --device-root it was still
    // empty.
    root = *used;

    std::string library = springboard::pathInRoot(root, medialibrary::kLibraryPath);
    springboard::ScanProgress progress(std::cerr, isatty(STDERR_FILENO), "melodeck-scan: ");
    // std::ref hands over this very object instead of a copy, so the finish() below acts on the
    // progress that the scan has been updating, and does so before an error or the result is
    // printed.
    auto result = springboard::scanFolder(folder, library, std::ref(progress));
    progress.finish();
    if (!result.ok) {
        fprintf(stderr, "melodeck-scan: %s\n", result.error.c_str());
        return 1;
    }
    // The result is one line on standard output, apart from the progress on standard error. One
    // song gives "1 song", none gives "0 songs".
    printf("melodeck-scan: %zu song%s in %s", result.added, result.added == 1 ? "" : "s", library.c_str());
    if (!result.skipped.empty())
        printf(" (%zu file%s skipped)", result.skipped.size(), result.skipped.size() == 1 ? "" : "s");
    printf("\n");
    return 0;
}
