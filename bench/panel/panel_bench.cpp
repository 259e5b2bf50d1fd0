// One search keystroke and one refresh while playing, in a launched home screen, at 1,000,
// 10,000 and 100,000 songs; each beside a plain baseline over the same songs. A table only
// takes its row counts when reloaded; the cells it shows are built by the layout pass before
// the next frame, so each is measured twice: the call itself, and that layout pass (where
// every cell built reads the preferences and its picture afresh). Each iteration has an
// autorelease pool of its own, as each turn of the run loop does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>

#include "bench/panel/DeviceLibrary.h"
#include "tests/support/Fixture.h"
#include "tests/support/MelodeckTest.h"

namespace {

constexpr size_t kLargest = 100000;

struct Phone {
    std::unique_ptr<springboard::Fixture> fixture;
    std::vector<id> all;  // the launched song list, largest size
};

Phone& phone() {
    static Phone* p = [] {
        objc::AutoreleasePool pool;  // the launch's temporaries, the parsed library among them
        auto* ph = new Phone();
        springboard::FixtureOptions o;
        o.library = mdbench::deviceLibrary(kLargest, 200);
        ph->fixture = std::make_unique<springboard::Fixture>(std::move(o));
        ph->all = md_global<NSMutableArray*>("songList")->items();
        return ph;
    }();
    return *p;
}

// The song list cut to its first n songs, as the preferences would refill it.
NSMutableArray* songsOf(size_t n) {
    Phone& ph = phone();
    NSMutableArray* list = md_global<NSMutableArray*>("songList");
    if (list->count() != n) {
        list->setArray(NSArray::arrayWithObjects(std::vector<id>(ph.all.begin(), ph.all.begin() + long(n))));
        md_global<UITableView*>("tableView")->reloadData();
    }
    return list;
}

std::string loweredTitle(id item) {
    auto* t =
        dynamic_cast<NSString*>(static_cast<MPMediaItem*>(item)->valueForProperty(MPMediaItemPropertyTitle));
    return t ? lowercaseUTF8(t->str()) : std::string();
}

const char* const kQuery = "love";

// Times `layout` alone, after `before` has run untimed, once per iteration.
void timeLayouts(benchmark::State& state, const std::function<void()>& before, UITableView* table) {
    size_t cells = 0;
    for (auto _ : state) {
        objc::AutoreleasePool pool;
        before();
        if (!table->needsLayout()) {
            state.SkipWithError("the table was not marked for layout");
            return;
        }
        auto t0 = std::chrono::steady_clock::now();
        table->layoutIfNeeded();
        auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        cells = table->visibleCells().size();
    }
    state.counters["cells"] = double(cells);
}

struct Search {
    id sb = nullptr;
    UITextField* field = nullptr;
    UITableView* table = nullptr;
    explicit Search(size_t songs) {
        songsOf(songs);  // launches the home screen first
        sb = springboard::Host::shared().application();
        field = md_global<UITextField*>("searchBar");
        table = md_global<UITableView*>("tableView");
        field->setText(NSSTR(kQuery));
        key();  // the first keystroke after a change of the list builds the index
        table->layoutIfNeeded();
    }
    ~Search() {  // NOLINT(bugprone-exception-escape): a failed send ends the benchmark anyway
        field->setText(NSSTR(""));
        key();
        table->layoutIfNeeded();
    }
    void key() const { msg<void>(sb, "textDidChange:", field); }
};

// The keystroke: the search and the table's reload.
void BM_Keystroke(benchmark::State& state) {
    Search search(size_t(state.range(0)));
    for (auto _ : state) {
        objc::AutoreleasePool pool;
        search.key();
    }
    state.counters["results"] = double(md_global<NSMutableArray*>("result")->count());
}

// The last letter of the query typed ("lov", then "love"): a keystroke that extends the query
// looks only at what the one before found. Only that keystroke is timed.
void BM_TypedKeystroke(benchmark::State& state) {
    Search search(size_t(state.range(0)));
    const std::string query = kQuery;
    NSString* before = NSString::with(query.substr(0, query.size() - 1));
    NSString* after = NSString::with(query);
    for (auto _ : state) {
        objc::AutoreleasePool pool;
        state.PauseTiming();
        search.field->setText(before);
        search.key();
        search.field->setText(after);
        state.ResumeTiming();
        search.key();
    }
    state.counters["results"] = double(md_global<NSMutableArray*>("result")->count());
}

// The layout pass after a keystroke, which builds the rows the next frame shows.
void BM_KeystrokeLayout(benchmark::State& state) {
    Search search(size_t(state.range(0)));
    timeLayouts(
        state, [&] { search.key(); }, search.table);
}

// The same title bytes, lower-cased and laid end to end, scanned with memchr and memcmp.
void BM_KeystrokeBaseline(benchmark::State& state) {
    NSMutableArray* list = songsOf(size_t(state.range(0)));
    std::string bytes;
    for (id item : *list) bytes += loweredTitle(item) + '\0';
    const size_t n = std::strlen(kQuery);
    for (auto _ : state) {
        objc::AutoreleasePool pool;
        const size_t found = mdbench::baselineScan(bytes, kQuery, n);
        benchmark::DoNotOptimize(found);
    }
}

// Measuring every row of the whole song list, as asking the content size or the last row's
// rectangle after a reload does: one height question per row.
void BM_SongTableMeasureAll(benchmark::State& state) {
    songsOf(size_t(state.range(0)));
    UITableView* table = md_global<UITableView*>("tableView");
    for (auto _ : state) {
        objc::AutoreleasePool pool;
        state.PauseTiming();
        table->reloadData();
        table->layoutIfNeeded();
        state.ResumeTiming();
        benchmark::DoNotOptimize(table->contentSize());
    }
    state.counters["rows"] = double(table->numberOfRowsInSection(0));
}

void playMiddleSong(NSMutableArray* list) {
    MPMusicPlayerController* player = MPMusicPlayerController::iPodMusicPlayer();
    player->setQueueWithQuery(md_global<MPMediaQuery*>("fullList"));
    player->setNowPlayingItem(static_cast<MPMediaItem*>(list->objectAtIndex(list->count() / 2)));
    player->play();
}

void BM_RefreshWhilePlaying(benchmark::State& state) {
    NSMutableArray* list = songsOf(size_t(state.range(0)));
    playMiddleSong(list);
    id sb = springboard::Host::shared().application();
    msg<void>(sb, "infoMusic");
    md_global<UITableView*>("tableView")->layoutIfNeeded();
    md_global<UITableView*>("tablev")->layoutIfNeeded();
    for (auto _ : state) {
        objc::AutoreleasePool pool;
        msg<void>(sb, "infoMusic");
    }
    state.counters["album"] = double(md_global<NSMutableArray*>("songArtist")->count());
}

// The layout pass after a refresh: the album table, reloaded by every refresh, builds its rows.
void BM_RefreshLayout(benchmark::State& state) {
    NSMutableArray* list = songsOf(size_t(state.range(0)));
    playMiddleSong(list);
    id sb = springboard::Host::shared().application();
    msg<void>(sb, "infoMusic");
    md_global<UITableView*>("tableView")->layoutIfNeeded();
    timeLayouts(
        state, [&] { msg<void>(sb, "infoMusic"); }, md_global<UITableView*>("tablev"));
}

// The refresh's comparisons as a plain walk of the song list: album, then title and artist.
void BM_RefreshBaseline(benchmark::State& state) {
    NSMutableArray* list = songsOf(size_t(state.range(0)));
    playMiddleSong(list);
    auto* playing = static_cast<MPMediaItem*>(list->objectAtIndex(list->count() / 2));
    auto prop = [](id item, NSString* key) {
        return dynamic_cast<NSString*>(static_cast<MPMediaItem*>(item)->valueForProperty(key));
    };
    NSString* album = prop(playing, MPMediaItemPropertyAlbumTitle);
    NSString* title = prop(playing, MPMediaItemPropertyTitle);
    NSString* artist = prop(playing, MPMediaItemPropertyArtist);
    auto same = [](NSString* a, NSString* b) { return a && b && a->isEqualToString(b); };
    NSMutableArray* others = NSMutableArray::array();
    for (auto _ : state) {
        objc::AutoreleasePool pool;
        others->removeAllObjects();
        long selected = -1;
        for (unsigned long k = 0; k < list->count(); ++k) {
            id item = list->objectAtIndex(k);
            if (!same(prop(item, MPMediaItemPropertyAlbumTitle), album)) continue;
            if (same(prop(item, MPMediaItemPropertyTitle), title) &&
                same(prop(item, MPMediaItemPropertyArtist), artist))
                selected = long(k);
            else
                others->addObject(item);
        }
        benchmark::DoNotOptimize(selected);
    }
}

BENCHMARK(BM_KeystrokeBaseline)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Keystroke)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypedKeystroke)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeLayout)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SongTableMeasureAll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshBaseline)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshWhilePlaying)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshLayout)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
