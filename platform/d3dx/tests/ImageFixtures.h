// Image files built in memory for the loader's tests.
#pragma once
#include <functional>
#include <vector>

#include "platform/core/WinTypes.h"

namespace fixtures {

struct Writer {
    // Bytes go out in the order they are written. Fields not known yet are written as zero and
    // filled in later through Put32At.
    std::vector<BYTE> bytes;
    void U8(DWORD v) { bytes.push_back((BYTE)v); }
    // Low byte first, so 0x1234 is stored as 34 12. Bits above the sixteenth are dropped, which
    // lets U32 pass the whole value for its low half.
    void U16(DWORD v)
    {
        U8(v);
        U8(v >> 8);
    }
    void U32(DWORD v)
    {
        U16(v);
        U16(v >> 16);
    }
    void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    // Overwrites four bytes that must already exist: the vector does not grow and the index is not
    // checked.
    void Put32At(size_t at, DWORD v)
    {
        for (int i = 0; i < 4; i++)
            bytes[at + i] = (BYTE)(v >> (8 * i));
    }
};

// Raw texel value (index or packed bits) at x, y of the image, top row first.
using TexelFn = std::function<DWORD(UINT x, UINT y)>;

struct BmpSpec {
    UINT width = 3, height = 2;
    bool topDown = false;
    unsigned bpp = 24;
    DWORD compression = 0;
    DWORD headerSize = 40;
    // Written only for headers of 52 bytes or more (all four), or after a 40-byte header with
    // compression 3 (the first three).
    DWORD masks[4] = {0, 0, 0, 0};
    std::vector<DWORD> palette; // 0x00RRGGBB
    DWORD clrUsed = 0;
};

inline std::vector<BYTE> MakeBmp(const BmpSpec& s, const TexelFn& texel)
{
    Writer w;
    w.U8('B');
    w.U8('M');
    w.U32(0); // size, patched
    w.U32(0);
    w.U32(0); // offset, patched
    w.U32(s.headerSize);
    if (s.headerSize == 12) {
        w.U16(s.width);
        w.U16(s.height);
        w.U16(1);
        w.U16(s.bpp);
    } else {
        w.U32(s.width);
        // A negative height marks rows stored top first: height 2 becomes 0xFFFFFFFE.
        w.U32(s.topDown ? (DWORD) - (LONG)s.height : s.height);
        w.U16(1);
        w.U16(s.bpp);
        w.U32(s.compression);
        w.U32(0);
        w.U32(2835);
        w.U32(2835);
        w.U32(s.clrUsed);
        w.U32(0);
        if (s.headerSize >= 52)
            for (int i = 0; i < 4; i++)
                w.U32(s.masks[i]);
        // Fills the header up to its declared size. A 40-byte header is already complete at 54
        // bytes; with 108, 70 bytes are written and 52 zeros follow.
        w.Zeros(14 + s.headerSize - w.bytes.size());
        if (s.headerSize == 40 && s.compression == 3)
            for (int i = 0; i < 3; i++)
                w.U32(s.masks[i]);
    }
    // Entries are stored blue, green, red, with a fourth zero byte except after the 12-byte
    // header, whose palette has three-byte entries.
    for (DWORD c : s.palette) {
        w.U8(c);
        w.U8(c >> 8);
        w.U8(c >> 16);
        if (s.headerSize != 12)
            w.U8(0);
    }
    // The pixels start here, so the offset can be set only after the header, masks and palette are
    // all in place.
    w.Put32At(10, (DWORD)w.bytes.size());
    // Rows are padded to a multiple of four bytes. Three pixels of 24 bits are 72 bits; (72 + 31)
    // / 32 gives 3, times 4 is 12 bytes.
    size_t stride = ((size_t)s.width * s.bpp + 31) / 32 * 4;
    for (UINT row = 0; row < s.height; row++) {
        UINT y = s.topDown ? row : s.height - 1 - row;
        std::vector<BYTE> line(stride, 0);
        for (UINT x = 0; x < s.width; x++) {
            DWORD v = texel(x, y);
            switch (s.bpp) {
            case 1:
                // The leftmost pixel takes the highest bit: x = 0 goes to bit 7, x = 7 to bit 0.
                line[x / 8] |= (BYTE)((v & 1) << (7 - x % 8));
                break;
            case 4:
                // An even x takes the high half of the byte, an odd x the low half.
                line[x / 2] |= (BYTE)((v & 15) << (x % 2 ? 0 : 4));
                break;
            default:
                for (unsigned b = 0; b < s.bpp / 8; b++)
                    line[x * (s.bpp / 8) + b] = (BYTE)(v >> (8 * b));
            }
        }
        w.bytes.insert(w.bytes.end(), line.begin(), line.end());
    }
    w.Put32At(2, (DWORD)w.bytes.size());
    return w.bytes;
}

struct TgaSpec {
    UINT width = 3, height = 2;
    unsigned type = 2; // 1 colour-mapped, 2 true colour, 3 grey; +8 for RLE
    unsigned depth = 24;
    bool topDown = false;
    bool rightToLeft = false;
    unsigned alphaBits = 0;
    // mapFirst only goes into the header; the palette is written from its own first entry whatever
    // the value.
    unsigned mapFirst = 0, mapBits = 24;
    std::vector<DWORD> palette; // raw entries of mapBits
    std::vector<BYTE> id;
};

inline void PutTexel(Writer& w, DWORD v, unsigned depth)
{
    // Depths round up to whole bytes, so 15 bits take two bytes, low byte first.
    for (unsigned b = 0; b < (depth + 7) / 8; b++)
        w.U8(v >> (8 * b));
}

// RLE packs runs of equal texels; runs may cross rows, as the format allows.
inline std::vector<BYTE> MakeTga(const TgaSpec& s, const TexelFn& texel)
{
    Writer w;
    w.U8((DWORD)s.id.size());
    w.U8(s.palette.empty() ? 0 : 1);
    w.U8(s.type);
    w.U16(s.mapFirst);
    w.U16((DWORD)s.palette.size());
    w.U8(s.palette.empty() ? 0 : s.mapBits);
    w.U16(0);
    w.U16(0);
    w.U16(s.width);
    w.U16(s.height);
    w.U8(s.depth);
    // alphaBits shares this byte with the two direction flags and must stay below 16 to leave them
    // alone.
    w.U8(s.alphaBits | (s.rightToLeft ? 0x10 : 0) | (s.topDown ? 0x20 : 0));
    w.bytes.insert(w.bytes.end(), s.id.begin(), s.id.end());
    for (DWORD p : s.palette)
        PutTexel(w, p, s.mapBits);
    // Texels are first collected in file order, so the packing below can treat the image as one
    // sequence.
    std::vector<DWORD> order;
    for (UINT row = 0; row < s.height; row++)
        for (UINT col = 0; col < s.width; col++)
            order.push_back(texel(
                s.rightToLeft ? s.width - 1 - col : col, s.topDown ? row : s.height - 1 - row));
    if (s.type < 9) {
        for (DWORD v : order)
            PutTexel(w, v, s.depth);
    } else {
        size_t i = 0;
        while (i < order.size()) {
            size_t run = 1;
            // A packet holds at most 128 texels because its count is stored less one in seven
            // bits. Five equal texels give 0x84 and one texel.
            while (i + run < order.size() && run < 128 && order[i + run] == order[i])
                run++;
            if (run > 1) {
                w.U8(0x80 | (DWORD)(run - 1));
                PutTexel(w, order[i], s.depth);
                i += run;
            } else {
                size_t raw = 1;
                // A raw packet stops before a texel that begins a run. For A B C C it takes A and
                // B, and C C becomes the next run packet. The size test comes first so the last
                // texel is accepted without reading past the end.
                while (i + raw < order.size() && raw < 128 &&
                    (i + raw + 1 >= order.size() || order[i + raw] != order[i + raw + 1]))
                    raw++;
                w.U8((DWORD)(raw - 1));
                for (size_t k = 0; k < raw; k++)
                    PutTexel(w, order[i + k], s.depth);
                i += raw;
            }
        }
    }
    return w.bytes;
}

struct DdsSpec {
    UINT width = 4, height = 4;
    UINT mipCount = 0; // 0: no mip count field
    DWORD pfFlags = 0x4;
    DWORD fourCC = 0;
    DWORD bits = 0;
    DWORD masks[4] = {0, 0, 0, 0};
    DWORD caps2 = 0;
};

// The header comes to 128 bytes: the four letters and the 124 counted by the size field. The
// payload follows unchanged, so its size must suit the spec; nothing here checks it.
inline std::vector<BYTE> MakeDds(const DdsSpec& s, const std::vector<BYTE>& payload)
{
    Writer w;
    w.U8('D');
    w.U8('D');
    w.U8('S');
    w.U8(' ');
    w.U32(124);
    // The extra flag is set only with a nonzero mip count, so the flag and the count field agree.
    w.U32(0x1007 | (s.mipCount ? 0x20000 : 0));
    w.U32(s.height);
    w.U32(s.width);
    w.U32(0);
    w.U32(0);
    w.U32(s.mipCount);
    w.Zeros(44);
    w.U32(32);
    w.U32(s.pfFlags);
    w.U32(s.fourCC);
    w.U32(s.bits);
    for (DWORD m : s.masks)
        w.U32(m);
    w.U32(0x1000);
    w.U32(s.caps2);
    w.Zeros(12);
    w.bytes.insert(w.bytes.end(), payload.begin(), payload.end());
    return w.bytes;
}

} // namespace fixtures
