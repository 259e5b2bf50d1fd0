#include "panel/TitleIndex.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <typeinfo>

#include "platform/foundation/DeviceLayerOnly.h"
#include "platform/mediaplayer/MediaPlayer.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace md {

namespace {

uint64_t below(unsigned k) { return (uint64_t(1) << k) - 1; }

constexpr size_t kBlock = 256;      // slots a block: one for each third byte of a run
constexpr size_t kLongTitle = 256;  // bytes from which a title's places do not fit its key
constexpr uint32_t kMaxRunTitles = uint32_t(1) << 24;

uint32_t firstTwo(const char* p) { return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8; }

// The first place at or after `from` not below `want`, by steps that double: the lists
// intersected may be of very different lengths.
const uint32_t* gallop(const uint32_t* from, const uint32_t* end, uint32_t want) {
    if (from == end || *from >= want) return from;
    size_t step = 1;
    while (step < size_t(end - from) && from[step] < want) from += step, step *= 2;
    return std::lower_bound(from + 1, from + std::min(step + 1, size_t(end - from)), want);
}

// Keeps the starts s for which s + offset is one of the places (both ascending): a merge
// without branches on the comparisons when the lists are alike in length, steps that double
// through the places when they are far longer.
void keepStartsAt(std::vector<uint32_t>& starts, std::span<const uint32_t> places, uint32_t offset) {
    const uint32_t* at = places.data();
    const uint32_t* const end = at + places.size();
    size_t kept = 0;
    if (places.size() > 16 * starts.size()) {
        for (uint32_t s : starts) {
            at = gallop(at, end, s + offset);
            if (at == end) break;
            if (*at == s + offset) starts[kept++] = s;
        }
    } else {
        for (size_t i = 0; i < starts.size() && at != end;) {
            const uint32_t s = starts[i], want = s + offset, place = *at;
            starts[kept] = s;
            kept += want == place;
            i += want <= place;
            at += place <= want;
        }
    }
    starts.resize(kept);
}

// Nearly every item is exactly a media item and every title exactly a text: comparing the
// type first spares most of the casts' walks of the class tree.
template <class T>
const T* exactly(const NSObject* o) {
    if (o && typeid(*o) == typeid(T)) return static_cast<const T*>(o);
    return dynamic_cast<const T*>(o);
}

// One scan of the joined titles, block by block. Per block the scan hands in where every
// compared byte of the query matches and where the NULs between titles lie; the walk
// turns that into positions from the masks alone, so that no block waits on a load of where
// the last matching title ended.
struct Walk {
    std::vector<size_t>& matched;  // the positions of the matching items
    const char* s;
    std::string_view q;
    size_t titles = 0;      // the titles wholly before the block
    bool skipping = false;  // the block starts inside a title that matched already

    __attribute__((always_inline)) void block(size_t i, uint64_t m, uint64_t z) {
        if (skipping) {
            if (!z)
                m = 0;
            else
                m &= ~below(unsigned(__builtin_ctzll(z)) + 1), skipping = false;
        }
        const size_t n = q.size();
        while (m) {
            const unsigned p = unsigned(__builtin_ctzll(m));
            // Beyond four bytes the masks hold the first two and the last two only.
            if (n > 4 && std::memcmp(s + i + p + 2, q.data() + 2, n - 4) != 0) {
                m &= m - 1;
                continue;
            }
            matched.push_back(titles + size_t(__builtin_popcountll(z & below(p))));
            // Each item once: on from the end of this title.
            const uint64_t rest = z & ~below(p + 1);
            if (rest)
                m &= ~below(unsigned(__builtin_ctzll(rest)) + 1);
            else
                m = 0, skipping = true;
        }
        titles += size_t(__builtin_popcountll(z));
    }
};

// The bytes compared per position: 0, 1, n-2 and n-1, which is every byte up to four.
struct Probes {
    size_t p1, p2, last;
    explicit Probes(size_t n) : p1(n > 1 ? 1 : 0), p2(n > 2 ? n - 2 : 0), last(n - 1) {}
};

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("popcnt"))) void scanNarrow(const char* s, size_t length, Walk& walk) {
    const std::string_view q = walk.q;
    const Probes at(q.size());
    const __m128i c0 = _mm_set1_epi8(q[0]), c1 = _mm_set1_epi8(q[at.p1]), c2 = _mm_set1_epi8(q[at.p2]),
                  c3 = _mm_set1_epi8(q[at.last]), zero = _mm_setzero_si128();
    auto load = [s](size_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k)); };
    for (size_t i = 0; i < length; i += 16) {
        const __m128i a = load(i);
        const __m128i hit = _mm_and_si128(
            _mm_and_si128(_mm_cmpeq_epi8(a, c0), _mm_cmpeq_epi8(load(i + at.p1), c1)),
            _mm_and_si128(_mm_cmpeq_epi8(load(i + at.p2), c2), _mm_cmpeq_epi8(load(i + at.last), c3)));
        walk.block(i, uint32_t(_mm_movemask_epi8(hit)), uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, zero))));
    }
}

__attribute__((target("avx2"), always_inline)) inline __m256i loadWide(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2,popcnt"))) void scanWide(const char* s, size_t length, Walk& walk) {
    const std::string_view q = walk.q;
    const Probes at(q.size());
    const __m256i c0 = _mm256_set1_epi8(q[0]), c1 = _mm256_set1_epi8(q[at.p1]),
                  c2 = _mm256_set1_epi8(q[at.p2]), c3 = _mm256_set1_epi8(q[at.last]),
                  zero = _mm256_setzero_si256();
    for (size_t i = 0; i < length; i += 32) {
        const __m256i a = loadWide(s + i);
        const __m256i hit = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpeq_epi8(a, c0), _mm256_cmpeq_epi8(loadWide(s + i + at.p1), c1)),
            _mm256_and_si256(_mm256_cmpeq_epi8(loadWide(s + i + at.p2), c2),
                             _mm256_cmpeq_epi8(loadWide(s + i + at.last), c3)));
        walk.block(i, uint32_t(_mm256_movemask_epi8(hit)),
                   uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, zero))));
    }
}
#endif

}  // namespace

TitleIndex& TitleIndex::songs() {
    static TitleIndex* index = new TitleIndex();
    return *index;
}

TitleIndex::~TitleIndex() { finishBuilding(); }

void TitleIndex::finishBuilding() {
    if (building_.joinable()) building_.join();
}

void TitleIndex::rebuild(const NSArray* list) {
    finishBuilding();
    builtFrom_.take(list);
    std::erase_if(retired_, [](const Strong<NSArray>& a) { return a->retainCount() == 1; });
    if (held_ && held_->retainCount() > 1) retired_.push_back(held_);
    held_ = objc::adopt(new NSArray(list->items()));
    lastQuery_.clear();
    lastMatches_.clear();
    // The first index is built aside: the launch's first frame does not need it, and the
    // first keystroke waits for what is left of it. It reads only the titles of the items
    // its own copy holds, which nobody changes.
    if (std::exchange(builtOnce_, true)) return index(held_->items());
    try {
        building_ = std::thread([this] { index(held_->items()); });
    } catch (const std::system_error&) {
        index(held_->items());
    }
}

void TitleIndex::index(const std::vector<id>& items) {
    std::vector<const std::string*> titles;
    titles.reserve(items.size());
    size_t bytes = 0;
    titleHoldsNul_ = false;
    for (id obj : items) {
        const auto* item = exactly<MPMediaItem>(obj);
        const auto* title =
            item ? exactly<NSString>(item->valueForProperty(MPMediaItemPropertyTitle)) : nullptr;
        titles.push_back(title ? &title->str() : nullptr);
        if (!title) continue;
        bytes += title->str().size();
        titleHoldsNul_ = titleHoldsNul_ || title->str().find('\0') != std::string::npos;
    }
    ends_.clear();
    ends_.reserve(titles.size());
    text_.clear();
    if (titleHoldsNul_) {
        for (const std::string* t : titles) {
            if (t) text_ += lowercaseUTF8(*t);
            ends_.push_back(text_.size());
            text_ += '\0';
        }
    } else {
        // One lower-casing of the joined titles: the NULs between them map to themselves and
        // end any sequence, so each title maps as it would alone; its length may change.
        std::string joined;
        joined.reserve(bytes + titles.size());
        for (const std::string* t : titles) {
            if (t) joined += *t;
            joined += '\0';
        }
        text_ = lowercaseUTF8(joined);
        for (const char* p = text_.data();
             (p = static_cast<const char*>(std::memchr(p, '\0', size_t(text_.data() + text_.size() - p))));)
            ends_.push_back(size_t(p++ - text_.data()));
    }
    textLength_ = text_.size();
    buildRuns();
}

void TitleIndex::buildRuns() {
    runBlock_.assign(size_t(1) << 16, 0);
    runStart_.clear();
    runPlaces_.clear();
    longTitles_.clear();
    byRuns_ = !titleHoldsNul_ && ends_.size() < kMaxRunTitles && textLength_ < UINT32_MAX;
    if (!byRuns_) return;
    auto slotOf = [this](const char* p) {
        uint32_t& block = runBlock_[firstTwo(p)];
        if (!block) {
            runStart_.resize(runStart_.size() + kBlock, 0);
            block = uint32_t(runStart_.size() / kBlock);
        }
        return (block - 1) * kBlock + uint8_t(p[2]);
    };
    auto eachRun = [&](auto&& f) {
        for (uint32_t k = 0; k < ends_.size(); ++k) {
            const std::string_view t = title(k);
            if (t.size() >= kLongTitle) continue;
            for (uint32_t i = 0; i + 3 <= t.size(); ++i) f(slotOf(t.data() + i), k << 8 | i);
        }
    };
    eachRun([&](size_t slot, uint32_t) { ++runStart_[slot]; });
    uint32_t total = 0;
    for (uint32_t& s : runStart_) total += std::exchange(s, total);
    runStart_.push_back(total);
    runPlaces_.resize(total);
    std::vector<uint32_t> next(runStart_.begin(), runStart_.end() - 1);
    eachRun([&](size_t slot, uint32_t place) { runPlaces_[next[slot]++] = place; });
    for (uint32_t k = 0; k < ends_.size(); ++k)
        if (title(k).size() >= kLongTitle) longTitles_.push_back(k);
}

std::span<const uint32_t> TitleIndex::placesOf(const char* run) const {
    const uint32_t block = runBlock_[firstTwo(run)];
    if (!block) return {};
    const size_t slot = (block - 1) * kBlock + uint8_t(run[2]);
    return {runPlaces_.data() + runStart_[slot], runPlaces_.data() + runStart_[slot + 1]};
}

// A title holds q at p when it holds q's runs at 0, 3, 6, ... and n - 3, which together
// cover every byte of q, at p plus their offsets: the places of the rarest run, less its
// offset, are the starts to try, kept while each other run lies where it should.
void TitleIndex::findByRuns(std::string_view q) {
    const size_t n = q.size();
    lastMatches_.clear();
    std::vector<uint32_t>& starts = starts_;
    starts.clear();
    if (n < kLongTitle) {
        struct Part {
            uint32_t offset;
            std::span<const uint32_t> places;
        };
        std::vector<Part> parts;
        for (size_t o = 0;; o = std::min(o + 3, n - 3)) {
            parts.push_back({uint32_t(o), placesOf(q.data() + o)});
            if (o == n - 3) break;
        }
        std::sort(parts.begin(), parts.end(),
                  [](const Part& a, const Part& b) { return a.places.size() < b.places.size(); });
        const uint32_t first = parts[0].offset;
        for (uint32_t place : parts[0].places)
            if ((place & 255) >= first) starts.push_back(place - first);
        // A start whose later runs would pass into the next title's keys is dropped all the
        // same: its runs lie at most three bytes apart, so one falls at 253 to 255, where no
        // place lies.
        for (size_t i = 1; i < parts.size() && !starts.empty(); ++i)
            keepStartsAt(starts, parts[i].places, parts[i].offset);
    }
    // In the list's order, each title once: the starts ascend, and long titles are read.
    auto longTitle = longTitles_.begin();
    auto takeLongBefore = [&](size_t k) {
        for (; longTitle != longTitles_.end() && *longTitle < k; ++longTitle)
            if (title(*longTitle).find(q) != std::string_view::npos) lastMatches_.push_back(*longTitle);
    };
    for (uint32_t s : starts) {
        const size_t k = s >> 8;
        if (!lastMatches_.empty() && lastMatches_.back() == k) continue;
        takeLongBefore(k);
        lastMatches_.push_back(k);
    }
    takeLongBefore(SIZE_MAX);
}

std::string_view TitleIndex::title(size_t k) const {
    const size_t start = k ? ends_[k - 1] + 1 : 0;
    return {text_.data() + start, ends_[k] - start};
}

// A query holding a NUL could span two titles in the joined text: check title by title.
void TitleIndex::scanSegments(std::string_view q) {
    for (size_t k = 0; k < ends_.size(); ++k)
        if (title(k).find(q) != std::string_view::npos) lastMatches_.push_back(k);
}

// Every title holding a query holds each part of it: when a keystroke extends the last query
// of an unchanged list, only the last matches can match.
bool TitleIndex::narrows(std::string_view q) const {
    return !lastQuery_.empty() && q.size() > lastQuery_.size() &&
           q.find(lastQuery_) != std::string_view::npos;
}

void TitleIndex::narrow(std::string_view q) {
    size_t kept = 0;
    for (size_t k : lastMatches_)
        if (title(k).find(q) != std::string_view::npos) lastMatches_[kept++] = k;
    lastMatches_.resize(kept);
}

void TitleIndex::handOut(NSMutableArray* out) const {
    const std::vector<id>& items = held_->items();
    std::vector<id> found;
    found.reserve(lastMatches_.size());
    constexpr size_t kAhead = 16;  // the matches lie far apart in a long list
    for (size_t i = 0; i < lastMatches_.size(); ++i) {
        if (i + kAhead < lastMatches_.size()) __builtin_prefetch(&items[lastMatches_[i + kAhead]]);
        found.push_back(items[lastMatches_[i]]);
    }
    out->addObjectsHeldBy(held_, std::move(found));
}

void TitleIndex::prepare(const NSArray* list) {
    if (list && !builtFrom_.current(list)) rebuild(list);
}

void TitleIndex::search(const NSArray* list, std::string_view q, NSMutableArray* out) {
    if (!list || !out || q.empty()) return;
    prepare(list);
    finishBuilding();
    const bool narrowing = narrows(q);
    lastQuery_ = q;
    find(q, narrowing);
    handOut(out);
}

void TitleIndex::find(std::string_view q, bool narrowing) {
    // Narrowing reads each last match's title, a wait on memory each; the runs' places are
    // read in order, many to a wait.
    constexpr size_t kReadCost = 16;
    if (byRuns_ && q.size() >= 3 && q.find('\0') == std::string_view::npos) {
        size_t rarest = SIZE_MAX;
        for (size_t i = 0; i + 3 <= q.size(); ++i) rarest = std::min(rarest, placesOf(q.data() + i).size());
        if (narrowing && lastMatches_.size() * kReadCost <= rarest) return narrow(q);
        return findByRuns(q);
    }
    if (narrowing) return narrow(q);
    lastMatches_.clear();
    // NULs part the titles in the joined text: a query or a title holding one is matched
    // title by title instead.
    if (titleHoldsNul_ || q.find('\0') != std::string_view::npos) return scanSegments(q);

    // The block scans read up to a block and the query's length past the text: only NULs
    // lie there, which the query holds none of, so nothing past the text ever matches.
    const size_t n = q.size();
    if (text_.size() < textLength_ + n + 64) text_.resize(textLength_ + n + 64, '\0');
    Walk walk{lastMatches_, text_.data(), q};
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("popcnt")) {
        if (__builtin_cpu_supports("avx2")) return scanWide(text_.data(), textLength_, walk);
        return scanNarrow(text_.data(), textLength_, walk);
    }
#endif
    (void)walk;
    scanSegments(q);
}

}  // namespace md
