/*
 * Describes how each stored Direct3D format lies in memory and converts its texels to and from
 * 32-bit ARGB words. A static table gives the sizes, and the pitch, row and size functions derive
 * surface layouts from it. Rectangle conversion walks rows using those sizes and hands each texel
 * to the single-texel functions, while DXT data is decoded a whole block at a time and has no
 * encoder. Nothing here keeps state between calls, so the functions can be called in any order.
 */
#include "platform/d3d/D3DFormats.h"

#include <cstring>

namespace {

// Exactly one of bytesPerPixel and blockBytes is nonzero in each row; the pitch and encode code
// tell block formats from plain ones by that.
const D3DFormatInfo kFormats[] = {
    {D3DFMT_R8G8B8, 3, 0, false, false},   {D3DFMT_A8R8G8B8, 4, 0, false, true},
    {D3DFMT_X8R8G8B8, 4, 0, false, true},  {D3DFMT_R5G6B5, 2, 0, false, true},
    {D3DFMT_X1R5G5B5, 2, 0, false, true},  {D3DFMT_A1R5G5B5, 2, 0, false, true},
    {D3DFMT_A4R4G4B4, 2, 0, false, true},  {D3DFMT_R3G3B2, 1, 0, false, false},
    {D3DFMT_A8, 1, 0, false, false},       {D3DFMT_X4R4G4B4, 2, 0, false, false},
    {D3DFMT_L8, 1, 0, false, false},       {D3DFMT_A8L8, 2, 0, false, false},
    {D3DFMT_A4L4, 1, 0, false, false},     {D3DFMT_V8U8, 2, 0, false, false},
    {D3DFMT_Q8W8V8U8, 4, 0, false, false}, {D3DFMT_DXT1, 0, 8, false, false},
    {D3DFMT_DXT2, 0, 16, false, false},    {D3DFMT_DXT3, 0, 16, false, false},
    {D3DFMT_DXT4, 0, 16, false, false},    {D3DFMT_DXT5, 0, 16, false, false},
    {D3DFMT_D16, 2, 0, true, false},       {D3DFMT_D24X8, 4, 0, true, false},
    {D3DFMT_D24S8, 4, 0, true, false},     {D3DFMT_D32, 4, 0, true, false},
};

// `v` must already be masked to `bits` bits, since higher bits would spill past 255. With 3 bits,
// 5 (101) becomes 160 | 20 | 2 = 182 (10110110).
inline uint32_t Expand(uint32_t v, int bits)
{
    // Replicates the high bits into the low ones, so that the largest value becomes 255.
    switch (bits) {
    case 1: return v ? 255u : 0u;
    case 2: return v * 85u;
    case 3: return (v << 5) | (v << 2) | (v >> 1);
    case 4: return v * 17u;
    case 5: return (v << 3) | (v >> 2);
    case 6: return (v << 2) | (v >> 4);
    default: return v;
    }
}

// Adding 127 before the division rounds to the nearest step: 128 to 5 bits is (3968 + 127) / 255 =
// 16. A value widened by Expand narrows back to itself.
inline uint32_t Narrow(uint32_t v8, int bits)
{
    const uint32_t maxv = (1u << bits) - 1u;
    return (v8 * maxv + 127u) / 255u;
}

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Assembles the value from bytes, low byte first, so the texel needs no alignment and the host's
// byte order does not matter.
inline uint16_t Rd16(const BYTE* p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}
inline void Wr16(BYTE* p, uint32_t v)
{
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
}

uint32_t Rgb565ToArgb(uint32_t c)
{
    return Argb(255, Expand((c >> 11) & 31, 5), Expand((c >> 5) & 63, 6), Expand(c & 31, 5));
}

// Decodes one DXT block into 16 texels (row by row).
void DecodeBlock(D3DFORMAT format, const BYTE* block, uint32_t out[16])
{
    const BYTE* colour = block;
    // All DXT formats but DXT1 put 8 bytes of alpha ahead of the colour half.
    if (format != D3DFMT_DXT1)
        colour = block + 8;
    uint32_t c0 = Rd16(colour), c1 = Rd16(colour + 2);
    uint32_t pal[4];
    pal[0] = Rgb565ToArgb(c0);
    pal[1] = Rgb565ToArgb(c1);
    auto ch = [](uint32_t c, int s) { return (c >> s) & 255u; };
    // In DXT1 the order of the two raw 565 endpoints selects the mode: c0 > c1 means four opaque
    // colours, otherwise three and a transparent one. The comparison has to use the packed values,
    // not the expanded ones.
    bool fourColour = format != D3DFMT_DXT1 || c0 > c1;
    uint32_t r0 = ch(pal[0], 16), g0 = ch(pal[0], 8), b0 = ch(pal[0], 0);
    uint32_t r1 = ch(pal[1], 16), g1 = ch(pal[1], 8), b1 = ch(pal[1], 0);
    if (fourColour) {
        // The added 1 rounds the thirds to nearest: endpoints 255 and 0 give 511 / 3 = 170 here
        // and 256 / 3 = 85 below.
        pal[2] = Argb(255, (2 * r0 + r1 + 1) / 3, (2 * g0 + g1 + 1) / 3, (2 * b0 + b1 + 1) / 3);
        pal[3] = Argb(255, (r0 + 2 * r1 + 1) / 3, (g0 + 2 * g1 + 1) / 3, (b0 + 2 * b1 + 1) / 3);
    } else {
        pal[2] = Argb(255, (r0 + r1) / 2, (g0 + g1) / 2, (b0 + b1) / 2);
        pal[3] = 0; // transparent black
    }
    uint32_t bits = (uint32_t)colour[4] | ((uint32_t)colour[5] << 8) | ((uint32_t)colour[6] << 16) |
                    ((uint32_t)colour[7] << 24);
    // Two bits per texel, the first texel lowest; texel 5 (row 1, column 1) takes bits 10 and 11.
    for (int i = 0; i < 16; i++)
        out[i] = pal[(bits >> (2 * i)) & 3];
    if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
        for (int i = 0; i < 16; i++) {
            // Two texels share a byte, the even one in the low nibble: texel 5 reads the high
            // nibble of byte 2. Colour stays as the palette gave it.
            uint32_t a = (block[i / 2] >> ((i & 1) * 4)) & 15;
            out[i] = (out[i] & 0x00FFFFFFu) | (Expand(a, 4) << 24);
        }
    } else if (format == D3DFMT_DXT4 || format == D3DFMT_DXT5) {
        uint32_t a0 = block[0], a1 = block[1];
        uint32_t apal[8];
        apal[0] = a0;
        apal[1] = a1;
        // The order of the alpha endpoints picks the palette: six steps between them, or four
        // steps plus fixed 0 and 255. For 255 and 0 the first step is (6 * 255 + 3) / 7 = 219.
        if (a0 > a1) {
            for (int i = 1; i < 7; i++)
                apal[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
        } else {
            for (int i = 1; i < 5; i++)
                apal[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
            apal[6] = 0;
            apal[7] = 255;
        }
        // The 3-bit indices straddle byte borders (texel 2 uses bits 6 to 8), so all 48 bits are
        // gathered first; a 32-bit word would not hold them.
        uint64_t abits = 0;
        for (int i = 0; i < 6; i++)
            abits |= (uint64_t)block[2 + i] << (8 * i);
        for (int i = 0; i < 16; i++)
            out[i] = (out[i] & 0x00FFFFFFu) | (apal[(abits >> (3 * i)) & 7] << 24);
    }
}

} // namespace

// The result points into the static table, so it stays valid and is not the caller's to free.
const D3DFormatInfo* D3DGetFormatInfo(D3DFORMAT format)
{
    for (const D3DFormatInfo& f : kFormats)
        if (f.format == format)
            return &f;
    return nullptr;
}

UINT D3DFormatPitch(D3DFORMAT format, UINT width)
{
    const D3DFormatInfo* f = D3DGetFormatInfo(format);
    // An unknown format gets pitch 0, which makes D3DFormatSize 0 as well.
    if (!f)
        return 0;
    // A partial block counts as a whole one: DXT1 at width 5 needs 2 blocks, 16 bytes. Block sizes
    // are multiples of 4, so no further rounding is needed.
    if (f->blockBytes)
        return ((width + 3) / 4) * f->blockBytes;
    // R8G8B8 at width 3 has 9 bytes of texels and a pitch of 12.
    return (width * f->bytesPerPixel + 3) & ~3u;
}

UINT D3DFormatRows(D3DFORMAT format, UINT height)
{
    return D3DIsCompressed(format) ? (height + 3) / 4 : height;
}

UINT D3DFormatSize(D3DFORMAT format, UINT width, UINT height)
{
    return D3DFormatPitch(format, width) * D3DFormatRows(format, height);
}

uint32_t D3DDecodeTexel(D3DFORMAT format, const BYTE* p)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
        return (uint32_t)p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
    // Blue comes first in memory, hence the reversed indices.
    case D3DFMT_X8R8G8B8: return Argb(255, p[2], p[1], p[0]);
    case D3DFMT_R8G8B8: return Argb(255, p[2], p[1], p[0]);
    case D3DFMT_R5G6B5: return Rgb565ToArgb(Rd16(p));
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        uint32_t c = Rd16(p);
        uint32_t a = format == D3DFMT_A1R5G5B5 ? Expand(c >> 15, 1) : 255u;
        return Argb(a, Expand((c >> 10) & 31, 5), Expand((c >> 5) & 31, 5), Expand(c & 31, 5));
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
        uint32_t c = Rd16(p);
        uint32_t a = format == D3DFMT_A4R4G4B4 ? Expand(c >> 12, 4) : 255u;
        return Argb(a, Expand((c >> 8) & 15, 4), Expand((c >> 4) & 15, 4), Expand(c & 15, 4));
    }
    case D3DFMT_R3G3B2: {
        uint32_t c = p[0];
        return Argb(255, Expand(c >> 5, 3), Expand((c >> 2) & 7, 3), Expand(c & 3, 2));
    }
    case D3DFMT_A8: return (uint32_t)p[0] << 24;
    case D3DFMT_L8: return Argb(255, p[0], p[0], p[0]);
    case D3DFMT_A8L8: return Argb(p[1], p[0], p[0], p[0]);
    case D3DFMT_A4L4: {
        uint32_t l = Expand(p[0] & 15, 4);
        return Argb(Expand(p[0] >> 4, 4), l, l, l);
    }
    // The two stored bytes go to red and green unchanged, with no bias applied for their sign;
    // D3DEncodeTexel takes them from the same channels.
    case D3DFMT_V8U8: return Argb(255, p[0], p[1], 255);
    case D3DFMT_Q8W8V8U8: return Argb(p[3], p[0], p[1], p[2]);
    // DXT and depth formats end here too and read as 0.
    default: return 0;
    }
}

void D3DEncodeTexel(D3DFORMAT format, uint32_t c, BYTE* p)
{
    uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        p[0] = (BYTE)b;
        p[1] = (BYTE)g;
        p[2] = (BYTE)r;
        // Unused alpha bits are written as ones here and in the X1 and X4 cases below.
        p[3] = format == D3DFMT_A8R8G8B8 ? (BYTE)a : 0xFF;
        break;
    case D3DFMT_R8G8B8:
        p[0] = (BYTE)b;
        p[1] = (BYTE)g;
        p[2] = (BYTE)r;
        break;
    case D3DFMT_R5G6B5: Wr16(p, (Narrow(r, 5) << 11) | (Narrow(g, 6) << 5) | Narrow(b, 5)); break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        // One bit of alpha is a threshold: 127 gives 0, 128 gives 1.
        uint32_t abit = format == D3DFMT_A1R5G5B5 ? (a >= 128 ? 1u : 0u) : 1u;
        Wr16(p, (abit << 15) | (Narrow(r, 5) << 10) | (Narrow(g, 5) << 5) | Narrow(b, 5));
        break;
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
        uint32_t a4 = format == D3DFMT_A4R4G4B4 ? Narrow(a, 4) : 15u;
        Wr16(p, (a4 << 12) | (Narrow(r, 4) << 8) | (Narrow(g, 4) << 4) | Narrow(b, 4));
        break;
    }
    case D3DFMT_R3G3B2:
        p[0] = (BYTE)((Narrow(r, 3) << 5) | (Narrow(g, 3) << 2) | Narrow(b, 2));
        break;
    case D3DFMT_A8: p[0] = (BYTE)a; break;
    case D3DFMT_L8:
    case D3DFMT_A8L8:
    case D3DFMT_A4L4: {
        // Luminance by the Rec. 601 weights, rounded.
        uint32_t l = (r * 299 + g * 587 + b * 114 + 500) / 1000;
        // The weights add up to 1000, so white gives 255500 / 1000 = 255 and `l` always fits a
        // byte.
        if (format == D3DFMT_L8) {
            p[0] = (BYTE)l;
        } else if (format == D3DFMT_A8L8) {
            p[0] = (BYTE)l;
            p[1] = (BYTE)a;
        } else {
            p[0] = (BYTE)((Narrow(a, 4) << 4) | Narrow(l, 4));
        }
        break;
    }
    case D3DFMT_V8U8:
        p[0] = (BYTE)r;
        p[1] = (BYTE)g;
        break;
    case D3DFMT_Q8W8V8U8:
        p[0] = (BYTE)r;
        p[1] = (BYTE)g;
        p[2] = (BYTE)b;
        p[3] = (BYTE)a;
        break;
    default: break;
    }
}

void D3DDecodeRect(D3DFORMAT format, const BYTE* src, UINT pitch, UINT w, UINT h, uint32_t* dst)
{
    if (D3DIsCompressed(format)) {
        const D3DFormatInfo* f = D3DGetFormatInfo(format);
        uint32_t block[16];
        for (UINT by = 0; by < (h + 3) / 4; by++) {
            for (UINT bx = 0; bx < (w + 3) / 4; bx++) {
                // Each block is decoded whole into a scratch array, then clipped, because the
                // rectangle's right and bottom edges may cut through it. With w = 5 the second
                // block supplies only column 4.
                DecodeBlock(format, src + by * pitch + bx * f->blockBytes, block);
                for (UINT y = 0; y < 4; y++) {
                    UINT py = by * 4 + y;
                    if (py >= h)
                        break;
                    for (UINT x = 0; x < 4; x++) {
                        UINT px = bx * 4 + x;
                        if (px < w)
                            dst[py * w + px] = block[y * 4 + x];
                    }
                }
            }
        }
        return;
    }
    const D3DFormatInfo* f = D3DGetFormatInfo(format);
    if (!f)
        return;
    for (UINT y = 0; y < h; y++) {
        const BYTE* row = src + (size_t)y * pitch;
        // On a little-endian host these bytes already are the ARGB words, so the row is copied
        // whole.
        if (format == D3DFMT_A8R8G8B8) {
            memcpy(dst + (size_t)y * w, row, (size_t)w * 4);
            continue;
        }
        for (UINT x = 0; x < w; x++)
            dst[(size_t)y * w + x] = D3DDecodeTexel(format, row + (size_t)x * f->bytesPerPixel);
    }
}

void D3DEncodeRect(D3DFORMAT format, const uint32_t* src, UINT w, UINT h, BYTE* dst, UINT pitch)
{
    const D3DFormatInfo* f = D3DGetFormatInfo(format);
    // Block formats have 0 bytes per pixel, so they and unknown formats leave `dst` untouched.
    if (!f || !f->bytesPerPixel)
        return;
    for (UINT y = 0; y < h; y++) {
        // Only the w texels of a row are written; padding up to `pitch` keeps its contents.
        BYTE* row = dst + (size_t)y * pitch;
        if (format == D3DFMT_A8R8G8B8) {
            memcpy(row, src + (size_t)y * w, (size_t)w * 4);
            continue;
        }
        for (UINT x = 0; x < w; x++)
            D3DEncodeTexel(format, src[(size_t)y * w + x], row + (size_t)x * f->bytesPerPixel);
    }
}
