// The simulator's scripts: any text is parsed whole or refused with the failing line, never
// a crash (running is left out: a parsed script is bounded by the parser's checks).
#include <cstdlib>
#include <string>

#include "device/sim/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto commands = sim::parseScript(std::string(reinterpret_cast<const char*>(data), size));
        for (const sim::Command& c : commands)
            if (!c.entry) abort();
    } catch (const sim::ScriptError& e) {
        if (e.line < 1) abort();
    }
    return 0;
}
