// Resampling of A8R8G8B8 images with the D3DX filters, and the colour key.
#pragma once
#include "platform/core/WinTypes.h"

namespace d3dximage {

// The numbers of the D3DX_FILTER values: the kind in the low byte, flags above.
enum : DWORD {
    FILTER_NONE = 1,
    FILTER_POINT = 2,
    FILTER_LINEAR = 3,
    FILTER_TRIANGLE = 4,
    FILTER_BOX = 5,
    FILTER_MIRROR_U = 0x10000,
    FILTER_MIRROR_V = 0x20000,
    FILTER_MIRROR_W = 0x40000,
    FILTER_DITHER = 0x80000,
};

// True for a kind of 1 to 5 with no unknown flag bits.
bool IsValidFilter(DWORD filter);

// Scales src (sw x sh) into dst (dw x dh). Texels beyond an edge wrap around, or mirror with
// the mirror flags. FILTER_NONE copies the overlapping part and makes the rest transparent
// black. Dithering is left to the store into the target format.
void Resample(const DWORD* src, UINT sw, UINT sh, DWORD* dst, UINT dw, UINT dh, DWORD filter);

// Texels equal to the key (all 32 bits) become transparent black; a key of 0 does nothing.
void ApplyColorKey(DWORD* texels, size_t count, DWORD key);

} // namespace d3dximage
