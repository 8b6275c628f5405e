// The shader manager: shader-script objects read from the Shaders folder of the package, and
// the pixel shaders they name, assembled from loose files in the program's Shaders folder and
// shared by name with reference counts.
#pragma once
#include "platform/d3d/D3D8.h"
#include "platform/d3dx/D3DX8.h"

class Y3DDevice;
class Y3DShader;

#define Y3DPIXELSHADER_CONSTANTS 8
#define Y3DSHADERMAN_MAX_PIXELSHADERS 256

class Y3DPixelShader {
public:
    Y3DPixelShader();
    virtual ~Y3DPixelShader();

    bool Init(Y3DDevice* device);
    bool Load(const char* fullPath, const char* name);
    bool Bind(bool setConstants);
    bool Unbind();
    void Release();

    const char* GetName() const { return m_szName; }

    ID3DXBuffer* m_pCode;
    DWORD m_dwHandle;
    float m_Constants[Y3DPIXELSHADER_CONSTANTS * 4];
    BYTE m_bConstantsSet;
    Y3DDevice* m_pDevice;
    char m_szName[MAX_PATH];
};

struct Y3DPixelShaderEntry {
    int nRefCount;
    Y3DPixelShader* pPixelShader;
};

class Y3DShaderMan {
public:
    Y3DShaderMan();
    virtual ~Y3DShaderMan();

    bool Init(Y3DDevice* device);
    Y3DShader* LoadShaderFile(const char* path);
    int FindPixelShader(const char* name) const;
    bool LoadPixelShader(const char* name, Y3DPixelShader** out);
    bool ReleasePixelShader(Y3DPixelShader* pixelShader);
    void Release();

    int GetPixelShaderCount() const { return m_nPixelShaderCount; }

    Y3DDevice* m_pDevice;
    char m_szFolder[MAX_PATH];
    Y3DPixelShaderEntry m_PixelShaders[Y3DSHADERMAN_MAX_PIXELSHADERS];
    int m_nPixelShaderCount;
};
