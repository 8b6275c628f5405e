/*
 * Builds, moves and draws the backgrounds that surround the camera. Init makes the meshes and
 * loads the textures, Render first moves the world matrix to the camera's position, so the
 * background keeps its distance however far the camera travels, and Release gives back what Init
 * made. The dome sky keeps its vertices in memory beside the streams, because TickAnimation shifts
 * the cloud coordinates there and uploads them again. The box shares the device, camera, matrix
 * and state helpers but has a single quad, drawn six times.
 */
#include "scene/Y3DSky.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/YLogFile.h"
#include "render/Y3DCamera.h"
#include "render/Y3DDevice.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DStream.h"
#include "render/Y3DTexture.h"
#include "render/Y3DTextureMan.h"
#include "scene/Y3DSceneUtil.h"

namespace {

const char kSkyFolder[] = "Textures\\Sky";

void ReleaseTexture(Y3DDevice* device, Y3DTexture** texture)
{
    if (!*texture) return;
    if (Y3DTextureMan* man = EngineTextureMan(device)) man->ReleaseTexture(texture);
    *texture = nullptr;
}

void ReleaseStream(Y3DStream** stream)
{
    if (!*stream) return;
    (*stream)->Release();
    delete *stream;
    *stream = nullptr;
}

// Clamped addressing keeps filtering at a texture's border from mixing in texels of the opposite
// border, which would show as a line where two meshes or box faces meet.
void SetBackgroundStates(Y3DDevice* dev)
{
    dev->EnableLighting(false);
    dev->EnableTableFog(false);
    dev->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
    dev->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
    dev->SetStageAddressing(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
}

// Only the position is taken, not the camera's rotation, so the background keeps its direction
// while the camera turns. Without a camera the matrix of the last frame is kept.
Y3DMatrix4 CameraTranslation(const Y3DCamera* camera, const Y3DMatrix4& current)
{
    if (!camera) return current;
    Y3DVector3 eye;
    camera->GetPosition(&eye);
    return Mat4Translation(eye.x, eye.y, eye.z);
}

}  // namespace

Y3DSky::Y3DSky()
    : m_pDevice(nullptr), m_pCamera(nullptr), m_matWorld(Mat4Identity()), m_pStreams{},
      m_nVertCount{}, m_nIndexCount{}, m_pVerts{}, m_pIndices{}, m_pTextures{}
{
}

Y3DSky::~Y3DSky() = default;

// In the no-render mode it returns before m_pDevice is set, and that null is what makes Render and
// TickAnimation do nothing. A failure returns at once and leaves what was made so far in the
// members, where Release finds it.
bool Y3DSky::Init(Y3DDevice* device, Y3DCamera* camera, float radius, const char* const names[4])
{
    if (g_Y3DRunMode == Y3D_RUNMODE_NORENDER) return true;
    m_pDevice = device;
    m_pCamera = camera;
    Y3DTextureMan* man = EngineTextureMan(device);
    if (!man) return false;
    for (int i = 0; i < 4; i++) {
        if (!man->LoadTexture(names[i], kSkyFolder, &m_pTextures[i], 0)) {
            Y3DErrorLog::Log(g_pY3DLog, "Y3DSky::Init(), Can not load texture [%s]", names[i]);
            return false;
        }
    }
    // The dome half: rings from the horizon up to 60 degrees over the front half-turn (+z);
    // the back half is the same mesh turned about the vertical axis.
    const int rings = 4, segments = 8;
    const float pi = 3.14159265f;
    // The extra ring and column close the grid: 5 * 9 = 45 vertices and 4 * 8 * 6 = 192 indices.
    // The cap has its centre and 16 rim points, so 17 vertices and 48 indices.
    m_nVertCount[Y3DSKY_DOME] = (rings + 1) * (segments + 1);
    m_nIndexCount[Y3DSKY_DOME] = rings * segments * 6;
    m_nVertCount[Y3DSKY_CAP] = segments * 2 + 1;
    m_nIndexCount[Y3DSKY_CAP] = segments * 2 * 3;
    m_nVertCount[Y3DSKY_CLOUD] = 4;
    m_nIndexCount[Y3DSKY_CLOUD] = 6;
    for (int m = 0; m < 3; m++) {
        m_pVerts[m] = (Y3DLitVertex*)calloc(m_nVertCount[m], sizeof(Y3DLitVertex));
        m_pIndices[m] = (WORD*)calloc(m_nIndexCount[m], sizeof(WORD));
        if (!m_pVerts[m] || !m_pIndices[m]) {
            Y3DErrorLog::Log(g_pY3DLog, "Y3DSky::Init(), Not enough memory!");
            return false;
        }
    }
    const Y3DPackedColor white = 0xFFFFFFFF, black = 0xFF000000;
    auto ringPoint = [&](float elevation, float azimuth) {
        return Y3DVector3(radius * cosf(elevation) * cosf(azimuth), radius * sinf(elevation),
                          radius * cosf(elevation) * sinf(azimuth));
    };
    Y3DLitVertex* v = m_pVerts[Y3DSKY_DOME];
    for (int r = 0; r <= rings; r++) {
        for (int s = 0; s <= segments; s++) {
            // Azimuth covers half a turn, so s = 0 is at +x, s = 4 at +z and s = 8 at -x. The v
            // coordinate runs from 1 on the horizon to 0 on the top ring.
            float el = (pi / 3) * r / rings, az = pi * s / segments;
            *v++ = Y3DLitVertex(ringPoint(el, az), white, black, (float)s / segments,
                                1.0f - (float)r / rings);
        }
    }
    WORD* idx = m_pIndices[Y3DSKY_DOME];
    for (int r = 0; r < rings; r++) {
        for (int s = 0; s < segments; s++) {
            // a and b are neighbours on a ring, c and d the points above them. For r = 1 and s = 2
            // they are 11, 12, 20 and 21.
            WORD a = (WORD)(r * (segments + 1) + s), b = (WORD)(a + 1);
            WORD c = (WORD)(a + segments + 1), d = (WORD)(c + 1);
            *idx++ = a, *idx++ = b, *idx++ = c;
            *idx++ = b, *idx++ = d, *idx++ = c;
        }
    }
    // The cap closes the top ring of both halves around the zenith.
    v = m_pVerts[Y3DSKY_CAP];
    *v++ = Y3DLitVertex(Y3DVector3(0, radius, 0), white, black, 0.5f, 0.5f);
    // The dome's own angle step puts the 16 rim points on its top ring, so no gap shows between
    // them.
    for (int s = 0; s < segments * 2; s++) {
        float az = pi * s / segments;
        Y3DVector3 p = ringPoint(pi / 3, az);
        *v++ = Y3DLitVertex(p, white, black, 0.5f + 0.5f * cosf(az), 0.5f + 0.5f * sinf(az));
    }
    idx = m_pIndices[Y3DSKY_CAP];
    // The modulo closes the fan: s = 15 gives the triangle 0, 16, 1.
    for (int s = 0; s < segments * 2; s++) {
        *idx++ = 0;
        *idx++ = (WORD)(1 + s);
        *idx++ = (WORD)(1 + (s + 1) % (segments * 2));
    }
    // The cloud layer: one plane under the cap, its texture repeated four times.
    float h = radius * 0.5f;
    v = m_pVerts[Y3DSKY_CLOUD];
    v[0] = Y3DLitVertex(Y3DVector3(-radius, h, -radius), white, black, 0, 0);
    v[1] = Y3DLitVertex(Y3DVector3(radius, h, -radius), white, black, 4, 0);
    v[2] = Y3DLitVertex(Y3DVector3(-radius, h, radius), white, black, 0, 4);
    v[3] = Y3DLitVertex(Y3DVector3(radius, h, radius), white, black, 4, 4);
    Y3DFillQuadIndices(m_pIndices[Y3DSKY_CLOUD], 1);
    for (int m = 0; m < 3; m++) {
        m_pStreams[m] = new Y3DStream;
        if (!m_pStreams[m]->Init(device, 1, m_nVertCount[m], m_nIndexCount[m], 0,
                                 m == Y3DSKY_CLOUD, false) ||
            !m_pStreams[m]->SetVerts(m_pVerts[m], m_nVertCount[m]) ||
            !m_pStreams[m]->SetIndices(m_pIndices[m], m_nIndexCount[m])) {
            Y3DErrorLog::Log(g_pY3DLog, "Y3DSky::Init(), Init the Y3DStream fail!");
            return false;
        }
    }
    return true;
}

// Pointers and counts are cleared as they are freed, so a second call finds nothing left to free
// and DrawMesh skips the missing streams.
bool Y3DSky::Release()
{
    for (int i = 0; i < 4; i++) ReleaseTexture(m_pDevice, &m_pTextures[i]);
    for (int m = 0; m < 3; m++) {
        ReleaseStream(&m_pStreams[m]);
        free(m_pVerts[m]);
        free(m_pIndices[m]);
        m_pVerts[m] = nullptr;
        m_pIndices[m] = nullptr;
        m_nVertCount[m] = m_nIndexCount[m] = 0;
    }
    return true;
}

bool Y3DSky::SetCamera(Y3DCamera* camera)
{
    if (m_pDevice && camera) m_pCamera = camera;
    return true;
}

// A mesh without a stream counts as drawn. Without a texture stage 0 is cleared, or the mesh would
// show whatever was bound last.
bool Y3DSky::DrawMesh(int mesh, const Y3DMatrix4& world, Y3DTexture* texture)
{
    if (!m_pStreams[mesh]) return true;
    m_pDevice->SetWorldTransform(&world);
    if (texture)
        texture->Bind(0);
    else
        m_pDevice->ClearTexture(0);
    m_pStreams[mesh]->Bind();
    bool ok = m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, m_nVertCount[mesh], 0,
                                              m_nIndexCount[mesh] / 3);
    if (texture) texture->Unbind(0);
    if (!ok) Y3DErrorLog::Log(g_pY3DLog, "Y3DSky::Render DrawIndexPrimitive Fail!");
    return ok;
}

void Y3DSky::RestoreStates()
{
    m_pDevice->SetStageAddressing(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    m_pDevice->EnableZWrite(true);
    m_pDevice->EnableZTest(true);
    m_pDevice->EnableLighting(true);
    m_pDevice->EnableTableFog(true);
    m_pDevice->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
    m_pDevice->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
}

// Depth writes are off, so the order of the draws decides what covers what: the cloud layer comes
// last to blend over cap and dome.
bool Y3DSky::Render()
{
    if (!m_pDevice) return true;
    m_matWorld = CameraTranslation(m_pCamera, m_matWorld);
    SetBackgroundStates(m_pDevice);
    Y3DBackgroundDraw background(m_pDevice);
    if (!DrawMesh(Y3DSKY_CAP, m_matWorld, m_pTextures[3])) return false;
    if (!DrawMesh(Y3DSKY_DOME, m_matWorld, m_pTextures[0])) return false;
    Y3DMatrix4 halfTurn = Mat4Identity();
    // Negating x and z turns the mesh by 180 degrees about y: a point at +z goes to -z and keeps
    // its height. As the left factor the turn is applied before the move to the camera.
    halfTurn._11 = -1;
    halfTurn._33 = -1;
    if (!DrawMesh(Y3DSKY_DOME, halfTurn * m_matWorld, m_pTextures[1])) return false;
    // The cloud coordinates run from 0 to 4 and keep growing as they scroll; under the clamp used
    // for the dome the texture's edge would be smeared over everything past 1.
    m_pDevice->SetStageAddressing(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    if (g_pY3DRenderOptions && g_pY3DRenderOptions->m_bSkyCloud &&
        !DrawMesh(Y3DSKY_CLOUD, m_matWorld, m_pTextures[2]))
        return false;
    RestoreStates();
    return true;
}

bool Y3DSky::TickAnimation()
{
    if (!m_pDevice || !m_pVerts[Y3DSKY_CLOUD]) return true;
    for (int i = 0; i < m_nVertCount[Y3DSKY_CLOUD]; i++) {
        // At 0.0002 a call the layer drifts by one whole texture repeat in about 5000 calls, along
        // both axes at once.
        m_pVerts[Y3DSKY_CLOUD][i].u += 0.0002f;
        m_pVerts[Y3DSKY_CLOUD][i].v += 0.0002f;
    }
    if (m_pStreams[Y3DSKY_CLOUD] &&
        !m_pStreams[Y3DSKY_CLOUD]->SetVerts(m_pVerts[Y3DSKY_CLOUD], m_nVertCount[Y3DSKY_CLOUD])) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DSky::Render Stream Flat Set Verts Fail!");
        return false;
    }
    return true;
}

Y3DSkyBox::Y3DSkyBox() : m_pFaces{}, m_pStream(nullptr)
{
    m_pDevice = nullptr;
    m_pCamera = nullptr;
}

Y3DSkyBox::~Y3DSkyBox() = default;

bool Y3DSkyBox::Init(Y3DDevice* device, Y3DCamera* camera,
                     const char* const names[Y3DSKYBOX_FACES])
{
    if (g_Y3DRunMode == Y3D_RUNMODE_NORENDER) return true;
    // The caller releases only a box whose Init succeeded; a box inited again after a failure
    // still holds what that Init made.
    Release();
    // Set only after Release, which hands the old textures back through the device they were
    // loaded with.
    m_pDevice = device;
    m_pCamera = camera;
    Y3DTextureMan* man = EngineTextureMan(device);
    for (int i = 0; i < Y3DSKYBOX_FACES; i++) {
        if (!man || !man->LoadTexture(names[i], kSkyFolder, &m_pFaces[i], 0)) {
            Y3DErrorLog::Log(g_pY3DLog, "Y3DSkyBox::Init(), Can not load texture [%s]",
                             names[i]);
            return false;
        }
    }
    m_pStream = new Y3DStream;
    if (!m_pStream->Init(device, 1, 4, 6, 0, true, false)) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DSkyBox::Init(), Init the Y3DStream fail!");
        return false;
    }
    const Y3DPackedColor white = 0xFFFFFFFF, black = 0xFF000000;
    // At 50 units ahead and 50 to each side the quad spans 90 degrees seen from the centre, so six
    // turned copies close the cube.
    const Y3DLitVertex quad[4] = {
            Y3DLitVertex(Y3DVector3(-50, 50, 50), white, black, 0, 0),
            Y3DLitVertex(Y3DVector3(50, 50, 50), white, black, 1, 0),
            Y3DLitVertex(Y3DVector3(-50, -50, 50), white, black, 0, 1),
            Y3DLitVertex(Y3DVector3(50, -50, 50), white, black, 1, 1)};
    WORD indices[6];
    Y3DFillQuadIndices(indices, 1);
    return m_pStream->SetVerts(quad, 4) && m_pStream->SetIndices(indices, 6);
}

bool Y3DSkyBox::Release()
{
    // The stream is released before it is freed: its buffers and the stream total go with it.
    ReleaseStream(&m_pStream);
    for (int i = 0; i < Y3DSKYBOX_FACES; i++) ReleaseTexture(m_pDevice, &m_pFaces[i]);
    return true;
}

bool Y3DSkyBox::Render()
{
    if (!m_pDevice) return true;
    m_matWorld = CameraTranslation(m_pCamera, m_matWorld);
    SetBackgroundStates(m_pDevice);
    Y3DBackgroundDraw background(m_pDevice);
    if (m_pStream) m_pStream->Bind();
    // The faces are always magnified: no mip level is chosen for them.
    IDirect3DDevice8* d3d = m_pDevice->GetD3DDevice();
    DWORD mip = D3DTEXF_NONE;
    if (d3d) {
        d3d->GetTextureStageState(0, D3DTSS_MIPFILTER, &mip);
        d3d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    }
    for (int i = 0; i < Y3DSKYBOX_FACES; i++) {
        Y3DVector3 dir, up;
        CubeFaceAxes(i, &dir, &up);
        // The quad lies on +z; the axes turn it to face i, then the world matrix moves it to the
        // camera.
        Y3DMatrix4 face = Mat4FromAxes(dir, up, Y3DVector3(0, 0, 0)) * m_matWorld;
        m_pDevice->SetWorldTransform(&face);
        if (m_pFaces[i])
            m_pFaces[i]->Bind(0);
        else
            m_pDevice->ClearTexture(0);
        m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2);
        if (m_pFaces[i]) m_pFaces[i]->Unbind(0);
    }
    if (d3d) d3d->SetTextureStageState(0, D3DTSS_MIPFILTER, mip);
    // The background object is still alive here: its destructor puts back the viewport and culling
    // after these states.
    RestoreStates();
    return true;
}
