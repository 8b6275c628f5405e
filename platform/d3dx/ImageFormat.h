// Texel formats of the image loader and the conversions between them and A8R8G8B8.
// The numbers are those of D3DFORMAT, so the two convert by a cast.
#pragma once
#include "platform/core/WinTypes.h"
#include <cstddef>

namespace d3dximage {

#define SR_FOURCC(a, b, c, d)                                                                      \
    ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) |                       \
        ((DWORD)(BYTE)(d) << 24))

enum Format : DWORD {
    FMT_UNKNOWN = 0,
    FMT_R8G8B8 = 20,
    FMT_A8R8G8B8 = 21,
    FMT_X8R8G8B8 = 22,
    FMT_R5G6B5 = 23,
    FMT_X1R5G5B5 = 24,
    FMT_A1R5G5B5 = 25,
    FMT_A4R4G4B4 = 26,
    FMT_R3G3B2 = 27,
    FMT_A8 = 28,
    FMT_A8R3G3B2 = 29,
    FMT_X4R4G4B4 = 30,
    FMT_A8P8 = 40,
    FMT_P8 = 41,
    FMT_L8 = 50,
    FMT_A8L8 = 51,
    FMT_A4L4 = 52,
    FMT_DXT1 = SR_FOURCC('D', 'X', 'T', '1'),
    FMT_DXT2 = SR_FOURCC('D', 'X', 'T', '2'),
    FMT_DXT3 = SR_FOURCC('D', 'X', 'T', '3'),
    FMT_DXT4 = SR_FOURCC('D', 'X', 'T', '4'),
    FMT_DXT5 = SR_FOURCC('D', 'X', 'T', '5'),
};

// Bytes per texel of an uncompressed format we convert, 0 for compressed or unknown formats.
UINT BytesPerTexel(Format format);
bool IsCompressed(Format format);
// Bytes of one 4x4 block of a compressed format (8 for DXT1, 16 for the others).
UINT BlockBytes(Format format);
bool HasAlpha(Format format);
// True when ConvertFromArgb and ConvertToArgb handle the format.
bool IsConvertible(Format format);
// Bytes of one level of the given size; for compressed formats whole 4x4 blocks.
size_t LevelBytes(Format format, UINT width, UINT height);
// Bytes of one row (uncompressed) or one row of blocks (compressed).
UINT RowPitch(Format format, UINT width);

// One row of texels between A8R8G8B8 and an uncompressed format. Channels are widened by
// replicating their bits and narrowed with rounding; X channels read as 0xFF and are written
// as all ones.
void ConvertFromArgb(const DWORD* src, UINT count, Format format, BYTE* dst);
void ConvertToArgb(const BYTE* src, UINT count, Format format, DWORD* dst);
// Spreads the rounding of the format's narrower colour channels over a 4x4 ordered pattern:
// each colour gets an offset of up to half a step of its channel, by the texel's place in row y
// (alpha is kept). A gradient then alternates between neighbouring steps instead of banding.
void DitherForFormat(DWORD* row, UINT count, UINT y, Format format);

// Whole images between A8R8G8B8 (width x height, packed) and a compressed format.
void DecodeBlocks(const BYTE* src, UINT width, UINT height, Format format, DWORD* dst);
void EncodeBlocks(const DWORD* src, UINT width, UINT height, Format format, BYTE* dst);

// Widens an n-bit channel value to 8 bits by repeating its bits.
inline DWORD ExpandBits(DWORD value, unsigned bits)
{
    if (bits == 0)
        return 0;
    if (bits >= 8)
        return value >> (bits - 8);
    DWORD out = 0;
    int shift = 8 - (int)bits;
    while (shift > -(int)bits) {
        out |= shift >= 0 ? value << shift : value >> -shift;
        shift -= (int)bits;
    }
    return out & 0xFF;
}

} // namespace d3dximage
