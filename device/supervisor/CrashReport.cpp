/*
 * Installs a handler for fatal signals that prints the stack to standard error and then lets the
 * signal end the process. For each frame, dladdr names the image and its base address, and
 * dl_iterate_phdr runs findBuildId over the loaded images to fill in that image's build id.
 */
#include "device/supervisor/CrashReport.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace supervisor {
namespace {

struct BuildId {
    const char* base;  // where the image is loaded
    // Two digits for each of up to 64 bytes, and the closing zero.
    char hex[2 * 64 + 1];
};

// The GNU build id note of the loaded image at `base`.
int findBuildId(dl_phdr_info* info, size_t, void* data) {
    auto* want = static_cast<BuildId*>(data);
    // Zero makes dl_iterate_phdr go on to the next image; the 1 returned further down stops it.
    if (info->dlpi_addr != reinterpret_cast<uintptr_t>(want->base)) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        const char* at = want->base + ph.p_vaddr;
        const char* end = at + ph.p_memsz;
        while (at + sizeof(ElfW(Nhdr)) <= end) {
            auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
            const char* name = at + sizeof(ElfW(Nhdr));
            // Name and descriptor are each padded to 4 bytes, so a name size of 5 takes up 8.
            const auto* desc = reinterpret_cast<const unsigned char*>(name + ((note->n_namesz + 3) & ~3u));
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && memcmp(name, "GNU", 4) == 0) {
                size_t n = note->n_descsz < 64 ? note->n_descsz : 64;
                for (size_t k = 0; k < n; ++k) snprintf(want->hex + 2 * k, 3, "%02x", desc[k]);
                return 1;
            }
            at = reinterpret_cast<const char*>(desc) + ((note->n_descsz + 3) & ~3u);
        }
    }
    // The right image without such a note: the search stops and hex stays empty, which prints as
    // "none".
    return 1;
}

void onFatalSignal(int sig) {
    dprintf(STDERR_FILENO, "%s[%d] crashed: signal %d (%s)\n", program_invocation_short_name, getpid(), sig,
            strsignal(sig));
    void* frames[64];
    int n = backtrace(frames, 64);
    for (int i = 0; i < n; ++i) {
        Dl_info info;
        if (!dladdr(frames[i], &info) || !info.dli_fname) continue;
        BuildId id{static_cast<const char*>(info.dli_fbase), ""};
        dl_iterate_phdr(findBuildId, &id);
        const char* file = strrchr(info.dli_fname, '/');
        // The offset is relative to the image's base, so it doesn't depend on where the image was
        // loaded: address 0x7f0000001234 with base 0x7f0000000000 prints +0x1234.
        dprintf(STDERR_FILENO, "  #%d %s+0x%zx build-id %s\n", i, file ? file + 1 : info.dli_fname,
                size_t(static_cast<const char*>(frames[i]) - id.base), id.hex[0] ? id.hex : "none");
    }
    // With the default action back, the raised signal ends the process, so its parent sees the
    // real signal in the wait status; with the handler still set, it would be entered again.
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

void reportCrashes() {
#ifdef MELODECK_ASAN
    (void)onFatalSignal;  // the sanitizer reports a crash itself, in more detail
#else
    void* frames[1];
    backtrace(frames, 1);  // loads the unwinder now, not in the handler
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) signal(sig, onFatalSignal);
#endif
}

}  // namespace supervisor
