// The models: each has its frame files, textures and .mod written from one function.
#include <array>
#include <cmath>

#include "content/src/Recipes.h"
#include "tools/contentkit/ContentText.h"
#include "tools/contentkit/Geometry.h"

namespace content {

namespace {

// Builds every model from simple solids and writes it as text through ContentOutput. The shape
// helpers return Geometry by value; MakeFrame turns coloured pieces into meshes, one hit box and a
// list of keys, one matrix per animation frame. Each model function then nests child frames, names
// frame ranges as actions, collects actions into groups and passes the result to AddModel, which
// checks it and adds the files. The key functions and the action tables split the same frame
// numbers, so a changed range has to be changed in both. BuildModels runs all of them.
void AddModel(ContentOutput& out, const std::string& modName, const ModelData& model,
              const std::vector<std::pair<std::string, FrameData>>& frames)
{
    std::string error;
    for (const auto& [file, frame] : frames) {
        // The second check runs only if the first passes, so the message always belongs to the
        // check that failed. A hit box that leaves part of its own frame's meshes outside is
        // reported here.
        if (!CheckFrame(frame, &error) || !BoxesEncloseMeshes(frame, &error))
            out.Error("Models\\" + file + ": " + error);
        out.AddText("Models\\" + file, WriteFrameText(frame));
    }
    if (!CheckModel(model, &error))
        out.Error("Models\\" + modName + ": " + error);
    out.AddText("Models\\" + modName, WriteModelText(model));
}


// A flat-coloured mesh: no texture, the colour in the material.
MeshData Paint(const std::string& name, const Geometry& g, uint32_t rgb, float smooth = 0)
{
    MeshData m = g.ToMesh(name, smooth);
    Rgba c = Hex(rgb);
    m.Material.Name = name;
    float col[3] = {c.r, c.g, c.b};
    // Only red, green and blue are copied; the fourth component keeps the material's default,
    // since the colours here are written without an alpha byte. Ambient is 60 per cent of diffuse,
    // which FullAmbient later raises for aircraft.
    for (int i = 0; i < 3; i++) {
        m.Material.Diffuse[i] = col[i];
        m.Material.Ambient[i] = col[i] * 0.6f;
    }
    return m;
}

// The members' order matters, because the models write pieces as brace lists: name, shape, colour
// and, if wanted, smooth. A piece that leaves smooth out passes 0 to ToMesh.
struct Piece {
    std::string name;
    Geometry g;
    uint32_t rgb;
    float smooth = 0;
};

// A frame of coloured pieces with one hit box enclosing them all (none when boxName is empty).
FrameData MakeFrame(const std::string& name, const std::vector<Piece>& pieces,
                    std::vector<Y3DMatrix4> keys, const std::string& boxName)
{
    FrameData f;
    f.Name = name;
    f.Transforms = std::move(keys);
    // Gathers all pieces for the one hit box. Child frames are not part of it; they bring boxes of
    // their own. A frame without pieces, such as an attachment point for an effect, must pass an
    // empty boxName, as there is nothing to fit a box to.
    Geometry all;
    for (const Piece& p : pieces) {
        f.Meshes.push_back(Paint(p.name, p.g, p.rgb, p.smooth));
        all.Merge(p.g);
    }
    if (!boxName.empty())
        f.Boxes.push_back(FitBox(boxName, all, 0.05f));
    return f;
}

Y3DMatrix4 Rot(const Y3DVector3& axis, float degrees)
{
    return RotationAbout(Y3DVector3(0, 0, 0), axis, degrees);
}

const Y3DVector3 kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

// A shape moved into place.
Geometry At(Geometry g, const Y3DMatrix4& m)
{
    // The parameter is a copy, so the caller's shape stays as it was and calls can be nested.
    g.Transform(m);
    return g;
}

// An ellipsoid of the given half sizes around a centre.
Geometry Blob(const Y3DVector3& c, float rx, float ry, float rz, int seg = 12)
{
    // Matrix products in these models read from left to right: the unit sphere is first stretched
    // to its half sizes, then moved. The other order would stretch the offset as well. The sphere
    // gets half as many rings as segments, 6 for the default 12.
    return At(Sphere(1, seg, seg / 2), Scaling(rx, ry, rz) * Translation(c));
}

// A cylinder along z from z0 to z1.
Geometry Tube(float r, float z0, float z1, int seg = 10)
{
    // A cylinder is built along y, and which way a quarter turn about x sends it depends on the
    // sign convention. The probe settles that: a cylinder from 0 to 1 is turned by 90 degrees and
    // ends up at z 0 to 1 or -1 to 0. If its upper bound exceeds 0.5 the same turn is used,
    // otherwise the opposite one, so z0 and z1 keep their signs.
    Geometry probe = At(Cylinder(1, 0, 1, 4), Rot(kX, 90));
    Y3DVector3 mins, maxs;
    probe.Bounds(&mins, &maxs);
    return At(Cylinder(r, z0, z1, seg), Rot(kX, maxs.z > 0.5f ? 90.0f : -90.0f));
}

// A box from its centre and half sizes.
Geometry Slab(const Y3DVector3& c, float hx, float hy, float hz)
{
    return Box(Y3DVector3(c.x - hx, c.y - hy, c.z - hz), Y3DVector3(c.x + hx, c.y + hy, c.z + hz));
}

Geometry Join(const std::vector<Geometry>& parts)
{
    Geometry g;
    for (const Geometry& p : parts)
        g.Merge(p);
    return g;
}

// The mirror image across x = 0, its triangles turned to stay clockwise from the front.
Geometry MirrorX(const Geometry& g)
{
    Geometry m;
    // The triangle is taken by value, so changing its corners leaves g untouched.
    for (std::array<Corner, 3> t : g.Triangles()) {
        for (Corner& c : t)
            c.P.x = -c.P.x;
        // Mirroring reverses the winding of a triangle; swapping the second and third corners
        // turns it back. Without the swap the copy would face inward.
        m.Tri(t[0], t[2], t[1]);
    }
    return m;
}

// A shape moved dx along x, with its mirror image on the other side.
Geometry Pair(const Geometry& g, float dx = 0)
{
    // The shape is expected on one side of x = 0, either already or after the move by dx. A tube
    // on the axis with dx 0.1 becomes two, at x 0.1 and -0.1; with dx 0 it would lie on top of its
    // own mirror image.
    Geometry right = At(g, Translation(Y3DVector3(dx, 0, 0)));
    return Join({right, MirrorX(right)});
}

float CentreZ(const Geometry& g)
{
    Y3DVector3 mins, maxs;
    g.Bounds(&mins, &maxs);
    // The middle of the bounds, not the centre of mass, so a long thin tip counts as much as a
    // wide base.
    return (mins.z + maxs.z) / 2;
}

// The shape turned half round y when it lies on the wrong side of z = 0.
Geometry Forward(const Geometry& g)
{
    // This makes the result independent of which way an earlier quarter turn went. The half turn
    // also reverses x, so the shape should be symmetric in x or be mirrored by Pair afterwards. It
    // has to run before the shape is moved along z, because the test looks at the position.
    return CentreZ(g) < 0 ? At(g, Rot(kY, 180)) : g;
}

Geometry Rearward(const Geometry& g)
{
    return CentreZ(g) > 0 ? At(g, Rot(kY, 180)) : g;
}

float Ease(int i, int n)
{
    // Runs evenly from 0 at i = 0 to 1 at i = n - 1, so the last frame of a range reaches its end
    // pose exactly. With n = 12, frame 11 gives 11 / 11 = 1. For n of 1 or less it returns 1 and
    // avoids dividing by zero.
    return n <= 1 ? 1.0f : (float)i / (float)(n - 1);
}

Image TimberTexture()
{
    Image img(128, 128, Hex(0x9A7048));
    std::vector<float> grain = PerlinNoise(128, 128, 4, 3, 41);
    // The sine folds the smooth noise into bands, and the result stays within 0 to 1. A change of
    // about 0.157 in the noise (2 pi / 40) runs through one whole light and dark band.
    for (size_t i = 0; i < grain.size(); i++)
        grain[i] = 0.5f + 0.5f * std::sin(grain[i] * 40.0f);
    img.Modulate(grain, 0.3f);
    return img;
}

Image SailTexture()
{
    Image img(64, 64, Hex(0xE8E0CC));
    img.Modulate(ValueNoise(64, 64, 8, 2, 42), 0.15f);
    // Five lines each way, at 0, 16, 32, 48 and 64. The first and last lie on the image's edges,
    // so only part of their width shows.
    for (int i = 0; i <= 4; i++) {
        img.Line(0, (float)i * 16, 64, (float)i * 16, 1.5f, Hex(0x6B5238));
        img.Line((float)i * 16, 0, (float)i * 16, 64, 1.5f, Hex(0x6B5238));
    }
    return img;
}

Image MetalTexture()
{
    Image img(64, 64, Hex(0x7A7F86));
    img.Modulate(ValueNoise(64, 64, 16, 2, 43), 0.2f);
    img.Bevel(0, 0, 64, 64, 6, 0.3f);
    return img;
}

// A windmill by the houses: a tapered tower and four sails turning about z.
void Windmill(ContentOutput& out)
{
    const int frames = 48;
    FrameData tower;
    tower.Name = "tower";
    tower.Transforms = Still(1, Translation(Y3DVector3(-160, 0, 260)));
    // The outline lists radius and height, from the centre of the base outward and up to the tip
    // at height 30. The direction matters: the canopies further down use the reversed order for
    // surfaces seen from below.
    Geometry body = Lathe({{0, 0}, {7, 0}, {5, 26}, {0, 30}}, 12);
    MeshData towerMesh = body.ToMesh("tower", 40);
    towerMesh.Texture = "timber.bmp";
    tower.Meshes.push_back(towerMesh);
    tower.Boxes.push_back(FitBox("tower", body, 0.5f));

    FrameData rotor;
    rotor.Name = "rotor";
    Geometry sails;
    // The same sail turned by 0, 90, 180 and 270 degrees. Its inner end is 1.5 from the axis, so
    // the hub of radius 1.6 hides the joint.
    for (int i = 0; i < 4; i++) {
        Geometry sail = Box(Y3DVector3(-2.2f, 1.5f, -0.2f), Y3DVector3(2.2f, 16, 0.2f));
        sail.Transform(RotationAbout(Y3DVector3(0, 0, 0), Y3DVector3(0, 0, 1), 90.0f * (float)i));
        sails.Merge(sail);
    }
    Geometry hub = Cylinder(1.6f, -1.5f, 1.5f, 10);
    // The cylinder reaches equally far both ways, from -1.5 to 1.5, so the sign of this quarter
    // turn makes no difference.
    hub.Transform(RotationAbout(Y3DVector3(0, 0, 0), Y3DVector3(1, 0, 0), 90));
    MeshData sailMesh = sails.ToMesh("sails", 0);
    sailMesh.Texture = "sail.bmp";
    sailMesh.TwoSided = true;
    MeshData hubMesh = hub.ToMesh("hub", 50);
    hubMesh.Texture = "timber.bmp";
    rotor.Meshes.push_back(sailMesh);
    rotor.Meshes.push_back(hubMesh);
    rotor.Boxes.push_back(FitBox("sails", sails, 0.2f));
    rotor.Boxes.push_back(FitBox("hub", hub, 0.1f));
    // A quarter turn is enough for an endless loop, because four equal sails look the same after
    // 90 degrees. The offset is relative to the tower: the hub's back end comes to z -5, where the
    // tower's radius is about 5.2, so it meets the wall.
    rotor.Transforms = Spin(frames, Y3DVector3(0, 0, 0), Y3DVector3(0, 0, 1), 0.25f,
                            Translation(Y3DVector3(0, 24, -6.5f)));
    // The push stores a copy, so the rotor has to be complete by now; later changes to the local
    // variable would not reach the model.
    tower.Children.push_back(rotor);

    ModelData model;
    model.Name = "windmill";
    model.ChildFrames = {"windmill.mox"};
    // An action holds its name, first frame, last frame and whether it repeats. The last frame is
    // included, hence frames - 1.
    model.Actions = {{out.Name("action_turn"), 0, frames - 1, true}};
    model.Groups = {{out.Name("group_move"), {out.Name("action_turn")}}};
    // The file name given here has to equal the entry in ChildFrames, and likewise the two
    // textures added below have to match the names set on the meshes.
    AddModel(out, out.Name("model_windmill"), model, {{"windmill.mox", tower}});
    AddImage(out, "Models\\Textures\\timber.bmp", TimberTexture());
    AddImage(out, "Models\\Textures\\sail.bmp", SailTexture());
}

// The explosive gun's shell: a small capsule along z.
void Shell(ContentOutput& out)
{
    FrameData frame;
    frame.Name = "shell";
    frame.Transforms = Still(1);
    Geometry g = Capsule(0.12f, -0.35f, 0.35f, 10, 6);
    // The capsule is symmetric about its middle, so either direction of the quarter turn lays it
    // along z.
    g.Transform(RotationAbout(Y3DVector3(0, 0, 0), Y3DVector3(1, 0, 0), 90));
    MeshData mesh = g.ToMesh("shell", 50);
    mesh.Texture = "metal.bmp";
    mesh.Material.Specular[0] = mesh.Material.Specular[1] = mesh.Material.Specular[2] = 0.6f;
    mesh.Material.Power = 12;
    frame.Meshes.push_back(mesh);
    frame.Boxes.push_back(FitBox("shell", g));

    ModelData model;
    model.Name = "shell";
    model.ChildFrames = {"shell.mox"};
    AddModel(out, out.Name("model_shell"), model, {{"shell.mox", frame}});
    AddImage(out, "Models\\Textures\\metal.bmp", MetalTexture());
}

// A particle array cuts every triangle of the model it bursts whose doubled area reaches 3
// into several fragments, and holds 8 vertices a triangle of the model, at most 2048. A model
// of smaller triangles, each a fragment of at most 4 vertices or part of one, and of no more
// than 512 of them always fits.
bool FitsBurst(const Geometry& g, std::string* why)
{
    // At 4 vertices each, 512 triangles need 2048, exactly the array's limit.
    if (g.TriangleCount() > 512) {
        *why = Format("%zu triangles, more than 512", g.TriangleCount());
        return false;
    }
    for (const auto& t : g.Triangles()) {
        // The length of the cross product of two edges is twice the triangle's area. A right
        // triangle with legs 2 and 1.5 gives 3 and is refused, as the limit itself is excluded.
        float doubled = VecMagnitude(VecCross(t[1].P - t[0].P, t[2].P - t[0].P));
        if (doubled >= 3) {
            *why = Format("a triangle of doubled area %.2f", doubled);
            return false;
        }
    }
    return true;
}

// Where an aircraft hits the ground: nothing to see but the explosion its [开火] starts and
// the wreck that it bursts into fragments. The wreck is an unseen ball of small faces: the
// hull of an aircraft would ask for more fragments than a particle array holds.
void CrashMarker(ContentOutput& out)
{
    const int frames = 31;
    FrameData root;
    root.Name = "crash";
    root.Transforms = Still(frames);
    FrameData blast;
    blast.Name = "blast";
    blast.Transforms = Still(frames);
    Geometry speck = Box(Y3DVector3(-0.05f, 0, -0.05f), Y3DVector3(0.05f, 0.1f, 0.05f));
    Geometry wreck = Sphere(2.5f, 16, 10);
    // The ball of radius 2.5 becomes half sizes 4, 1.5 and 2.5. Raising it by 1.5 puts its lowest
    // point at y 0, level with the frame's origin.
    wreck.Transform(Scaling(1.6f, 0.6f, 1) * Translation(Y3DVector3(0, 1.5f, 0)));
    std::string why;
    // The test comes after the transform, because stretching changes the areas it measures.
    if (!FitsBurst(wreck, &why))
        out.Error("the crash's wreck does not fit a particle array: " + why);
    for (auto [name, g] : {std::pair{"speck", speck}, std::pair{"wreck", wreck}}) {
        MeshData mesh = g.ToMesh(name, 0);
        // An alpha of 0 makes both meshes unseen. The flags on the next line are there so that
        // shapes nobody can see do not take marks or stop shots and picks.
        mesh.Material.Diffuse[3] = 0;
        mesh.NoMark = mesh.CanShootThrough = mesh.CanPickThrough = true;
        blast.Meshes.push_back(mesh);
    }
    // The two shapes are merged only now, after the loop has made separate meshes of them. The box
    // has to enclose both, or the check in AddModel reports it.
    speck.Merge(wreck);
    blast.Boxes.push_back(FitBox("blast", speck));
    root.Children.push_back(blast);

    ModelData model;
    model.Name = "crash";
    model.ChildFrames = {"crash.mox"};
    // Frame 0 is a rest of its own and the blast starts at frame 1, the frame both effects are
    // tied to. Resting therefore does not include the frame that starts them.
    model.Actions = {{out.Name("action_rest"), 0, 0, false},
                     {out.Name("action_blast"), 1, frames - 1, false}};
    model.Groups = {{out.Name("group_fire"), {out.Name("action_blast")}}};
    GfxEventData e;
    e.File = out.Name("gfx_explosion");
    e.Frame = 1;
    e.Follow = false;
    e.Scale = 4;  // about the size of the aircraft it stands for
    e.FrameName = "blast";
    model.GfxEvents.push_back(e);
    // The copy keeps the frame number, the attachment frame and the Follow setting, so the
    // fragments start together with the explosion; only file and scale differ.
    GfxEventData burst = e;
    burst.File = "burst.gfx";
    burst.Scale = 3;
    model.GfxEvents.push_back(burst);
    AddModel(out, out.Name("model_crash"), model, {{"crash.mox", root}});
}


// Aircraft: [运动] flying level with a slight roll, [击中] a shudder, [下落] nose down and
// rolling, trailing smoke from the frame "smoke".
constexpr int kAirFrames = 60;

// Gives the pose for one frame of an aircraft's 60. The limits 24 and 36 are the starts of the
// shake and drop ranges in AircraftActions and have to move with them.
Y3DMatrix4 AircraftKey(int i)
{
    // One full sine period over 24 frames: the roll reaches 4 degrees at frame 6, and frame 24
    // would repeat frame 0, so the loop closes without a jump.
    if (i < 24)
        return Rot(kZ, 4.0f * std::sin((float)i / 24.0f * 6.2832f));
    if (i < 36) {
        // The sign flips each frame while the size fades: -6 degrees at frame 24, about 5.5 at
        // frame 25 and 0 at frame 35, which ends the shake level.
        float s = (i % 2 ? 1.0f : -1.0f) * 6.0f * (1 - Ease(i - 24, 12));
        return Rot(kZ, s) * Rot(kX, s * 0.5f);
    }
    // The roll goes from 0 to 360 degrees between frames 36 and 59, so the range ends in the pose
    // it began with and can repeat. Rolling comes before pitching in the product, so the aircraft
    // turns about its own long axis while its nose stays 25 degrees from level.
    float t = Ease(i - 36, 24);
    return Rot(kZ, 360.0f * t) * Rot(kX, 25.0f);
}

std::vector<ActionData> AircraftActions(ContentOutput& out)
{
    return {{out.Name("action_fly"), 0, 23, true},
            {out.Name("action_shake"), 24, 35, false},
            {out.Name("action_drop"), 36, kAirFrames - 1, true}};
}

// Lit as much by the sky's light as by the sun's, so an aircraft seen from below at night
// shows its paint rather than a black shape.
void FullAmbient(FrameData& frame)
{
    // Overwrites the 60 per cent that Paint set, here and in all nested frames. Frames attached
    // after the call are not reached, so propellers and rotors must be in place first.
    for (MeshData& m : frame.Meshes)
        for (int i = 0; i < 3; i++)
            m.Material.Ambient[i] = m.Material.Diffuse[i];
    for (FrameData& child : frame.Children)
        FullAmbient(child);
}

// Navigation lights that glow by themselves: red to the left, green to the right, white at
// the tail; a few pixels across from far off, they mark an aircraft against the night sky.
// They are pieces of the body, inside its hit box; AddAircraft lights them.
void AddNavigationLights(std::vector<Piece>& body, const Y3DVector3& right, const Y3DVector3& tail)
{
    // The left light is the right one with x negated; callers give only the right-hand position.
    body.push_back({"navlight_l", Blob(Y3DVector3(-right.x, right.y, right.z), 0.7f, 0.7f, 0.7f, 8),
                    0xFF3020});
    body.push_back({"navlight_r", Blob(right, 0.7f, 0.7f, 0.7f, 8), 0x30FF50});
    body.push_back({"navlight_t", Blob(tail, 0.7f, 0.7f, 0.7f, 8), 0xFFFFF0});
}

void LightNavigationLights(FrameData& root)
{
    // Only the root's own meshes are searched, since the lights are pieces of the body. The rfind
    // call with position 0 tests whether the name begins with "navlight", so another body piece
    // with such a name would glow too.
    for (MeshData& m : root.Meshes)
        if (m.Name.rfind("navlight", 0) == 0)
            for (int i = 0; i < 4; i++)
                m.Material.Emissive[i] = i < 3 ? m.Material.Diffuse[i] : 1;
}

void AddAircraft(ContentOutput& out, const std::string& id, const std::string& file,
                 FrameData root, float smokeZ)
{
    // The root arrives as a copy, so these changes leave the caller's frame alone. Lighting the
    // lamps reads the diffuse colour that Paint stored.
    FullAmbient(root);
    LightNavigationLights(root);
    // An attachment point without meshes or hit box, placed at the tail. The smoke effect below
    // finds it by its name, so the two strings have to agree.
    FrameData smoke = MakeFrame("smoke", {}, Still(1, Translation(Y3DVector3(0, 0, smokeZ))), "");
    root.Children.push_back(smoke);
    ModelData model;
    model.Name = file;
    model.ChildFrames = {file + ".mox"};
    model.Actions = AircraftActions(out);
    model.Groups = {{out.Name("group_move"), {out.Name("action_fly")}},
                    {out.Name("group_hit"), {out.Name("action_shake")}},
                    {out.Name("group_fall"), {out.Name("action_drop")}}};
    GfxEventData e;
    e.File = out.Name("gfx_smoketail");
    // The first frame of the drop, so smoke starts when the aircraft begins to fall. It has to
    // follow the range in AircraftActions.
    e.Frame = 36;
    e.Scale = 3;
    e.FrameName = "smoke";
    model.GfxEvents.push_back(e);
    AddModel(out, out.Name(id), model, {{file + ".mox", root}});
}

// The paratroop transport: a fat olive fuselage, a high straight wing, two propellers.
void Transport(ContentOutput& out)
{
    // The tail's marks reach from y 7.95 to 8.65 and so cap the fin, which ends at 8.5. Fin and
    // marks are 0.3 and 0.35 in half width, which keeps their sides from coinciding.
    std::vector<Piece> body = {
        {"fuselage", Blob(Y3DVector3(0, 0, 0), 3.2f, 3.2f, 16), 0x5E6B3A, 40},
        {"cockpit", Blob(Y3DVector3(0, 1.4f, 11), 2.0f, 1.4f, 3.5f), 0x2A3440, 40},
        {"wing", Slab(Y3DVector3(0, 2.6f, 2), 20, 0.45f, 3), 0x56633A},
        {"tailplane", Slab(Y3DVector3(0, 0.8f, -14), 7, 0.3f, 1.8f), 0x56633A},
        {"fin", Slab(Y3DVector3(0, 4.5f, -14), 0.3f, 4, 2.2f), 0x56633A},
        {"marks", Slab(Y3DVector3(0, 8.3f, -14), 0.35f, 0.35f, 2.2f), 0xE8E0C8},
        {"engines", Pair(At(Tube(1.3f, -2, 5), Translation(Y3DVector3(8, 1.8f, 2)))), 0x3C4428, 30}};
    AddNavigationLights(body, Y3DVector3(20.2f, 2.6f, 2), Y3DVector3(0, 8.9f, -15.2f));
    FrameData root = MakeFrame("transport", body, Keys(kAirFrames, AircraftKey), "hull");
    // One pass for each side, with -1 for left and 1 for right. The propellers are children of the
    // hull, so they roll and fall with it while they spin on their own keys.
    for (int side = -1; side <= 1; side += 2) {
        Geometry blades = Join({Slab(Y3DVector3(0, 0, 0), 0.35f, 3.2f, 0.1f),
                                Slab(Y3DVector3(0, 0, 0), 3.2f, 0.35f, 0.1f)});
        FrameData prop = MakeFrame(side < 0 ? "prop_l" : "prop_r", {{"blades", blades, 0x202020}},
                                   Spin(kAirFrames, Y3DVector3(0, 0, 0), kZ, 6,
                                        Translation(Y3DVector3(8.0f * (float)side, 1.8f, 5.2f))),
                                   "prop");
        // The frame was made from a single piece, so index 0 is the blades.
        prop.Meshes[0].TwoSided = true;
        root.Children.push_back(prop);
    }
    AddAircraft(out, "model_transport", "transport", root, -16);
}

// The helicopter: a round blue cabin, a tail boom, the main and tail rotors turning.
void Helicopter(ContentOutput& out)
{
    std::vector<Piece> body = {
        {"cabin", Blob(Y3DVector3(0, 0, 1), 3.2f, 3.0f, 5.5f), 0x2F5FA8, 40},
        {"glass", Blob(Y3DVector3(0, 0.6f, 4.2f), 2.4f, 2.0f, 2.6f), 0x9FD0E8, 40},
        {"boom", At(Cone(1.2f, 0, 12, 8), Rot(kX, -90) * Translation(Y3DVector3(0, 0.8f, -3))),
         0x2F5FA8, 30},
        {"fin", Slab(Y3DVector3(0, 2.5f, -14.5f), 0.25f, 2.5f, 1.2f), 0xF0C020},
        {"skids", Join({Pair(Slab(Y3DVector3(2.2f, -3.6f, 1), 0.25f, 0.25f, 5)),
                        Slab(Y3DVector3(0, -3.0f, 1), 2.3f, 0.5f, 0.2f)}), 0x303030},
        {"mast", Cylinder(0.4f, 2.8f, 3.8f, 8), 0x303030}};
    AddNavigationLights(body, Y3DVector3(3.3f, 0.4f, 1), Y3DVector3(0, 5.2f, -14.5f));
    FrameData root = MakeFrame("heli", body, Keys(kAirFrames, AircraftKey), "hull");
    Geometry rotor = Join({Slab(Y3DVector3(0, 0, 0), 0.5f, 0.08f, 9.5f),
                           Slab(Y3DVector3(0, 0, 0), 9.5f, 0.08f, 0.5f)});
    // The rotor sits at height 3.9, just above the mast's top at 3.8; its blades are 0.08 in half
    // thickness and so clear it by 0.02.
    FrameData main = MakeFrame("rotor", {{"rotor", rotor, 0x1C1C1C}},
                               Spin(kAirFrames, Y3DVector3(0, 0, 0), kY, 10,
                                    Translation(Y3DVector3(0, 3.9f, 0.5f))),
                               "rotor");
    main.Meshes[0].TwoSided = true;
    root.Children.push_back(main);
    Geometry tail = Slab(Y3DVector3(0, 0, 0), 0.1f, 1.8f, 0.3f);
    // At x 0.5 the tail rotor, 0.1 in half thickness, stands beside the fin, whose side is at
    // 0.25. Its height and depth are those of the fin's middle.
    FrameData tr = MakeFrame("tailrotor", {{"tailrotor", tail, 0x1C1C1C}},
                             Spin(kAirFrames, Y3DVector3(0, 0, 0), kX, 14,
                                  Translation(Y3DVector3(0.5f, 2.5f, -14.5f))),
                             "tailrotor");
    tr.Meshes[0].TwoSided = true;
    root.Children.push_back(tr);
    AddAircraft(out, "model_heli", "heli", root, -12);
}

// The airliner: a long white fuselage with a blue cheat line, swept wings, a blue tail.
void Airliner(ContentOutput& out)
{
    // The wing outline in x-y laid flat: y of the outline becomes z.
    Geometry wing = Extrude({{0, 4}, {22, -6}, {22, -9}, {0, -4}}, -0.35f, 0.35f);
    // The quarter turn can send the outline's y to either +z or -z. The outline's middle is at
    // -2.5, toward the tail, so Rearward turns the wing back if it came out the wrong way.
    wing.Transform(Rot(kX, 90));
    wing = Rearward(wing);
    // Holds both wings despite its name. Pair comes after Rearward, so it does not matter if the
    // half turn moved the single wing to the other side. The pair is then lowered by 1.
    Geometry right = At(Pair(wing), Translation(Y3DVector3(0, -1, 0)));
    std::vector<Piece> body = {
        {"fuselage", Blob(Y3DVector3(0, 0, 0), 3, 3, 22), 0xF2F2EE, 40},
        {"stripe", Slab(Y3DVector3(0, 0.4f, 2), 3.05f, 0.5f, 16), 0x2050A0},
        {"wings", right, 0xD8D8D4},
        {"fin", Extrude({{-20, 0}, {-26, 9}, {-23, 9}, {-15, 0}}, -0.3f, 0.3f), 0x2050A0},
        {"tailplane", Slab(Y3DVector3(0, 1, -20), 8, 0.3f, 2), 0xD8D8D4},
        {"engines", Pair(At(Tube(1.4f, -3, 3), Translation(Y3DVector3(9, -2.6f, 0)))), 0x8A8E94, 30}};
    // Index 3 is the fin, so a piece inserted before it in the list would be turned instead. The
    // outline is drawn with x as the length; the quarter turn about y lays that along z, and
    // Rearward makes sure it ends up at the tail.
    body[3].g = Rearward(At(body[3].g, Rot(kY, 90)));
    AddNavigationLights(body, Y3DVector3(22.4f, -1, -7.5f), Y3DVector3(0, 0.3f, -22.3f));
    FrameData root = MakeFrame("airliner", body, Keys(kAirFrames, AircraftKey), "hull");
    AddAircraft(out, "model_airliner", "airliner", root, -22);
}

// The wolf: grey, upright in its harness under a red and white canopy (frame "chute").
// Actions: free fall with the canopy packed, gliding, landing, shot (body limp), shot
// canopy (torn and swinging), and the two crashes.
void Wolf(ContentOutput& out)
{
    const int n = 80;
    std::vector<Piece> body = {
        {"body", Blob(Y3DVector3(0, 0, 0), 1.3f, 2.0f, 1.1f), 0x7C7F86, 40},
        {"belly", Blob(Y3DVector3(0, -0.2f, 0.5f), 0.9f, 1.4f, 0.7f), 0xC8C4BA, 40},
        {"head", Blob(Y3DVector3(0, 2.4f, 0.2f), 0.95f, 0.85f, 0.95f), 0x7C7F86, 40},
        {"snout", Blob(Y3DVector3(0, 2.2f, 1.2f), 0.45f, 0.4f, 0.7f), 0xC8C4BA, 40},
        {"nose", Blob(Y3DVector3(0, 2.35f, 1.85f), 0.18f, 0.15f, 0.15f, 8), 0x181818},
        {"ears", Pair(At(Cone(0.3f, 0, 0.8f, 6), Translation(Y3DVector3(0.5f, 3.0f, 0)))),
         0x5E6168},
        {"legs", Join({Pair(Slab(Y3DVector3(0.6f, -2.4f, 0), 0.3f, 0.8f, 0.3f)),
                       Pair(Slab(Y3DVector3(1.4f, 0.6f, 0.3f), 0.25f, 0.8f, 0.25f))}),
         0x6A6D74},
        {"harness", Slab(Y3DVector3(0, 0.6f, 0), 1.35f, 0.2f, 1.15f), 0x5A3A1E}};
    // The body's pose for each of the 80 frames. The limits match the action table below, except
    // that gliding and landing share one gentle sway from frame 10 to 39; the canopy's keys tell
    // those two apart.
    auto bodyKey = [](int i) {
        // Ten steps of 0.63 radians come to 6.3, almost exactly one sine period, so the ten frames
        // of free fall repeat smoothly.
        if (i < 10)
            return Rot(kX, 20.0f * std::sin((float)i * 0.63f)) * Rot(kZ, 15);
        if (i < 40)
            return Rot(kZ, 5.0f * std::sin((float)i * 0.3f));
        if (i < 50)
            return Rot(kZ, 70) * Rot(kX, 10);
        // The body lies on its side after a 90 degree turn and is then lowered by 1. As the turn
        // comes first, the shift is straight down and not sideways along the turned body. Frames
        // 70 to 79 use the same pose.
        if (i < 60)
            return Rot(kZ, 90) * Translation(Y3DVector3(0, -1.0f, 0));
        if (i < 70)
            return Rot(kZ, 25.0f * std::sin((float)i * 0.8f));
        return Rot(kZ, 90) * Translation(Y3DVector3(0, -1.0f, 0));
    };
    FrameData root = MakeFrame("wolf", body, Keys(n, bodyKey), "wolf");

    // The same outline twice, in opposite directions: this one faces inward and is seen from
    // below, the next faces outward. An edit to one profile must be made in the other too, or the
    // two skins separate.
    Geometry under = Lathe({{0, 9.5f}, {2.5f, 9.3f}, {4.6f, 8.4f}, {6.0f, 6.8f}, {6.4f, 6.0f}}, 12);
    Geometry canopy = Lathe({{6.4f, 6.0f}, {6.0f, 6.8f}, {4.6f, 8.4f}, {2.5f, 9.3f}, {0, 9.5f}}, 12);
    // Every other gore of the canopy white.
    Geometry gores, stripes;
    for (const std::array<Corner, 3>& t : canopy.Triangles()) {
        // The triangle's centre decides the gore, since its corners can lie on the border between
        // two.
        float x = (t[0].P.x + t[1].P.x + t[2].P.x) / 3, z = (t[0].P.z + t[1].P.z + t[2].P.z) / 3;
        // The angle, shifted from -pi..pi to 0..2 pi, is divided into twelve steps of 30 degrees,
        // matching the 12 segments of the Lathe call. An angle of 0.1 gives 3.24 / 0.524 = 6.19,
        // so gore 6, which is even and stays red.
        int gore = (int)std::floor((std::atan2(z, x) + 3.14159265f) / (3.14159265f / 6));
        (gore % 2 ? stripes : gores).Tri(t[0], t[1], t[2]);
    }
    Geometry cords;
    for (int k = 0; k < 4; k++) {
        Geometry c = Slab(Y3DVector3(0, 0, 0), 0.05f, 2.8f, 0.05f);
        // The cord is tilted, moved out from the axis and only then swung round it to 45, 135, 225
        // or 315 degrees. Swinging it before the move would put all four in the same place.
        c.Transform(Rot(kZ, 33) * Translation(Y3DVector3(-3.1f, 3.6f, 0)) * Rot(kY, 90.0f * k + 45));
        cords.Merge(c);
    }
    // The canopy's pose relative to the body, whose own keys act on top since this frame is its
    // child. A tilt in bodyKey therefore swings the canopy too.
    auto chuteKey = [](int i) {
        // The packed canopy is the open one shrunk to 8 per cent and set behind the back, so no
        // separate mesh is needed.
        if (i < 10)
            return Scaling(0.08f, 0.08f, 0.08f) * Translation(Y3DVector3(0, 0, -1.2f));
        if (i < 30)
            return Rot(kZ, 3.0f * std::sin((float)i * 0.3f));
        if (i < 40) {
            // While t runs from 0 to 1 the canopy spreads to 1.3 times its width, sinks to 0.15 of
            // its height, tips by 40 degrees and slides aside. Its last frame is the very pose
            // that the two crash ranges hold, so the three have to be edited together.
            float t = Ease(i - 30, 10);
            return Scaling(1 + 0.3f * t, 1 - 0.85f * t, 1 + 0.3f * t) * Rot(kZ, 40 * t) *
                   Translation(Y3DVector3(3 * t, -2.0f * t, 0));
        }
        if (i < 50)
            return Rot(kZ, -15);
        if (i < 60)
            return Scaling(1.3f, 0.15f, 1.3f) * Rot(kZ, 40) * Translation(Y3DVector3(3, -2, 0));
        // The shot canopy is half as wide and a fifth taller, and swings by up to 20 degrees.
        if (i < 70)
            return Scaling(0.5f, 1.2f, 0.5f) * Rot(kZ, 20.0f * std::sin((float)i * 0.8f));
        return Scaling(1.3f, 0.15f, 1.3f) * Rot(kZ, 40) * Translation(Y3DVector3(3, -2, 0));
    };
    FrameData chute = MakeFrame("chute", {{"canopy", gores, 0xD8402E, 50},
                                          {"under", under, 0xA8301E, 50},
                                          {"stripes", stripes, 0xF0ECE0, 50},
                                          {"cords", cords, 0xE0DCD0}},
                                Keys(n, chuteKey), "chute");
    root.Children.push_back(chute);

    ModelData model;
    model.Name = "wolf";
    model.ChildFrames = {"wolf.mox"};
    // The seven ranges cover frames 0 to 79 without gaps. Falling and gliding repeat; landing and
    // the two crashes play once.
    model.Actions = {{out.Name("action_freefall"), 0, 9, true},
                     {out.Name("action_glide"), 10, 29, true},
                     {out.Name("action_land"), 30, 39, false},
                     {out.Name("action_deadfall"), 40, 49, true},
                     {out.Name("action_deadcrash"), 50, 59, false},
                     {out.Name("action_shotchute"), 60, 69, true},
                     {out.Name("action_shotcrash"), 70, 79, false}};
    model.Groups = {{out.Name("group_freefall"), {out.Name("action_freefall")}},
                    {out.Name("group_chute_fall"), {out.Name("action_glide")}},
                    {out.Name("group_chute_land"), {out.Name("action_land")}},
                    {out.Name("group_dead_fall"), {out.Name("action_deadfall")}},
                    {out.Name("group_dead_crash"), {out.Name("action_deadcrash")}},
                    {out.Name("group_shotchute_fall"), {out.Name("action_shotchute")}},
                    {out.Name("group_shotchute_crash"), {out.Name("action_shotcrash")}}};
    AddModel(out, out.Name("model_wolf"), model, {{"wolf.mox", root}});
}

// A flying animal: [运动] wings flapping, [击中] tumbling, [躺停] lying on its side.
constexpr int kAnimalFrames = 40;

// The body's pose for frames 0 to 15 flying, 16 to 27 struck and 28 to 39 lying. AddAnimal's wing
// keys and action table use the same limits.
Y3DMatrix4 AnimalKey(int i)
{
    // One full period in 16 frames, so the rise and fall of 0.3 joins up when the flight repeats.
    if (i < 16)
        return Translation(Y3DVector3(0, 0.3f * std::sin((float)i / 16 * 6.2832f), 0));
    // One whole somersault about x in 12 frames, carried out with a steady lean of 30 degrees.
    if (i < 28)
        return Rot(kX, 360.0f * Ease(i - 16, 12)) * Rot(kZ, 30);
    return Rot(kZ, 90) * Translation(Y3DVector3(0, 0.8f, 0));
}

void AddAnimal(ContentOutput& out, const std::string& id, const std::string& file,
               const std::vector<Piece>& body, const std::vector<Piece>& wing, float flap,
               const Y3DVector3& shoulder)
{
    FrameData root = MakeFrame(file, body, Keys(kAnimalFrames, AnimalKey), "body");
    for (int side = -1; side <= 1; side += 2) {
        // The caller describes the right wing, starting at x 0 and reaching outward. The left one
        // is mirrored in a copy made anew for each side, so the original stays intact.
        std::vector<Piece> w = wing;
        if (side < 0)
            for (Piece& p : w)
                p.g = MirrorX(p.g);
        // The wing turns about its root at the origin and is moved to the shoulder last; moved
        // first, it would swing round the middle of the body. Multiplying the angles by side makes
        // both wings mirror each other, so they go up and down together.
        auto key = [=](int i) {
            Y3DMatrix4 at = Translation(Y3DVector3(shoulder.x * (float)side, shoulder.y,
                                                   shoulder.z));
            // Lying, the wings fold back along the flanks instead of standing off the body.
            if (i >= 28)
                return Rot(kY, 85.0f * (float)side) * Rot(kZ, -30.0f * (float)side) * at;
            // In flight the angle follows one sine period, reaching the full flap at frame 4, for
            // instance 35 degrees for the magpie pig. While the animal tumbles the wings are held
            // at that angle.
            float a = i < 16 ? flap * std::sin((float)i / 16 * 6.2832f) : flap;
            return Rot(kZ, a * (float)side) * at;
        };
        FrameData f = MakeFrame(side < 0 ? "wing_l" : "wing_r", w, Keys(kAnimalFrames, key),
                                side < 0 ? "wing_l" : "wing_r");
        // The wings' meshes are drawn from both sides, because a flapping wing is seen from above
        // as well as from below.
        for (MeshData& m : f.Meshes)
            m.TwoSided = true;
        root.Children.push_back(f);
    }
    ModelData model;
    model.Name = file;
    model.ChildFrames = {file + ".mox"};
    model.Actions = {{out.Name("action_fly"), 0, 15, true},
                     {out.Name("action_shake"), 16, 27, false},
                     {out.Name("action_lie"), 28, kAnimalFrames - 1, true}};
    model.Groups = {{out.Name("group_move"), {out.Name("action_fly")}},
                    {out.Name("group_hit"), {out.Name("action_shake")}},
                    {out.Name("group_rest_lie"), {out.Name("action_lie")}}};
    AddModel(out, out.Name(id), model, {{file + ".mox", root}});
}

std::vector<Piece> PigBody(uint32_t pink)
{
    // The part both pigs share. The callers choose the colour of body and head only; snout, ears,
    // eyes and legs are fixed. Each caller gets its own list and appends its extra pieces to it.
    return {{"body", Blob(Y3DVector3(0, 0, 0), 1.6f, 1.4f, 2.2f), pink, 40},
            {"head", Blob(Y3DVector3(0, 0.4f, 2.2f), 1.1f, 1.0f, 1.0f), pink, 40},
            {"snout", Tube(0.5f, 3.0f, 3.5f, 10), 0xE07A8A, 30},
            {"ears", Pair(At(Cone(0.35f, 0, 0.7f, 6), Rot(kZ, -25) *
                                                         Translation(Y3DVector3(0.6f, 1.3f, 2.0f)))),
             0xD86A7C},
            {"eyes", Pair(Blob(Y3DVector3(0.45f, 0.8f, 3.0f), 0.14f, 0.14f, 0.1f, 6)), 0x101010},
            {"legs", Join({Pair(Slab(Y3DVector3(0.8f, -1.4f, 1.1f), 0.25f, 0.4f, 0.25f)),
                           Pair(Slab(Y3DVector3(0.8f, -1.4f, -1.1f), 0.25f, 0.4f, 0.25f))}),
             0xD86A7C}};
}

void MagpiePig(ContentOutput& out)
{
    std::vector<Piece> body = PigBody(0xF2A0B0);
    // The tail reaches from z -5.2 to -2, so its front end is sunk into the body, which ends at
    // -2.2.
    body.push_back({"tail", Slab(Y3DVector3(0, 0.4f, -3.6f), 0.5f, 0.12f, 1.6f), 0x141820});
    std::vector<Piece> wing = {
        {"feathers", Slab(Y3DVector3(2.0f, 0, 0), 2.0f, 0.08f, 1.1f), 0x141820},
        {"white", Slab(Y3DVector3(1.0f, 0.02f, 0.2f), 0.9f, 0.1f, 0.8f), 0xF4F4F4}};
    AddAnimal(out, "model_magpiepig", "magpiepig", body, wing, 35, Y3DVector3(1.2f, 0.7f, 0));
}

void PeacockChicken(ContentOutput& out)
{
    Geometry fan;
    // Seven feathers from -54 to 54 degrees in steps of 18. They are spread about z while still
    // standing at the origin, then leaned by 20 degrees and moved to the tail.
    for (int k = -3; k <= 3; k++)
        fan.Merge(At(Slab(Y3DVector3(0, 2.2f, 0), 0.5f, 2.2f, 0.06f),
                     Rot(kZ, 18.0f * k) * Rot(kX, -20) * Translation(Y3DVector3(0, 0.5f, -1.6f))));
    Geometry eyes;
    // The same transform as for the feathers, so each spot lands near the tip of its own feather;
    // the two must change together. The spots are thicker, 0.1 against 0.06, and so show on both
    // faces.
    for (int k = -3; k <= 3; k++)
        eyes.Merge(At(Slab(Y3DVector3(0, 3.9f, 0), 0.35f, 0.35f, 0.1f),
                      Rot(kZ, 18.0f * k) * Rot(kX, -20) * Translation(Y3DVector3(0, 0.5f, -1.6f))));
    // The beak is turned forward before it is moved to the head. After the move to z 2 its centre
    // would be positive either way, and Forward could no longer tell a reversed cone.
    std::vector<Piece> body = {
        {"body", Blob(Y3DVector3(0, 0, 0), 1.3f, 1.3f, 1.7f), 0xF0E6D0, 40},
        {"neck", Blob(Y3DVector3(0, 1.3f, 1.2f), 0.6f, 1.0f, 0.6f), 0x2A6FB8, 40},
        {"head", Blob(Y3DVector3(0, 2.2f, 1.5f), 0.6f, 0.6f, 0.6f), 0x2A6FB8, 40},
        {"beak", At(Forward(At(Cone(0.2f, 0, 0.6f, 6), Rot(kX, 90))),
                    Translation(Y3DVector3(0, 2.1f, 2.0f))),
         0xF0B020},
        {"comb", Slab(Y3DVector3(0, 2.9f, 1.5f), 0.1f, 0.35f, 0.4f), 0xD82020},
        {"fan", fan, 0x2E9A5A},
        {"eyespots", eyes, 0x1E3C9A},
        {"legs", Pair(Slab(Y3DVector3(0.5f, -1.6f, 0), 0.12f, 0.5f, 0.12f)), 0xF0B020}};
    std::vector<Piece> wing = {
        {"feathers", Slab(Y3DVector3(1.2f, 0, 0), 1.2f, 0.08f, 0.9f), 0xC89A5A}};
    AddAnimal(out, "model_peacock", "peacock", body, wing, 30, Y3DVector3(1.1f, 0.4f, 0));
}

void PigGlider(ContentOutput& out)
{
    std::vector<Piece> body = PigBody(0xF0A8B4);
    // The outline runs from 4.5 at the nose to -2 at the back, so its middle is at 1.25. That lets
    // Forward recognise and undo a quarter turn that sent the nose to the rear.
    Geometry sail = Extrude({{0, 4.5f}, {6.5f, -2.0f}, {-6.5f, -2.0f}}, -0.06f, 0.06f);
    sail.Transform(Rot(kX, 90));
    sail = Forward(sail);
    sail.Transform(Translation(Y3DVector3(0, 3.2f, 0)));
    body.push_back({"sail", sail, 0xF08020});
    body.push_back({"bar", Join({Pair(At(Slab(Y3DVector3(0, 0, 0), 0.08f, 1.2f, 0.08f),
                                          Rot(kZ, 30) * Translation(Y3DVector3(0.7f, 2.0f, 0.5f)))),
                                 Slab(Y3DVector3(0, 1.0f, 0.5f), 1.4f, 0.08f, 0.08f)}),
                    0x404040});
    // Short stubby wings that hardly move: the glider holds it up.
    std::vector<Piece> wing = {{"trotter", Slab(Y3DVector3(0.5f, 0, 0), 0.5f, 0.2f, 0.3f), 0xD86A7C}};
    AddAnimal(out, "model_pigglider", "pigglider", body, wing, 8, Y3DVector3(1.4f, 0.2f, 0.6f));
}

// An ammunition box: a crate under a small canopy, one colour per gun. [运动] sways,
// [击中] the crate tumbles and the canopy folds.
void AmmoBox(ContentOutput& out, const std::string& id, const std::string& file, uint32_t colour)
{
    const int n = 30;
    // The bands stand 0.05 out from the crate's sides and top, which keeps them visible over the
    // wood. The bands and the canopy carry the colour that tells the guns' boxes apart.
    std::vector<Piece> crate = {
        {"crate", Slab(Y3DVector3(0, 0, 0), 1.5f, 1.2f, 1.5f), 0x8A6A40},
        {"bands", Join({Slab(Y3DVector3(0, 0, 0), 1.55f, 0.35f, 1.55f),
                        Slab(Y3DVector3(0, 0, 0), 0.3f, 1.25f, 1.55f)}),
         colour},
        {"lid", Slab(Y3DVector3(0, 1.25f, 0), 1.6f, 0.1f, 1.6f), 0x5A4428}};
    // Swaying fills frames 0 to 19 with one full period, so it repeats without a jump. From frame
    // 20 the crate turns half over, to 180 degrees at frame 29, with a lean of 20 degrees
    // throughout.
    auto crateKey = [](int i) {
        if (i < 20)
            return Rot(kZ, 6.0f * std::sin((float)i / 20 * 6.2832f));
        return Rot(kX, 180.0f * Ease(i - 20, 10)) * Rot(kZ, 20);
    };
    FrameData root = MakeFrame(file, crate, Keys(n, crateKey), "crate");
    Geometry under = Lathe({{0, 7.0f}, {2.0f, 6.8f}, {3.4f, 6.0f}, {4.0f, 4.8f}}, 10);
    Geometry canopy = Lathe({{4.0f, 4.8f}, {3.4f, 6.0f}, {2.0f, 6.8f}, {0, 7.0f}}, 10);
    Geometry cords;
    for (int k = 0; k < 4; k++)
        cords.Merge(At(Slab(Y3DVector3(0, 0, 0), 0.04f, 2.0f, 0.04f),
                       Rot(kZ, 35) * Translation(Y3DVector3(-2.4f, 3.0f, 0)) *
                           Rot(kY, 90.0f * k + 45)));
    auto chuteKey = [](int i) {
        if (i < 20)
            return Rot(kZ, 3.0f * std::sin((float)i / 20 * 6.2832f));
        float t = Ease(i - 20, 10);
        // The canopy shrinks to 0.4 of its width and half its height while tipping to 50 degrees.
        // The folding is relative to the crate, whose tumbling carries the canopy along.
        return Scaling(1 - 0.6f * t, 1 - 0.5f * t, 1 - 0.6f * t) * Rot(kZ, 50 * t);
    };
    FrameData chute = MakeFrame("chute", {{"canopy", canopy, colour, 50},
                                          {"under", under, 0xF0ECE0, 50},
                                          {"cords", cords, 0xE0DCD0}},
                                Keys(n, chuteKey), "chute");
    root.Children.push_back(chute);
    ModelData model;
    model.Name = file;
    model.ChildFrames = {file + ".mox"};
    model.Actions = {{out.Name("action_fly"), 0, 19, true},
                     {out.Name("action_shake"), 20, n - 1, false}};
    model.Groups = {{out.Name("group_move"), {out.Name("action_fly")}},
                    {out.Name("group_hit"), {out.Name("action_shake")}}};
    AddModel(out, out.Name(id), model, {{file + ".mox", root}});
}

// A gun seen from just behind: the breech at the origin, the muzzle toward +z. [开火] kicks
// the barrel back and brings it home to the rest pose on the last frame.
void Gun(ContentOutput& out, const std::string& id, const std::string& file,
         const std::vector<Piece>& mount, const std::vector<Piece>& barrel, float kick)
{
    const int n = 10;
    FrameData root = MakeFrame(file, mount, Still(n), "mount");
    auto key = [=](int i) {
        // The barrel goes back in two frames and returns in seven: t is 0, 0.5 and 1 at frames 0
        // to 2, about 0.86 at frame 3 and 0 at frame 9. With a kick of 0.18 it stands at z -0.18
        // on frame 2.
        float t = i == 0 ? 0.0f : i <= 2 ? (float)i / 2 : 1 - Ease(i - 2, n - 2);
        return Translation(Y3DVector3(0, 0, -kick * t));
    };
    root.Children.push_back(MakeFrame("barrel", barrel, Keys(n, key), "barrel"));
    // The flash rides on the muzzle: a flash left where it started is restarted there by the
    // next shot, so while the gun turns and fires it would hang in the sky.
    GfxEventData flash;
    flash.File = "muzzle.gfx";
    // Frame 1 belongs to the recoil but not to the rest, which holds frame 0 alone, so a gun at
    // rest does not fire its flash.
    flash.Frame = 1;
    flash.Follow = true;
    flash.FrameName = "muzzle";
    Geometry all;
    for (const Piece& p : barrel)
        all.Merge(p.g);
    Y3DVector3 mins, maxs;
    // The front end of all barrel pieces together gives the muzzle's place, so it follows if a
    // brake is lengthened; for the normal gun it is z 1.45. Measuring one piece alone would miss
    // the others.
    all.Bounds(&mins, &maxs);
    // The last child is the barrel just added, so nothing may be pushed between. As a child of the
    // barrel the muzzle shares its recoil. It has neither meshes nor a hit box, and its name is
    // what the flash looks for.
    root.Children.back().Children.push_back(
        MakeFrame("muzzle", {}, Still(n, Translation(Y3DVector3(0, 0, maxs.z))), ""));
    ModelData model;
    model.Name = file;
    model.ChildFrames = {file + ".mox"};
    model.Actions = {{out.Name("action_rest"), 0, 0, false},
                     {out.Name("action_recoil"), 0, n - 1, false}};
    model.Groups = {{out.Name("group_fire"), {out.Name("action_recoil")}}};
    model.GfxEvents.push_back(flash);
    AddModel(out, out.Name(id), model, {{file + ".mox", root}});
}

void Guns(ContentOutput& out)
{
    // In each call the first list stays still and the second recoils; the last number is the
    // length of the kick.
    Gun(out, "model_gun_normal", "gun_normal",
        {{"cradle", Slab(Y3DVector3(0, -0.12f, 0.05f), 0.18f, 0.1f, 0.3f), 0x4E5A38}},
        {{"barrel", Tube(0.07f, 0, 1.3f, 10), 0x3A3F3A, 40},
         {"breech", Slab(Y3DVector3(0, 0, 0.05f), 0.13f, 0.11f, 0.2f), 0x4E5A38},
         {"brake", Tube(0.1f, 1.3f, 1.45f, 10), 0x2A2D2A, 40}},
        0.18f);
    // The twin barrels come from one tube on the axis, moved by 0.1 and mirrored. The flash still
    // starts midway between them, as the muzzle is placed on the axis.
    Gun(out, "model_gun_rapid", "gun_rapid",
        {{"cradle", Slab(Y3DVector3(0, -0.14f, 0.05f), 0.26f, 0.08f, 0.3f), 0x2E4A6A}},
        {{"barrels", Pair(Tube(0.035f, 0, 1.4f, 8), 0.1f), 0x2A2D30, 40},
         {"jackets", Pair(Tube(0.06f, 0.15f, 0.8f, 8), 0.1f), 0x3E6A9A, 40},
         {"drum", Slab(Y3DVector3(0, 0.02f, 0.05f), 0.22f, 0.1f, 0.2f), 0x2E4A6A}},
        0.07f);
    Gun(out, "model_gun_turret", "gun_turret",
        {{"shield", Join({Slab(Y3DVector3(0, 0.05f, 0.55f), 0.42f, 0.26f, 0.03f),
                          Pair(Slab(Y3DVector3(0.4f, 0.05f, 0.4f), 0.03f, 0.26f, 0.16f))}),
          0x8A3A28},
         {"cradle", Slab(Y3DVector3(0, -0.16f, 0.1f), 0.2f, 0.1f, 0.35f), 0x6A2E20}},
        {{"barrel", Tube(0.1f, 0, 1.6f, 12), 0x3A3A3A, 40},
         {"breech", Slab(Y3DVector3(0, 0, 0.05f), 0.17f, 0.15f, 0.25f), 0x6A2E20},
         {"brake", Tube(0.14f, 1.55f, 1.75f, 12), 0x202020, 40}},
        0.3f);

    // The base is a model of its own with one still key and no actions. Deck and post share the
    // height -0.75, so they stand on each other without a gap.
    FrameData base = MakeFrame("gun_base",
                               {{"deck", Cylinder(1.0f, -0.9f, -0.75f, 16), 0x5A5C58, 40},
                                {"post", Cylinder(0.22f, -0.75f, -0.25f, 10), 0x3E403C, 40},
                                {"sandbags", At(Lathe({{1.3f, -0.9f}, {1.45f, -0.7f},
                                                       {1.3f, -0.5f}}, 16), Mat4Identity()),
                                 0xB09A6A, 60}},
                               Still(1), "base");
    ModelData model;
    model.Name = "gun_base";
    model.ChildFrames = {"gun_base.mox"};
    AddModel(out, out.Name("model_gun_base"), model, {{"gun_base.mox", base}});
}

// A scene model playing [运动] for ever.
void Looping(ContentOutput& out, const std::string& id, const std::string& file,
             FrameData root, int frames)
{
    ModelData model;
    model.Name = file;
    model.ChildFrames = {file + ".mox"};
    // The count of frames passed in should be the number of keys in root, because the range ends
    // at its last frame.
    model.Actions = {{out.Name("action_turn"), 0, frames - 1, true}};
    model.Groups = {{out.Name("group_move"), {out.Name("action_turn")}}};
    AddModel(out, out.Name(id), model, {{file + ".mox", root}});
}

void Flag(ContentOutput& out)
{
    const int n = 32;
    FrameData pole = MakeFrame("pole", {{"pole", Cylinder(0.3f, 0, 24, 8), 0xD8D8D8, 40},
                                        {"knob", Blob(Y3DVector3(0, 24.2f, 0), 0.5f, 0.5f, 0.5f, 8),
                                         0xE0B030, 40}},
                               Still(n, Translation(Y3DVector3(60, 0, 140))), "pole");
    // The cloth swings 12 degrees either way about a quarter turn, with one sine period in 32
    // frames so that the loop closes. It starts at x 0, the pole's axis, and therefore turns about
    // the pole.
    auto wave = [=](int i) {
        return Rot(kY, 12.0f * std::sin((float)i / n * 6.2832f) + 90);
    };
    // The red strip ends at y 20.3, where the white one begins, so the two meet without
    // overlapping.
    FrameData cloth = MakeFrame("cloth", {{"red", Slab(Y3DVector3(4, 21.5f, 0), 4, 1.2f, 0.05f),
                                           0xC82828},
                                          {"white", Slab(Y3DVector3(4, 19.5f, 0), 4, 0.8f, 0.05f),
                                           0xF0F0F0}},
                                Keys(n, wave), "cloth");
    cloth.Meshes[0].TwoSided = cloth.Meshes[1].TwoSided = true;
    pole.Children.push_back(cloth);
    Looping(out, "model_flag", "flag", pole, n);
}

void Radar(ContentOutput& out)
{
    const int n = 60;
    FrameData mast = MakeFrame("mast", {{"mast", Cylinder(1.0f, 0, 14, 8), 0x8A8E94, 30},
                                        {"hut", Slab(Y3DVector3(0, 2.5f, 0), 3, 2.5f, 3), 0xB8B0A0}},
                               Still(n, Translation(Y3DVector3(-220, 0, -60))), "mast");
    // The dish is an open shell with no back surface, which is why its mesh is made two-sided
    // below.
    Geometry dish = Lathe({{0, -1.0f}, {3.0f, 0.2f}, {4.5f, 1.6f}}, 16);
    dish.Transform(Rot(kX, 70));
    // One whole turn over the 60 frames brings the dish back to its start, so the repeat shows no
    // jump. It is tilted before it spins, so it sweeps round the upright mast, and it sits at 15,
    // one above the mast's top.
    FrameData head = MakeFrame("dish", {{"dish", dish, 0xE8E8E4, 50}},
                               Spin(n, Y3DVector3(0, 0, 0), kY, 1,
                                    Translation(Y3DVector3(0, 15, 0))),
                               "dish");
    head.Meshes[0].TwoSided = true;
    mast.Children.push_back(head);
    Looping(out, "model_radar", "radar", mast, n);
}

} // namespace

void BuildModels(ContentOutput& out)
{
    // Each call adds its own files to out and reads nothing from the others, so their order does
    // not affect the shapes. A new model needs its function called here, and its ids must be ones
    // that out.Name can resolve.
    Windmill(out);
    Shell(out);
    CrashMarker(out);
    Transport(out);
    Helicopter(out);
    Airliner(out);
    Wolf(out);
    MagpiePig(out);
    PeacockChicken(out);
    PigGlider(out);
    // The three boxes share shape and motion and differ only in id, file name and colour.
    AmmoBox(out, "model_box_normal", "box_normal", 0xE0B020);
    AmmoBox(out, "model_box_rapid", "box_rapid", 0x2A78D8);
    AmmoBox(out, "model_box_fire", "box_fire", 0xD83020);
    Guns(out);
    Flag(out);
    Radar(out);
}

} // namespace content
