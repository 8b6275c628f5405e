/*
 * Animates and draws a textured billboard: a flat quad, a crossed pair, a quad that turns about
 * its axis towards the camera, or a mark cut onto walls or terrain. Init or Load sets the
 * placement and keys, Create makes the texture reference and buffers, Start begins playback, and
 * Release gives the resources back. TickAnimation turns the keys into a current size, angle,
 * colour and texture cell, which Render makes into world-space vertices. These go to the shared
 * vertex collector when it is in use, otherwise straight to the device. Marks take their geometry
 * from SplitMark, which has to run before they show.
 */
#include "scene/Y3DBillBoard.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/YLogFile.h"
#include "platform/core/Crt.h"
#include "render/Y3DCamera.h"
#include "render/Y3DDevice.h"
#include "render/Y3DEngineBase.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DStream.h"
#include "render/Y3DTexture.h"
#include "render/Y3DTextureMan.h"
#include "render/Y3DViewport.h"
#include "scene/Y3DESP.h"
#include "scene/Y3DGfxText.h"
#include "scene/Y3DScene.h"
#include "scene/Y3DTerrain.h"

#define LOG(...) Y3DErrorLog::Log(g_pY3DLog, __VA_ARGS__)

namespace {

// Index lists for three separate quads of four vertices. The corners are ordered top left, top
// right, bottom left, bottom right, so 0 1 2 and 2 1 3 make one quad, and the next one starts at
// 4.
const WORD kQuadIndices[18] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11};

Y3DVector3 TransformDir(const Y3DVector3& v, const Y3DMatrix4& m)
{
    // Subtracting the transformed origin removes the translation and leaves rotation and scale.
    // With a shift of (5, 0, 0), the direction (1, 0, 0) becomes (6, 0, 0) minus (5, 0, 0), which
    // is itself again.
    return VecMulMatrix(v, m) - VecMulMatrix(Y3DVector3(0, 0, 0), m);
}

// Blends one 8-bit channel, picked by its shift, for t from 0 to 1. The fraction is cut off:
// halfway from 0 to 255 gives 127.
BYTE Lerp(Y3DPackedColor a, Y3DPackedColor b, int shift, float t)
{
    float ca = (float)((a >> shift) & 255), cb = (float)((b >> shift) & 255);
    return (BYTE)(int)((1.0f - t) * ca + t * cb);
}

} // namespace

// The object starts as finished, so ticking and rendering do nothing until Start has been called.
Y3DBillBoard::Y3DBillBoard()
    : m_pMarkVerts(nullptr), m_pMarkIndices(nullptr), m_nMarkVerts(0), m_nMarkIndices(0),
      m_pDevice(nullptr), m_pTexture(nullptr), m_pStream(nullptr), m_nTextureRow(1),
      m_nTextureCol(1), m_nCurRow(0), m_nCurCol(0), m_nTextureInterval(1),
      m_nSrcBlend(D3DBLEND_SRCALPHA), m_nDestBlend(D3DBLEND_INVSRCALPHA), m_nTick(0),
      m_fScaleX(1.0f), m_fScaleY(1.0f), m_fScaleZ(1.0f), m_fLength(0.0f), m_fCurSizeX(0.0f),
      m_fCurSizeY(0.0f), m_fCurSizeZ(0.0f), m_fCurAngle(0.0f), m_CurColor(0), m_nKeyNumber(0),
      m_nCurKey(0), m_nRepeatNumber(0), m_nRepeatCount(0), m_nType(0), m_bFinished(true),
      m_hSlot(nullptr)
{
    m_nKindID = Y3DBILLBOARD_KIND;
    m_szTextureName[0] = 0;
    memset(m_Keys, 0, sizeof m_Keys);
    m_vPos = Y3DVector3(0, 0, 0);
    m_vDir = Y3DVector3(0, 0, 1);
    m_vUp = Y3DVector3(0, 1, 0);
    m_vRight = Y3DVector3(0, 0, 0);
    m_matLocal = m_matAbsolute = m_matParent = Mat4Identity();
}

// Nothing is freed here. The mark buffers, the stream and the texture reference are given back by
// Release, which has to run first.
Y3DBillBoard::~Y3DBillBoard() = default;

// Has to run after a change to the position, direction or up vector, because the right vector and
// both matrices are derived from them. For direction (0, 0, 1) and up (0, 1, 0) the cross product
// gives (-1, 0, 0), which is why BuildVertices negates it.
void Y3DBillBoard::UpdateMatrices()
{
    m_vRight = VecNormalize(VecCross(m_vDir, m_vUp));
    m_matLocal = Mat4FromAxes(m_vDir, m_vUp, m_vPos);
    m_matAbsolute = m_matLocal * m_matParent;
}

bool Y3DBillBoard::Init(Y3DDevice* device)
{
    // Without rendering, the device pointer stays null. Create, Start, TickAnimation and Render
    // test it and return true, so callers need no special case.
    if (g_Y3DRunMode == Y3D_RUNMODE_NORENDER)
        return true;
    m_pDevice = device;
    m_bFinished = true;
    m_nKeyNumber = 1;
    // One opaque white key means that a billboard which loads nothing further still has something
    // to show.
    m_Keys[0] = {0.5f, 0.5f, 4.0f, 0.0f, 0xFFFFFFFF, 0};
    m_nTextureRow = m_nTextureCol = 1;
    m_nSrcBlend = D3DBLEND_SRCALPHA;
    m_nDestBlend = D3DBLEND_INVSRCALPHA;
    m_vPos = Y3DVector3(0, 0, 0);
    m_vDir = Y3DVector3(0, 0, 1);
    m_vUp = Y3DVector3(0, 1, 0);
    m_szTextureName[0] = 0;
    m_nRepeatNumber = 0;
    m_nType = 0;
    m_nTick = 0;
    m_matParent = Mat4Identity();
    UpdateMatrices();
    return true;
}

bool Y3DBillBoard::Load(Y3DDevice* device, YFile* file)
{
    if (g_Y3DRunMode == Y3D_RUNMODE_NORENDER)
        return true;
    if (!Init(device))
        return false;
    // Nothing is read from a binary file. The billboard keeps the defaults set by Init and the
    // load counts as successful.
    if (Y3DGfxIsBinary(file))
        return true;
    // The text format has a fixed line order, the one in which Save writes it, so a field added
    // here must be added there at the same place.
    Y3DGfxScan(file, 3, "Pos: (%f, %f, %f)", &m_vPos.x, &m_vPos.y, &m_vPos.z);
    Y3DGfxScan(file, 3, "Dir: (%f, %f, %f)", &m_vDir.x, &m_vDir.y, &m_vDir.z);
    Y3DGfxScan(file, 3, "Up: (%f, %f, %f)", &m_vUp.x, &m_vUp.y, &m_vUp.z);
    Y3DGfxLine line;
    Y3DGfxReadLine(file, &line);
    file->GetStringAfter(line.m_szText, "TextureMap: ", m_szTextureName);
    Y3DGfxReadLine(file, &line);
    // The two blend lines are optional. The line has already been read to find out, so if it is
    // not SrcBlend it is kept and parsed below as TextureRow.
    if (strncmp(line.m_szText, "SrcBlend: ", 10) == 0) {
        sscanf(line.m_szText, "SrcBlend: %d", &m_nSrcBlend);
        Y3DGfxScan(file, 1, "DestBlend: %d", &m_nDestBlend);
        Y3DGfxReadLine(file, &line);
    }
    sscanf(line.m_szText, "TextureRow: %d", &m_nTextureRow);
    Y3DGfxScan(file, 1, "TextureCol: %d", &m_nTextureCol);
    Y3DGfxScan(file, 1, "TextureInterval: %d", &m_nTextureInterval);
    // The row and column counts divide the texture coordinates and the interval is used as a
    // modulus, so values below 1 are raised to 1 to avoid dividing by zero.
    if (m_nTextureRow < 1)
        m_nTextureRow = 1;
    if (m_nTextureCol < 1)
        m_nTextureCol = 1;
    if (m_nTextureInterval < 1)
        m_nTextureInterval = 1;
    Y3DGfxScan(file, 1, "Type: %d", &m_nType);
    int keys = 0;
    Y3DGfxScan(file, 1, "KeyNumber: %d", &keys);
    // Counts the keys really stored. If the file announces 3 but ends after 2, playback uses 2.
    // Surplus lines still have to be consumed, or the RepeatNumber line would not be next.
    int kept = 0;
    for (int i = 0; i < keys; i++) {
        if (!Y3DGfxReadLine(file, &line))
            break;
        // Keys beyond the table are read and dropped.
        if (i >= Y3DBILLBOARD_MAX_KEYS)
            continue;
        Y3DBillBoardKey& k = m_Keys[i];
        int index = 0;
        // The %x conversion needs an unsigned int, so the colour passes through a local, preset so
        // that a short line keeps the old value. The index in the line is parsed but not used: the
        // order of the lines decides.
        unsigned int color = k.Color;
        sscanf(line.m_szText, "Key: (%d, %d, %f, %f, %f, %f, %x)", &index, &k.nFrame, &k.fSizeX,
               &k.fSizeY, &k.fSizeZ, &k.fAngle, &color);
        k.Color = color;
        // Depth matters to the crossed type alone. Zeroing it for the others keeps an unused value
        // from raising the size that IsCulled tests.
        if (m_nType != Y3DBILLBOARD_CROSS)
            k.fSizeZ = 0.0f;
        kept = i + 1;
    }
    m_nKeyNumber = keys <= 0 ? 0 : kept;
    Y3DGfxScan(file, 1, "RepeatNumber: %d", &m_nRepeatNumber);
    // Init built the matrices from default vectors, so they are rebuilt from the loaded ones.
    UpdateMatrices();
    return true;
}

bool Y3DBillBoard::Save(YFile* file)
{
    // A null or binary file is skipped and reported as success, matching Load, which reads nothing
    // from a binary file.
    if (!file || Y3DGfxIsBinary(file))
        return true;
    Y3DGfxWrite(file, "Pos: (%f, %f, %f)", m_vPos.x, m_vPos.y, m_vPos.z);
    Y3DGfxWrite(file, "Dir: (%f, %f, %f)", m_vDir.x, m_vDir.y, m_vDir.z);
    Y3DGfxWrite(file, "Up: (%f, %f, %f)", m_vUp.x, m_vUp.y, m_vUp.z);
    Y3DGfxWrite(file, "TextureMap: %s", m_szTextureName);
    Y3DGfxWrite(file, "SrcBlend: %d", m_nSrcBlend);
    Y3DGfxWrite(file, "DestBlend: %d", m_nDestBlend);
    Y3DGfxWrite(file, "TextureRow: %d", m_nTextureRow);
    Y3DGfxWrite(file, "TextureCol: %d", m_nTextureCol);
    Y3DGfxWrite(file, "TextureInterval: %d", m_nTextureInterval);
    Y3DGfxWrite(file, "Type: %d", m_nType);
    Y3DGfxWrite(file, "KeyNumber: %d", m_nKeyNumber);
    for (int i = 0; i < m_nKeyNumber; i++) {
        const Y3DBillBoardKey& k = m_Keys[i];
        // The colour is written in hexadecimal because Load reads it back with %x.
        Y3DGfxWrite(file, "Key: (%d, %d, %f, %f, %f, %f, %x)", i, k.nFrame, k.fSizeX, k.fSizeY,
                    k.fSizeZ, k.fAngle, (unsigned int)k.Color);
    }
    Y3DGfxWrite(file, "RepeatNumber: %d", m_nRepeatNumber);
    return true;
}

// Tells whether geometry goes to the engine's vertex collector. A missing device, engine or
// collector means no, and run mode 2 draws directly whatever the engine setting.
bool Y3DBillBoard::UseCollector() const
{
    Y3DEngineBase* engine = m_pDevice ? m_pDevice->GetEngine() : nullptr;
    return engine && engine->m_bUseMeshCollector && engine->m_pY3DVertexCollector &&
           g_Y3DRunMode != 2;
}

// Expects Init or Load to have set the device, texture name and type. On failure, whatever was
// already made stays in the members and Release frees it. Call Release before creating again,
// since the pointers are overwritten.
bool Y3DBillBoard::Create()
{
    if (!m_pDevice)
        return true;
    Y3DEngineBase* engine = m_pDevice->GetEngine();
    if (m_szTextureName[0]) {
        Y3DTextureMan* textures = engine ? engine->m_pY3DTextureMan : nullptr;
        if (!textures ||
            !textures->LoadTexture(m_szTextureName, "Gfx\\Textures", &m_pTexture, 0)) {
            LOG("Y3DBillBoard::Create(), Can not find texture: [%s]", m_szTextureName);
            return false;
        }
    }
    m_pStream = new (std::nothrow) Y3DStream;
    if (!m_pStream) {
        LOG("Y3DBillBoard::Create() Not enough memory!");
        return false;
    }
    bool ok;
    // The type alone does not make a cut mark: a collision world must also exist now. Without one
    // no mark buffers are made, and Render draws this type as an ordinary quad.
    if (m_nType == Y3DBILLBOARD_MARK && Y3DFindCollisionWorld(m_pDevice)) {
        m_pMarkVerts = new (std::nothrow) Y3DLitVertex[Y3DBILLBOARD_MARK_VERTS];
        m_pMarkIndices = new (std::nothrow) WORD[Y3DBILLBOARD_MARK_INDICES];
        if (!m_pMarkVerts || !m_pMarkIndices) {
            LOG("Y3DBillBoard::Create() Not enough memory!");
            return false;
        }
        memset(m_pMarkVerts, 0, sizeof(Y3DLitVertex) * Y3DBILLBOARD_MARK_VERTS);
        memset(m_pMarkIndices, 0, sizeof(WORD) * Y3DBILLBOARD_MARK_INDICES);
        ok = m_pStream->Init(m_pDevice, 1, Y3DBILLBOARD_MARK_VERTS, Y3DBILLBOARD_MARK_INDICES, 0,
                             true, true);
    } else {
        // There is room for three quads, 12 vertices and 18 indices. Their index pattern does not
        // change, so it is uploaded once here and DrawDirect sends vertices only.
        ok = m_pStream->Init(m_pDevice, 1, 12, 18, 0, true, false) &&
             m_pStream->SetIndices(kQuadIndices, 18);
    }
    if (!ok) {
        LOG("Y3DBillBoard::Create() Init Y3DStream Fail!");
        return false;
    }
    UpdateMatrices();
    if (UseCollector()) {
        // Later pushes carry no blend factors, so the collector gets them here together with the
        // texture. Direct drawing sets them itself.
        Y3DBlendPair blend = {(D3DBLEND)m_nSrcBlend, (D3DBLEND)m_nDestBlend};
        m_hSlot = engine->m_pY3DVertexCollector->RegisterTexture(1, m_pTexture, nullptr, &blend);
        if (!m_hSlot) {
            LOG("Y3DBillBoard::Init() Register texture in VertexCollector fail!");
            return false;
        }
    }
    return true;
}

// Works on a partly created object and can be called twice, since each pointer is tested or may be
// null and is cleared afterwards. Device, keys and placement are kept, so Create can follow.
bool Y3DBillBoard::Release()
{
    delete[] m_pMarkVerts;
    delete[] m_pMarkIndices;
    m_pMarkVerts = nullptr;
    m_pMarkIndices = nullptr;
    m_nMarkVerts = m_nMarkIndices = 0;
    if (m_pTexture) {
        Y3DEngineBase* engine = m_pDevice ? m_pDevice->GetEngine() : nullptr;
        // The manager shares textures between users, so the reference is handed back to it and the
        // texture is not deleted here.
        if (engine && engine->m_pY3DTextureMan)
            engine->m_pY3DTextureMan->ReleaseTexture(&m_pTexture);
        m_pTexture = nullptr;
    }
    if (m_pStream) {
        m_pStream->Release();
        delete m_pStream;
        m_pStream = nullptr;
    }
    // The handle is merely forgotten; nothing is unregistered from the collector.
    m_hSlot = nullptr;
    return true;
}

bool Y3DBillBoard::SetParentTM(const Y3DMatrix4* matrix)
{
    if (matrix)
        m_matParent = *matrix;
    // Runs for a null matrix too: the previous parent then stays in force and the absolute matrix
    // is refreshed from it.
    m_matAbsolute = m_matLocal * m_matParent;
    return true;
}

bool Y3DBillBoard::Start()
{
    if (!m_pDevice)
        return true;
    m_bFinished = false;
    m_nTick = 0;
    m_nCurKey = 0;
    m_nRepeatCount = 0;
    m_nCurRow = m_nCurCol = 0;
    // The current values are taken over at once, so a Render before the first tick shows the first
    // key and not the values of an earlier run.
    TakeFirstKey();
    return true;
}

void Y3DBillBoard::TakeFirstKey()
{
    const Y3DBillBoardKey& k = m_Keys[0];
    m_fCurSizeX = k.fSizeX;
    m_fCurSizeY = k.fSizeY;
    m_fCurSizeZ = k.fSizeZ;
    m_fCurAngle = k.fAngle;
    m_CurColor = k.Color;
}

bool Y3DBillBoard::Stop()
{
    m_bFinished = true;
    return true;
}

// Advances playback by one tick: first the key segment and repeats, then the texture cell, then
// the blended values. The tick counter goes up last, so the first call after Start works on tick
// 0.
bool Y3DBillBoard::TickAnimation()
{
    if (!m_pDevice || m_bFinished)
        return true;
    if (m_nKeyNumber < 1) {
        m_bFinished = true;
        return true;
    }
    if (m_nKeyNumber == 1) {
        TakeFirstKey();
    } else {
        // The comparison is strict, so a key's own frame still belongs to the segment before it.
        // With keys at 0, 10 and 20, tick 10 ends the first segment at t = 1 and tick 11 begins
        // the second at 0.1. At most one key is passed per call.
        if (m_nTick > m_Keys[m_nCurKey + 1].nFrame)
            m_nCurKey++;
        // Reaching the last key completes a pass. In that example this happens at tick 21, and the
        // same call goes on as tick 0 of the next pass, so a following key exists for the blending
        // below.
        if (m_nCurKey >= m_nKeyNumber - 1) {
            m_nRepeatCount++;
            // A repeat number of 0 or less loops without end. With 2, playback finishes on
            // completing the second pass and keeps the last blended values.
            if (m_nRepeatNumber > 0 && m_nRepeatCount >= m_nRepeatNumber) {
                m_bFinished = true;
                return true;
            }
            m_nTick = 0;
            m_nCurKey = 0;
            m_nCurRow = m_nCurCol = 0;
        }
    }
    // Cells are walked left to right, then row by row, and start over after the last one. With an
    // interval of 3 the cell changes on ticks 0, 3, 6 and so on.
    if (m_nTick % m_nTextureInterval == 0) {
        if (++m_nCurCol >= m_nTextureCol) {
            m_nCurCol = 0;
            if (++m_nCurRow >= m_nTextureRow)
                m_nCurRow = 0;
        }
    }
    if (m_nKeyNumber >= 2) {
        const Y3DBillBoardKey& a = m_Keys[m_nCurKey];
        const Y3DBillBoardKey& b = m_Keys[m_nCurKey + 1];
        // Two keys on the same frame would divide by zero, so the previous values are kept for
        // this tick.
        if (a.nFrame != b.nFrame) {
            // The position within the segment: between frames 10 and 20, tick 15 gives 0.5.
            float t = (float)(m_nTick - a.nFrame) / (float)(b.nFrame - a.nFrame);
            m_fCurSizeX = (1 - t) * a.fSizeX + t * b.fSizeX;
            m_fCurSizeY = (1 - t) * a.fSizeY + t * b.fSizeY;
            m_fCurSizeZ = (1 - t) * a.fSizeZ + t * b.fSizeZ;
            m_fCurAngle = (1 - t) * a.fAngle + t * b.fAngle;
            // The channels are blended one by one, because arithmetic on the packed value would
            // let one channel carry into its neighbour.
            m_CurColor = ((Y3DPackedColor)Lerp(a.Color, b.Color, 24, t) << 24) |
                         ((Y3DPackedColor)Lerp(a.Color, b.Color, 16, t) << 16) |
                         ((Y3DPackedColor)Lerp(a.Color, b.Color, 8, t) << 8) |
                         (Y3DPackedColor)Lerp(a.Color, b.Color, 0, t);
        }
    }
    m_nTick++;
    return true;
}

// Fills out with world-space vertices for the current key values and returns how many: 4, 8 for
// the crossed type, or 0 for an unknown type. The array must have room for 8.
int Y3DBillBoard::BuildVertices(Y3DViewport* viewport, Y3DLitVertex* out)
{
    Y3DMatrix4 m = m_matParent;
    if (m_fCurAngle != 0.0f)
        m = Mat4RotationZ(m_fCurAngle * Y3D_DEG_TO_RAD) * m_matParent;
    Y3DVector3 p = VecMulMatrix(m_vPos, m);
    Y3DVector3 left = TransformDir(-m_vRight, m);
    Y3DVector3 up = TransformDir(m_vUp, m);
    Y3DVector3 dir = TransformDir(m_vDir, m);
    // For flat and mark quads these are half extents, added on both sides of the centre: a size of
    // 0.5 at scale 1 gives a quad one unit wide.
    Y3DVector3 a = left * (m_fCurSizeX * m_fScaleX);
    Y3DVector3 b = up * (m_fCurSizeY * m_fScaleY);
    // A nonzero m_fLength replaces the depth from the keys.
    Y3DVector3 c = dir * ((m_fLength != 0.0f ? m_fLength : m_fCurSizeZ) * m_fScaleZ);
    // Moves the flat type 0.1 along its facing direction, so that it does not share a plane with a
    // surface at its own position.
    if (m_nType == Y3DBILLBOARD_FLAT)
        p += dir * 0.1f;
    Y3DVector3 corners[8];
    int quads;
    switch (m_nType) {
    case Y3DBILLBOARD_FLAT:
    case Y3DBILLBOARD_MARK:
        corners[0] = p - a + b;
        corners[1] = p + a + b;
        corners[2] = p - a - b;
        corners[3] = p + a - b;
        quads = 1;
        break;
    case Y3DBILLBOARD_CROSS:
        // Two quads that cross along the facing direction, one spread sideways and one upwards.
        // Both begin at the position and reach forward by c; they are not centred on it.
        corners[0] = p - a + c;
        corners[1] = p + a + c;
        corners[2] = p - a;
        corners[3] = p + a;
        corners[4] = p + b + c;
        corners[5] = p - b + c;
        corners[6] = p + b;
        corners[7] = p - b;
        quads = 2;
        break;
    case Y3DBILLBOARD_AXIAL: {
        Y3DVector3 camDir = viewport && viewport->m_pY3DCamera
                                    ? viewport->m_pY3DCamera->m_vDirection
                                    : Y3DVector3(0, 0, 1);
        // The width is made perpendicular to both the view direction and the axis b, so the quad
        // turns about its axis to face the viewer. It runs from the position to position plus b,
        // so b is its full height here.
        Y3DVector3 w = VecNormalize(VecCross(camDir, b)) * (m_fCurSizeX * m_fScaleX);
        corners[0] = p - w + b;
        corners[1] = p + w + b;
        corners[2] = p - w;
        corners[3] = p + w;
        quads = 1;
        break;
    }
    default:
        return 0;
    }
    // Picks one cell of the texture grid. With 4 columns, column 1 covers u from 0.25 to 0.5.
    float u0 = (float)m_nCurCol / (float)m_nTextureCol;
    float u1 = (float)(m_nCurCol + 1) / (float)m_nTextureCol;
    float v0 = (float)m_nCurRow / (float)m_nTextureRow;
    float v1 = (float)(m_nCurRow + 1) / (float)m_nTextureRow;
    const float us[4] = {u0, u1, u0, u1};
    const float vs[4] = {v0, v0, v1, v1};
    // The coordinate arrays follow the corner order, and i & 3 repeats them for the second quad.
    for (int i = 0; i < 4 * quads; i++)
        out[i] = Y3DLitVertex(corners[i], m_CurColor, 0xFF000000, us[i & 3], vs[i & 3]);
    return 4 * quads;
}

bool Y3DBillBoard::DrawDirect(const Y3DLitVertex* verts, int vertCount, const WORD* indices,
                              int indexCount, bool mark)
{
    Y3DDevice* dev = m_pDevice;
    if (!m_pStream)
        return false;
    dev->SetSrcBlendFactor((D3DBLEND)m_nSrcBlend);
    dev->SetDestBlendFactor((D3DBLEND)m_nDestBlend);
    // The quad is still tested against depth as the device has it set, but writes none, so it does
    // not hide what is drawn behind it later.
    dev->EnableZWrite(false);
    dev->SetCullMode(D3DCULL_NONE);
    dev->EnableLighting(false);
    // The vertices are already in world space, so any world transform left on the device would
    // move them a second time.
    Y3DMatrix4 identity = Mat4Identity();
    dev->SetWorldTransform(&identity);
    // A mark lies in the surface it was cut from, and the bias keeps the two from competing for
    // the same depth.
    if (mark)
        dev->SetDepthBias(10);
    bool ok = m_pStream->SetVerts(verts, vertCount);
    // A mark's triangles change with every cut, so its indices are uploaded too. Other quads use
    // the list set in Create.
    if (ok && mark)
        ok = m_pStream->SetIndices(indices, indexCount);
    ok = ok && m_pStream->Bind();
    if (m_pTexture)
        m_pTexture->Bind(0);
    else
        dev->ClearTexture(0);
    if (ok)
        ok = dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)vertCount, 0,
                                       (UINT)(indexCount / 3));
    // The states are put back to fixed values, not to what they were before the call, and this
    // happens even if an upload or the draw failed.
    if (mark)
        dev->SetDepthBias(0);
    dev->EnableLighting(true);
    dev->EnableZWrite(true);
    dev->SetCullMode(D3DCULL_CCW);
    dev->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
    dev->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
    return ok;
}

bool Y3DBillBoard::IsCulled() const
{
    float largest = std::max(m_fCurSizeX, std::max(m_fCurSizeY, m_fCurSizeZ));
    // The visibility test looks at one point, the position. A billboard of size 6 or more may
    // reach into view when that point is hidden, so it is not culled. A size that is not a number
    // also ends up here.
    if (!(largest < 6.0f))
        return false;
    int leaf = -1;
    const Y3DBSPTree* tree = Y3DFindVisibilityTree(m_pDevice, &leaf);
    // With no visibility tree, or a viewer in no known leaf, nothing can be ruled out and the
    // billboard is drawn.
    if (!tree || leaf < 0)
        return false;
    return !tree->IsVisible(VecMulMatrix(m_vPos, m_matParent), leaf);
}

bool Y3DBillBoard::Render(Y3DViewport* viewport)
{
    if (!m_pDevice || m_bFinished)
        return true;
    if (IsCulled())
        return true;
    if (m_nType == Y3DBILLBOARD_MARK && m_pMarkVerts)
        return RenderMark(viewport);
    Y3DLitVertex verts[8];
    int n = BuildVertices(viewport, verts);
    if (n == 0)
        return true;
    if (UseCollector() && m_hSlot) {
        Y3DVertexCollector* collector = m_pDevice->GetEngine()->m_pY3DVertexCollector;
        // Each group of four vertices needs six indices, so 8 vertices give 12.
        if (!collector->PushVertices(m_hSlot, 1, verts, n, kQuadIndices, n / 4 * 6)) {
            LOG("Y3DBillBoard::Render add to vertex collector fail!");
            return false;
        }
        return true;
    }
    return DrawDirect(verts, n, kQuadIndices, n / 4 * 6, false);
}

bool Y3DBillBoard::RenderMark(Y3DViewport*)
{
    if (m_nMarkVerts <= 0 || m_nMarkIndices <= 0)
        return true;
    for (int i = 0; i < m_nMarkVerts; i++) {
        // The cut geometry stays the same between frames while the animated colour does not, so
        // the colour is written anew before each draw. An empty cut has returned above and counts
        // as success.
        m_pMarkVerts[i].diffuse = m_CurColor;
        m_pMarkVerts[i].specular = 0xFF000000;
    }
    if (g_Y3DRunMode == 2 || !UseCollector() || !m_hSlot)
        return DrawDirect(m_pMarkVerts, m_nMarkVerts, m_pMarkIndices, m_nMarkIndices, true);
    Y3DVertexCollector* collector = m_pDevice->GetEngine()->m_pY3DVertexCollector;
    if (!collector->PushVertices(m_hSlot, 1, m_pMarkVerts, m_nMarkVerts, m_pMarkIndices,
                                 m_nMarkIndices)) {
        LOG("Y3DBillBoard::Render add to vertex collector fail!");
        return false;
    }
    return true;
}

// Cuts the mark onto the surface around it and stores the triangles for RenderMark. Walls are
// tried first and the terrain only if they gave no vertices. The call also advances the animation
// by one tick.
bool Y3DBillBoard::SplitMark()
{
    if (m_nType != Y3DBILLBOARD_MARK || !m_pDevice || !m_pMarkVerts)
        return true;
    TickAnimation();
    float sizeX = m_fCurSizeX, sizeY = m_fCurSizeY;
    // Not started yet (placed when first created): the first key's size, as Start shows it.
    if (m_bFinished && m_nKeyNumber > 0) {
        sizeX = m_Keys[0].fSizeX;
        sizeY = m_Keys[0].fSizeY;
    }
    float w = sizeX * m_fScaleX, h = sizeY * m_fScaleY;
    if (w == 0.0f || h == 0.0f)
        return true;
    Y3DAABB box;
    box.Center = Y3DVector3(m_matAbsolute._41, m_matAbsolute._42, m_matAbsolute._43);
    // The box is w wide and h deep, with the mean of both as its vertical extent: w = 2 and h = 4
    // give 3. These are half sizes, added on both sides of the centre.
    box.Extents = Y3DVector3(w, (w + h) * 0.5f, h);
    box.Mins = box.Center - box.Extents;
    box.Maxs = box.Center + box.Extents;
    // The third row of the absolute matrix is the mark's facing direction with the parent's
    // rotation included.
    Y3DVector3 dir(m_matAbsolute._31, m_matAbsolute._32, m_matAbsolute._33);
    // Cleared before the cut, so a mark that meets neither wall nor terrain draws nothing instead
    // of showing its previous triangles.
    m_nMarkVerts = m_nMarkIndices = 0;
    // The world's collision world of now: a pooled effect outlives the level it was made in.
    Y3DESP* esp = Y3DFindCollisionWorld(m_pDevice);
    if (esp && !esp->SplitMark(&box, dir, m_pMarkVerts, m_pMarkIndices, true, &m_nMarkVerts,
                               &m_nMarkIndices, Y3DBILLBOARD_MARK_VERTS,
                               Y3DBILLBOARD_MARK_INDICES)) {
        LOG("Y3DBillBoard::SplitMark(), Fail to split the mark on the wall");
        return false;
    }
    // A terrain without its grid (made but never loaded) has nothing to cut the mark onto.
    Y3DTerrain* terrain = m_nMarkVerts == 0 ? Y3DFindTerrain(m_pDevice) : nullptr;
    // This cut gets no capacities, unlike the one on the walls, so the terrain code has to keep to
    // the mark buffer sizes by itself.
    if (terrain && terrain->m_pHeights) {
        Y3DTerrainMark mark = {box.Center, box.Extents};
        if (!terrain->SplitMark(&mark, m_pMarkVerts, m_pMarkIndices, &m_nMarkVerts,
                                &m_nMarkIndices)) {
            LOG("Y3DBillBoard::SplitMark(), Fail to split the mark on the terrain");
            return false;
        }
    }
    if (m_pStream)
        m_pStream->SetIndices(m_pMarkIndices, m_nMarkIndices);
    return true;
}
