#include "panel/TitleIndex.h"

#include <cstring>

#include "platform/mediaplayer/MediaPlayer.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace md {

namespace {

// Each scan offers `match(at, next)` every candidate in order; a match sets where to go on.
// Both stop short of the end, which the caller finishes byte by byte.
template <class Match>
size_t scanNarrow(const char* s, size_t length, std::string_view q, size_t start, Match& match) {
    size_t i = start;
#if defined(__SSE2__)
    const size_t n = q.size();
    const __m128i first = _mm_set1_epi8(q.front()), last = _mm_set1_epi8(q.back());
    while (i + 16 <= length) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + n - 1));
        unsigned mask =
            unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        size_t next = i + 16;
        for (const size_t base = i; mask; mask &= mask - 1) {
            if (match(base + unsigned(__builtin_ctz(mask)), next)) break;
        }
        i = next;
    }
#else
    (void)s, (void)length, (void)q, (void)match;
#endif
    return i;
}

#if defined(__x86_64__) && defined(__GNUC__)
template <class Match>
__attribute__((target("avx2"))) size_t scanWide(const char* s, size_t length, std::string_view q,
                                                size_t start, Match& match) {
    size_t i = start;
    const size_t n = q.size();
    const __m256i first = _mm256_set1_epi8(q.front()), last = _mm256_set1_epi8(q.back());
    while (i + 32 <= length) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + n - 1));
        unsigned mask = unsigned(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
        size_t next = i + 32;
        for (const size_t base = i; mask; mask &= mask - 1) {
            if (match(base + unsigned(__builtin_ctz(mask)), next)) break;
        }
        i = next;
    }
    return i;
}
#endif

}  // namespace

TitleIndex& TitleIndex::songs() {
    static TitleIndex* index = new TitleIndex();
    return *index;
}

bool TitleIndex::builtFrom(const NSArray* list) const {
    const std::vector<id>& items = list->items();
    return built_ && items.size() == items_.size() &&
           (items.empty() || std::memcmp(items.data(), items_.data(), items.size() * sizeof(id)) == 0);
}

void TitleIndex::rebuild(const NSArray* list) {
    items_ = list->items();
    ends_.clear();
    ends_.reserve(items_.size());
    text_.clear();
    for (id obj : items_) {
        auto* item = dynamic_cast<MPMediaItem*>(obj);
        auto* title =
            item ? dynamic_cast<NSString*>(item->valueForProperty(MPMediaItemPropertyTitle)) : nullptr;
        if (title) text_ += lowercaseUTF8(title->str());
        ends_.push_back(text_.size());
        text_ += '\0';
    }
    textLength_ = text_.size();
    built_ = true;
}

// A query holding a NUL could span two titles in the joined text: check title by title.
void TitleIndex::scanSegments(std::string_view q, NSMutableArray* out) const {
    size_t start = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        std::string_view title(text_.data() + start, ends_[i] - start);
        if (title.find(q) != std::string_view::npos) out->addObject(items_[i]);
        start = ends_[i] + 1;
    }
}

void TitleIndex::search(const NSArray* list, std::string_view q, NSMutableArray* out) {
    if (!list || !out || q.empty()) return;
    if (!builtFrom(list)) rebuild(list);
    if (q.find('\0') != std::string_view::npos) return scanSegments(q, out);

    const size_t n = q.size();
    if (text_.size() < textLength_ + n + 32) text_.resize(textLength_ + n + 32, '\0');
    const char* s = text_.data();
    size_t item = 0;  // the title that the last match lay in
    // Titles hold no NUL and the query none either, so a match never crosses a title's end.
    // On a match, answers where to go on: the next title, so that each item comes once.
    // The scans have matched the first and the last byte already; past the text lie only
    // NULs, which the query's last byte is not, so a candidate never runs past the end.
    auto match = [&](size_t at, size_t& next) {
        if (n > 2 && std::memcmp(s + at + 1, q.data() + 1, n - 2) != 0) return false;
        while (ends_[item] < at) ++item;
        out->addObject(items_[item]);
        next = ends_[item] + 1;
        return true;
    };
    size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx2")) i = scanWide(s, textLength_, q, i, match);
#endif
    i = scanNarrow(s, textLength_, q, i, match);
    while (i < textLength_) {
        const void* hit = std::memchr(s + i, q.front(), textLength_ - i);
        if (!hit) break;
        const size_t at = size_t(static_cast<const char*>(hit) - s);
        if (s[at + n - 1] != q.back() || !match(at, i)) i = at + 1;
    }
}

}  // namespace md
