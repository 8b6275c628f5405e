// One Direct3D texture, decoded from an image file read through the package or created empty
// and filled by its maker. Shader scripts derive from it.
#pragma once
#include "platform/d3d/D3D8.h"
#include "render/Y3DNamedObject.h"

class Y3DDevice;
class Y3DSurface;

// 1 plus the number of doublings of 1 that stay below both sizes.
int CalcMaxMipLevels(int width, int height);

class Y3DTexture : public Y3DNamedObject {
public:
    Y3DTexture();
    ~Y3DTexture() override;

    // Keeps the device, empties the name, forgets the texture, clears the no-render flag.
    virtual bool Init(Y3DDevice* device);
    virtual bool Release();
    // Nothing for a plain texture; shaders animate here.
    virtual bool TickAnimation();
    // SetTexture of the texture, or NULL when loading failed.
    virtual bool Bind(DWORD stage);
    virtual bool Unbind(DWORD stage);

    // Always true: a file that cannot be read or decoded leaves no Direct3D texture.
    bool LoadFromFile(Y3DDevice* device, const char* fullPath, const char* name);
    bool Create(Y3DDevice* device, int width, int height, D3DFORMAT format, int mipLevels);
    // Parts up to 256 get the next power of two (at least 4), larger ones their own size;
    // the part is copied to the top-left corner. Defined beside Y3DSurface, over the form
    // below that takes the Direct3D surface.
    bool CreateFromSurface(Y3DDevice* device, Y3DSurface* surface, const RECT* rect,
                           int* outWidth, int* outHeight, D3DFORMAT format);
    // A null surface makes an empty texture of the given format.
    bool CreateFromD3DSurface(Y3DDevice* device, IDirect3DSurface8* surface, const RECT* rect,
                              int* outWidth, int* outHeight, D3DFORMAT format);
    bool LockRect(const RECT* rect, void** outBits, int* outPitch, int level);
    bool UnlockRect();

    const char* GetTextureName() const { return m_szTextureName; }
    IDirect3DTexture8* GetD3DTexture() const { return m_pD3DTexture; }

    Y3DDevice* m_pDevice;
    BYTE m_bNoRender;
    BYTE m_bKeepFullSize;
    int m_nMipLevel;
    char m_szTextureName[MAX_PATH];
    IDirect3DTexture8* m_pD3DTexture;
    BYTE m_bHasAlpha;

protected:
    // The engine's texture total, raised once per Direct3D texture and lowered with it.
    void CountTexture();
    void UncountTexture();
    BYTE m_bCounted;
};
