// The text forms of frames (".mox" with their meshes and materials) and models (".mod").
// Names are written as given: the caller hands GBK bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/Y3DMath.h"

namespace content {

struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

struct MaterialData {
    std::string Name = "default";
    float Ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    float Diffuse[4] = {1, 1, 1, 1};
    float Emissive[4] = {0, 0, 0, 0};
    float Specular[4] = {0, 0, 0, 0};
    float Power = 0;
    bool TwoSided = false;
};

struct MeshData {
    std::string Name;
    std::vector<std::vector<Vertex>> Sets;  // one vertex set per animation frame
    std::vector<uint16_t> Indices;          // triangles (or pairs for a line list)
    bool LineList = false;
    bool TwoSided = false;
    bool CanShootThrough = false;
    bool NoMark = false;
    bool CanPickThrough = false;
    int MaterialType = 0;
    std::string Texture;  // file name in the Textures folder beside the frame file; may be empty
    MaterialData Material;
};

struct FrameBoxData {
    std::string Name;  // at most 31 bytes
    Y3DVector3 Center{0, 0, 0};
    Y3DVector3 XAxis{1, 0, 0}, YAxis{0, 1, 0}, ZAxis{0, 0, 1};
    Y3DVector3 Half{0, 0, 0};
};

struct FrameData {
    std::string Name;
    std::vector<Y3DMatrix4> Transforms;  // one per animation frame, relative to the parent
    std::vector<FrameBoxData> Boxes;
    std::vector<MeshData> Meshes;
    std::vector<FrameData> Children;
};

struct ActionData {
    std::string Name;  // at most 31 bytes
    int Start = 0, End = 0;
    bool Loop = false;
};

struct GroupActionData {
    std::string Name;                   // with its brackets, at most 31 bytes
    std::vector<std::string> Elements;  // at most six action names
};

struct GfxEventData {
    std::string File;  // in Gfx
    int Frame = 0;     // -1: permanent
    bool Follow = true;
    float Scale = 1;
    std::string FrameName;
    Y3DVector3 Pos{0, 0, 0}, Dir{0, 0, 1}, Up{0, 1, 0};
};

struct SfxEventData {
    std::string File;  // in Sfx
    int Frame = 0;
    bool Loop = false;
    bool Force2D = false;
    float MinDistance = 10, MaxDistance = 1000;
    float Stored = 0;
    std::string FrameName;
    Y3DVector3 Pos{0, 0, 0}, Dir{0, 0, 1}, Up{0, 1, 0};
};

struct LogicEventData {
    int Frame = 0;
    std::string Name;
};

struct ModelData {
    std::string Name;
    std::vector<std::string> ChildFrames;  // frame files relative to the .mod's folder
    std::vector<std::string> ChildModels;  // model files relative to Models
    std::vector<ActionData> Actions;
    std::vector<GroupActionData> Groups;
    std::vector<GfxEventData> GfxEvents;
    std::vector<SfxEventData> SfxEvents;
    std::vector<LogicEventData> LogicEvents;
};

// False (with a reason) for content the loaders would refuse or cut: counts that disagree,
// indices out of range, names too long, group elements that name no action.
bool CheckMesh(const MeshData& mesh, std::string* error);
bool CheckFrame(const FrameData& frame, std::string* error);
bool CheckModel(const ModelData& model, std::string* error);
// False (naming the frame and mesh) when a mesh vertex of a frame lies outside every named box
// of that same frame, so that the boxes, moving with their frame, always hold what is drawn.
bool BoxesEncloseMeshes(const FrameData& frame, std::string* error);

std::string WriteMaterialText(const MaterialData& material);
std::string WriteMeshText(const MeshData& mesh);
std::string WriteFrameText(const FrameData& frame);
std::string WriteModelText(const ModelData& model);

// Animation frames of a frame tree: the largest transform or vertex-set count below it.
int FrameTreeFrameCount(const FrameData& frame);

} // namespace content
