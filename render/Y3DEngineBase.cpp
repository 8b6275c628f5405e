/*
 * Starts the engine object's shared state with null pointers and zeroed counters, then keeps the
 * live-object and profile totals, where a slot outside its array is ignored.
 */
#include "render/Y3DEngineBase.h"

#include <cstring>

Y3DEngineBase::Y3DEngineBase()
    : m_pD3D(nullptr), m_pY3DDevice(nullptr), m_pY3DFontMan(nullptr), m_pY3DLightMan(nullptr),
      m_pY3DMeshCollector(nullptr), m_pY3DVertexCollector(nullptr), m_pY3DSurfaceMan(nullptr),
      m_pY3DTextureMan(nullptr), m_pY3DShaderMan(nullptr), m_pActiveViewport(nullptr),
      m_pActiveCamera(nullptr), m_pY3DGFXMan(nullptr), m_pY3DMeshSorter(nullptr),
      m_pY3DMoxMan(nullptr), m_pY3DModelMan(nullptr), m_pY3DWorld(nullptr), m_pY3DPlants(nullptr),
      m_pYMSoundEngine(nullptr), m_nTickCount(0), m_bBuildAutoOBB(false),
      m_bShowBoundingBox(false),
      m_bUseMeshCollector(true), m_bMotionBlur(false), m_nMotionBlurAlpha(128)
{
    memset(m_ProfileStart, 0, sizeof m_ProfileStart);
    memset(m_ProfileTotal, 0, sizeof m_ProfileTotal);
    memset(m_nObjectTotal, 0, sizeof m_nObjectTotal);
}

Y3DEngineBase::~Y3DEngineBase() = default;

void Y3DEngineBase::AddObjectTotal(int slot)
{
    if (slot >= 0 && slot < Y3D_OBJECT_TOTALS) m_nObjectTotal[slot]++;
}

void Y3DEngineBase::SubObjectTotal(int slot)
{
    // An extra release is a no-op: a total of 0 stays 0 instead of becoming -1.
    if (slot >= 0 && slot < Y3D_OBJECT_TOTALS && m_nObjectTotal[slot] > 0)
        m_nObjectTotal[slot]--;
}

void Y3DEngineBase::AddProfileCycles(int slot, uint64_t cycles)
{
    // The total itself wraps at 32 bits: 0xFFFFFFFF plus 2 cycles leaves 1. A count of 0x100000005
    // adds only 5.
    if (slot >= 0 && slot < Y3D_PROFILE_SLOTS) m_ProfileTotal[slot] += (uint32_t)cycles;
}
