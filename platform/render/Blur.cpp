#include "platform/render/Blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace render {

int blurFactor(double radius) {
    // Three box passes of a radius near a third of the shrunk radius look gaussian; below
    // about three shrunk pixels the upscale shows blocks, above it costs for nothing.
    int f = int(radius / 3);
    return std::clamp(f, 1, 8);
}

Pixels downsample(const uint8_t* data, int stride, int x, int y, int w, int h, int factor) {
    Pixels out;
    if (w <= 0 || h <= 0 || factor < 1) return out;
    out.width = (w + factor - 1) / factor;
    out.height = (h + factor - 1) / factor;
    out.px.resize(size_t(out.width) * out.height);
    // Large blocks are averaged over a 2 × 2 grid of their pixels: the blur that follows
    // spreads every block over several, so it cannot tell, and a frame reads far less.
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
        int x0 = ox * factor, o[8];
        int n = offsets(std::min(w, x0 + factor) - x0, o);
        starts[size_t(ox)] = int(cols.size());
        for (int i = 0; i < n; ++i) cols.push_back(x + x0 + o[i]);
    }
    starts[size_t(out.width)] = int(cols.size());
    for (int oy = 0; oy < out.height; ++oy) {
        int y0 = y + oy * factor, ys[8];
        int yn = offsets(std::min(y + h, y0 + factor) - y0, ys);
        const uint32_t* rows[8];
        for (int i = 0; i < yn; ++i)
            rows[i] = reinterpret_cast<const uint32_t*>(data + size_t(y0 + ys[i]) * stride);
        uint32_t* dst = &out.px[size_t(oy) * out.width];
        for (int ox = 0; ox < out.width; ++ox) {
            uint32_t ag = 0, rb = 0;  // two channels a word: at most 64 samples of 255 each
            int c0 = starts[size_t(ox)], c1 = starts[size_t(ox) + 1];
            for (int i = 0; i < yn; ++i)
                for (int c = c0; c < c1; ++c) {
                    uint32_t v = rows[i][cols[size_t(c)]];
                    ag += (v >> 8) & 0x00ff00ff;
                    rb += v & 0x00ff00ff;
                }
            uint32_t n = uint32_t((c1 - c0) * yn);
            uint32_t inv = (65536u + n / 2) / n;  // rounding division by a multiply
            auto avg = [&](uint32_t s) { return std::min(255u, (s * inv + 32768u) >> 16); };
            dst[ox] = avg(ag >> 16) << 24 | avg(rb >> 16) << 16 | avg(ag & 0xffff) << 8 | avg(rb & 0xffff);
        }
    }
    return out;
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

// One box pass along a line of `n` channels-interleaved values with stride `step`.
void boxLine(const float* in, float* out, int n, int step, int r) {
    if (n <= 0) return;
    float inv = 1.0f / float(2 * r + 1);
    for (int c = 0; c < 4; ++c) {
        auto at = [&](int i) { return in[size_t(std::clamp(i, 0, n - 1)) * step + c]; };
        float sum = 0;
        for (int i = -r; i <= r; ++i) sum += at(i);
        for (int i = 0; i < n; ++i) {
            out[size_t(i) * step + c] = sum * inv;
            sum += at(i + r + 1) - at(i - r);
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
        for (int pass = 0; pass < 3; ++pass) {
            for (int y = 0; y < h; ++y) boxLine(&a[size_t(y) * w * 4], &b[size_t(y) * w * 4], w, 4, r);
            for (int x = 0; x < w; ++x) boxLine(&b[size_t(x) * 4], &a[size_t(x) * 4], h, w * 4, r);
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
        auto q = [](float v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
        p.px[i] = q(al) << 24 | q(rr) << 16 | q(gg) << 8 | q(bb);
    }
}

}  // namespace render
