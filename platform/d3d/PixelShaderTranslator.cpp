#include "platform/d3d/PixelShaderTranslator.h"

bool TranslatePixelShader(const DWORD*, size_t, std::string& glsl, PixelShaderInfo& info, std::string& error)
{
    glsl.clear();
    info = PixelShaderInfo();
    error = "pixel shaders are not translated yet";
    return false;
}
