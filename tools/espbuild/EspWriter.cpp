/*
 * Turns the contents of a collision world file into bytes. The image begins with a magic number, a
 * version and a table of zeroed lump entries; the lumps are then appended in order, and each entry
 * is patched once its lump's position and length are known. Everything goes through one byte
 * writer over a single growing vector, so the vector's length doubles as the current file
 * position. Writing to disk builds the whole image in memory first, and the entry lookup reads the
 * same table back.
 */
#include "tools/espbuild/EspWriter.h"

#include <cstdio>
#include <cstring>

namespace {

// Appends to a vector it does not own, which must outlive it.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>* out) : m_out(out) {}
    // Shifting the value out byte by byte puts the low byte first whatever the host's byte order:
    // 0x01020304 becomes 04 03 02 01. The other numeric writers keep to the same order.
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            m_out->push_back((uint8_t)(v >> (8 * i)));
    }
    void I32(int32_t v) { U32((uint32_t)v); }
    void U16(uint16_t v)
    {
        m_out->push_back((uint8_t)v);
        m_out->push_back((uint8_t)(v >> 8));
    }
    void F32(float v)
    {
        uint32_t bits;
        memcpy(&bits, &v, 4);
        U32(bits);
    }
    void Floats(const float* v, int n)
    {
        for (int i = 0; i < n; i++)
            F32(v[i]);
    }
    void Ints(const int32_t* v, int n)
    {
        for (int i = 0; i < n; i++)
            I32(v[i]);
    }
    void Align4()
    {
        while (m_out->size() % 4)
            m_out->push_back(0);
    }
    size_t Size() const { return m_out->size(); }
    // Overwrites four bytes that are already there without growing the vector, so at + 3 must lie
    // below Size().
    void PatchI32(size_t at, int32_t v)
    {
        for (int i = 0; i < 4; i++)
            (*m_out)[at + i] = (uint8_t)((uint32_t)v >> (8 * i));
    }

private:
    std::vector<uint8_t>* m_out;
};

// Writes one record field at a time, so the order of the calls is the file layout and no struct
// padding gets in. A new field has to be added here as well as in the record. A lump number
// without a case writes nothing and ends up with size 0.
void WriteLump(ByteWriter& w, const EspFileData& d, int lump)
{
    switch (lump) {
    case Y3DESP_LUMP_LEAF:
        for (const auto& r : d.Leaves) {
            w.I32(r.FirstSideRef);
            w.I32(r.SideRefCount);
        }
        break;
    case Y3DESP_LUMP_PLANE:
        for (const auto& r : d.Planes) {
            w.Floats(r.Normal, 3);
            w.F32(r.Dist);
        }
        break;
    case Y3DESP_LUMP_VERTEX:
        for (const auto& r : d.Vertices) {
            w.F32(r.x);
            w.F32(r.y);
            w.F32(r.z);
        }
        break;
    case Y3DESP_LUMP_INDEX:
        for (uint16_t r : d.Indices)
            w.U16(r);
        break;
    case Y3DESP_LUMP_SIDEREF:
        w.Ints(d.SideRefs.data(), (int)d.SideRefs.size());
        break;
    case Y3DESP_LUMP_SIDE:
        for (const auto& r : d.Sides) {
            w.I32(r.Plane);
            w.I32(r.FirstVertex);
            w.I32(r.VertexCount);
            w.I32(r.FirstIndex);
            w.I32(r.IndexCount);
            w.U32(r.Flags);
            w.I32(r.Brush);
        }
        break;
    case Y3DESP_LUMP_CLUSTER:
        for (const auto& r : d.Clusters) {
            w.Floats(r.Mins, 3);
            w.Floats(r.Maxs, 3);
            w.Floats(r.GridOrigin, 3);
            w.Floats(r.GridVector, 3);
            w.Ints(r.CellSize, 3);
            w.Ints(r.CellCount, 3);
            w.I32(r.FirstSide);
            w.I32(r.SideCount);
            w.I32(r.FirstLeaf);
            w.I32(r.LeafCount);
        }
        break;
    case Y3DESP_LUMP_WORLDINFO:
        for (const auto& r : d.WorldInfo) {
            w.Floats(r.RectMins, 2);
            w.Floats(r.RectMaxs, 2);
            w.Floats(r.BlockOrigin, 2);
            w.Floats(r.BlockVector, 2);
            w.Ints(r.BlockSize, 2);
            w.Ints(r.BlockCount, 2);
        }
        break;
    case Y3DESP_LUMP_BLOCK:
        for (const auto& r : d.Blocks) {
            w.I32(r.FirstClusterRef);
            w.I32(r.ClusterRefCount);
        }
        break;
    case Y3DESP_LUMP_CLUSTERREF:
        w.Ints(d.ClusterRefs.data(), (int)d.ClusterRefs.size());
        break;
    case Y3DESP_LUMP_BRUSH:
        for (const auto& r : d.Brushes) {
            w.I32(r.FirstBrushPlane);
            w.I32(r.BrushPlaneCount);
        }
        break;
    case Y3DESP_LUMP_BRUSHPLANE:
        w.Ints(d.BrushPlanes.data(), (int)d.BrushPlanes.size());
        break;
    }
}

}  // namespace

std::vector<uint8_t> EspWriteImage(const EspFileData& data)
{
    std::vector<uint8_t> image;
    ByteWriter w(&image);
    w.U32(Y3DESP_MAGIC);
    w.I32(Y3DESP_VERSION);
    for (int i = 0; i < Y3DESP_LUMP_COUNT; i++) {
        w.I32(0);
        w.I32(0);
    }
    for (int lump = 0; lump < Y3DESP_LUMP_COUNT; lump++) {
        // Pads before the offset is taken, so the filler belongs to no lump. Three 16-bit indices
        // give a lump of size 6, then two zero bytes, and the next lump starts on the multiple of
        // four.
        w.Align4();
        const size_t offset = w.Size();
        WriteLump(w, data, lump);
        // The table follows the 8 bytes of magic and version, with offset then size per lump: lump
        // 0 is patched at 8 and 12, lump 1 at 16 and 20.
        w.PatchI32(8 + 8 * lump, (int32_t)offset);
        w.PatchI32(12 + 8 * lump, (int32_t)(w.Size() - offset));
    }
    return image;
}

bool EspWriteFile(const char* path, const EspFileData& data, std::string* error)
{
    std::vector<uint8_t> image = EspWriteImage(data);
    FILE* f = fopen(path, "wb");
    if (!f) {
        *error = std::string("cannot create ") + path;
        return false;
    }
    bool ok = fwrite(image.data(), 1, image.size(), f) == image.size();
    // fclose comes first in the expression so the file is closed even after a short write; it also
    // flushes buffered bytes, so its failure counts as a failed write.
    ok = fclose(f) == 0 && ok;
    if (!ok)
        *error = std::string("cannot write ") + path;
    return ok;
}

Y3DESPFileLumpEntry EspLumpEntry(const std::vector<uint8_t>& image, int lump)
{
    Y3DESPFileLumpEntry entry = {0, 0};
    // An image shorter than the header or a lump number out of range leaves the entry at {0, 0}.
    if (image.size() >= sizeof(Y3DESPFileHeader) && lump >= 0 && lump < Y3DESP_LUMP_COUNT)
        memcpy(&entry, image.data() + 8 + 8 * lump, sizeof(entry));
    return entry;
}
