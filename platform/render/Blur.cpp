#include "platform/render/Blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace render {

int blurFactor(double radius) {
    // Three box passes of a radius near a third of the shrunk radius look gaussian; below
    // about three shrunk pixels the upscale shows blocks, above it costs for nothing.
    int f = int(radius / 3);
    return std::clamp(f, 1, 8);
}

namespace {

// `s` OVER `d`, premultiplied, two channels a word, as the 2D library computes it.
uint32_t over(uint32_t s, uint32_t d) {
    uint32_t ia = 255 - (s >> 24);
    if (ia == 0 || d == 0) return s;
    if (s == 0) return d;
    auto mulAdd = [ia](uint32_t x, uint32_t y) {
        uint32_t t = x * ia + 0x800080;
        t = ((t + ((t >> 8) & 0x00ff00ff)) >> 8) & 0x00ff00ff;
        t += y;
        t |= 0x01000100 - ((t >> 8) & 0x00ff00ff);  // saturate each channel
        return t & 0x00ff00ff;
    };
    return mulAdd((d >> 8) & 0x00ff00ff, (s >> 8) & 0x00ff00ff) << 8 | mulAdd(d & 0x00ff00ff, s & 0x00ff00ff);
}

// A number in 16.16 fixed point, the nearest, ties to even.
int64_t fixed(double d) { return int64_t(std::nearbyint(d * 65536)); }

struct Tap {
    int a, b;         // the two source pixels, edges extended
    uint16_t wa, wb;  // their weights, out of 128
};

// out[k] = (a[k] × wa + b[k] × wb) / 2^14, truncated; a and b below 2^15, the weights at most 128.
void blendRows(const uint16_t* a, const uint16_t* b, uint16_t wa, uint16_t wb, uint8_t* out, size_t n) {
    size_t k = 0;
#ifdef __SSE2__
    // A pair (a, b) against (wa, wb) is one multiply-add of 16-bit lanes into 32.
    const __m128i w = _mm_set1_epi32(int(uint32_t(wb) << 16 | wa));
    auto blend = [&w](__m128i x, __m128i y) {
        __m128i lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(x, y), w), 14);
        __m128i hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(x, y), w), 14);
        return _mm_packs_epi32(lo, hi);
    };
    for (; k + 16 <= n; k += 16) {
        auto at = [](const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        __m128i first = blend(at(a + k), at(b + k)), second = blend(at(a + k + 8), at(b + k + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(first, second));
    }
#endif
    for (; k < n; ++k) out[k] = uint8_t((uint32_t(a[k]) * wa + uint32_t(b[k]) * wb) >> 14);
}

// What the 2D library's bilinear filter reads for each of n device pixels of a picture of
// `size` pixels enlarged `factor` times: i / factor in 16.16 fixed point, rounded as it
// rounds, shifted so that the middle of the run lands where exact arithmetic puts it, half
// a pixel off; the weight is the top 7 bits of the fraction.
std::vector<Tap> bilinearTaps(int n, int size, int factor) {
    const int64_t unit = fixed(1.0 / factor);
    auto transformed = [unit](int64_t p) {
        return unit * (p >> 16) + ((unit * (p & 0xffff) + 0x8000) >> 16);
    };
    const int64_t first =
        fixed(n / 2.0 / factor) - transformed(fixed(n / 2.0)) + transformed(0x8000) - 0x8000;
    std::vector<Tap> t(size_t(std::max(0, n)));
    for (int i = 0; i < n; ++i) {
        int64_t v = first + unit * i;
        int a = int(v >> 16), wb = int(v >> 9) & 127;
        t[size_t(i)] = {std::clamp(a, 0, size - 1), std::clamp(a + 1, 0, size - 1), uint16_t(128 - wb),
                        uint16_t(wb)};
    }
    return t;
}

}  // namespace

Pixels downsample(const uint8_t* data, int stride, int x, int y, int w, int h, int factor) {
    return downsample({Layer{data, stride, 0, 0, x + w, y + h}}, x, y, w, h, factor);
}

Pixels downsample(const std::vector<Layer>& layers, int x, int y, int w, int h, int factor) {
    Pixels out;
    if (w <= 0 || h <= 0 || factor < 1) return out;
    out.width = (w + factor - 1) / factor;
    out.height = (h + factor - 1) / factor;
    out.px.resize(size_t(out.width) * out.height);
    // Large blocks are averaged over a 2 × 2 grid of their pixels: the blur that follows
    // spreads every block over several, so it cannot tell, and a frame reads far less.
    // So a block's side has one or two samples.
    auto offsets = [factor](int size, int* o) {
        if (factor <= 2 || size < 2) {
            for (int i = 0; i < size; ++i) o[i] = i;
            return size;
        }
        o[0] = size / 4, o[1] = std::min(size - 1, (3 * size) / 4);
        return 2;
    };
    // The sample columns of every block of a row, laid out once.
    std::vector<int> cols, starts(size_t(out.width) + 1);
    for (int ox = 0; ox < out.width; ++ox) {
        int x0 = ox * factor, o[2];
        int n = offsets(std::min(w, x0 + factor) - x0, o);
        starts[size_t(ox)] = int(cols.size());
        for (int i = 0; i < n; ++i) cols.push_back(x + x0 + o[i]);
    }
    starts[size_t(out.width)] = int(cols.size());
    // Where each layer's columns run: they ascend, so those within a layer are one run.
    struct Span {
        size_t c0, c1;
    };
    std::vector<Span> spans;
    for (const Layer& l : layers)
        spans.push_back({size_t(std::lower_bound(cols.begin(), cols.end(), l.x) - cols.begin()),
                         size_t(std::lower_bound(cols.begin(), cols.end(), l.x + l.width) - cols.begin())});
    auto rowOf = [&](size_t i, int cy) {
        const Layer& l = layers[i];
        int ly = cy - l.y;
        if (ly < 0 || ly >= l.height) return static_cast<const uint32_t*>(nullptr);
        return reinterpret_cast<const uint32_t*>(l.data + size_t(ly) * l.stride) - l.x;
    };
    // One sample row: the pixel of every sample column, the layers laid one over another.
    // A layer opaque at every sample hides those beneath it, which are then not read.
    auto sampleRow = [&](int cy, std::vector<uint32_t>& row) {
        // Looking for it copies the layer into the row: the layer it finds is laid already.
        size_t first = 0;
        bool laid = false;
        for (size_t i = layers.size(); i-- > 1 && !laid;) {
            const uint32_t* src = rowOf(i, cy);
            if (!src || spans[i].c0 != 0 || spans[i].c1 != cols.size()) continue;
            uint32_t alpha = 0xff000000u;
            for (size_t c = 0; c < cols.size(); ++c) alpha &= row[c] = src[cols[c]];
            if (alpha >= 0xff000000u) first = i, laid = true;
        }
        for (size_t i = first + laid; i < layers.size(); ++i) {
            const uint32_t* src = rowOf(i, cy);
            const size_t c0 = spans[i].c0, c1 = spans[i].c1;
            if (i == first) {
                if (!src || c0 != 0 || c1 != cols.size()) std::fill(row.begin(), row.end(), 0u);
                if (src)
                    for (size_t c = c0; c < c1; ++c) row[c] = src[cols[c]];
            } else if (src) {
                for (size_t c = c0; c < c1; ++c) row[c] = over(src[cols[c]], row[c]);
            }
        }
    };
    std::vector<std::vector<uint32_t>> rows(2, std::vector<uint32_t>(cols.size()));
    for (int oy = 0; oy < out.height; ++oy) {
        int y0 = y + oy * factor, ys[2];
        int yn = offsets(std::min(y + h, y0 + factor) - y0, ys);
        for (int i = 0; i < yn; ++i) sampleRow(y0 + ys[i], rows[size_t(i)]);
        uint32_t* dst = &out.px[size_t(oy) * out.width];
        const uint32_t *r0 = rows[0].data(), *r1 = rows[size_t(yn - 1)].data();
        for (int ox = 0; ox < out.width; ++ox) {
            // A block holds 1, 2 or 4 samples: the rounded average is a shift.
            uint32_t ag = 0, rb = 0;  // two channels a word
            const int c0 = starts[size_t(ox)], c1 = starts[size_t(ox) + 1];
            for (int c = c0; c < c1; ++c) {
                uint32_t v = r0[c], u = yn == 2 ? r1[c] : 0;
                ag += ((v >> 8) & 0x00ff00ff) + ((u >> 8) & 0x00ff00ff);
                rb += (v & 0x00ff00ff) + (u & 0x00ff00ff);
            }
            // Both channels of a word at once: what the shift carries down from the upper
            // channel's low bits lands below the lower channel's byte and is masked off.
            const int k = (c1 - c0 == 2) + (yn == 2);
            const uint32_t half = ((1u << k) >> 1) * 0x00010001u;
            dst[ox] = ((ag + half) >> k & 0x00ff00ff) << 8 | ((rb + half) >> k & 0x00ff00ff);
        }
    }
    return out;
}

void upscale(const Pixels& small, int factor, uint8_t* dst, int stride, int w, int h) {
    if (small.width <= 0 || small.height <= 0 || factor < 1) return;
    const std::vector<Tap> tx = bilinearTaps(w, small.width, factor),
                           ty = bilinearTaps(h, small.height, factor);
    // Every channel on its own (the bytes of a pixel in memory order), in integers: a source
    // row stretched across is at most 255 × 128 and fits 16 bits; two of them blended down
    // fit 32, and the division by 2^14 truncates as the library does.
    const size_t n = size_t(w) * 4;
    std::vector<uint16_t> across(size_t(small.height) * n);
    auto* bytes = reinterpret_cast<const uint8_t*>(small.px.data());
    for (int sy = 0; sy < small.height; ++sy) {  // each source row stretched across
        const uint8_t* row = bytes + size_t(sy) * small.width * 4;
        uint16_t* o = &across[size_t(sy) * n];
        for (int x = 0; x < w; ++x) {
            const Tap& t = tx[size_t(x)];
            const uint8_t *pa = row + size_t(t.a) * 4, *pb = row + size_t(t.b) * 4;
            for (int c = 0; c < 4; ++c) o[size_t(x) * 4 + c] = uint16_t(pa[c] * t.wa + pb[c] * t.wb);
        }
    }
    for (int y = 0; y < h; ++y) {  // two stretched rows blended down
        const Tap& t = ty[size_t(y)];
        blendRows(&across[size_t(t.a) * n], &across[size_t(t.b) * n], t.wa, t.wb, dst + size_t(y) * stride,
                  n);
    }
}

uint64_t hashPixels(const Pixels& p, const BlurParams& params, int factor) {
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](uint64_t v) {
        h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h *= 0x100000001b3ull;
    };
    mix(uint64_t(p.width) << 32 | uint32_t(p.height));
    mix(uint64_t(factor));
    for (double d :
         {params.radius, params.saturation, params.tintR, params.tintG, params.tintB, params.tintAlpha}) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        mix(bits);
    }
    const uint32_t* v = p.px.data();
    size_t n = p.px.size(), i = 0;
    for (; i + 2 <= n; i += 2) mix(uint64_t(v[i]) << 32 | v[i + 1]);
    if (i < n) mix(v[i]);
    return h;
}

namespace {

// One box pass along each row of four-channel pixels: a running sum, edges extended.
void boxRows(const float* in, float* out, int w, int h, int r) {
    const float inv = 1.0f / float(2 * r + 1);
    for (int y = 0; y < h; ++y) {
        const float* row = in + size_t(y) * w * 4;
        float* o = out + size_t(y) * w * 4;
        float sum[4] = {0, 0, 0, 0};
        for (int i = -r; i <= r; ++i)
            for (int c = 0; c < 4; ++c) sum[c] += row[size_t(std::clamp(i, 0, w - 1)) * 4 + c];
        for (int i = 0; i < w; ++i) {
            const float* add = row + size_t(std::min(i + r + 1, w - 1)) * 4;
            const float* sub = row + size_t(std::max(i - r, 0)) * 4;
            for (int c = 0; c < 4; ++c) {
                o[size_t(i) * 4 + c] = sum[c] * inv;
                sum[c] += add[c] - sub[c];
            }
        }
    }
}

// The same down each column, a whole row of sums at a time so that memory is read in order.
void boxColumns(const float* in, float* out, int w, int h, int r, std::vector<float>& sum) {
    const float inv = 1.0f / float(2 * r + 1);
    const size_t n = size_t(w) * 4;
    sum.assign(n, 0.0f);
    for (int i = -r; i <= r; ++i) {
        const float* row = in + size_t(std::clamp(i, 0, h - 1)) * n;
        for (size_t k = 0; k < n; ++k) sum[k] += row[k];
    }
    for (int y = 0; y < h; ++y) {
        const float* add = in + size_t(std::min(y + r + 1, h - 1)) * n;
        const float* sub = in + size_t(std::max(y - r, 0)) * n;
        float* o = out + size_t(y) * n;
        for (size_t k = 0; k < n; ++k) {
            o[k] = sum[k] * inv;
            sum[k] += add[k] - sub[k];
        }
    }
}

}  // namespace

void blurSaturateTint(Pixels& p, const BlurParams& params, int factor) {
    int w = p.width, h = p.height;
    if (w == 0 || h == 0) return;
    // Three box passes of radius r give a gaussian of sigma ≈ r; the radius is about 2 sigma.
    double sigma = params.radius / 2 / factor;
    int r = std::max(0, int(std::lround(sigma)));
    std::vector<float> a(size_t(w) * h * 4), b(a.size());
    for (size_t i = 0; i < p.px.size(); ++i) {
        uint32_t v = p.px[i];
        a[i * 4 + 0] = float(v >> 24);
        a[i * 4 + 1] = float((v >> 16) & 0xff);
        a[i * 4 + 2] = float((v >> 8) & 0xff);
        a[i * 4 + 3] = float(v & 0xff);
    }
    if (r > 0) {
        std::vector<float> sum;
        for (int pass = 0; pass < 3; ++pass) {
            boxRows(a.data(), b.data(), w, h, r);
            boxColumns(b.data(), a.data(), w, h, r, sum);
        }
    }
    double s = params.saturation, ta = std::clamp(params.tintAlpha, 0.0, 1.0);
    float tr = float(params.tintR * 255 * ta), tg = float(params.tintG * 255 * ta),
          tb = float(params.tintB * 255 * ta);
    for (size_t i = 0; i < p.px.size(); ++i) {
        float al = a[i * 4], rr = a[i * 4 + 1], gg = a[i * 4 + 2], bb = a[i * 4 + 3];
        float lum = 0.2126f * rr + 0.7152f * gg + 0.0722f * bb;
        rr = std::clamp(float(lum + (rr - lum) * s), 0.0f, al);
        gg = std::clamp(float(lum + (gg - lum) * s), 0.0f, al);
        bb = std::clamp(float(lum + (bb - lum) * s), 0.0f, al);
        // The tint lies over the blur as a layer of its own colour and alpha.
        float k = float(1 - ta);
        al = float(ta * 255) + al * k;
        rr = tr + rr * k, gg = tg + gg * k, bb = tb + bb * k;
        // Rounded half away from zero, as lround: v + 0.5 is exact in a double, and the
        // truncation differs from the floor only below 0, which is clamped anyway.
        auto q = [](float v) {
            return uint32_t(
                std::clamp(int(double(v) + 0.5), 0, 255));  // NOLINT(bugprone-incorrect-roundings)
        };
        p.px[i] = q(al) << 24 | q(rr) << 16 | q(gg) << 8 | q(bb);
    }
}

}  // namespace render
