/*
 * Fills a texture object in one of three ways: by decoding an image file, by creating an empty
 * managed Direct3D texture, or by copying a rectangle out of a Direct3D surface. Copying goes
 * through creation, and both creation and file loading end by raising the engine's texture total,
 * which the release lowers again. In a no-render run the object stays usable but holds no Direct3D
 * texture, and binding it succeeds without touching the device.
 */
#include "render/Y3DTexture.h"

#include <cstring>

#include "base/YFileImage.h"
#include "base/YLogFile.h"
#include "platform/core/Crt.h"
#include "platform/d3dx/D3DX8.h"
#include "render/Y3DDevice.h"

#include "render/Y3DRenderUtil.h"

int CalcMaxMipLevels(int width, int height)
{
    int levels = 1;
    // The shorter side decides: 256 by 64 passes for 2, 4, 8, 16, 32 and 64, which gives 7 levels.
    // Zero or negative sizes give 1. The 64-bit size keeps the doubling from overflowing near the
    // int limit.
    for (long long size = 2; size <= width && size <= height; size *= 2) levels++;
    return levels;
}

Y3DTexture::Y3DTexture()
    : m_pDevice(nullptr), m_bNoRender(0), m_bKeepFullSize(0), m_nMipLevel(0),
      m_pD3DTexture(nullptr), m_bHasAlpha(0), m_bCounted(0)
{
    m_szTextureName[0] = 0;
}

Y3DTexture::~Y3DTexture() = default;

void Y3DTexture::CountTexture()
{
    // The flag makes a second call harmless. Without an engine nothing is counted and the flag
    // stays 0, so UncountTexture will not lower a total that was never raised.
    if (m_pDevice && m_pDevice->GetEngine() && !m_bCounted) {
        m_pDevice->GetEngine()->AddObjectTotal(Y3DTOTAL_TEXTURE);
        m_bCounted = 1;
    }
}

void Y3DTexture::UncountTexture()
{
    if (m_bCounted && m_pDevice && m_pDevice->GetEngine())
        m_pDevice->GetEngine()->SubObjectTotal(Y3DTOTAL_TEXTURE);
    m_bCounted = 0;
}

bool Y3DTexture::Init(Y3DDevice* device)
{
    m_pDevice = device;
    m_szTextureName[0] = 0;
    // Dropped without a Release, which is why Create turns down an object that still holds a
    // texture before it calls Init.
    m_pD3DTexture = nullptr;
    m_bNoRender = 0;
    return true;
}

bool Y3DTexture::Release()
{
    if (m_pD3DTexture) {
        // Must come before m_pDevice is cleared, because the engine's total is reached through the
        // device.
        UncountTexture();
        m_pD3DTexture->Release();
        m_pD3DTexture = nullptr;
    }
    m_pDevice = nullptr;
    return true;
}

bool Y3DTexture::TickAnimation()
{
    return true;
}

bool Y3DTexture::Bind(DWORD stage)
{
    if (!m_pDevice || m_bNoRender || m_pDevice->IsNoRender()) return true;
    if (!m_pDevice->GetD3DDevice()) return false;
    // A null texture is passed on too; it empties the stage, so the image bound before does not
    // show on this object's geometry.
    m_pDevice->GetD3DDevice()->SetTexture(stage, m_pD3DTexture);
    return true;
}

bool Y3DTexture::Unbind(DWORD stage)
{
    if (m_pD3DTexture && m_pDevice && !m_bNoRender && !m_pDevice->IsNoRender() &&
        m_pDevice->GetD3DDevice())
        m_pDevice->GetD3DDevice()->SetTexture(stage, nullptr);
    return true;
}

bool Y3DTexture::LoadFromFile(Y3DDevice* device, const char* fullPath, const char* name)
{
    if (!name) name = "";
    m_pDevice = device;
    SafeStrCopy(m_szTextureName, name);
    // Decided by the name alone, before the file is opened, so the flag is set in a no-render run
    // as well.
    if (strstr(name, ".tga") || strstr(name, ".TGA")) m_bHasAlpha = 1;
    if (g_Y3DRunMode == Y3D_RUNMODE_NORENDER) {
        m_bNoRender = 1;
        return true;
    }
    if (!device || device->IsNoRender()) return true;
    if (!device->GetD3DDevice()) return false;

    // A path that ends in its folder's separator names no file: a mesh without a texture name
    // asks for its texture folder. Such a texture has no image, as a missing one has.
    size_t length = fullPath ? strlen(fullPath) : 0;
    if (length > 0 && (fullPath[length - 1] == '\\' || fullPath[length - 1] == '/')) return true;
    YFileImage image;
    // An unreadable file still counts as success: on false the texture manager would delete the
    // object and its caller would get no texture at all.
    if (!fullPath || !image.Init(fullPath)) {
        LOG("Y3DTexture::LoadFromFile(), Can not init the file to be a fileimage [%s]!", name);
        return true;
    }
    IDirect3DDevice8* d3d = device->GetD3DDevice();
    D3DXIMAGE_INFO info;
    IDirect3DTexture8* texture = nullptr;
    // The first decode takes its size from the file and also fills info, which the half-size pass
    // below needs.
    if (FAILED(D3DXCreateTextureFromFileInMemoryEx(
                d3d, image.m_pData, image.m_dwSize, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr,
                &texture))) {
        LOG("Y3DTexture::Load Can't load %s!", name);
        return true;
    }
    // Reduced textures are decoded again at half the file's sides, 256 by 128 becoming 128 by 64.
    // The first texture is released beforehand, so the two are not held at once.
    if (!Y3DFullSizeTextures() && !m_bKeepFullSize) {
        texture->Release();
        texture = nullptr;
        if (FAILED(D3DXCreateTextureFromFileInMemoryEx(
                    d3d, image.m_pData, image.m_dwSize, info.Width / 2, info.Height / 2,
                    D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_BOX, D3DX_DEFAULT,
                    0, nullptr, nullptr, &texture))) {
            LOG("Y3DTexture::Load Can't load %s!", name);
            return true;
        }
    }
    image.Close();
    m_pD3DTexture = texture;
    CountTexture();
    return true;
}

bool Y3DTexture::Create(Y3DDevice* device, int width, int height, D3DFORMAT format, int mipLevels)
{
    if (m_pD3DTexture) {
        LOG("Y3DTexture::Create This texture has been created, can not recreated!");
        return false;
    }
    if (!Init(device)) return false;
    int maxLevels = CalcMaxMipLevels(width, height);
    // Any count outside the possible range means the full chain: for 64 by 32 the limit is 6, so 0
    // and 9 both become 6.
    if (mipLevels < 1 || mipLevels > maxLevels) mipLevels = maxLevels;
    m_nMipLevel = mipLevels;
    if (g_Y3DRunMode == Y3D_RUNMODE_NORENDER || !device || device->IsNoRender()) {
        // Set after Init, which clears the flag. The sizes are not checked on this path.
        m_bNoRender = 1;
        return true;
    }
    if (!device->GetD3DDevice()) return false;
    if (width <= 0 || height <= 0) return false;
    IDirect3DTexture8* texture = nullptr;
    if (FAILED(device->GetD3DDevice()->CreateTexture((UINT)width, (UINT)height, (UINT)mipLevels, 0,
                                                     format, D3DPOOL_MANAGED, &texture)))
        return false;
    m_pD3DTexture = texture;
    CountTexture();
    return true;
}

static int TextureSide(int part)
{
    int side = 4;
    while (side < part) {
        // Doubling stops at 256: 3 gives 4, 100 gives 128 and 256 stays 256, while 300 is returned
        // unchanged.
        if (side * 2 > 256) return part;
        side *= 2;
    }
    return side;
}

bool Y3DTexture::CreateFromD3DSurface(Y3DDevice* device, IDirect3DSurface8* surface,
                                      const RECT* rect, int* outWidth, int* outHeight,
                                      D3DFORMAT format)
{
    if (!rect) return false;
    int partWidth = rect->right - rect->left;
    int partHeight = rect->bottom - rect->top;
    if (g_Y3DRunMode == Y3D_RUNMODE_NORENDER) {
        m_bNoRender = 1;
        // Without rendering the part's own size is reported, not the rounded one: a part 100 wide
        // gives 100 here but 128 below.
        if (outWidth) *outWidth = partWidth;
        if (outHeight) *outHeight = partHeight;
        return true;
    }
    if (surface) {
        D3DSURFACE_DESC desc;
        // The surface's format replaces the caller's, because CopyRects does not convert between
        // formats.
        if (SUCCEEDED(surface->GetDesc(&desc))) format = desc.Format;
    }
    int width = TextureSide(partWidth);
    int height = TextureSide(partHeight);
    if (!Create(device, width, height, format, 1)) return false;
    if (surface && m_pD3DTexture) {
        IDirect3DSurface8* level = nullptr;
        if (FAILED(m_pD3DTexture->GetSurfaceLevel(0, &level))) {
            LOG("Y3DTexture::CreateFromSurface GetSurfaceLevel Fail!");
            return false;
        }
        POINT origin = {0, 0};
        HRESULT hr = device->GetD3DDevice()->CopyRects(surface, rect, 1, level, &origin);
        // GetSurfaceLevel added a reference, so it is given back before the result is tested,
        // whether or not the copy worked.
        level->Release();
        if (FAILED(hr)) {
            LOG("Y3DTexture::CreateFromSurface CopyRects Fail!");
            return false;
        }
    }
    if (outWidth) *outWidth = width;
    if (outHeight) *outHeight = height;
    return true;
}

bool Y3DTexture::LockRect(const RECT* rect, void** outBits, int* outPitch, int level)
{
    if (!m_pD3DTexture || m_bNoRender || !outBits || !outPitch) return false;
    // LoadFromFile leaves m_nMipLevel at the constructor's 0, so for a texture loaded that way
    // each level is refused here.
    if (level < 0 || level >= m_nMipLevel) {
        LOG("Y3DTexture::LockRect(), mip level [%d] larger than m_nMipLevel [%d]", level,
            m_nMipLevel);
        return false;
    }
    D3DLOCKED_RECT locked;
    if (FAILED(m_pD3DTexture->LockRect((UINT)level, &locked, rect, 0))) return false;
    *outBits = locked.pBits;
    *outPitch = locked.Pitch;
    return true;
}

bool Y3DTexture::UnlockRect()
{
    if (!m_pD3DTexture || m_bNoRender) return false;
    return SUCCEEDED(m_pD3DTexture->UnlockRect(0));
}
