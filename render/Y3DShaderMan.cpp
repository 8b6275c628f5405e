/*
 * Loads shader scripts into new objects and keeps one table of assembled pixel shaders shared by
 * name. A script load creates a Y3DShader, initializes it with the manager's device and fills it
 * from a file; the result goes to the caller and is not recorded here. LoadPixelShader adds a
 * reference or a table entry, and ReleasePixelShader drops a reference and frees the shader with
 * the last one. Init must come first, because loading, binding and freeing all go through the
 * device it stores. The destructors free no pixel shaders, so Release has to run before an object
 * is deleted.
 */
#include "render/Y3DShaderMan.h"

#include <cstring>
#include <new>

#include "base/YFileImage.h"
#include "base/YLogFile.h"
#include "platform/core/Crt.h"
#include "render/Y3DDevice.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DShader.h"

#include "render/Y3DRenderUtil.h"

namespace {

// Four floats per constant register: row n goes to register n. The table is both the starting
// content of m_Constants and what Unbind writes back.
const float kDefaultConstants[Y3DPIXELSHADER_CONSTANTS * 4] = {
        1, 0, 0, 1,  // red
        0, 1, 0, 1,  // green
        0, 0, 1, 1,  // blue
        1, 1, 0, 1,  // yellow
        0, 1, 1, 1,  // cyan
        1, 0, 1, 1,  // magenta
        1, 1, 1, 1,  // white
        0, 0, 0, 1,  // black
};

} // namespace

// Y3DPixelShader

Y3DPixelShader::Y3DPixelShader()
    : m_pCode(nullptr), m_dwHandle(0), m_bConstantsSet(0), m_pDevice(nullptr)
{
    memcpy(m_Constants, kDefaultConstants, sizeof m_Constants);
    m_szName[0] = 0;
}

Y3DPixelShader::~Y3DPixelShader() = default;

bool Y3DPixelShader::Init(Y3DDevice* device)
{
    m_pDevice = device;
    m_bConstantsSet = 0;
    memcpy(m_Constants, kDefaultConstants, sizeof m_Constants);
    return true;
}

// Assembles the source file, then creates the device shader from the resulting code. Needs Init
// first for the device. A failed creation leaves m_pCode held, so the caller must call Release
// even after false.
bool Y3DPixelShader::Load(const char* fullPath, const char* name)
{
    IDirect3DDevice8* d3d = m_pDevice ? m_pDevice->GetD3DDevice() : nullptr;
    if (!d3d || !fullPath ||
        FAILED(D3DXAssembleShaderFromFile(fullPath, 0, nullptr, &m_pCode, nullptr)) || !m_pCode) {
        LOG("Y3DPixelShader::Load, Failed to load pixel shader.");
        return false;
    }
    if (FAILED(d3d->CreatePixelShader((const DWORD*)m_pCode->GetBufferPointer(), &m_dwHandle))) {
        m_dwHandle = 0;
        LOG("Y3DPixelShader::Load, Failed to create pixel shader.");
        return false;
    }
    // Stored only on success; this is the key FindPixelShader compares against.
    SafeStrCopy(m_szName, name);
    return true;
}

// With setConstants false the registers keep whatever the device holds, and Unbind then leaves
// them alone too. Without a handle or a device it returns false before touching any device state.
bool Y3DPixelShader::Bind(bool setConstants)
{
    IDirect3DDevice8* d3d = m_pDevice ? m_pDevice->GetD3DDevice() : nullptr;
    if (!m_dwHandle || !d3d)
        return false;
    if (setConstants)
        d3d->SetPixelShaderConstant(0, m_Constants, Y3DPIXELSHADER_CONSTANTS);
    d3d->SetPixelShader(m_dwHandle);
    m_bConstantsSet = setConstants ? 1 : 0;
    return true;
}

bool Y3DPixelShader::Unbind()
{
    IDirect3DDevice8* d3d = m_pDevice ? m_pDevice->GetD3DDevice() : nullptr;
    if (!d3d)
        return true;
    // Constant registers belong to the device, not to the shader, so this object's values would
    // otherwise stay visible to the next shader bound without constants.
    if (m_bConstantsSet)
        d3d->SetPixelShaderConstant(0, kDefaultConstants, Y3DPIXELSHADER_CONSTANTS);
    d3d->SetPixelShader(0);
    return true;
}

void Y3DPixelShader::Release()
{
    if (!m_pDevice)
        return;
    IDirect3DDevice8* d3d = m_pDevice->GetD3DDevice();
    if (m_dwHandle && d3d)
        d3d->DeletePixelShader(m_dwHandle);
    m_dwHandle = 0;
    if (m_pCode) {
        m_pCode->Release();
        m_pCode = nullptr;
    }
}

// Y3DShaderMan

Y3DShaderMan::Y3DShaderMan() : m_pDevice(nullptr), m_nPixelShaderCount(0)
{
    SafeStrCopy(m_szFolder, "Shaders");
    memset(m_PixelShaders, 0, sizeof m_PixelShaders);
}

Y3DShaderMan::~Y3DShaderMan() = default;

bool Y3DShaderMan::Init(Y3DDevice* device)
{
    m_pDevice = device;
    memset(m_PixelShaders, 0, sizeof m_PixelShaders);
    m_nPixelShaderCount = 0;
    return true;
}

// A non-null result does not prove that a script was read: when the file cannot be opened, the
// initialized but unloaded shader is returned with no texture name copied in. Null means that
// allocation, Init or the script load failed. The caller owns the object.
Y3DShader* Y3DShaderMan::LoadShaderFile(const char* path)
{
    char title[MAX_PATH];
    if (!path || !GetFileTitleFromPath(path, title))
        title[0] = 0;
    Y3DShader* shader = new (std::nothrow) Y3DShader;
    if (!shader) {
        LOG("Y3DShaderMan::LoadShaderFile, not enough memory");
        return nullptr;
    }
    if (!shader->Init(m_pDevice)) {
        delete shader;
        LOG("Y3DShaderMan::LoadShaderFile, failed to initialize shader object");
        return nullptr;
    }
    YFileImage file;
    if (!file.OpenInFolder(m_szFolder, title, YFILE_READ)) {
        LOG("Y3DShaderMan::LoadShaderFile, [%s] can not be found", title);
        return shader;
    }
    if (!shader->Load(nullptr, &file)) {
        // Whatever the partial load took is handed back before the object goes.
        shader->Release();
        delete shader;
        file.Close();
        LOG("Y3DShaderMan::LoadShaderFile, failed to load shader %s", title);
        return nullptr;
    }
    file.Close();
    SafeStrCopy(shader->m_szTextureName, title);
    return shader;
}

int Y3DShaderMan::FindPixelShader(const char* name) const
{
    if (!name)
        return -1;
    for (int i = 0; i < m_nPixelShaderCount; i++) {
        const Y3DPixelShader* ps = m_PixelShaders[i].pPixelShader;
        if (ps && _stricmp(ps->GetName(), name) == 0)
            return i;
    }
    return -1;
}

// The name serves as both the sharing key, compared without case, and the file name inside
// m_szFolder. Each success must be paired with one ReleasePixelShader. On failure the output is
// null, provided out itself is not.
bool Y3DShaderMan::LoadPixelShader(const char* name, Y3DPixelShader** out)
{
    if (!out)
        return false;
    *out = nullptr;
    if (!name || !name[0]) {
        LOG("Y3DShaderMan::LoadPixelShader, invalid file name");
        return false;
    }
    // Looked up before the capacity check, so a shader already loaded can still be shared when the
    // table is full.
    int found = FindPixelShader(name);
    if (found >= 0) {
        m_PixelShaders[found].nRefCount++;
        *out = m_PixelShaders[found].pPixelShader;
        return true;
    }
    if (m_nPixelShaderCount >= Y3DSHADERMAN_MAX_PIXELSHADERS) {
        LOG("Y3DShaderMan::LoadPixelShader, Pixel shader list has been full!");
        return false;
    }
    Y3DPixelShader* ps = new (std::nothrow) Y3DPixelShader;
    if (!ps) {
        LOG("Y3DShaderMan::LoadPixelShader, Not enough memory!");
        return false;
    }
    if (!ps->Init(m_pDevice)) {
        delete ps;
        LOG("Y3DShaderMan::LoadPixelShader, Failed to initialize pixel shader!");
        return false;
    }
    char fullPath[MAX_PATH];
    GetFullPathInFolder(fullPath, m_szFolder, name);
    if (!fullPath[0] || !ps->Load(fullPath, name)) {
        // Load may have left the code buffer behind, and the destructor would not free it.
        ps->Release();
        delete ps;
        LOG("Y3DTextureMan::LoadPixelShader, Fail to load pixel shader from file %s!", fullPath);
        return false;
    }
    m_PixelShaders[m_nPixelShaderCount].nRefCount = 1;
    m_PixelShaders[m_nPixelShaderCount].pPixelShader = ps;
    m_nPixelShaderCount++;
    *out = ps;
    return true;
}

bool Y3DShaderMan::ReleasePixelShader(Y3DPixelShader* pixelShader)
{
    if (!pixelShader)
        return false;
    for (int i = 0; i < m_nPixelShaderCount; i++) {
        Y3DPixelShaderEntry& e = m_PixelShaders[i];
        if (e.pPixelShader != pixelShader)
            continue;
        if (--e.nRefCount <= 0) {
            pixelShader->Release();
            delete pixelShader;
            // The last entry fills the gap to keep the table dense: with three entries, freeing
            // index 0 moves entry 2 there and leaves a count of 2. An index from FindPixelShader
            // is therefore valid only until the next removal.
            int last = m_nPixelShaderCount - 1;
            m_PixelShaders[i] = m_PixelShaders[last];
            m_PixelShaders[last].nRefCount = 0;
            m_PixelShaders[last].pPixelShader = nullptr;
            m_nPixelShaderCount--;
        }
        return true;
    }
    return false;
}

// Frees every pixel shader whatever its reference count, so pointers handed out earlier become
// invalid. Init is needed before loading again.
void Y3DShaderMan::Release()
{
    for (int i = 0; i < m_nPixelShaderCount; i++) {
        Y3DPixelShader* ps = m_PixelShaders[i].pPixelShader;
        if (ps) {
            ps->Release();
            delete ps;
        }
    }
    memset(m_PixelShaders, 0, sizeof m_PixelShaders);
    m_nPixelShaderCount = 0;
    m_pDevice = nullptr;
}
