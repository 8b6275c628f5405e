// The engine-wide render switches and the run mode.
#pragma once
#include "platform/core/WinTypes.h"

// Seven one-byte switches, made by the engine object before the device.
struct Y3DRenderOptions {
    Y3DRenderOptions();
    // Bytes 0 to 5 on, byte 6 off; the run mode becomes 0 when it is still -1.
    bool Init();

    BYTE m_bStaticSceneStage1;  // 0: the static scene draws its second texture on stage 1
    BYTE m_bMeshDetail;         // 1: meshes draw their detail texture on stage 1
    BYTE m_bTerrainDetail;      // 2: the terrain draws its detail pass
    BYTE m_bSkyCloud;           // 3: the sky draws its flat cloud layer
    BYTE m_bFullSizeTexture;    // 4: textures keep their size; cleared, loads are halved
    BYTE m_bMipFilter;          // 5: the mip filter follows the stage filter; cleared, POINT
    BYTE m_bDynamicStream;      // 6: streams that ask to be dynamic are dynamic
};
static_assert(sizeof(Y3DRenderOptions) == 7, "seven switches");

extern Y3DRenderOptions* g_pY3DRenderOptions;

#define Y3D_RUNMODE_NORENDER 4

// -1 at start, 0 in play; 4 renders nothing and every render-core operation succeeds;
// 2 and 3 make decals, billboards, particles and stars skip parts of their work.
extern int g_Y3DRunMode;

// Where the options are read while none exist: a texture keeps its size, a stream is static,
// the mip filter follows the stage filter.
inline bool Y3DFullSizeTextures()
{
    return !g_pY3DRenderOptions || g_pY3DRenderOptions->m_bFullSizeTexture;
}
inline bool Y3DDynamicStreams()
{
    return g_pY3DRenderOptions && g_pY3DRenderOptions->m_bDynamicStream;
}
inline bool Y3DMipFollowsFilter()
{
    return !g_pY3DRenderOptions || g_pY3DRenderOptions->m_bMipFilter;
}
