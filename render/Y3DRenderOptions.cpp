/*
 * Defines the global switches and run mode; the constructor clears each switch and Init sets the
 * working defaults.
 */
#include "render/Y3DRenderOptions.h"

Y3DRenderOptions* g_pY3DRenderOptions = nullptr;
int g_Y3DRunMode = -1;

Y3DRenderOptions::Y3DRenderOptions()
    : m_bStaticSceneStage1(0), m_bMeshDetail(0), m_bTerrainDetail(0), m_bSkyCloud(0),
      m_bFullSizeTexture(0), m_bMipFilter(0), m_bDynamicStream(0)
{
}

bool Y3DRenderOptions::Init()
{
    m_bStaticSceneStage1 = 1;
    m_bMeshDetail = 1;
    m_bTerrainDetail = 1;
    m_bSkyCloud = 1;
    m_bFullSizeTexture = 1;
    m_bMipFilter = 1;
    m_bDynamicStream = 0;
    // A run mode chosen before Init is kept.
    if (g_Y3DRunMode == -1) g_Y3DRunMode = 0;
    return true;
}
