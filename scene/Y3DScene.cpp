/*
 * Keeps static geometry as loose triangles sorted into groups that share a texture, material and
 * properties, and draws those the camera may see. Triangles arrive from an imported model or a
 * saved scene. A visibility pass then copies the chosen ones into a buffer per group, and it has
 * to run before drawing, which reads only those copies. The choice comes from a BSP tree with
 * visibility bits per cluster, starting at the leaf that holds the eye. Triangle records refer to
 * groups by position in the group array, so that order must not change while records exist.
 */
#include "scene/Y3DScene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/YFile.h"
#include "base/YFileImage.h"
#include "base/YLogFile.h"
#include "platform/win/Input.h"
#include "render/Y3DCamera.h"
#include "render/Y3DDevice.h"
#include "render/Y3DIntersect.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DStream.h"
#include "render/Y3DTexture.h"
#include "render/Y3DTextureMan.h"
#include "render/Y3DViewport.h"
#include "scene/Y3DSceneUtil.h"
#include "scene/Y3DFrame.h"
#include "scene/Y3DMesh.h"

namespace {

// Only A to Z are folded, so the result does not depend on the locale. The end is tested after the
// difference, so a string that is merely the start of the other fails at its terminator.
bool SameText(const char* a, const char* b)
{
    for (;; a++, b++) {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z') ca = (char)(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = (char)(cb - 'A' + 'a');
        if (ca != cb) return false;
        if (!ca) return true;
    }
}

bool SameMaterial(const D3DMATERIAL8& a, const D3DMATERIAL8& b)
{
    // D3DMATERIAL8 is four colours of four floats plus the power, 4 x 4 + 1 = 17 floats without
    // padding, so it can be walked as an array. The match has no tolerance: the smallest
    // difference in a colour makes a separate group.
    const float* fa = (const float*)&a;
    const float* fb = (const float*)&b;
    for (int i = 0; i < 17; i++)
        if (fa[i] != fb[i]) return false;
    return true;
}

bool SameProps(const Y3DMeshProps& a, const Y3DMeshProps& b)
{
    return a.TwoSided == b.TwoSided && a.CanShootThrough == b.CanShootThrough &&
           a.NoMark == b.NoMark && a.CanPickThrough == b.CanPickThrough &&
           a.MaterialType == b.MaterialType && a.Reserved[0] == b.Reserved[0] &&
           a.Reserved[1] == b.Reserved[1];
}

// A short read counts as a failure, so after true the whole buffer is filled.
bool ReadAll(YFile* file, void* buffer, size_t size)
{
    DWORD got = 0;
    return file->Read(buffer, (DWORD)size, &got) && got == size;
}

bool WriteAll(YFile* file, const void* data, size_t size)
{
    DWORD put = 0;
    return file->Write(data, (DWORD)size, &put) && put == size;
}

// Bytes left between the file's position and its end.
long Remaining(YFile* file)
{
    // The position is put back after the trip to the end, so the caller goes on reading where it
    // was. If the position cannot be had the answer is 0, which makes Load refuse any count above
    // zero.
    LONG pos = file->GetPos();
    if (pos < 0 || !file->Seek(0, SEEK_END)) return 0;
    LONG end = file->GetPos();
    file->Seek(pos, SEEK_SET);
    return end > pos ? end - pos : 0;
}

}  // namespace

Y3DScene::Y3DScene()
    : m_pDevice(nullptr), m_pBSPTree(nullptr), m_nCurrentLeaf(-1), m_Reserved{},
      m_nTriangles(0), m_pTriangles(nullptr), m_pTriangleRecords(nullptr), m_nVisibleTotal(0),
      m_nGroups(0), m_pGroups(nullptr)
{
}

// Frees nothing: the arrays sit behind raw pointers, so Release must be called before the scene
// goes away.
Y3DScene::~Y3DScene() = default;

bool Y3DScene::Init(Y3DDevice* device)
{
    m_pDevice = device;
    m_nCurrentLeaf = -1;
    return true;
}

bool Y3DScene::Release()
{
    // Textures are given back while the group array still exists, because their pointers live in
    // it. Pointers and counts are cleared at the end, so a second call finds nothing to free and
    // Load can fill the object again.
    Y3DTextureMan* man = EngineTextureMan(m_pDevice);
    for (int i = 0; i < m_nGroups; i++) {
        Y3DSceneGroup& g = m_pGroups[i];
        free(g.pVisible);
        g.pVisible = nullptr;
        ReleaseGroupBuffer(&g);
        if (man && g.pTexture) man->ReleaseTexture(&g.pTexture);
        if (man && g.pTexture2) man->ReleaseTexture(&g.pTexture2);
    }
    free(m_pGroups);
    free(m_pTriangles);
    free(m_pTriangleRecords);
    m_pGroups = nullptr;
    m_pTriangles = nullptr;
    m_pTriangleRecords = nullptr;
    delete m_pBSPTree;
    m_pBSPTree = nullptr;
    m_nGroups = m_nTriangles = m_nVisibleTotal = 0;
    return true;
}

// The second texture and its matrix take no part in the match: a group keeps those it was created
// with. The returned pointer goes stale when AddTriangles grows the array, since realloc may move
// it.
Y3DSceneGroup* Y3DScene::FindGroup(const char* texture, const D3DMATERIAL8* material,
                                   bool twoSided, const Y3DMeshProps* props)
{
    for (int i = 0; i < m_nGroups; i++) {
        Y3DSceneGroup& g = m_pGroups[i];
        if (SameText(g.Rec.szTexture, texture ? texture : "") &&
            (g.Rec.bTwoSided != 0) == twoSided && SameProps(g.Rec.Props, *props) &&
            SameMaterial(g.Rec.Material, *material))
            return &g;
    }
    return nullptr;
}

// A texture that fails to load is only logged. The result is true on every path, and Render
// accepts a group whose texture pointers are null.
bool Y3DScene::LoadGroupTextures(Y3DSceneGroup* g)
{
    Y3DTextureMan* man = EngineTextureMan(m_pDevice);
    g->pTexture = g->pTexture2 = nullptr;
    if (!man) return true;
    if (g->Rec.szTexture[0] &&
        (!man->LoadTextureFromFile(g->Rec.szTexture, &g->pTexture, 0) || !g->pTexture))
        Y3DErrorLog::Log(g_pY3DLog, "Y3DScene::AddMesh(), Can't load texture [%s]!",
                         g->Rec.szTexture);
    if (g->Rec.szTexture2[0] &&
        (!man->LoadTextureFromFile(g->Rec.szTexture2, &g->pTexture2, Y3DTEXLOAD_KEEPFULLSIZE) ||
         !g->pTexture2))
        Y3DErrorLog::Log(g_pY3DLog, "Y3DScene::AddMesh(), Can't load texture [%s]!",
                         g->Rec.szTexture2);
    return true;
}

bool Y3DScene::AddTriangles(const char* texture, const char* texture2,
                            const D3DMATERIAL8* material, bool twoSided,
                            const Y3DMeshProps* props, const float matTexture2[16],
                            const Y3DVertex* vertices, int n)
{
    if (n < 0) return false;
    Y3DSceneGroup* g = FindGroup(texture, material, twoSided, props);
    if (!g) {
        // The result goes to a temporary first: on failure realloc leaves the old block alone, and
        // the existing groups survive.
        void* grown = realloc(m_pGroups, sizeof(Y3DSceneGroup) * (m_nGroups + 1));
        if (!grown) {
            Y3DErrorLog::Log(g_pY3DLog, "Y3DScene::AddMesh(), Not enough memory!");
            return false;
        }
        m_pGroups = (Y3DSceneGroup*)grown;
        g = &m_pGroups[m_nGroups];
        // realloc does not clear the new tail. Zeroed, the group has no stream, no visible buffer
        // and no triangles, which ReleaseGroupBuffer and the realloc of pVisible below depend on.
        memset(g, 0, sizeof *g);
        snprintf(g->Rec.szTexture, sizeof g->Rec.szTexture, "%s", texture ? texture : "");
        snprintf(g->Rec.szTexture2, sizeof g->Rec.szTexture2, "%s", texture2 ? texture2 : "");
        if (g->Rec.szTexture2[0] && matTexture2)
            memcpy(g->Rec.matTexture2, matTexture2, sizeof g->Rec.matTexture2);
        LoadGroupTextures(g);
        g->Rec.Material = *material;
        g->Rec.bTwoSided = twoSided;
        g->Rec.Props = *props;
        g->Rec.nIndex = m_nGroups;
        // Needs the texture loaded just above. A texture with alpha, or a diffuse alpha below
        // 0.99, puts the whole group in the transparent pass: 0.5 goes there, while 1.0 with a
        // plain texture stays opaque. The pass is chosen once, when the group is created.
        bool alpha = g->pTexture && g->pTexture->m_bHasAlpha;
        g->Rec.nPass = alpha || material->Diffuse.a < 0.99f ? Y3DSCENE_PASS_TRANSPARENT
                                                            : Y3DSCENE_PASS_OPAQUE;
        m_nGroups++;
    }
    // Nothing to add: realloc to size 0 would free the arrays and keep them.
    if (n == 0) return true;
    // The stream and its comparison copy were sized for the old triangle count, so they are
    // dropped and DrawGroup makes them again at the new size. This also clears bNoBuffer, which
    // gives the group another try at a buffer.
    ReleaseGroupBuffer(g);
    void* visible = realloc(g->pVisible, sizeof(Y3DSceneTriangle) * (g->Rec.nTriangles + n));
    if (!visible && g->Rec.nTriangles + n > 0) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DScene::AddMesh(), Not enough memory!");
        return false;
    }
    g->pVisible = (Y3DSceneTriangle*)visible;
    g->Rec.nTriangles += n;
    // Each array that did grow is stored at once, even if the other one fails, because realloc may
    // already have freed the old block.
    void* tris = realloc(m_pTriangles, sizeof(Y3DSceneTriangle) * (m_nTriangles + n));
    if (tris) m_pTriangles = (Y3DSceneTriangle*)tris;
    void* recs = realloc(m_pTriangleRecords, sizeof(Y3DSceneTriangleRecord) * (m_nTriangles + n));
    if (recs) m_pTriangleRecords = (Y3DSceneTriangleRecord*)recs;
    if ((!tris || !recs) && m_nTriangles + n > 0) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DScene::AddMesh(), Not enough memory!");
        return false;
    }
    for (int i = 0; i < n; i++) {
        // A Y3DSceneTriangle is three Y3DVertex in a row: triangle 2 takes vertices 6, 7 and 8.
        // Drawing depends on the same layout, so the struct must not gain other fields.
        memcpy(&m_pTriangles[m_nTriangles + i], vertices + 3 * i, sizeof(Y3DSceneTriangle));
        m_pTriangleRecords[m_nTriangles + i] = {(uint16_t)g->Rec.nIndex, {0, 0}, -1};
    }
    m_nTriangles += n;
    return true;
}

bool Y3DScene::AddMesh(Y3DMesh* mesh)
{
    if (!mesh || !mesh->m_ppVertexSets || !mesh->m_ppVertexSets[0] || !mesh->m_pIndices)
        return false;
    // Lines have no surface to draw or collide with.
    if (mesh->m_bLineList) return true;
    // Indices after the last full triple are dropped: 8 indices give 2 triangles.
    int n = mesh->m_nIndexCount / 3;
    // The indices are resolved into separate vertices before the scene is touched, so an index
    // past the vertex count refuses the mesh without leaving part of it behind. Only the first
    // vertex set is used.
    std::vector<Y3DVertex> vertices((size_t)n * 3);
    for (int i = 0; i < n * 3; i++) {
        int index = mesh->m_pIndices[i];
        if (index >= mesh->m_nVertCount) return false;
        vertices[i] = mesh->m_ppVertexSets[0][index];
    }
    const Y3DMaterial& m = mesh->m_Material;
    D3DMATERIAL8 material;
    material.Diffuse = m.m_Diffuse;
    material.Ambient = m.m_Ambient;
    material.Specular = m.m_Specular;
    material.Emissive = m.m_Emissive;
    material.Power = m.m_fPower;
    const char* texture2 = mesh->m_pDetailTexture || mesh->m_szDetailTexturePath[0]
                                   ? mesh->m_szDetailTexturePath
                                   : "";
    return AddTriangles(mesh->m_szTexturePath, texture2, &material, mesh->m_Material.m_bTwoSided,
                        &mesh->m_Props, (const float*)&mesh->m_matDetail, vertices.data(), n);
}

bool Y3DScene::Import(const char* moxPath)
{
    YFileImage image;
    if (!moxPath || !image.Open(moxPath, YFILE_READ)) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DScene::Import(), Can't find mox file [%s]!",
                         moxPath ? moxPath : "");
        return false;
    }
    Y3DFrame* frame = new (std::nothrow) Y3DFrame;
    if (!frame || !frame->Load(m_pDevice, &image)) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DScene::Import(), Can't load mox file");
        if (frame) {
            frame->Release();
            delete frame;
        }
        image.Close();
        return false;
    }
    // A mesh that cannot be added fails the import instead of leaving a building with holes.
    bool ok = true;
    // The loop stops at the first failure, but meshes added before it stay in the scene.
    // AddTriangles copies the vertices, so the frame can be released right after.
    for (YLinkedListNode* n = frame->m_Meshes.First(); ok && n && n != frame->m_Meshes.End();
         n = n->m_pNext)
        ok = AddMesh((Y3DMesh*)n->m_pData);
    frame->Release();
    delete frame;
    image.Close();
    return ok;
}

bool Y3DScene::UpdateVisibleSets(Y3DViewport* viewport)
{
    // Without a tree the groups keep the visible counts they had. With a tree but no camera the
    // counts drop to zero, and Render skips every group.
    if (!m_pBSPTree || m_nGroups == 0) return true;
    for (int i = 0; i < m_nGroups; i++) m_pGroups[i].Rec.nVisible = 0;
    Y3DCamera* camera = viewport ? viewport->m_pY3DCamera : nullptr;
    if (!camera) return true;
    Y3DVector3 eye;
    camera->GetPosition(&eye);
    bool bypass = false;
    // F10 selects the tree walk and F11 the flat leaf list, and the choice stays after the key is
    // let go. O takes every triangle, only while it is held. Both mode keys reset the cached leaf,
    // because the two modes keep different data behind the same m_nCachedLeaf.
    if (GetAsyncKeyState(VK_F10) & 0x8000) {
        m_pBSPTree->m_nCachedLeaf = -1;
        m_pBSPTree->m_bClusterList = false;
    } else if (GetAsyncKeyState(VK_F11) & 0x8000) {
        m_pBSPTree->m_nCachedLeaf = -1;
        m_pBSPTree->m_bClusterList = true;
    } else if (GetAsyncKeyState('O') & 0x8000) {
        bypass = true;
    }
    int count = 0, leaf = -1;
    const int* faces = nullptr;
    if (!bypass) {
        faces = m_pBSPTree->GetVisibleFaces(eye, camera->m_FrustumPlanes, 4, &count, &leaf);
        m_nCurrentLeaf = leaf;
    }
    // Appends a triangle to its group's visible copy. pVisible has room for nTriangles entries, so
    // the count check prevents a write past its end. The index checks are needed because the
    // tree's face lists are separate data from the triangle array.
    auto add = [&](int t) {
        if (t < 0 || t >= m_nTriangles) return;
        int gi = m_pTriangleRecords[t].nGroup;
        if (gi >= m_nGroups) return;
        Y3DSceneGroup& g = m_pGroups[gi];
        if (g.Rec.nVisible >= g.Rec.nTriangles) return;
        g.pVisible[g.Rec.nVisible++] = m_pTriangles[t];
    };
    // A leaf of -1 means the eye is in no leaf with a cluster, so there are no visibility bits to
    // go by and every triangle is taken. A valid leaf with no faces is a different case: nothing
    // is visible then.
    if (bypass || leaf == -1) {
        for (int t = 0; t < m_nTriangles; t++) add(t);
    } else {
        for (int i = 0; i < count && faces; i++) add(faces[i]);
    }
    m_nVisibleTotal = 0;
    for (int i = 0; i < m_nGroups; i++) m_nVisibleTotal += m_pGroups[i].Rec.nVisible;
    return true;
}

bool Y3DScene::Render(Y3DViewport*, int passMask)
{
    Y3DDevice* dev = m_pDevice;
    if (!dev) return true;
    // Vertices are drawn as stored, so whatever AddTriangles receives must already be in world
    // coordinates.
    Y3DMatrix4 identity = Mat4Identity();
    dev->SetWorldTransform(&identity);
    bool stage1 = g_pY3DRenderOptions && g_pY3DRenderOptions->m_bStaticSceneStage1;
    for (int i = 0; i < m_nGroups; i++) {
        Y3DSceneGroup& g = m_pGroups[i];
        // nPass is tested as bits, so a mask can select more than one pass. Groups with nothing
        // visible stop here, which means DrawGroup gets at least one triangle.
        if (!(g.Rec.nPass & passMask) || g.Rec.nVisible <= 0) continue;
        if (g.pTexture)
            g.pTexture->Bind(0);
        else
            dev->ClearTexture(0);
        bool second = g.pTexture2 && stage1;
        if (second) {
            g.pTexture2->Bind(1);
            // ADDSIGNED adds the two colours and subtracts one half: a texel of 0.5 leaves the
            // base as it is, 0.75 brightens it by 0.25. The stage reuses the first texture
            // coordinates through the group's own matrix, so the vertex needs no second set.
            dev->SetStageColorOp(1, D3DTOP_ADDSIGNED);
            dev->SetStageTexCoordIndex(1, 0);
            dev->SetStageFilter(1, D3DTEXF_LINEAR);
            dev->SetStageTransformFlags(1, D3DTTFF_COUNT2);
            Y3DMatrix4 m;
            memcpy(&m, g.Rec.matTexture2, sizeof m);
            dev->SetTextureMatrix(1, &m);
        }
        dev->ApplyMaterial(&g.Rec.Material, g.Rec.bTwoSided != 0);
        dev->SetCullMode(g.Rec.bTwoSided ? 1 : 3);
        if (IDirect3DDevice8* d3d = dev->GetD3DDevice()) d3d->SetVertexShader(Y3DFVF_VERTEX);
        // False from DrawGroup does not lose the group: the same triangles are sent straight from
        // pVisible.
        if (!DrawGroup(&g))
            dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, g.Rec.nVisible, g.pVisible,
                                 sizeof(Y3DVertex));
        if (g.pTexture) g.pTexture->Unbind(0);
        // Stage settings persist in the device. Without this reset the next group, which may have
        // no second texture, would inherit them.
        if (second) {
            g.pTexture2->Unbind(1);
            dev->SetStageTransformFlags(1, D3DTTFF_DISABLE);
        }
        dev->SetStageColorOp(1, D3DTOP_DISABLE);
    }
    return true;
}

// Puts the group back to the state before its first buffered draw. pVisible is left alone, since
// drawing from memory still needs it.
void Y3DScene::ReleaseGroupBuffer(Y3DSceneGroup* g)
{
    if (g->pStream) {
        g->pStream->Release();
        delete g->pStream;
        g->pStream = nullptr;
    }
    free(g->pDrawn);
    g->pDrawn = nullptr;
    g->nDrawn = 0;
    g->bNoBuffer = false;
}

// A group whose buffer failed is drawn from memory from then on; said once.
void Y3DScene::GiveUpGroupBuffer(Y3DSceneGroup* g, const char* what)
{
    // ReleaseGroupBuffer clears bNoBuffer, so the flag must be set after it. In the other order
    // the group would try, fail and log again at each draw.
    ReleaseGroupBuffer(g);
    g->bNoBuffer = true;
    Y3DErrorLog::Log(g_pY3DLog,
                     "Y3DScene::Render(), Can't %s the vertex buffer of group %d [%s]: drawn "
                     "from memory",
                     what, g->Rec.nIndex, g->Rec.szTexture);
}

// The visible triangles from the group's vertex buffer, uploaded again only when they changed.
// False when there is no buffer to draw from: the caller draws them from memory.
bool Y3DScene::DrawGroup(Y3DSceneGroup* g)
{
    IDirect3DDevice8* d3d = m_pDevice->GetD3DDevice();
    int n = g->Rec.nVisible;
    if (!d3d || n > g->Rec.nTriangles || g->bNoBuffer) return false;
    size_t bytes = sizeof(Y3DSceneTriangle) * (size_t)n;
    if (!g->pStream) {
        g->pStream = new (std::nothrow) Y3DStream;
        // Stream and copy are sized for the whole group rather than the present visible set, so a
        // larger set later fits without a new buffer. The -1 in nDrawn equals no real count and
        // forces the first upload, before pDrawn holds anything.
        g->pDrawn = (Y3DSceneTriangle*)malloc(sizeof(Y3DSceneTriangle) * g->Rec.nTriangles);
        g->nDrawn = -1;
        if (!g->pStream || !g->pDrawn ||
            !g->pStream->Init(m_pDevice, 0, 3 * g->Rec.nTriangles, 0, 0, false, false) ||
            !g->pStream->m_pVertexBuffer) {
            GiveUpGroupBuffer(g, "make");
            return false;
        }
    }
    // While the same triangles come in the same order the upload is saved: 200 unchanged triangles
    // are 600 vertices not sent. The order counts too, and the tree walk can change it when the
    // eye crosses a plane, even if the set stays the same.
    if (g->nDrawn != n || memcmp(g->pDrawn, g->pVisible, bytes) != 0) {
        if (!g->pStream->SetVerts(g->pVisible, 3 * n)) {
            GiveUpGroupBuffer(g, "fill");
            return false;
        }
        // Recorded only after a successful upload, so pDrawn describes what the buffer really
        // holds.
        memcpy(g->pDrawn, g->pVisible, bytes);
        g->nDrawn = n;
    }
    // Bound at every draw because each group has its own buffer, and because DrawPrimitiveUP in
    // Direct3D 8 leaves stream 0 unset.
    g->pStream->Bind();
    // A failed draw keeps the buffer: this call falls back to memory and the next one tries the
    // buffer again.
    if (FAILED(d3d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)n))) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DScene::Render(), DrawPrimitive Fail!");
        return false;
    }
    return true;
}

// Load reads the same order: reserved block, group count, group records, triangle count, all
// triangles, all triangle records. The structs go out as raw bytes, so a change to their layout
// breaks existing files, and text mode is refused because newline translation could alter them.
// The tree is not written.
bool Y3DScene::Save(YFile* file)
{
    if (!file || !(file->m_dwOpenFlags & YFILE_BINARY) || (file->m_dwOpenFlags & YFILE_TEXT))
        return false;
    // A write that fails is reported: a short file would not load again.
    bool ok = WriteAll(file, m_Reserved, sizeof m_Reserved);
    int32_t count = m_nGroups;
    ok = ok && WriteAll(file, &count, 4);
    for (int i = 0; ok && i < m_nGroups; i++)
        ok = WriteAll(file, &m_pGroups[i].Rec, sizeof(Y3DSceneGroupRecord));
    count = m_nTriangles;
    ok = ok && WriteAll(file, &count, 4);
    if (ok && m_nTriangles > 0) {
        ok = WriteAll(file, m_pTriangles, sizeof(Y3DSceneTriangle) * m_nTriangles) &&
             WriteAll(file, m_pTriangleRecords, sizeof(Y3DSceneTriangleRecord) * m_nTriangles);
    }
    if (!ok) Y3DErrorLog::Log(g_pY3DLog, "Y3DScene::Save(), Write file [%s] fail!",
                              file->m_szFullPath);
    return ok;
}

bool Y3DScene::Load(Y3DDevice* device, YFile* file)
{
    if (!Init(device)) return false;
    if (!file || !(file->m_dwOpenFlags & YFILE_BINARY) || (file->m_dwOpenFlags & YFILE_TEXT))
        return false;
    Release();
    int32_t groups = 0;
    // The count is held against the bytes left before it sizes an allocation. Dividing the
    // remainder avoids the overflow that multiplying a huge count could cause: with room for 3
    // records, a count of 4 is refused.
    if (!ReadAll(file, m_Reserved, sizeof m_Reserved) || !ReadAll(file, &groups, 4) ||
        groups < 0 || (long)groups > Remaining(file) / (long)sizeof(Y3DSceneGroupRecord)) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DScene::Load(), Bad group count %d!", (int)groups);
        return false;
    }
    // calloc leaves every pointer null, and m_nGroups rises with each record read, so Release can
    // clean up after a failure halfway through.
    m_pGroups = (Y3DSceneGroup*)calloc(groups > 0 ? groups : 1, sizeof(Y3DSceneGroup));
    if (!m_pGroups) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DScene::Load(), Not enough memory!");
        return false;
    }
    for (int i = 0; i < groups; i++) {
        Y3DSceneGroup& g = m_pGroups[i];
        if (!ReadAll(file, &g.Rec, sizeof g.Rec)) {
            Y3DErrorLog::Log(g_pY3DLog, "Y3DScene::Load(), Bad group %d!", i);
            Release();
            return false;
        }
        m_nGroups = i + 1;
        // A name from the file may lack its terminator, so one is forced. The index is set to the
        // position, because triangle records use it to address this array. The other fields belong
        // to the run that saved them and start at zero.
        g.Rec.szTexture[MAX_PATH - 1] = 0;
        g.Rec.szTexture2[MAX_PATH - 1] = 0;
        g.Rec.nIndex = i;
        g.Rec.nVisible = 0;
        g.Rec.hTexture = g.Rec.hTexture2 = g.Rec.hVisible = 0;
    }
    int32_t triangles = 0;
    // A triangle is stored in two arrays, its vertices and its record, so the count is checked
    // against the sum of both sizes.
    const long perTriangle = sizeof(Y3DSceneTriangle) + sizeof(Y3DSceneTriangleRecord);
    if (!ReadAll(file, &triangles, 4) || triangles < 0 ||
        (long)triangles > Remaining(file) / perTriangle) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DScene::Load(), Bad triangle count %d!", (int)triangles);
        Release();
        return false;
    }
    // Each group's count sizes its visible buffer: it must agree with the triangle records.
    std::vector<int> perGroup(groups, 0);
    // The extra element keeps the size above zero: malloc(0) may return null, which would pass for
    // a lack of memory.
    m_pTriangles = (Y3DSceneTriangle*)malloc(sizeof(Y3DSceneTriangle) * (triangles + 1));
    m_pTriangleRecords =
            (Y3DSceneTriangleRecord*)malloc(sizeof(Y3DSceneTriangleRecord) * (triangles + 1));
    if (!m_pTriangles || !m_pTriangleRecords) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DScene::Load(), Not enough memory!");
        Release();
        return false;
    }
    if (!ReadAll(file, m_pTriangles, sizeof(Y3DSceneTriangle) * triangles) ||
        !ReadAll(file, m_pTriangleRecords, sizeof(Y3DSceneTriangleRecord) * triangles)) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DScene::Load(), Bad triangles!");
        Release();
        return false;
    }
    for (int t = 0; t < triangles; t++) {
        int gi = m_pTriangleRecords[t].nGroup;
        if (gi >= groups) {
            Y3DErrorLog::Log(g_pY3DLog, "Y3DScene::Load(), Bad group index %d of triangle %d!",
                             gi, t);
            Release();
            return false;
        }
        perGroup[gi]++;
        m_pTriangleRecords[t].nWord = -1;
    }
    m_nTriangles = triangles;
    for (int i = 0; i < groups; i++) {
        Y3DSceneGroup& g = m_pGroups[i];
        if (g.Rec.nTriangles != perGroup[i]) {
            Y3DErrorLog::Log(g_pY3DLog, "Y3DScene::Load(), Bad triangle count of group %d!", i);
            Release();
            return false;
        }
        // Unlike AddTriangles, this does not work out nPass again from the loaded texture: the
        // saved value stands.
        LoadGroupTextures(&g);
        g.pVisible = (Y3DSceneTriangle*)malloc(sizeof(Y3DSceneTriangle) *
                                               (g.Rec.nTriangles > 0 ? g.Rec.nTriangles : 1));
        if (!g.pVisible) {
            Y3DErrorLog::Log(g_pY3DLog, "Y3DScene::Load(), Not enough memory!");
            return false;
        }
    }
    return true;
}

// A cached leaf of -1 equals no real leaf, so the first query builds its visibility data.
Y3DBSPTree::Y3DBSPTree()
    : m_nRowBytes(0), m_nCachedLeaf(-1), m_bClusterList(false), m_nFrame(0), m_pPlanes(nullptr),
      m_nPlanes(0)
{
}

// Signed distance, zero or more in front. An axis plane needs one coordinate instead of a dot
// product: Type 4 with Dist -10 and y = 3 gives -3 + 10 = 7, in front.
float Y3DBSPTree::PlaneDistance(const Y3DPlane& p, const Y3DVector3& point) const
{
    // The plane types of ClassifyPlaneNormal: +x, +y, +z, -x, -y, -z.
    switch (p.Type) {
    case 0: return point.x - p.Dist;
    case 1: return point.y - p.Dist;
    case 2: return point.z - p.Dist;
    case 3: return -point.x - p.Dist;
    case 4: return -point.y - p.Dist;
    case 5: return -point.z - p.Dist;
    default: return VecDot(p.Normal, point) - p.Dist;
    }
}

// Descends from node 0 by the side of each plane. A child link of zero or more is a node, and a
// negative one is leaf -1 - link: -1 is leaf 0 and -5 is leaf 4. A tree without nodes therefore
// starts at -1, its first leaf. Returns -1 when no valid leaf is reached.
int Y3DBSPTree::FindLeaf(const Y3DVector3& point, bool* inCluster) const
{
    if (inCluster) *inCluster = false;
    if (m_Leaves.empty()) return -1;
    int node = m_Nodes.empty() ? -1 : 0;
    // A proper descent visits each node at most once, so the guard ends the loop if the links form
    // a cycle. The node is then still zero or more and the search fails below.
    for (size_t guard = 0; node >= 0 && guard <= m_Nodes.size(); guard++) {
        if (node >= (int)m_Nodes.size()) return -1;
        const Y3DBSPNode& n = m_Nodes[node];
        node = PlaneDistance(n.Plane, point) >= 0 ? n.nFront : n.nBack;
    }
    if (node >= 0) return -1;
    int leaf = -1 - node;
    if (leaf >= (int)m_Leaves.size()) return -1;
    if (inCluster) *inCluster = m_Leaves[leaf].nCluster >= 0;
    return leaf;
}

// Each cluster has a row of m_nRowBytes bytes with one bit per target cluster. With 4 bytes a row,
// cluster 2 looking at cluster 13 reads byte 2 x 4 + 1 = 9, bit 5. Clusters below zero or past the
// row count as not visible.
bool Y3DBSPTree::ClusterBit(const Y3DBSPLeaf& from, int cluster) const
{
    if (from.nCluster < 0 || cluster < 0 || cluster >= m_nRowBytes * 8) return false;
    size_t at = (size_t)from.nCluster * m_nRowBytes + cluster / 8;
    return at < m_PVS.size() && (m_PVS[at] >> (cluster & 7) & 1);
}

bool Y3DBSPTree::IsVisible(const Y3DVector3& point, int fromLeaf) const
{
    if (fromLeaf < 0 || fromLeaf >= (int)m_Leaves.size()) return false;
    const Y3DBSPLeaf& from = m_Leaves[fromLeaf];
    if (from.nCluster < 0) return false;
    int leaf = FindLeaf(point, nullptr);
    // A point outside every cluster has no bit to test and counts as visible, whereas a viewer
    // without a cluster sees nothing.
    if (leaf < 0 || m_Leaves[leaf].nCluster < 0) return true;
    return ClusterBit(from, m_Leaves[leaf].nCluster);
}

// One plane with the box wholly behind it is enough to reject. The planes are borrowed from the
// caller of GetVisibleFaces and are meant for that call only.
bool Y3DBSPTree::BoxInPlanes(const Y3DVector3& mins, const Y3DVector3& maxs) const
{
    for (int i = 0; i < m_nPlanes; i++)
        if (BoxOnPlaneSide(&m_pPlanes[i], &mins, &maxs) < 0) return false;
    return true;
}

// A triangle can be listed in several leaves; its mark lets it into the output once. Indices
// beyond m_Marks are skipped, so that array must cover all triangles.
void Y3DBSPTree::Collect(const Y3DBSPLeaf& leaf)
{
    for (int t : leaf.Triangles) {
        if (t < 0 || t >= (int)m_Marks.size() || m_Marks[t]) continue;
        m_Marks[t] = 1;
        m_Output.push_back(t);
    }
}

// Visits only what carries the current frame stamp, so a branch without a visible leaf is cut at
// its top node. Negative numbers are leaves, coded as in FindLeaf.
void Y3DBSPTree::Walk(int node, const Y3DVector3& eye)
{
    if (node < 0) {
        int leaf = -1 - node;
        if (leaf < (int)m_Leaves.size() && m_Leaves[leaf].nFrame == m_nFrame &&
            BoxInPlanes(m_Leaves[leaf].Mins, m_Leaves[leaf].Maxs))
            Collect(m_Leaves[leaf]);
        return;
    }
    if (node >= (int)m_Nodes.size()) return;
    const Y3DBSPNode& n = m_Nodes[node];
    if (n.nFrame != m_nFrame || !n.bHasFaces || !BoxInPlanes(n.Mins, n.Maxs)) return;
    // The eye's side goes first, so triangles come out roughly front to back, and
    // UpdateVisibleSets keeps that order within each group.
    bool front = PlaneDistance(n.Plane, eye) >= 0;
    Walk(front ? n.nFront : n.nBack, eye);
    Walk(front ? n.nBack : n.nFront, eye);
}

// Visibility by cluster is rebuilt only when the eye enters another leaf; the box tests run on
// every call. The result points into m_Output and holds until the next call. Code that switches
// m_bClusterList must also set m_nCachedLeaf to -1, or the new mode would use data built for an
// earlier leaf.
const int* Y3DBSPTree::GetVisibleFaces(const Y3DVector3& eye, const Y3DPlane* planes,
                                       int planeCount, int* outCount, int* outLeaf)
{
    *outCount = 0;
    bool inCluster = false;
    int leaf = FindLeaf(eye, &inCluster);
    if (leaf < 0 || !inCluster) {
        *outLeaf = -1;
        return nullptr;
    }
    *outLeaf = leaf;
    m_pPlanes = planes;
    m_nPlanes = planeCount;
    std::fill(m_Marks.begin(), m_Marks.end(), 0);
    m_Output.clear();
    const Y3DBSPLeaf& from = m_Leaves[leaf];
    if (!m_bClusterList) {
        if (leaf != m_nCachedLeaf) {
            // Raising the number makes all older stamps invalid at once, with no need to clear
            // them.
            m_nFrame++;
            for (size_t i = 0; i < m_Leaves.size(); i++) {
                Y3DBSPLeaf& l = m_Leaves[i];
                if (!ClusterBit(from, l.nCluster)) continue;
                l.nFrame = m_nFrame;
                // Stamps the path up to the root so that Walk can reach the leaf. It stops at a
                // node already stamped, since whoever stamped that one went on to its ancestors.
                for (int p = l.nParent; p >= 0 && p < (int)m_Nodes.size() &&
                                        m_Nodes[p].nFrame != m_nFrame;
                     p = m_Nodes[p].nParent)
                    m_Nodes[p].nFrame = m_nFrame;
            }
            m_nCachedLeaf = leaf;
        }
        Walk(m_Nodes.empty() ? -1 : 0, eye);
    } else {
        if (leaf != m_nCachedLeaf) {
            m_VisibleLeaves.clear();
            for (size_t i = 0; i < m_Leaves.size(); i++) {
                const Y3DBSPLeaf& l = m_Leaves[i];
                if (l.nCluster < 0 || l.Triangles.empty() || !ClusterBit(from, l.nCluster))
                    continue;
                size_t bit = (size_t)l.nCluster / 8;
                // The mask applies in this mode only: a cluster whose bit is clear is dropped, and
                // one past the end of the row is kept. Cluster 10 is byte 1, bit 2. A changed mask
                // takes effect at the next rebuild.
                if (bit < m_MaskRow.size() && !(m_MaskRow[bit] >> (l.nCluster & 7) & 1)) continue;
                m_VisibleLeaves.push_back((int)i);
            }
            m_nCachedLeaf = leaf;
        }
        // Leaves come in index order here, not by distance from the eye.
        for (int i : m_VisibleLeaves)
            if (BoxInPlanes(m_Leaves[i].Mins, m_Leaves[i].Maxs)) Collect(m_Leaves[i]);
    }
    *outCount = (int)m_Output.size();
    return m_Output.empty() ? nullptr : m_Output.data();
}
