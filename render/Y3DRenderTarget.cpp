/*
 * Keeps the Direct3D objects for one off-screen frame and lays that frame over the back buffer as
 * a quad. Init creates a render surface, a texture of the same size and format, an optional depth
 * surface and a four-vertex stream; PresentToBack copies the surface to the texture and draws the
 * quad with it. Init must come first, since the copy rectangle and the quad size are taken from
 * the parameters it stores. The raw pointers are let go in Release, not in the destructor, so
 * Release has to run before the object is destroyed.
 */
#include "render/Y3DRenderTarget.h"

#include <cstring>
#include <new>

#include "base/YLogFile.h"
#include "render/Y3DStream.h"

#include "render/Y3DRenderUtil.h"

Y3DRenderTarget::Y3DRenderTarget()
    : m_pDevice(nullptr), m_pColorTexture(nullptr), m_pColorTextureSurface(nullptr),
      m_pDepthSurface(nullptr), m_pDepthTexture(nullptr), m_pRenderSurface(nullptr),
      m_pScreenStream(nullptr), m_bHasColor(0), m_bHasDepth(0)
{
    memset(&m_Params, 0, sizeof m_Params);
}

Y3DRenderTarget::~Y3DRenderTarget() = default;

bool Y3DRenderTarget::Init(Y3DDevice* device, const Y3DDeviceFormat* params, bool color,
                           bool depth)
{
    // Nothing is stored in this run mode, so on a fresh object m_pDevice stays null and
    // PresentToBack returns true without drawing.
    if (g_Y3DRunMode == Y3D_RUNMODE_NORENDER) return true;
    m_pDevice = device;
    m_bHasColor = color;
    m_bHasDepth = depth;
    // A null params keeps what m_Params already holds, which is all zeros after construction.
    if (params) m_Params = *params;
    if (!device || device->IsNoRender()) return true;
    if (!device->GetD3DDevice()) return false;

    IDirect3DDevice8* d3d = device->GetD3DDevice();
    UINT width = (UINT)m_Params.Width, height = (UINT)m_Params.Height;
    if (color) {
        if (FAILED(d3d->CreateRenderTarget(width, height, m_Params.BackBufferFormat,
                                           D3DMULTISAMPLE_NONE, FALSE, &m_pRenderSurface))) {
            m_pRenderSurface = nullptr;
            LOG("Y3DRenderTarget::Init() CreateTexture Fail!");
            return false;
        }
        if (FAILED(d3d->CreateTexture(width, height, 1, 0, m_Params.BackBufferFormat,
                                      D3DPOOL_DEFAULT, &m_pColorTexture))) {
            m_pColorTexture = nullptr;
            LOG("Y3DRenderTarget::Init() CreateTexture Fail!");
            return false;
        }
        // GetSurfaceLevel hands out a reference of its own to level 0, so this surface needs its
        // own Release besides the texture's.
        if (FAILED(m_pColorTexture->GetSurfaceLevel(0, &m_pColorTextureSurface))) {
            m_pColorTextureSurface = nullptr;
            LOG("Y3DRenderTarget::Init() GetSurfaceLevel Fail!");
            return false;
        }
    }
    if (depth && FAILED(d3d->CreateDepthStencilSurface(width, height, m_Params.DepthFormat,
                                                       D3DMULTISAMPLE_NONE, &m_pDepthSurface))) {
        m_pDepthSurface = nullptr;
        LOG("Y3DRenderTarget::Init() CreateDepth Fail!");
        return false;
    }
    m_List.Init();
    m_pScreenStream = new (std::nothrow) Y3DStream;
    if (!m_pScreenStream || !m_pScreenStream->Init(device, 2, 4, 6, 0, true, false)) {
        LOG("Y3DRenderTarget::Init() Not enough memory!");
        return false;
    }
    // Corners are numbered top left 0, top right 1, bottom left 2, bottom right 3. Triangles 0-1-2
    // and 2-1-3 share the edge 1-2 and both run clockwise on screen, so culling treats them alike.
    static const WORD kIndices[6] = {0, 1, 2, 2, 1, 3};
    m_pScreenStream->SetIndices(kIndices, 6);
    return true;
}

bool Y3DRenderTarget::Release()
{
    if (m_pScreenStream) {
        m_pScreenStream->Release();
        delete m_pScreenStream;
        m_pScreenStream = nullptr;
    }
    // Holds the addresses of the members, not copies of the pointers, so the loop can null each
    // member after releasing it and a later call skips it.
    IUnknownSr** objects[5] = {(IUnknownSr**)&m_pRenderSurface,
                               (IUnknownSr**)&m_pColorTextureSurface,
                               (IUnknownSr**)&m_pColorTexture, (IUnknownSr**)&m_pDepthSurface,
                               (IUnknownSr**)&m_pDepthTexture};
    for (IUnknownSr** object : objects) {
        if (*object) {
            (*object)->Release();
            *object = nullptr;
        }
    }
    m_List.Release();
    return true;
}

bool Y3DRenderTarget::PresentToBack(float x, float y, float z)
{
    if (!m_pDevice || m_pDevice->IsNoRender()) return true;
    if (!m_pDevice->GetD3DDevice()) return false;
    float w = (float)m_Params.Width, h = (float)m_Params.Height;
    int alpha = m_pDevice->GetEngine() ? m_pDevice->GetEngine()->m_nMotionBlurAlpha : 128;
    // The blur alpha goes in the top byte over white: 128 gives 0x80FFFFFF, an alpha of about one
    // half.
    DWORD diffuse = ((DWORD)alpha << 24) | 0xFFFFFF;
    Y3DScreenVertex verts[4] = {
        {x, y, z, 1.0f, diffuse, 0xFF000000, 0, 0},
        {x + w, y, z, 1.0f, diffuse, 0xFF000000, 1, 0},
        {x, y + h, z, 1.0f, diffuse, 0xFF000000, 0, 1},
        {x + w, y + h, z, 1.0f, diffuse, 0xFF000000, 1, 1},
    };
    IDirect3DDevice8* d3d = m_pDevice->GetD3DDevice();
    // The quad samples the texture, so the surface's pixels must be copied before the draw.
    // Without a colour target both pointers are null and the copy is skipped.
    if (m_pRenderSurface && m_pColorTextureSurface) {
        RECT whole = {0, 0, m_Params.Width, m_Params.Height};
        POINT origin = {0, 0};
        d3d->CopyRects(m_pRenderSurface, &whole, 1, m_pColorTextureSurface, &origin);
    }
    m_pDevice->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
    m_pDevice->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
    m_pDevice->EnableZTest(false);
    d3d->SetTexture(0, m_pColorTexture);
    m_pDevice->SetStageFilter(0, D3DTEXF_POINT);
    if (m_pScreenStream) {
        m_pScreenStream->SetVerts(verts, 4);
        m_pScreenStream->Bind();
    }
    if (!m_pScreenStream || !m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2)) {
        LOG("Y3DRenderTarget::PresentToBack() DrawIndexedPrimitive fail");
        return false;
    }
    m_pDevice->EnableZTest(true);
    m_pDevice->SetStageFilter(0, D3DTEXF_LINEAR);
    return true;
}
