/*
 * Turns image files held in memory into A8R8G8B8 texels, top row first, and reports the format the
 * file stored. ReadImageInfo and DecodeImage both go through Decode, which resets the Image, picks
 * a decoder from the leading bytes and tries TGA last because it has no signature to test. The
 * BMP, TGA and DDS decoders here check header, size limits and data length before they allocate
 * texels, so a header-only call also refuses truncated files. DDS additionally keeps its stored
 * mip levels in their own format. Failures return false with a reason in the error string.
 */
#include "platform/d3dx/ImageDecoder.h"

#include <cstring>

namespace d3dximage {

namespace {

// Builds the value byte by byte, low byte first, so p needs no alignment: bytes 34 12 give 0x1234.
// The caller must already have checked that the bytes exist.
inline DWORD Read16(const BYTE* p)
{
    return p[0] | ((DWORD)p[1] << 8);
}

inline DWORD Read32(const BYTE* p)
{
    return p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

// Sets the reason and returns false, so a decoder can reject its input in a single return
// statement.
bool Fail(std::string& error, const char* text)
{
    error = text;
    return false;
}

// The side limits are tested before the product, which therefore stays at or below 2^28 and cannot
// overflow. 16384 x 1024 is exactly kMaxImageTexels and passes; 16384 x 1025 does not.
bool SizeAccepted(UINT width, UINT height, std::string& error)
{
    if (width == 0 || height == 0)
        return Fail(error, "image has no texels");
    if (width > kMaxImageSide || height > kMaxImageSide || (size_t)width * height > kMaxImageTexels)
        return Fail(error, "image is too large");
    return true;
}

// One channel described by a bit mask: its shift and width.
struct Channel {
    unsigned shift = 0;
    unsigned bits = 0;
    // An absent channel has bits == 0 and reads as 0. MakeChannel keeps bits at 8 or less, so the
    // result fits the byte that Unmask shifts into place.
    DWORD Get(DWORD v) const
    {
        return bits ? ExpandBits((v >> shift) & ((1u << bits) - 1), bits) : 0;
    }
};

// Counts the zeros below the mask and then the ones in it: 0x7E0 gives shift 5 and bits 6. False
// means the mask has a gap, as 0x5 does, where a set bit remains after the first run of ones.
bool MakeChannel(DWORD mask, Channel& c)
{
    c = Channel();
    // A zero mask must leave here, since the loop below would never find a set bit and would not
    // end.
    if (mask == 0)
        return true;
    while (!(mask & 1)) {
        mask >>= 1;
        c.shift++;
    }
    while (mask & 1) {
        mask >>= 1;
        c.bits++;
    }
    // Wide channels keep only their top eight bits: mask 0x3FF00000 starts as shift 20 and bits
    // 10, and becomes shift 22 and bits 8.
    if (c.bits > 8) {
        c.shift += c.bits - 8;
        c.bits = 8;
    }
    return mask == 0; // contiguous
}

struct MaskSet {
    Channel r, g, b, a;
    bool hasAlpha = false;
};

// Accepts masks only if they fit in bpp bits, share no bit with each other and are each
// contiguous. Zero masks are allowed, and hasAlpha records whether an alpha mask was given.
bool MakeMasks(DWORD rm, DWORD gm, DWORD bm, DWORD am, unsigned bpp, MaskSet& m)
{
    // Shifting a 32-bit value by 32 is undefined in C++, so the full-width limit is written out
    // separately.
    DWORD limit = bpp >= 32 ? 0xFFFFFFFFu : (1u << bpp) - 1;
    if ((rm | gm | bm | am) & ~limit)
        return false;
    if ((rm & gm) || (rm & bm) || (rm & am) || (gm & bm) || (gm & am) || (bm & am))
        return false;
    if (!MakeChannel(rm, m.r) || !MakeChannel(gm, m.g) || !MakeChannel(bm, m.b) ||
        !MakeChannel(am, m.a))
        return false;
    m.hasAlpha = am != 0;
    return true;
}

// Without an alpha mask the texel is made opaque; reading the empty channel instead would give
// alpha 0.
inline DWORD Unmask(const MaskSet& m, DWORD v)
{
    DWORD a = m.hasAlpha ? m.a.Get(v) : 0xFF;
    return (a << 24) | (m.r.Get(v) << 16) | (m.g.Get(v) << 8) | m.b.Get(v);
}

// Needs an exact match of depth and all four masks. On FMT_UNKNOWN, DecodeBmp falls back to a
// 32-bit format, while DecodeDds rejects the file.
Format FormatFromMasks(unsigned bpp, DWORD rm, DWORD gm, DWORD bm, DWORD am)
{
    struct Known {
        unsigned bpp;
        DWORD r, g, b, a;
        Format format;
    };
    static const Known known[] = {
        {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, FMT_A8R8G8B8},
        {32, 0xFF0000, 0xFF00, 0xFF, 0, FMT_X8R8G8B8},
        {24, 0xFF0000, 0xFF00, 0xFF, 0, FMT_R8G8B8},
        {16, 0xF800, 0x7E0, 0x1F, 0, FMT_R5G6B5},
        {16, 0x7C00, 0x3E0, 0x1F, 0x8000, FMT_A1R5G5B5},
        {16, 0x7C00, 0x3E0, 0x1F, 0, FMT_X1R5G5B5},
        {16, 0xF00, 0xF0, 0xF, 0xF000, FMT_A4R4G4B4},
        {16, 0xF00, 0xF0, 0xF, 0, FMT_X4R4G4B4},
        {8, 0xE0, 0x1C, 0x3, 0, FMT_R3G3B2},
        {16, 0xE0, 0x1C, 0x3, 0xFF00, FMT_A8R3G3B2},
    };
    for (const Known& k : known)
        if (k.bpp == bpp && k.r == rm && k.g == gm && k.b == bm && k.a == am)
            return k.format;
    return FMT_UNKNOWN;
}

// ---------------- BMP ----------------

constexpr DWORD kBiRgb = 0, kBiBitfields = 3, kBiAlphaBitfields = 6;

} // namespace

// Reads the info header, then masks or palette, and finally the rows, which are located through
// offBits and not by where the palette ends. The Image fields are written only after every check
// has passed.
bool DecodeBmp(const BYTE* d, size_t size, Image& img, bool headerOnly, std::string& error)
{
    // 26 bytes cover the file header and the smallest info header, which makes the reads at
    // offsets 10 and 14 valid.
    if (size < 14 + 12 || d[0] != 'B' || d[1] != 'M')
        return Fail(error, "BMP: header truncated");
    DWORD offBits = Read32(d + 10);
    DWORD headerSize = Read32(d + 14);
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 &&
        headerSize != 108 && headerSize != 124)
        return Fail(error, "BMP: unknown info header size");
    if (size < 14 + (size_t)headerSize)
        return Fail(error, "BMP: info header truncated");
    const BYTE* h = d + 14;
    LONG width, height;
    unsigned planes, bpp;
    DWORD compression = kBiRgb, clrUsed = 0;
    size_t paletteEntry = 4;
    // The 12-byte header has 16-bit sizes, no compression field and three-byte palette entries;
    // the longer ones use 32-bit sizes and four-byte entries.
    if (headerSize == 12) {
        width = (LONG)Read16(h + 4);
        height = (LONG)Read16(h + 6);
        planes = Read16(h + 8);
        bpp = Read16(h + 10);
        paletteEntry = 3;
    } else {
        width = (LONG)Read32(h + 4);
        height = (LONG)Read32(h + 8);
        planes = Read16(h + 12);
        bpp = Read16(h + 14);
        compression = Read32(h + 16);
        clrUsed = Read32(h + 32);
    }
    if (planes != 1)
        return Fail(error, "BMP: plane count is not 1");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return Fail(error, "BMP: unsupported bit depth");
    // A negative height marks rows stored top first. 0x80000000 is refused below because its
    // negation does not fit in a LONG.
    bool topDown = height < 0;
    if (width <= 0 || height == 0 || height == (LONG)0x80000000)
        return Fail(error, "BMP: invalid size");
    UINT w = (UINT)width, hgt = (UINT)(topDown ? -height : height);
    if (!SizeAccepted(w, hgt, error))
        return false;

    size_t cursor = 14 + headerSize;
    MaskSet masks;
    DWORD rm = 0, gm = 0, bm = 0, am = 0;
    if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
        if (bpp != 16 && bpp != 32)
            return Fail(error, "BMP: bit fields need 16 or 32 bits");
        // Headers of 52 bytes or more contain the colour masks, and from 56 bytes an alpha mask
        // too. With a 40-byte header the masks follow it, so cursor has to move past them.
        if (headerSize >= 52) {
            rm = Read32(h + 40);
            gm = Read32(h + 44);
            bm = Read32(h + 48);
            if (headerSize >= 56)
                am = Read32(h + 52);
        } else {
            size_t count = compression == kBiAlphaBitfields ? 4 : 3;
            if (size < cursor + count * 4)
                return Fail(error, "BMP: bit fields truncated");
            rm = Read32(d + cursor);
            gm = Read32(d + cursor + 4);
            bm = Read32(d + cursor + 8);
            if (count == 4)
                am = Read32(d + cursor + 12);
            cursor += count * 4;
        }
    } else if (compression == kBiRgb) {
        // Uncompressed 16-bit texels are read as 5-5-5 and 32-bit ones as 8-8-8. The alpha mask
        // stays 0 in both cases, so the unused bits are ignored and the texels come out opaque.
        if (bpp == 16) {
            rm = 0x7C00;
            gm = 0x3E0;
            bm = 0x1F;
        } else if (bpp == 32) {
            rm = 0xFF0000;
            gm = 0xFF00;
            bm = 0xFF;
        }
    } else {
        return Fail(error, "BMP: unsupported compression");
    }
    // A 24-bit image arrives with all masks zero, which MakeMasks accepts; its texels are read
    // bytewise without masks.
    if (bpp >= 16 && !MakeMasks(rm, gm, bm, am, bpp, masks))
        return Fail(error, "BMP: invalid bit fields");

    DWORD palette[256];
    // Entries the file does not supply stay opaque black, so a texel index at or above count still
    // reads a defined colour.
    for (DWORD& p : palette)
        p = 0xFF000000u;
    if (bpp <= 8) {
        DWORD maxColors = 1u << bpp;
        // A zero colour count means a full palette, 16 entries at 4 bits. The limit that follows
        // also keeps the writes inside the 256-entry array.
        DWORD count = clrUsed ? clrUsed : maxColors;
        if (count > maxColors)
            return Fail(error, "BMP: palette count exceeds the bit depth");
        if (size < cursor + (size_t)count * paletteEntry)
            return Fail(error, "BMP: palette truncated");
        for (DWORD i = 0; i < count; i++) {
            const BYTE* e = d + cursor + i * paletteEntry;
            palette[i] = 0xFF000000u | ((DWORD)e[2] << 16) | ((DWORD)e[1] << 8) | e[0];
        }
        cursor += (size_t)count * paletteEntry;
    }

    // Rows are padded to whole 32-bit units: 3 texels at 24 bits are 72 bits, which round up to 3
    // units, or 12 bytes.
    size_t stride = (((size_t)w * bpp + 31) / 32) * 4;
    // Bounding offBits by size keeps the subtraction below from wrapping. Dividing the remainder
    // by stride then counts the whole rows available without forming a large product.
    if (offBits < 14 + headerSize || offBits > size)
        return Fail(error, "BMP: pixel data offset outside the file");
    if ((size - offBits) / stride < hgt)
        return Fail(error, "BMP: pixel data truncated");

    img.width = w;
    img.height = hgt;
    img.fileType = FILE_BMP;
    img.paletteHasAlpha = false;
    if (bpp <= 8)
        img.fileFormat = FMT_P8;
    else if (bpp == 24)
        img.fileFormat = FMT_R8G8B8;
    else {
        Format f = FormatFromMasks(bpp, rm, gm, bm, am);
        // Masks outside the table still decode through Unmask, so the reported format is the
        // 32-bit one that matches the decoded texels, with or without alpha.
        img.fileFormat = f != FMT_UNKNOWN ? f : (am ? FMT_A8R8G8B8 : FMT_X8R8G8B8);
    }
    if (headerOnly)
        return true;

    img.argb.assign((size_t)w * hgt, 0);
    for (UINT y = 0; y < hgt; y++) {
        // Output is top row first, so a bottom-up file is read from its last stored row: with hgt
        // 4, output row 0 comes from stored row 3.
        const BYTE* row = d + offBits + stride * (topDown ? y : hgt - 1 - y);
        DWORD* out = img.argb.data() + (size_t)y * w;
        for (UINT x = 0; x < w; x++) {
            switch (bpp) {
            case 1:
                // The leftmost texel is in the highest bit: x = 0 shifts by 7 and x = 7 by 0.
                out[x] = palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
                break;
            case 4:
                // Even texels sit in the high four bits of the byte, odd ones in the low four.
                out[x] = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
                break;
            case 8:
                out[x] = palette[row[x]];
                break;
            case 16:
                out[x] = Unmask(masks, Read16(row + x * 2));
                break;
            case 24:
                out[x] = 0xFF000000u | ((DWORD)row[x * 3 + 2] << 16) |
                    ((DWORD)row[x * 3 + 1] << 8) | row[x * 3];
                break;
            default:
                out[x] = Unmask(masks, Read32(row + x * 4));
                break;
            }
        }
    }
    return true;
}

// ---------------- TGA ----------------

namespace {

// Expands a 5-5-5 texel. Bit 15 counts as alpha only if the caller asks for it; otherwise the
// texel is opaque whatever that bit holds.
inline DWORD Tga16(DWORD v, bool alpha)
{
    DWORD a = !alpha || (v & 0x8000) ? 0xFF : 0;
    return (a << 24) | (ExpandBits((v >> 10) & 31, 5) << 16) | (ExpandBits((v >> 5) & 31, 5) << 8) |
        ExpandBits(v & 31, 5);
}

} // namespace

// Validates the header by image type, loads the colour map, unpacks raw or run-length texels in
// file order, then applies the origin. Image fields are set before the data length checks, so a
// failed call can leave them filled; Decode clears them.
bool DecodeTga(const BYTE* d, size_t size, Image& img, bool headerOnly, std::string& error)
{
    if (size < 18)
        return Fail(error, "TGA: header truncated");
    unsigned idLength = d[0], mapType = d[1], type = d[2];
    unsigned mapFirst = Read16(d + 3), mapLength = Read16(d + 5), mapBits = d[7];
    UINT w = Read16(d + 12), h = Read16(d + 14);
    unsigned depth = d[16], desc = d[17];
    bool rle = type >= 9;
    // Run-length types are the plain types plus 8, so 9, 10 and 11 become 1 (colour-mapped), 2
    // (true colour) and 3 (grey).
    unsigned base = rle ? type - 8 : type;
    if (mapType > 1 ||
        (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11))
        return Fail(error, "TGA: unknown image type");
    if (desc & 0xC0)
        return Fail(error, "TGA: interleaved images are not supported");
    if (base == 1) {
        if (mapType != 1 || mapLength == 0)
            return Fail(error, "TGA: colour-mapped image without a colour map");
        if (depth != 8 && depth != 16)
            return Fail(error, "TGA: unsupported index depth");
    } else if (base == 2) {
        if (depth != 15 && depth != 16 && depth != 24 && depth != 32)
            return Fail(error, "TGA: unsupported bit depth");
    } else if (depth != 8 && depth != 16) {
        return Fail(error, "TGA: unsupported grey depth");
    }
    if (mapType == 1 && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
        return Fail(error, "TGA: unsupported colour-map entry size");
    if (!SizeAccepted(w, h, error))
        return false;

    size_t cursor = 18 + (size_t)idLength;
    // Rounds up to whole bytes, so a 15-bit entry takes 2.
    size_t mapEntry = (mapBits + 7) / 8;
    // A colour map may accompany an image that does not use it. Its bytes still count here,
    // because the pixel data starts after them.
    size_t mapBytes = mapType == 1 ? mapEntry * mapLength : 0;
    if (size < cursor + mapBytes)
        return Fail(error, "TGA: colour map truncated");
    unsigned alphaBits = desc & 15;

    img.width = w;
    img.height = h;
    img.fileType = FILE_TGA;
    img.paletteHasAlpha = false;
    if (base == 1) {
        img.fileFormat = FMT_P8;
        img.paletteHasAlpha = mapBits == 32;
    } else if (base == 3) {
        img.fileFormat = depth == 8 ? FMT_L8 : FMT_A8L8;
    } else if (depth == 15) {
        img.fileFormat = FMT_X1R5G5B5;
    } else if (depth == 16) {
        img.fileFormat = alphaBits ? FMT_A1R5G5B5 : FMT_X1R5G5B5;
    } else {
        img.fileFormat = depth == 24 ? FMT_R8G8B8 : FMT_A8R8G8B8;
    }

    std::vector<DWORD> palette;
    if (base == 1) {
        palette.resize(mapLength);
        for (unsigned i = 0; i < mapLength; i++) {
            const BYTE* e = d + cursor + i * mapEntry;
            if (mapEntry == 2)
                palette[i] = Tga16(Read16(e), false);
            else if (mapEntry == 3)
                palette[i] = 0xFF000000u | ((DWORD)e[2] << 16) | ((DWORD)e[1] << 8) | e[0];
            else
                palette[i] = Read32(e);
        }
    }
    cursor += mapBytes;

    size_t pixelBytes = (depth + 7) / 8;
    size_t count = (size_t)w * h;
    // The colour-map check guarantees cursor <= size, so the subtraction cannot wrap, and the
    // accepted depths make pixelBytes at least 1.
    if (!rle && (size - cursor) / pixelBytes < count)
        return Fail(error, "TGA: pixel data truncated");
    // An RLE packet of 1 + pixelBytes bytes gives at most 128 texels.
    if (rle && (size - cursor) / (1 + pixelBytes) < (count + 127) / 128)
        return Fail(error, "TGA: RLE data truncated");
    if (headerOnly)
        return true;

    // Texels in file order; the origin is applied afterwards.
    std::vector<DWORD> texels(count);
    // Converts one stored pixel to A8R8G8B8 and returns false only for an index outside the colour
    // map. Three-byte pixels leave v at 0 and are read straight from p; they occur only in
    // true-colour images. The caller ensures that pixelBytes bytes are available.
    auto convert = [&](const BYTE* p, DWORD& out) -> bool {
        DWORD v = pixelBytes == 1 ? p[0]
            : pixelBytes == 2     ? Read16(p)
            : pixelBytes == 4     ? Read32(p)
                                  : 0;
        switch (base) {
        case 1:
            // Stored indices start at mapFirst: with mapFirst 8, index 10 uses palette[2]. The
            // lower bound is tested first so that the unsigned subtraction cannot wrap.
            if (v < mapFirst || v - mapFirst >= mapLength)
                return false;
            out = palette[v - mapFirst];
            return true;
        case 3:
            if (depth == 8)
                out = 0xFF000000u | (v << 16) | (v << 8) | v;
            else
                out = ((v >> 8) << 24) | ((v & 0xFF) << 16) | ((v & 0xFF) << 8) | (v & 0xFF);
            return true;
        default:
            if (depth <= 16)
                out = Tga16(v, depth == 16 && alphaBits);
            else if (depth == 24)
                out = 0xFF000000u | ((DWORD)p[2] << 16) | ((DWORD)p[1] << 8) | p[0];
            else
                out = v;
            return true;
        }
    };
    if (!rle) {
        for (size_t i = 0; i < count; i++)
            if (!convert(d + cursor + i * pixelBytes, texels[i]))
                return Fail(error, "TGA: colour-map index out of range");
    } else {
        size_t i = 0;
        while (i < count) {
            if (cursor >= size)
                return Fail(error, "TGA: RLE data truncated");
            unsigned packet = d[cursor++];
            // The low seven bits hold the run length minus one and the high bit selects the kind:
            // 0x83 repeats one pixel 4 times, 0x03 is followed by 4 separate pixels.
            size_t run = (packet & 0x7F) + 1;
            // This bound keeps both branches below from writing past texels. Runs may cross row
            // ends, since texels is filled as one sequence.
            if (run > count - i)
                return Fail(error, "TGA: RLE run past the image");
            if (packet & 0x80) {
                if (size - cursor < pixelBytes)
                    return Fail(error, "TGA: RLE data truncated");
                DWORD c;
                // The repeated pixel is converted once, so a bad index is caught before any texel
                // of the run is written.
                if (!convert(d + cursor, c))
                    return Fail(error, "TGA: colour-map index out of range");
                cursor += pixelBytes;
                for (size_t k = 0; k < run; k++)
                    texels[i++] = c;
            } else {
                if ((size - cursor) / pixelBytes < run)
                    return Fail(error, "TGA: RLE data truncated");
                for (size_t k = 0; k < run; k++, cursor += pixelBytes)
                    if (!convert(d + cursor, texels[i++]))
                        return Fail(error, "TGA: colour-map index out of range");
            }
        }
    }

    // Without these flags the file starts at the bottom left. Rows and columns are flipped
    // independently to reach top-left order.
    bool topDown = (desc & 0x20) != 0, rightToLeft = (desc & 0x10) != 0;
    img.argb.resize(count);
    for (UINT y = 0; y < h; y++) {
        const DWORD* src = texels.data() + (size_t)(topDown ? y : h - 1 - y) * w;
        DWORD* dst = img.argb.data() + (size_t)y * w;
        for (UINT x = 0; x < w; x++)
            dst[x] = src[rightToLeft ? w - 1 - x : x];
    }
    return true;
}

// ---------------- DDS ----------------

namespace {

constexpr DWORD kDdsdMipMapCount = 0x20000, kDdsdDepth = 0x800000;
constexpr DWORD kDdpfAlphaPixels = 0x1, kDdpfAlpha = 0x2, kDdpfFourCC = 0x4, kDdpfRgb = 0x40,
                kDdpfLuminance = 0x20000;
constexpr DWORD kDdsCaps2Cubemap = 0x200, kDdsCaps2Volume = 0x200000;

// Counts the levels down to 1 x 1, holding a side at 1 once it gets there: 256 x 64 has 9 levels,
// set by the longer side.
UINT FullMipCount(UINT w, UINT h)
{
    UINT levels = 1;
    while (w > 1 || h > 1) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        levels++;
    }
    return levels;
}

} // namespace

// Finds the pixel format, proves that all declared levels are present, copies each one unchanged
// and converts level 0 to argb. Only flat textures are accepted.
bool DecodeDds(const BYTE* d, size_t size, Image& img, bool headerOnly, std::string& error)
{
    if (size < 128 || memcmp(d, "DDS ", 4) != 0)
        return Fail(error, "DDS: header truncated");
    // Field offsets below are relative to the header, which follows the four-byte signature.
    const BYTE* h = d + 4;
    if (Read32(h) != 124 || Read32(h + 72) != 32)
        return Fail(error, "DDS: invalid header size");
    DWORD flags = Read32(h + 4);
    UINT height = Read32(h + 8), width = Read32(h + 12);
    DWORD depth = Read32(h + 20), mipCount = Read32(h + 24);
    DWORD pfFlags = Read32(h + 76), fourCC = Read32(h + 80), bits = Read32(h + 84);
    DWORD rm = Read32(h + 88), gm = Read32(h + 92), bm = Read32(h + 96), am = Read32(h + 100);
    DWORD caps2 = Read32(h + 108);
    if ((caps2 & (kDdsCaps2Cubemap | kDdsCaps2Volume)) || ((flags & kDdsdDepth) && depth > 1))
        return Fail(error, "DDS: cube and volume textures are not supported");
    if (!SizeAccepted(width, height, error))
        return false;

    Format format = FMT_UNKNOWN;
    // This field may hold a DXT code or a plain format number. The switch lets through only the
    // listed formats; others stay FMT_UNKNOWN and are refused.
    if (pfFlags & kDdpfFourCC) {
        switch (fourCC) {
        case FMT_DXT1:
        case FMT_DXT2:
        case FMT_DXT3:
        case FMT_DXT4:
        case FMT_DXT5:
        case FMT_A8R8G8B8:
        case FMT_X8R8G8B8:
        case FMT_R5G6B5:
        case FMT_X1R5G5B5:
        case FMT_A1R5G5B5:
        case FMT_A4R4G4B4:
        case FMT_A8:
        case FMT_L8:
        case FMT_A8L8:
            format = (Format)fourCC;
            break;
        default:
            break;
        }
    } else if (pfFlags & kDdpfRgb) {
        // The alpha mask counts only when the alpha flag is set; passing 0 otherwise lets the
        // formats without alpha match.
        format = FormatFromMasks(bits, rm, gm, bm, (pfFlags & kDdpfAlphaPixels) ? am : 0);
    } else if (pfFlags & kDdpfLuminance) {
        bool alpha = (pfFlags & kDdpfAlphaPixels) != 0;
        if (bits == 8 && rm == 0xFF && !alpha)
            format = FMT_L8;
        else if (bits == 16 && rm == 0xFF && alpha && am == 0xFF00)
            format = FMT_A8L8;
        else if (bits == 8 && rm == 0x0F && alpha && am == 0xF0)
            format = FMT_A4L4;
    } else if ((pfFlags & kDdpfAlpha) && bits == 8 && am == 0xFF) {
        format = FMT_A8;
    }
    if (format == FMT_UNKNOWN)
        return Fail(error, "DDS: unsupported pixel format");

    // A missing flag or a zero count both mean a single level. The limit below also bounds the two
    // level loops.
    UINT levels = (flags & kDdsdMipMapCount) && mipCount ? mipCount : 1;
    if (levels > FullMipCount(width, height))
        return Fail(error, "DDS: more mip levels than the size allows");

    // The sizes of all levels are summed before anything is copied, so the copy loop further down
    // needs no checks. Both loops must halve the sides the same way.
    size_t cursor = 128, total = 0;
    for (UINT l = 0, w = width, hh = height; l < levels; l++) {
        total += LevelBytes(format, w, hh);
        w = w > 1 ? w / 2 : 1;
        hh = hh > 1 ? hh / 2 : 1;
    }
    if (size - cursor < total)
        return Fail(error, "DDS: texel data truncated");

    img.width = width;
    img.height = height;
    img.fileFormat = format;
    img.fileType = FILE_DDS;
    img.paletteHasAlpha = false;
    img.levels.clear();
    if (headerOnly) {
        // Leaves one empty entry per level, so a header-only caller can read the level count from
        // levels.size().
        img.levels.resize(levels);
        return true;
    }
    for (UINT l = 0, w = width, hh = height; l < levels; l++) {
        size_t bytes = LevelBytes(format, w, hh);
        img.levels.emplace_back(d + cursor, d + cursor + bytes);
        cursor += bytes;
        w = w > 1 ? w / 2 : 1;
        hh = hh > 1 ? hh / 2 : 1;
    }
    img.argb.resize((size_t)width * height);
    // Compressed formats are decoded over the whole level at once, the others row by row, with
    // RowPitch giving the distance between rows in the file's format.
    if (IsCompressed(format)) {
        DecodeBlocks(img.levels[0].data(), width, height, format, img.argb.data());
    } else {
        UINT pitch = RowPitch(format, width);
        for (UINT y = 0; y < height; y++)
            ConvertToArgb(img.levels[0].data() + (size_t)y * pitch, width, format,
                img.argb.data() + (size_t)y * width);
    }
    return true;
}

// ---------------- Dispatch ----------------

namespace {

// Clears the output first, so nothing from an earlier image survives. The signatures are tested
// before TGA, whose header check alone would have to tell a foreign file apart.
bool Decode(const void* data, size_t size, Image& img, bool headerOnly, std::string& error)
{
    img = Image();
    error.clear();
    if (!data || size == 0)
        return Fail(error, "no image data");
    const BYTE* d = static_cast<const BYTE*>(data);
    if (size >= 4 && memcmp(d, "DDS ", 4) == 0)
        return DecodeDds(d, size, img, headerOnly, error);
    if (size >= 2 && d[0] == 'B' && d[1] == 'M')
        return DecodeBmp(d, size, img, headerOnly, error);
    static const BYTE pngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 8 && memcmp(d, pngSignature, 8) == 0)
        return DecodePng(d, size, img, headerOnly, error);
    if (size >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF)
        return DecodeJpeg(d, size, img, headerOnly, error);
    // TGA has no signature: its header must be valid on its own.
    std::string tgaError;
    if (DecodeTga(d, size, img, headerOnly, tgaError))
        return true;
    // DecodeTga may have filled in size and format before it failed, so they are cleared again.
    img = Image();
    // These two reasons mean the data did not look like a TGA at all, so a general message
    // replaces them. The match is on the exact text: rewording either message in DecodeTga must be
    // repeated here.
    if (tgaError == "TGA: unknown image type" || tgaError == "TGA: header truncated")
        error = "unknown image file format";
    else
        error = tgaError;
    return false;
}

} // namespace

bool ReadImageInfo(const void* data, size_t size, Image& info, std::string& error)
{
    return Decode(data, size, info, true, error);
}

bool DecodeImage(const void* data, size_t size, Image& image, std::string& error)
{
    if (!Decode(data, size, image, false, error))
        return false;
    // After success callers can rely on argb holding width * height texels; a decoder that returns
    // true without filling it is turned into a failure here.
    if (image.argb.size() != (size_t)image.width * image.height) {
        image = Image();
        return Fail(error, "image decoder produced no texels");
    }
    return true;
}

// Maps formats to wider ones with room for every channel. Those not listed are returned unchanged,
// including compressed ones.
Format TextureFormatFor(const Image& image)
{
    switch (image.fileFormat) {
    case FMT_P8:
    case FMT_A8P8:
        return image.paletteHasAlpha || image.fileFormat == FMT_A8P8 ? FMT_A8R8G8B8 : FMT_X8R8G8B8;
    case FMT_R8G8B8:
    case FMT_R3G3B2:
        return FMT_X8R8G8B8;
    case FMT_A8R3G3B2:
        return FMT_A8R8G8B8;
    // Each 4-bit colour channel fits in 5 bits, and neither format carries alpha.
    case FMT_X4R4G4B4:
        return FMT_X1R5G5B5;
    case FMT_A4L4:
        return FMT_A8L8;
    case FMT_UNKNOWN:
        return FMT_A8R8G8B8;
    default:
        return image.fileFormat;
    }
}

} // namespace d3dximage
