// Memory layouts of the Direct3D formats the layer stores: pitch, size, and conversion of texels
// to and from A8R8G8B8.
#pragma once
#include <cstdint>

#include "platform/d3d/D3D8.h"

struct D3DFormatInfo {
    D3DFORMAT format;
    UINT bytesPerPixel; // 0 for block-compressed formats
    UINT blockBytes;    // bytes per 4x4 block for DXT formats, else 0
    bool depth;
    bool renderTarget; // usable as a colour render target
};

// Null for a format the layer does not store.
const D3DFormatInfo* D3DGetFormatInfo(D3DFORMAT format);
inline bool D3DIsCompressed(D3DFORMAT f)
{
    return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 ||
           f == D3DFMT_DXT5;
}

// Bytes from one row (one row of 4x4 blocks for DXT) to the next; rows start on 4-byte boundaries.
UINT D3DFormatPitch(D3DFORMAT format, UINT width);
// Rows in memory: the height, or the number of block rows.
UINT D3DFormatRows(D3DFORMAT format, UINT height);
UINT D3DFormatSize(D3DFORMAT format, UINT width, UINT height);

// One texel as A8R8G8B8 (formats without alpha read as opaque; luminance fills r, g and b).
uint32_t D3DDecodeTexel(D3DFORMAT format, const BYTE* texel);
// A8R8G8B8 to one texel, rounding each channel to its width.
void D3DEncodeTexel(D3DFORMAT format, uint32_t argb, BYTE* texel);

// A rectangle of w x h texels of `format` at `src` (pitch bytes apart) to A8R8G8B8, w per row.
// For DXT formats `src` is the block containing texel (x0, y0) with x0 and y0 multiples of 4
// and w, h any size within the surface.
void D3DDecodeRect(D3DFORMAT format, const BYTE* src, UINT pitch, UINT w, UINT h, uint32_t* dst);
// A8R8G8B8 (w per row) into w x h texels of a non-compressed `format` at `dst`.
void D3DEncodeRect(D3DFORMAT format, const uint32_t* src, UINT w, UINT h, BYTE* dst, UINT pitch);
