/*
 * Draws single primitives at once through two small streams, one for lit world vertices and one
 * for screen vertices. Init() builds both streams and may load one texture that the draws then
 * share. Each draw fills the member vertex and index arrays, hands them to its stream, binds it,
 * sets the device state, draws, and switches depth writes and the like on again. DrawBox() has no
 * drawing code of its own and goes through DrawTriangle(). While no device is stored, the draws do
 * nothing and report success.
 */
#include "render/Y3DGDI.h"

#include <new>

#include "base/YLogFile.h"
#include "render/Y3DDevice.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DStream.h"
#include "render/Y3DTexture.h"
#include "render/Y3DTextureMan.h"

#include "render/Y3DRenderUtil.h"

Y3DGDI* g_pY3DGDI = nullptr;

#define Y3DGDI_STREAM_SIZE 96

Y3DGDI::Y3DGDI() : m_pDevice(nullptr), m_pStream(nullptr), m_pTLStream(nullptr), m_pTexture(nullptr)
{
}

bool Y3DGDI::Init(Y3DDevice* device, const char* textureFile)
{
    // Returning before m_pDevice is stored is what turns the draws into successful no-ops when
    // nothing is rendered.
    if (g_Y3DRunMode == Y3D_RUNMODE_NORENDER || !device || device->IsNoRender())
        return true;
    if (!device->GetD3DDevice()) return false;
    m_pDevice = device;
    // A failure from here on leaves the members as they stand. Release() tests each pointer, so it
    // can free a half-built object.
    m_pStream = new (std::nothrow) Y3DStream;
    if (!m_pStream) {
        LOG("Y3DGDI::Init() Not enough memory!");
        return false;
    }
    if (!m_pStream->Init(device, 1, Y3DGDI_STREAM_SIZE, Y3DGDI_STREAM_SIZE, 0, true, true)) {
        LOG("Y3DGDI::Init() Init Stream Fail!");
        return false;
    }
    m_pTLStream = new (std::nothrow) Y3DStream;
    if (!m_pTLStream) {
        LOG("Y3DGDI::Init() Not enough memory!");
        return false;
    }
    if (!m_pTLStream->Init(device, 2, Y3DGDI_STREAM_SIZE, Y3DGDI_STREAM_SIZE, 0, true, true)) {
        LOG("Y3DGDI::Init() Init TL Stream Fail!");
        return false;
    }
    if (textureFile) {
        // The texture manager is reached through the engine. A missing engine or manager fails
        // Init() only when a texture was asked for.
        Y3DTextureMan* textures = device->GetEngine() ? device->GetEngine()->m_pY3DTextureMan
                                                      : nullptr;
        if (!textures || !textures->LoadTextureFromFile(textureFile, &m_pTexture, 0))
            return false;
    }
    return true;
}

bool Y3DGDI::Release()
{
    if (m_pStream) {
        m_pStream->Release();
        delete m_pStream;
        m_pStream = nullptr;
    }
    if (m_pTLStream) {
        m_pTLStream->Release();
        delete m_pTLStream;
        m_pTLStream = nullptr;
    }
    // The texture goes back through the manager found by way of m_pDevice, so the device pointer
    // must be cleared after this step.
    if (m_pTexture) {
        Y3DTextureMan* textures = m_pDevice && m_pDevice->GetEngine()
                                          ? m_pDevice->GetEngine()->m_pY3DTextureMan
                                          : nullptr;
        if (textures)
            textures->ReleaseTexture(&m_pTexture);
        m_pTexture = nullptr;
    }
    m_pDevice = nullptr;
    return true;
}

bool Y3DGDI::Draw2DRectangle(const RECT* rect, Y3DPackedColor color)
{
    if (!m_pDevice)
        return true;
    if (!rect || !m_pTLStream)
        return false;
    // Bit 0 of the corner number picks right over left and bit 1 picks bottom over top. Corner 2
    // is therefore left, bottom, with texture coordinates (0, 1).
    const float xs[4] = {(float)rect->left, (float)rect->right, (float)rect->left,
                         (float)rect->right};
    const float ys[4] = {(float)rect->top, (float)rect->top, (float)rect->bottom,
                         (float)rect->bottom};
    for (int i = 0; i < 4; i++) {
        Y3DScreenVertex& v = m_ScreenVerts[i];
        v.x = xs[i];
        v.y = ys[i];
        v.z = 0.0f;
        v.rhw = 1.0f;
        v.diffuse = color;
        v.specular = 0xFF000000;
        v.u = (float)(i & 1);
        v.v = (float)(i >> 1);
    }
    // Two triangles share the edge 1-2, and both run clockwise on screen.
    const WORD indices[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; i++)
        m_Indices[i] = indices[i];
    if (!m_pTLStream->SetVerts(m_ScreenVerts, 4) || !m_pTLStream->SetIndices(m_Indices, 6))
        return false;
    Y3DDevice* dev = m_pDevice;
    m_pTLStream->Bind();
    // With depth test and writes off, the rectangle covers whatever was drawn before it and leaves
    // the depth buffer unchanged.
    dev->EnableZWrite(false);
    dev->EnableZTest(false);
    // Without a texture of its own, the draw clears stage 0 so that one left by an earlier draw
    // does not show.
    if (m_pTexture)
        m_pTexture->Bind(0);
    else
        dev->ClearTexture(0);
    dev->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
    dev->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
    bool ok = dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2);
    if (!ok)
        LOG("Y3DGDI::DrawTriangle() DrawIndexedPrimitive Fail!");
    if (m_pTexture)
        m_pTexture->Unbind(0);
    // Both are switched on whatever they were before; the blend factors stay as set above.
    dev->EnableZWrite(true);
    dev->EnableZTest(true);
    return ok;
}

bool Y3DGDI::DrawTriangle(const Y3DVector3* center, const Y3DVector3* direction,
                          const Y3DVector3* up, float width, float height, Y3DPackedColor color,
                          bool twoSided)
{
    if (!m_pDevice)
        return true;
    if (!center || !direction || !up || !m_pStream)
        return false;
    // The given up vector need not be square to the direction, because up2 is rebuilt from two
    // cross products. Direction (0,0,1) with up (0,1,1) gives up2 (0,1,0). The two must not be
    // parallel, or the first product is zero and there is no frame.
    Y3DVector3 right = VecNormalize(VecCross(*direction, *up));
    Y3DVector3 up2 = VecNormalize(VecCross(right, *direction));
    Y3DMatrix4 frame = Mat4FromAxes(*direction, up2, *center);
    float hw = width * 0.5f, hh = height * 0.5f;
    // The corners lie around the origin in the local z = 0 plane, so width 4 and height 2 give x
    // of -2 and 2 and y of -1 and 1. The frame then carries them into the world.
    const Y3DVector3 corners[4] = {Y3DVector3(-hw, hh, 0), Y3DVector3(hw, hh, 0),
                                   Y3DVector3(-hw, -hh, 0), Y3DVector3(hw, -hh, 0)};
    for (int i = 0; i < 4; i++)
        m_LitVerts[i] = Y3DLitVertex(VecMulMatrix(corners[i], frame), color, 0xFF000000,
                                     (float)(i & 1), (float)(i >> 1));
    // The last six indices are the first two triangles with reversed winding. The primitive count
    // in the draw call, 2 or 4, decides whether they are used.
    const WORD indices[12] = {0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1};
    for (int i = 0; i < 12; i++)
        m_Indices[i] = indices[i];
    if (!m_pStream->SetVerts(m_LitVerts, 4) || !m_pStream->SetIndices(m_Indices, 12))
        return false;
    Y3DDevice* dev = m_pDevice;
    m_pStream->Bind();
    if (m_pTexture)
        m_pTexture->Bind(0);
    else
        dev->ClearTexture(0);
    // The corners are already in world space, so any other world matrix would move them a second
    // time.
    Y3DMatrix4 identity = Mat4Identity();
    dev->SetWorldTransform(&identity);
    dev->EnableLighting(false);
    // Only depth writes go off here; the depth test is left as it was, unlike in
    // Draw2DRectangle().
    dev->EnableZWrite(false);
    dev->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
    dev->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
    bool ok = dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, twoSided ? 4 : 2);
    if (!ok)
        LOG("Y3DGDI::DrawTriangle() DrawIndexedPrimitive Fail!");
    if (m_pTexture)
        m_pTexture->Unbind(0);
    dev->EnableLighting(true);
    dev->EnableZWrite(true);
    return ok;
}

bool Y3DGDI::DrawBox(const Y3DOBB* box, Y3DPackedColor color)
{
    if (!m_pDevice)
        return true;
    if (!box)
        return false;
    const Y3DVector3* axes[3] = {&box->XAxis, &box->YAxis, &box->ZAxis};
    const float half[3] = {box->Extents.x, box->Extents.y, box->Extents.z};
    for (int a = 0; a < 3; a++) {
        // b and c are the other two axes in cyclic order. For a = 0 the face is 2 * Extents.y wide
        // and 2 * Extents.z high, with the Z axis passed as up.
        int b = (a + 1) % 3, c = (a + 2) % 3;
        for (int sign = 1; sign >= -1; sign -= 2) {
            Y3DVector3 facing = *axes[a] * (float)sign;
            // Each face centre lies half the box size out along its facing. With X axis (1,0,0),
            // centre x 10 and extent 3, the faces are at 13 and 7.
            Y3DVector3 center = box->Center + facing * half[a];
            if (!DrawTriangle(&center, &facing, axes[c], 2.0f * half[b], 2.0f * half[c], color,
                              false))
                return false;
        }
    }
    return true;
}
