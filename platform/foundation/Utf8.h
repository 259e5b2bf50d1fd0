// Walking UTF-8 text a character at a time, for Foundation's own use (JSON text, format
// widths): Unicode's rule for broken text, each maximal broken part counting as one.
#pragma once

#include <cstddef>
#include <string_view>

// The length of the well-formed UTF-8 sequence at s[i], or 0 with `bad` set to the length of
// its longest well-formed start (at least 1): that part is replaced, the rest read again.
inline size_t utf8SequenceLength(std::string_view s, size_t i, size_t& bad) {
    const auto b = [&](size_t k) { return i + k < s.size() ? (unsigned char)s[i + k] : 0u; };
    const unsigned c = b(0);
    size_t n = 0;
    unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    bad = 1;
    if (n == 0) return 0;
    for (size_t k = 1; k < n; ++k, lo = 0x80, hi = 0xBF) {
        if (b(k) < lo || b(k) > hi) return 0;
        bad = k + 1;
    }
    return n;
}
