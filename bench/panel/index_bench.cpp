// One keystroke's scan of the title index, beside a plain memchr scan of the same bytes.
// Each iteration has an autorelease pool of its own, as each turn of the run loop does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "bench/panel/Library.h"
#include "panel/TitleIndex.h"
#include "platform/mediaplayer/MediaPlayer.h"

namespace {

struct Fixture {
    NSMutableArray* list = NSMutableArray::array();
    std::string bytes;  // the lower-cased titles, NUL after each
};

Fixture& library(size_t n) {
    static std::map<size_t, Fixture*> made;
    Fixture*& f = made[n];
    if (!f) {
        f = new Fixture();
        for (const mdbench::Song& s : mdbench::generateSongs(n)) {
            auto* item = new MPMediaItem();
            item->title = NSString::with(s.title);
            item->artist = NSString::with(s.artist);
            item->album = NSString::with(s.album);
            f->list->addObject(item);
            f->bytes += lowercaseUTF8(s.title);
            f->bytes += '\0';
        }
    }
    return *f;
}

// The query; Q=... in the environment measures another one.
const char* const kQuery = getenv("Q") ? getenv("Q") : "love";

// The plain scan: memchr for the first byte, memcmp for the rest, next title on a match.
void BM_KeystrokeBaselineScan(benchmark::State& state) {
    Fixture& f = library(size_t(state.range(0)));
    const size_t n = std::strlen(kQuery);
    for (auto _ : state) {
        objc::AutoreleasePool pool;
        const size_t found = mdbench::baselineScan(f.bytes, kQuery, n);
        benchmark::DoNotOptimize(found);
        state.counters["matches"] = double(found);
    }
}

void BM_KeystrokeIndexSearch(benchmark::State& state) {
    Fixture& f = library(size_t(state.range(0)));
    md::TitleIndex index;
    NSMutableArray* out = NSMutableArray::array();
    index.search(f.list, kQuery, out);  // built once, as the first keystroke does
    for (auto _ : state) {
        objc::AutoreleasePool pool;
        out->removeAllObjects();
        index.search(f.list, kQuery, out);
        benchmark::DoNotOptimize(out->count());
    }
    state.counters["matches"] = double(out->count());
    state.counters["bytes"] = double(f.bytes.size());
}

// A change of the list: one song moves to the end.
void changeList(NSMutableArray* list) {
    id first = list->firstObject();
    list->removeObjectAtIndex(0);
    list->addObject(first);
}

// The panel indexes the song list where it changes it: the cost of that.
void BM_IndexBuildAtListChange(benchmark::State& state) {
    Fixture& f = library(size_t(state.range(0)));
    md::TitleIndex index;
    for (auto _ : state) {
        objc::AutoreleasePool pool;
        state.PauseTiming();
        changeList(f.list);
        state.ResumeTiming();
        index.prepare(f.list);
    }
}

// The first keystroke after the list changed, `refilled` with the same items (as applying the
// preferences does) or changed and indexed at the change.
void firstKeystroke(benchmark::State& state, bool refilled) {
    Fixture& f = library(size_t(state.range(0)));
    md::TitleIndex index;
    NSMutableArray* out = NSMutableArray::array();
    index.search(f.list, kQuery, out);
    for (auto _ : state) {
        objc::AutoreleasePool pool;
        state.PauseTiming();
        if (refilled) {
            f.list->setArray(NSArray::arrayWithArray(f.list));
        } else {
            changeList(f.list);
            index.prepare(f.list);
        }
        out->removeAllObjects();
        state.ResumeTiming();
        index.search(f.list, kQuery, out);
        benchmark::DoNotOptimize(out->count());
    }
    state.counters["matches"] = double(out->count());
}
void BM_FirstKeystrokeAfterListChange(benchmark::State& state) { firstKeystroke(state, false); }
void BM_FirstKeystrokeAfterListRefill(benchmark::State& state) { firstKeystroke(state, true); }

BENCHMARK(BM_IndexBuildAtListChange)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstKeystrokeAfterListChange)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstKeystrokeAfterListRefill)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeBaselineScan)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeIndexSearch)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
