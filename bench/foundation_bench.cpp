// The preferences file is polled ten times a second: these are the costs of one read and
// one atomic write of a ten-key file, the baseline for that poll.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "platform/device/DeviceRoot.h"
#include "platform/foundation/Foundation.h"

namespace {

// Times reading and atomically writing a small preferences plist in a throwaway device root. Each
// benchmark declares its Root before touching kPath, because the constructor points the device
// root at a new temporary folder and creates the Preferences folder that the file goes in.
struct Root {
    std::string dir;
    Root() {
        // mkdtemp overwrites the X characters in place, so the template must be a writable array,
        // not a pointer to a literal.
        char tmpl[] = "/tmp/md-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        device::setRoot(dir);
        std::filesystem::create_directories(dir + "/var/mobile/Library/Preferences");
    }
    ~Root() { std::filesystem::remove_all(dir); }
};

// Five booleans, three strings, a double and an integer, so that both directions handle mixed
// value types.
NSMutableDictionary* tenKeys() {
    auto* d = NSMutableDictionary::dictionary();
    d->setObject(NSNumber::numberWithBool(true), "checked");
    d->setObject(NSNumber::numberWithBool(true), "enable");
    d->setObject(NSNumber::numberWithBool(false), "cover");
    d->setObject(NSNumber::numberWithBool(true), "cloud");
    d->setObject(NSNumber::numberWithBool(false), "apex");
    d->setObject(NSSTR("Dark"), "blur");
    d->setObject(NSSTR("white"), "tint");
    d->setObject(NSSTR("red"), "font_tint");
    d->setObject(NSNumber::numberWithDouble(0.45), "alpha");
    d->setObject(NSNumber::numberWithInt(3), "style");
    return d;
}

const char* kPath = "/var/mobile/Library/Preferences/com.example.bench.plist";

void BM_ReadPreferences(benchmark::State& state) {
    Root root;
    // Written once outside the loop, so the timing covers only the read.
    tenKeys()->writeToFile(NSSTR(kPath), true);
    NSString* path = NSSTR(kPath);
    for (auto _ : state) {
        auto* d = NSDictionary::dictionaryWithContentsOfFile(path);
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_ReadPreferences);

void BM_WritePreferencesAtomically(benchmark::State& state) {
    Root root;
    auto* d = tenKeys();
    NSString* path = NSSTR(kPath);
    // The first pass creates the file; later passes replace it with the same contents.
    for (auto _ : state) benchmark::DoNotOptimize(d->writeToFile(path, true));
}
BENCHMARK(BM_WritePreferencesAtomically);

}  // namespace
