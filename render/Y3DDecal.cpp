/*
 * Builds a four-corner quad in screen coordinates and draws it with a texture and a blend pair.
 * Init picks one of two output paths: a slot in the engine's shared vertex collector, or a stream
 * owned by the decal. Render calls Update, which places, culls and fills the vertices, and then
 * either pushes them to the collector or draws the stream itself. When Init returns early in
 * no-render mode the device pointer stays null, and the other calls take that as a sign to do
 * nothing.
 */
#include "render/Y3DDecal.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/YLogFile.h"
#include "platform/core/Crt.h"
#include "render/Y3DCamera.h"
#include "render/Y3DDevice.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DStream.h"
#include "render/Y3DTexture.h"
#include "render/Y3DTextureMan.h"
#include "render/Y3DViewport.h"

#include "render/Y3DRenderUtil.h"

namespace {

float Clamp(float v, float lo, float hi)
{
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

} // namespace

Y3DDecal::Y3DDecal()
    : m_pDevice(nullptr), m_pStream(nullptr), m_pTexture(nullptr), m_bUseCollector(false),
      m_hSlot(nullptr), m_nType(0), m_bVisible(false), m_fHalfWidth(1.0f), m_fHalfHeight(1.0f),
      m_fMinHalfWidth(0.0f), m_fMinHalfHeight(0.0f), m_fMaxHalfWidth(99999.0f),
      m_fMaxHalfHeight(99999.0f), m_fTexU(0.0f), m_fTexV(0.0f), m_fTexSizeU(1.0f),
      m_fTexSizeV(1.0f), m_fRotation(0.0f)
{
    m_nKindID = Y3DDECAL_KIND;
    m_szTextureName[0] = 0;
    // This pair multiplies the source by its own colour and adds the result to the target, so
    // black texels leave the picture unchanged.
    m_Blend.Src = D3DBLEND_SRCCOLOR;
    m_Blend.Dest = D3DBLEND_ONE;
    memset(m_Verts, 0, sizeof m_Verts);
    // The corners are numbered top left, top right, bottom left, bottom right, so both triangles
    // wind clockwise on screen.
    const WORD indices[6] = {0, 1, 2, 1, 3, 2};
    memcpy(m_Indices, indices, sizeof m_Indices);
    m_matParent = Mat4Identity();
    m_vPosition = Y3DVector3(0, 0, 0);
    for (Y3DPackedColor& c : m_Colors)
        c = 0xFFFFFFFF;
}

bool Y3DDecal::LoadTexture()
{
    Y3DTextureMan* textures = TextureManOf(m_pDevice);
    if (!textures)
        return false;
    return textures->LoadTexture(m_szTextureName, "Gfx\\Textures", &m_pTexture, 0);
}

bool Y3DDecal::Init(int type, Y3DDevice* device, const char* textureName, bool ownStream)
{
    // Returns before m_pDevice is set, which makes Update, Render and ChangeTexture succeed
    // without work.
    if (g_Y3DRunMode == Y3D_RUNMODE_NORENDER || !device || device->IsNoRender())
        return true;
    if (!device->GetD3DDevice()) return false;
    m_pDevice = device;
    if (textureName) {
        // LoadTexture reads the name from the member, so it has to be copied first.
        SafeStrCopy(m_szTextureName, textureName);
        if (!LoadTexture()) {
            m_pDevice = nullptr;
            return false;
        }
    }
    Y3DEngineBase* engine = device->GetEngine();
    Y3DVertexCollector* collector = engine ? engine->m_pY3DVertexCollector : nullptr;
    // The shared collector is used only if the caller did not ask for a private stream and the
    // engine has a collector switched on.
    m_bUseCollector = !ownStream && g_Y3DRunMode != 2 && engine && engine->m_bUseMeshCollector &&
                      collector;
    if (m_bUseCollector) {
        m_hSlot = collector->RegisterTexture(2, m_pTexture, nullptr, &m_Blend);
        // Without a slot the decal falls through to a stream of its own instead of failing.
        if (!m_hSlot)
            m_bUseCollector = false;
    }
    if (!m_bUseCollector) {
        m_pStream = new (std::nothrow) Y3DStream;
        if (!m_pStream) {
            LOG("Y3DDecal::Init() not enough memory for stream!");
            return false;
        }
        if (!m_pStream->Init(device, 2, 4, 6, 0, true, false)) {
            LOG("Y3DDecal::Init(), Failed to initialize stream!");
            return false;
        }
        BYTE* data = nullptr;
        if (!m_pStream->LockIndexBuffer(0, 0, &data, 0) || !data) {
            LOG("Y3DDecal::Init(), Failed to lock index buffer!");
            return false;
        }
        // The indices never change, so they are written once here; Update rewrites only the
        // vertices.
        memcpy(data, m_Indices, sizeof m_Indices);
        if (!m_pStream->UnlockIndexBuffer()) {
            LOG("Y3DDecal::Init(), Failed to unlock index buffer!");
            return false;
        }
    }
    m_vPosition = Y3DVector3(0, 0, 0);
    m_nType = type;
    return true;
}

void Y3DDecal::Release()
{
    if (m_pStream) {
        m_pStream->Release();
        delete m_pStream;
        m_pStream = nullptr;
    }
    // The texture manager is found through m_pDevice, so the texture has to go back before that
    // pointer is cleared.
    if (m_pTexture) {
        Y3DTextureMan* textures = TextureManOf(m_pDevice);
        if (textures)
            textures->ReleaseTexture(&m_pTexture);
        m_pTexture = nullptr;
    }
    m_pDevice = nullptr;
}

bool Y3DDecal::ChangeTexture(const char* textureName)
{
    if (!m_pDevice)
        return true;
    SafeStrCopy(m_szTextureName, textureName);
    Y3DTextureMan* textures = TextureManOf(m_pDevice);
    if (m_pTexture && textures)
        textures->ReleaseTexture(&m_pTexture);
    m_pTexture = nullptr;
    if (!LoadTexture())
        return false;
    // The slot was registered with the old texture pointer, so the new texture needs a
    // registration of its own.
    if (m_bUseCollector) {
        Y3DVertexCollector* collector = m_pDevice->GetEngine()->m_pY3DVertexCollector;
        Y3DCollectorSlotHandle slot =
                collector ? collector->RegisterTexture(2, m_pTexture, nullptr, &m_Blend) : nullptr;
        if (!slot)
            return false;
        m_hSlot = slot;
    }
    return true;
}

void Y3DDecal::SetParentTM(const Y3DMatrix4* matrix)
{
    if (matrix)
        m_matParent = *matrix;
}

// A true result does not mean there is something to draw: a culled decal also returns true, with
// m_bVisible left false. False is kept for a missing viewport or camera and for buffer failures.
bool Y3DDecal::Update(Y3DViewport* viewport)
{
    if (!m_pDevice)
        return true;
    m_bVisible = false;
    if (!viewport)
        return false;
    const D3DVIEWPORT8& vp = viewport->m_Viewport;
    Y3DVector3 center;
    float hw, hh;
    if (m_nType == Y3DDECAL_WORLD) {
        const Y3DCamera* camera = viewport->m_pY3DCamera;
        if (!camera)
            return false;
        // The size in pixels comes from projecting a second point, moved half a width right and
        // half a height up along the camera axes. With the centre at (400, 300) and the corner at
        // (440, 270), hw is 40 and hh is 30 before clamping.
        Y3DVector3 corner = m_vPosition + camera->m_vRight * m_fHalfWidth +
                            camera->m_vUp * m_fHalfHeight;
        if (viewport->WorldToScreen(&m_vPosition, &center))
            return true;
        Y3DVector3 projected;
        viewport->WorldToScreen(&corner, &projected);
        hw = Clamp(projected.x - center.x, m_fMinHalfWidth, m_fMaxHalfWidth);
        // Screen y grows downwards, so the upper corner is subtracted from the centre to get a
        // positive height.
        hh = Clamp(center.y - projected.y, m_fMinHalfHeight, m_fMaxHalfHeight);
    } else if (m_nType == Y3DDECAL_PROJECTED) {
        if (viewport->WorldToScreen(&m_vPosition, &center))
            return true;
        center.z = 0.0f;
        hw = m_fHalfWidth;
        hh = m_fHalfHeight;
    } else {
        center = Y3DVector3((float)vp.X + m_vPosition.x, (float)vp.Y + m_vPosition.y, 0.0f);
        hw = m_fHalfWidth;
        hh = m_fHalfHeight;
    }
    // With a viewport 800 wide and hw 40, centre.x is kept from -40 up to, but not including, 840.
    if (center.x < -hw || center.x >= (float)vp.Width + hw || center.y < -hh ||
        center.y >= (float)vp.Height + hh)
        return true;

    const float cx[4] = {-hw, hw, -hw, hw};
    const float cy[4] = {-hh, -hh, hh, hh};
    const float us[4] = {m_fTexU, m_fTexU + m_fTexSizeU, m_fTexU, m_fTexU + m_fTexSizeU};
    const float vs[4] = {m_fTexV, m_fTexV, m_fTexV + m_fTexSizeV, m_fTexV + m_fTexSizeV};
    float c = 1.0f, s = 0.0f;
    if (m_fRotation != 0.0f) {
        float a = m_fRotation * Y3D_DEG_TO_RAD;
        c = std::cos(a);
        s = std::sin(a);
    }
    for (int i = 0; i < 4; i++) {
        Y3DScreenVertex& v = m_Verts[i];
        if (m_fRotation != 0.0f) {
            // Positive angles turn the quad anticlockwise on screen. At 90 degrees c is 0 and s is
            // 1, so the top left corner (-40, -30) moves to (-30, 40), the lower left.
            v.x = center.x + cx[i] * c + cy[i] * s;
            v.y = center.y + cy[i] * c - cx[i] * s;
        } else {
            v.x = center.x + cx[i];
            v.y = center.y + cy[i];
        }
        v.z = center.z;
        v.rhw = 1.0f;
        v.diffuse = m_Colors[i];
        v.specular = 0xFF000000;
        v.u = us[i];
        v.v = vs[i];
    }
    if (!m_bUseCollector) {
        if (!m_pStream)
            return false;
        BYTE* data = nullptr;
        if (!m_pStream->LockVertexBuffer(0, 0, &data, 0) || !data)
            return false;
        memcpy(data, m_Verts, sizeof m_Verts);
        if (!m_pStream->UnlockVertexBuffer())
            return false;
    }
    m_bVisible = true;
    return true;
}

bool Y3DDecal::Render(Y3DViewport* viewport)
{
    if (!m_pDevice)
        return true;
    if (!Update(viewport))
        return false;
    if (!m_bVisible)
        return true;
    if (m_bUseCollector) {
        Y3DVertexCollector* collector = m_pDevice->GetEngine()->m_pY3DVertexCollector;
        // No render states are set on this path, because the blend pair was handed over when the
        // slot was registered.
        return collector && collector->PushVertices(m_hSlot, 2, m_Verts, 4, m_Indices, 6);
    }
    Y3DDevice* dev = m_pDevice;
    dev->EnableZWrite(false);
    dev->SetSrcBlendFactor(m_Blend.Src);
    dev->SetDestBlendFactor(m_Blend.Dest);
    if (m_pTexture)
        m_pTexture->Bind(0);
    else
        dev->ClearTexture(0);
    m_pStream->Bind();
    bool ok = dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2);
    if (m_pTexture)
        m_pTexture->Unbind(0);
    // Puts back the blend factors and depth writing that Y3DDevice::SetDefaultStates chooses, so
    // that later draws do not inherit the decal's settings.
    dev->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
    dev->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
    dev->EnableZWrite(true);
    return ok;
}
