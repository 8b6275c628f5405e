/*
 * Implements one node of a model's tree: a name, stored transforms per animation frame, meshes,
 * named boxes and child nodes. Load reads a node in text or binary form and calls itself for the
 * children, while Save writes the same layout back. UpdateToFrame picks a transform and passes
 * world matrices down from parent to child, so it must run before Render or the automatic box
 * functions use a new frame. Duplicate makes a second tree that shares the heavy data of the
 * first, so the source must outlive its duplicates. Release frees the data and has to be called
 * before a node is deleted.
 */
#include "scene/Y3DFrame.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "base/YLogFile.h"
#include "platform/core/Crt.h"
#include "render/Y3DBoundingVolume.h"
#include "render/Y3DBox.h"
#include "render/Y3DDevice.h"
#include "render/Y3DRenderOptions.h"
#include "scene/Y3DMesh.h"
#include "scene/Y3DMeshSorter.h"
#include "scene/Y3DModelFileUtil.h"

#define LOG(...) Y3DErrorLog::Log(g_pY3DLog, __VA_ARGS__)

using namespace y3dfile;

namespace {

// LoadText and LoadBinary both look for this prefix, and the two save functions write the same
// text, so a change here must be made there as well.
const char kFramePrefix[] = "FRAME: ";
const Y3DPackedColor kWireColour = 0xFF00FF00, kWireSpecular = 0xFF000000;
// Deeper trees than this are taken for damaged files, before the stack runs out.
const int kMaxDepth = 64;
// Shared by all loads and not locked, so loads must not run on two threads at the same time.
int g_nLoadDepth = 0;

// Counts one level for as long as a Load call is on the stack; the destructor takes it back on the
// early returns too. The root is level 1, so 64 nested levels load and the 65th is refused.
struct DepthGuard {
    DepthGuard() { g_nLoadDepth++; }
    ~DepthGuard() { g_nLoadDepth--; }
    bool TooDeep() const { return g_nLoadDepth > kMaxDepth; }
};

bool NoRenderMode()
{
    return g_Y3DRunMode == Y3D_RUNMODE_NORENDER;
}

// Extents of zero on all three axes mean that nothing has been gathered yet. The first box is then
// copied, because merging it with an empty box at the origin would stretch the result to the
// origin.
void Accumulate(Y3DOBB* acc, const Y3DOBB& box)
{
    if (acc->Extents.x == 0 && acc->Extents.y == 0 && acc->Extents.z == 0) {
        *acc = box;
    } else {
        // The merge gets a copy as its input because its output goes into the same box.
        Y3DOBB a = *acc;
        MergeOBB(acc, &a, &box);
    }
}

}  // namespace

// Carries a box through a matrix. Points and directions need different handling: the centre takes
// the translation, the axes must not.
Y3DOBB TransformOBB(const Y3DOBB& in, const Y3DMatrix4& m)
{
    Y3DOBB out = in;
    Y3DVector3 origin = VecMulMatrix(Y3DVector3(0, 0, 0), m);
    out.Center = VecMulMatrix(in.Center, m);
    // Subtracting the transformed origin removes the translation. With a shift of (5,0,0), the
    // axis (1,0,0) goes to (6,0,0), and minus (5,0,0) it is (1,0,0) again.
    out.XAxis = VecMulMatrix(in.XAxis, m) - origin;
    out.YAxis = VecMulMatrix(in.YAxis, m) - origin;
    out.ZAxis = VecMulMatrix(in.ZAxis, m) - origin;
    OBBCompleteExtents(&out);
    return out;
}

Y3DOBB PlaceAABB(const Y3DAABB& box, const Y3DMatrix4& m)
{
    Y3DOBB out;
    memset(&out, 0, sizeof out);
    out.Center = VecMulMatrix(box.Center, m);
    // The box is aligned to the axes, so its directions after the transform are simply the first
    // three rows of the matrix. A scale stays in the length of these axes: doubling x gives
    // (2,0,0) while the copied extent is unchanged.
    out.XAxis = Y3DVector3(m._11, m._12, m._13);
    out.YAxis = Y3DVector3(m._21, m._22, m._23);
    out.ZAxis = Y3DVector3(m._31, m._32, m._33);
    out.Extents = box.Extents;
    OBBCompleteExtents(&out);
    return out;
}

// Leaves the node empty and without a device. Init or Duplicate must run before meshes or children
// are added, because those two set up the lists.
Y3DFrame::Y3DFrame()
    : m_pDevice(nullptr), m_pParent(nullptr), m_pChildIter(nullptr), m_pMeshIter(nullptr),
      m_pFrameTMs(nullptr), m_matWorld(Mat4Identity()), m_nVertTotal(0), m_nIndexTotal(0),
      m_nMaxFrameCount(0), m_nFrameCount(0), m_nCurrentFrame(0), m_nCurrentStoredFrame(0),
      m_pAutoOBBs(nullptr), m_pAutoAABBs(nullptr), m_nBoxCount(0), m_pBoxes(nullptr),
      m_pWireBox(nullptr), m_nBoxTotal(0), m_bDuplicated(false)
{
    m_StoredVector[0] = m_StoredVector[1] = m_StoredVector[2] = 0;
}

// Frees nothing. Release must come first, as LoadChildren and Duplicate do before they delete a
// child.
Y3DFrame::~Y3DFrame() = default;

// The first and last arguments are ignored. The three floats are only kept for GetStoredVector and
// have no effect on the transforms.
bool Y3DFrame::StoreVector(int, float x, float y, float z, int)
{
    m_StoredVector[0] = x;
    m_StoredVector[1] = y;
    m_StoredVector[2] = z;
    return true;
}

// These accept their arguments, change nothing and report success, so a caller carries on as if
// the work were done.
bool Y3DFrame::Reserved8(int, int, int, int, int, int, int, int) { return true; }
bool Y3DFrame::Reserved6(int, int, int, int, int, int) { return true; }
bool Y3DFrame::Reserved5(int, int, int, int, int) { return true; }
bool Y3DFrame::LoadExtra(Y3DDevice*, YFile*) { return true; }

Y3DVector3 Y3DFrame::GetStoredVector()
{
    return Y3DVector3(m_StoredVector[0], m_StoredVector[1], m_StoredVector[2]);
}

// Prepares an empty node with room for frameCount transforms. It deletes the old transform array,
// so it must not be called on a duplicate, whose array belongs to the source.
bool Y3DFrame::Init(Y3DDevice* device, int frameCount)
{
    // At least one transform is needed, because UpdateToFrame divides by the count.
    if (frameCount < 1) return false;
    if (!m_ChildFrames.Init() || !m_Meshes.Init()) return false;
    m_pDevice = device;
    m_nFrameCount = m_nMaxFrameCount = frameCount;
    delete[] m_pFrameTMs;
    m_pFrameTMs = new (std::nothrow) Y3DMatrix4[frameCount];
    if (!m_pFrameTMs) return false;
    // The matrices start as zeros and not as identity, so the loader has to fill them before
    // UpdateToFrame can give a useful result.
    memset((void*)m_pFrameTMs, 0, sizeof(Y3DMatrix4) * (size_t)frameCount);
    m_nCurrentFrame = m_nCurrentStoredFrame = 0;
    m_nVertTotal = m_nIndexTotal = m_nBoxTotal = 0;
    m_matWorld = Mat4Identity();
    m_nBoxCount = 0;
    m_pBoxes = nullptr;
    m_pWireBox = new (std::nothrow) Y3DBox;
    if (!m_pWireBox) return false;
    return m_pWireBox->Init(device, kWireColour, kWireSpecular);
}

// Takes over the child on success; on failure it stays with the caller. The totals are copied at
// this moment, so the child must be complete first: 24 vertices here and 100 in the child give
// 124, and vertices added to the child later are not counted here. The child's parent pointer is
// set by the caller.
bool Y3DFrame::AddChildFrame(Y3DFrame* frame)
{
    if (!frame || !m_ChildFrames.AddTail(frame)) return false;
    m_nVertTotal += frame->m_nVertTotal;
    m_nIndexTotal += frame->m_nIndexTotal;
    m_nBoxTotal += frame->m_nBoxTotal;
    return true;
}

// On success the node owns the mesh and Release deletes it. On failure the caller must free it, as
// LoadMeshes does.
bool Y3DFrame::AddMesh(Y3DMesh* mesh)
{
    if (!mesh || !m_Meshes.AddTail(mesh)) return false;
    m_nVertTotal += mesh->m_nVertCount;
    m_nIndexTotal += mesh->m_nIndexCount;
    return true;
}

// Grows the array by exactly one record. The new array is filled before the old one is deleted, so
// running out of memory leaves the existing boxes intact. A null name, box or reserved block
// leaves that part zero.
bool Y3DFrame::AddBoundingBox(const char* name, const Y3DOBB* box, const BYTE* reserved)
{
    Y3DFrameBox* boxes = new (std::nothrow) Y3DFrameBox[(size_t)m_nBoxCount + 1];
    if (!boxes) {
        LOG("Y3DFrame::AddBoundingBox Not enough memory!");
        return false;
    }
    if (m_nBoxCount) memcpy(boxes, m_pBoxes, sizeof(Y3DFrameBox) * (size_t)m_nBoxCount);
    Y3DFrameBox& b = boxes[m_nBoxCount];
    memset(&b, 0, sizeof b);
    // Cuts a long name to fit and always writes the terminator, which SaveText relies on when it
    // prints the name.
    lstrcpyn(b.Name, name ? name : "", sizeof b.Name);
    if (box) b.Box = *box;
    if (reserved) memcpy(b.Reserved, reserved, sizeof b.Reserved);
    delete[] m_pBoxes;
    m_pBoxes = boxes;
    m_nBoxCount++;
    m_nBoxTotal++;
    return true;
}

// Starts a walk whose position is kept in the node itself. Two walks over the children of the same
// node therefore cannot be interleaved; the meshes have a separate position.
Y3DFrame* Y3DFrame::GetFirstChildFrame()
{
    m_pChildIter = m_ChildFrames.First();
    return m_pChildIter && m_pChildIter != m_ChildFrames.End() ? (Y3DFrame*)m_pChildIter->m_pData
                                                               : nullptr;
}

// Returns null before GetFirstChildFrame has been called, and keeps returning null once the end is
// reached.
Y3DFrame* Y3DFrame::GetNextChildFrame()
{
    if (!m_pChildIter || m_pChildIter == m_ChildFrames.End()) return nullptr;
    m_pChildIter = m_pChildIter->m_pNext;
    return m_pChildIter != m_ChildFrames.End() ? (Y3DFrame*)m_pChildIter->m_pData : nullptr;
}

Y3DMesh* Y3DFrame::GetFirstMesh()
{
    m_pMeshIter = m_Meshes.First();
    return m_pMeshIter && m_pMeshIter != m_Meshes.End() ? (Y3DMesh*)m_pMeshIter->m_pData
                                                        : nullptr;
}

Y3DMesh* Y3DFrame::GetNextMesh()
{
    if (!m_pMeshIter || m_pMeshIter == m_Meshes.End()) return nullptr;
    m_pMeshIter = m_pMeshIter->m_pNext;
    return m_pMeshIter != m_Meshes.End() ? (Y3DMesh*)m_pMeshIter->m_pData : nullptr;
}

// Searches below this node and does not test the node itself. A child is compared before its own
// descendants, ignoring case, and the first match in that order wins when names repeat. Passing
// null for out just asks whether the name exists.
bool Y3DFrame::FindChildFrame(const char* name, Y3DFrame** out)
{
    if (out) *out = nullptr;
    if (!name) return false;
    for (YLinkedListNode* n = m_ChildFrames.First(); n && n != m_ChildFrames.End();
         n = n->m_pNext) {
        Y3DFrame* child = (Y3DFrame*)n->m_pData;
        if (_stricmp(child->m_szName, name) == 0) {
            if (out) *out = child;
            return true;
        }
        if (child->FindChildFrame(name, out)) return true;
    }
    return false;
}

const Y3DMatrix4& Y3DFrame::GetFrameTM(int n) const
{
    // Falls back to the first transform instead of wrapping round. With 3 stored frames, 7 gives
    // frame 0 here, while UpdateToFrame would use frame 1.
    if (n < 0 || n >= m_nFrameCount) n = 0;
    return m_pFrameTMs[n];
}

// Finds the longest animation in this subtree and stores the result in the children on the way.
// With 1 transform here, a mesh of 30 frames and a child of 45, the answer is 45. The BuildAuto
// functions size their arrays by it.
int Y3DFrame::CalcMaxFrameCount()
{
    m_nMaxFrameCount = m_nFrameCount;
    for (YLinkedListNode* n = m_Meshes.First(); n && n != m_Meshes.End(); n = n->m_pNext) {
        Y3DMesh* mesh = (Y3DMesh*)n->m_pData;
        if (mesh->m_nFrameCount > m_nMaxFrameCount) m_nMaxFrameCount = mesh->m_nFrameCount;
    }
    for (YLinkedListNode* n = m_ChildFrames.First(); n && n != m_ChildFrames.End();
         n = n->m_pNext) {
        int c = ((Y3DFrame*)n->m_pData)->CalcMaxFrameCount();
        if (c > m_nMaxFrameCount) m_nMaxFrameCount = c;
    }
    return m_nMaxFrameCount;
}

// ---------------------------------------------------------------------------------------------
// Files

bool Y3DFrame::Load(Y3DDevice* device, YFile* file)
{
    DepthGuard depth;
    if (!file || depth.TooDeep()) return false;
    if (file->m_dwOpenFlags & YFILE_TEXT) return LoadText(device, file);
    if (file->m_dwOpenFlags & YFILE_BINARY) return LoadBinary(device, file);
    return false;
}

bool Y3DFrame::LoadMeshes(Y3DDevice* device, YFile* file, int count)
{
    for (int i = 0; i < count; i++) {
        Y3DMesh* mesh = new (std::nothrow) Y3DMesh;
        if (!mesh) return false;
        // A mesh is read even when nothing will be drawn, because reading it is what moves the
        // file on to the next item. In that mode it is then freed and not added, so the node's
        // vertex and index totals stay without it.
        bool ok = mesh->Load(device, file);
        if (ok && !NoRenderMode()) ok = AddMesh(mesh);
        if (!ok || NoRenderMode()) {
            mesh->Release();
            delete mesh;
        }
        if (!ok) return false;
    }
    return true;
}

bool Y3DFrame::LoadChildren(Y3DDevice* device, YFile* file, int count)
{
    for (int i = 0; i < count; i++) {
        Y3DFrame* child = new (std::nothrow) Y3DFrame;
        if (!child) return false;
        // The parent is set before loading, since the child's FinishLoad computes a world matrix
        // from it. That matrix is provisional: the parent is still at identity, and its own
        // FinishLoad later updates the children again.
        child->m_pParent = this;
        if (!child->Load(device, file) || !AddChildFrame(child)) {
            // The child is not in the list when this is reached, so the parent's Release would not
            // find it and it must be freed here.
            child->Release();
            delete child;
            return false;
        }
    }
    return true;
}

bool Y3DFrame::FinishLoad()
{
    // Runs after the children are complete, so this update covers the whole subtree and gives it
    // valid matrices for frame 0 before the first draw.
    if (!UpdateToFrame(0, nullptr)) return false;
    CalcMaxFrameCount();
    JoinMeshDraws();
    return true;
}

// Consecutive meshes of the frame that draw alike become one draw; a failed join leaves them
// drawn one by one.
void Y3DFrame::JoinMeshDraws()
{
    std::vector<Y3DMesh*> meshes;
    for (YLinkedListNode* n = m_Meshes.First(); n && n != m_Meshes.End(); n = n->m_pNext)
        meshes.push_back((Y3DMesh*)n->m_pData);
    // Takes one run of matching meshes at a time, comparing with the first of the run and not with
    // the neighbour. If meshes 0 to 2 match and 3 does not, mesh 0 receives 1 and 2, and the next
    // run starts at 3.
    for (size_t first = 0; first < meshes.size();) {
        size_t end = first + 1;
        while (end < meshes.size() && meshes[first]->CanJoin(*meshes[end])) end++;
        // A run of one is left alone, which also keeps the address of the following element from
        // being taken past the end.
        if (end - first > 1) meshes[first]->JoinDraw(&meshes[first + 1], (int)(end - first - 1));
        first = end;
    }
}

// Reads the lines in exactly the order in which SaveText writes them: name, transforms, boxes,
// meshes, children, each group inside braces.
bool Y3DFrame::LoadText(Y3DDevice* device, YFile* file)
{
    char line[2048];
    int n = 0;
    if (!file->ReadLine(line, sizeof line, nullptr)) return false;
    file->GetStringAfter(line, kFramePrefix, m_szName);
    if (!ExpectLine(file, "{")) return false;

    char value[2048];
    if (!file->ReadLine(line, sizeof line, nullptr) ||
        !file->GetStringAfter(line, "FRAMECOUNT: ", value))
        return false;
    // Text that is not a number gives 0 and is refused below. The size test stops a damaged count
    // from causing a huge allocation: 100 transforms need at least 1000 bytes of file.
    n = atoi(value);
    // Five lines of at least two bytes per stored transform.
    if (n < 1 || !Fits(file, (int64_t)n * 5, 2)) return false;
    if (!Init(device, n)) return false;
    if (!ExpectLine(file, "{")) return false;
    for (int i = 0; i < n; i++) {
        // The indices must run 0, 1, 2 and so on without a gap or a repeat, so a misplaced block
        // is noticed at its first line.
        int index = -1;
        if (!file->ReadLine(line, sizeof line, nullptr) || sscanf(line, "\t(%d):", &index) != 1 ||
            index != i)
            return false;
        for (int r = 0; r < 4; r++) {
            if (!file->ReadLine(line, sizeof line, nullptr)) return false;
            float* row = m_pFrameTMs[i].m[r];
            // Init has zeroed the matrix, so a number that does not parse stays zero.
            sscanf(line, "\t\t[%f, %f, %f, %f]", &row[0], &row[1], &row[2], &row[3]);
        }
    }
    if (!ExpectLine(file, "}")) return false;

    if (!file->ReadLine(line, sizeof line, nullptr) ||
        !file->GetStringAfter(line, "BOUNDINGBOXNUM: ", value))
        return false;
    int boxes = atoi(value);
    // A box takes six lines, its name and five vectors, so at two bytes a line it needs at least
    // 12 bytes. Zero boxes are fine.
    if (boxes < 0 || !Fits(file, (int64_t)boxes * 6, 2)) return false;
    if (!ExpectLine(file, "{")) return false;
    for (int b = 0; b < boxes; b++) {
        char name[2048];
        if (!file->ReadLine(name, sizeof name, nullptr)) return false;
        Y3DOBB box;
        memset(&box, 0, sizeof box);
        // This order is the file format and has to match the list of parts in SaveText.
        Y3DVector3* parts[5] = {&box.Center, &box.XAxis, &box.YAxis, &box.ZAxis, &box.Extents};
        for (Y3DVector3* p : parts) {
            if (!file->ReadLine(line, sizeof line, nullptr)) return false;
            sscanf(line, "(%f, %f, %f)", &p->x, &p->y, &p->z);
        }
        OBBCompleteExtents(&box);
        // The text form does not hold the reserved bytes, so a box that goes through a text file
        // comes back with zeros there. The binary form keeps them.
        BYTE reserved[40] = {};
        if (!AddBoundingBox(name, &box, reserved)) return false;
    }
    if (!ExpectLine(file, "}")) return false;

    if (!file->ReadLine(line, sizeof line, nullptr) ||
        !file->GetStringAfter(line, "MESHCOUNT: ", value))
        return false;
    int meshes = atoi(value);
    // Counts a minimum of 16 bytes for each mesh, to turn away impossible counts before any mesh
    // is made.
    if (meshes < 0 || !Fits(file, meshes, 16)) return false;
    if (!ExpectLine(file, "{") || !LoadMeshes(device, file, meshes) || !ExpectLine(file, "}"))
        return false;

    if (!file->ReadLine(line, sizeof line, nullptr) ||
        !file->GetStringAfter(line, "CHILDCOUNT: ", value))
        return false;
    int children = atoi(value);
    if (children < 0 || !Fits(file, children, 16)) return false;
    if (!ExpectLine(file, "{") || !LoadChildren(device, file, children) ||
        !ExpectLine(file, "}"))
        return false;
    // The brace just read closed the child list; this one closes the node itself.
    if (!ExpectLine(file, "}")) return false;
    return FinishLoad();
}

bool Y3DFrame::LoadBinary(Y3DDevice* device, YFile* file)
{
    char text[2048];
    if (!file->ReadString(text, sizeof text, nullptr)) return false;
    // The prefix is 7 characters, its size less the terminator. A string without it is accepted
    // and gives the node an empty name.
    const char* name = strncmp(text, kFramePrefix, sizeof kFramePrefix - 1) == 0
                               ? text + sizeof kFramePrefix - 1
                               : "";
    // The longest name accepted is MAX_PATH - 1 characters, which leaves room for the terminator.
    if (strlen(name) >= MAX_PATH) return false;
    SafeStrCopy(m_szName, name);

    int32_t n;
    // The count is checked against the file before Init allocates that many matrices.
    if (!ReadInt(file, &n) || n < 1 || !Fits(file, n, sizeof(Y3DMatrix4))) return false;
    if (!Init(device, n)) return false;
    if (!ReadAll(file, m_pFrameTMs, (uint64_t)n * sizeof(Y3DMatrix4))) return false;

    int32_t boxes;
    if (!ReadInt(file, &boxes) || !Fits(file, boxes, sizeof(Y3DFrameBox))) return false;
    for (int b = 0; b < boxes; b++) {
        // Records are read as raw memory, so the layout of Y3DFrameBox is part of the file format.
        // Changing its fields or their order would make existing files unreadable.
        Y3DFrameBox rec;
        if (!ReadAll(file, &rec, sizeof rec)) return false;
        // The bytes come straight from the file and may lack a terminator, while AddBoundingBox
        // reads the name as a C string.
        rec.Name[sizeof rec.Name - 1] = 0;
        OBBCompleteExtents(&rec.Box);
        if (!AddBoundingBox(rec.Name, &rec.Box, rec.Reserved)) return false;
    }

    int32_t meshes, children;
    if (!ReadInt(file, &meshes) || !Fits(file, meshes, 16) || !LoadMeshes(device, file, meshes))
        return false;
    if (!ReadInt(file, &children) || !Fits(file, children, 16) ||
        !LoadChildren(device, file, children))
        return false;
    return FinishLoad();
}

bool Y3DFrame::Save(YFile* file)
{
    if (!file) return false;
    // Without the binary flag the text form is written, even if the text flag is not set either;
    // Load is stricter. Children come back through here and so use the same form.
    return (file->m_dwOpenFlags & YFILE_BINARY) ? SaveBinary(file) : SaveText(file);
}

bool Y3DFrame::SaveText(YFile* file)
{
    // The newline inside the format writes the heading and its opening brace in one call; LoadText
    // reads them as two lines. Once a write fails, ok skips the rest.
    bool ok = WriteLineF(file, "FRAME: %s\n{", m_szName) &&
              WriteLineF(file, "FRAMECOUNT: %d\n{", m_nFrameCount);
    for (int i = 0; ok && i < m_nFrameCount; i++) {
        ok = WriteLineF(file, "\t(%d):", i);
        for (int r = 0; ok && r < 4; r++) {
            const float* row = m_pFrameTMs[i].m[r];
            // Six decimals are written, so 0.1234567 comes back as 0.123457. Use the binary form
            // where exact values matter.
            ok = WriteLineF(file, "\t\t[%f, %f, %f, %f]", row[0], row[1], row[2], row[3]);
        }
    }
    ok = ok && file->WriteLine("}") && WriteLineF(file, "BOUNDINGBOXNUM: %d\n{", m_nBoxCount);
    for (int b = 0; ok && b < m_nBoxCount; b++) {
        const Y3DOBB& box = m_pBoxes[b].Box;
        const Y3DVector3* parts[5] = {&box.Center, &box.XAxis, &box.YAxis, &box.ZAxis,
                                      &box.Extents};
        ok = WriteLineF(file, "%s", m_pBoxes[b].Name);
        for (const Y3DVector3* p : parts)
            ok = ok && WriteLineF(file, "(%f, %f, %f)", p->x, p->y, p->z);
    }
    ok = ok && file->WriteLine("}") && WriteLineF(file, "MESHCOUNT: %d\n{", m_Meshes.GetCount());
    for (YLinkedListNode* n = m_Meshes.First(); ok && n != m_Meshes.End(); n = n->m_pNext)
        ok = ((Y3DMesh*)n->m_pData)->Save(file);
    ok = ok && file->WriteLine("}") &&
         WriteLineF(file, "CHILDCOUNT: %d\n{", m_ChildFrames.GetCount());
    for (YLinkedListNode* n = m_ChildFrames.First(); ok && n != m_ChildFrames.End();
         n = n->m_pNext)
        ok = ((Y3DFrame*)n->m_pData)->Save(file);
    return ok && file->WriteLine("}") && file->WriteLine("}");
}

bool Y3DFrame::SaveBinary(YFile* file)
{
    char text[2048];
    snprintf(text, sizeof text, "FRAME: %s", m_szName);
    // Each count comes just before its data, in the order in which LoadBinary reads them. With no
    // boxes, m_pBoxes may be null and zero bytes are written.
    bool ok = WriteString(file, text) && WriteInt(file, m_nFrameCount) &&
              WriteAll(file, m_pFrameTMs, (uint64_t)m_nFrameCount * sizeof(Y3DMatrix4)) &&
              WriteInt(file, m_nBoxCount) &&
              WriteAll(file, m_pBoxes, (uint64_t)m_nBoxCount * sizeof(Y3DFrameBox)) &&
              WriteInt(file, m_Meshes.GetCount());
    for (YLinkedListNode* n = m_Meshes.First(); ok && n != m_Meshes.End(); n = n->m_pNext)
        ok = ((Y3DMesh*)n->m_pData)->Save(file);
    ok = ok && WriteInt(file, m_ChildFrames.GetCount());
    for (YLinkedListNode* n = m_ChildFrames.First(); ok && n != m_ChildFrames.End();
         n = n->m_pNext)
        ok = ((Y3DFrame*)n->m_pData)->Save(file);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Animation, drawing, boxes

bool Y3DFrame::UpdateToFrame(int frame, const Y3DMatrix4* parent)
{
    // Keeps the number as given, while m_nCurrentStoredFrame holds the wrapped index.
    m_nCurrentFrame = frame;
    if (m_nFrameCount < 1 || !m_pFrameTMs) return false;
    // Wraps in both directions. With 3 stored frames, 7 gives 1; for -1 the remainder is -1, and
    // adding 3 gives 2.
    int stored = frame % m_nFrameCount;
    m_nCurrentStoredFrame = stored < 0 ? stored + m_nFrameCount : stored;
    const Y3DMatrix4& tm = m_pFrameTMs[m_nCurrentStoredFrame];
    // A matrix passed in takes precedence over the parent's. The local transform stands on the
    // left, so it is applied first and the parent's after it. Children below get null and read
    // this node's m_matWorld, so it must be set before they are updated.
    if (parent)
        m_matWorld = tm * *parent;
    else if (m_pParent)
        m_matWorld = tm * m_pParent->m_matWorld;
    else
        m_matWorld = tm;
    // Meshes receive the unwrapped number, since their frame count can differ from the node's.
    for (YLinkedListNode* n = m_Meshes.First(); n && n != m_Meshes.End(); n = n->m_pNext)
        if (!((Y3DMesh*)n->m_pData)->UpdateToFrame(frame)) return false;
    for (YLinkedListNode* n = m_ChildFrames.First(); n && n != m_ChildFrames.End();
         n = n->m_pNext)
        if (!((Y3DFrame*)n->m_pData)->UpdateToFrame(frame, nullptr)) return false;
    return true;
}

// Draws with the matrices left by the last UpdateToFrame. Nodes without content, and the mode
// without rendering, count as success.
bool Y3DFrame::Render(Y3DViewport* viewport, bool sortAlpha)
{
    if (!HasContent()) return true;
    if (!m_pDevice || NoRenderMode()) return true;
    m_pDevice->SetWorldTransform(&m_matWorld);
    Y3DEngineBase* engine = m_pDevice->GetEngine();
    Y3DMeshSorter* sorter = engine ? engine->m_pY3DMeshSorter : nullptr;
    for (YLinkedListNode* n = m_Meshes.First(); n != m_Meshes.End(); n = n->m_pNext) {
        Y3DMesh* mesh = (Y3DMesh*)n->m_pData;
        // Meshes with alpha are queued with their matrix and frame, to be drawn when the engine
        // renders the sorter after the solid geometry. Without sorting or a sorter they are drawn
        // at once. A refused insert ends the drawing of this subtree.
        bool ok = sortAlpha && sorter && mesh->HasAlpha()
                          ? sorter->InsertMesh(&m_matWorld, mesh->m_nCurrentFrame, mesh)
                          : mesh->RenderJoined(viewport);
        if (!ok) return false;
    }
    if (m_pWireBox && engine && engine->m_bShowBoundingBox) {
        for (int b = 0; b < m_nBoxCount; b++) {
            // One wire box object serves the whole list: it is reshaped and drawn for one box
            // after another.
            m_pWireBox->UpdateBox(&m_pBoxes[b].Box, kWireColour, kWireSpecular);
            m_pWireBox->Render(viewport);
        }
        // Sets the node's matrix again, in case drawing the boxes replaced it. The children set
        // their own.
        m_pDevice->SetWorldTransform(&m_matWorld);
    }
    for (YLinkedListNode* n = m_ChildFrames.First(); n != m_ChildFrames.End(); n = n->m_pNext)
        if (!((Y3DFrame*)n->m_pData)->Render(viewport, sortAlpha)) return false;
    return true;
}

// Gives the box of the subtree at the current frame, in this node's own space, without its own
// transform. The result depends on the last UpdateToFrame, and a subtree without boxes gives
// zeros.
Y3DOBB Y3DFrame::GetAutoOBB()
{
    Y3DOBB acc;
    memset(&acc, 0, sizeof acc);
    for (YLinkedListNode* n = m_Meshes.First(); n && n != m_Meshes.End(); n = n->m_pNext) {
        Y3DMesh* mesh = (Y3DMesh*)n->m_pData;
        const Y3DOBB* box = mesh->GetFrameOBB(mesh->m_nCurrentFrame);
        if (box) Accumulate(&acc, *box);
    }
    for (YLinkedListNode* n = m_ChildFrames.First(); n && n != m_ChildFrames.End();
         n = n->m_pNext) {
        Y3DFrame* child = (Y3DFrame*)n->m_pData;
        if (!child->HasContent()) continue;
        // A child's box is in the child's space, so the child's current transform brings it into
        // this one. Through the recursion, deeper boxes climb one level at a time.
        Accumulate(&acc, TransformOBB(child->GetAutoOBB(), child->GetCurrentTM()));
    }
    return acc;
}

Y3DAABB Y3DFrame::GetAutoAABB()
{
    Y3DAABB out;
    memset(&out, 0, sizeof out);
    Y3DVector3 mins, maxs;
    // Starts from bounds that hold nothing, so the first merged box sets them without drawing in
    // the origin.
    AABBResetBounds(&mins, &maxs);
    for (YLinkedListNode* n = m_Meshes.First(); n && n != m_Meshes.End(); n = n->m_pNext) {
        Y3DMesh* mesh = (Y3DMesh*)n->m_pData;
        const Y3DAABB* box = mesh->GetFrameAABB(mesh->m_nCurrentFrame);
        if (box) AABBMergeBounds(&mins, &maxs, box);
    }
    for (YLinkedListNode* n = m_ChildFrames.First(); n && n != m_ChildFrames.End();
         n = n->m_pNext) {
        Y3DFrame* child = (Y3DFrame*)n->m_pData;
        if (!child->HasContent()) continue;
        // A chain of empty helper frames has no geometry to add.
        const Y3DAABB own = child->GetAutoAABB();
        if (!AABBHasBounds(own)) continue;
        // The child's box may be turned, so it is placed as an oriented box and the bounds then
        // grow to enclose it. A square of half size 1 turned by 45 degrees needs about 1.414 on
        // each side.
        Y3DOBB box = PlaceAABB(own, child->GetCurrentTM());
        AABBAddOBB(&mins, &maxs, &box);
    }
    out.Mins = mins;
    out.Maxs = maxs;
    AABBCompleteFromBounds(&out);
    return out;
}

// Stores one box per frame up to the longest animation in the subtree, not just per stored
// transform. It frees the previous array, which duplicates share by pointer, so build the boxes
// before duplicating.
bool Y3DFrame::BuildAutoOBB()
{
    if (!HasContent()) return true;
    delete[] m_pAutoOBBs;
    m_pAutoOBBs = new (std::nothrow) Y3DOBB[m_nMaxFrameCount]();
    if (!m_pAutoOBBs) {
        LOG("Y3DFrame::BuildAutoOBB Not enough memory!");
        return false;
    }
    for (int i = 0; i < m_nMaxFrameCount; i++) {
        // Moves the whole subtree through its frames and leaves it at the last one. Call
        // UpdateToFrame again before drawing.
        UpdateToFrame(i, nullptr);
        m_pAutoOBBs[i] = GetAutoOBB();
    }
    return true;
}

bool Y3DFrame::BuildAutoAABB()
{
    if (!HasContent()) return true;
    delete[] m_pAutoAABBs;
    m_pAutoAABBs = new (std::nothrow) Y3DAABB[m_nMaxFrameCount]();
    if (!m_pAutoAABBs) {
        LOG("Y3DFrame::BuildAutoAABB Not enough memory!");
        return false;
    }
    // Steps the subtree in the same way as BuildAutoOBB and also ends on the last frame.
    for (int i = 0; i < m_nMaxFrameCount; i++) {
        UpdateToFrame(i, nullptr);
        m_pAutoAABBs[i] = GetAutoAABB();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Duplicates and release

bool Y3DFrame::Duplicate(Y3DDevice* device, Y3DFrame* source)
{
    if (!source) return false;
    // Set before any pointer is copied, so that a Release after a failure halfway does not free
    // the source's data.
    m_bDuplicated = true;
    m_pDevice = device;
    if (!m_ChildFrames.Init() || !m_Meshes.Init()) return false;
    m_pFrameTMs = source->m_pFrameTMs;
    m_nVertTotal = source->m_nVertTotal;
    m_nIndexTotal = source->m_nIndexTotal;
    m_nMaxFrameCount = source->m_nMaxFrameCount;
    m_nFrameCount = source->m_nFrameCount;
    m_nCurrentFrame = m_nCurrentStoredFrame = 0;
    // The source's position is not taken over; UpdateToFrame has to run before the duplicate is
    // drawn in place.
    m_matWorld = Mat4Identity();
    m_pWireBox = new (std::nothrow) Y3DBox;
    if (!m_pWireBox || !m_pWireBox->Init(device, kWireColour, kWireSpecular)) return false;
    m_pAutoOBBs = source->m_pAutoOBBs;
    m_pAutoAABBs = source->m_pAutoAABBs;
    m_nBoxCount = source->m_nBoxCount;
    m_pBoxes = source->m_pBoxes;
    for (YLinkedListNode* n = source->m_Meshes.First(); n != source->m_Meshes.End();
         n = n->m_pNext)
        if (!m_Meshes.AddTail(n->m_pData)) return false;
    for (YLinkedListNode* n = source->m_ChildFrames.First(); n != source->m_ChildFrames.End();
         n = n->m_pNext) {
        Y3DFrame* child = new (std::nothrow) Y3DFrame;
        if (!child) {
            LOG("Y3DFrame::Duplicate(), Not enough memory!");
            return false;
        }
        child->m_pParent = this;
        if (!child->Duplicate(device, (Y3DFrame*)n->m_pData) || !m_ChildFrames.AddTail(child)) {
            LOG("Y3DFrame::Duplicate(), Call child frame's duplicate fail!");
            // This child never reached the list and must be freed here. Children linked earlier
            // are left to this node's own Release.
            child->Release();
            delete child;
            return false;
        }
    }
    m_StoredVector[0] = m_StoredVector[1] = m_StoredVector[2] = 0;
    SetName(source->m_szName);
    return true;
}

// Frees the shared data only in the original, so releasing a duplicate leaves the source usable.
// Releasing the source first would leave its duplicates with dangling pointers.
bool Y3DFrame::Release()
{
    m_pParent = nullptr;
    if (!m_bDuplicated) {
        delete[] m_pAutoAABBs;
        delete[] m_pAutoOBBs;
        delete[] m_pFrameTMs;
        delete[] m_pBoxes;
        for (YLinkedListNode* n = m_Meshes.First(); n && n != m_Meshes.End(); n = n->m_pNext) {
            Y3DMesh* mesh = (Y3DMesh*)n->m_pData;
            mesh->Release();
            delete mesh;
        }
    }
    // Cleared in both cases, so neither an original nor a duplicate keeps a pointer to data that
    // it no longer uses.
    m_pAutoAABBs = nullptr;
    m_pAutoOBBs = nullptr;
    m_pFrameTMs = nullptr;
    m_pBoxes = nullptr;
    m_nBoxCount = 0;
    if (m_pWireBox) {
        m_pWireBox->Release();
        delete m_pWireBox;
        m_pWireBox = nullptr;
    }
    // Child nodes belong to this node even in a duplicate, because Duplicate creates new ones. The
    // null test covers a node whose load failed before Init set up the lists.
    for (YLinkedListNode* n = m_ChildFrames.First(); n && n != m_ChildFrames.End();
         n = n->m_pNext) {
        Y3DFrame* child = (Y3DFrame*)n->m_pData;
        child->Release();
        delete child;
    }
    // The lists go last, as the loops above still walk their nodes.
    m_ChildFrames.Release();
    m_Meshes.Release();
    return true;
}
