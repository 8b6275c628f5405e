/*
 * Draws a height grid with varying detail and answers height, colour, ray and mark queries on it.
 * Create copies the heights and measures how far each block strays from a flat patch. As the
 * camera changes cell or the window moves, UpdateStream marks the blocks in the window by distance
 * and error, then builds vertices into one buffer per texture slot, with overlays that blend into
 * neighbouring textures. Render calls it and draws the results. Queries use the full grid and the
 * diagonals of CellTriangles, whatever detail is drawn.
 */
#include "scene/Y3DTerrain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/YLogFile.h"
#include "platform/win/Input.h"
#include "render/Y3DCamera.h"
#include "render/Y3DDevice.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DStream.h"
#include "render/Y3DSurface.h"
#include "render/Y3DTexture.h"
#include "render/Y3DTextureMan.h"
#include "render/Y3DViewport.h"
#include "scene/Y3DSceneUtil.h"

namespace {

// Corner c lies at column bit 0 and row bit 1: 0 is the block's origin, 1 is one column on, 2 one
// row on, 3 both.
const int kCornerA[4] = {0, 1, 0, 1};
const int kCornerB[4] = {0, 0, 1, 1};
// An upper bound for the vertices along one block side. With L levels a fully split side has
// 2^(L-1) finest blocks, each with a midpoint, so 2^L + 1 points: 9 for three levels, where this
// allows 17.
const int kMaxSide = 1 + (1 << (Y3DTERRAIN_MAX_LEVELS + 1));

// Clearing the counts and capacities along with the pointers lets Reserve start again from an
// empty buffer.
void FreeBuffer(Y3DTerrainBuffer* b)
{
    free(b->pVerts);
    free(b->pIndices);
    memset(b, 0, sizeof *b);
}

// The device keeps its fog distances as the bit pattern of a float in a DWORD; memcpy reads them
// back without an aliasing cast.
float AsFloat(DWORD bits)
{
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

}  // namespace

// The exclude rectangle starts with its maximum below its minimum, which InExclude takes as empty.
// The last origin and camera cell start at values no window origin can have, so the first
// UpdateStream builds.
Y3DTerrain::Y3DTerrain()
    : m_nWidth(0), m_nHeight(0), m_fCellSize(1), m_fOriginX(0), m_fOriginZ(0), m_nBlockSize(0),
      m_nWindowSize(0), m_nDetailWidth(0), m_nDetailHeight(0), m_Exclude{0, 0, -1, -1},
      m_fLODFactor(1.0f), m_pHeights(nullptr), m_pColors(nullptr), m_pNormals(nullptr),
      m_pBlockTextures(nullptr), m_pDistance(nullptr), m_nLevels(0), m_Levels{}, m_Textures{},
      m_pDetailTexture(nullptr), m_pDetailVerts(nullptr), m_pDetailIndices(nullptr),
      m_nDetailTriangles(0), m_pDevice(nullptr), m_pCamera(nullptr), m_nCameraCell{0, 0},
      m_nLastOrigin{-100000, -100000}, m_nLastCameraCell{-100000, -100000}, m_bHidden(false),
      m_bDraw(true), m_bRayTrace(true), m_bColorsOff(false), m_bWireframe(false), m_nBuilds(0)
{
}

Y3DTerrain::~Y3DTerrain() = default;

// Must be called by the owner, as the destructor frees nothing itself. It can be repeated, because
// pointers are cleared once freed. The null m_pHeights it leaves is what the update, drawing and
// query methods test for an empty terrain.
bool Y3DTerrain::Release()
{
    Y3DTextureMan* man = EngineTextureMan(m_pDevice);
    for (Y3DTerrainTexture& t : m_Textures) {
        if (t.pTexture && man) man->ReleaseTexture(&t.pTexture);
        t.pTexture = nullptr;
        FreeBuffer(&t.Blocks);
        FreeBuffer(&t.Connections);
    }
    if (m_pDetailTexture && man) man->ReleaseTexture(&m_pDetailTexture);
    m_pDetailTexture = nullptr;
    for (Y3DTerrainLevel& l : m_Levels) {
        free(l.pErrors);
        free(l.pMarks);
        memset(&l, 0, sizeof l);
    }
    free(m_pHeights);
    free(m_pColors);
    free(m_pNormals);
    free(m_pBlockTextures);
    free(m_pDistance);
    free(m_pDetailVerts);
    free(m_pDetailIndices);
    m_pHeights = m_pNormals = m_pDistance = nullptr;
    m_pColors = nullptr;
    m_pBlockTextures = nullptr;
    m_pDetailVerts = nullptr;
    m_pDetailIndices = nullptr;
    m_nLevels = m_nWidth = m_nHeight = m_nDetailTriangles = 0;
    // Without this, a new terrain seen from the same camera cell would be taken as already built.
    m_nLastOrigin[0] = m_nLastOrigin[1] = -100000;
    m_nLastCameraCell[0] = m_nLastCameraCell[1] = -100000;
    return true;
}

// Expects (cellsX + 1) * (cellsZ + 1) heights, row by row, and copies them. Anything held before
// is released first, including the textures and while m_pDevice still names the old device, so
// textures have to be set after this call.
bool Y3DTerrain::Create(Y3DDevice* device, int cellsX, int cellsZ, float cellSize,
                        float originX, float originZ, int blockSize, const float* heights)
{
    Release();
    // The block size must be a power of two because levels halve it, and both grid sides must hold
    // whole blocks. The bit test gives 8 & 7 = 0 for a valid size and 12 & 11 = 8 for a bad one.
    if (cellsX <= 0 || cellsZ <= 0 || blockSize < 2 || (blockSize & (blockSize - 1)) ||
        cellsX % blockSize || cellsZ % blockSize || cellSize <= 0 || !heights ||
        (cellsX + 1) * (cellsZ + 1) > 65536 * 16) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DTerrain::Create(), Bad grid %d x %d, block %d!", cellsX,
                         cellsZ, blockSize);
        return false;
    }
    m_pDevice = device;
    m_nWidth = cellsX;
    m_nHeight = cellsZ;
    m_fCellSize = cellSize;
    m_fOriginX = originX;
    m_fOriginZ = originZ;
    m_nBlockSize = blockSize;
    // The window spans at most eight blocks a side, which bounds the work of a rebuild on large
    // grids.
    m_nWindowSize = std::min(std::max(cellsX, cellsZ), blockSize * 8);
    m_nDetailWidth = m_nDetailHeight = std::min(8, blockSize);
    size_t points = (size_t)(cellsX + 1) * (cellsZ + 1);
    m_pHeights = (float*)malloc(points * sizeof(float));
    m_pColors = (Y3DPackedColor*)malloc(points * sizeof(Y3DPackedColor));
    // Six floats per cell: one normal for each of its two triangles.
    m_pNormals = (float*)calloc((size_t)cellsX * cellsZ * 6, sizeof(float));
    m_pBlockTextures = (BYTE*)calloc((size_t)(cellsX / blockSize) * (cellsZ / blockSize), 1);
    m_pDistance = (float*)malloc((size_t)cellsX * cellsZ * sizeof(float));
    if (!m_pHeights || !m_pColors || !m_pNormals || !m_pBlockTextures || !m_pDistance) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DTerrain::Create(), Not Enough Memory!");
        return false;
    }
    memcpy(m_pHeights, heights, points * sizeof(float));
    for (size_t i = 0; i < points; i++) m_pColors[i] = 0xFFFFFFFF;
    // Distances in cells for every offset inside the grid, so that detail and fog need no square
    // root per vertex.
    for (int dz = 0; dz < cellsZ; dz++)
        for (int dx = 0; dx < cellsX; dx++)
            m_pDistance[dz * cellsX + dx] = sqrtf((float)(dx * dx + dz * dz));
    // Level 0 has blocks of at least two cells, so that a fine block has a centre.
    m_nLevels = 0;
    for (int size = blockSize; size >= 2 && m_nLevels < Y3DTERRAIN_MAX_LEVELS; size /= 2)
        m_nLevels++;
    for (int k = 0; k < m_nLevels; k++) {
        Y3DTerrainLevel& l = m_Levels[k];
        // Level 0 is the finest. With a block size of 16 and four levels the sizes are 2, 4, 8 and
        // 16.
        l.nBlockSize = blockSize >> (m_nLevels - 1 - k);
        l.nBlocksX = cellsX / l.nBlockSize;
        l.nBlocksZ = cellsZ / l.nBlockSize;
        l.pErrors = (float*)calloc((size_t)l.nBlocksX * l.nBlocksZ, sizeof(float));
        l.pMarks = (signed char*)malloc((size_t)l.nBlocksX * l.nBlocksZ);
        if (!l.pErrors || !l.pMarks) {
            Y3DErrorLog::Log(g_pY3DLog, "Y3DTerrain::Create(), Not Enough Memory!");
            return false;
        }
        // Mark 2 means coarse, which is also what Mark reports outside the grid.
        memset(l.pMarks, 2, (size_t)l.nBlocksX * l.nBlocksZ);
    }
    ComputeErrorsAndNormals();
    return true;
}

// Fills the tables derived from the heights, so it needs m_pHeights and the level sizes in place
// and has to run again if heights change. Both triangles of a cell are wound so that their normals
// point up.
void Y3DTerrain::ComputeErrorsAndNormals()
{
    for (int b = 0; b < m_nHeight; b++) {
        for (int a = 0; a < m_nWidth; a++) {
            int tri[6];
            CellTriangles(a, b, tri);
            for (int t = 0; t < 2; t++) {
                Y3DVector3 p[3];
                for (int i = 0; i < 3; i++)
                    p[i] = GridPoint(a + kCornerA[tri[3 * t + i]], b + kCornerB[tri[3 * t + i]]);
                Y3DVector3 n = VecNormalize(VecCross(p[1] - p[0], p[2] - p[0]));
                float* out = m_pNormals + ((size_t)b * m_nWidth + a) * 6 + 3 * t;
                out[0] = n.x, out[1] = n.y, out[2] = n.z;
            }
        }
    }
    // A block's error: the largest height difference between the grid and the bilinear surface
    // through the block's corners.
    for (int k = 0; k < m_nLevels; k++) {
        Y3DTerrainLevel& l = m_Levels[k];
        int s = l.nBlockSize;
        for (int bz = 0; bz < l.nBlocksZ; bz++) {
            for (int bx = 0; bx < l.nBlocksX; bx++) {
                int a0 = bx * s, b0 = bz * s;
                auto h = [&](int a, int b) { return m_pHeights[(size_t)b * (m_nWidth + 1) + a]; };
                float h00 = h(a0, b0), h10 = h(a0 + s, b0), h01 = h(a0, b0 + s),
                      h11 = h(a0 + s, b0 + s);
                // With corners at 0 and a single bump of 5 at the centre the error is 5; an even
                // slope gives about 0, so it can be drawn coarsely at any distance.
                float e = 0;
                for (int b = 0; b <= s; b++) {
                    for (int a = 0; a <= s; a++) {
                        float u = (float)a / s, v = (float)b / s;
                        float flat = (h00 * (1 - u) + h10 * u) * (1 - v) +
                                     (h01 * (1 - u) + h11 * u) * v;
                        e = std::max(e, fabsf(h(a0 + a, b0 + b) - flat));
                    }
                }
                l.pErrors[bz * l.nBlocksX + bx] = e;
            }
        }
    }
}

bool Y3DTerrain::LoadFromGreyImage(Y3DDevice* device, const char* imagePath,
                                   const char* textureName, int cellsX, int cellsZ,
                                   float cellSize, float heightScale, int blockSize)
{
    Y3DEngineBase* engine = device ? device->GetEngine() : nullptr;
    if (!engine || !engine->m_pY3DSurfaceMan || cellsX <= 0 || cellsZ <= 0 || cellsX > 2048 ||
        cellsZ > 2048)
        return false;
    Y3DSurface* surface = nullptr;
    // One pixel is needed per grid point, which is one more than the cells in each direction.
    if (!engine->m_pY3DSurfaceMan->LoadSurfaceFromFile(cellsX + 1, cellsZ + 1, imagePath, 0,
                                                       &surface) ||
        !surface || !surface->m_pD3DSurface) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DTerrain::LoadFromGreyImage(), Can't load [%s]!",
                         imagePath);
        if (surface) engine->m_pY3DSurfaceMan->ReleaseSurface(&surface);
        return false;
    }
    std::vector<float> heights((size_t)(cellsX + 1) * (cellsZ + 1), 0.0f);
    D3DLOCKED_RECT locked;
    bool read = false;
    if (SUCCEEDED(surface->m_pD3DSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        D3DFORMAT f = surface->m_Format;
        // The two 32-bit and two 16-bit layouts handled below; other formats leave read false and
        // the load fails.
        bool wide = f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8;
        bool narrow = f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5;
        for (int b = 0; b <= cellsZ && (wide || narrow); b++) {
            // Rows are stepped by the pitch, since a locked surface may pad them.
            const BYTE* row = (const BYTE*)locked.pBits + (size_t)b * locked.Pitch;
            for (int a = 0; a <= cellsX; a++) {
                // The red channel is the grey level.
                float grey;
                if (wide) {
                    // These formats store blue first in memory, so red is the third byte.
                    grey = row[a * 4 + 2] / 255.0f;
                } else {
                    WORD v = (WORD)(row[a * 2] | row[a * 2 + 1] << 8);
                    // Red has five bits in both 16-bit formats, at bit 11 in 5-6-5 and bit 10 in
                    // 1-5-5-5. A full 31 gives the whole height scale, as 255 does above.
                    grey = (f == D3DFMT_R5G6B5 ? (v >> 11) & 31 : (v >> 10) & 31) / 31.0f;
                }
                heights[(size_t)b * (cellsX + 1) + a] = grey * heightScale;
            }
        }
        surface->m_pD3DSurface->UnlockRect();
        read = wide || narrow;
    }
    // The heights are already copied out, so the surface goes back whether or not it could be
    // read.
    engine->m_pY3DSurfaceMan->ReleaseSurface(&surface);
    if (!read) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DTerrain::LoadFromGreyImage(), Can't read [%s]!",
                         imagePath);
        return false;
    }
    // Rows run towards -z, so the origin is put at the far edge: 64 cells of size 10 place row 0
    // at z = 640 and row 64 at z = 0.
    if (!Create(device, cellsX, cellsZ, cellSize, 0, cellsZ * cellSize, blockSize,
                heights.data()))
        return false;
    // Negative block coordinates load slot 0 without assigning a block; Create has already given
    // slot 0 to all blocks.
    return !textureName || SetBlockTexture(-1, -1, 0, textureName);
}

// Assigns a slot to a block and, if the slot is still empty, loads its texture. A slot that
// already has a texture keeps it, whatever name is given. The assignment reaches the drawn buffers
// when UpdateStream next rebuilds.
bool Y3DTerrain::SetBlockTexture(int blockX, int blockZ, int slot, const char* textureName)
{
    if (slot < 0 || slot >= Y3DTERRAIN_TEXTURES || !m_pBlockTextures) return false;
    int bw = m_nWidth / m_nBlockSize, bh = m_nHeight / m_nBlockSize;
    if (blockX >= 0 && blockZ >= 0) {
        if (blockX >= bw || blockZ >= bh) return false;
        m_pBlockTextures[blockZ * bw + blockX] = (BYTE)slot;
    }
    Y3DTextureMan* man = EngineTextureMan(m_pDevice);
    if (textureName && man && !m_Textures[slot].pTexture &&
        !man->LoadTextureFromFile(textureName, &m_Textures[slot].pTexture, 0)) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DTerrain::SetBlockTexture(), Can't load texture [%s]!",
                         textureName);
        return false;
    }
    return true;
}

// Gives two triples of corner numbers and alternates the diagonal like a chessboard: 0-3 where a +
// b is even, 1-2 where it is odd. GetHeight, GetColor and SmoothConnection repeat this rule in
// their formulas, so a change here must be made there too or their results leave the surface.
void Y3DTerrain::CellTriangles(int a, int b, int out[6])
{
    static const int even[6] = {0, 3, 2, 0, 1, 3};
    static const int odd[6] = {0, 1, 2, 1, 3, 2};
    memcpy(out, ((a + b) & 1) ? odd : even, sizeof even);
}

// There is no range check: a may run from 0 to m_nWidth and b to m_nHeight, both inclusive, as
// points outnumber cells by one.
Y3DVector3 Y3DTerrain::GridPoint(int a, int b) const
{
    return Y3DVector3(m_fOriginX + a * m_fCellSize, m_pHeights[(size_t)b * (m_nWidth + 1) + a],
                      m_fOriginZ - b * m_fCellSize);
}

// The result is in cells. Offsets are made positive and clamped to the table, so a camera far
// outside the grid gets the largest stored distance rather than a read past the end.
float Y3DTerrain::Distance(int dx, int dz) const
{
    dx = std::min(abs(dx), m_nWidth - 1);
    dz = std::min(abs(dz), m_nHeight - 1);
    return m_pDistance[dz * m_nWidth + dx];
}

// The factor is 255 before the fog start and falls linearly to 0 at its end. With start 100, end
// 300 and a cell size of 20, 10 cells are 200 units and give 0.5, cut to 127. An end not beyond
// the start fogs fully from the start on, which also avoids dividing by zero.
BYTE Y3DTerrain::FogFactor(float cells) const
{
    float start = m_pDevice ? AsFloat(m_pDevice->m_dwFogStart) : 0;
    float end = m_pDevice ? AsFloat(m_pDevice->m_dwFogEnd) : 0;
    float d = cells * m_fCellSize;
    float f = d < start ? 1.0f : (end > start ? 1.0f - (d - start) / (end - start) : 0.0f);
    f *= 255;
    return (BYTE)std::clamp(f, 0.0f, 255.0f);
}

// Fog travels in the specular alpha, where Direct3D takes it when table fog is off, as Render
// arranges. It depends on the camera cell, so vertices are stale once that changes. The texture
// repeats once per block.
Y3DLitVertex Y3DTerrain::GridVertex(int a, int b) const
{
    Y3DPackedColor colour = m_bColorsOff ? 0xFFFFFFFF : m_pColors[(size_t)b * (m_nWidth + 1) + a];
    float d = Distance(a - m_nCameraCell[0], b - m_nCameraCell[1]);
    Y3DPackedColor specular = (Y3DPackedColor)FogFactor(d) << 24;
    return Y3DLitVertex(GridPoint(a, b), colour | 0xFF000000, specular,
                        (float)a / m_nBlockSize, (float)b / m_nBlockSize);
}

// Marks steer the building: -1 is split into children, 0 has a midpoint on its sides, 1 has
// midpoints only where a neighbour needs them, and 2 or more is a plain pair of triangles. Outside
// the grid counts as coarse, so border sides get no extra points.
signed char Y3DTerrain::Mark(int level, int bx, int bz) const
{
    const Y3DTerrainLevel& l = m_Levels[level];
    if (bx < 0 || bz < 0 || bx >= l.nBlocksX || bz >= l.nBlocksZ) return 2;
    return l.pMarks[bz * l.nBlocksX + bx];
}

// Marks a drawn block and everything beneath it. Children get the mark plus 2, so they read as
// coarse when a neighbour of their size looks at them: a mark of 0 gives 2 one level down and 4
// below that. The limit of 127 keeps the value within a signed char.
void Y3DTerrain::SetLODMark(int level, int bx, int bz, int mark)
{
    Y3DTerrainLevel& l = m_Levels[level];
    if (bx < 0 || bz < 0 || bx >= l.nBlocksX || bz >= l.nBlocksZ) return;
    l.pMarks[bz * l.nBlocksX + bx] = (signed char)std::min(mark, 127);
    if (level == 0) return;
    for (int c = 0; c < 4; c++)
        SetLODMark(level - 1, bx * 2 + (c & 1), bz * 2 + (c >> 1), mark + 2);
}

// Chooses between splitting a block and drawing it whole, from its distance to the camera cell and
// its stored error. UpdateStream calls it for the top blocks and it recurses into the children of
// split ones. It must finish for the whole window before any block is built.
void Y3DTerrain::DecideLOD(int level, int bx, int bz)
{
    const Y3DTerrainLevel& l = m_Levels[level];
    int s = l.nBlockSize;
    int cx = bx * s + s / 2, cz = bz * s + s / 2;
    float m = Distance(cx - m_nCameraCell[0], cz - m_nCameraCell[1]);
    float e = l.pErrors[bz * l.nBlocksX + bx];
    int dw = m_nDetailWidth, dh = m_nDetailHeight;
    bool split = false;
    int mark = 2;
    // Holding F7 forces the finest detail everywhere a decision is made.
    if (GetAsyncKeyState(VK_F7) & 0x8000) {
        split = level > 0;
        // Near the camera the error is ignored, so ground around the viewer stays fine even where
        // it is flat. With an 8 by 8 detail area, level 2 splits within about 14.1 cells and level
        // 1 within about 12.7, and level 0 gets midpoints within about 8.9.
        mark = 0;
    } else if (level == 2 && m < Distance(dw + dw / 4, dh + dh / 4)) {
        split = true;
    } else if (level == 1 && m < Distance(dw + dw / 8, dh + dh / 8)) {
        split = true;
    } else if (level == 0 && m < Distance(dw, dh / 2)) {
        mark = 0;
    } else {
        // Error over distance approximates how large the error looks; the small addend avoids a
        // division by zero at the camera. With a cell size of 20 and a factor of 1, an error of
        // 1000 at 10 cells gives 100 and splits, 50 gives mark 0, 30 gives mark 1 and 10 gives
        // mark 2. Raising m_fLODFactor therefore coarsens the terrain.
        float r = e / (m + 1e-6f);
        float sc = m_fCellSize / 20 * m_fLODFactor;
        if (r > 90 * sc) {
            split = level > 0;
            mark = 0;
        } else {
            mark = r > 45 * sc ? 0 : r > 20 * sc ? 1 : 2;
        }
    }
    if (split && level > 0) {
        bool allCoarse = true;
        for (int c = 0; c < 4; c++) {
            int x = bx * 2 + (c & 1), z = bz * 2 + (c >> 1);
            DecideLOD(level - 1, x, z);
            allCoarse = allCoarse && Mark(level - 1, x, z) == 2;
        }
        // Four plain children use the same nine grid points as one fan with midpoints, so the
        // block is drawn whole with mark 0 and needs 9 vertices instead of 16.
        m_Levels[level].pMarks[bz * l.nBlocksX + bx] = allCoarse ? 0 : -1;
        return;
    }
    SetLODMark(level, bx, bz, mark);
}

// The offsets (cells from the edge's start) of the vertices that a block, drawn or split,
// has of its own along one side: 0 top, 1 right, 2 bottom, 3 left.
void Y3DTerrain::EdgePoints(int level, int bx, int bz, int side, int* points, int* count,
                            int max) const
{
    int s = m_Levels[level].nBlockSize;
    signed char mark = Mark(level, bx, bz);
    // A split block has no points of its own; they come from the two children touching the side,
    // down to the blocks that are drawn.
    if (mark == -1 && level > 0) {
        int cx = bx * 2, cz = bz * 2;
        int first[2][2];  // the two children along the side, in order along it
        switch (side) {
        case 0: first[0][0] = cx, first[0][1] = cz, first[1][0] = cx + 1, first[1][1] = cz; break;
        case 1:
            first[0][0] = cx + 1, first[0][1] = cz, first[1][0] = cx + 1, first[1][1] = cz + 1;
            break;
        case 2:
            first[0][0] = cx, first[0][1] = cz + 1, first[1][0] = cx + 1, first[1][1] = cz + 1;
            break;
        default: first[0][0] = cx, first[0][1] = cz, first[1][0] = cx, first[1][1] = cz + 1; break;
        }
        for (int c = 0; c < 2; c++) {
            int n = 0;
            int sub[kMaxSide];
            EdgePoints(level - 1, first[c][0], first[c][1], side, sub, &n, kMaxSide);
            for (int i = 0; i < n; i++) {
                // Child offsets start at 0, so the second child's are moved by half the side. Its
                // first point equals the first child's last and is dropped: with s = 8, {0, 4} and
                // {0, 4} become 0, 4, 8.
                int p = sub[i] + c * (s / 2);
                if ((*count == 0 || points[*count - 1] != p) && *count < max)
                    points[(*count)++] = p;
            }
        }
        return;
    }
    int own[3] = {0, s / 2, s};
    for (int i = 0; i < 3; i++) {
        // Only mark 0 puts a midpoint on the side unasked.
        if (i == 1 && mark != 0) continue;
        if ((*count == 0 || points[*count - 1] != own[i]) && *count < max)
            points[(*count)++] = own[i];
    }
}

// The vertices a drawn block puts on one side: its own, the midpoint toward a fine neighbour,
// and every vertex of a split neighbour's drawn children along the shared edge.
void Y3DTerrain::SidePoints(int level, int bx, int bz, int side, int mode, int* points,
                            int* count, int max) const
{
    static const int dx[4] = {0, 1, 0, -1}, dz[4] = {-1, 0, 1, 0};
    int nx = bx + dx[side], nz = bz + dz[side];
    signed char n = Mark(level, nx, nz);
    int s = m_Levels[level].nBlockSize;
    *count = 0;
    // Taking over the split neighbour's points gives both sides of the edge the same vertices,
    // which prevents cracks. The neighbour's opposite side is read, and its offsets fit unchanged
    // because both blocks have the same size and count along the same axis.
    if (n == -1 && level > 0) {
        EdgePoints(level, nx, nz, (side + 2) % 4, points, count, max);
        return;
    }
    points[(*count)++] = 0;
    // In mode 1 the midpoint is added just where the neighbour has one.
    if (mode == 0 || (mode == 1 && n == 0)) points[(*count)++] = s / 2;
    points[(*count)++] = s;
}

// Makes room for that many more vertices and indices, leaving the counts to the caller. Growing by
// at least Y3DTERRAIN_GROW keeps reallocations rare. The arrays may move, so no pointer into them
// may be held across a call. If realloc fails, the old array and its capacity remain valid.
bool Y3DTerrain::Reserve(Y3DTerrainBuffer* b, int verts, int indices)
{
    if (b->nVertCapacity - b->nVerts < verts) {
        int cap = b->nVertCapacity + std::max(Y3DTERRAIN_GROW, verts);
        void* p = realloc(b->pVerts, sizeof(Y3DLitVertex) * cap);
        if (!p) return false;
        b->pVerts = (Y3DLitVertex*)p;
        b->nVertCapacity = cap;
    }
    if (b->nIndexCapacity - b->nIndices < indices) {
        int cap = b->nIndexCapacity + std::max(Y3DTERRAIN_GROW, indices);
        void* p = realloc(b->pIndices, sizeof(WORD) * cap);
        if (!p) return false;
        b->pIndices = (WORD*)p;
        b->nIndexCapacity = cap;
    }
    return true;
}

// Appends one unsplit block to the buffer, as two triangles if it and its four neighbours are
// coarse, otherwise as a fan. Returns false only when memory runs out.
bool Y3DTerrain::DrawBlock(int level, int bx, int bz, Y3DTerrainBuffer* b)
{
    int s = m_Levels[level].nBlockSize;
    int a0 = bx * s, b0 = bz * s;
    signed char mark = Mark(level, bx, bz);
    int mode = mark;
    if (mode >= 2) {
        static const int dx[4] = {0, 1, 0, -1}, dz[4] = {-1, 0, 1, 0};
        // A coarse block beside a fine or split one needs extra points on that side, so it becomes
        // a fan too.
        for (int side = 0; side < 4; side++)
            if (Mark(level, bx + dx[side], bz + dz[side]) <= 0) mode = 1;
    }
    if (mode >= 2) {
        // Capacity is checked for every drawn block: a block split to its finest level adds
        // far more than the block's first reserve.
        if (!Reserve(b, 4, 6)) return false;
        // Indices are 16 bits wide, so a block that would pass this limit is left out while the
        // build goes on.
        if (b->nVerts + 4 > 65535) return true;
        int first = b->nVerts;
        for (int c = 0; c < 4; c++)
            b->pVerts[b->nVerts++] = GridVertex(a0 + kCornerA[c] * s, b0 + kCornerB[c] * s);
        int tri[6];
        CellTriangles(bx, bz, tri);
        for (int i = 0; i < 6; i++) b->pIndices[b->nIndices++] = (WORD)(first + tri[i]);
        return true;
    }
    // A fan around the centre over the ring of side vertices.
    int sides[4][kMaxSide];
    int counts[4];
    int ring = 0;
    for (int side = 0; side < 4; side++) {
        SidePoints(level, bx, bz, side, mode, sides[side], &counts[side], kMaxSide);
        // The last point of a side is the first of the next, so it is counted once. Four sides
        // with midpoints make a ring of 8, hence 9 vertices and 8 triangles.
        ring += counts[side] - 1;
    }
    if (!Reserve(b, ring + 1, ring * 3)) return false;
    if (b->nVerts + ring + 1 > 65535) return true;
    int centre = b->nVerts;
    b->pVerts[b->nVerts++] = GridVertex(a0 + s / 2, b0 + s / 2);
    int first = b->nVerts;
    // The ring runs along the top (x rising), the right side (rows rising), the bottom and the
    // left side backwards; the offsets of each side rise along its axis.
    for (int side = 0; side < 4; side++) {
        int n = counts[side];
        for (int i = 0; i < n - 1; i++) {
            // The bottom and left sides are read from their far end, so the ring keeps one
            // direction. For s = 8 with midpoints it runs (0,0), (4,0), (8,0), (8,4), (8,8),
            // (4,8), (0,8), (0,4).
            int o = side < 2 ? sides[side][i] : sides[side][n - 1 - i];
            int a = side == 0 || side == 2 ? a0 + o : side == 1 ? a0 + s : a0;
            int c = side == 1 || side == 3 ? b0 + o : side == 0 ? b0 : b0 + s;
            b->pVerts[b->nVerts++] = GridVertex(a, c);
        }
    }
    for (int i = 0; i < ring; i++) {
        b->pIndices[b->nIndices++] = (WORD)centre;
        b->pIndices[b->nIndices++] = (WORD)(first + i);
        // The remainder joins the last ring vertex to the first. The winding is the same as that
        // of CellTriangles.
        b->pIndices[b->nIndices++] = (WORD)(first + (i + 1) % ring);
    }
    return true;
}

// Follows the split marks down and draws the blocks where they end, all into the buffer of the top
// block's texture.
bool Y3DTerrain::BuildBlock(int level, int bx, int bz, Y3DTerrainBuffer* b)
{
    if (Mark(level, bx, bz) == -1 && level > 0) {
        for (int c = 0; c < 4; c++)
            if (!BuildBlock(level - 1, bx * 2 + (c & 1), bz * 2 + (c >> 1), b)) return false;
        return true;
    }
    return DrawBlock(level, bx, bz, b);
}

// The rectangle is in cells and the tested area must lie wholly inside it, so a block that only
// overlaps it is still built.
bool Y3DTerrain::InExclude(int x0, int z0, int x1, int z1) const
{
    return m_Exclude[2] >= m_Exclude[0] && x0 >= m_Exclude[0] && z0 >= m_Exclude[1] &&
           x1 <= m_Exclude[2] && z1 <= m_Exclude[3];
}

// Repeats the block just built once for each other texture used by its right, lower and
// lower-right neighbours, with an alpha that rises towards them. It must directly follow
// BuildBlock, because everything from firstVert and firstIndex to the end of the buffer is taken
// to be this block.
bool Y3DTerrain::SmoothConnection(int bx, int bz, int firstVert, int firstIndex)
{
    int bw = m_nWidth / m_nBlockSize, bh = m_nHeight / m_nBlockSize;
    int own = m_pBlockTextures[bz * bw + bx];
    Y3DTerrainBuffer& src = m_Textures[own].Blocks;
    // Corner 0 is the block's own; 1 right, 2 lower, 3 lower-right neighbour.
    int neighbour[4] = {own, -1, -1, -1};
    if (bx + 1 < bw) neighbour[1] = m_pBlockTextures[bz * bw + bx + 1];
    if (bz + 1 < bh) neighbour[2] = m_pBlockTextures[(bz + 1) * bw + bx];
    if (bx + 1 < bw && bz + 1 < bh) neighbour[3] = m_pBlockTextures[(bz + 1) * bw + bx + 1];
    bool done[Y3DTERRAIN_TEXTURES] = {};
    for (int c = 1; c < 4; c++) {
        int u = neighbour[c];
        // Neighbours that share a texture are covered by one overlay, since the weights below
        // count every matching corner.
        if (u < 0 || u == own || done[u]) continue;
        done[u] = true;
        float w[4];
        // A corner weighs 1 if the block there uses this texture. If only the right neighbour
        // does, the weights are 0, 1, 0, 0, and alpha climbs from 0 on the left edge to 255 at the
        // upper right corner.
        for (int k = 0; k < 4; k++) w[k] = (k > 0 && neighbour[k] == u) ? 1.0f : 0.0f;
        Y3DTerrainBuffer& dst = m_Textures[u].Connections;
        int verts = src.nVerts - firstVert, indices = src.nIndices - firstIndex;
        if (!Reserve(&dst, verts, indices) || dst.nVerts + verts > 65535) {
            Y3DErrorLog::Log(g_pY3DLog, "Y3DTerrain::SmoothConnection(), Not Enough Memory!");
            return false;
        }
        int base = dst.nVerts;
        float x0 = m_fOriginX + bx * m_nBlockSize * m_fCellSize;
        float z0 = m_fOriginZ - bz * m_nBlockSize * m_fCellSize;
        float size = m_nBlockSize * m_fCellSize;
        for (int i = firstVert; i < src.nVerts; i++) {
            Y3DLitVertex v = src.pVerts[i];
            // Position within the block from 0 to 1, with t growing along the rows and so against
            // z.
            float s = (v.x - x0) / size, t = (z0 - v.z) / size;
            // The block's triangle that holds the point, by the parity rule.
            float weight;
            if (!((bx + bz) & 1)) {
                // diagonal 0-3: (0, 3, 2) when t >= s
                weight = t >= s ? (1 - t) * w[0] + s * w[3] + (t - s) * w[2]
                                : (1 - s) * w[0] + (s - t) * w[1] + t * w[3];
            } else {
                // diagonal 1-2: (0, 1, 2) when s + t <= 1
                weight = s + t <= 1 ? (1 - s - t) * w[0] + s * w[1] + t * w[2]
                                    : (s + t - 1) * w[3] + (1 - t) * w[1] + (1 - s) * w[2];
            }
            int alpha = std::clamp((int)(weight * 255), 0, 255);
            v.diffuse = (v.diffuse & 0x00FFFFFF) | ((Y3DPackedColor)alpha << 24);
            dst.pVerts[dst.nVerts++] = v;
        }
        // Indices are moved from the block's place in the source to its place here: 100 with a
        // first vertex of 96 and a base of 12 becomes 16.
        for (int i = firstIndex; i < src.nIndices; i++)
            dst.pIndices[dst.nIndices++] = (WORD)(src.pIndices[i] - firstVert + base);
    }
    return true;
}

// Lays a small full-resolution patch around the camera cell for the detail texture. It depends on
// the camera cell and the exclude rectangle, not on the window or the marks.
bool Y3DTerrain::BuildDetail()
{
    int dw = m_nDetailWidth, dh = m_nDetailHeight;
    if (dw <= 0 || dh <= 0) return true;
    // Allocated once and reused, as the patch size is fixed by Create; Release frees it.
    if (!m_pDetailVerts) {
        m_pDetailVerts = (Y3DLitVertex*)malloc(sizeof(Y3DLitVertex) * (dw + 1) * (dh + 1));
        m_pDetailIndices = (WORD*)malloc(sizeof(WORD) * dw * dh * 6);
        if (!m_pDetailVerts || !m_pDetailIndices) {
            Y3DErrorLog::Log(g_pY3DLog, "Y3DTerrain::UpdateStream(), Not Enough Memory!");
            return false;
        }
    }
    // The patch slides back inside at the border: on a grid 64 wide with a patch of 8, camera cell
    // 62 would start at 58 and is held at 56.
    int a0 = std::clamp(m_nCameraCell[0] - dw / 2, 0, std::max(0, m_nWidth - dw));
    int b0 = std::clamp(m_nCameraCell[1] - dh / 2, 0, std::max(0, m_nHeight - dh));
    for (int j = 0; j <= dh; j++) {
        for (int i = 0; i <= dw; i++) {
            int a = std::min(a0 + i, m_nWidth), b = std::min(b0 + j, m_nHeight);
            // The texture repeats three times per cell, and the specular alpha of 255 leaves the
            // patch without fog.
            m_pDetailVerts[j * (dw + 1) + i] =
                    Y3DLitVertex(GridPoint(a, b), 0xFFFFFFFF, 0xFF000000, 3.0f * i, 3.0f * j);
        }
    }
    m_nDetailTriangles = 0;
    for (int j = 0; j < dh && b0 + j < m_nHeight; j++) {
        for (int i = 0; i < dw && a0 + i < m_nWidth; i++) {
            int a = a0 + i, b = b0 + j;
            // Excluded cells add no triangles, so the count drawn can be below 2 * dw * dh
            // although all vertices are filled in.
            if (InExclude(a, b, a + 1, b + 1)) continue;
            int tri[6];
            CellTriangles(a, b, tri);
            for (int k = 0; k < 6; k++)
                m_pDetailIndices[m_nDetailTriangles * 3 + k] =
                        (WORD)((j + kCornerB[tri[k]]) * (dw + 1) + i + kCornerA[tri[k]]);
            m_nDetailTriangles += 2;
        }
    }
    return true;
}

// Brings the buffers up to date with the camera and does little if neither its cell nor the window
// has changed. The last origin and cell are stored only on success, so a failed build is tried
// again on the next call.
bool Y3DTerrain::UpdateStream()
{
    if (!m_pHeights) return true;
    Y3DVector3 eye(0, 0, 0), forward(0, 0, 1);
    if (m_pCamera) {
        m_pCamera->GetPosition(&eye);
        forward = m_pCamera->m_vDirection;
    }
    // floorf keeps cells left of or above the origin negative; a plain cast would fold them into
    // cell 0.
    m_nCameraCell[0] = (int)floorf((eye.x - m_fOriginX) / m_fCellSize);
    m_nCameraCell[1] = (int)floorf((m_fOriginZ - eye.z) / m_fCellSize);
    // The window reaches ahead along the horizontal view direction (rows run towards -z).
    float fx = forward.x, fz = -forward.z;
    float len = sqrtf(fx * fx + fz * fz);
    // Looking straight up or down has no horizontal direction, so the window is then centred on
    // the camera.
    if (len < 1e-12f) fx = fz = 0; else fx /= len, fz /= len;
    int half = m_nWindowSize / 2, B = m_nBlockSize;
    int origin[2];
    for (int axis = 0; axis < 2; axis++) {
        // With a window of 64, blocks of 8 and a view along +x, the window is moved ahead by 24:
        // camera cell 100 gives 100 + 24 - 32 = 92, rounded down to the block edge at 88.
        float ahead = (axis == 0 ? fx : fz) * (half - B);
        int o = (int)floorf(m_nCameraCell[axis] + ahead) - half;
        o = (int)floorf((float)o / B) * B;
        origin[axis] = std::max(o, 0);
    }
    bool cellChanged = m_nCameraCell[0] != m_nLastCameraCell[0] ||
                       m_nCameraCell[1] != m_nLastCameraCell[1];
    // Turning the camera can move the window without changing the cell, while a new cell alters
    // distances and fog inside the same window, so either one forces a rebuild.
    if (origin[0] != m_nLastOrigin[0] || origin[1] != m_nLastOrigin[1] || cellChanged) {
        m_nBuilds++;
        for (Y3DTerrainTexture& t : m_Textures) {
            // Only the counts are reset; the memory is kept for this build.
            t.Blocks.nVerts = t.Blocks.nIndices = 0;
            t.Connections.nVerts = t.Connections.nIndices = 0;
        }
        // Blocks outside the new window must read as coarse, not with marks left from the last
        // build.
        for (int k = 0; k < m_nLevels; k++)
            memset(m_Levels[k].pMarks, 2,
                   (size_t)m_Levels[k].nBlocksX * m_Levels[k].nBlocksZ);
        int top = m_nLevels - 1, bw = m_nWidth / B;
        int x1 = std::min(origin[0] + m_nWindowSize, m_nWidth);
        int z1 = std::min(origin[1] + m_nWindowSize, m_nHeight);
        // Every block of the window decides its detail before any is built, so that each
        // block knows its neighbours' marks.
        for (int z = origin[1]; z < z1; z += B)
            for (int x = origin[0]; x < x1; x += B) DecideLOD(top, x / B, z / B);
        for (int z = origin[1]; z < z1; z += B) {
            for (int x = origin[0]; x < x1; x += B) {
                if (InExclude(x, z, x + B, z + B)) continue;
                Y3DTerrainBuffer& buf = m_Textures[m_pBlockTextures[(z / B) * bw + x / B]].Blocks;
                // Remembered before building, because several blocks share a buffer and
                // SmoothConnection needs this block's part.
                int firstVert = buf.nVerts, firstIndex = buf.nIndices;
                if (!Reserve(&buf, Y3DTERRAIN_GROW, Y3DTERRAIN_GROW) ||
                    !BuildBlock(top, x / B, z / B, &buf)) {
                    Y3DErrorLog::Log(g_pY3DLog, "Y3DTerrain::UpdateStream(), Not Enough Memory!");
                    return false;
                }
                if (!SmoothConnection(x / B, z / B, firstVert, firstIndex)) return false;
            }
        }
    }
    if (cellChanged && m_pDevice && m_pDevice->CanMultiplyBlend() && !BuildDetail()) return false;
    m_nLastOrigin[0] = origin[0];
    m_nLastOrigin[1] = origin[1];
    m_nLastCameraCell[0] = m_nCameraCell[0];
    m_nLastCameraCell[1] = m_nCameraCell[1];
    return true;
}

bool Y3DTerrain::DrawBuffer(Y3DTexture* texture, const Y3DTerrainBuffer& b)
{
    bool ok = DrawLitTriangles(m_pDevice, texture, b.pVerts, b.nVerts, b.pIndices, b.nIndices);
    if (!ok) Y3DErrorLog::Log(g_pY3DLog, "Y3DTerrain::Render DrawIndexedPrimitive Normal Fail!");
    return ok;
}

// Draws in layers: the blocks, then the overlays that fade in neighbouring textures over the same
// positions, then the detail patch. The order matters because the later layers blend with what is
// already drawn. After a failed draw the remaining ones are skipped.
bool Y3DTerrain::Render(Y3DViewport*)
{
    if (m_bHidden || !m_bDraw || !m_pDevice || !m_pHeights) return true;
    Y3DDevice* dev = m_pDevice;
    dev->EnableLighting(false);
    dev->EnableTableFog(false);
    Y3DMatrix4 identity = Mat4Identity();
    dev->SetWorldTransform(&identity);
    if (IDirect3DDevice8* d3d = dev->GetD3DDevice()) d3d->SetVertexShader(Y3DFVF_LITVERTEX);
    dev->SetStageAlphaOp(0, D3DTOP_MODULATE);
    dev->SetStageAlphaArgs(0, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    if (!UpdateStream()) return false;
    bool ok = true;
    for (Y3DTerrainTexture& t : m_Textures) {
        ok = ok && DrawBuffer(t.pTexture, t.Blocks);
        if (ok && m_bWireframe && t.Blocks.nVerts) {
            // The lines are raised slightly so the surface does not hide them. The buffers live on
            // until the next rebuild, so the heights are put back afterwards.
            for (int i = 0; i < t.Blocks.nVerts; i++) t.Blocks.pVerts[i].y += 0.1f;
            dev->SetFillMode(2);
            ok = DrawBuffer(nullptr, t.Blocks);
            dev->SetFillMode(3);
            for (int i = 0; i < t.Blocks.nVerts; i++) t.Blocks.pVerts[i].y -= 0.1f;
        }
    }
    for (Y3DTerrainTexture& t : m_Textures) ok = ok && DrawBuffer(t.pTexture, t.Connections);
    if (ok && m_pDetailTexture && m_nDetailTriangles > 0 && dev->CanMultiplyBlend() &&
        g_pY3DRenderOptions &&
        g_pY3DRenderOptions->m_bTerrainDetail) {
        // These factors give twice the product of detail and ground: a detail value of 0.5 leaves
        // the ground unchanged, darker values darken it and brighter ones lighten it.
        dev->SetSrcBlendFactor(D3DBLEND_DESTCOLOR);
        dev->SetDestBlendFactor(D3DBLEND_SRCCOLOR);
        if (m_pDetailTexture) m_pDetailTexture->Bind(0);
        int verts = (m_nDetailWidth + 1) * (m_nDetailHeight + 1);
        ok = dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, verts, m_nDetailTriangles,
                                         m_pDetailIndices, D3DFMT_INDEX16, m_pDetailVerts,
                                         sizeof(Y3DLitVertex));
        if (m_pDetailTexture) m_pDetailTexture->Unbind(0);
        // Goes back to ordinary alpha blending.
        dev->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
        dev->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
        if (!ok)
            Y3DErrorLog::Log(g_pY3DLog, "Y3DTerrain::Render DrawIndexedPrimitive Normal Fail!");
    }
    dev->EnableLighting(true);
    dev->EnableTableFog(true);
    return ok;
}

// Interpolates on the triangle under the point, so the result matches the full-detail surface
// rather than a coarser block on screen. Outside the grid or without heights it returns 0, which a
// caller cannot tell from ground at height 0.
float Y3DTerrain::GetHeight(float x, float z) const
{
    if (!m_pHeights) return 0;
    float gx = (x - m_fOriginX) / m_fCellSize, gz = (m_fOriginZ - z) / m_fCellSize;
    if (gx < 0 || gz < 0 || gx > m_nWidth || gz > m_nHeight) return 0;
    // A point exactly on the far edge belongs to the last cell with s or t equal to 1.
    int a = std::min((int)gx, m_nWidth - 1), b = std::min((int)gz, m_nHeight - 1);
    float s = gx - a, t = gz - b;
    auto h = [&](int c) {
        return m_pHeights[(size_t)(b + kCornerB[c]) * (m_nWidth + 1) + a + kCornerA[c]];
    };
    if (!((a + b) & 1)) {
        // diagonal 0-3
        return t >= s ? h(0) + s * (h(3) - h(2)) + t * (h(2) - h(0))
                      : h(0) + s * (h(1) - h(0)) + t * (h(3) - h(1));
    }
    return s + t <= 1 ? h(0) + s * (h(1) - h(0)) + t * (h(2) - h(0))
                      : h(3) + (1 - s) * (h(2) - h(3)) + (1 - t) * (h(1) - h(3));
}

bool Y3DTerrain::GetColor(const Y3DVector3* point, BYTE alpha, Y3DPackedColor* color,
                          float* out) const
{
    if (out) *out = -1.7014118e38f;
    // A missing point, an empty terrain or a position off the grid gives white, and the call still
    // succeeds.
    Y3DPackedColor result = 0xFFFFFF;
    if (m_pHeights && point) {
        float gx = (point->x - m_fOriginX) / m_fCellSize,
              gz = (m_fOriginZ - point->z) / m_fCellSize;
        if (gx >= 0 && gz >= 0 && gx <= m_nWidth && gz <= m_nHeight) {
            int a = std::min((int)gx, m_nWidth - 1), b = std::min((int)gz, m_nHeight - 1);
            float s = gx - a, t = gz - b;
            float w[4];
            if (!((a + b) & 1)) {
                // In each of the four cases the weights add up to 1 and the corner outside the
                // triangle gets 0.
                if (t >= s) w[0] = 1 - t, w[1] = 0, w[2] = t - s, w[3] = s;
                else w[0] = 1 - s, w[1] = s - t, w[2] = 0, w[3] = t;
            } else if (s + t <= 1) {
                w[0] = 1 - s - t, w[1] = s, w[2] = t, w[3] = 0;
            } else {
                w[0] = 0, w[1] = 1 - t, w[2] = 1 - s, w[3] = s + t - 1;
            }
            result = 0;
            // Blue, green and red are blended separately and rounded: 100 and 200 at half weight
            // each give 150. Alpha comes from the parameter instead of the grid.
            for (int shift = 0; shift < 24; shift += 8) {
                float v = 0;
                for (int c = 0; c < 4; c++)
                    v += w[c] * ((m_pColors[(size_t)(b + kCornerB[c]) * (m_nWidth + 1) + a +
                                            kCornerA[c]] >> shift) & 255);
                result |= (Y3DPackedColor)std::clamp((int)(v + 0.5f), 0, 255) << shift;
            }
        }
    }
    if (color) *color = (result & 0xFFFFFF) | ((Y3DPackedColor)alpha << 24);
    return true;
}

// Tests the ray against both triangles of a cell and keeps the nearer hit. dir must have length 1,
// so that t is a distance comparable with length. On a miss, t and normal are not written, and
// cells off the grid simply miss.
bool Y3DTerrain::TraceCell(int a, int b, const Y3DVector3& start, const Y3DVector3& dir,
                           float length, float* t, Y3DVector3* normal) const
{
    if (a < 0 || b < 0 || a >= m_nWidth || b >= m_nHeight) return false;
    int tri[6];
    CellTriangles(a, b, tri);
    bool hit = false;
    for (int k = 0; k < 2; k++) {
        Y3DVector3 p[3];
        for (int i = 0; i < 3; i++)
            p[i] = GridPoint(a + kCornerA[tri[3 * k + i]], b + kCornerB[tri[3 * k + i]]);
        Y3DVector3 e1 = p[1] - p[0], e2 = p[2] - p[0];
        // One-sided: the surface is seen from above only.
        Y3DVector3 pv = VecCross(dir, e2);
        float det = VecDot(e1, pv);
        // Rejects rays parallel to the triangle together with those coming from below.
        if (det < 1e-6f) continue;
        float inv = 1.0f / det;
        Y3DVector3 tv = start - p[0];
        float u = VecDot(tv, pv) * inv;
        // The small tolerance keeps a ray that runs exactly along a shared edge from slipping
        // between two triangles.
        if (u < -1e-6f || u > 1 + 1e-6f) continue;
        Y3DVector3 qv = VecCross(tv, e1);
        float v = VecDot(dir, qv) * inv;
        if (v < -1e-6f || u + v > 1 + 1e-6f) continue;
        float d = VecDot(e2, qv) * inv;
        if (d < 0 || d > length || (hit && d >= *t)) continue;
        *t = d;
        *normal = VecNormalize(VecCross(e1, e2));
        hit = true;
    }
    return hit;
}

// Walks the cells under the ray from start to delta * scale and reports the first hit. False means
// no hit, a disabled or empty terrain, or a ray too short to have a direction.
bool Y3DTerrain::RayTrace(const Y3DVector3* start, const Y3DVector3* delta, float scale,
                          Y3DRayTraceResult* result) const
{
    if (!m_bRayTrace || !m_pHeights || !start || !delta || !result) return false;
    Y3DVector3 d = *delta * scale;
    float length = VecMagnitude(d);
    if (length < 1e-6f) return false;
    Y3DVector3 dir = d * (1.0f / length);
    float g0[2] = {(start->x - m_fOriginX) / m_fCellSize, (m_fOriginZ - start->z) / m_fCellSize};
    float g1[2] = {(start->x + d.x - m_fOriginX) / m_fCellSize,
                   (m_fOriginZ - start->z - d.z) / m_fCellSize};
    // Stepping along the axis with the larger change means the ray crosses at most about one row
    // per column, so few cells are tested at each step.
    int major = fabsf(g1[0] - g0[0]) >= fabsf(g1[1] - g0[1]) ? 0 : 1, minor = 1 - major;
    float span = g1[major] - g0[major];
    // Cells outside the grid hold nothing: the walk is kept to one cell beyond it.
    int limit = major == 0 ? m_nWidth : m_nHeight;
    int c0 = std::clamp((int)floorf(g0[major]), -1, limit);
    int c1 = std::clamp((int)floorf(g1[major]), -1, limit);
    int step = c1 >= c0 ? 1 : -1;
    float best = 0;
    Y3DVector3 normal;
    bool hit = false;
    for (int c = c0;; c += step) {
        // The minor coordinate over this column of cells along the major axis.
        float lo = std::max((float)c, std::min(g0[major], g1[major]));
        float hi = std::min((float)c + 1, std::max(g0[major], g1[major]));
        float m0, m1;
        // A vertical ray has no span to divide by and stays in one cell.
        if (fabsf(span) < 1e-9f) {
            m0 = m1 = g0[minor];
        } else {
            m0 = g0[minor] + (g1[minor] - g0[minor]) * (lo - g0[major]) / span;
            m1 = g0[minor] + (g1[minor] - g0[minor]) * (hi - g0[major]) / span;
        }
        // Every row touched between entering and leaving the column has to be tested.
        int r0 = (int)floorf(std::min(m0, m1)), r1 = (int)floorf(std::max(m0, m1));
        for (int r = r0; r <= r1; r++) {
            int a = major == 0 ? c : r, b = major == 0 ? r : c;
            float t;
            Y3DVector3 n;
            if (TraceCell(a, b, *start, dir, length, &t, &n) && (!hit || t < best)) {
                best = t;
                normal = n;
                hit = true;
            }
        }
        // Columns are visited in ray order and a triangle lies within its cell, so later columns
        // cannot hold a nearer hit.
        if (hit || c == c1) break;
    }
    if (!hit) return false;
    // The hit is pulled back by 0.01 units to keep the reported point off the surface: a hit at 50
    // on a ray of 100 gives 0.4999. ExactPoint keeps the true position.
    float fraction = std::max(0.0f, (best - 0.01f) / length);
    result->Fraction = fraction;
    result->HitPoint = *start + d * fraction;
    result->ExactPoint = *start + dir * best;
    result->Normal = normal;
    result->HitKind = 0;
    return true;
}

// Cuts the terrain triangles under a mark to its rectangle, giving geometry that follows the
// ground. The caller's arrays must have room for Y3DTERRAIN_MARK_VERTS vertices and
// Y3DTERRAIN_MARK_INDICES indices.
bool Y3DTerrain::SplitMark(const Y3DTerrainMark* mark, Y3DLitVertex* verts, WORD* indices,
                           int* vertCount, int* indexCount) const
{
    *vertCount = *indexCount = 0;
    if (!m_pHeights || !mark) return false;
    const Y3DVector3& c = mark->Center;
    const Y3DVector3& h = mark->HalfExtents;
    // A mark whose centre is further from the ground than its half height yields no triangles,
    // which is not an error.
    if (fabsf(GetHeight(c.x, c.z) - c.y) > h.y) return true;
    float left = c.x - h.x, right = c.x + h.x, nearZ = c.z - h.z, farZ = c.z + h.z;
    int a0 = std::max(0, (int)floorf((left - m_fOriginX) / m_fCellSize));
    int a1 = std::min(m_nWidth - 1, (int)floorf((right - m_fOriginX) / m_fCellSize));
    // Rows grow towards -z, so the far edge gives the first row and the near edge the last.
    int b0 = std::max(0, (int)floorf((m_fOriginZ - farZ) / m_fCellSize));
    int b1 = std::min(m_nHeight - 1, (int)floorf((m_fOriginZ - nearZ) / m_fCellSize));
    for (int b = b0; b <= b1; b++) {
        for (int a = a0; a <= a1; a++) {
            int tri[6];
            CellTriangles(a, b, tri);
            for (int k = 0; k < 2; k++) {
                // Clipping a triangle by four planes adds at most one corner per plane, so 7 is
                // the most and 9 leaves room.
                Y3DVector3 poly[9], next[9];
                int n = 3;
                for (int i = 0; i < 3; i++) {
                    poly[i] = GridPoint(a + kCornerA[tri[3 * k + i]], b + kCornerB[tri[3 * k + i]]);
                    // Lifted a little so the mark does not fight with the ground for depth.
                    poly[i].y += 0.1f;
                }
                // Clip to x >= left, x <= right, z >= near, z <= far.
                for (int plane = 0; plane < 4 && n > 0; plane++) {
                    auto side = [&](const Y3DVector3& p) {
                        switch (plane) {
                        case 0: return p.x - left;
                        case 1: return right - p.x;
                        case 2: return p.z - nearZ;
                        default: return farZ - p.z;
                        }
                    };
                    int m = 0;
                    for (int i = 0; i < n; i++) {
                        const Y3DVector3& p = poly[i];
                        const Y3DVector3& q = poly[(i + 1) % n];
                        float sp = side(p), sq = side(q);
                        // Corners inside are kept, and a crossing point is added where an edge
                        // changes side. With distances 2 and -6 it lies 2 / 8 = 0.25 along the
                        // edge; the signs differ, so the divisor is not zero.
                        if (sp >= 0 && m < 9) next[m++] = p;
                        if ((sp >= 0) != (sq >= 0) && m < 9)
                            next[m++] = p + (q - p) * (sp / (sp - sq));
                    }
                    n = m;
                    memcpy(poly, next, sizeof(Y3DVector3) * m);
                }
                if (n < 3) continue;
                // When the arrays are full, the triangles gathered so far are returned as a
                // success.
                if (*vertCount + n > Y3DTERRAIN_MARK_VERTS ||
                    *indexCount + (n - 2) * 3 > Y3DTERRAIN_MARK_INDICES)
                    return true;
                int first = *vertCount;
                for (int i = 0; i < n; i++)
                    verts[(*vertCount)++] =
                            Y3DLitVertex(poly[i], 0xFFFFFFFF, 0xFF000000,
                                         (poly[i].x - left) / (right - left),
                                         (poly[i].z - nearZ) / (farZ - nearZ));
                // The clipped shape is convex, so a fan from its first corner covers it with n - 2
                // triangles.
                for (int i = 1; i + 1 < n; i++) {
                    indices[(*indexCount)++] = (WORD)first;
                    indices[(*indexCount)++] = (WORD)(first + i);
                    indices[(*indexCount)++] = (WORD)(first + i + 1);
                }
            }
        }
    }
    return true;
}
