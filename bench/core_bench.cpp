// The preferences poll runs ten times a second for the life of the home screen: its common
// tick (read, compare, no write) beside the plain read-and-parse it is built on, and a full
// application of the settings on a library of 10,000 songs. Each iteration has an autorelease
// pool of its own, as each turn of the run loop does.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "device/springboard/Host.h"
#include "platform/device/DeviceRoot.h"
#include "platform/mediaplayer/MediaPlayer.h"
#include "tests/support/Fixture.h"
#include "tests/support/MelodeckTest.h"

namespace {

void writeLibrary(int songs) {
    auto* items = NSMutableArray::array();
    for (int i = 0; i < songs; ++i) {
        auto* item = NSMutableDictionary::dictionary();
        item->setObject(NSString::stringWithFormat("Song %d", i), "title");
        item->setObject(NSString::stringWithFormat("Artist %d", i % 97), "artist");
        item->setObject(NSString::stringWithFormat("Album %d", i % 501), "album");
        item->setObject(NSNumber::numberWithDouble(180 + i % 60), "duration");
        item->setObject(NSNumber::numberWithBool(i % 10 == 0), "cloud");
        items->addObject(item);
    }
    auto* library = NSMutableDictionary::dictionary();
    library->setObject(items, "items");
    NSString* path = NSSTR(medialibrary::kLibraryPath);
    NSFileManager::defaultManager()->createDirectoryAtPath(path->stringByDeletingLastPathComponent(), true);
    library->writeToFile(path, true);
}

// One home screen for the whole run, launched with the library loaded and settings applied.
id springBoard() {
    static id app = [] {
        objc::AutoreleasePool pool;
        char tmpl[] = "/tmp/md-core-bench-XXXXXX";
        std::string root = mkdtemp(tmpl);
        device::setRoot(root);
        writeLibrary(10000);
        springboard::installBuiltPackage(root);
        springboard::Options o;
        o.deviceRoot = root;
        springboard::Host::shared().boot(o);
        md_test_writePref("enable", true);
        md_test_writePref("tint", "white");
        md_test_writePref("font_tint", "red");
        md_test_writePref("blur", "light_keyboard");  // the last row of the style table
        springboard::Host::shared().launch();
        return springboard::Host::shared().application();
    }();
    return app;
}

void BM_ReadAndParseBaseline(benchmark::State& state) {
    springBoard();
    NSString* path = NSSTR(md_test_preferencesPath().c_str());
    for (auto _ : state) {
        objc::AutoreleasePool pool;
        benchmark::DoNotOptimize(NSDictionary::dictionaryWithContentsOfFile(path));
    }
}
BENCHMARK(BM_ReadAndParseBaseline);

void BM_PollTickUnchanged(benchmark::State& state) {
    id app = springBoard();
    msg<void>(app, "changePreferences");  // applies anything pending; "checked" is YES after
    for (auto _ : state) {
        objc::AutoreleasePool pool;
        msg<void>(app, "changePreferences");
    }
}
BENCHMARK(BM_PollTickUnchanged);

void BM_ChangesPrefs10000Songs(benchmark::State& state) {
    id app = springBoard();
    md_test_writePref("cloud", state.range(0) != 0);
    msg<void>(app, "changePreferences");
    for (auto _ : state) {
        objc::AutoreleasePool pool;
        msg<void>(app, "changesPrefs");
    }
    state.SetLabel(state.range(0) ? "cloud on: the list replaced"
                                  : "cloud off: refilled without cloud items");
}
BENCHMARK(BM_ChangesPrefs10000Songs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// A preferences file that cannot be written leaves it unapplied: every tick tries the write
// and applies every setting again. Its cost per tick against the 0.1 s period is the share
// of a core that state takes (arg 0: the file replaced by a folder; 1: the lock file a folder).
void BM_PollTickWhileTheFileCannotBeWritten(benchmark::State& state) {
    id app = springBoard();
    namespace fs = std::filesystem;
    std::string file = device::hostPath(md_test_preferencesPath());
    std::string blocked = state.range(0) ? file + ".lock" : file;
    std::string saved = file + ".saved";
    fs::copy_file(file, saved, fs::copy_options::overwrite_existing);
    md_test_writePref("tint", "red");  // unapplied, and stays so
    fs::remove(blocked);
    fs::create_directories(blocked);
    for (auto _ : state) {
        objc::AutoreleasePool pool;
        msg<void>(app, "changePreferences");
    }
    fs::remove(blocked);
    fs::rename(saved, file);
    state.SetLabel(state.range(0) ? "lock file a folder" : "preferences file a folder");
}
BENCHMARK(BM_PollTickWhileTheFileCannotBeWritten)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
