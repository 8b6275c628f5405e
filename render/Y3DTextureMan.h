// The engine's texture cache: textures shared by their requested path with reference counts.
// A path naming a shader script (".sdr") yields a shader, cached like any texture.
#pragma once
#include "platform/core/WinTypes.h"
#include "render/YLinkedList.h"

class Y3DDevice;
class Y3DTexture;

#define Y3DTEXLOAD_KEEPFULLSIZE 1

struct Y3DTextureEntry {
    char szPath[260];  // the requested path, compared without case
    Y3DTexture* pTexture;
    int nRefCount;
};

class Y3DTextureMan {
public:
    Y3DTextureMan();
    ~Y3DTextureMan();

    bool Init(Y3DDevice* device);
    // Releases and frees every cached texture whatever its references, then the list.
    bool Release();

    // folder + name, joined by a backslash unless the folder ends with one.
    bool LoadTexture(const char* name, const char* folder, Y3DTexture** out, DWORD flags);
    // flags: Y3DTEXLOAD_KEEPFULLSIZE. An empty path loads Textures\MissingTex.bmp.
    bool LoadTextureFromFile(const char* path, Y3DTexture** out, DWORD flags);
    // Adds a reference to the cached texture of that path.
    bool FindTexture(const char* path, Y3DTexture** out);
    // Another reference to a texture the manager holds; one it does not hold is loaded again by
    // its name (a new reference to the cached one of that name). Null when neither works.
    Y3DTexture* AcquireTexture(Y3DTexture* texture);
    // Drops one reference and nulls the pointer; the last one frees the texture.
    bool ReleaseTexture(Y3DTexture** texture);
    bool TickAnimation();

    int GetCount() const { return m_Entries.GetCount(); }
    // The references held on a cached texture, 0 when it is not cached.
    int GetRefCount(const Y3DTexture* texture) const;

    Y3DDevice* m_pDevice;
    YLinkedList m_Entries;  // of Y3DTextureEntry*

private:
    // The shader script of a lower-cased path cut after ".sdr", from the engine's shader
    // manager; null when it cannot be made.
    Y3DTexture* LoadShader(const char* shaderPath);
    YLinkedListNode* FindEntry(const Y3DTexture* texture) const;
};
