/*
 * Adds and finds tEXt chunks by editing the PNG's bytes directly, without decoding the picture.
 * Both directions load the whole file and check its signature and IHDR first; an unreadable file
 * comes out empty and fails that check.
 */
#include "device/sim/PngText.h"

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <sstream>

#include "platform/device/TemporaryFile.h"

namespace sim {
namespace {

const std::string kSignature = "\x89PNG\r\n\x1a\n";
constexpr size_t kHeaderEnd = 8 + 4 + 4 + 13 + 4;  // the signature and the IHDR chunk

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

uint32_t bigEndian(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | uint8_t(bytes[at + i]);
    return v;
}

std::string bigEndian(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

bool isPng(const std::string& bytes) {
    return bytes.size() >= kHeaderEnd && bytes.compare(0, 8, kSignature) == 0 &&
           bytes.compare(12, 4, "IHDR") == 0;
}

}  // namespace

bool addPngText(const std::string& path, const std::string& key, const std::string& text) {
    std::string bytes = read(path);
    if (!isPng(bytes)) return false;
    // The chunk's type leads the body because the CRC covers type and data, but the length counts
    // data alone, hence the - 4 below. "Software" with the text "a" makes a body of 14 bytes and a
    // length of 10.
    std::string body = "tEXt" + key + '\0' + text;
    uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    bytes.insert(kHeaderEnd, bigEndian(uint32_t(body.size() - 4)) + body + bigEndian(crc));
    return device::writeFileAtomically(path, bytes);
}

std::optional<std::string> pngText(const std::string& path, const std::string& key) {
    std::string bytes = read(path);
    if (!isPng(bytes)) return std::nullopt;
    for (size_t at = 8; at + 12 <= bytes.size();) {
        uint32_t length = bigEndian(bytes, at);
        // The 12 bytes are a chunk's length, type and CRC. The loop condition ensures they fit, so
        // the subtraction cannot wrap, and a chunk running past the end stops the search.
        if (length > bytes.size() - at - 12) break;
        if (bytes.compare(at + 4, 4, "tEXt") == 0) {
            std::string data = bytes.substr(at + 8, length);
            // Matching the zero byte too keeps "Soft" from finding "Software".
            if (data.rfind(key + '\0', 0) == 0) return data.substr(key.size() + 1);
        }
        at += 12 + length;
    }
    return std::nullopt;
}

}  // namespace sim
