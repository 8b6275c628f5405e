// The part of the engine object that the render core reads and writes directly: the Direct3D
// interface, the managers, the active viewport and camera, the switches, the profile slots and
// the live-object totals. The engine object derives from it and hands itself to
// Y3DDevice::Init; every render-core object reaches it through its device.
#pragma once
#include <cstdint>

#include "platform/d3d/D3D8.h"

class Y3DDevice;
class Y3DFontMan;
class Y3DLightMan;
class Y3DMeshCollector;
class Y3DVertexCollector;
class Y3DSurfaceMan;
class Y3DTextureMan;
class Y3DShaderMan;
class Y3DViewport;
class Y3DCamera;
class Y3DGFXMan;
class Y3DMeshSorter;
class Y3DMoxMan;
class Y3DModelMan;
class Y3DWorld;
class Y3DPlants;
class YMSoundEngine;

#define Y3D_PROFILE_SLOTS 32
#define Y3D_OBJECT_TOTALS 32

enum Y3DProfileSlot {
    Y3DPROFILE_DRAWINDEXEDPRIMITIVE = 0,
    Y3DPROFILE_ENGINETICKANIMATION = 1,
    Y3DPROFILE_ENGINERENDER = 2,
    Y3DPROFILE_MESHCOLLECTORRENDER = 3,
    Y3DPROFILE_MESHUPDATELOD = 4,
    Y3DPROFILE_MESHRENDERTOBUFFER = 5,
    Y3DPROFILE_MESHRENDER = 6,
    Y3DPROFILE_ENGINETICK_WORLD = 7,
    Y3DPROFILE_ENGINETICK_LIST = 8,
    Y3DPROFILE_WORLD_GFXMAN_RENDER = 9,
    Y3DPROFILE_WORLD_RAYTRACE = 10,
    Y3DPROFILE_WORLD_AABBTRACE = 11,
    Y3DPROFILE_ENGINETICK_MEDIA = 12,
};

enum Y3DObjectTotal {
    Y3DTOTAL_MODEL = 0,
    Y3DTOTAL_GFX = 1,
    Y3DTOTAL_TEXTURE = 2,
    Y3DTOTAL_SPRITE = 3,
    Y3DTOTAL_STRING = 4,
    Y3DTOTAL_STREAM = 5,
};

class Y3DEngineBase {
public:
    Y3DEngineBase();
    ~Y3DEngineBase();

    // A live-object total goes up on creation and down on release, never below zero.
    void AddObjectTotal(int slot);
    void SubObjectTotal(int slot);
    // Adds the low 32 bits of a cycle count to a profile total.
    void AddProfileCycles(int slot, uint64_t cycles);

    IDirect3D8* m_pD3D;
    Y3DDevice* m_pY3DDevice;
    Y3DFontMan* m_pY3DFontMan;
    Y3DLightMan* m_pY3DLightMan;
    Y3DMeshCollector* m_pY3DMeshCollector;
    Y3DVertexCollector* m_pY3DVertexCollector;
    Y3DSurfaceMan* m_pY3DSurfaceMan;
    Y3DTextureMan* m_pY3DTextureMan;
    Y3DShaderMan* m_pY3DShaderMan;
    Y3DViewport* m_pActiveViewport;
    Y3DCamera* m_pActiveCamera;
    Y3DGFXMan* m_pY3DGFXMan;
    Y3DMeshSorter* m_pY3DMeshSorter;
    Y3DMoxMan* m_pY3DMoxMan;      // frame cache
    Y3DModelMan* m_pY3DModelMan;  // model cache
    Y3DWorld* m_pY3DWorld;          // not owned
    Y3DPlants* m_pY3DPlants;
    YMSoundEngine* m_pYMSoundEngine;  // the media engine's
    int m_nTickCount;                 // completed animation ticks

    bool m_bBuildAutoOBB;
    bool m_bShowBoundingBox;
    bool m_bUseMeshCollector;
    bool m_bMotionBlur;
    int m_nMotionBlurAlpha;

    uint64_t m_ProfileStart[Y3D_PROFILE_SLOTS];
    uint32_t m_ProfileTotal[Y3D_PROFILE_SLOTS];
    int m_nObjectTotal[Y3D_OBJECT_TOTALS];
};
