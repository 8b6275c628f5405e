// The texture manager's way to the shader scripts. Until the engine has a shader manager, a
// shader path makes no texture.
#include "base/YLogFile.h"
#include "render/Y3DTextureMan.h"

Y3DTexture* Y3DTextureMan::LoadShader(const char* shaderPath)
{
    Y3DErrorLog::Log(g_pY3DLog, "Y3DTextureMan::LoadTextureFromFile(), No shader manager for [%s]!",
                     shaderPath);
    return nullptr;
}
