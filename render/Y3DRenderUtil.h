// What the render core's sources share: the engine log line and the managers reached through a
// device's engine. Included by render/ sources only.
#pragma once
#include "base/YLogFile.h"
#include "render/Y3DDevice.h"
#include "render/Y3DEngineBase.h"

#define LOG(...) Y3DErrorLog::Log(g_pY3DLog, __VA_ARGS__)

inline Y3DTextureMan* TextureManOf(Y3DDevice* device)
{
    return device && device->GetEngine() ? device->GetEngine()->m_pY3DTextureMan : nullptr;
}

inline Y3DShaderMan* ShaderManOf(Y3DDevice* device)
{
    return device && device->GetEngine() ? device->GetEngine()->m_pY3DShaderMan : nullptr;
}

inline Y3DFontMan* FontManOf(Y3DDevice* device)
{
    return device && device->GetEngine() ? device->GetEngine()->m_pY3DFontMan : nullptr;
}
