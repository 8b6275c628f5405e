// The text form of effects (".gfx": super sprays, particle arrays, super decals, billboards,
// play events) and of the effect list. Every key is always written, in the loaders' order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/Y3DMath.h"

namespace content {

// The particle key block; the defaults are the particle system's own.
struct ParticleKeys {
    int ParticleType = 0;  // 0 standard, 2 fragments (particle array), 3 instanced models
    std::vector<std::string> InstancedModels;  // type 3 only, at most 16
    int MaxVisibleParticles = 256;
    Y3DVector3 Position{0, 0, 0}, Dir{0, 0, 1}, Up{0, 1, 0};
    std::vector<uint32_t> Colors;  // A8R8G8B8, at most 5
    float ColorMapRange = 100;
    int ColorSpace = 0;
    int ColorMapPlane = 1;
    bool bUseRate = true;
    int UseRate = 1;
    bool bUseTotal = false;
    int UseTotal = 100;
    int EmitStart = 0, EmitEnd = -1, DisplayUntil = -1;
    int Life = 100, LifeVariation = 0;
    float Speed = 0.1f, SpeedVariation = 0;
    float Divergence = 0;
    float Size = 0.2f, SizeVariation = 0;
    int GrowFor = 0, FadeFor = 0;
    uint32_t Seed = 12345678;
    float InheritInfluence = 0, InheritInfluenceVariation = 0, InheritMultiplier = 1;
    float Gravity = 0;
    int StandardParticleType = 3;
    std::string TextureMap;  // in Gfx\Textures
    int SrcBlend = 5, DestBlend = 6;
    float MetaParticleTension = 0, MetaParticleTensionVariation = 0;
    float FragmentThickness = 0.4f;
    int ObjectFragmentType = 0, ObjectFragmentMinimum = 100;
    float ObjectFragmentSmoothAngle = 0;
    int SpawnType = 0, Spawns = 0;
    float SpawnAffects = 0;
    int SpawnMultiplier = 0;
    float SpawnVariation = 0;
    int SpinTime = 0;
    float SpinTimeVariation = 0, SpinPhase = 0, SpinPhaseVariation = 0;
    int SpinAxis = 0;
    Y3DVector3 SpinDefinedAxis{0, 0, 0};
    float SpinAxisVariation = 0;
    float BubbleAmplitude = 0, BubbleAmplitudeVariation = 0;
    int BubblePeriod = 0;
    float BubblePeriodVariation = 0, BubblePhase = 0, BubblePhaseVariation = 0;
};

struct SprayData {
    std::string Name;
    ParticleKeys Keys;
    float OffAxis = 0, OffAxisSpread = 10, OffPlane = 0, OffPlaneSpread = 180;
};

struct ParrayData {
    std::string Name;
    ParticleKeys Keys;  // ParticleType 2
    ParrayData() { Keys.ParticleType = 2; Keys.Gravity = 9.8f; }
};

struct DecalKey {
    int Frame = 0;
    float ScaleX = 1, ScaleY = 1;
    uint32_t Color = 0xFFFFFFFF;
    float Angle = 0;
    Y3DVector3 Offset{0, 0, 0};
};

struct DecalData {
    std::string Name;
    std::vector<DecalKey> Keys;  // at most 16
    int RepeatTime = 1;          // 0 or less: for ever
    int TexRow = 1, TexCol = 1, TexInterval = 1;
    int SrcBlend = 5, DestBlend = 6;
    std::string TextureMap;
};

struct BillboardKey {
    int Frame = 0;
    float SizeX = 1, SizeY = 1, SizeZ = 0;
    float Angle = 0;
    uint32_t Color = 0xFFFFFFFF;
};

struct BillboardData {
    std::string Name;
    Y3DVector3 Pos{0, 0, 0}, Dir{0, 0, 1}, Up{0, 1, 0};
    std::string TextureMap;
    int SrcBlend = 5, DestBlend = 2;
    int TextureRow = 1, TextureCol = 1, TextureInterval = 1;
    int Type = 3;                    // 0 cross, 1 flat, 2 mark, 3 camera-facing axial
    std::vector<BillboardKey> Keys;  // at most 16
    int RepeatNumber = 1;            // 0: for ever
};

struct PlayEventData {
    std::string Name;
    int StartBegin = 0, StartEnd = 0;
    std::string Element;
};

struct EffectData {
    std::string Name;
    std::vector<SprayData> Sprays;
    std::vector<ParrayData> Parrays;
    std::vector<DecalData> Decals;
    std::vector<BillboardData> Billboards;
    std::vector<PlayEventData> PlayEvents;
};

// False for what the loader would cut or refuse: more than 5 colours, 16 keys or 16 models,
// a spray of a type other than 0 or 3, a particle array of another type than 2, a play event
// naming no element or ending before it begins, a life or colour range of 0.
bool CheckEffect(const EffectData& effect, std::string* error);
// True when the effect ends by itself (usable with auto release).
bool EffectFinishes(const EffectData& effect);

std::string WriteParticleKeys(const ParticleKeys& keys);
std::string WriteEffectText(const EffectData& effect);
// One name a line, no blanks around them.
std::string WriteEffectList(const std::vector<std::string>& names);

} // namespace content
