// What a host process says when it crashes: the signal, then each frame of the stack as
// "image+offset" with the image's build id, which the debug package's files are named by
// (gdb: `info line *OFFSET` on the image, with the debug package's folder as its
// debug-file-directory).
#pragma once

namespace supervisor {

// From now on a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) of this process writes
// its report to standard error, then ends the process by that signal as before.
void reportCrashes();

}  // namespace supervisor
