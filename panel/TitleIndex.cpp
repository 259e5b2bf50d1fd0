#include "panel/TitleIndex.h"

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
    builtFrom_.take(list);
    held_ = objc::adopt(new NSArray(list->items()));
    lastQuery_.clear();
    lastMatches_.clear();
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
    for (size_t k : lastMatches_) found.push_back(items[k]);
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
    if (narrowing)
        narrow(q);
    else
        find(q);
    handOut(out);
}

void TitleIndex::find(std::string_view q) {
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
