/*
 * Keeps a line-drawn box on the device. Init fills the index buffer once, since the edges join the
 * same corners for any box; later updates replace just the eight vertices. An axis-aligned box is
 * first converted to an oriented one, so both kinds take the same path. Without a device the calls
 * do nothing and report success, which lets callers ignore modes that do not render.
 */
#include "render/Y3DBox.h"

#include <cstring>
#include <new>

#include "base/YLogFile.h"
#include "render/Y3DBoundingVolume.h"
#include "render/Y3DDevice.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DStream.h"

#include "render/Y3DRenderUtil.h"

Y3DBox::Y3DBox() : m_pDevice(nullptr), m_pStream(nullptr)
{
    memset(&m_Box, 0, sizeof m_Box);
}

// Does not free the stream; Release has to be called first.
Y3DBox::~Y3DBox() = default;

bool Y3DBox::ShowBoxes() const
{
    return m_pDevice && m_pDevice->GetEngine() && m_pDevice->GetEngine()->m_bShowBoundingBox;
}

bool Y3DBox::Init(Y3DDevice* device, Y3DPackedColor diffuse, Y3DPackedColor specular)
{
    // m_pDevice stays null here, which turns the later calls into successful no-ops.
    if (!device || g_Y3DRunMode == Y3D_RUNMODE_NORENDER || device->IsNoRender())
        return true;
    if (!device->GetD3DDevice()) return false;
    // Set before the stream is created, so that Release, which returns early without a device, can
    // clean up after a failed Init.
    m_pDevice = device;
    m_Texture.Init(device);
    m_pStream = new (std::nothrow) Y3DStream;
    if (!m_pStream) {
        LOG("Y3DBox::Init Not Enough Memory!");
        return false;
    }
    if (!m_pStream->Init(device, 1, 8, 36, 0, true, false)) {
        LOG("Y3DBox::Init Init Mesh Fail!");
        return false;
    }
    Y3DOBB unit;
    memset(&unit, 0, sizeof unit);
    unit.XAxis = Y3DVector3(1, 0, 0);
    unit.YAxis = Y3DVector3(0, 1, 0);
    unit.ZAxis = Y3DVector3(0, 0, 1);
    unit.Extents = Y3DVector3(1, 1, 1);
    OBBCompleteExtents(&unit);
    Y3DVector3 corners[8];
    WORD indices[36];
    GetOBBVertices(corners, indices, &unit, true);
    if (!m_pStream->SetIndices(indices, 24)) {
        LOG("Y3DBox::Init m_pY3DStream Set Indices Fail!");
        return false;
    }
    return UpdateBox(&unit, diffuse, specular);
}

bool Y3DBox::UpdateBox(const Y3DOBB* box, Y3DPackedColor diffuse, Y3DPackedColor specular)
{
    // While the switch is off, m_Box and the vertices keep their earlier contents, so a box has to
    // be updated again once it is on.
    if (!m_pDevice || !ShowBoxes())
        return true;
    if (!box || !m_pStream)
        return false;
    m_Box = *box;
    Y3DVector3 corners[8];
    WORD indices[36];
    GetOBBVertices(corners, indices, &m_Box, true);
    Y3DLitVertex verts[8];
    for (int i = 0; i < 8; i++)
        verts[i] = Y3DLitVertex(corners[i], diffuse, specular, 0.0f, 0.0f);
    if (!m_pStream->SetVerts(verts, 8)) {
        LOG("Y3DBox::UpdateBox m_pY3DStream Set Verts Fail!");
        return false;
    }
    return true;
}

// Reads Center and Extents, not Mins and Maxs, so the bounds must have been completed first.
bool Y3DBox::UpdateBoxFromAABB(const Y3DAABB* box, Y3DPackedColor diffuse,
                               Y3DPackedColor specular)
{
    if (!m_pDevice)
        return true;
    if (!box)
        return false;
    Y3DOBB obb;
    memset(&obb, 0, sizeof obb);
    obb.Center = box->Center;
    obb.Extents = box->Extents;
    obb.XAxis = Y3DVector3(1, 0, 0);
    obb.YAxis = Y3DVector3(0, 1, 0);
    obb.ZAxis = Y3DVector3(0, 0, 1);
    OBBCompleteExtents(&obb);
    return UpdateBox(&obb, diffuse, specular);
}

bool Y3DBox::Render(Y3DViewport*)
{
    if (!m_pDevice || !ShowBoxes())
        return true;
    if (!m_pStream)
        return false;
    Y3DDevice* dev = m_pDevice;
    m_Texture.Bind(0);
    m_pStream->Bind();
    dev->EnableLighting(false);
    dev->SetFillMode(2);
    dev->SetCullMode(1);
    // 12 lines use the 24 indices. The result is held back so that the states below are set even
    // when the draw fails; they are fixed values, not the ones found on entry.
    bool ok = dev->DrawIndexedPrimitive(D3DPT_LINELIST, 0, 8, 0, 12);
    dev->SetCullMode(3);
    dev->EnableLighting(true);
    dev->SetFillMode(3);
    return ok;
}

// m_pDevice stays set, so with the switch on, Render and UpdateBox return false afterwards.
void Y3DBox::Release()
{
    if (!m_pDevice)
        return;
    if (m_pStream) {
        m_pStream->Release();
        delete m_pStream;
        m_pStream = nullptr;
    }
    m_Texture.Release();
}
