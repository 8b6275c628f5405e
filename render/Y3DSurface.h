// 2D images decoded into system-memory Direct3D image surfaces of a requested size, from which
// sprites cut their textures. The manager keeps no cache.
#pragma once
#include "platform/d3d/D3D8.h"
#include "render/Y3DMath.h"
#include "render/Y3DNamedObject.h"

class Y3DDevice;

class Y3DSurface : public Y3DNamedObject {
public:
    Y3DSurface();

    // The name (the file it was loaded from) is the base's.
    bool Init(Y3DDevice* device, IDirect3DSurface8* surface, const char* name);
    bool Release();

    Y3DDevice* m_pDevice;
    BYTE m_bNoRender;
    IDirect3DSurface8* m_pD3DSurface;
    D3DFORMAT m_Format;
    int m_nWidth;
    int m_nHeight;
};

class Y3DSurfaceMan {
public:
    Y3DSurfaceMan();

    bool Init(Y3DDevice* device);
    // colorKey 0: no colour key.
    bool LoadSurfaceFromFile(int width, int height, const char* fileName,
                             Y3DPackedColor colorKey, Y3DSurface** out);
    bool ReleaseSurface(Y3DSurface** surface);

    Y3DDevice* m_pDevice;
    char m_szFolder[MAX_PATH];
};
