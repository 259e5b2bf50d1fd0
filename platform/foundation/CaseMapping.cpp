// Lower- and upper-casing of UTF-8 text by Unicode's simple case mapping (utf8proc), the
// same on every machine whatever locales it has. A byte that does not start a well-formed
// sequence (overlong forms and surrogates included) is kept as it stands.
#include <utf8proc.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/foundation/DeviceLayerOnly.h"

namespace {

constexpr uint64_t kEveryByte = 0x0101010101010101ull;

// Eight ASCII bytes at once: 0x20 is flipped in each byte from `first` to `first` + 25.
uint64_t mapAsciiWord(uint64_t x, unsigned char first) {
    const uint64_t fromFirst = x + kEveryByte * (0x80 - first);      // high bit: byte >= first
    const uint64_t pastLast = x + kEveryByte * (0x80 - first - 26);  // high bit: byte > first + 25
    return x ^ (((fromFirst ^ pastLast) & kEveryByte * 0x80) >> 2);
}

template <class Map>
std::string mapCase(std::string_view s, unsigned char asciiFirst, Map map) {
    std::string out(s.size(), '\0');
    size_t o = 0;
    const auto* in = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
    for (size_t i = 0; i < s.size();) {
        if (i + 8 <= s.size()) {
            uint64_t w;
            std::memcpy(&w, in + i, 8);
            if (!(w & kEveryByte * 0x80)) {
                w = mapAsciiWord(w, asciiFirst);
                std::memcpy(out.data() + o, &w, 8);
                i += 8, o += 8;
                continue;
            }
        }
        const unsigned char c = in[i];
        if (c < 0x80) {
            out[o++] = char(unsigned(c - asciiFirst) < 26u ? c ^ 0x20 : c);
            ++i;
            continue;
        }
        utf8proc_int32_t cp;
        const utf8proc_ssize_t n = utf8proc_iterate(in + i, utf8proc_ssize_t(s.size() - i), &cp);
        if (n <= 0) {
            out[o++] = char(c);
            ++i;
            continue;
        }
        utf8proc_uint8_t encoded[4];
        const size_t m = size_t(utf8proc_encode_char(map(cp), encoded));
        if (o + m > out.size()) out.resize(out.size() + m + 16);  // a mapping that grows
        std::memcpy(out.data() + o, encoded, m);
        o += m;
        i += size_t(n);
    }
    out.resize(o);
    return out;
}

}  // namespace

std::string lowercaseUTF8(std::string_view s) { return mapCase(s, 'A', utf8proc_tolower); }

std::string uppercaseUTF8(std::string_view s) { return mapCase(s, 'a', utf8proc_toupper); }
