// A host that loads the library it is given and crashes inside it, as a fault of the library
// would crash the home screen: the crash report names the frames.
#include <dlfcn.h>

#include <cstdio>

#include "device/supervisor/CrashReport.h"

int main(int argc, char** argv) {
    supervisor::reportCrashes();
    void* library = argc == 2 ? dlopen(argv[1], RTLD_NOW | RTLD_GLOBAL) : nullptr;
    if (!library) {
        fprintf(stderr, "usage: crash_host LIBRARY (%s)\n", dlerror());
        return 2;
    }
    using Inspect = const char* (*)(const char*);
    auto inspect = reinterpret_cast<Inspect>(dlsym(library, "melodeck_inspect"));
    if (!inspect) return 2;
    inspect(reinterpret_cast<const char*>(16));  // names that are no memory of the process
    return 0;
}
