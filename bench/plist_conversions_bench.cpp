// One settings write in memory, as the stress of the preferences file makes them: the file's
// XML read into a dictionary, one key set, the dictionary written back as XML. Once through
// libplist alone (its nodes), once through Foundation's property lists (the screen of the
// bytes, the objects made from the nodes and the nodes made from the objects on top), for a
// file of as many keys as the argument; `ratio` in the second is its time over the first's,
// both measured in the same run.
#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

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

size_t libplistWrite(const std::vector<uint8_t>& bytes) {
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()), &root);
    plist_dict_set_item(root, "new", plist_new_bool(1));
    plist_dict_set_item(root, "checked", plist_new_bool(0));
    char* xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(root, &xml, &len);
    free(xml);
    plist_free(root);
    return len;
}

// As the settings side's read-modify-write does it (plist::updateDictionaryFile).
size_t foundationWrite(const std::vector<uint8_t>& bytes) {
    objc::AutoreleasePool pool;
    plist::DictionaryEdit edit(bytes);
    edit.dictionary()->setObject(NSNumber::numberWithBool(true), "new");
    edit.dictionary()->setObject(NSNumber::numberWithBool(false), "checked");
    return edit.toXML().size();
}

// The same with every node made again from the objects, as before.
size_t foundationWriteAllNodes(const std::vector<uint8_t>& bytes) {
    objc::AutoreleasePool pool;
    auto* d = dynamic_cast<NSMutableDictionary*>(plist::parse(bytes));
    d->setObject(NSNumber::numberWithBool(true), "new");
    d->setObject(NSNumber::numberWithBool(false), "checked");
    return plist::toXML(d).size();
}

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

void BM_SettingsWriteLibplistAlone(benchmark::State& state) {
    const auto bytes = settingsFile(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(libplistWrite(bytes));
}
BENCHMARK(BM_SettingsWriteLibplistAlone)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Against libplist alone in rounds that take turns, so that both see the same machine: the
// middle of the rounds' ratios.
template <class F>
double ratioToLibplist(const F& write, const std::vector<uint8_t>& bytes) {
    std::vector<double> ratios;
    for (int round = 0; round < 7; ++round)
        ratios.push_back(bestSeconds([&] { return write(bytes); }) /
                         bestSeconds([&] { return libplistWrite(bytes); }));
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

void BM_SettingsWriteThroughFoundation(benchmark::State& state) {
    const auto bytes = settingsFile(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(foundationWrite(bytes));
    state.counters["ratio"] = ratioToLibplist(foundationWrite, bytes);
}
BENCHMARK(BM_SettingsWriteThroughFoundation)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SettingsWriteAllNodesMadeAgain(benchmark::State& state) {
    const auto bytes = settingsFile(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(foundationWriteAllNodes(bytes));
    state.counters["ratio"] = ratioToLibplist(foundationWriteAllNodes, bytes);
}
BENCHMARK(BM_SettingsWriteAllNodesMadeAgain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
