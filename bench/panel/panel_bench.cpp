// One search keystroke and one refresh while playing, in a launched home screen, at 1,000,
// 10,000 and 100,000 songs; each beside a plain baseline over the same songs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "bench/panel/Library.h"
#include "device/springboard/Fixture.h"
#include "tests/support/MelodeckTest.h"

namespace {

constexpr size_t kLargest = 100000;

struct Phone {
    std::unique_ptr<springboard::Fixture> fixture;
    std::vector<id> all;  // the launched song list, largest size
};

Phone& phone() {
    static Phone* p = [] {
        auto* ph = new Phone();
        springboard::FixtureOptions o;
        std::vector<springboard::LibraryEntry> entries;
        for (const mdbench::Song& s : mdbench::generateSongs(kLargest)) {
            springboard::LibraryEntry e;
            e.title = s.title;
            e.artist = s.artist;
            e.album = s.album;
            e.duration = 200;
            entries.push_back(std::move(e));
        }
        o.library = std::move(entries);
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

void BM_Keystroke(benchmark::State& state) {
    songsOf(size_t(state.range(0)));
    id sb = springboard::Host::shared().application();
    UITextField* field = md_global<UITextField*>("searchBar");
    field->setText(NSSTR(kQuery));
    msg<void>(sb, "textDidChange:", field);  // the first keystroke after a change of the list builds
    for (auto _ : state) msg<void>(sb, "textDidChange:", field);
    state.counters["results"] = double(md_global<NSMutableArray*>("result")->count());
    field->setText(NSSTR(""));
    msg<void>(sb, "textDidChange:", field);
}

// The same title bytes, lower-cased and laid end to end, scanned with memchr and memcmp.
void BM_KeystrokeBaseline(benchmark::State& state) {
    NSMutableArray* list = songsOf(size_t(state.range(0)));
    std::string bytes;
    for (id item : *list) bytes += loweredTitle(item) + '\0';
    const size_t n = std::strlen(kQuery);
    for (auto _ : state) {
        const char* p = bytes.data();
        const char* end = p + bytes.size();
        size_t found = 0;
        while (p < end) {
            const char* hit = static_cast<const char*>(std::memchr(p, kQuery[0], size_t(end - p)));
            if (!hit) break;
            if (size_t(end - hit) >= n && std::memcmp(hit, kQuery, n) == 0) {
                ++found;
                hit = static_cast<const char*>(std::memchr(hit, '\0', size_t(end - hit)));
                if (!hit) break;
            }
            p = hit + 1;
        }
        benchmark::DoNotOptimize(found);
    }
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
    for (auto _ : state) msg<void>(sb, "infoMusic");
    state.counters["album"] = double(md_global<NSMutableArray*>("songArtist")->count());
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
BENCHMARK(BM_RefreshBaseline)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshWhilePlaying)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
