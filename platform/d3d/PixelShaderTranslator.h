// Translates a Direct3D 8 pixel-shader token stream (ps.1.1 to ps.1.4, as CreatePixelShader
// receives it) into GLSL 3.30 for the device's fragment stage.
//
// The generated text defines `vec4 sr_pixel_shader()` and may read only these names, which the
// device's fragment shader declares before it:
//   in vec4 v_diffuse, v_specular;           // colour registers v0, v1 (0..1)
//   in vec4 v_tex0 .. v_tex7;                // texture coordinates of stages 0..7 (xyzw)
//   uniform sampler2D u_tex0 .. u_tex7;      // the texture bound to each stage
//   uniform vec4 u_psConst[8];               // SetPixelShaderConstant c0..c7
//   uniform vec4 u_bumpEnv[8];               // per stage: BUMPENVMAT00, 01, 10, 11
//   uniform vec2 u_bumpEnvLum[8];            // per stage: BUMPENVLSCALE, BUMPENVLOFFSET
// The device applies fog and the alpha test to the returned colour.
#pragma once
#include <cstddef>
#include <string>

#include "platform/core/WinTypes.h"

struct PixelShaderInfo {
    int versionMajor = 0;
    int versionMinor = 0;
    unsigned textureStagesUsed = 0; // bit per stage whose texture is sampled
};

bool TranslatePixelShader(const DWORD* tokens, size_t tokenCount, std::string& glsl, PixelShaderInfo& info,
                          std::string& error);
