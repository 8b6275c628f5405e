/*
 * Builds textures and fills surfaces from image files held in memory. An image is decoded to
 * A8R8G8B8 texels, the colour key is applied, and the texels are resampled to the target size and
 * stored in the target format. For textures, FillLevels repeats this down the mip chain, taking
 * levels stored in the file where they fit. Load and Store are the two ways between locked memory
 * and A8R8G8B8, and both handle block-compressed formats. Images that fail to decode are reported
 * to the debug output and return D3DXERR_INVALIDDATA.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/d3dx/D3DX8.h"
#include "platform/d3dx/ImageDecoder.h"
#include "platform/d3dx/ImageFilter.h"

using namespace d3dximage;

// The code below casts freely between D3DFORMAT and the loader's Format, and passes D3DX filter
// flags straight to the filter code. These checks stop the build if the sampled values drift
// apart.
static_assert((DWORD)D3DFMT_DXT5 == (DWORD)FMT_DXT5 && (DWORD)D3DFMT_A8L8 == (DWORD)FMT_A8L8 &&
        (DWORD)D3DFMT_A8R8G8B8 == (DWORD)FMT_A8R8G8B8,
    "loader formats are D3DFORMAT numbers");
static_assert(D3DX_FILTER_BOX == FILTER_BOX && D3DX_FILTER_MIRROR_U == FILTER_MIRROR_U &&
        D3DX_FILTER_DITHER == FILTER_DITHER,
    "loader filters are D3DX_FILTER numbers");

namespace {

void Report(const char* function, const std::string& reason)
{
    std::string text = std::string(function) + ": " + reason;
    OutputDebugString(text.c_str());
}

// Rounds up, leaving powers of two alone: 100 gives 128, 128 stays 128 and 0 gives 1. The second
// condition stops at the top bit, where another shift would make p zero and the loop endless.
UINT NextPowerOfTwo(UINT v)
{
    UINT p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

// Counts levels down to 1x1, halving each side and holding it at 1 once it gets there. 256x64
// gives 9 levels: the height reaches 1 at the seventh, and the width needs two more.
UINT FullChain(UINT w, UINT h)
{
    UINT levels = 1;
    while (w > 1 || h > 1) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        levels++;
    }
    return levels;
}

// Describes the file, not the texture made from it: size and format are the image's own, even when
// the texture was rounded, scaled or converted. An image without stored levels counts as having
// one.
void FillInfo(const Image& img, D3DXIMAGE_INFO* info)
{
    if (!info)
        return;
    info->Width = img.width;
    info->Height = img.height;
    info->Depth = 1;
    info->MipLevels = img.levels.empty() ? 1 : (UINT)img.levels.size();
    info->Format = (D3DFORMAT)img.fileFormat;
    info->ResourceType = D3DRTYPE_TEXTURE;
    info->ImageFileFormat = (D3DXIMAGE_FILEFORMAT)img.fileType;
}

bool CanWrite(D3DFORMAT f)
{
    return IsCompressed((Format)f) || IsConvertible((Format)f);
}

// The format that adds alpha to one without, for a colour key to show.
D3DFORMAT WithAlpha(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R8G8B8:
        return D3DFMT_A8R8G8B8;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
        return D3DFMT_A1R5G5B5;
    case D3DFMT_X4R4G4B4:
        return D3DFMT_A4R4G4B4;
    case D3DFMT_L8:
        return D3DFMT_A8L8;
    // DXT1 can already mark texels as transparent, so it needs no wider format.
    case D3DFMT_DXT1:
        return D3DFMT_DXT1;
    default:
        return f;
    }
}

// Writes A8R8G8B8 texels (w x h) into locked memory of the format; with the dither filter the
// narrower formats get an ordered dither.
void Store(const DWORD* argb, UINT w, UINT h, D3DFORMAT format, const D3DLOCKED_RECT& lr,
    DWORD filter)
{
    BYTE* bits = static_cast<BYTE*>(lr.pBits);
    if (IsCompressed((Format)format)) {
        // The encoder writes its block rows tightly packed, while locked memory may have a wider
        // pitch, so the blocks are built aside and copied row by row.
        std::vector<BYTE> blocks(LevelBytes((Format)format, w, h));
        EncodeBlocks(argb, w, h, (Format)format, blocks.data());
        UINT rowBytes = RowPitch((Format)format, w);
        // Rows of 4x4 blocks, with a partial one counted whole: a height of 6 gives 2 rows, a
        // height of 1 gives 1.
        for (UINT by = 0; by < (h + 3) / 4; by++)
            memcpy(bits + (size_t)by * lr.Pitch, blocks.data() + (size_t)by * rowBytes, rowBytes);
        return;
    }
    std::vector<DWORD> row;
    for (UINT y = 0; y < h; y++) {
        const DWORD* src = argb + (size_t)y * w;
        if (filter & D3DX_FILTER_DITHER) {
            // Dithering works on a copy because argb is const here, and FillLevels still needs the
            // undithered texels to filter the next level.
            row.assign(src, src + w);
            DitherForFormat(row.data(), w, y, (Format)format);
            src = row.data();
        }
        ConvertFromArgb(src, w, (Format)format, bits + (size_t)y * lr.Pitch);
    }
}

// The reverse of Store: reads locked or file memory of the format into w x h tightly packed
// A8R8G8B8 texels. The decoder takes no pitch, so compressed block rows are first packed together.
void Load(const BYTE* bits, INT pitch, UINT w, UINT h, D3DFORMAT format, DWORD* argb)
{
    if (IsCompressed((Format)format)) {
        UINT rowBytes = RowPitch((Format)format, w);
        std::vector<BYTE> blocks(LevelBytes((Format)format, w, h));
        for (UINT by = 0; by < (h + 3) / 4; by++)
            memcpy(blocks.data() + (size_t)by * rowBytes, bits + (size_t)by * pitch, rowBytes);
        DecodeBlocks(blocks.data(), w, h, (Format)format, argb);
        return;
    }
    for (UINT y = 0; y < h; y++)
        ConvertToArgb(bits + (size_t)y * pitch, w, (Format)format, argb + (size_t)y * w);
}

// Fills every level of a lockable texture: level 0 resampled from the image, each further level
// from the one above with the mip filter. DDS levels of the same size and format are copied.
HRESULT FillLevels(IDirect3DTexture8* tex, const Image& img, const std::vector<DWORD>& keyed,
    DWORD filter, DWORD mipFilter, bool keyApplied)
{
    // Holds the level above as A8R8G8B8, with its size in pw and ph. Filtering from these texels
    // instead of reading back the stored level keeps dithering and format rounding from adding up
    // down the chain.
    std::vector<DWORD> previous;
    UINT pw = 0, ph = 0;
    DWORD levels = tex->GetLevelCount();
    for (DWORD level = 0; level < levels; level++) {
        D3DSURFACE_DESC desc;
        if (FAILED(tex->GetLevelDesc(level, &desc)))
            return D3DERR_INVALIDCALL;
        D3DLOCKED_RECT lr;
        HRESULT hr = tex->LockRect(level, &lr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        // Stored levels hold the file's original texels, without the colour key, so once a key is
        // applied every level must come from the keyed image.
        bool stored = !keyApplied && level < img.levels.size();
        UINT sw = img.width >> level, sh = img.height >> level;
        // A stored level is used only if it has exactly this level's size. The shift can reach 0
        // on the short side, hence the max: level 7 of a 256x64 image is 2x0 by shifting and 2x1
        // in the chain.
        stored = stored && std::max(1u, sw) == desc.Width && std::max(1u, sh) == desc.Height;
        std::vector<DWORD> current((size_t)desc.Width * desc.Height);
        if (stored && (DWORD)desc.Format == (DWORD)img.fileFormat) {
            const std::vector<BYTE>& raw = img.levels[level];
            UINT rowBytes = RowPitch(img.fileFormat, desc.Width);
            // Compressed data is copied by rows of blocks, the rest by rows of texels.
            UINT rows = IsCompressed(img.fileFormat) ? (desc.Height + 3) / 4 : desc.Height;
            for (UINT r = 0; r < rows; r++)
                memcpy(static_cast<BYTE*>(lr.pBits) + (size_t)r * lr.Pitch,
                    raw.data() + (size_t)r * rowBytes, rowBytes);
            // The raw copy fills the texture, but the decoded texels are needed too: if the file
            // has fewer levels than the texture, the next level is filtered from them.
            Load(raw.data(), (INT)rowBytes, desc.Width, desc.Height, desc.Format, current.data());
        } else {
            // Same size but another format: the file's level is decoded here and converted by
            // Store below. Level 0 is left out because its decoded texels are already in keyed.
            if (stored && level > 0) {
                const std::vector<BYTE>& raw = img.levels[level];
                Load(raw.data(), (INT)RowPitch(img.fileFormat, desc.Width), desc.Width, desc.Height,
                    (D3DFORMAT)img.fileFormat, current.data());
            } else if (level == 0) {
                Resample(keyed.data(), img.width, img.height, current.data(), desc.Width,
                    desc.Height, filter);
            } else {
                Resample(
                    previous.data(), pw, ph, current.data(), desc.Width, desc.Height, mipFilter);
            }
            // Dithering follows the filter that made the level, so with the default filters level
            // 0 is dithered and the mip levels are not.
            Store(current.data(), desc.Width, desc.Height, desc.Format, lr,
                level == 0 ? filter : mipFilter);
        }
        tex->UnlockRect(level);
        // Must come after Store, which still reads current. The swap hands the texels on without
        // copying them.
        previous.swap(current);
        pw = desc.Width;
        ph = desc.Height;
    }
    return D3D_OK;
}

DWORD ResolveFilter(DWORD filter, DWORD fallback)
{
    return filter == D3DX_DEFAULT ? fallback : filter;
}

} // namespace

// Reads the description without making a texture. pSrcInfo is required here, whereas the loading
// functions accept null for it, and it is left untouched on failure.
HRESULT D3DXGetImageInfoFromFileInMemory(
    LPCVOID pSrcData, UINT srcDataSize, D3DXIMAGE_INFO* pSrcInfo)
{
    if (!pSrcData || srcDataSize == 0 || !pSrcInfo)
        return D3DERR_INVALIDCALL;
    Image img;
    std::string error;
    if (!ReadImageInfo(pSrcData, srcDataSize, img, error)) {
        Report("D3DXGetImageInfoFromFileInMemory", error);
        return D3DXERR_INVALIDDATA;
    }
    FillInfo(img, pSrcInfo);
    return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(LPDIRECT3DDEVICE8 pDevice, LPCVOID pSrcData,
    UINT srcDataSize, UINT width, UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
    D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* pSrcInfo,
    PALETTEENTRY* pPalette, LPDIRECT3DTEXTURE8* ppTexture)
{
    static const char* kName = "D3DXCreateTextureFromFileInMemoryEx";
    (void)pPalette; // no palettized textures are made
    // Cleared before the checks, so that a failed call leaves null; the texture is handed over
    // only once it is completely filled.
    if (ppTexture)
        *ppTexture = nullptr;
    if (!pDevice || !pSrcData || srcDataSize == 0 || !ppTexture)
        return D3DERR_INVALIDCALL;
    filter = ResolveFilter(filter, D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER);
    mipFilter = ResolveFilter(mipFilter, D3DX_FILTER_BOX);
    if (!IsValidFilter(filter) || !IsValidFilter(mipFilter)) {
        Report(kName, "invalid filter");
        return D3DERR_INVALIDCALL;
    }
    Image img;
    std::string error;
    if (!DecodeImage(pSrcData, srcDataSize, img, error)) {
        Report(kName, error);
        return D3DXERR_INVALIDDATA;
    }

    D3DCAPS8 caps;
    memset(&caps, 0, sizeof caps);
    bool haveCaps = SUCCEEDED(pDevice->GetDeviceCaps(&caps));
    // A device with the conditional flag does take other sizes, within limits, so it doesn't count
    // as needing powers of two.
    bool pow2 = haveCaps && (caps.TextureCaps & D3DPTEXTURECAPS_POW2) &&
        !(caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
    // A 100x60 image gives 128x64 when no size is asked for. An explicit 100x60 stays as it is
    // unless the device needs powers of two.
    UINT w = width == 0 || width == D3DX_DEFAULT ? NextPowerOfTwo(img.width) : width;
    UINT h = height == 0 || height == D3DX_DEFAULT ? NextPowerOfTwo(img.height) : height;
    if (pow2) {
        w = NextPowerOfTwo(w);
        h = NextPowerOfTwo(h);
    }
    // Each side is cut on its own, so the proportions can change: 4096x1024 on a device limited to
    // 2048 becomes 2048x1024. The mip count is worked out after this because it depends on the
    // final size.
    if (haveCaps && caps.MaxTextureWidth && w > caps.MaxTextureWidth)
        w = caps.MaxTextureWidth;
    if (haveCaps && caps.MaxTextureHeight && h > caps.MaxTextureHeight)
        h = caps.MaxTextureHeight;
    // A request for too many levels is cut to the full chain: 10 levels for 64x64 become 7.
    UINT levels = mipLevels == 0 || mipLevels == D3DX_DEFAULT
        ? FullChain(w, h)
        : std::min(mipLevels, FullChain(w, h));

    bool chosen = format == D3DFMT_UNKNOWN || (UINT)format == D3DX_DEFAULT;
    D3DFORMAT fmt = chosen ? (D3DFORMAT)TextureFormatFor(img) : format;
    // Only a format picked here is widened. If the caller names a format without alpha, it is
    // kept, and keyed texels simply become black.
    if (chosen && colorKey != 0)
        fmt = WithAlpha(fmt);
    if (!CanWrite(fmt)) {
        Report(kName, "texture format cannot be written");
        return D3DERR_INVALIDCALL;
    }

    // The key is applied to full-size texels before any filtering, since blending would change
    // colours near the key and the exact comparison would miss them.
    std::vector<DWORD> keyed = img.argb;
    ApplyColorKey(keyed.data(), keyed.size(), colorKey);

    IDirect3DTexture8* tex = nullptr;
    HRESULT hr = pDevice->CreateTexture(w, h, levels, usage, fmt, pool, &tex);
    // A8R8G8B8 is the fallback for a format chosen here that the device refuses. With a format
    // named by the caller the failure is returned, so the caller never gets a format other than
    // the one asked for.
    if (FAILED(hr) && chosen && fmt != D3DFMT_A8R8G8B8) {
        fmt = D3DFMT_A8R8G8B8;
        hr = pDevice->CreateTexture(w, h, levels, usage, fmt, pool, &tex);
    }
    if (FAILED(hr) || !tex) {
        Report(kName, "CreateTexture failed");
        return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
    }

    bool keyApplied = colorKey != 0;
    if (pool == D3DPOOL_DEFAULT) {
        // Default-pool textures are filled through a system-memory copy.
        IDirect3DTexture8* staging = nullptr;
        // Takes the level count from the real texture, so that the two chains match for
        // UpdateTexture, and the final format, which the fallback may have changed.
        hr =
            pDevice->CreateTexture(w, h, tex->GetLevelCount(), 0, fmt, D3DPOOL_SYSTEMMEM, &staging);
        if (SUCCEEDED(hr)) {
            hr = FillLevels(staging, img, keyed, filter, mipFilter, keyApplied);
            if (SUCCEEDED(hr))
                hr = pDevice->UpdateTexture(staging, tex);
            // The copy is released whether or not filling and updating succeeded; a failure then
            // reaches the common check below, which releases the texture too.
            staging->Release();
        }
    } else {
        hr = FillLevels(tex, img, keyed, filter, mipFilter, keyApplied);
    }
    if (FAILED(hr)) {
        Report(kName, "filling the texture failed");
        tex->Release();
        return hr;
    }
    FillInfo(img, pSrcInfo);
    *ppTexture = tex;
    return D3D_OK;
}

// The Ex version with defaults throughout: size rounded up to powers of two, the whole mip chain,
// the file's format where possible, the managed pool and no colour key.
HRESULT D3DXCreateTextureFromFileInMemory(
    LPDIRECT3DDEVICE8 pDevice, LPCVOID pSrcData, UINT srcDataSize, LPDIRECT3DTEXTURE8* ppTexture)
{
    return D3DXCreateTextureFromFileInMemoryEx(pDevice, pSrcData, srcDataSize, D3DX_DEFAULT,
        D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT,
        0, nullptr, nullptr, ppTexture);
}

// Everything that can be refused is checked before the surface is locked, so a bad image or
// rectangle leaves it unchanged. A null rectangle means the whole image or surface. Rectangles
// that are empty, reversed or reach outside are refused, not clipped.
HRESULT D3DXLoadSurfaceFromFileInMemory(LPDIRECT3DSURFACE8 pDestSurface,
    const PALETTEENTRY* pDestPalette, const RECT* pDestRect, LPCVOID pSrcData, UINT srcData,
    const RECT* pSrcRect, DWORD filter, D3DCOLOR colorKey, D3DXIMAGE_INFO* pSrcInfo)
{
    static const char* kName = "D3DXLoadSurfaceFromFileInMemory";
    (void)pDestPalette;
    if (!pDestSurface || !pSrcData || srcData == 0)
        return D3DERR_INVALIDCALL;
    filter = ResolveFilter(filter, D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER);
    if (!IsValidFilter(filter)) {
        Report(kName, "invalid filter");
        return D3DERR_INVALIDCALL;
    }
    D3DSURFACE_DESC desc;
    if (FAILED(pDestSurface->GetDesc(&desc)) || !CanWrite(desc.Format)) {
        Report(kName, "the surface's format cannot be written");
        return D3DERR_INVALIDCALL;
    }
    Image img;
    std::string error;
    if (!DecodeImage(pSrcData, srcData, img, error)) {
        Report(kName, error);
        return D3DXERR_INVALIDDATA;
    }
    RECT src = {0, 0, (LONG)img.width, (LONG)img.height};
    if (pSrcRect) {
        src = *pSrcRect;
        if (src.left < 0 || src.top < 0 || src.right > (LONG)img.width ||
            src.bottom > (LONG)img.height || src.left >= src.right || src.top >= src.bottom)
            return D3DERR_INVALIDCALL;
    }
    RECT dst = {0, 0, (LONG)desc.Width, (LONG)desc.Height};
    if (pDestRect) {
        dst = *pDestRect;
        if (dst.left < 0 || dst.top < 0 || dst.right > (LONG)desc.Width ||
            dst.bottom > (LONG)desc.Height || dst.left >= dst.right || dst.top >= dst.bottom)
            return D3DERR_INVALIDCALL;
    }
    UINT sw = (UINT)(src.right - src.left), sh = (UINT)(src.bottom - src.top);
    UINT dw = (UINT)(dst.right - dst.left), dh = (UINT)(dst.bottom - dst.top);
    // The decoded image itself serves when it is the whole source and needs no scaling.
    std::vector<DWORD> part;
    DWORD* texels = img.argb.data();
    // Comparing sizes is enough: the rectangle lies inside the image, so one of full size must
    // start at 0,0.
    if (sw != img.width || sh != img.height) {
        part.resize((size_t)sw * sh);
        for (UINT y = 0; y < sh; y++)
            memcpy(part.data() + (size_t)y * sw,
                img.argb.data() + (size_t)(src.top + y) * img.width + src.left, sw * 4);
        texels = part.data();
    }
    // Done before scaling, so the key is compared with the image's own colours. Changing img.argb
    // in place does no harm, since img is local and FillInfo does not read its texels.
    ApplyColorKey(texels, (size_t)sw * sh, colorKey);
    std::vector<DWORD> resampled;
    const DWORD* scaled = texels;
    // At equal sizes the texels are used as they are; the filter then matters only for its dither
    // flag.
    if (sw != dw || sh != dh) {
        resampled.resize((size_t)dw * dh);
        Resample(texels, sw, sh, resampled.data(), dw, dh, filter);
        scaled = resampled.data();
    }

    HRESULT hr;
    D3DLOCKED_RECT lr;
    if (IsCompressed((Format)desc.Format)) {
        // Whole blocks only: the surface is decoded, the rectangle replaced, and encoded again.
        hr = pDestSurface->LockRect(&lr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        std::vector<DWORD> whole((size_t)desc.Width * desc.Height);
        // The old texels are needed because a block on the rectangle's edge also covers texels
        // outside it. A rectangle starting at x = 2, for example, shares its first block with
        // columns 0 and 1.
        Load(static_cast<const BYTE*>(lr.pBits), lr.Pitch, desc.Width, desc.Height, desc.Format,
            whole.data());
        for (UINT y = 0; y < dh; y++)
            memcpy(whole.data() + (size_t)(dst.top + y) * desc.Width + dst.left,
                scaled + (size_t)y * dw, dw * 4);
        Store(whole.data(), desc.Width, desc.Height, desc.Format, lr, filter);
    } else {
        // Locking just the rectangle makes lr.pBits point at its top left corner, so Store can
        // write from row 0 without adding an offset.
        hr = pDestSurface->LockRect(&lr, &dst, 0);
        if (FAILED(hr))
            return hr;
        Store(scaled, dw, dh, desc.Format, lr, filter);
    }
    pDestSurface->UnlockRect();
    FillInfo(img, pSrcInfo);
    return D3D_OK;
}
