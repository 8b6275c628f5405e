/*
 * Draws distant plants as upright textured quads that turn to the camera, steps the grass
 * animation and tests rays against the plants' boxes. Each plant kind lists indices into the
 * shared m_Instances table, which both drawing and ray tracing walk. For each visible instance a
 * level-of-detail value, growing with distance, decides between mesh, solid quad, fading quad and
 * nothing. Quads collect in the one batch m_Impostors, which has to be flushed before the next
 * kind because a draw call takes a single texture. Init must run before Render, which does nothing
 * without a device, and Release needs that device and its engine still alive.
 */
#include "scene/Y3DPlants.h"

#include <cmath>
#include <cstring>

#include "base/YLogFile.h"
#include "render/Y3DCamera.h"
#include "render/Y3DDevice.h"
#include "render/Y3DGDI.h"
#include "render/Y3DIntersect.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DStream.h"
#include "render/Y3DTexture.h"
#include "render/Y3DTextureMan.h"
#include "render/Y3DViewport.h"
#include "scene/Y3DMoxMan.h"
#include "scene/Y3DSceneUtil.h"
#include "scene/Y3DTerrain.h"
#include "scene/Y3DWorld.h"

Y3DPlants::Y3DPlants()
    : m_pDevice(nullptr), m_bNoRender(false), m_bDebugBox(false), m_fMeshLimit(120),
      m_fImpostorFadeStart(600), m_fImpostorLimit(800), m_fGrassFadeStart(800),
      m_fGrassLimit(1200), m_nInstanceCount(0), m_pStream(nullptr), m_bRayTrace(true),
      m_bSecondSwitch(true), m_nDrawn(0)
{
    // Zeroed counts and null pointers are what the loops and Release test for. Clearing by memset
    // works only while these element types stay plain data.
    memset(m_Kinds, 0, sizeof m_Kinds);
    memset(m_Instances, 0, sizeof m_Instances);
    memset(m_GrassKinds, 0, sizeof m_GrassKinds);
    m_Impostors.nVerts = m_Impostors.nIndices = 0;
}

bool Y3DPlants::Init(Y3DDevice* device)
{
    m_pDevice = device;
    // The run mode is read once here; a later change goes unnoticed until Init runs again.
    m_bNoRender = g_Y3DRunMode == Y3D_RUNMODE_NORENDER;
    return true;
}

bool Y3DPlants::Release()
{
    Y3DEngineBase* engine = m_pDevice ? m_pDevice->GetEngine() : nullptr;
    Y3DMoxMan* frames = engine ? engine->m_pY3DMoxMan : nullptr;
    for (Y3DPlantKind& kind : m_Kinds) {
        if (kind.pFrame && frames) frames->ReleaseFrame(&kind.pFrame);
        kind.pFrame = nullptr;
        // Plant frames go back in either mode, but impostor textures and grass frames only when
        // rendering is on, so the loading side has to follow the same split.
        if (!m_bNoRender && kind.pImpostor && engine && engine->m_pY3DTextureMan)
            engine->m_pY3DTextureMan->ReleaseTexture(&kind.pImpostor);
        kind.pImpostor = nullptr;
        kind.nInstances = 0;
    }
    for (Y3DGrassKind& kind : m_GrassKinds) {
        if (kind.pFrame && frames && !m_bNoRender) frames->ReleaseFrame(&kind.pFrame);
        kind.pFrame = nullptr;
        kind.nInstances = 0;
    }
    if (m_pStream) {
        m_pStream->Release();
        delete m_pStream;
        m_pStream = nullptr;
    }
    m_nInstanceCount = 0;
    return true;
}

// Grows with distance and field of view and shrinks with plant size. With a field of view of 1,
// distance 1000 and sizes 10 and 12, measure is 20 and the result about 44, under the default mesh
// limit of 120. A size of zero gives 0, the nearest level, at any distance.
float Y3DPlants::LODValue(float fovRadians, float distance, float size1, float size2)
{
    float measure = size1 * size2 / 6;
    if (measure <= 0) return 0;
    return fovRadians * distance * 0.88147354f / measure;
}

// Returns -1 for "do not draw", which differs from 0. The division is reached only when lod lies
// above the fade start and not above the limit, so the divisor is positive. With the defaults, 700
// gives 100 / 200 * 255, cut to 127.
int Y3DPlants::ImpostorAlpha(float lod) const
{
    if (lod > m_fImpostorLimit) return -1;
    if (lod <= m_fImpostorFadeStart) return 255;
    return (int)((m_fImpostorLimit - lod) / (m_fImpostorLimit - m_fImpostorFadeStart) * 255);
}

void Y3DPlants::InstanceColor(const Y3DVector3& pos, Y3DPackedColor* diffuse,
                              Y3DPackedColor* specular)
{
    *diffuse = 0xFFFFFFFF;
    *specular = 0xFF000000;
    Y3DEngineBase* engine = m_pDevice ? m_pDevice->GetEngine() : nullptr;
    Y3DWorld* world = engine ? engine->m_pY3DWorld : nullptr;
    // Specular is not handed to the terrain, so it keeps the black set above and adds no light.
    if (world && world->m_pTerrain) world->m_pTerrain->GetColor(&pos, 0xFF, diffuse, nullptr);
}

bool Y3DPlants::FlushImpostors(Y3DTexture* texture)
{
    Y3DPlantBatch& b = m_Impostors;
    bool ok = DrawLitTriangles(m_pDevice, texture, b.Verts, b.nVerts, b.Indices, b.nIndices);
    // The batch is emptied even if drawing failed, so old quads cannot end up under the next
    // texture.
    b.nVerts = b.nIndices = 0;
    return ok;
}

bool Y3DPlants::Render(Y3DViewport* viewport)
{
    if (m_bNoRender || !m_pDevice || !viewport) return true;
    m_Impostors.nVerts = m_Impostors.nIndices = 0;
    m_nDrawn = 0;
    Y3DMatrix4 identity = Mat4Identity();
    // Quad corners are computed in world space, so the world matrix must not move them again.
    m_pDevice->SetWorldTransform(&identity);
    m_pDevice->EnableLighting(false);
    m_pDevice->SetCullMode(1);
    m_pDevice->EnableAlphaTest(true);
    m_pDevice->SetAlphaReference(128);
    m_pDevice->SetAlphaCompare(D3DCMP_GREATEREQUAL);
    if (IDirect3DDevice8* d3d = m_pDevice->GetD3DDevice()) d3d->SetVertexShader(Y3DFVF_LITVERTEX);
    // If the plants fail, the grass step is skipped, but the states below are still set. Those are
    // fixed values, not the caller's earlier ones, and the alpha reference and compare function
    // stay changed.
    bool ok = RenderPlants(viewport) && RenderGrasses(viewport);
    m_pDevice->EnableLighting(true);
    m_pDevice->SetCullMode(3);
    m_pDevice->EnableAlphaTest(false);
    return ok;
}

bool Y3DPlants::RenderPlants(Y3DViewport* viewport)
{
    Y3DCamera* camera = viewport->m_pY3DCamera;
    if (!camera) return true;
    Y3DVector3 eye;
    camera->GetPosition(&eye);
    for (Y3DPlantKind& kind : m_Kinds) {
        for (int k = 0; k < kind.nInstances; k++) {
            int index = kind.Instances[k];
            if (index < 0 || index >= Y3DPLANTS_INSTANCES) continue;
            Y3DPlantInstance& inst = m_Instances[index];
            if (!camera->IsAABBInFrustum(&inst.Box)) continue;
            if (m_bDebugBox && g_pY3DGDI) g_pY3DGDI->DrawBox(&inst.Obb, 0x8000FF00);
            Y3DVector3 toEye = eye - inst.vPosition;
            float d = VecMagnitude(toEye);
            float lod = LODValue(camera->m_fFov, d, kind.fSize1, kind.fSize2);
            int alpha = ImpostorAlpha(lod);
            if (alpha < 0) continue;
            // A kind without a frame keeps its quad even close up, as no mesh would take its
            // place.
            if (lod <= m_fMeshLimit && kind.pFrame) continue;  // drawn as meshes by the frame
            Y3DPackedColor diffuse, specular;
            InstanceColor(inst.vPosition, &diffuse, &specular);
            diffuse = (diffuse & 0x00FFFFFF) | ((Y3DPackedColor)alpha << 24);
            // The view angle around the plant's own axes picks the impostor cell.
            Y3DVector3 axisX(inst.matWorld._11, inst.matWorld._12, inst.matWorld._13);
            Y3DVector3 axisZ(inst.matWorld._31, inst.matWorld._32, inst.matWorld._33);
            // The angle is 0 when the eye lies along the plant's own Z axis and 90 along its X
            // axis.
            int angle = (int)(atan2f(VecDot(toEye, axisX), VecDot(toEye, axisZ)) * 57.29578f);
            // Brings -180..180 into 0..359; -90 becomes 270.
            angle = ((angle % 360) + 360) % 360;
            int views = kind.nViewCount > 0 ? kind.nViewCount : 1;
            int columns = kind.nColumns > 0 ? kind.nColumns : 1;
            int cell = angle / (360 / views > 0 ? 360 / views : 1);
            // Integer division can leave a remainder: 7 views give steps of 51 degrees, and 359 /
            // 51 is 7, one past the last cell.
            if (cell >= views) cell = views - 1;
            // The 0.01 inset on each side keeps filtering off the neighbouring cells. Cell 5 in 4
            // columns of width 0.25 is column 1, row 1, with u from 0.26 to 0.49.
            float u0 = (cell % columns) * kind.fCellU + 0.01f;
            float v0 = (cell / columns) * kind.fCellV + 0.01f;
            float u1 = u0 + kind.fCellU - 0.02f, v1 = v0 + kind.fCellV - 0.02f;
            if (m_Impostors.nVerts + 4 > Y3DPLANTS_BATCH_VERTS ||
                m_Impostors.nIndices + 6 > Y3DPLANTS_BATCH_INDICES) {
                if (!FlushImpostors(kind.pImpostor)) return false;
            }
            Y3DVector3 right = VecNormalize(VecCross(Y3DVector3(0, 1, 0), toEye));
            // fQuadSize is half the side: 5 gives a quad 10 wide and 10 high, standing on the
            // plant's position.
            right *= kind.fQuadSize;
            Y3DVector3 up(0, kind.fQuadSize * 2, 0);
            Y3DVector3 base = inst.vPosition;
            // Taken after the possible flush, which resets the counts.
            Y3DLitVertex* v = m_Impostors.Verts + m_Impostors.nVerts;
            v[0] = Y3DLitVertex(base - right + up, diffuse, specular, u0, v0);
            v[1] = Y3DLitVertex(base + right + up, diffuse, specular, u1, v0);
            v[2] = Y3DLitVertex(base - right, diffuse, specular, u0, v1);
            v[3] = Y3DLitVertex(base + right, diffuse, specular, u1, v1);
            WORD* idx = m_Impostors.Indices + m_Impostors.nIndices;
            WORD first = (WORD)m_Impostors.nVerts;
            const WORD quad[6] = {0, 1, 2, 1, 3, 2};
            for (int i = 0; i < 6; i++) idx[i] = (WORD)(first + quad[i]);
            m_Impostors.nVerts += 4;
            m_Impostors.nIndices += 6;
            m_nDrawn++;
        }
        if (!FlushImpostors(kind.pImpostor)) return false;
    }
    return true;
}

bool Y3DPlants::RenderGrasses(Y3DViewport* viewport)
{
    Y3DCamera* camera = viewport->m_pY3DCamera;
    if (!camera) return true;
    Y3DVector3 eye;
    camera->GetPosition(&eye);
    for (Y3DGrassKind& kind : m_GrassKinds) {
        int count = kind.nInstances < Y3DPLANTS_GRASS_INSTANCES ? kind.nInstances
                                                               : Y3DPLANTS_GRASS_INSTANCES;
        for (int k = 0; k < count; k++) {
            Y3DGrassInstance& inst = kind.Instances[k];
            // Instances behind the camera keep their current frame. The others advance one frame
            // per call, so the speed follows the render rate.
            if (VecDot(inst.vPosition - eye, camera->m_vDirection) < 0) continue;
            if (kind.nFrameCount > 0) inst.nFrame = (inst.nFrame + 1) % kind.nFrameCount;
        }
    }
    return true;
}

bool Y3DPlants::RayTrace(const Y3DVector3* start, const Y3DVector3* delta,
                         Y3DRayTraceResult* result)
{
    if (!m_bRayTrace) return false;
    // Any earlier hit in result is discarded, so a caller combining several tests must compare
    // fractions itself. With ray tracing off, result is left untouched.
    result->Fraction = 1.0f;
    for (const Y3DPlantKind& kind : m_Kinds) {
        for (int k = 0; k < kind.nInstances; k++) {
            int index = kind.Instances[k];
            if (index < 0 || index >= Y3DPLANTS_INSTANCES) continue;
            const Y3DPlantInstance& inst = m_Instances[index];
            Y3DVector3 point, normal;
            float fraction;
            if (!RayIntersectAABB(*start, *delta, inst.Box.Mins, inst.Box.Maxs, &point,
                                  &fraction, &normal))
                continue;
            // The axis-aligned box is only a quick rejection; this test overwrites its point,
            // fraction and normal with those of the oriented box.
            if (!RayIntersectOBB(*start, *delta, &inst.Obb, &point, &fraction, &normal))
                continue;
            // Keeps the nearest hit; on a tie the first one found stays, and a hit exactly at the
            // ray's end does not count.
            if (fraction >= result->Fraction) continue;
            result->HitPoint = point;
            result->Fraction = fraction;
            result->Normal = normal;
            result->HitKind = 3;
            result->HitPlant = index;
            result->HitModel = nullptr;
            result->TopModel = nullptr;
            result->HitBox = nullptr;
        }
    }
    return result->Fraction < 1.0f;
}
