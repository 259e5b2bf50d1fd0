#include "panel/TitleIndex.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <typeinfo>

#include "platform/foundation/DeviceLayerOnly.h"
#include "platform/mediaplayer/MediaPlayer.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace md {

namespace {

uint64_t below(unsigned k) { return (uint64_t(1) << k) - 1; }

constexpr unsigned kRunBits = 18;
constexpr size_t kRuns = size_t(1) << kRunBits;
uint32_t runOf(const char* p) {
    const uint32_t v = uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16;
    return (v * 2654435761u) >> (32 - kRunBits);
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

void TitleIndex::rebuild(const NSArray* list) {
    std::vector<const std::string*> titles;
    titles.reserve(list->count());
    size_t bytes = 0;
    titleHoldsNul_ = false;
    for (id obj : *list) {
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
    builtFrom_.take(list);
    std::erase_if(retired_, [](const Strong<NSArray>& a) { return a->retainCount() == 1; });
    if (held_ && held_->retainCount() > 1) retired_.push_back(held_);
    held_ = objc::adopt(new NSArray(list->items()));
    lastQuery_.clear();
    lastMatches_.clear();
}

void TitleIndex::buildRuns() {
    runStart_.clear();
    runTitles_.clear();
    if (ends_.size() >= UINT32_MAX) return;
    std::vector<uint32_t> last(kRuns, UINT32_MAX);  // the title a run was last counted for
    auto eachRun = [&](auto&& f) {
        for (uint32_t k = 0; k < ends_.size(); ++k) {
            const std::string_view t = title(k);
            for (size_t i = 0; i + 3 <= t.size(); ++i)
                if (const uint32_t h = runOf(t.data() + i); last[h] != k) last[h] = k, f(h, k);
        }
    };
    runStart_.assign(kRuns + 1, 0);
    eachRun([&](uint32_t h, uint32_t) { ++runStart_[h + 1]; });
    for (size_t h = 0; h < kRuns; ++h) runStart_[h + 1] += runStart_[h];
    runTitles_.resize(runStart_[kRuns]);
    std::vector<uint32_t> next(runStart_.begin(), runStart_.end() - 1);
    std::fill(last.begin(), last.end(), UINT32_MAX);
    eachRun([&](uint32_t h, uint32_t k) { runTitles_[next[h]++] = k; });
}

// Every title holding q holds each of its runs: those of the rarest run are all that can.
std::pair<const uint32_t*, const uint32_t*> TitleIndex::titlesWithRarestRun(std::string_view q) const {
    std::pair<const uint32_t*, const uint32_t*> best{nullptr, nullptr};
    if (q.size() < 3 || runStart_.empty()) return best;
    size_t fewest = SIZE_MAX;
    for (size_t i = 0; i + 3 <= q.size(); ++i) {
        const uint32_t h = runOf(q.data() + i);
        if (runStart_[h + 1] - runStart_[h] < fewest) {
            fewest = runStart_[h + 1] - runStart_[h];
            best = {runTitles_.data() + runStart_[h], runTitles_.data() + runStart_[h + 1]};
        }
    }
    return best;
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
    const bool narrowing = narrows(q);
    lastQuery_ = q;
    find(q, narrowing);
    handOut(out);
}

void TitleIndex::find(std::string_view q, bool narrowing) {
    // The fewest titles to check: the last matches, those of q's rarest run, or, when both
    // are many, every title in one scan.
    const auto [from, to] = titlesWithRarestRun(q);
    const size_t runTitles = from ? size_t(to - from) : SIZE_MAX;
    if (narrowing && lastMatches_.size() <= runTitles) return narrow(q);
    lastMatches_.clear();
    if (runTitles <= ends_.size() / 8) {
        // The titles lie far apart: where each starts, and then its text, are asked for a
        // while before it is checked.
        constexpr size_t kAhead = 16;
        for (const uint32_t* k = from; k != to; ++k) {
            if (size_t(to - k) > 2 * kAhead) __builtin_prefetch(&ends_[k[2 * kAhead]] - 1);
            if (size_t(to - k) > kAhead)
                __builtin_prefetch(text_.data() + (k[kAhead] ? ends_[k[kAhead] - 1] : 0));
            if (title(*k).find(q) != std::string_view::npos) lastMatches_.push_back(*k);
        }
        return;
    }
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
