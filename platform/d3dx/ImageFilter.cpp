/*
 * Resizes A8R8G8B8 images and clears colour-keyed texels. Resample works on one axis at a time:
 * AxisTaps lists the source texels and weights for each destination column and row, a horizontal
 * pass writes float rows, and a vertical pass combines them and rounds through Pack. The low byte
 * of the filter selects the kernel, and flags above it choose mirrored addressing per axis.
 */
#include "platform/d3dx/ImageFilter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace d3dximage {

// The low byte must be one kernel number from FILTER_NONE to FILTER_BOX, and above it only the
// mirror and dither flags may be set.
bool IsValidFilter(DWORD filter)
{
    DWORD kind = filter & 0xFF;
    if (kind < FILTER_NONE || kind > FILTER_BOX)
        return false;
    return (filter &
               ~(0xFFu | FILTER_MIRROR_U | FILTER_MIRROR_V | FILTER_MIRROR_W | FILTER_DITHER)) == 0;
}

namespace {

struct Tap {
    UINT index;
    float weight;
};

// Brings an index outside the axis back into range. For size 4, wrapping sends -1 to 3 and 4 to 0,
// while mirroring sends -1 to 0 and 4 to 3. The second modulo is needed because % keeps the sign
// of a negative i.
UINT Address(long i, UINT size, bool mirror)
{
    long n = (long)size;
    if (mirror) {
        long period = 2 * n;
        long m = ((i % period) + period) % period;
        return (UINT)(m < n ? m : period - 1 - m);
    }
    return (UINT)(((i % n) + n) % n);
}

// Per destination texel of one axis, the source texels and their weights (summing to 1).
std::vector<std::vector<Tap>> AxisTaps(UINT src, UINT dst, DWORD kind, bool mirror)
{
    std::vector<std::vector<Tap>> taps(dst);
    double scale = (double)src / dst;
    for (UINT d = 0; d < dst; d++) {
        std::vector<Tap>& t = taps[d];
        // Texel centres lie at half positions: going from 4 texels to 2, destination 0 is centred
        // at 0.5, midway between sources 0 and 1.
        double centre = (d + 0.5) * scale - 0.5;
        switch (kind) {
        case FILTER_POINT: {
            long i = (long)std::floor((d + 0.5) * scale);
            t.push_back({(UINT)std::min<long>(std::max<long>(i, 0), (long)src - 1), 1.0f});
            break;
        }
        case FILTER_LINEAR: {
            long i = (long)std::floor(centre);
            double f = centre - i;
            t.push_back({Address(i, src, mirror), (float)(1.0 - f)});
            t.push_back({Address(i + 1, src, mirror), (float)f});
            break;
        }
        case FILTER_TRIANGLE: {
            // The radius grows when shrinking so that no source texel is skipped. From 4 to 2,
            // destination 0 has raw weights 0.25, 0.75, 0.75, 0.25, which the sum of 2 turns into
            // 0.125, 0.375, 0.375, 0.125.
            double radius = std::max(1.0, scale);
            long first = (long)std::floor(centre - radius), last = (long)std::ceil(centre + radius);
            double sum = 0;
            for (long i = first; i <= last; i++) {
                double w = 1.0 - std::fabs(i - centre) / radius;
                if (w > 0) {
                    t.push_back({Address(i, src, mirror), (float)w});
                    sum += w;
                }
            }
            for (Tap& tap : t)
                tap.weight = (float)(tap.weight / sum);
            break;
        }
        default: { // box: the share of each source texel in the destination texel's footprint
            // From 3 to 2, destination 0 covers 0 to 1.5, so sources 0 and 1 weigh 2/3 and 1/3.
            double lo = d * scale, hi = (d + 1) * scale;
            for (long i = (long)std::floor(lo); i < (long)std::ceil(hi); i++) {
                double w = std::min<double>(hi, i + 1) - std::max<double>(lo, i);
                if (w > 1e-9)
                    t.push_back({Address(i, src, mirror), (float)(w / (hi - lo))});
            }
            break;
        }
        }
    }
    return taps;
}

inline DWORD Pack(const float c[4])
{
    DWORD out = 0;
    for (int k = 0; k < 4; k++) {
        float v = std::min(255.0f, std::max(0.0f, c[k] + 0.5f));
        out |= (DWORD)v << (8 * k);
    }
    return out;
}

} // namespace

void Resample(const DWORD* src, UINT sw, UINT sh, DWORD* dst, UINT dw, UINT dh, DWORD filter)
{
    DWORD kind = filter & 0xFF;
    // No scaling here: the overlapping area is copied and the rest becomes 0.
    if (kind == FILTER_NONE) {
        for (UINT y = 0; y < dh; y++)
            for (UINT x = 0; x < dw; x++)
                dst[(size_t)y * dw + x] = x < sw && y < sh ? src[(size_t)y * sw + x] : 0;
        return;
    }
    if (sw == dw && sh == dh) {
        std::copy(src, src + (size_t)sw * sh, dst);
        return;
    }
    std::vector<std::vector<Tap>> xt = AxisTaps(sw, dw, kind, (filter & FILTER_MIRROR_U) != 0);
    std::vector<std::vector<Tap>> yt = AxisTaps(sh, dh, kind, (filter & FILTER_MIRROR_V) != 0);
    // Horizontal pass into floats (b, g, r, a per texel), then the vertical pass.
    std::vector<float> rows((size_t)sh * dw * 4);
    for (UINT y = 0; y < sh; y++) {
        const DWORD* s = src + (size_t)y * sw;
        float* out = rows.data() + (size_t)y * dw * 4;
        for (UINT x = 0; x < dw; x++) {
            float c[4] = {0, 0, 0, 0};
            for (const Tap& t : xt[x]) {
                DWORD v = s[t.index];
                for (int k = 0; k < 4; k++)
                    c[k] += t.weight * (float)((v >> (8 * k)) & 0xFF);
            }
            std::copy(c, c + 4, out + x * 4);
        }
    }
    for (UINT y = 0; y < dh; y++) {
        for (UINT x = 0; x < dw; x++) {
            float c[4] = {0, 0, 0, 0};
            for (const Tap& t : yt[y]) {
                const float* v = rows.data() + ((size_t)t.index * dw + x) * 4;
                for (int k = 0; k < 4; k++)
                    c[k] += t.weight * v[k];
            }
            dst[(size_t)y * dw + x] = Pack(c);
        }
    }
}

// Key 0 turns keying off. The comparison includes alpha, so key 0xFFFF00FF leaves 0x80FF00FF
// untouched.
void ApplyColorKey(DWORD* texels, size_t count, DWORD key)
{
    if (key == 0)
        return;
    for (size_t i = 0; i < count; i++)
        if (texels[i] == key)
            texels[i] = 0;
}

} // namespace d3dximage
