// The pixel-shader assembler on arbitrary text, then the translator on what it assembled and
// on the raw bytes read as tokens.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d/PixelShaderTranslator.h"
#include "platform/d3dx/ShaderAssembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    std::vector<DWORD> tokens;
    std::string errors, glsl, error;
    PixelShaderInfo info;
    if (AssemblePixelShader(text.data(), text.size(), "fuzz.psh", tokens, errors)) {
        if (!TranslatePixelShader(tokens.data(), tokens.size(), glsl, info, error) && error.empty())
            __builtin_trap();
    }
    std::vector<DWORD> raw(size / 4);
    if (!raw.empty())
        memcpy(raw.data(), data, raw.size() * 4);
    TranslatePixelShader(raw.data(), raw.size(), glsl, info, error);
    return 0;
}
