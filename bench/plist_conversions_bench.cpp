// One settings write, as the stress of the preferences file makes them: the file's XML read,
// one key set and "checked" set, the dictionary written back as XML. Once through libplist
// alone (its nodes), then through Foundation's property lists as the settings writers do it
// (the bytes screened, the keys set on the nodes read), with the change made through the
// dictionary's objects, and with every node made again from the objects (as before), for a
// file of as many keys as the argument. In memory, and as a whole write of a file: libplist
// alone then takes the lock file, reads the file, writes a temporary file beside it, flushes
// it and renames it over, as `plist::updateDictionaryFile` does beside its checks. `ratio` is
// a way's time over libplist alone's, both measured in the same run, in rounds that take turns.
//
// `bench_plist_conversions --count KEYS` makes 5 writes of each way, in memory and of the file,
// and nothing else, for callgrind: the instructions of each are those of its function
// (`libplistWrite`, `editedOnTheNodes`, ..., `libplistFileWrite`, `foundationFileWrite`).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <plist/plist.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/device/DeviceRoot.h"
#include "platform/device/TemporaryFile.h"
#include "platform/foundation/Foundation.h"

namespace {

std::vector<uint8_t> settingsFile(int keys) {
    plist_t d = plist_new_dict();
    plist_dict_set_item(d, "enable", plist_new_bool(1));
    plist_dict_set_item(d, "checked", plist_new_bool(0));
    for (int i = 0; i < keys; ++i)
        plist_dict_set_item(d, ("a" + std::to_string(i)).c_str(), plist_new_bool(1));
    char* xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(d, &xml, &len);
    std::vector<uint8_t> bytes(xml, xml + len);
    free(xml);
    plist_free(d);
    return bytes;
}

// ---- in memory -------------------------------------------------------------------------

[[gnu::noinline]] std::string libplistWrite(const std::vector<uint8_t>& bytes) {
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()), &root);
    plist_dict_set_item(root, "new", plist_new_bool(1));
    plist_dict_set_item(root, "checked", plist_new_bool(0));
    char* xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(root, &xml, &len);
    std::string s(xml, len);
    free(xml);
    plist_free(root);
    return s;
}

// As the settings writers' read-modify-write does it (plist::updateDictionaryFile).
[[gnu::noinline]] std::string editedOnTheNodes(const std::vector<uint8_t>& bytes) {
    objc::AutoreleasePool pool;
    plist::DictionaryEdit edit(bytes);
    edit.setObject(NSNumber::numberWithBool(true), "new");
    edit.setObject(NSNumber::numberWithBool(false), "checked");
    return edit.toXML();
}

// A change that needs the dictionary's objects.
[[gnu::noinline]] std::string editedThroughTheObjects(const std::vector<uint8_t>& bytes) {
    objc::AutoreleasePool pool;
    plist::DictionaryEdit edit(bytes);
    edit.dictionary()->setObject(NSNumber::numberWithBool(true), "new");
    edit.dictionary()->setObject(NSNumber::numberWithBool(false), "checked");
    return edit.toXML();
}

// Every node made again from the objects, as before.
[[gnu::noinline]] std::string allNodesMadeAgain(const std::vector<uint8_t>& bytes) {
    objc::AutoreleasePool pool;
    auto* d = dynamic_cast<NSMutableDictionary*>(plist::parse(bytes));
    d->setObject(NSNumber::numberWithBool(true), "new");
    d->setObject(NSNumber::numberWithBool(false), "checked");
    return plist::toXML(d);
}

// ---- a whole write of a file -------------------------------------------------------------

// A device root of its own, with the file in it; gone at the end.
struct FileRoot {
    std::string root;
    const std::string devicePath = "/var/mobile/Library/Preferences/com.melodeck.bench.plist";
    std::string host, alone;  // the file ours write, and the one libplist alone writes
    explicit FileRoot(const std::vector<uint8_t>& bytes) {
        char t[] = "/tmp/md-plist-bench-XXXXXX";
        root = mkdtemp(t);
        device::setRoot(root);
        host = device::hostPath(devicePath);
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        alone = host + ".alone.plist";
        for (const std::string* p : {&host, &alone})
            device::writeFileAtomically(*p, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    }
    ~FileRoot() { std::filesystem::remove_all(root); }
};

std::vector<uint8_t> readAll(int fd) {
    struct stat st {};
    fstat(fd, &st);
    std::vector<uint8_t> b(size_t(st.st_size));
    size_t got = 0;
    for (ssize_t n; got < b.size() && (n = read(fd, b.data() + got, b.size() - got)) > 0;) got += size_t(n);
    b.resize(got);
    return b;
}

// The same file work as ours, with nothing of its checks: the lock, the read, a temporary
// file made new beside the file, written, flushed, renamed over.
[[gnu::noinline]] size_t libplistFileWrite(const std::string& path) {
    int lock = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    flock(lock, LOCK_EX);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const std::string xml = libplistWrite(readAll(fd));
    close(fd);
    const std::string tmp = path + ".tmp." + std::to_string(getpid());
    int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    const bool ok = write(out, xml.data(), xml.size()) == ssize_t(xml.size()) && fsync(out) == 0;
    close(out);
    rename(tmp.c_str(), path.c_str());
    flock(lock, LOCK_UN);
    close(lock);
    return ok ? xml.size() : 0;
}

[[gnu::noinline]] size_t foundationFileWrite(const std::string& devicePath) {
    objc::AutoreleasePool pool;
    return plist::updateDictionaryFile(devicePath, [](plist::DictionaryEdit& d) {
               d.setObject(NSNumber::numberWithBool(true), "new");
               d.setObject(NSNumber::numberWithBool(false), "checked");
           }) == plist::Update::Written;
}

// ---- measures ----------------------------------------------------------------------------

// Seconds a write, the best of a few short runs.
template <class F>
double bestSeconds(const F& write) {
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const int n = 10;
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(write());
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n);
    }
    return best;
}

// Against libplist alone in rounds that take turns, so that both see the same machine: the
// middle of the rounds' ratios.
template <class F, class G>
double ratioTo(const F& write, const G& alone) {
    std::vector<double> ratios;
    for (int round = 0; round < 7; ++round) ratios.push_back(bestSeconds(write) / bestSeconds(alone));
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

template <std::string (*Write)(const std::vector<uint8_t>&)>
void inMemory(benchmark::State& state) {
    const auto bytes = settingsFile(int(state.range(0)));
    if (Write != libplistWrite && Write(bytes) != libplistWrite(bytes))
        state.SkipWithError("not libplist's XML");
    for (auto _ : state) benchmark::DoNotOptimize(Write(bytes));
    if (Write != libplistWrite)
        state.counters["ratio"] = ratioTo([&] { return Write(bytes); }, [&] { return libplistWrite(bytes); });
}

void BM_SettingsWriteLibplistAlone(benchmark::State& state) { inMemory<libplistWrite>(state); }
void BM_SettingsWriteThroughFoundation(benchmark::State& state) { inMemory<editedOnTheNodes>(state); }
void BM_SettingsWriteThroughTheObjects(benchmark::State& state) { inMemory<editedThroughTheObjects>(state); }
void BM_SettingsWriteAllNodesMadeAgain(benchmark::State& state) { inMemory<allNodesMadeAgain>(state); }
BENCHMARK(BM_SettingsWriteLibplistAlone)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsWriteThroughFoundation)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsWriteThroughTheObjects)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsWriteAllNodesMadeAgain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SettingsFileWriteLibplistAlone(benchmark::State& state) {
    FileRoot f(settingsFile(int(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(libplistFileWrite(f.alone));
}
BENCHMARK(BM_SettingsFileWriteLibplistAlone)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SettingsFileWriteThroughFoundation(benchmark::State& state) {
    FileRoot f(settingsFile(int(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(foundationFileWrite(f.devicePath));
    state.counters["ratio"] = ratioTo([&] { return foundationFileWrite(f.devicePath); },
                                      [&] { return libplistFileWrite(f.alone); });
    // Both wrote the same file.
    if (device::readHostFile(f.host) != device::readHostFile(f.alone))
        state.SkipWithError("the files differ");
}
BENCHMARK(BM_SettingsFileWriteThroughFoundation)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void countWrites(int keys) {
    const auto bytes = settingsFile(keys);
    for (auto write : {libplistWrite, editedOnTheNodes, editedThroughTheObjects, allNodesMadeAgain})
        for (int i = 0; i < 5; ++i) benchmark::DoNotOptimize(write(bytes));
    FileRoot f(bytes);
    for (int i = 0; i < 5; ++i) {
        benchmark::DoNotOptimize(libplistFileWrite(f.alone));
        benchmark::DoNotOptimize(foundationFileWrite(f.devicePath));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--count") == 0) {
        countWrites(std::atoi(argv[2]));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
