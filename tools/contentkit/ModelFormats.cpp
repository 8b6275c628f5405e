/*
 * Checks frames, meshes and models held in memory and turns them into nested text. The writers
 * check nothing themselves, so a caller runs CheckMesh, CheckFrame or CheckModel first and writes
 * only what passed. Frames are handled as trees: checking, box testing, writing and counting each
 * deal with a frame's own data and then recurse into its children. All the text of one call
 * gathers in a TextLines object that the helpers share by reference, with each Open matched by a
 * Close. The checks stop at the first fault and put its reason in the error string.
 */
#include "tools/contentkit/ModelFormats.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "tools/contentkit/ContentText.h"

namespace content {

namespace {

// Returns false in every case, so a check can store its reason and leave in one statement. The
// error pointer may be null when the caller wants only the verdict. A check that passes leaves the
// string as it was.
bool Fail(std::string* error, const std::string& message)
{
    if (error)
        *error = message;
    return false;
}

void WriteColour(TextLines& out, const char* label, const float* c)
{
    out.Printf("%s:(%f, %f, %f, %f)", label, c[0], c[1], c[2], c[3]);
}

void WriteMesh(TextLines& out, const MeshData& mesh)
{
    // The count comes from the first set alone and stands for all of them, which is why CheckMesh
    // insists on sets of equal size. A mesh without sets gives 0 here instead of reading a missing
    // element.
    size_t v = mesh.Sets.empty() ? 0 : mesh.Sets[0].size();
    out.Printf("MESH: %s", mesh.Name.c_str());
    out.Open();
    out.Printf("VERTCOUNT: %zu", v);
    out.Printf("INDEXCOUNT: %zu", mesh.Indices.size());
    out.Printf("FRAMECOUNT: %zu", mesh.Sets.size());
    out.Line("HASLOD: 0");
    out.Printf("TRIANGLELIST: %d", mesh.LineList ? 0 : 1);
    out.Printf("2SIDED: %d", mesh.TwoSided ? 1 : 0);
    out.Printf("CANSHOOTTHROUGH: %d", mesh.CanShootThrough ? 1 : 0);
    out.Printf("NOMARK: %d", mesh.NoMark ? 1 : 0);
    out.Printf("CANPICKTHROUGH: %d", mesh.CanPickThrough ? 1 : 0);
    out.Printf("MATERIALTYPE: %d", mesh.MaterialType);
    out.Line("INDEX: ");
    out.Open();
    size_t step = mesh.LineList ? 2 : 3;
    // Testing i + step keeps the reads inside the array when the count is not a multiple of the
    // step. Seven triangle indices would give two lines and drop the last index, while INDEXCOUNT
    // would still say 7; CheckMesh refuses such a mesh.
    for (size_t i = 0; i + step <= mesh.Indices.size(); i += step) {
        if (mesh.LineList)
            out.Printf("%d, %d", mesh.Indices[i], mesh.Indices[i + 1]);
        else
            out.Printf("%d, %d, %d", mesh.Indices[i], mesh.Indices[i + 1], mesh.Indices[i + 2]);
    }
    out.Close();
    out.Line("VERTEX: ");
    out.Open();
    for (size_t f = 0; f < mesh.Sets.size(); f++) {
        // Each vertex set gets its own numbered block, counted from 0, so FRAMECOUNT 3 is followed
        // by FRAME0, FRAME1 and FRAME2.
        out.Printf("FRAME%zu", f);
        out.Open();
        for (const Vertex& p : mesh.Sets[f])
            out.Printf("(%f, %f, %f, %f, %f, %f, %f, %f)", p.x, p.y, p.z, p.nx, p.ny, p.nz, p.u,
                       p.v);
        out.Close();
    }
    out.Close();
    out.Printf("TEXTURE: %s", mesh.Texture.c_str());
    out.Append(WriteMaterialText(mesh.Material));
    out.Close();
}

void WriteFrame(TextLines& out, const FrameData& frame)
{
    out.Printf("FRAME: %s", frame.Name.c_str());
    out.Open();
    out.Printf("FRAMECOUNT: %zu", frame.Transforms.size());
    out.Open();
    // One matrix per animation frame, written as its index and then four rows of four values.
    for (size_t i = 0; i < frame.Transforms.size(); i++) {
        const Y3DMatrix4& m = frame.Transforms[i];
        out.Printf("\t(%zu):", i);
        for (int r = 0; r < 4; r++)
            out.Printf("\t\t[%f, %f, %f, %f]", m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]);
    }
    out.Close();
    out.Printf("BOUNDINGBOXNUM: %zu", frame.Boxes.size());
    out.Open();
    // A box is its name and five vectors in fixed order: centre, the three axes, then the half
    // extents. The vectors carry no labels, so their order is what tells them apart.
    for (const FrameBoxData& b : frame.Boxes) {
        out.Line(b.Name);
        out.Vector("", b.Center.x, b.Center.y, b.Center.z);
        out.Vector("", b.XAxis.x, b.XAxis.y, b.XAxis.z);
        out.Vector("", b.YAxis.x, b.YAxis.y, b.YAxis.z);
        out.Vector("", b.ZAxis.x, b.ZAxis.y, b.ZAxis.z);
        out.Vector("", b.Half.x, b.Half.y, b.Half.z);
    }
    out.Close();
    out.Printf("MESHCOUNT: %zu", frame.Meshes.size());
    out.Open();
    for (const MeshData& mesh : frame.Meshes)
        WriteMesh(out, mesh);
    out.Close();
    out.Printf("CHILDCOUNT: %zu", frame.Children.size());
    out.Open();
    // Children are written inside the parent's block before it closes, so the nesting of the text
    // mirrors the tree.
    for (const FrameData& child : frame.Children)
        WriteFrame(out, child);
    out.Close();
    out.Close();
}

} // namespace

bool CheckMesh(const MeshData& mesh, std::string* error)
{
    const std::string who = "mesh [" + mesh.Name + "]: ";
    // This has to come first, because the next step reads the size of Sets[0].
    if (mesh.Sets.empty() || mesh.Sets[0].empty())
        return Fail(error, who + "no vertices");
    size_t v = mesh.Sets[0].size();
    // Indices are 16 bits wide. With the largest count allowed, 65535, the highest valid index is
    // 65534.
    if (v > 65535)
        return Fail(error, who + "more than 65535 vertices");
    for (const auto& set : mesh.Sets)
        if (set.size() != v)
            return Fail(error, who + "vertex sets of different sizes");
    if (mesh.Indices.empty() || mesh.Indices.size() % (mesh.LineList ? 2 : 3) != 0)
        return Fail(error, who + "index count does not suit the primitive");
    for (uint16_t i : mesh.Indices)
        if (i >= v)
            return Fail(error, who + "index out of range");
    if (mesh.Name.size() >= 260 || mesh.Texture.size() >= 260)
        return Fail(error, who + "name too long");
    return true;
}

// Checks the frame itself, then its meshes, then its children, passing the error pointer down so
// that the reason names the innermost culprit. Whether the boxes hold the meshes is not tested
// here; BoxesEncloseMeshes is a separate call.
bool CheckFrame(const FrameData& frame, std::string* error)
{
    const std::string who = "frame [" + frame.Name + "]: ";
    if (frame.Transforms.empty())
        return Fail(error, who + "no transforms");
    if (frame.Name.size() >= 260)
        return Fail(error, who + "name too long");
    for (const FrameBoxData& b : frame.Boxes)
        if (b.Name.size() > 31 || b.Name.empty())
            return Fail(error, who + "box name empty or longer than 31 bytes");
    for (const MeshData& mesh : frame.Meshes)
        if (!CheckMesh(mesh, error))
            return false;
    for (const FrameData& child : frame.Children)
        if (!CheckFrame(child, error))
            return false;
    return true;
}

bool BoxesEncloseMeshes(const FrameData& frame, std::string* error)
{
    // Tolerance for float rounding, in the same units as the vertices. With a half extent of 2, a
    // distance of 2.0005 from the centre passes and 2.002 fails.
    const float slack = 1e-3f;
    auto inside = [&](const FrameBoxData& b, const Vertex& v) {
        // Projects the offset from the box centre on each box axis, so rotated boxes work too. The
        // axes must have unit length, since the projection is compared directly with the half
        // extent.
        Y3DVector3 d(v.x - b.Center.x, v.y - b.Center.y, v.z - b.Center.z);
        return std::fabs(VecDot(d, b.XAxis)) <= b.Half.x + slack &&
               std::fabs(VecDot(d, b.YAxis)) <= b.Half.y + slack &&
               std::fabs(VecDot(d, b.ZAxis)) <= b.Half.z + slack;
    };
    for (const MeshData& mesh : frame.Meshes)
        for (const std::vector<Vertex>& set : mesh.Sets)
            for (const Vertex& v : set) {
                // One box holding the vertex is enough, and different vertices may lie in
                // different boxes. A frame that has vertices but no boxes fails at its first
                // vertex.
                bool held = false;
                for (const FrameBoxData& b : frame.Boxes)
                    held = held || inside(b, v);
                if (!held)
                    return Fail(error, "frame [" + frame.Name + "]: mesh [" + mesh.Name +
                                           "] reaches outside the frame's boxes");
            }
    for (const FrameData& child : frame.Children)
        if (!BoxesEncloseMeshes(child, error))
            return false;
    return true;
}

bool CheckModel(const ModelData& model, std::string* error)
{
    const std::string who = "model [" + model.Name + "]: ";
    // Filled while the actions are checked and then used to look up group elements, so the actions
    // must be gone through before the groups. Names are stored as Lower returns them, and
    // duplicates and references are compared in that form.
    std::set<std::string> actions;
    for (const ActionData& a : model.Actions) {
        if (a.Name.empty() || a.Name.size() > 31)
            return Fail(error, who + "action name empty or longer than 31 bytes");
        // Start and End may be equal: an action from 5 to 5 is accepted.
        if (a.End < a.Start)
            return Fail(error, who + "action [" + a.Name + "] ends before it starts");
        // The insert reports false when the name is already in the set, which finds duplicates
        // without a second lookup.
        if (!actions.insert(Lower(a.Name)).second)
            return Fail(error, who + "action [" + a.Name + "] defined twice");
    }
    std::set<std::string> groups;
    for (const GroupActionData& g : model.Groups) {
        // Three bytes is the shortest name with something between the brackets, as in [a]. The
        // length test also comes before front and back, which must not be called on an empty
        // string.
        if (g.Name.size() < 3 || g.Name.size() > 31 || g.Name.front() != '[' ||
            g.Name.back() != ']')
            return Fail(error, who + "group name [" + g.Name + "] not in brackets");
        if (!groups.insert(Lower(g.Name)).second)
            return Fail(error, who + "group " + g.Name + " defined twice");
        if (g.Elements.size() > 6)
            return Fail(error, who + "group " + g.Name + " has more than six elements");
        for (const std::string& e : g.Elements)
            if (!actions.count(Lower(e)))
                return Fail(error, who + "group " + g.Name + " names no action [" + e + "]");
    }
    // An event needs a file name of 1 to 259 bytes, but its frame name may be empty.
    for (const GfxEventData& e : model.GfxEvents)
        if (e.File.empty() || e.File.size() > 259 || e.FrameName.size() > 31)
            return Fail(error, who + "GFX event file or frame name out of size");
    for (const SfxEventData& e : model.SfxEvents)
        if (e.File.empty() || e.File.size() > 259 || e.FrameName.size() > 31)
            return Fail(error, who + "SFX event file or frame name out of size");
    for (const LogicEventData& e : model.LogicEvents)
        if (e.Name.size() > 31)
            return Fail(error, who + "logic event name longer than 31 bytes");
    return true;
}

std::string WriteMaterialText(const MaterialData& m)
{
    TextLines out;
    out.Printf("MATERIAL: %s", m.Name.c_str());
    out.Open();
    WriteColour(out, "Ambient", m.Ambient);
    WriteColour(out, "Diffuse", m.Diffuse);
    WriteColour(out, "Emissive", m.Emissive);
    WriteColour(out, "Specular", m.Specular);
    out.Printf("Power:(%f)", m.Power);
    out.Printf("2Sided:(%d)", m.TwoSided ? 1 : 0);
    out.Close();
    return out.Text();
}

std::string WriteMeshText(const MeshData& mesh)
{
    TextLines out;
    WriteMesh(out, mesh);
    return out.Text();
}

std::string WriteFrameText(const FrameData& frame)
{
    TextLines out;
    WriteFrame(out, frame);
    return out.Text();
}

std::string WriteModelText(const ModelData& model)
{
    TextLines out;
    out.Printf("MODEL: %s", model.Name.c_str());
    out.Open();
    // Writes the count and, only if there are items, a block with one item per line. An empty list
    // is just its count line, and the sections below follow the same pattern.
    auto list = [&out](const char* key, const std::vector<std::string>& items) {
        out.Printf("%s: %zu", key, items.size());
        if (items.empty())
            return;
        out.Open();
        for (const std::string& s : items)
            out.Line(s);
        out.Close();
    };
    list("CHILDFRAME", model.ChildFrames);
    list("CHILDMODEL", model.ChildModels);
    out.Printf("ACTIONS: %zu", model.Actions.size());
    if (!model.Actions.empty()) {
        out.Open();
        for (const ActionData& a : model.Actions) {
            out.Line(a.Name);
            out.Printf("%d, %d, %d", a.Start, a.End, a.Loop ? 1 : 0);
        }
        out.Close();
    }
    out.Printf("GROUPACTIONS: %zu", model.Groups.size());
    if (!model.Groups.empty()) {
        out.Open();
        for (const GroupActionData& g : model.Groups) {
            out.Line(g.Name);
            // A group always takes six lines, the unused ones filled with dots: two elements give
            // two names and four fillers. Elements past the sixth would be dropped silently, so
            // CheckModel refuses them.
            for (size_t i = 0; i < 6; i++)
                out.Line(i < g.Elements.size() ? g.Elements[i] : "...");
        }
        out.Close();
    }
    // The model's block ends here; the three event sections follow it at the outer level.
    out.Close();
    out.Printf("GFXEVENT: %zu", model.GfxEvents.size());
    if (!model.GfxEvents.empty()) {
        out.Open();
        // The fields of an event are bare values without labels, so their order is part of the
        // format and must not change. The same holds for the sound and logic events below.
        for (const GfxEventData& e : model.GfxEvents) {
            out.Line(e.File);
            out.Printf("%d", e.Frame);
            out.Printf("%d", e.Follow ? 1 : 0);
            out.Printf("%f", e.Scale);
            out.Line(e.FrameName);
            out.Vector("", e.Pos.x, e.Pos.y, e.Pos.z);
            out.Vector("", e.Dir.x, e.Dir.y, e.Dir.z);
            out.Vector("", e.Up.x, e.Up.y, e.Up.z);
        }
        out.Close();
    }
    out.Printf("SFXEVENT: %zu", model.SfxEvents.size());
    if (!model.SfxEvents.empty()) {
        out.Open();
        for (const SfxEventData& e : model.SfxEvents) {
            out.Line(e.File);
            out.Printf("%d", e.Frame);
            out.Printf("%d", e.Loop ? 1 : 0);
            out.Printf("%d", e.Force2D ? 1 : 0);
            out.Printf("%f", e.MinDistance);
            out.Printf("%f", e.MaxDistance);
            out.Printf("%f", e.Stored);
            out.Line(e.FrameName);
            out.Vector("", e.Pos.x, e.Pos.y, e.Pos.z);
            out.Vector("", e.Dir.x, e.Dir.y, e.Dir.z);
            out.Vector("", e.Up.x, e.Up.y, e.Up.z);
        }
        out.Close();
    }
    out.Printf("LOGICEVENT: %zu", model.LogicEvents.size());
    if (!model.LogicEvents.empty()) {
        out.Open();
        for (const LogicEventData& e : model.LogicEvents) {
            out.Printf("%d", e.Frame);
            out.Line(e.Name);
        }
        out.Close();
    }
    return out.Text();
}

// Takes the maximum, not the sum, over the whole tree. A frame with 1 transform, a mesh of 30
// vertex sets and a child with 20 transforms gives 30; a tree with neither transforms nor sets
// gives 0.
int FrameTreeFrameCount(const FrameData& frame)
{
    int n = (int)frame.Transforms.size();
    for (const MeshData& mesh : frame.Meshes)
        n = std::max(n, (int)mesh.Sets.size());
    for (const FrameData& child : frame.Children)
        n = std::max(n, FrameTreeFrameCount(child));
    return n;
}

} // namespace content
