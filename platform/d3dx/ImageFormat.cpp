/*
 * Converts texels between A8R8G8B8 and the other formats in both directions, with A8R8G8B8 as the
 * hub, so going from one stored format to another takes two steps. The size functions give the
 * packed strides and block sizes that the converters assume. Uncompressed formats are converted
 * one row at a time by a switch on the format; DXT formats are converted as whole images in 4x4
 * blocks, each with a colour half and, except for DXT1, an alpha half before it. Nothing here
 * allocates or keeps state: the caller supplies both buffers. Dithering has to run on the A8R8G8B8
 * row before ConvertFromArgb narrows it.
 */
#include "platform/d3dx/ImageFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace d3dximage {

// The palette formats have a size here although the converters have no case for them, so a nonzero
// result does not mean that a format can be converted; IsConvertible makes that distinction.
UINT BytesPerTexel(Format format)
{
    switch (format) {
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
        return 4;
    case FMT_R8G8B8:
        return 3;
    case FMT_R5G6B5:
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
    case FMT_A4R4G4B4:
    case FMT_X4R4G4B4:
    case FMT_A8R3G3B2:
    case FMT_A8L8:
    case FMT_A8P8:
        return 2;
    case FMT_R3G3B2:
    case FMT_A8:
    case FMT_L8:
    case FMT_A4L4:
    case FMT_P8:
        return 1;
    default:
        return 0;
    }
}

bool IsCompressed(Format format)
{
    return format == FMT_DXT1 || format == FMT_DXT2 || format == FMT_DXT3 || format == FMT_DXT4 ||
        format == FMT_DXT5;
}

UINT BlockBytes(Format format)
{
    if (!IsCompressed(format))
        return 0;
    return format == FMT_DXT1 ? 8 : 16;
}

bool HasAlpha(Format format)
{
    switch (format) {
    case FMT_A8R8G8B8:
    case FMT_A1R5G5B5:
    case FMT_A4R4G4B4:
    case FMT_A8:
    case FMT_A8R3G3B2:
    case FMT_A8L8:
    case FMT_A4L4:
    case FMT_A8P8:
    case FMT_DXT1:
    case FMT_DXT2:
    case FMT_DXT3:
    case FMT_DXT4:
    case FMT_DXT5:
        return true;
    default:
        return false;
    }
}

bool IsConvertible(Format format)
{
    return BytesPerTexel(format) != 0 && format != FMT_P8 && format != FMT_A8P8;
}

size_t LevelBytes(Format format, UINT width, UINT height)
{
    // Sides round up to whole blocks: a 5x5 DXT1 level is 2 * 2 * 8 = 32 bytes, and a 1x1 level
    // still takes 8. The cast to size_t comes before the multiplication so that the product has
    // the full width of size_t.
    if (IsCompressed(format))
        return (size_t)((width + 3) / 4) * ((height + 3) / 4) * BlockBytes(format);
    return (size_t)width * height * BytesPerTexel(format);
}

UINT RowPitch(Format format, UINT width)
{
    // For a compressed format this steps over four texel rows at once: DXT5 at width 5 gives 2
    // blocks * 16 = 32 bytes. Neither kind of row is padded.
    if (IsCompressed(format))
        return (width + 3) / 4 * BlockBytes(format);
    return width * BytesPerTexel(format);
}

namespace {

// Maps 0..255 onto 0..max with rounding, so 255 always reaches the top level. For 5 bits, 128
// gives (128 * 31 + 127) / 255 = 16, which ExpandBits widens back to 132.
inline DWORD Narrow(DWORD v8, unsigned bits)
{
    DWORD max = (1u << bits) - 1;
    return (v8 * max + 127) / 255;
}

// The weights add up to 256, so the shift divides exactly and a grey keeps its value: white gives
// (255 * 256 + 128) >> 8 = 255. Alpha is ignored.
inline DWORD Luminance(DWORD argb)
{
    DWORD r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return (r * 54 + g * 183 + b * 19 + 128) >> 8;
}

// Writes the low byte first, one byte at a time, because a texel in a packed row need not be
// aligned for a 16-bit store.
inline void Put16(BYTE* p, DWORD v)
{
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
}

inline DWORD Get16(const BYTE* p)
{
    return p[0] | ((DWORD)p[1] << 8);
}

inline DWORD Argb(DWORD a, DWORD r, DWORD g, DWORD b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

} // namespace

void DitherForFormat(DWORD* row, UINT count, UINT y, Format format)
{
    unsigned bits[3];
    switch (format) {
    case FMT_R5G6B5: bits[0] = 5, bits[1] = 6, bits[2] = 5; break;
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5: bits[0] = bits[1] = bits[2] = 5; break;
    case FMT_A4R4G4B4:
    case FMT_X4R4G4B4: bits[0] = bits[1] = bits[2] = 4; break;
    case FMT_R3G3B2:
    case FMT_A8R3G3B2: bits[0] = 3, bits[1] = 3, bits[2] = 2; break;
    // Formats without an entry above leave the row untouched, including the luminance ones.
    default: return;
    }
    static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (UINT i = 0; i < count; i++) {
        // -7.5 .. 7.5 sixteenths of a step.
        float t = ((float)kBayer[y & 3][i & 3] - 7.5f) / 16.0f;
        DWORD c = row[i], out = c & 0xFF000000u;
        for (int k = 0; k < 3; k++) {
            // The level the texel takes, written back as the 8-bit value that narrows to it.
            int shift = 16 - 8 * k;
            float max = (float)((1u << bits[k]) - 1);
            // The offset t is added before rounding down, and it stays within 15/32 of a step. For
            // a 5-bit channel, 100 lies at 12.16 steps: with t = -0.47 it becomes level 12, with t
            // = +0.47 level 13, stored as 107. Black and white do not move, since 0.5 + t stays
            // between 0 and 1.
            float level = std::floor((float)((c >> shift) & 0xFF) * max / 255.0f + 0.5f + t);
            level = std::min(std::max(level, 0.0f), max);
            out |= (DWORD)std::lround(level * 255.0f / max) << shift;
        }
        row[i] = out;
    }
}

// Each texel is split into 8-bit channels once, and the case for the format narrows and packs
// them. A format without a case writes nothing, so callers should test IsConvertible first. The
// dst row is packed, with BytesPerTexel(format) bytes per texel.
void ConvertFromArgb(const DWORD* src, UINT count, Format format, BYTE* dst)
{
    for (UINT i = 0; i < count; i++) {
        DWORD c = src[i];
        DWORD a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        switch (format) {
        case FMT_A8R8G8B8:
            memcpy(dst + i * 4, &c, 4);
            break;
        case FMT_X8R8G8B8: {
            DWORD x = c | 0xFF000000u;
            memcpy(dst + i * 4, &x, 4);
            break;
        }
        case FMT_R8G8B8:
            // The format name lists channels from the high bits down, so blue comes first in
            // memory.
            dst[i * 3] = (BYTE)b;
            dst[i * 3 + 1] = (BYTE)g;
            dst[i * 3 + 2] = (BYTE)r;
            break;
        case FMT_R5G6B5:
            Put16(dst + i * 2, (Narrow(r, 5) << 11) | (Narrow(g, 6) << 5) | Narrow(b, 5));
            break;
        case FMT_X1R5G5B5:
            Put16(dst + i * 2, 0x8000 | (Narrow(r, 5) << 10) | (Narrow(g, 5) << 5) | Narrow(b, 5));
            break;
        case FMT_A1R5G5B5:
            // One bit of alpha is a threshold at half: 127 becomes 0 and 128 becomes 1.
            Put16(dst + i * 2,
                ((a >= 128) << 15) | (Narrow(r, 5) << 10) | (Narrow(g, 5) << 5) | Narrow(b, 5));
            break;
        case FMT_A4R4G4B4:
            Put16(dst + i * 2,
                (Narrow(a, 4) << 12) | (Narrow(r, 4) << 8) | (Narrow(g, 4) << 4) | Narrow(b, 4));
            break;
        case FMT_X4R4G4B4:
            Put16(dst + i * 2, 0xF000 | (Narrow(r, 4) << 8) | (Narrow(g, 4) << 4) | Narrow(b, 4));
            break;
        case FMT_R3G3B2:
            dst[i] = (BYTE)((Narrow(r, 3) << 5) | (Narrow(g, 3) << 2) | Narrow(b, 2));
            break;
        case FMT_A8R3G3B2:
            Put16(dst + i * 2, (a << 8) | (Narrow(r, 3) << 5) | (Narrow(g, 3) << 2) | Narrow(b, 2));
            break;
        case FMT_A8:
            dst[i] = (BYTE)a;
            break;
        case FMT_L8:
            dst[i] = (BYTE)Luminance(c);
            break;
        case FMT_A8L8:
            Put16(dst + i * 2, (a << 8) | Luminance(c));
            break;
        case FMT_A4L4:
            // Alpha takes the high four bits. An opaque grey of 128 narrows to 15 and 8 and is
            // stored as 0xF8.
            dst[i] = (BYTE)((Narrow(a, 4) << 4) | Narrow(Luminance(c), 4));
            break;
        default:
            break;
        }
    }
}

// The reverse of ConvertFromArgb, with the same bit layouts; a change to one has to be made in the
// other. Formats without alpha come out opaque, and a format without a case yields 0, transparent
// black.
void ConvertToArgb(const BYTE* src, UINT count, Format format, DWORD* dst)
{
    for (UINT i = 0; i < count; i++) {
        DWORD out = 0;
        switch (format) {
        case FMT_A8R8G8B8:
            memcpy(&out, src + i * 4, 4);
            break;
        case FMT_X8R8G8B8:
            memcpy(&out, src + i * 4, 4);
            out |= 0xFF000000u;
            break;
        case FMT_R8G8B8:
            out = Argb(0xFF, src[i * 3 + 2], src[i * 3 + 1], src[i * 3]);
            break;
        case FMT_R5G6B5: {
            DWORD v = Get16(src + i * 2);
            out = Argb(
                0xFF, ExpandBits(v >> 11, 5), ExpandBits((v >> 5) & 63, 6), ExpandBits(v & 31, 5));
            break;
        }
        case FMT_X1R5G5B5:
        case FMT_A1R5G5B5: {
            DWORD v = Get16(src + i * 2);
            // The X format ignores its top bit, while the A format turns it into 0 or 255; the
            // colour bits are shared.
            DWORD a = format == FMT_X1R5G5B5 || (v & 0x8000) ? 0xFF : 0;
            out = Argb(a, ExpandBits((v >> 10) & 31, 5), ExpandBits((v >> 5) & 31, 5),
                ExpandBits(v & 31, 5));
            break;
        }
        case FMT_A4R4G4B4:
        case FMT_X4R4G4B4: {
            DWORD v = Get16(src + i * 2);
            DWORD a = format == FMT_X4R4G4B4 ? 0xFF : ExpandBits(v >> 12, 4);
            out = Argb(a, ExpandBits((v >> 8) & 15, 4), ExpandBits((v >> 4) & 15, 4),
                ExpandBits(v & 15, 4));
            break;
        }
        case FMT_R3G3B2: {
            DWORD v = src[i];
            out = Argb(
                0xFF, ExpandBits(v >> 5, 3), ExpandBits((v >> 2) & 7, 3), ExpandBits(v & 3, 2));
            break;
        }
        case FMT_A8R3G3B2: {
            DWORD v = Get16(src + i * 2);
            out = Argb(v >> 8, ExpandBits((v >> 5) & 7, 3), ExpandBits((v >> 2) & 7, 3),
                ExpandBits(v & 3, 2));
            break;
        }
        case FMT_A8:
            // There is no colour to restore, so the texel is black with the stored alpha.
            out = (DWORD)src[i] << 24;
            break;
        case FMT_L8:
            out = Argb(0xFF, src[i], src[i], src[i]);
            break;
        case FMT_A8L8: {
            DWORD v = Get16(src + i * 2);
            DWORD l = v & 0xFF;
            out = Argb(v >> 8, l, l, l);
            break;
        }
        case FMT_A4L4: {
            DWORD l = ExpandBits(src[i] & 15, 4);
            out = Argb(ExpandBits(src[i] >> 4, 4), l, l, l);
            break;
        }
        default:
            break;
        }
        dst[i] = out;
    }
}

// ---- DXT blocks ----

namespace {

inline DWORD Rgb565ToArgb(DWORD v)
{
    return Argb(0xFF, ExpandBits(v >> 11, 5), ExpandBits((v >> 5) & 63, 6), ExpandBits(v & 31, 5));
}

// Weighted average of the three colour channels, rounded by adding half the divisor; w0 + w1 has
// to equal div, or a channel could spill into the next. Black and full red with weights 2, 1 over
// 3 give (255 + 1) / 3 = 85. The alpha byte of the result is 0, so callers that need an opaque
// colour set it themselves.
inline DWORD Mix(DWORD c0, DWORD c1, int w0, int w1, int div)
{
    DWORD out = 0;
    for (int s = 0; s < 24; s += 8) {
        DWORD v = (((c0 >> s) & 0xFF) * w0 + ((c1 >> s) & 0xFF) * w1 + div / 2) / div;
        out |= v << s;
    }
    return out;
}

// Expands the 8 bytes of a colour block: two 5:6:5 endpoints, then 2-bit palette indices. The
// order of the endpoints selects the mode: c0 > c1 means four colours, otherwise three colours
// plus transparent black. The colour half of DXT2 to DXT5 passes allowTransparent as false and
// always gets four colours.
void DecodeColorBlock(const BYTE* b, bool allowTransparent, DWORD colors[16])
{
    DWORD c0 = Get16(b), c1 = Get16(b + 2);
    DWORD p[4];
    p[0] = Rgb565ToArgb(c0);
    p[1] = Rgb565ToArgb(c1);
    if (c0 > c1 || !allowTransparent) {
        p[2] = Mix(p[0], p[1], 2, 1, 3) | 0xFF000000u;
        p[3] = Mix(p[0], p[1], 1, 2, 3) | 0xFF000000u;
    } else {
        p[2] = Mix(p[0], p[1], 1, 1, 2) | 0xFF000000u;
        p[3] = 0;
    }
    // Texel 0 owns the lowest two bits and texel 15 the highest, going row by row.
    DWORD bits = b[4] | ((DWORD)b[5] << 8) | ((DWORD)b[6] << 16) | ((DWORD)b[7] << 24);
    for (int i = 0; i < 16; i++)
        colors[i] = p[(bits >> (i * 2)) & 3];
}

// Two endpoint bytes, then sixteen 3-bit indices. With a[0] > a[1] there are six steps in between:
// for 255 and 0 the first is (255 * 6 + 3) / 7 = 219. Otherwise there are four steps, and the last
// two entries are exactly 0 and 255.
void DecodeAlphaBlock(const BYTE* b, BYTE alpha[16])
{
    DWORD a[8];
    a[0] = b[0];
    a[1] = b[1];
    if (a[0] > a[1]) {
        for (int i = 1; i < 7; i++)
            a[i + 1] = (a[0] * (7 - i) + a[1] * i + 3) / 7;
    } else {
        for (int i = 1; i < 5; i++)
            a[i + 1] = (a[0] * (5 - i) + a[1] * i + 2) / 5;
        a[6] = 0;
        a[7] = 255;
    }
    // The indices cross byte boundaries, so the six bytes are joined into one 48-bit number before
    // they are cut into threes.
    ULONGLONG bits = 0;
    for (int i = 0; i < 6; i++)
        bits |= (ULONGLONG)b[2 + i] << (8 * i);
    for (int i = 0; i < 16; i++)
        alpha[i] = (BYTE)a[(bits >> (3 * i)) & 7];
}

inline DWORD ArgbTo565(DWORD c)
{
    return (Narrow((c >> 16) & 0xFF, 5) << 11) | (Narrow((c >> 8) & 0xFF, 6) << 5) |
        Narrow(c & 0xFF, 5);
}

inline int ColorDistance(DWORD a, DWORD b)
{
    int d = 0;
    for (int s = 0; s < 24; s += 8) {
        int x = (int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF);
        d += x * x;
    }
    return d;
}

// Endpoints from the extremes of the block along its brightest-to-darkest axis.
void EncodeColorBlock(const DWORD texels[16], bool punchThrough, BYTE* out)
{
    bool transparent[16];
    bool anyTransparent = false;
    for (int i = 0; i < 16; i++) {
        // Only DXT1 asks for punch-through, where alpha below 128 makes a texel fully transparent.
        // Such texels are left out of the endpoint search so that their hidden colour does not
        // affect the visible ones.
        transparent[i] = punchThrough && (texels[i] >> 24) < 128;
        anyTransparent |= transparent[i];
    }
    int minI = -1, maxI = -1, minL = 1 << 30, maxL = -1;
    for (int i = 0; i < 16; i++) {
        if (transparent[i])
            continue;
        // Red adds at most 3 to a luminance scaled by 4, so it only breaks ties between texels of
        // equal luminance.
        int l = (int)Luminance(texels[i]) * 4 + (int)((texels[i] >> 16) & 0xFF) / 64;
        if (l < minL) {
            minL = l;
            minI = i;
        }
        if (l > maxL) {
            maxL = l;
            maxI = i;
        }
    }
    // minI stays negative when the whole block is transparent; both endpoints are then 0 and each
    // texel takes index 3.
    DWORD c0 = minI < 0 ? 0 : ArgbTo565(texels[maxI]);
    DWORD c1 = minI < 0 ? 0 : ArgbTo565(texels[minI]);
    bool threeColor = anyTransparent;
    // The decoder reads the mode from the endpoint order, so a block with transparent texels needs
    // c0 <= c1 and any other block c0 > c1.
    if (threeColor ? c0 > c1 : c0 < c1)
        std::swap(c0, c1);
    if (!threeColor && c0 == c1) {
        // Four-colour mode needs c0 > c1; an all-equal block keeps only index 0.
        if (c1 > 0)
            c1--;
        else
            c0++;
    }
    // The palette is built from the endpoints after reordering and adjustment, so the search below
    // compares against what a decoder will see. An all-black block, for example, has c0 = 1 and c1
    // = 0 by now, and its texels choose index 1.
    DWORD p[4];
    p[0] = Rgb565ToArgb(c0);
    p[1] = Rgb565ToArgb(c1);
    int colors;
    if (threeColor) {
        p[2] = Mix(p[0], p[1], 1, 1, 2);
        colors = 3;
    } else {
        p[2] = Mix(p[0], p[1], 2, 1, 3);
        p[3] = Mix(p[0], p[1], 1, 2, 3);
        colors = 4;
    }
    DWORD bits = 0;
    for (int i = 0; i < 16; i++) {
        // Index 3 is the transparent entry in three-colour mode. Limiting the search to `colors`
        // entries keeps opaque texels away from it and from p[3], which is not set in that mode.
        DWORD index = 3;
        if (!transparent[i]) {
            int best = 1 << 30;
            for (int k = 0; k < colors; k++) {
                int d = ColorDistance(texels[i], p[k]);
                if (d < best) {
                    best = d;
                    index = (DWORD)k;
                }
            }
        }
        bits |= index << (2 * i);
    }
    Put16(out, c0);
    Put16(out + 2, c1);
    out[4] = (BYTE)bits;
    out[5] = (BYTE)(bits >> 8);
    out[6] = (BYTE)(bits >> 16);
    out[7] = (BYTE)(bits >> 24);
}

// Puts the highest alpha first, which selects the decoder's mode with six steps in between, then
// gives each texel the nearest of the eight values.
void EncodeAlphaBlock(const DWORD texels[16], BYTE* out)
{
    DWORD lo = 255, hi = 0;
    for (int i = 0; i < 16; i++) {
        DWORD a = texels[i] >> 24;
        lo = std::min(lo, a);
        hi = std::max(hi, a);
    }
    DWORD a[8];
    a[0] = hi;
    a[1] = lo;
    // Equal endpoints make the decoder use the other mode, with 0 and 255 in the last two entries.
    // That does no harm, because each texel matches entry 0 exactly and the strict comparison
    // below keeps it.
    if (hi == lo) {
        for (int i = 2; i < 8; i++)
            a[i] = hi;
    } else {
        for (int i = 1; i < 7; i++)
            a[i + 1] = (a[0] * (7 - i) + a[1] * i + 3) / 7;
    }
    ULONGLONG bits = 0;
    for (int i = 0; i < 16; i++) {
        int v = (int)(texels[i] >> 24);
        int best = 1 << 30;
        ULONGLONG index = 0;
        for (int k = 0; k < 8; k++) {
            int d = std::abs(v - (int)a[k]);
            if (d < best) {
                best = d;
                index = (ULONGLONG)k;
            }
        }
        bits |= index << (3 * i);
    }
    out[0] = (BYTE)a[0];
    out[1] = (BYTE)a[1];
    for (int i = 0; i < 6; i++)
        out[2 + i] = (BYTE)(bits >> (8 * i));
}

} // namespace

// Blocks are stored row by row without padding, 8 bytes for DXT1 and 16 for the others, with alpha
// ahead of colour. DXT2 shares the layout of DXT3, and DXT4 that of DXT5.
void DecodeBlocks(const BYTE* src, UINT width, UINT height, Format format, DWORD* dst)
{
    UINT blockBytes = BlockBytes(format);
    UINT bw = (width + 3) / 4, bh = (height + 3) / 4;
    for (UINT by = 0; by < bh; by++) {
        for (UINT bx = 0; bx < bw; bx++) {
            const BYTE* b = src + ((size_t)by * bw + bx) * blockBytes;
            DWORD colors[16];
            if (format == FMT_DXT1) {
                DecodeColorBlock(b, true, colors);
            } else {
                DecodeColorBlock(b + 8, false, colors);
                BYTE alpha[16];
                if (format == FMT_DXT2 || format == FMT_DXT3) {
                    for (int i = 0; i < 16; i++) {
                        // Even texels use the low nibble of a byte and odd ones the high nibble.
                        // Multiplying by 17 repeats the nibble, so 15 becomes 255 and 8 becomes
                        // 136.
                        DWORD nibble = (b[i / 2] >> ((i & 1) * 4)) & 15;
                        alpha[i] = (BYTE)(nibble * 17);
                    }
                } else {
                    DecodeAlphaBlock(b, alpha);
                }
                for (int i = 0; i < 16; i++)
                    colors[i] = (colors[i] & 0xFFFFFFu) | ((DWORD)alpha[i] << 24);
            }
            for (UINT y = 0; y < 4; y++) {
                UINT py = by * 4 + y;
                if (py >= height)
                    break;
                for (UINT x = 0; x < 4; x++) {
                    UINT px = bx * 4 + x;
                    // A block at the right or bottom edge is decoded whole but cropped here: at
                    // width 5 the second block contributes only its first column.
                    if (px < width)
                        dst[(size_t)py * width + px] = colors[y * 4 + x];
                }
            }
        }
    }
}

// Gathers each 4x4 block from the image and writes it in the layout that DecodeBlocks reads. A
// side of 0 gives no blocks, so width - 1 is never evaluated for it.
void EncodeBlocks(const DWORD* src, UINT width, UINT height, Format format, BYTE* dst)
{
    UINT blockBytes = BlockBytes(format);
    UINT bw = (width + 3) / 4, bh = (height + 3) / 4;
    for (UINT by = 0; by < bh; by++) {
        for (UINT bx = 0; bx < bw; bx++) {
            DWORD texels[16];
            for (UINT y = 0; y < 4; y++) {
                for (UINT x = 0; x < 4; x++) {
                    // Texels past the edge repeat the last row and column.
                    UINT px = std::min(bx * 4 + x, width - 1),
                         py = std::min(by * 4 + y, height - 1);
                    // At width 5 the second block reads column 4 four times, so the padding brings
                    // in no colour or alpha that the edge does not have.
                    texels[y * 4 + x] = src[(size_t)py * width + px];
                }
            }
            BYTE* b = dst + ((size_t)by * bw + bx) * blockBytes;
            if (format == FMT_DXT1) {
                EncodeColorBlock(texels, true, b);
            } else {
                if (format == FMT_DXT2 || format == FMT_DXT3) {
                    // The nibbles are ORed in two per byte, so the bytes have to start at zero.
                    memset(b, 0, 8);
                    for (int i = 0; i < 16; i++)
                        b[i / 2] |= (BYTE)(Narrow(texels[i] >> 24, 4) << ((i & 1) * 4));
                } else {
                    EncodeAlphaBlock(texels, b);
                }
                EncodeColorBlock(texels, false, b + 8);
            }
        }
    }
}

} // namespace d3dximage
