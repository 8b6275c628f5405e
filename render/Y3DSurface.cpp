/*
 * Loads image files into Direct3D surfaces and wraps them with their format and size.
 * LoadSurfaceFromFile creates the surface, has D3DX decode the file into it and hands it to
 * Y3DSurface::Init, which takes over the reference. ReleaseSurface gives back both wrapper and
 * surface, and CreateFromSurface passes a loaded surface on to make a texture.
 */
#include "render/Y3DSurface.h"

#include <cstring>
#include <new>

#include "base/YFileImage.h"
#include "base/YLogFile.h"
#include "platform/core/Crt.h"
#include "platform/d3dx/D3DX8.h"
#include "render/Y3DDevice.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DTexture.h"

#include "render/Y3DRenderUtil.h"

Y3DSurface::Y3DSurface()
    : m_pDevice(nullptr), m_bNoRender(0), m_pD3DSurface(nullptr), m_Format(D3DFMT_UNKNOWN),
      m_nWidth(0), m_nHeight(0)
{
}

// Takes over the caller's reference without adding one; Release drops it. A null surface is
// accepted and marks the object as not rendering.
bool Y3DSurface::Init(Y3DDevice* device, IDirect3DSurface8* surface, const char* name)
{
    m_pDevice = device;
    m_pD3DSurface = surface;
    SetName(name);
    if (g_Y3DRunMode == Y3D_RUNMODE_NORENDER || !surface) {
        m_bNoRender = 1;
        return true;
    }
    D3DSURFACE_DESC desc;
    memset(&desc, 0, sizeof desc);
    // If the description cannot be read, format and size keep their earlier values and Init still
    // succeeds.
    if (SUCCEEDED(surface->GetDesc(&desc))) {
        m_Format = desc.Format;
        m_nWidth = (int)desc.Width;
        m_nHeight = (int)desc.Height;
    }
    return true;
}

bool Y3DSurface::Release()
{
    if (m_pD3DSurface) {
        m_pD3DSurface->Release();
        m_pD3DSurface = nullptr;
    }
    return true;
}

Y3DSurfaceMan::Y3DSurfaceMan() : m_pDevice(nullptr)
{
    SafeStrCopy(m_szFolder, "Surfaces");
}

// Puts the folder back to its default too, so a folder set earlier must be set again.
bool Y3DSurfaceMan::Init(Y3DDevice* device)
{
    m_pDevice = device;
    SafeStrCopy(m_szFolder, "Surfaces");
    return true;
}

// On failure *out is null and nothing is left allocated. On success the caller owns the object and
// gives it back through ReleaseSurface.
bool Y3DSurfaceMan::LoadSurfaceFromFile(int width, int height, const char* fileName,
                                        Y3DPackedColor colorKey, Y3DSurface** out)
{
    if (!out)
        return false;
    *out = nullptr;
    if (!fileName)
        fileName = "";
    IDirect3DSurface8* surface = nullptr;
    // When rendering is off this block is skipped, so the caller still gets an object, with no
    // surface in it and the file unread.
    if (g_Y3DRunMode != Y3D_RUNMODE_NORENDER && m_pDevice && !m_pDevice->IsNoRender()) {
        if (!m_pDevice->GetD3DDevice()) return false;
        size_t length = strlen(fileName);
        // The ending is the last four characters, so a shorter name would put ext before the start
        // of the string.
        if (length < 4) {
            LOG("Y3DSurfaceMan::LoadSurfaceFromFile Filename [%s] not valid", fileName);
            return false;
        }
        if (width <= 0 || height <= 0) {
            LOG("Y3DSurfaceMan::LoadSurfaceFromFile CreateImageSurface Fail!");
            return false;
        }
        const char* ext = fileName + length - 4;
        D3DFORMAT format = D3DFMT_UNKNOWN;
        // The ending picks the format, ignoring case: a .bmp needs a format with transparency only
        // if a colour key is given, and a .tga gets the alpha format.
        if (_stricmp(ext, ".bmp") == 0)
            format = colorKey ? m_pDevice->m_ColorKeyTexFormat : m_pDevice->m_BackBufferFormat;
        else if (_stricmp(ext, ".tga") == 0)
            format = m_pDevice->m_AlphaTexFormat;
        IDirect3DDevice8* d3d = m_pDevice->GetD3DDevice();
        if (FAILED(d3d->CreateImageSurface((UINT)width, (UINT)height, format, &surface)) ||
            !surface) {
            LOG("Y3DSurfaceMan::LoadSurfaceFromFile CreateImageSurface Fail!");
            return false;
        }
        YFileImage image;
        // From here until the wrapper takes the surface, each failure has to release it by hand.
        if (!image.OpenInFolder(m_szFolder, fileName, YFILE_READ)) {
            surface->Release();
            LOG("Y3DSurfaceMan::LoadSurfaceFromFile(), Can not locate [%s] in package!",
                fileName);
            return false;
        }
        // Null rectangles mean the whole image and the whole surface, so the picture is scaled to
        // width by height. A colour key of 0 turns keying off.
        HRESULT hr = D3DXLoadSurfaceFromFileInMemory(surface, nullptr, nullptr, image.m_pData,
                                                     (UINT)image.m_dwSize, nullptr,
                                                     D3DX_FILTER_TRIANGLE, colorKey, nullptr);
        image.Close();
        if (FAILED(hr)) {
            surface->Release();
            LOG("Y3DSurfaceMan::LoadSurfaceFromFile create surface from file [%s] fail!",
                fileName);
            return false;
        }
    }
    Y3DSurface* result = new (std::nothrow) Y3DSurface;
    if (!result) {
        if (surface)
            surface->Release();
        LOG("Y3DSurfaceMan::LoadSurfaceFromFile Not enough memory!");
        return false;
    }
    if (!result->Init(m_pDevice, surface, fileName)) {
        // The wrapper already holds the surface, so its Release drops it; releasing surface here
        // as well would do so twice.
        result->Release();
        delete result;
        LOG("Y3DSurfaceMan::LoadSurfaceFromFile Init Y3DSurface Fail!");
        return false;
    }
    *out = result;
    return true;
}

// Accepts null at both levels and clears the caller's pointer.
bool Y3DSurfaceMan::ReleaseSurface(Y3DSurface** surface)
{
    if (surface && *surface) {
        (*surface)->Release();
        delete *surface;
        *surface = nullptr;
    }
    return true;
}

bool Y3DTexture::CreateFromSurface(Y3DDevice* device, Y3DSurface* surface, const RECT* rect,
                                   int* outWidth, int* outHeight, D3DFORMAT format)
{
    // The surface's own format wins; the argument counts only when surface is null.
    if (surface)
        format = surface->m_Format;
    return CreateFromD3DSurface(device, surface ? surface->m_pD3DSurface : nullptr, rect,
                                outWidth, outHeight, format);
}
