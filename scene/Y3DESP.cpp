/*
 * Loads a collision world from a file into flat arrays that point into one another, and decodes
 * the flag word of a side. Load checks the header, then runs one reader per lump in dependency
 * order, because each reader turns file indices into pointers into arrays that must already exist.
 * ReadLump bounds every lump against the file, and the readers check the records before building
 * from them, so a damaged file ends in Release and an empty object. The block lump is the
 * exception: its failure is logged and loading goes on. The arrays come from malloc and belong to
 * the object until Release frees them.
 */
#include "scene/Y3DESP.h"

#include <cstdlib>
#include <cstring>

#include "base/YFileImage.h"
#include "base/YLogFile.h"
#include "render/Y3DBoundingVolume.h"

namespace {

// first .. first + count - 1 lies within an array of size elements.
bool RangeWithin(int32_t first, int32_t count, int size)
{
    // The sum is taken in 64 bits so that two large file values cannot wrap round to a small one.
    // With size 5, first 3 and count 2 pass (5 <= 5), while first 4 and count 2 fail. An empty
    // range passes even at first == size.
    return first >= 0 && count >= 0 && (int64_t)first + count <= size;
}

// Allocates at least one element, so a null result means that memory ran out and not that count
// was zero. No constructor runs and the memory is not cleared, so the caller must set each field
// it relies on.
template <typename T>
T* AllocArray(int count)
{
    return (T*)malloc(sizeof(T) * (size_t)(count > 0 ? count : 1));
}

// Takes the pointer by reference to null it after the free. A second call is then harmless, which
// lets Release run on an object that is empty or only partly loaded.
template <typename T>
void FreeArray(T*& array)
{
    free(array);
    array = nullptr;
}

}  // namespace

// Nulls the array pointers and zeroes their counts before anything is loaded, because Load calls
// Release first and Release passes those pointers to free.
Y3DESP::Y3DESP()
{
    m_nSideTests = 0;
    m_pPlanes = nullptr;
    m_pSides = nullptr;
    m_pLeaves = nullptr;
    m_pClusters = nullptr;
    m_pBlocks = nullptr;
    m_pVertices = nullptr;
    memset(m_vRectMins, 0, sizeof(m_vRectMins));
    memset(m_vRectMaxs, 0, sizeof(m_vRectMaxs));
    memset(m_vBlockOrigin, 0, sizeof(m_vBlockOrigin));
    memset(m_vBlockVector, 0, sizeof(m_vBlockVector));
    memset(m_nBlockSize, 0, sizeof(m_nBlockSize));
    memset(m_nBlockCount, 0, sizeof(m_nBlockCount));
    memset(m_fInvBlockSize, 0, sizeof(m_fInvBlockSize));
    m_pIndices = nullptr;
    m_pSideRefs = nullptr;
    m_pClusterRefs = nullptr;
    m_pBrushes = nullptr;
    m_pBrushPlanes = nullptr;
    m_nPlanes = m_nSides = m_nLeaves = m_nClusters = m_nVertices = m_nIndices = 0;
    m_nSideRefs = m_nBlocks = m_nClusterRefs = m_nBrushes = m_nBrushPlanes = 0;
    m_bUseBlockGrid = false;
    m_nQueryStamp = 0;

    m_vStart = m_vEnd = m_vDelta = m_vBestHitPoint = m_vBestNormal = Y3DVector3(0, 0, 0);
    m_fBestFraction = 1.0f;
    m_fBestExactFraction = 1.0f;
    m_pBestSide = nullptr;
    for (int i = 0; i < 2; i++)
        m_nBlockCell[i] = m_nBlockExit[i] = m_nBlockStep[i] = 0;
    m_nBlockMajor = m_nBlockMajorSteps = 0;
    m_fBlockErrStart = m_fBlockErrInc = m_fBlockDist = m_fBlockLead = 0;
    m_pBestBlock = nullptr;
    m_nMajor = m_nMajorSteps = 0;
    for (int i = 0; i < 3; i++) {
        m_nCell[i] = m_nExitCell[i] = m_nStep[i] = 0;
        m_fErrStart[i] = m_fErrInc[i] = m_fDist[i] = m_fLead[i] = 0;
    }
    m_pBestLeaf = nullptr;
    m_pCurCluster = nullptr;
    m_pClipBuffer[0] = m_pClipBuffer[1] = nullptr;
    m_nClipCapacity = 0;
}

Y3DESP::~Y3DESP() {}

// Frees what the readers and Load allocated and returns the object to its empty state; it may be
// called repeatedly. The values taken from the world info lump are left as they are until the next
// load overwrites them.
void Y3DESP::Release()
{
    FreeArray(m_pPlanes);
    FreeArray(m_pSides);
    FreeArray(m_pLeaves);
    FreeArray(m_pClusters);
    FreeArray(m_pBlocks);
    FreeArray(m_pVertices);
    FreeArray(m_pIndices);
    FreeArray(m_pSideRefs);
    FreeArray(m_pClusterRefs);
    FreeArray(m_pBrushes);
    FreeArray(m_pBrushPlanes);
    FreeArray(m_pClipBuffer[0]);
    FreeArray(m_pClipBuffer[1]);
    m_nPlanes = m_nSides = m_nLeaves = m_nClusters = m_nVertices = m_nIndices = 0;
    m_nSideRefs = m_nBlocks = m_nClusterRefs = m_nBrushes = m_nBrushPlanes = 0;
    m_nClipCapacity = 0;
    // These point into the arrays just freed, so they must be dropped together with them.
    m_pBestSide = nullptr;
    m_pBestLeaf = nullptr;
    m_pBestBlock = nullptr;
    m_pCurCluster = nullptr;
}

// Returns true only with a complete world. If the file cannot be opened, the world loaded earlier
// stays in place; any later failure leaves the object empty, since the old arrays are already gone
// by then.
bool Y3DESP::Load(const char* path)
{
    YFileImage image;
    if (!path || !image.Open(path, YFILE_READ | YFILE_BINARY)) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DESP::Load(), Cannot open file %s!", path ? path : "");
        return false;
    }
    // The readers assume null arrays and zero counts: on an empty lump most of them return without
    // touching either, so leftovers from an earlier load would survive.
    Release();

    Y3DESPFileHeader header;
    DWORD got = 0;
    image.Seek(0, 0);
    image.Read(&header, sizeof(header), &got);
    // got starts at zero, so a read that delivers nothing is caught here as well, before any
    // header field is looked at.
    if (got < sizeof(header)) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DESP::Load(), Failed to read file header");
        image.Close();
        return false;
    }
    if (header.Magic != Y3DESP_MAGIC || header.Version != Y3DESP_VERSION) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DESP::Load(), Wrong file format or version");
        image.Close();
        return false;
    }

    // Each reader turns indices into pointers into the arrays read before it; a lump that
    // others refer into must not fail.
    bool ok = ReadVertexLump(&image, &header) && ReadIndexLump(&image, &header) &&
              ReadPlaneLump(&image, &header) && ReadBrushPlaneLump(&image, &header) &&
              ReadBrushLump(&image, &header) && ReadSideRefLump(&image, &header) &&
              ReadSideLump(&image, &header) && ReadLeafLump(&image, &header) &&
              ReadClusterLump(&image, &header) && ReadWorldInfoLump(&image, &header) &&
              ReadClusterRefLump(&image, &header);
    // A reader may fail after others have succeeded, so Release has to clear whatever was built up
    // to that point.
    if (!ok) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DESP::Load(), Damaged file [%s]!", path);
        image.Close();
        Release();
        return false;
    }
    // Only the block grid reads the blocks; without them it finds nothing.
    ReadBlockLump(&image, &header);
    image.Close();

    // Finds the largest index count of any side, which sizes the two clip buffers once for the
    // whole world.
    int corners = 0;
    for (int i = 0; i < m_nSides; i++) {
        if (m_pSides[i].IndexCount > corners)
            corners = m_pSides[i].IndexCount;
    }
    // Leaves room for four entries beyond the largest side: a world whose largest side has 6
    // indices gets buffers of 10, and one without sides gets 4. Code that fills the buffers must
    // stay within this capacity.
    m_nClipCapacity = corners + 4;
    m_pClipBuffer[0] = AllocArray<Y3DVector3>(m_nClipCapacity);
    m_pClipBuffer[1] = AllocArray<Y3DVector3>(m_nClipCapacity);
    if (!m_pClipBuffer[0] || !m_pClipBuffer[1]) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DESP::Load(), Not enough memory!");
        Release();
        return false;
    }
    return true;
}

// Reads one lump whole and returns its number of records, or -1 on failure. A positive result
// hands the caller a malloc buffer to free or keep; with 0 or -1 the buffer is null, so freeing it
// is harmless.
int Y3DESP::ReadLump(YFileImage* image, const Y3DESPFileHeader* header, int lump, void** buffer,
                     int recordSize)
{
    *buffer = nullptr;
    const Y3DESPFileLumpEntry& entry = header->Lumps[lump];
    // Offset and size come from the file, so negative values are refused first and the end is
    // computed in 64 bits before it is compared with the file size.
    if (entry.Offset < 0 || entry.Size < 0 ||
        (int64_t)entry.Offset + entry.Size > (int64_t)image->m_dwSize)
        return -1;
    // A size that is not a whole number of records means damage or a different record layout: 7
    // bytes of 2-byte indices are refused rather than rounded down to 3.
    if (entry.Size % recordSize != 0)
        return -1;
    if (entry.Size == 0)
        return 0;
    void* data = malloc((size_t)entry.Size);
    if (!data)
        return -1;
    DWORD got = 0;
    image->Seek(entry.Offset, 0);
    image->Read(data, (DWORD)entry.Size, &got);
    if (got != (DWORD)entry.Size) {
        free(data);
        return -1;
    }
    *buffer = data;
    return entry.Size / recordSize;
}

// Converts the file records to Y3DVector3 in a new array and frees the raw buffer. The count is
// set last, so it is nonzero only when the array is filled.
bool Y3DESP::ReadVertexLump(YFileImage* image, const Y3DESPFileHeader* header)
{
    void* data;
    int count = ReadLump(image, header, Y3DESP_LUMP_VERTEX, &data, sizeof(Y3DESPFileVertex));
    if (count < 0) {
        Y3DErrorLog::Log(g_pY3DLog, "Failed to read vertex lump Y3DESP::ReadVertexLump");
        return false;
    }
    // An empty lump is valid: the array stays null and the count zero. Later range checks against
    // zero then accept only empty ranges, which is why they need no separate null test.
    if (count == 0)
        return true;
    m_pVertices = AllocArray<Y3DVector3>(count);
    if (!m_pVertices) {
        free(data);
        Y3DErrorLog::Log(g_pY3DLog, "Not enough memory in Y3DESP::ReadVertexLump");
        return false;
    }
    const Y3DESPFileVertex* in = (const Y3DESPFileVertex*)data;
    for (int i = 0; i < count; i++)
        m_pVertices[i] = Y3DVector3(in[i].x, in[i].y, in[i].z);
    free(data);
    m_nVertices = count;
    return true;
}

// Keeps the raw buffer as the index array without copying, which works because Release frees with
// the same allocator. The values are not checked here: they count from a side's first vertex, so
// ReadSideLump checks them once that vertex is known.
bool Y3DESP::ReadIndexLump(YFileImage* image, const Y3DESPFileHeader* header)
{
    void* data;
    int count = ReadLump(image, header, Y3DESP_LUMP_INDEX, &data, sizeof(WORD));
    if (count < 0) {
        Y3DErrorLog::Log(g_pY3DLog, "Failed to read index lump Y3DESP::ReadIndexLump");
        return false;
    }
    m_pIndices = (WORD*)data;
    m_nIndices = count;
    return true;
}

bool Y3DESP::ReadPlaneLump(YFileImage* image, const Y3DESPFileHeader* header)
{
    void* data;
    int count = ReadLump(image, header, Y3DESP_LUMP_PLANE, &data, sizeof(Y3DESPFilePlane));
    if (count < 0) {
        Y3DErrorLog::Log(g_pY3DLog, "Failed to read plane lump Y3DESP::ReadPlaneLump");
        return false;
    }
    if (count == 0)
        return true;
    m_pPlanes = AllocArray<Y3DPlane>(count);
    if (!m_pPlanes) {
        free(data);
        Y3DErrorLog::Log(g_pY3DLog, "Not enough memory in Y3DESP::ReadPlaneLump");
        return false;
    }
    const Y3DESPFilePlane* in = (const Y3DESPFilePlane*)data;
    for (int i = 0; i < count; i++) {
        Y3DPlane& p = m_pPlanes[i];
        // The array comes from malloc, so this clears whatever part of the plane the assignments
        // below do not set.
        memset(&p, 0, sizeof(p));
        p.Normal = Y3DVector3(in[i].Normal[0], in[i].Normal[1], in[i].Normal[2]);
        p.Dist = in[i].Dist;
        // Type and sign bits are not stored in the file record; both are derived from the normal
        // here, so code that changes a normal must recompute them.
        p.Type = ClassifyPlaneNormal(p.Normal);
        p.SignBits = VecSignBits(p.Normal);
    }
    free(data);
    m_nPlanes = count;
    return true;
}

// Resolves plane numbers to pointers into m_pPlanes, so the planes must be read first and their
// array must not move afterwards.
bool Y3DESP::ReadBrushPlaneLump(YFileImage* image, const Y3DESPFileHeader* header)
{
    void* data;
    int count = ReadLump(image, header, Y3DESP_LUMP_BRUSHPLANE, &data, sizeof(int32_t));
    if (count < 0) {
        Y3DErrorLog::Log(g_pY3DLog,
                         "Failed to read plane reference lump Y3DESP::ReadBrushPlaneLump");
        return false;
    }
    if (count == 0)
        return true;
    const int32_t* in = (const int32_t*)data;
    // All references are checked before anything is allocated, so a bad one leaves no half-built
    // array and only the raw buffer to free.
    for (int i = 0; i < count; i++) {
        if (!RangeWithin(in[i], 1, m_nPlanes)) {
            free(data);
            Y3DErrorLog::Log(g_pY3DLog,
                             "Failed to read plane reference lump Y3DESP::ReadBrushPlaneLump");
            return false;
        }
    }
    m_pBrushPlanes = AllocArray<Y3DPlane*>(count);
    if (!m_pBrushPlanes) {
        free(data);
        Y3DErrorLog::Log(g_pY3DLog, "Not enough memory, Y3DESP::ReadBrushPlaneLump");
        return false;
    }
    for (int i = 0; i < count; i++)
        m_pBrushPlanes[i] = m_pPlanes + in[i];
    free(data);
    m_nBrushPlanes = count;
    return true;
}

// Each brush becomes a pointer and a count over a run of m_pBrushPlanes, so ReadBrushPlaneLump
// must have run before.
bool Y3DESP::ReadBrushLump(YFileImage* image, const Y3DESPFileHeader* header)
{
    void* data;
    int count = ReadLump(image, header, Y3DESP_LUMP_BRUSH, &data, sizeof(Y3DESPFileBrush));
    if (count < 0) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DESP::ReadBrushLump, Failed to read brush lump");
        return false;
    }
    if (count == 0)
        return true;
    const Y3DESPFileBrush* in = (const Y3DESPFileBrush*)data;
    for (int i = 0; i < count; i++) {
        if (!RangeWithin(in[i].FirstBrushPlane, in[i].BrushPlaneCount, m_nBrushPlanes)) {
            free(data);
            Y3DErrorLog::Log(g_pY3DLog, "Y3DESP::ReadBrushLump, Failed to read brush lump");
            return false;
        }
    }
    m_pBrushes = AllocArray<Y3DESPBrush>(count);
    if (!m_pBrushes) {
        free(data);
        Y3DErrorLog::Log(g_pY3DLog, "Y3DESP::ReadBrushLump, Not enough memory");
        return false;
    }
    for (int i = 0; i < count; i++) {
        // With an empty brush plane lump the range check has let through only first 0 with count
        // 0, so a null pointer here goes with an empty run.
        m_pBrushes[i].FirstPlane =
            m_pBrushPlanes ? m_pBrushPlanes + in[i].FirstBrushPlane : nullptr;
        m_pBrushes[i].Count = in[i].BrushPlaneCount;
    }
    free(data);
    m_nBrushes = count;
    return true;
}

bool Y3DESP::ReadSideRefLump(YFileImage* image, const Y3DESPFileHeader* header)
{
    void* data;
    int count = ReadLump(image, header, Y3DESP_LUMP_SIDEREF, &data, sizeof(int32_t));
    if (count < 0) {
        Y3DErrorLog::Log(g_pY3DLog, "Failed to read leaf side lump Y3DESP::ReadSideRefLump");
        return false;
    }
    // Each ref is relative to its cluster's first side: the cluster reader checks them.
    m_pSideRefs = (int*)data;
    m_nSideRefs = count;
    return true;
}

// Links each side to its plane, vertices, indices and brush, and computes its bounding box, which
// the file does not supply. It needs the vertex, index, plane and brush arrays in place.
bool Y3DESP::ReadSideLump(YFileImage* image, const Y3DESPFileHeader* header)
{
    void* data;
    int count = ReadLump(image, header, Y3DESP_LUMP_SIDE, &data, sizeof(Y3DESPFileSide));
    if (count < 0) {
        Y3DErrorLog::Log(g_pY3DLog, "Failed to read side lump Y3DESP::ReadSideLump");
        return false;
    }
    if (count == 0)
        return true;
    const Y3DESPFileSide* in = (const Y3DESPFileSide*)data;
    for (int i = 0; i < count; i++) {
        const Y3DESPFileSide& s = in[i];
        // The plane is tested only against the upper bound because a negative number is accepted
        // and means a side without a plane.
        bool valid = s.Plane < m_nPlanes &&
                     RangeWithin(s.FirstVertex, s.VertexCount, m_nVertices) &&
                     RangeWithin(s.FirstIndex, s.IndexCount, m_nIndices);
        // Indices are relative to the side's first vertex: with FirstVertex 100, index 3 names
        // vertex 103, which must exist. Testing valid first keeps the loop from reading m_pIndices
        // when the index range itself was bad.
        for (int k = 0; valid && k < s.IndexCount; k++)
            valid = (int64_t)s.FirstVertex + m_pIndices[s.FirstIndex + k] < m_nVertices;
        if (!valid) {
            free(data);
            Y3DErrorLog::Log(g_pY3DLog, "Failed to read side lump Y3DESP::ReadSideLump");
            return false;
        }
    }
    m_pSides = AllocArray<Y3DESPSide>(count);
    if (!m_pSides) {
        free(data);
        Y3DErrorLog::Log(g_pY3DLog, "Not enough memory in Y3DESP::ReadSideLump");
        return false;
    }
    for (int i = 0; i < count; i++) {
        const Y3DESPFileSide& s = in[i];
        Y3DESPSide& side = m_pSides[i];
        // A side may end up with a null plane, so code that uses the plane has to test it, as the
        // box code below does.
        side.Plane = s.Plane >= 0 ? m_pPlanes + s.Plane : nullptr;
        side.FirstVertex = m_pVertices ? m_pVertices + s.FirstVertex : nullptr;
        side.VertexCount = s.VertexCount;
        side.FirstIndex = m_pIndices ? m_pIndices + s.FirstIndex : nullptr;
        side.IndexCount = s.IndexCount;
        side.Flags = s.Flags;
        // No query reads the brushes; an index outside the brush lump names none.
        side.Brush = RangeWithin(s.Brush, 1, m_nBrushes) ? m_pBrushes + s.Brush : nullptr;
        side.Stamp = 0;

        // The box covers the corners and the same corners moved half a normal length behind the
        // plane, so a flat side gets some thickness. For a floor at y = 10 with normal (0, 1, 0)
        // it spans 9.5 to 10 in y; a two-sided one also grows to the front and reaches 10.5.
        Y3DAABB& box = side.Box;
        AABBResetBounds(&box.Mins, &box.Maxs);
        for (int k = 0; k < s.IndexCount; k++) {
            const Y3DVector3& v = side.FirstVertex[side.FirstIndex[k]];
            AABBAddPoint(&box.Mins, &box.Maxs, v);
            if (side.Plane) {
                const Y3DVector3 half = VecScale(side.Plane->Normal, 0.5f);
                AABBAddPoint(&box.Mins, &box.Maxs, VecSub(v, half));
                if (s.Flags & Y3DESP_SIDE_TWOSIDED)
                    AABBAddPoint(&box.Mins, &box.Maxs, VecAdd(v, half));
            }
        }
        AABBCompleteFromBounds(&box);
    }
    free(data);
    m_nSides = count;
    return true;
}

// A leaf is a run of side references. Only the run is checked here; what the references name
// depends on the cluster that owns the leaf, so ReadClusterLump checks that.
bool Y3DESP::ReadLeafLump(YFileImage* image, const Y3DESPFileHeader* header)
{
    void* data;
    int count = ReadLump(image, header, Y3DESP_LUMP_LEAF, &data, sizeof(Y3DESPFileLeaf));
    if (count < 0) {
        Y3DErrorLog::Log(g_pY3DLog, "Failed to read leaf lump Y3DESP::ReadLeafLump");
        return false;
    }
    if (count == 0)
        return true;
    const Y3DESPFileLeaf* in = (const Y3DESPFileLeaf*)data;
    for (int i = 0; i < count; i++) {
        if (!RangeWithin(in[i].FirstSideRef, in[i].SideRefCount, m_nSideRefs)) {
            free(data);
            Y3DErrorLog::Log(g_pY3DLog, "Failed to read leaf lump Y3DESP::ReadLeafLump");
            return false;
        }
    }
    m_pLeaves = AllocArray<Y3DESPLeaf>(count);
    if (!m_pLeaves) {
        free(data);
        Y3DErrorLog::Log(g_pY3DLog, "Not enough memory in Y3DESP::ReadLeafLump");
        return false;
    }
    for (int i = 0; i < count; i++) {
        m_pLeaves[i].FirstSideRef = m_pSideRefs ? m_pSideRefs + in[i].FirstSideRef : nullptr;
        m_pLeaves[i].Count = in[i].SideRefCount;
    }
    free(data);
    m_nLeaves = count;
    return true;
}

// A cluster is a box with its own grid of cells, one leaf per cell, over a run of sides. The
// reader needs both the sides and the leaves, since it checks the leaves' references against the
// cluster's side count.
bool Y3DESP::ReadClusterLump(YFileImage* image, const Y3DESPFileHeader* header)
{
    void* data;
    int count = ReadLump(image, header, Y3DESP_LUMP_CLUSTER, &data, sizeof(Y3DESPFileCluster));
    if (count < 0) {
        Y3DErrorLog::Log(g_pY3DLog, "Failed to read cluster lump Y3DESP::ReadClusterLump");
        return false;
    }
    if (count == 0)
        return true;
    const Y3DESPFileCluster* in = (const Y3DESPFileCluster*)data;
    for (int i = 0; i < count; i++) {
        const Y3DESPFileCluster& c = in[i];
        bool valid = RangeWithin(c.FirstSide, c.SideCount, m_nSides) &&
                     RangeWithin(c.FirstLeaf, c.LeafCount, m_nLeaves);
        // Multiplies the three cell counts and stops as soon as the product exceeds the leaf
        // count, which also keeps it from overflowing 64 bits. In the end it must match exactly: 4
        // x 2 x 3 cells need 24 leaves, so any cell inside the grid has a leaf.
        int64_t cells = 1;
        for (int k = 0; valid && k < 3; k++) {
            valid = c.CellSize[k] > 0 && c.CellCount[k] >= 0;
            cells *= valid ? c.CellCount[k] : 0;
            if (cells > c.LeafCount)
                valid = false;
        }
        valid = valid && cells == c.LeafCount;
        // Side references count from the cluster's first side. With FirstSide 200 and SideCount
        // 50, reference 49 means side 249 and reference 50 is refused, as it would leave the
        // cluster's run.
        for (int l = 0; valid && l < c.LeafCount; l++) {
            const Y3DESPLeaf& leaf = m_pLeaves[c.FirstLeaf + l];
            for (int r = 0; valid && r < leaf.Count; r++)
                valid = leaf.FirstSideRef[r] >= 0 && leaf.FirstSideRef[r] < c.SideCount;
        }
        if (!valid) {
            free(data);
            Y3DErrorLog::Log(g_pY3DLog, "Failed to read cluster lump Y3DESP::ReadClusterLump");
            return false;
        }
    }
    m_pClusters = AllocArray<Y3DESPCluster>(count);
    if (!m_pClusters) {
        free(data);
        Y3DErrorLog::Log(g_pY3DLog, "Not enough memory in Y3DESP::ReadClusterLump");
        return false;
    }
    for (int i = 0; i < count; i++) {
        const Y3DESPFileCluster& c = in[i];
        Y3DESPCluster& cluster = m_pClusters[i];
        cluster.Box.Mins = Y3DVector3(c.Mins[0], c.Mins[1], c.Mins[2]);
        cluster.Box.Maxs = Y3DVector3(c.Maxs[0], c.Maxs[1], c.Maxs[2]);
        AABBCompleteFromBounds(&cluster.Box);
        cluster.GridOrigin = Y3DVector3(c.GridOrigin[0], c.GridOrigin[1], c.GridOrigin[2]);
        cluster.GridVector = Y3DVector3(c.GridVector[0], c.GridVector[1], c.GridVector[2]);
        // The check above has made sure that every cell size is positive, so the reciprocal never
        // divides by zero.
        for (int k = 0; k < 3; k++) {
            cluster.CellSize[k] = c.CellSize[k];
            cluster.CellCount[k] = c.CellCount[k];
            cluster.InvCellSize[k] = 1.0f / (float)c.CellSize[k];
        }
        cluster.FirstSide = m_pSides ? m_pSides + c.FirstSide : nullptr;
        cluster.SideCount = c.SideCount;
        cluster.FirstLeaf = m_pLeaves ? m_pLeaves + c.FirstLeaf : nullptr;
        cluster.LeafCount = c.LeafCount;
        // Steps in the leaf array for one cell along each axis: axis 0 runs fastest, then axis 2,
        // then axis 1. With counts 4, 2, 3 the strides are 1, 12, 4, so cell (1, 1, 2) is leaf 1 +
        // 12 + 8 = 21 of 24.
        cluster.Stride[0] = 1;
        cluster.Stride[1] = c.CellCount[0] * c.CellCount[2];
        cluster.Stride[2] = c.CellCount[0];
        cluster.Stamp = 0;
    }
    free(data);
    m_nClusters = count;
    return true;
}

// Copies the rectangle and the block grid layout, both given for two axes. It returns true in
// every case, so it cannot make Load fail; it has to run before ReadBlockLump, which compares the
// blocks with this grid.
bool Y3DESP::ReadWorldInfoLump(YFileImage* image, const Y3DESPFileHeader* header)
{
    Y3DESPFileWorldInfo info;
    memset(&info, 0, sizeof(info));
    void* data;
    // A missing, short or unreadable lump leaves the world info zeroed.
    if (ReadLump(image, header, Y3DESP_LUMP_WORLDINFO, &data, sizeof(info)) > 0)
        memcpy(&info, data, sizeof(info));
    // ReadLump nulls the buffer before it can fail, so this free is valid on every path.
    free(data);
    for (int k = 0; k < 2; k++) {
        m_vRectMins[k] = info.RectMins[k];
        m_vRectMaxs[k] = info.RectMaxs[k];
        m_vBlockOrigin[k] = info.BlockOrigin[k];
        m_vBlockVector[k] = info.BlockVector[k];
        m_nBlockSize[k] = info.BlockSize[k];
        m_nBlockCount[k] = info.BlockCount[k];
        // A block size of zero or less gives an inverse of 0 instead of a division by zero.
        // ReadBlockLump refuses blocks for such a grid.
        m_fInvBlockSize[k] = info.BlockSize[k] > 0 ? 1.0f / (float)info.BlockSize[k] : 0.0f;
    }
    return true;
}

// Checks that each entry names an existing cluster, then keeps the raw buffer as the array. Unlike
// the brush planes, these stay numbers and are not turned into pointers.
bool Y3DESP::ReadClusterRefLump(YFileImage* image, const Y3DESPFileHeader* header)
{
    void* data;
    int count = ReadLump(image, header, Y3DESP_LUMP_CLUSTERREF, &data, sizeof(int32_t));
    const int32_t* in = (const int32_t*)data;
    // A bad entry frees the buffer and sets count to -1. The loop condition tests count before
    // anything else, so the loop ends without reading the freed data, and the failure joins that
    // of ReadLump below.
    for (int i = 0; count > 0 && i < count; i++) {
        if (!RangeWithin(in[i], 1, m_nClusters)) {
            free(data);
            count = -1;
        }
    }
    if (count < 0) {
        Y3DErrorLog::Log(g_pY3DLog,
                         "Failed to read cluster reference lump Y3DESP::ReadClusterRefLump");
        return false;
    }
    m_pClusterRefs = (int*)data;
    m_nClusterRefs = count;
    return true;
}

// Builds the blocks, each a run of cluster references, from the grid sizes and references read
// earlier. On failure m_pBlocks stays null and m_nBlocks zero; Load ignores the result and keeps
// the rest of the world.
bool Y3DESP::ReadBlockLump(YFileImage* image, const Y3DESPFileHeader* header)
{
    void* data;
    int count = ReadLump(image, header, Y3DESP_LUMP_BLOCK, &data, sizeof(Y3DESPFileBlock));
    bool valid = count >= 0;
    const Y3DESPFileBlock* in = (const Y3DESPFileBlock*)data;
    if (valid && count > 0) {
        // The blocks must fill the world info's grid exactly.
        valid = m_nBlockSize[0] > 0 && m_nBlockSize[1] > 0 && m_nBlockCount[0] > 0 &&
                m_nBlockCount[1] > 0 && (int64_t)m_nBlockCount[0] * m_nBlockCount[1] == count;
        // This runs only when the grid matched, for example 8 x 6 blocks with exactly 48 records.
        for (int i = 0; valid && i < count; i++)
            valid = RangeWithin(in[i].FirstClusterRef, in[i].ClusterRefCount, m_nClusterRefs);
    }
    if (!valid) {
        free(data);
        Y3DErrorLog::Log(g_pY3DLog, "Failed to read block lump Y3DESP::ReadBlockLump");
        return false;
    }
    if (count == 0)
        return true;
    m_pBlocks = AllocArray<Y3DESPBlock>(count);
    if (!m_pBlocks) {
        free(data);
        Y3DErrorLog::Log(g_pY3DLog, "Not enough memory in Y3DESP::ReadBlockLump");
        return false;
    }
    for (int i = 0; i < count; i++) {
        m_pBlocks[i].FirstClusterRef = m_pClusterRefs + in[i].FirstClusterRef;
        m_pBlocks[i].Count = in[i].ClusterRefCount;
    }
    free(data);
    m_nBlocks = count;
    return true;
}

// Unpacks a side's flag word into separate properties; fields without a flag here are left at
// zero.
void Y3DESP::DecodeSideFlags(DWORD flags, Y3DMeshProps* props)
{
    memset(props, 0, sizeof(*props));
    props->TwoSided = (flags & Y3DESP_SIDE_TWOSIDED) ? 1 : 0;
    props->CanShootThrough = (flags & Y3DESP_SIDE_SHOOTTHROUGH) ? 1 : 0;
    props->NoMark = (flags & Y3DESP_SIDE_NOMARK) ? 1 : 0;
    props->CanPickThrough = (flags & Y3DESP_SIDE_PICKTHROUGH) ? 1 : 0;
    // The material field counts from 1 while the property counts from 0, so 5 becomes 4 and 7
    // becomes 6. A field of 0 or above 7 falls back to 0, the same result as a field of 1.
    DWORD material = (flags & Y3DESP_MATERIAL_MASK) >> Y3DESP_MATERIAL_SHIFT;
    props->MaterialType = material >= 1 && material <= 7 ? (int32_t)material - 1 : 0;
}
