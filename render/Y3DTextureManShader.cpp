// The texture manager's way to the shader scripts: the engine's shader manager makes them.
#include "base/YLogFile.h"
#include "render/Y3DDevice.h"
#include "render/Y3DShader.h"
#include "render/Y3DShaderMan.h"
#include "render/Y3DTextureMan.h"

Y3DTexture* Y3DTextureMan::LoadShader(const char* shaderPath)
{
    Y3DEngineBase* engine = m_pDevice ? m_pDevice->GetEngine() : nullptr;
    if (!engine || !engine->m_pY3DShaderMan) {
        Y3DErrorLog::Log(g_pY3DLog,
                         "Y3DTextureMan::LoadTextureFromFile(), No shader manager for [%s]!",
                         shaderPath);
        return nullptr;
    }
    return engine->m_pY3DShaderMan->LoadShaderFile(shaderPath);
}
