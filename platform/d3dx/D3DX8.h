// D3DX-shaped utilities over the Direct3D-8-shaped device: textures and surfaces from image
// files held in memory (BMP, TGA, PNG, JPEG, DDS), the pixel-shader assembler, buffers and
// error strings.
#pragma once
#include "platform/d3d/D3D8.h"

#define D3DX_DEFAULT ((UINT)-1)

#define D3DX_FILTER_NONE (1 << 0)
#define D3DX_FILTER_POINT (2 << 0)
#define D3DX_FILTER_LINEAR (3 << 0)
#define D3DX_FILTER_TRIANGLE (4 << 0)
#define D3DX_FILTER_BOX (5 << 0)
#define D3DX_FILTER_MIRROR_U (1 << 16)
#define D3DX_FILTER_MIRROR_V (2 << 16)
#define D3DX_FILTER_MIRROR_W (4 << 16)
#define D3DX_FILTER_MIRROR (7 << 16)
#define D3DX_FILTER_DITHER (8 << 16)

#define D3DXERR_INVALIDDATA MAKE_D3DHRESULT(2905)

enum D3DXIMAGE_FILEFORMAT : DWORD {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    D3DXIFF_PPM = 5,
    D3DXIFF_DIB = 6,
    D3DXIFF_FORCE_DWORD = 0x7fffffff
};

// What an image file holds: its size, stored mip levels and texel format.
struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

#ifndef SR_PALETTEENTRY_DEFINED
#define SR_PALETTEENTRY_DEFINED
struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};
#endif

// A reference-counted block of bytes: assembled shader code or error text.
class ID3DXBuffer : public IUnknownSr {
public:
    virtual LPVOID GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};
typedef ID3DXBuffer* LPD3DXBUFFER;

HRESULT D3DXCreateBuffer(DWORD numBytes, LPD3DXBUFFER* ppBuffer);

// Header only: fails with D3DXERR_INVALIDDATA for an unknown or damaged image.
HRESULT D3DXGetImageInfoFromFileInMemory(
    LPCVOID pSrcData, UINT srcDataSize, D3DXIMAGE_INFO* pSrcInfo);

// A texture from an image file in memory. Width and height of 0 or D3DX_DEFAULT take the
// image's, rounded up to powers of two; explicit sizes are rounded only when the device needs
// powers of two. MipLevels 0 or D3DX_DEFAULT makes the whole chain. D3DFMT_UNKNOWN takes the
// file's format (widened where a texture cannot hold it). Filter defaults to triangle, MipFilter
// to box. Texels equal to a non-zero ColorKey (compared as A8R8G8B8) become transparent black.
HRESULT D3DXCreateTextureFromFileInMemoryEx(LPDIRECT3DDEVICE8 pDevice, LPCVOID pSrcData,
    UINT srcDataSize, UINT width, UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
    D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* pSrcInfo,
    PALETTEENTRY* pPalette, LPDIRECT3DTEXTURE8* ppTexture);
HRESULT D3DXCreateTextureFromFileInMemory(
    LPDIRECT3DDEVICE8 pDevice, LPCVOID pSrcData, UINT srcDataSize, LPDIRECT3DTEXTURE8* ppTexture);

// Decodes the image (or its pSrcRect part) into pDestRect of the surface (null: the whole
// surface), resampled with the filter (D3DX_DEFAULT: triangle) and the colour key applied.
HRESULT D3DXLoadSurfaceFromFileInMemory(LPDIRECT3DSURFACE8 pDestSurface,
    const PALETTEENTRY* pDestPalette, const RECT* pDestRect, LPCVOID pSrcData, UINT srcData,
    const RECT* pSrcRect, DWORD filter, D3DCOLOR colorKey, D3DXIMAGE_INFO* pSrcInfo);

// Pixel-shader assembly (ps.1.1 to ps.1.4) into Direct3D 8 tokens for CreatePixelShader.
// Errors, one line each as "file(line): error: reason", go to ppCompilationErrors when given.
// No constant declarations are made for pixel shaders: *ppConstants is set to null.
HRESULT D3DXAssembleShader(LPCVOID pSrcData, UINT srcDataLen, DWORD flags,
    LPD3DXBUFFER* ppConstants, LPD3DXBUFFER* ppCompiledShader, LPD3DXBUFFER* ppCompilationErrors);
HRESULT D3DXAssembleShaderFromFile(LPCSTR pSrcFile, DWORD flags, LPD3DXBUFFER* ppConstants,
    LPD3DXBUFFER* ppCompiledShader, LPD3DXBUFFER* ppCompilationErrors);
#define D3DXAssembleShaderFromFileA D3DXAssembleShaderFromFile

// The text of an error code of the layer, cut to fit the buffer and always terminated.
HRESULT D3DXGetErrorString(HRESULT hr, LPSTR pBuffer, UINT bufferLen);
#define D3DXGetErrorStringA D3DXGetErrorString
