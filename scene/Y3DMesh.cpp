/*
 * Loads, saves, animates and draws one indexed mesh of triangles or lines, with one vertex set per
 * animation frame. Load picks the text or binary reader; both check the counts, call Init for the
 * arrays and the stream, fill them, then fetch textures and material and end in FinishLoad.
 * UpdateToFrame uploads another vertex set, and Render shortens the index list by distance if the
 * mesh has a vertex map. Meshes that look alike can be merged by JoinDraw and are then drawn
 * through RenderJoined. In no-render mode the file is still read to its end, but nothing is kept
 * for drawing.
 */
#include "scene/Y3DMesh.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "base/FPSCounter.h"
#include "base/YLogFile.h"
#include "platform/core/Crt.h"
#include "render/Y3DBoundingVolume.h"
#include "render/Y3DCamera.h"
#include "render/Y3DDevice.h"
#include "render/Y3DMeshCollector.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DStream.h"
#include "render/Y3DTexture.h"
#include "render/Y3DTextureMan.h"
#include "render/Y3DViewport.h"
#include "scene/Y3DModelFileUtil.h"

#define LOG(...) Y3DErrorLog::Log(g_pY3DLog, __VA_ARGS__)

using namespace y3dfile;

namespace {

const char kMeshPrefix[] = "MESH: ";
const char kDetailPrefix[] = "DETAILTEXTURE: ";
const char kTexturePrefix[] = "TEXTURE: ";
// Indices are 16 bits wide.
const int kMaxVerts = 65536;

bool NoRenderMode()
{
    return g_Y3DRunMode == Y3D_RUNMODE_NORENDER;
}

// The "%s\\Textures" folder beside the file's folder.
void TextureFolder(YFile* file, char (&out)[MAX_PATH])
{
    // For a file in Data\Model the result is Data\Model\Textures; a file without a folder gets
    // plain Textures. The joined buffer has 16 spare characters, enough for the nine that are
    // appended.
    char folder[MAX_PATH];
    GetFolderOfPath(file->m_szRelativePath, folder, sizeof folder);
    if (folder[0]) {
        char joined[MAX_PATH + 16];
        snprintf(joined, sizeof joined, "%s\\Textures", folder);
        SafeStrCopy(out, joined);
    } else
        SafeStrCopy(out, "Textures");
}

bool JoinPath(char (&out)[MAX_PATH], const char* folder, const char* name)
{
    // snprintf returns the length the whole path would need, so a path that does not fit is
    // reported as false instead of being used cut short.
    int n = snprintf(out, sizeof out, "%s\\%s", folder, name);
    return n >= 0 && n < (int)sizeof out;
}

}  // namespace

Y3DMesh::Y3DMesh()
    : m_pY3DStream(nullptr), m_bNoRender(false), m_bLineList(false), m_ppVertexSets(nullptr),
      m_pIndices(nullptr), m_nFrameCount(0), m_nCurrentFrame(0), m_nVertCount(0),
      m_nIndexCount(0), m_nDrawVertCount(0), m_nDrawIndexCount(0), m_pTexture(nullptr),
      m_pDetailTexture(nullptr), m_matDetail(Mat4Identity()), m_pDevice(nullptr),
      m_pFrameAABBs(nullptr), m_pFrameOBBs(nullptr), m_pCollectorSlot(nullptr),
      m_bVertsUploaded(false), m_bHasLOD(false), m_pVertexMap(nullptr), m_pLODIndices(nullptr),
      m_nLODLimit(0), m_fLODMinDistance(0), m_fLODMaxDistance(1.0f), m_pJoinedStream(nullptr),
      m_nJoinedVertCount(0), m_nJoinedIndexCount(0), m_bJoinedToPrevious(false)
{
    // The detail matrix starts as identity and the paths start empty. SaveText and SaveBinary take
    // an empty detail file name to mean that there is no detail block to write.
    memset(&m_Props, 0, sizeof m_Props);
    m_szTexturePath[0] = m_szDetailTexturePath[0] = 0;
    m_szTextureFile[0] = m_szDetailTextureFile[0] = 0;
}

// Frees nothing: the arrays, streams and textures are raw pointers that only Release gives back,
// so Release has to be called before a mesh is deleted.
Y3DMesh::~Y3DMesh() = default;

bool Y3DMesh::Init(Y3DDevice* device, int frameCount, int vertCount, int indexCount, bool hasLOD,
                   bool lineList)
{
    // No-render mode returns before the counts or the device are stored. The members stay zero and
    // null, which is why the loaders work with their own local counts and test m_bNoRender before
    // they write to an array.
    if (NoRenderMode()) {
        m_bNoRender = true;
        return true;
    }
    if (frameCount < 1 || vertCount < 1 || vertCount > kMaxVerts || indexCount < 0) return false;
    // The counts are stored before the arrays are allocated because Release needs m_nFrameCount to
    // free the vertex sets. After a failure further down, the partly built mesh is left as it is
    // for Release to clean up.
    m_pDevice = device;
    m_nFrameCount = frameCount;
    m_nVertCount = m_nDrawVertCount = vertCount;
    m_nIndexCount = m_nDrawIndexCount = indexCount;
    m_bLineList = lineList;
    m_bHasLOD = hasLOD;
    // Indices must form whole primitives: 12 indices are valid as six lines or four triangles, 10
    // only as five lines.
    if (lineList ? indexCount % 2 != 0 : indexCount % 3 != 0) return false;

    // At least one element is allocated, so a mesh without indices still has an array. The
    // trailing parentheses set every element to zero.
    m_pIndices = new (std::nothrow) WORD[indexCount > 0 ? indexCount : 1]();
    if (!m_pIndices) return false;
    if (hasLOD) {
        m_pVertexMap = new (std::nothrow) WORD[vertCount]();
        m_pLODIndices = new (std::nothrow) WORD[indexCount > 0 ? indexCount : 1]();
        if (!m_pVertexMap || !m_pLODIndices) return false;
        // This is a starting value; both loaders replace it with the limit from the file.
        m_nLODLimit = 3;
    }
    // The pointer table is zeroed, so if a later vertex set cannot be allocated, Release can still
    // run over all frames and deletes null for the missing ones.
    m_ppVertexSets = new (std::nothrow) Y3DVertex*[frameCount]();
    if (!m_ppVertexSets) return false;
    for (int i = 0; i < frameCount; i++) {
        m_ppVertexSets[i] = new (std::nothrow) Y3DVertex[vertCount]();
        if (!m_ppVertexSets[i]) return false;
    }

    m_pY3DStream = new (std::nothrow) Y3DStream;
    if (!m_pY3DStream) {
        LOG("Y3DMesh::Init() Not enough memory!");
        return false;
    }
    if (!m_pY3DStream->Init(device, 0, vertCount, indexCount, 0, true, true)) {
        LOG("Y3DMesh::Init() m_pY3DStream Init Fail!");
        return false;
    }
    if (!m_Material.Init(device)) return false;
    m_nCurrentFrame = 0;
    return true;
}

bool Y3DMesh::CheckIndices() const
{
    // Needed after the binary loader's bulk read. An index equal to m_nVertCount is already one
    // past the last vertex, and LoadText makes the same test line by line.
    for (int i = 0; i < m_nIndexCount; i++)
        if (m_pIndices[i] >= m_nVertCount) return false;
    return true;
}

bool Y3DMesh::CheckVertexMap() const
{
    // Every collapse leads to a lower index, so the walk down to the kept vertices ends.
    if (m_nLODLimit < 1 || m_nLODLimit > m_nVertCount) return false;
    // Entries below the limit are not checked because BuildLODIndices never looks them up: it
    // raises n to the limit and follows the map only from indices at or above n. With a limit of
    // 3, vertex 5 may map to 0 through 4, but not to itself.
    for (int i = m_nLODLimit; i < m_nVertCount; i++)
        if (m_pVertexMap[i] >= i) return false;
    return true;
}

bool Y3DMesh::Load(Y3DDevice* device, YFile* file)
{
    if (!file) return false;
    // A file opened with neither flag is refused. The text flag is tested first.
    if (file->m_dwOpenFlags & YFILE_TEXT) return LoadText(device, file);
    if (file->m_dwOpenFlags & YFILE_BINARY) return LoadBinary(device, file);
    return false;
}

bool Y3DMesh::LoadText(Y3DDevice* device, YFile* file)
{
    char line[2048];
    if (!file->ReadLine(line, sizeof line, nullptr)) return false;
    file->GetStringAfter(line, kMeshPrefix, m_szName);
    if (!ExpectLine(file, "{")) return false;

    // The defaults count when a header line is read but its key does not match: sscanf then leaves
    // the variable alone. A mesh is therefore a one-sided triangle list without LOD unless the
    // file says otherwise, while the zero vertex and frame counts are refused below.
    int vertCount = 0, indexCount = 0, frameCount = 0, hasLOD = 0, triangleList = 1;
    int twoSided = 0, shootThrough = 0, noMark = 0, pickThrough = 0, materialType = 0;
    struct {
        const char* format;
        int* value;
    } header[] = {{"VERTCOUNT: %d", &vertCount},       {"INDEXCOUNT: %d", &indexCount},
                  {"FRAMECOUNT: %d", &frameCount},     {"HASLOD: %d", &hasLOD},
                  {"TRIANGLELIST: %d", &triangleList}, {"2SIDED: %d", &twoSided},
                  {"CANSHOOTTHROUGH: %d", &shootThrough}, {"NOMARK: %d", &noMark},
                  {"CANPICKTHROUGH: %d", &pickThrough}, {"MATERIALTYPE: %d", &materialType}};
    // The lines are read strictly in the order of the table, one per entry, and the keys are not
    // searched for. SaveText writes the same order, so an added or moved entry has to change in
    // both places.
    for (auto& h : header) {
        if (!file->ReadLine(line, sizeof line, nullptr)) return false;
        sscanf(line, h.format, h.value);
    }
    memset(&m_Props, 0, sizeof m_Props);
    m_Props.TwoSided = twoSided != 0;
    m_Props.CanShootThrough = shootThrough != 0;
    m_Props.NoMark = noMark != 0;
    m_Props.CanPickThrough = pickThrough != 0;
    m_Props.MaterialType = materialType;

    // Every index, map and vertex line takes at least two bytes of the file.
    int perIndexLine = triangleList == 0 ? 2 : 3;
    // The counts are tested before Init, so a count the file cannot hold is refused before arrays
    // of that size are allocated. The sum is made in 64 bits because vertices times frames can
    // exceed an int.
    if (vertCount < 1 || vertCount > kMaxVerts || indexCount < 0 || frameCount < 1 ||
        !Fits(file, (int64_t)indexCount / perIndexLine + (int64_t)vertCount * frameCount, 2))
        return false;
    if (!Init(device, frameCount, vertCount, indexCount, hasLOD != 0, triangleList == 0))
        return false;
    // Without rendering there are no arrays to write to, but every line is still read so that the
    // file ends up behind this mesh.
    bool store = !m_bNoRender;

    if (!ExpectLine(file, "INDEX: ") || !ExpectLine(file, "{")) return false;
    for (int i = 0; i < indexCount / perIndexLine; i++) {
        if (!file->ReadLine(line, sizeof line, nullptr)) return false;
        int v[3] = {0, 0, 0};
        if (perIndexLine == 2)
            sscanf(line, "%d, %d", &v[0], &v[1]);
        else
            sscanf(line, "%d, %d, %d", &v[0], &v[1], &v[2]);
        for (int k = 0; k < perIndexLine; k++) {
            // The range is tested on the int, before the cast to WORD could wrap a bad value into
            // a valid one: 65537 would become 1.
            if (v[k] < 0 || v[k] >= vertCount) return false;
            if (store) m_pIndices[i * perIndexLine + k] = (WORD)v[k];
        }
    }
    if (!ExpectLine(file, "}")) return false;

    // The LOD block stands between the indices and the vertices, and exists only if HASLOD was
    // set. Its three values are kept in locals until the whole map has been read.
    if (hasLOD) {
        char value[2048];
        float minDis = 0, maxDis = 1.0f;
        int limit = 3;
        if (!file->ReadLine(line, sizeof line, nullptr)) return false;
        if (file->GetStringAfter(line, "LODMINDIS: ", value)) minDis = (float)atof(value);
        if (!file->ReadLine(line, sizeof line, nullptr)) return false;
        if (file->GetStringAfter(line, "LODMAXDIS: ", value)) maxDis = (float)atof(value);
        if (!file->ReadLine(line, sizeof line, nullptr)) return false;
        sscanf(line, "LODLIMIT: %d", &limit);
        if (!ExpectLine(file, "VERTMAP: ") || !ExpectLine(file, "{")) return false;
        for (int i = 0; i < vertCount; i++) {
            if (!file->ReadLine(line, sizeof line, nullptr)) return false;
            int v = 0;
            sscanf(line, "%d", &v);
            if (v < 0 || v >= vertCount) return false;
            if (store) m_pVertexMap[i] = (WORD)v;
        }
        if (!ExpectLine(file, "}")) return false;
        if (store) {
            m_fLODMinDistance = minDis;
            m_fLODMaxDistance = maxDis;
            m_nLODLimit = limit;
            // The check needs both the limit and the full map, so it can only run here.
            // BuildLODIndices relies on it for its walk to end.
            if (!CheckVertexMap()) return false;
        }
    }

    if (!ExpectLine(file, "VERTEX: ") || !ExpectLine(file, "{")) return false;
    for (int f = 0; f < frameCount; f++) {
        char rest[2048];
        // Frames must be numbered from 0 without gaps, since the number in the file is compared
        // with the loop counter and not used as an index.
        if (!file->ReadLine(line, sizeof line, nullptr) ||
            !file->GetStringAfter(line, "FRAME", rest) || atoi(rest) != f)
            return false;
        if (!ExpectLine(file, "{")) return false;
        for (int i = 0; i < vertCount; i++) {
            if (!file->ReadLine(line, sizeof line, nullptr)) return false;
            if (!store) continue;
            Y3DVertex& v = m_ppVertexSets[f][i];
            // The order is position, normal, then one pair of texture coordinates. Values that
            // cannot be parsed keep the zero from Init.
            sscanf(line, "(%f, %f, %f, %f, %f, %f, %f, %f)", &v.x, &v.y, &v.z, &v.nx, &v.ny,
                   &v.nz, &v.u, &v.v);
        }
        if (!ExpectLine(file, "}")) return false;
    }
    if (!ExpectLine(file, "}")) return false;

    // Vertices go to the stream from frame 0, the current frame after Init. The index upload also
    // sets m_nDrawIndexCount, which Render uses.
    if (store) {
        UpdateVertexBuffer();
        UpdateIndexBuffer(m_pIndices, m_nIndexCount);
    }

    char folder[MAX_PATH];
    TextureFolder(file, folder);
    if (!file->ReadLine(line, sizeof line, nullptr)) return false;
    char name[2048];
    // The detail key has to be tested first, because it contains the plain one: "DETAILTEXTURE: a"
    // also has "TEXTURE: a" in it, and the strstr below would take the detail name for the main
    // texture.
    if (file->GetStringAfter(line, kDetailPrefix, name)) {
        if (strlen(name) >= MAX_PATH) return false;
        SafeStrCopy(m_szDetailTextureFile, name);
        for (int r = 0; r < 4; r++) {
            char row[2048];
            if (!file->ReadLine(row, sizeof row, nullptr)) return false;
            float* m = m_matDetail.m[r];
            sscanf(row, "(%f, %f, %f, %f)", &m[0], &m[1], &m[2], &m[3]);
        }
        // The detail block was optional, so the line with the main texture is only read now;
        // otherwise it is already in the buffer.
        if (!file->ReadLine(line, sizeof line, nullptr)) return false;
    }
    const char* key = strstr(line, kTexturePrefix);
    if (!key) return false;
    if (strlen(key + sizeof kTexturePrefix - 1) >= MAX_PATH) return false;
    SafeStrCopy(m_szTextureFile, key + sizeof kTexturePrefix - 1);
    if (store && !LoadTextures(folder)) return false;

    // The material is loaded in no-render mode too, as its text lies between the texture line and
    // the closing brace that has to be matched next.
    if (!m_Material.Load(device, file)) return false;
    if (!ExpectLine(file, "}")) return false;
    return FinishLoad();
}

bool Y3DMesh::LoadBinary(Y3DDevice* device, YFile* file)
{
    char text[2048];
    if (!file->ReadString(text, sizeof text, nullptr)) return false;
    // A string without the prefix is accepted and gives an empty mesh name.
    const char* name = strncmp(text, kMeshPrefix, sizeof kMeshPrefix - 1) == 0
                               ? text + sizeof kMeshPrefix - 1
                               : "";
    if (strlen(name) >= MAX_PATH) return false;
    SafeStrCopy(m_szName, name);

    int32_t vertCount, indexCount, frameCount;
    BYTE hasLOD, lineList;
    if (!ReadInt(file, &vertCount) || !ReadInt(file, &indexCount) || !ReadInt(file, &frameCount) ||
        !ReadAll(file, &hasLOD, 1) || !ReadAll(file, &lineList, 1))
        return false;
    // A vertex takes 32 bytes, eight floats, and an index two. 100 vertices in 2 frames with 300
    // indices need at least 600 + 6400 = 7000 bytes in the file.
    if (vertCount < 1 || vertCount > kMaxVerts || indexCount < 0 || frameCount < 1 ||
        !Fits(file, (int64_t)indexCount * 2 + (int64_t)vertCount * frameCount * 32, 1))
        return false;
    if (!Init(device, frameCount, vertCount, indexCount, hasLOD != 0, lineList != 0)) return false;

    int32_t propsLength;
    // The block may be shorter than m_Props, in which case the rest stays zero from the memset. A
    // longer one is refused, since it would be read past the end of the struct.
    if (!ReadInt(file, &propsLength) || propsLength < 0 || propsLength > (int)sizeof m_Props)
        return false;
    memset(&m_Props, 0, sizeof m_Props);
    if (!ReadAll(file, &m_Props, (uint64_t)propsLength)) return false;

    if (m_bNoRender) {
        // Adds up what the other branch would read: indices, then for LOD two floats and an int
        // (12 bytes) plus one WORD per vertex, then all vertex sets. A change to the layout has to
        // be made in both branches.
        uint64_t skip = (uint64_t)indexCount * 2;
        if (hasLOD) skip += 12 + (uint64_t)vertCount * 2;
        skip += (uint64_t)frameCount * vertCount * 32;
        if (!Fits(file, (int64_t)skip, 1) || !file->Seek((LONG)skip, 1)) return false;
    } else {
        // The indices arrive as one raw block, so they are checked afterwards. The same goes for
        // the vertex map, whose limit is read before it because CheckVertexMap needs both.
        if (!ReadAll(file, m_pIndices, (uint64_t)indexCount * 2) || !CheckIndices()) return false;
        if (hasLOD) {
            if (!ReadAll(file, &m_fLODMinDistance, 4) || !ReadAll(file, &m_fLODMaxDistance, 4) ||
                !ReadInt(file, &m_nLODLimit) ||
                !ReadAll(file, m_pVertexMap, (uint64_t)vertCount * 2) || !CheckVertexMap())
                return false;
        }
        for (int f = 0; f < frameCount; f++)
            if (!ReadAll(file, m_ppVertexSets[f], (uint64_t)vertCount * sizeof(Y3DVertex)))
                return false;
        UpdateVertexBuffer();
        UpdateIndexBuffer(m_pIndices, m_nIndexCount);
    }

    char folder[MAX_PATH];
    TextureFolder(file, folder);
    if (!file->ReadString(text, sizeof text, nullptr)) return false;
    // As in the text format, the detail texture has to be ruled out before the search for the
    // plain key, which is part of the detail key.
    if (strncmp(text, kDetailPrefix, sizeof kDetailPrefix - 1) == 0) {
        const char* detail = text + sizeof kDetailPrefix - 1;
        if (strlen(detail) >= MAX_PATH) return false;
        SafeStrCopy(m_szDetailTextureFile, detail);
        if (!ReadAll(file, &m_matDetail, sizeof m_matDetail)) return false;
        if (!file->ReadString(text, sizeof text, nullptr)) return false;
    }
    const char* key = strstr(text, kTexturePrefix);
    if (!key || strlen(key + sizeof kTexturePrefix - 1) >= MAX_PATH) return false;
    SafeStrCopy(m_szTextureFile, key + sizeof kTexturePrefix - 1);
    if (!m_bNoRender && !LoadTextures(folder)) return false;
    if (!m_Material.Load(device, file)) return false;
    return FinishLoad();
}

bool Y3DMesh::LoadTextures(const char* folder)
{
    Y3DEngineBase* engine = m_pDevice ? m_pDevice->GetEngine() : nullptr;
    Y3DTextureMan* textures = engine ? engine->m_pY3DTextureMan : nullptr;
    // Without an engine or texture manager the mesh loads all the same and is drawn untextured, as
    // Draw clears stage 0 for a null texture.
    if (!textures) return true;
    if (m_szDetailTextureFile[0]) {
        if (!JoinPath(m_szDetailTexturePath, folder, m_szDetailTextureFile)) return false;
        if (!textures->LoadTextureFromFile(m_szDetailTexturePath, &m_pDetailTexture,
                                           Y3DTEXLOAD_KEEPFULLSIZE))
            return false;
    }
    // If this texture fails after the detail texture was loaded, the detail texture stays in its
    // member until Release returns it to the manager.
    if (!JoinPath(m_szTexturePath, folder, m_szTextureFile)) return false;
    return textures->LoadTextureFromFile(m_szTexturePath, &m_pTexture, 0);
}

bool Y3DMesh::FinishLoad()
{
    if (m_bNoRender) return true;
    Y3DEngineBase* engine = m_pDevice ? m_pDevice->GetEngine() : nullptr;
    if (engine && engine->m_bUseMeshCollector && engine->m_pY3DMeshCollector) {
        // Runs after LoadTextures and the material's Load, because the slot is registered for
        // exactly this pair of texture and material.
        m_pCollectorSlot = engine->m_pY3DMeshCollector->RegisterTexture(m_pTexture, &m_Material);
        if (!m_pCollectorSlot) return false;
    }
    // The results are not tested. If memory runs out the pointers are null, which UpdateLOD
    // answers with full detail and the GetFrame methods with null.
    BuildFrameAABBs();
    BuildFrameOBBs();
    return true;
}

bool Y3DMesh::Save(YFile* file)
{
    // A mesh loaded without rendering kept no data to write, so saving it reports success and
    // leaves the file untouched.
    if (NoRenderMode() || m_bNoRender) return true;
    if (!file) return false;
    return (file->m_dwOpenFlags & YFILE_BINARY) ? SaveBinary(file) : SaveText(file);
}

bool Y3DMesh::SaveText(YFile* file)
{
    // Writes exactly the sequence LoadText expects; the && chain stops at the first failed write.
    // A "\n{" inside a string produces the separate brace line that the loader reads with its own
    // ExpectLine. Floats are written with six decimals, so tiny values are rounded here, unlike in
    // the binary format.
    bool ok = WriteLineF(file, "MESH: %s\n{", m_szName) &&
              WriteLineF(file, "VERTCOUNT: %d", m_nVertCount) &&
              WriteLineF(file, "INDEXCOUNT: %d", m_nIndexCount) &&
              WriteLineF(file, "FRAMECOUNT: %d", m_nFrameCount) &&
              WriteLineF(file, "HASLOD: %d", m_bHasLOD ? 1 : 0) &&
              WriteLineF(file, "TRIANGLELIST: %d", m_bLineList ? 0 : 1) &&
              WriteLineF(file, "2SIDED: %d", m_Props.TwoSided) &&
              WriteLineF(file, "CANSHOOTTHROUGH: %d", m_Props.CanShootThrough) &&
              WriteLineF(file, "NOMARK: %d", m_Props.NoMark) &&
              WriteLineF(file, "CANPICKTHROUGH: %d", m_Props.CanPickThrough) &&
              WriteLineF(file, "MATERIALTYPE: %d", m_Props.MaterialType) &&
              file->WriteLine("INDEX: \n{");
    int per = m_bLineList ? 2 : 3;
    for (int i = 0; ok && i + per <= m_nIndexCount; i += per) {
        const WORD* p = m_pIndices + i;
        ok = per == 2 ? WriteLineF(file, "%d, %d", p[0], p[1])
                      : WriteLineF(file, "%d, %d, %d", p[0], p[1], p[2]);
    }
    ok = ok && file->WriteLine("}");
    if (ok && m_bHasLOD) {
        ok = WriteLineF(file, "LODMINDIS: %f", m_fLODMinDistance) &&
             WriteLineF(file, "LODMAXDIS: %f", m_fLODMaxDistance) &&
             WriteLineF(file, "LODLIMIT: %d", m_nLODLimit) && file->WriteLine("VERTMAP: \n{");
        for (int i = 0; ok && i < m_nVertCount; i++) ok = WriteLineF(file, "%d", m_pVertexMap[i]);
        ok = ok && file->WriteLine("}");
    }
    ok = ok && file->WriteLine("VERTEX: \n{");
    for (int f = 0; ok && f < m_nFrameCount; f++) {
        ok = WriteLineF(file, "FRAME%d\n{", f);
        for (int i = 0; ok && i < m_nVertCount; i++) {
            const Y3DVertex& v = m_ppVertexSets[f][i];
            ok = WriteLineF(file, "(%f, %f, %f, %f, %f, %f, %f, %f)", v.x, v.y, v.z, v.nx, v.ny,
                            v.nz, v.u, v.v);
        }
        ok = ok && file->WriteLine("}");
    }
    ok = ok && file->WriteLine("}");
    if (ok && m_szDetailTextureFile[0]) {
        ok = WriteLineF(file, "DETAILTEXTURE: %s", m_szDetailTextureFile);
        for (int r = 0; ok && r < 4; r++) {
            const float* m = m_matDetail.m[r];
            ok = WriteLineF(file, "(%f, %f, %f, %f)", m[0], m[1], m[2], m[3]);
        }
    }
    return ok && WriteLineF(file, "TEXTURE: %s", m_szTextureFile) && m_Material.Save(file) &&
           file->WriteLine("}");
}

bool Y3DMesh::SaveBinary(YFile* file)
{
    // Follows the order of LoadBinary. There are no braces, so the size written before m_Props and
    // the counts at the front are all the reader has to find the next block.
    char text[2048];
    snprintf(text, sizeof text, "MESH: %s", m_szName);
    BYTE hasLOD = m_bHasLOD, lineList = m_bLineList;
    bool ok = WriteString(file, text) && WriteInt(file, m_nVertCount) &&
              WriteInt(file, m_nIndexCount) && WriteInt(file, m_nFrameCount) &&
              WriteAll(file, &hasLOD, 1) && WriteAll(file, &lineList, 1) &&
              WriteInt(file, (int32_t)sizeof m_Props) && WriteAll(file, &m_Props, sizeof m_Props) &&
              WriteAll(file, m_pIndices, (uint64_t)m_nIndexCount * 2);
    if (ok && m_bHasLOD)
        ok = WriteAll(file, &m_fLODMinDistance, 4) && WriteAll(file, &m_fLODMaxDistance, 4) &&
             WriteInt(file, m_nLODLimit) &&
             WriteAll(file, m_pVertexMap, (uint64_t)m_nVertCount * 2);
    for (int f = 0; ok && f < m_nFrameCount; f++)
        ok = WriteAll(file, m_ppVertexSets[f], (uint64_t)m_nVertCount * sizeof(Y3DVertex));
    if (ok && m_szDetailTextureFile[0]) {
        snprintf(text, sizeof text, "DETAILTEXTURE: %s", m_szDetailTextureFile);
        ok = WriteString(file, text) && WriteAll(file, &m_matDetail, sizeof m_matDetail);
    }
    snprintf(text, sizeof text, "TEXTURE: %s", m_szTextureFile);
    return ok && WriteString(file, text) && m_Material.Save(file);
}

bool Y3DMesh::UpdateToFrame(int frame)
{
    if (m_nFrameCount <= 1) return true;
    // Any frame number is wrapped into the range. With 4 frames, 9 becomes 1, and -1 gives a
    // remainder of -1, which becomes 3.
    int set = frame % m_nFrameCount;
    if (set < 0) set += m_nFrameCount;
    if (set == m_nCurrentFrame && m_bVertsUploaded) return true;
    m_nCurrentFrame = set;
    // The flag is cleared before the upload, so if that fails, the next call for the same frame
    // tries again instead of returning early.
    m_bVertsUploaded = false;
    return UpdateVertexBuffer();
}

bool Y3DMesh::UpdateVertexBuffer()
{
    if (!m_pDevice || m_bNoRender || !m_pY3DStream) return true;
    // A mesh with one frame is uploaded once. An animated mesh is uploaded on every call, and
    // UpdateToFrame does the skipping for it.
    if (m_bVertsUploaded && m_nFrameCount <= 1) return true;
    if (!m_pY3DStream->SetVerts(m_ppVertexSets[m_nCurrentFrame], m_nVertCount)) {
        LOG("Y3DMesh::UpdateVertexBuffer() SetVerts into Y3DStream Fail");
        return false;
    }
    m_bVertsUploaded = true;
    return true;
}

bool Y3DMesh::UpdateIndexBuffer(const WORD* indices, int count)
{
    if (!m_pDevice || m_bNoRender || !m_pY3DStream) return true;
    if (!m_pY3DStream->SetIndices(indices, count)) {
        LOG("Y3DMesh::UpdateIndexBuffer() SetIndices into Y3DStream Fail");
        return false;
    }
    // Changed only after the indices are in the stream, so the count always matches what would be
    // drawn.
    m_nDrawIndexCount = count;
    return true;
}

bool Y3DMesh::Render(Y3DViewport* viewport)
{
    if (!m_pDevice || m_bNoRender || !m_pY3DStream) return true;
    // The LOD update measures distance with the device's world matrix, so that has to be set for
    // this mesh before Render is called.
    if (m_bHasLOD && !UpdateLOD(viewport)) return false;
    return Draw(m_pY3DStream, m_nDrawVertCount, m_nDrawIndexCount);
}

bool Y3DMesh::RenderJoined(Y3DViewport* viewport)
{
    // The vertices of this mesh are in the joined stream of another one, and drawing them here
    // would show them twice. Plain Render ignores joining and draws the mesh by itself.
    if (m_bJoinedToPrevious) return true;
    if (!m_pJoinedStream) return Render(viewport);
    return Draw(m_pJoinedStream, m_nJoinedVertCount, m_nJoinedIndexCount);
}

bool Y3DMesh::CanJoin(const Y3DMesh& next) const
{
    // Only meshes whose drawn data never changes qualify: no LOD, a single frame and the full
    // index list in the stream. The joined copy would not follow an animation or a shorter index
    // list.
    auto drawable = [](const Y3DMesh& m) {
        return m.m_pDevice && !m.m_bNoRender && m.m_pY3DStream && !m.m_bHasLOD &&
               m.m_nFrameCount == 1 && m.m_nIndexCount > 0 &&
               m.m_nDrawIndexCount == m.m_nIndexCount;
    };
    auto sameColour = [](const Y3DColorValue& a, const Y3DColorValue& b) {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    };
    // Everything Draw sets up has to be equal, because the joined mesh is drawn with the first
    // one's textures and material. The detail matrix matters only if there is a detail texture.
    const Y3DMaterial& a = m_Material;
    const Y3DMaterial& b = next.m_Material;
    return drawable(*this) && drawable(next) && m_pDevice == next.m_pDevice &&
           m_bLineList == next.m_bLineList && m_pTexture == next.m_pTexture &&
           m_pDetailTexture == next.m_pDetailTexture &&
           (!m_pDetailTexture ||
            memcmp(&m_matDetail, &next.m_matDetail, sizeof m_matDetail) == 0) &&
           sameColour(a.m_Diffuse, b.m_Diffuse) && sameColour(a.m_Ambient, b.m_Ambient) &&
           sameColour(a.m_Specular, b.m_Specular) && sameColour(a.m_Emissive, b.m_Emissive) &&
           a.m_fPower == b.m_fPower && a.m_bTwoSided == b.m_bTwoSided;
}

bool Y3DMesh::JoinDraw(Y3DMesh* const* parts, int count)
{
    // A mesh takes part in one join at most, either as the one that draws or as a part. All tests
    // come before any change, so a refusal leaves every mesh drawing itself.
    if (m_pJoinedStream || m_bJoinedToPrevious || count < 1) return false;
    int verts = m_nVertCount, indices = m_nIndexCount;
    for (int i = 0; i < count; i++) {
        if (!CanJoin(*parts[i]) || parts[i]->m_pJoinedStream || parts[i]->m_bJoinedToPrevious)
            return false;
        verts += parts[i]->m_nVertCount;
        indices += parts[i]->m_nIndexCount;
    }
    // The joined indices are still 16 bits wide, so the vertices of all parts together have to
    // stay within the limit of a single mesh.
    if (verts > kMaxVerts) return false;
    std::vector<Y3DVertex> joinedVerts;
    std::vector<WORD> joinedIndices;
    joinedVerts.reserve((size_t)verts);
    joinedIndices.reserve((size_t)indices);
    // Index -1 stands for this mesh, whose vertices come first and keep their numbers. Each later
    // part is shifted by the vertices before it: after a mesh of 4 vertices, index 2 of the next
    // part becomes 6.
    for (int i = -1; i < count; i++) {
        const Y3DMesh* m = i < 0 ? this : parts[i];
        WORD base = (WORD)joinedVerts.size();
        joinedVerts.insert(joinedVerts.end(), m->m_ppVertexSets[0],
                           m->m_ppVertexSets[0] + m->m_nVertCount);
        for (int k = 0; k < m->m_nIndexCount; k++)
            joinedIndices.push_back((WORD)(m->m_pIndices[k] + base));
    }
    Y3DStream* stream = new (std::nothrow) Y3DStream;
    if (!stream || !stream->Init(m_pDevice, 0, verts, indices, 0, false, false) ||
        !stream->SetVerts(joinedVerts.data(), verts) ||
        !stream->SetIndices(joinedIndices.data(), indices)) {
        LOG("Y3DMesh::JoinDraw() m_pJoinedStream Init Fail!");
        if (stream) {
            stream->Release();
            delete stream;
        }
        return false;
    }
    m_pJoinedStream = stream;
    m_nJoinedVertCount = verts;
    m_nJoinedIndexCount = indices;
    // The parts are marked only once the joined stream is complete. Marking them earlier would
    // make them vanish from RenderJoined if the stream failed.
    for (int i = 0; i < count; i++) parts[i]->m_bJoinedToPrevious = true;
    return true;
}

bool Y3DMesh::Draw(Y3DStream* stream, int vertCount, int indexCount)
{
    // Expects a device, which Render tests for itself and CanJoin guarantees for a joined stream.
    stream->Bind();
    if (m_pTexture)
        m_pTexture->Bind(0);
    else
        m_pDevice->ClearTexture(0);
    bool detail = m_pDetailTexture && g_pY3DRenderOptions && g_pY3DRenderOptions->m_bMeshDetail;
    if (detail) {
        m_pDetailTexture->Bind(1);
        // ADDSIGNED adds the two colours and subtracts 0.5, so a detail value of 0.5 changes
        // nothing, while 0.6 with 0.7 gives 0.8. Stage 1 uses coordinate set 0, the only one in a
        // vertex, and the detail matrix transforms it.
        m_pDevice->SetStageColorOp(1, D3DTOP_ADDSIGNED);
        m_pDevice->SetStageTexCoordIndex(1, 0);
        m_pDevice->SetStageFilter(1, D3DTEXF_LINEAR);
        m_pDevice->SetStageTransformFlags(1, D3DTTFF_COUNT2);
        m_pDevice->SetTextureMatrix(1, &m_matDetail);
    }
    m_Material.Bind();
    // The device wants primitives, not indices: 12 indices make six lines or four triangles.
    bool ok = m_bLineList ? m_pDevice->DrawIndexedPrimitive(D3DPT_LINELIST, 0, vertCount, 0,
                                                            indexCount / 2)
                          : m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertCount, 0,
                                                            indexCount / 3);
    if (!ok) LOG("Y3DMesh::Render() Draw Indexed Primitive Fail!");
    if (m_pTexture) m_pTexture->Unbind(0);
    if (detail) {
        m_pDetailTexture->Unbind(1);
        // Stage 1 is switched off again, so that the detail pass does not carry over to whatever
        // is drawn next.
        m_pDevice->SetStageColorOp(1, D3DTOP_DISABLE);
    }
    return ok;
}

bool Y3DMesh::UpdateLOD(Y3DViewport* viewport)
{
    Y3DEngineBase* engine = m_pDevice->GetEngine();
    uint64_t start = GetCPUCycleCount();
    Y3DCamera* camera = viewport ? viewport->m_pY3DCamera : nullptr;
    // Full detail is the fallback when there is no viewport, camera or bounding box to measure
    // with.
    int n = m_nVertCount;
    if (camera && m_pFrameAABBs) {
        Y3DVector3 eye = camera->m_vPosition;
        Y3DVector3 centre =
                VecMulMatrix(m_pFrameAABBs[m_nCurrentFrame].Center, m_pDevice->m_matWorld);
        // The distance is scaled by the field of view, so a wider view counts as farther away and
        // gives a coarser mesh.
        float d = VecMagnitude(eye - centre) * camera->m_fFov * 0.8185111f;
        float m;
        if (d < m_fLODMinDistance)
            m = 1;
        else if (d > m_fLODMaxDistance)
            m = 0;
        else
            m = 1 - (d - m_fLODMinDistance) / (m_fLODMaxDistance - m_fLODMinDistance);
        // Maps m from 0 to 1 onto the limit up to all vertices. With distances 10 and 30, d = 20
        // gives m = 0.5; for 103 vertices and a limit of 3 that is 50 + 3 = 53.
        n = (int)(m * (float)(m_nVertCount - m_nLODLimit)) + m_nLODLimit;
    }
    int count = BuildLODIndices(m_pLODIndices, n);
    // Repeats the lower bound that BuildLODIndices applied to its own copy of n, so the vertex
    // count given to Draw covers every index that was written.
    if (n < m_nLODLimit) n = m_nLODLimit;
    if (n > m_nVertCount) n = m_nVertCount;
    bool ok = UpdateIndexBuffer(m_pLODIndices, count);
    if (ok) m_nDrawVertCount = n;
    if (engine) engine->AddProfileCycles(Y3DPROFILE_MESHUPDATELOD, GetCPUCycleCount() - start);
    return ok;
}

int Y3DMesh::BuildLODIndices(WORD* out, int n) const
{
    // Fills out, which needs room for m_nIndexCount entries, and returns how many were written.
    // Each index at or above n is replaced through the vertex map until it falls below n. With n =
    // 4, map[7] = 5 and map[5] = 2, vertex 7 becomes 2.
    if (n < m_nLODLimit) n = m_nLODLimit;
    if (n < 1) n = 1;
    // Triangles, or the pairs of a line list; the first one that collapses ends the list.
    const int k = m_bLineList ? 2 : 3;
    int written = 0;
    for (int t = 0; t + k <= m_nIndexCount; t += k) {
        WORD v[3];
        for (int j = 0; j < k; j++) {
            int i = m_pIndices[t + j];
            while (i >= n) i = m_pVertexMap[i];
            v[j] = (WORD)i;
        }
        // Triangle (1, 2, 7) would turn into (1, 2, 2) here and end the list. The index order in
        // the file therefore matters: what collapses first has to stand last, or primitives behind
        // it are lost too. The third corner is compared only for triangles, as v[2] is not set for
        // lines.
        if (v[0] == v[1] || (k == 3 && (v[1] == v[2] || v[0] == v[2]))) break;
        for (int j = 0; j < k; j++) out[written++] = v[j];
    }
    return written;
}

bool Y3DMesh::BuildFrameAABBs()
{
    if (m_bNoRender) return true;
    // The old boxes go first, so the method can be called again after the vertices change. Boxes
    // are in the mesh's own space, one per frame; UpdateLOD moves the centre into the world
    // itself.
    delete[] m_pFrameAABBs;
    m_pFrameAABBs = new (std::nothrow) Y3DAABB[m_nFrameCount];
    if (!m_pFrameAABBs) return false;
    for (int f = 0; f < m_nFrameCount; f++)
        BuildAABB(&m_pFrameAABBs[f], m_ppVertexSets[f], m_nVertCount);
    return true;
}

bool Y3DMesh::BuildFrameOBBs()
{
    if (m_bNoRender) return true;
    delete[] m_pFrameOBBs;
    m_pFrameOBBs = new (std::nothrow) Y3DOBB[m_nFrameCount];
    if (!m_pFrameOBBs) return false;
    for (int f = 0; f < m_nFrameCount; f++)
        BuildOBB(&m_pFrameOBBs[f], m_ppVertexSets[f], m_nVertCount);
    return true;
}

bool Y3DMesh::HasAlpha() const
{
    // Looks at the main texture only; the detail texture and the material's own alpha do not
    // count.
    return m_pTexture && m_pTexture->m_bHasAlpha;
}

const Y3DOBB* Y3DMesh::GetFrameOBB(int frame) const
{
    if (!m_pFrameOBBs || m_nFrameCount < 1) return nullptr;
    // Wraps like UpdateToFrame, so the box belongs to the vertex set that the same frame number
    // would show. The result points into the mesh's array and is invalid after Release or a
    // rebuild.
    frame %= m_nFrameCount;
    return &m_pFrameOBBs[frame < 0 ? frame + m_nFrameCount : frame];
}

const Y3DAABB* Y3DMesh::GetFrameAABB(int frame) const
{
    if (!m_pFrameAABBs || m_nFrameCount < 1) return nullptr;
    frame %= m_nFrameCount;
    return &m_pFrameAABBs[frame < 0 ? frame + m_nFrameCount : frame];
}

bool Y3DMesh::Release()
{
    // Init stopped before allocating anything in this mode, so there are no arrays, streams or
    // textures to give back.
    if (m_bNoRender) return true;
    delete[] m_pFrameAABBs;
    delete[] m_pFrameOBBs;
    m_pFrameAABBs = nullptr;
    m_pFrameOBBs = nullptr;
    // The joined stream belongs to the mesh on which JoinDraw was called; in its parts the pointer
    // is null and is skipped.
    for (Y3DStream** stream : {&m_pY3DStream, &m_pJoinedStream})
        if (*stream) {
            (*stream)->Release();
            delete *stream;
            *stream = nullptr;
        }
    m_nJoinedVertCount = m_nJoinedIndexCount = 0;
    m_bJoinedToPrevious = false;
    delete[] m_pVertexMap;
    delete[] m_pLODIndices;
    delete[] m_pIndices;
    m_pVertexMap = m_pLODIndices = m_pIndices = nullptr;
    if (m_ppVertexSets) {
        // Uses m_nFrameCount, so the counts may only be zeroed after this loop.
        for (int f = 0; f < m_nFrameCount; f++) delete[] m_ppVertexSets[f];
        delete[] m_ppVertexSets;
        m_ppVertexSets = nullptr;
    }
    Y3DEngineBase* engine = m_pDevice ? m_pDevice->GetEngine() : nullptr;
    // Textures come from the manager and go back through it instead of being deleted. Without a
    // manager the pointers are just dropped.
    if (engine && engine->m_pY3DTextureMan) {
        if (m_pTexture) engine->m_pY3DTextureMan->ReleaseTexture(&m_pTexture);
        if (m_pDetailTexture) engine->m_pY3DTextureMan->ReleaseTexture(&m_pDetailTexture);
    }
    m_pTexture = m_pDetailTexture = nullptr;
    // With null pointers and zero counts a second Release finds nothing left to free, and Render
    // returns true without drawing because the stream is gone.
    m_nFrameCount = m_nVertCount = m_nIndexCount = 0;
    m_nDrawVertCount = m_nDrawIndexCount = 0;
    return true;
}
