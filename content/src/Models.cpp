// The models: each has its frame files, textures and .mod written from one function.
#include <cmath>

#include "content/src/Recipes.h"
#include "tools/contentkit/ContentText.h"
#include "tools/contentkit/Geometry.h"

namespace content {

namespace {

void AddModel(ContentOutput& out, const std::string& modName, const ModelData& model,
              const std::vector<std::pair<std::string, FrameData>>& frames)
{
    std::string error;
    for (const auto& [file, frame] : frames) {
        if (!CheckFrame(frame, &error))
            out.Error("Models\\" + file + ": " + error);
        out.AddText("Models\\" + file, WriteFrameText(frame));
    }
    if (!CheckModel(model, &error))
        out.Error("Models\\" + modName + ": " + error);
    out.AddText("Models\\" + modName, WriteModelText(model));
}

Image TimberTexture()
{
    Image img(128, 128, Hex(0x9A7048));
    std::vector<float> grain = PerlinNoise(128, 128, 4, 3, 41);
    for (size_t i = 0; i < grain.size(); i++)
        grain[i] = 0.5f + 0.5f * std::sin(grain[i] * 40.0f);
    img.Modulate(grain, 0.3f);
    return img;
}

Image SailTexture()
{
    Image img(64, 64, Hex(0xE8E0CC));
    img.Modulate(ValueNoise(64, 64, 8, 2, 42), 0.15f);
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
    Geometry body = Lathe({{0, 0}, {7, 0}, {5, 26}, {0, 30}}, 12);
    MeshData towerMesh = body.ToMesh("tower", 40);
    towerMesh.Texture = "timber.bmp";
    tower.Meshes.push_back(towerMesh);
    tower.Boxes.push_back(FitBox("tower", body, 0.5f));

    FrameData rotor;
    rotor.Name = "rotor";
    Geometry sails;
    for (int i = 0; i < 4; i++) {
        Geometry sail = Box(Y3DVector3(-2.2f, 1.5f, -0.2f), Y3DVector3(2.2f, 16, 0.2f));
        sail.Transform(RotationAbout(Y3DVector3(0, 0, 0), Y3DVector3(0, 0, 1), 90.0f * (float)i));
        sails.Merge(sail);
    }
    Geometry hub = Cylinder(1.6f, -1.5f, 1.5f, 10);
    hub.Transform(RotationAbout(Y3DVector3(0, 0, 0), Y3DVector3(1, 0, 0), 90));
    MeshData sailMesh = sails.ToMesh("sails", 0);
    sailMesh.Texture = "sail.bmp";
    sailMesh.TwoSided = true;
    MeshData hubMesh = hub.ToMesh("hub", 50);
    hubMesh.Texture = "timber.bmp";
    rotor.Meshes.push_back(sailMesh);
    rotor.Meshes.push_back(hubMesh);
    rotor.Boxes.push_back(FitBox("sails", sails, 0.2f));
    rotor.Transforms = Spin(frames, Y3DVector3(0, 0, 0), Y3DVector3(0, 0, 1), 0.25f,
                            Translation(Y3DVector3(0, 24, -6.5f)));
    tower.Children.push_back(rotor);

    ModelData model;
    model.Name = "windmill";
    model.ChildFrames = {"windmill.mox"};
    model.Actions = {{out.Name("action_turn"), 0, frames - 1, true}};
    model.Groups = {{out.Name("group_move"), {out.Name("action_turn")}}};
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

// Where an aircraft hits the ground: nothing to see but the explosion its [开火] starts.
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
    MeshData mesh = speck.ToMesh("speck", 0);
    mesh.Material.Diffuse[3] = 0;
    mesh.NoMark = mesh.CanShootThrough = mesh.CanPickThrough = true;
    blast.Meshes.push_back(mesh);
    blast.Boxes.push_back(FitBox("blast", speck));
    root.Children.push_back(blast);

    ModelData model;
    model.Name = "crash";
    model.ChildFrames = {"crash.mox"};
    model.Actions = {{out.Name("action_rest"), 0, 0, false},
                     {out.Name("action_blast"), 1, frames - 1, false}};
    model.Groups = {{out.Name("group_fire"), {out.Name("action_blast")}}};
    GfxEventData e;
    e.File = out.Name("gfx_explosion");
    e.Frame = 1;
    e.Follow = false;
    e.Scale = 2;
    e.FrameName = "blast";
    model.GfxEvents.push_back(e);
    AddModel(out, out.Name("model_crash"), model, {{"crash.mox", root}});
}

} // namespace

void BuildModels(ContentOutput& out)
{
    Windmill(out);
    Shell(out);
    CrashMarker(out);
}

} // namespace content
