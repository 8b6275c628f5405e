/*
 * Breaks a model into flying fragments. On the emit start tick the recorded meshes are split:
 * large triangles are cut at random into smaller pieces, and small neighbouring ones are gathered
 * into patches. Each piece gets a tip behind it to make it solid, is written to the shared vertex
 * and index buffers, and becomes a particle that points into them. The buffers therefore have to
 * be allocated before the split and must outlive the particles. A full buffer returns false up
 * through the calls and ends the split of that mesh.
 */
#include "scene/Y3DPArray.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/YLogFile.h"
#include "platform/core/Crt.h"
#include "render/Y3DDevice.h"
#include "render/Y3DEngineBase.h"
#include "scene/Y3DGFXMan.h"
#include "scene/Y3DGraphicsFX.h"
#include "scene/Y3DRand.h"

#define LOG(...) Y3DErrorLog::Log(g_pY3DLog, __VA_ARGS__)

namespace {

float Draw01()
{
    // A step from 0 to 2147483647 is scaled to the range 0 to 1.
    return (float)Y3DRandStep() / 2147483647.0f;
}

Y3DVector3 PosOf(const Y3DLitVertex& v)
{
    return Y3DVector3(v.x, v.y, v.z);
}

// Position and texture coordinates are interpolated, from a at t = 0 to b at t = 1. The other
// fields keep the values of a.
Y3DLitVertex Between(const Y3DLitVertex& a, const Y3DLitVertex& b, float t)
{
    Y3DLitVertex v = a;
    v.x = a.x + t * (b.x - a.x);
    v.y = a.y + t * (b.y - a.y);
    v.z = a.z + t * (b.z - a.z);
    v.u = a.u + t * (b.u - a.u);
    v.v = a.v + t * (b.v - a.v);
    return v;
}

// Adds the tip behind the n vertices of a piece (their mean less normal x thickness) and makes
// all n + 1 vertices relative to their mean, which is returned.
Y3DVector3 AddTipAndCentre(Y3DLitVertex* v, int n, const Y3DVector3& normal, float thickness)
{
    // The array needs room for n + 1 vertices. Take a triangle at z = 0 with normal (0, 0, 1) and
    // thickness 2: the tip lands at z = -2 and the mean of the four is z = -0.5, so the corners
    // end at 0.5 and the tip at -1.5.
    Y3DVector3 sum(0, 0, 0);
    float su = 0, sv = 0;
    for (int i = 0; i < n; i++) {
        sum += PosOf(v[i]);
        su += v[i].u;
        sv += v[i].v;
    }
    Y3DLitVertex& tip = v[n];
    tip = v[0];
    Y3DVector3 tipPos = sum * (1.0f / (float)n) - normal * thickness;
    tip.x = tipPos.x;
    tip.y = tipPos.y;
    tip.z = tipPos.z;
    tip.u = su / (float)n;
    tip.v = sv / (float)n;
    Y3DVector3 centre = (sum + tipPos) * (1.0f / (float)(n + 1));
    for (int i = 0; i <= n; i++) {
        v[i].x -= centre.x;
        v[i].y -= centre.y;
        v[i].z -= centre.z;
    }
    return centre;
}

} // namespace

// The two piece sizes steer the cutting: below the first a piece is not cut further, and between
// them chance decides. A patch limit of 0 would turn gathering off and send small triangles to
// SplitTriangle.
Y3DPArray::Y3DPArray()
    : m_pModel(nullptr), m_nMeshes(0), m_nTextures(0), m_nSmokeCount(0),
      m_pFragVertices(nullptr), m_nFragVertCapacity(0), m_nFragVertCount(0),
      m_pFragIndexData(nullptr), m_nFragIndexCapacity(0), m_nFragIndexCount(0),
      m_fSmallPiece(3.0f), m_fMediumPiece(4.5f), m_nCurTexIndex(0), m_pSplitSource(nullptr),
      m_nSplitSourceCount(0), m_nPatchLimit(8), m_nPatchIndexCount(0), m_nPatchTriangles(0),
      m_fPatchArea(0.0f)
{
    m_nKindID = Y3DPARRAY_KIND;
    m_fGravity = 9.8f;
    m_vModelCenter = Y3DVector3(0, 0, 0);
    m_vPatchNormal = Y3DVector3(0, 0, 0);
    memset(m_Meshes, 0, sizeof m_Meshes);
    memset(m_pTextures, 0, sizeof m_pTextures);
    memset(m_PatchIndices, 0, sizeof m_PatchIndices);
}

Y3DPArray::~Y3DPArray()
{
    // Release leaves both pointers null, so deleting them again here does nothing.
    delete[] m_pFragVertices;
    delete[] m_pFragIndexData;
}

// The particle lets go of its smoke once it is stopped, so the trail is no longer moved along with
// it.
bool Y3DPArray::MakeDead(Y3DParticle* particle)
{
    if (particle->pSmoke) {
        particle->pSmoke->Stop(true);
        particle->pSmoke = nullptr;
    }
    return true;
}

bool Y3DPArray::Release()
{
    delete[] m_pFragVertices;
    delete[] m_pFragIndexData;
    m_pFragVertices = nullptr;
    m_pFragIndexData = nullptr;
    m_nFragVertCapacity = m_nFragVertCount = 0;
    m_nFragIndexCapacity = m_nFragIndexCount = 0;
    return Y3DParticleSystem::Release();
}

// Replaces both buffers, which leaves the pointers of existing particles dangling, so it belongs
// before a split. 100 triangles give 800 vertices and 3200 indices, unless the vertex cap is
// lower.
bool Y3DPArray::AllocateFragmentBuffers(int triangles)
{
    delete[] m_pFragVertices;
    delete[] m_pFragIndexData;
    m_pFragVertices = nullptr;
    m_pFragIndexData = nullptr;
    m_nFragVertCount = m_nFragIndexCount = 0;
    // The product is formed in 64 bits so that a huge triangle count cannot overflow before it is
    // capped.
    long long verts = (long long)(triangles < 0 ? 0 : triangles) * 8;
    if (verts > Y3DPARRAY_MAX_VERTS)
        verts = Y3DPARRAY_MAX_VERTS;
    m_nFragVertCapacity = (int)verts;
    // Four indices per vertex are enough for each kind of piece: a triangle piece uses 12 for 4
    // vertices, a quad piece 18 for 5, and a patch of n triangles 12n for 3n + 1.
    m_nFragIndexCapacity = 4 * m_nFragVertCapacity;
    // The extra element keeps the allocation from having length zero.
    m_pFragVertices = new (std::nothrow) Y3DLitVertex[m_nFragVertCapacity + 1];
    m_pFragIndexData = new (std::nothrow) WORD[m_nFragIndexCapacity + 1];
    if (!m_pFragVertices || !m_pFragIndexData) {
        LOG("Y3DPArray::InitObjectFragment Not enough memory");
        m_nFragVertCapacity = m_nFragIndexCapacity = 0;
        return false;
    }
    return true;
}

bool Y3DPArray::InitObjectFragment(Y3DModel* model)
{
    m_pModel = model;
    // The tables are emptied first, so that meshes and textures of an earlier model do not mix
    // with the new ones. They have to be collected before CreateObjectFragment, which is given the
    // texture table.
    m_nMeshes = m_nTextures = 0;
    m_nFragVertCount = 0;
    if (!CollectModelMeshes())
        return false;
    if (!CreateObjectFragment(m_nTextures, m_pTextures)) {
        LOG("Y3DPArray::InitObjectFragment call parent CreateObjectFragment fail!");
        return false;
    }
    return true;
}

// Records a mesh with the index of its texture. Textures are compared by pointer, so meshes with
// the same texture share one slot: textures A, B, A give the indices 0, 1, 0.
bool Y3DPArray::AddMeshInfo(Y3DFrame* frame, Y3DMesh* mesh, Y3DTexture* texture)
{
    if (m_nMeshes >= Y3DPARRAY_MAX_MESHES || m_nTextures >= Y3DPARRAY_MAX_TEXTURES) {
        LOG("Y3DPArray::AddMeshInfo(), Too much mesh or texture");
        return false;
    }
    int index = -1;
    for (int i = 0; i < m_nTextures; i++) {
        if (m_pTextures[i] == texture) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        index = m_nTextures;
        m_pTextures[m_nTextures++] = texture;
    }
    m_Meshes[m_nMeshes++] = {mesh, frame, index};
    return true;
}

bool Y3DPArray::EmitParticles()
{
    if (EmitCountPerTick() <= 0)
        return true;
    // The whole model breaks up in one tick; on other ticks there is nothing to emit.
    if (m_nTick == m_nEmitStart)
        SplitModel();
    return true;
}

bool Y3DPArray::SplitModel()
{
    if (!m_pModel)
        return true;
    // Rewinding the counts makes the new pieces overwrite the buffers from the start, and clearing
    // the smoke count allows one new trail for this split.
    m_nFragVertCount = m_nFragIndexCount = 0;
    m_nSmokeCount = 0;
    SplitRecordedMeshes();
    return true;
}

void Y3DPArray::ClearPatch()
{
    m_nPatchIndexCount = 0;
    m_nPatchTriangles = 0;
    m_fPatchArea = 0.0f;
}

bool Y3DPArray::InPatch(WORD index) const
{
    for (int i = 0; i < m_nPatchIndexCount; i++) {
        if (m_PatchIndices[i] == index)
            return true;
    }
    return false;
}

bool Y3DPArray::SplitMesh(Y3DLitVertex* verts, int vertCount, const WORD* indices,
                          int indexCount, int texIndex)
{
    // A patch stores only vertex indices, so the source array has to stay set until the last patch
    // has been emitted below.
    m_nCurTexIndex = texIndex;
    m_pSplitSource = verts;
    m_nSplitSourceCount = vertCount;
    ClearPatch();
    bool ok = true;
    for (int t = 0; ok && t + 2 < indexCount; t += 3) {
        WORD i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        // A triangle with an index outside the vertex array is left out, and the rest of the mesh
        // goes on.
        if (i0 >= vertCount || i1 >= vertCount || i2 >= vertCount)
            continue;
        const Y3DLitVertex &a = verts[i0], &b = verts[i1], &c = verts[i2];
        Y3DVector3 cross = VecCross(PosOf(b) - PosOf(a), PosOf(c) - PosOf(a));
        // The length of the cross product is twice the area: legs of 2 and 1 give 2, which is
        // below the default 3 and goes to a patch, while legs of 4 and 3 give 12 and are cut.
        float m = VecMagnitude(cross);
        // A triangle with almost no area gets a zero normal instead of a division by nearly zero.
        Y3DVector3 normal = m < 1e-12f ? Y3DVector3(0, 0, 0) : cross * (1.0f / m);
        if (m < m_fSmallPiece && m_nPatchLimit != 0)
            ok = PatchTriangle(i0, i1, i2, normal, m);
        else
            ok = SplitTriangle(a, b, c, normal, m);
    }
    // Emits the patch still being gathered; without this the last small triangles would be lost.
    if (ok)
        ok = EmitPatchFragment();
    m_pSplitSource = nullptr;
    m_nSplitSourceCount = 0;
    return ok;
}

// Adds a small triangle to the current patch, first emitting that patch if it is full or the
// triangle does not touch it along an edge.
bool Y3DPArray::PatchTriangle(WORD i0, WORD i1, WORD i2, const Y3DVector3& normal, float measure)
{
    if (m_nPatchTriangles >= m_nPatchLimit && !EmitPatchFragment())
        return false;
    if (m_nPatchTriangles > 0) {
        bool in0 = InPatch(i0), in1 = InPatch(i1), in2 = InPatch(i2);
        // Two shared indices count as an edge. With a patch of 0, 1, 2, the triangle 2, 1, 3
        // joins, while 2, 5, 6 starts a new patch. Indices are compared, not positions, so doubled
        // vertices do not connect.
        bool sharesEdge = in0 ? (in1 || in2) : (in1 && in2);
        if (!sharesEdge && !EmitPatchFragment())
            return false;
    }
    // The first triangle gives the direction in which the tip of the whole patch is set back.
    if (m_nPatchTriangles == 0)
        m_vPatchNormal = normal;
    if (m_nPatchIndexCount + 3 > Y3DPARRAY_PATCH_INDICES && !EmitPatchFragment())
        return false;
    m_PatchIndices[m_nPatchIndexCount++] = i0;
    m_PatchIndices[m_nPatchIndexCount++] = i1;
    m_PatchIndices[m_nPatchIndexCount++] = i2;
    m_nPatchTriangles++;
    m_fPatchArea += measure;
    return true;
}

// Emits, drops or cuts a triangle by its measure. With the default sizes, one below 3 is dropped
// in about 40 percent of cases, one from 3 to 4.5 is kept whole in about half, and the others are
// cut into a triangle and a quad.
bool Y3DPArray::SplitTriangle(const Y3DLitVertex& a, const Y3DLitVertex& b,
                              const Y3DLitVertex& c, const Y3DVector3& normal, float measure)
{
    // A non-finite piece would be cut for ever.
    if (!std::isfinite(measure))
        return true;
    if (measure < m_fSmallPiece) {
        if (Draw01() < 0.4f)
            return true;
        Y3DLitVertex piece[3] = {a, b, c};
        return EmitOneFragment(piece, 3, normal);
    }
    if (measure < m_fMediumPiece && Draw01() < 0.5f) {
        Y3DLitVertex piece[3] = {a, b, c};
        return EmitOneFragment(piece, 3, normal);
    }
    // The cut runs from a point on ab to one on ac. Because x lies between 0.2 and 0.8 and y is 1
    // - x, the corner triangle takes 16 to 25 percent of the measure: x = 0.5 gives 0.25 and
    // leaves 0.75 for the quad.
    float x = Draw01() * 0.6f + 0.19999999f;
    float y = 1.0f - x;
    Y3DLitVertex p = Between(a, b, x);
    Y3DLitVertex q = Between(a, c, y);
    float share = x * y * measure;
    if (!SplitTriangle(a, p, q, normal, share))
        return false;
    // The corners go round the quad in the same sense as a, b, c, so the winding of the pieces is
    // kept.
    return SplitQuad(p, b, c, q, normal, measure - share);
}

bool Y3DPArray::SplitQuad(const Y3DLitVertex& a, const Y3DLitVertex& b, const Y3DLitVertex& c,
                          const Y3DLitVertex& d, const Y3DVector3& normal, float measure)
{
    // A comparison with NaN is false, so such a quad would pass both size tests below and be cut
    // again.
    if (!std::isfinite(measure))
        return true;
    if (measure < m_fSmallPiece) {
        if (Draw01() < 0.4f)
            return true;
        Y3DLitVertex piece[4] = {a, b, c, d};
        return EmitOneFragment(piece, 4, normal);
    }
    if (measure < m_fMediumPiece && Draw01() < 0.6f) {
        Y3DLitVertex piece[4] = {a, b, c, d};
        return EmitOneFragment(piece, 4, normal);
    }
    // The quad is cut along the diagonal from a to c, and each half is measured from its own
    // corners rather than given a share of the old value.
    float m1 = 0.5f * VecMagnitude(VecCross(PosOf(b) - PosOf(a), PosOf(c) - PosOf(a)));
    float m2 = 0.5f * VecMagnitude(VecCross(PosOf(c) - PosOf(a), PosOf(d) - PosOf(a)));
    return SplitTriangle(a, b, c, normal, m1) && SplitTriangle(a, c, d, normal, m2);
}

// Writes one triangle or quad piece at the end of the used part of the buffers. The counts move on
// only in FinishFragment.
bool Y3DPArray::EmitOneFragment(const Y3DLitVertex* piece, int count, const Y3DVector3& normal)
{
    int verts = count == 3 ? 4 : 5;
    int indices = count == 3 ? 12 : 18;
    if (count != 3 && count != 4)
        return false;
    if (!HasFragmentRoom(verts, indices))
        return false;
    Y3DLitVertex* v = m_pFragVertices + m_nFragVertCount;
    WORD* idx = m_pFragIndexData + m_nFragIndexCount;
    for (int i = 0; i < count; i++)
        v[i] = piece[i];
    Y3DVector3 centre = AddTipAndCentre(v, count, normal, m_fFragmentThickness);
    // The tip is vertex 3 of a triangle piece and vertex 4 of a quad piece. The front comes first,
    // as one or two triangles, and then one side triangle per edge up to the tip.
    static const WORD kTri[12] = {0, 1, 2, 1, 0, 3, 2, 1, 3, 0, 2, 3};
    static const WORD kQuad[18] = {0, 1, 2, 0, 2, 3, 1, 0, 4, 2, 1, 4, 3, 2, 4, 0, 3, 4};
    memcpy(idx, count == 3 ? kTri : kQuad, sizeof(WORD) * indices);
    return FinishFragment(v, verts, idx, indices, centre);
}

bool Y3DPArray::EmitPatchFragment()
{
    if (!m_pSplitSource || m_nPatchTriangles == 0)
        return true;
    // A patch that stayed small as a whole is dropped as often as a single small piece, and has to
    // be cleared so that the next one starts empty.
    if (m_fPatchArea < m_fSmallPiece && Draw01() < 0.4f) {
        ClearPatch();
        return true;
    }
    int n = m_nPatchTriangles;
    // Each triangle keeps three vertices of its own and all share one tip, so two triangles take 7
    // vertices and 24 indices.
    int verts = 3 * n + 1, indices = 12 * n;
    if (!HasFragmentRoom(verts, indices))
        return false;
    Y3DLitVertex* v = m_pFragVertices + m_nFragVertCount;
    WORD* idx = m_pFragIndexData + m_nFragIndexCount;
    for (int k = 0; k < 3 * n; k++)
        v[k] = m_pSplitSource[m_PatchIndices[k]];
    Y3DVector3 centre = AddTipAndCentre(v, 3 * n, m_vPatchNormal, m_fFragmentThickness);
    WORD t = (WORD)(3 * n);
    for (int k = 0; k < n; k++) {
        // For the second triangle of two, b is 3 and the tip t is 6, which gives the front 3, 4, 5
        // and the sides 4, 3, 6 and 5, 4, 6 and 3, 5, 6.
        WORD b = (WORD)(3 * k);
        WORD* q = idx + 12 * k;
        const WORD tri[12] = {b, (WORD)(b + 1), (WORD)(b + 2), (WORD)(b + 1), b, t,
                              (WORD)(b + 2), (WORD)(b + 1), t, b, (WORD)(b + 2), t};
        memcpy(q, tri, sizeof tri);
    }
    bool ok = FinishFragment(v, verts, idx, indices, centre);
    ClearPatch();
    return ok;
}

// Missing buffers count as no room. The check comes before anything is written, so a refused piece
// leaves the buffers as they were.
bool Y3DPArray::HasFragmentRoom(int verts, int indices) const
{
    if (m_pFragVertices && m_nFragVertCount + verts <= m_nFragVertCapacity &&
        m_nFragIndexCount + indices <= m_nFragIndexCapacity)
        return true;
    LOG("Y3DPArray::EmitOneFragment() buffer overflow!");
    return false;
}

bool Y3DPArray::FinishFragment(Y3DLitVertex* v, int verts, WORD* idx, int indices,
                               const Y3DVector3& centre)
{
    // Claims the space just written. The vertices are relative to centre, so the particle's
    // position has to be that same centre for the piece to appear where it was cut.
    m_nFragVertCount += verts;
    m_nFragIndexCount += indices;
    Y3DParticle particle;
    memset(&particle, 0, sizeof particle);
    particle.vPos = centre;
    particle.nVertCount = verts;
    particle.nIndexCount = indices;
    particle.nTexIndex = m_nCurTexIndex;
    particle.pVerts = v;
    particle.pIndices = idx;
    Y3DParticle* p = &particle;
    // The piece flies away from the model centre, turned about x and y by random angles between
    // -30 and 30, so that neighbours do not leave in parallel.
    Y3DVector3 d = VecNormalize(centre - m_vModelCenter);
    float ay = Draw01() * 60.0f - 30.0f;
    float ax = Draw01() * 60.0f - 30.0f;
    Y3DMatrix4 r = Mat4RotationX(ax) * Mat4RotationY(ay);
    p->vDir = VecMulMatrix(d, r);
    p->vVelocity = p->vDir * (Y3DRandVary(m_fSpeed, m_fSpeedVariation) * m_fScale);
    InitParticle(p);
    // The count is reset once per split, so one fragment at most gets a trail, and none does when
    // the name contains "nosmoke_".
    if (Y3DRandStep() % 100 < 100 && m_nSmokeCount == 0 && !strstr(GetName(), "nosmoke_")) {
        m_nSmokeCount++;
        Y3DEngineBase* engine = m_pDevice ? m_pDevice->GetEngine() : nullptr;
        Y3DGFXMan* man = engine ? engine->m_pY3DGFXMan : nullptr;
        Y3DGraphicsFX* smoke = nullptr;
        if (!man ||
            !man->LoadGFXFromFile("SmokeTail.gfx", nullptr, nullptr, false, &smoke,
                                  Y3DVector3(0, 0, 0), Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0),
                                  false))
            return false;
        if (!man->AddGFX(smoke)) {
            // The manager did not take the effect into its list, so it is given back here.
            man->ReleaseGFX(&smoke);
            return false;
        }
        smoke->SetDir(Y3DVector3(0, 1, 0));
        smoke->SetPos(centre);
        smoke->Start(false);
        p->pSmoke = smoke;
    }
    if (!AddParticle(*p) && p->pSmoke) {
        // A trail without its fragment fades out by itself.
        p->pSmoke->Stop(true);
    }
    return true;
}

// Ages the live fragments and moves each smoke trail to the new position of its fragment.
bool Y3DParticleSystem::UpdateObjectFragment()
{
    for (int i = 0; i < m_nLiveCount;) {
        Y3DParticle* p = &m_pParticles[i];
        if (!AgeParticle(p)) {
            // The index does not advance after a removal, so the record that then stands in slot i
            // is handled too.
            RemoveParticle(i);
            continue;
        }
        if (p->pSmoke)
            p->pSmoke->SetPos(p->vPos);
        i++;
    }
    return true;
}
