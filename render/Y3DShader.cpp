/*
 * Parses a text script into general render states and a list of texture stages, then applies them
 * to the device around a draw. Load fills m_General and m_Stages, with flag bits recording which
 * settings the script gave. TickAnimation turns elapsed time into per-stage values in m_Animation,
 * which GetStageMatrix and Bind read, so it must run before Bind for motion to advance. Bind and
 * Unbind test the same flags, so Unbind has to run while the shader still holds the settings that
 * were bound. Textures and pixel shaders come from the engine's managers and go back through them.
 */
#include "render/Y3DShader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/FPSCounter.h"
#include "base/YLogFile.h"
#include "base/YScriptFile.h"
#include "platform/core/Crt.h"
#include "render/Y3DDevice.h"
#include "render/Y3DMathUtility.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DShaderMan.h"
#include "render/Y3DTextureMan.h"

#include "render/Y3DRenderUtil.h"

namespace {

// One script word and the number it stands for. Each table ends with a null name, which is what
// stops Lookup, so a new entry has to go before that last one.
struct NamedValue {
    const char* name;
    DWORD value;
};

// The numbers are cast straight to D3DCMPFUNC, so they must equal Direct3D's own values; the
// blend, filter, address and texture operation tables follow the same rule with their enums.
const NamedValue kCompare[] = {
        {"CMP_NEVER", 1},   {"CMP_LESS", 2},     {"CMP_EQUAL", 3},        {"CMP_LESSEQUAL", 4},
        {"CMP_GREATER", 5}, {"CMP_NOTEQUAL", 6}, {"CMP_GREATEREQUAL", 7}, {"CMP_ALWAYS", 8},
        {nullptr, 0}};
const NamedValue kBlend[] = {{"BLEND_ZERO", 1},
                             {"BLEND_ONE", 2},
                             {"BLEND_SRCCOLOR", 3},
                             {"BLEND_INVSRCCOLOR", 4},
                             {"BLEND_SRCALPHA", 5},
                             {"BLEND_INVSRCALPHA", 6},
                             {"BLEND_DESTALPHA", 7},
                             {"BLEND_INVDESTALPHA", 8},
                             {"BLEND_DESTCOLOR", 9},
                             {"BLEND_INVDESTCOLOR", 10},
                             {"BLEND_SRCALPHASAT", 11},
                             {"BLEND_BOTHSRCALPHA", 12},
                             {"BLEND_BOTHINVSRCALPHA", 13},
                             {nullptr, 0}};
const NamedValue kCull[] = {{"CULL_NONE", 1}, {"CULL_CW", 2}, {"CULL_CCW", 3}, {nullptr, 0}};
const NamedValue kTexType[] = {{"TEX_NORMAL", 1}, {"TEX_LIGHTMAP", 2}, {"TEX_BUMPMAP", 3},
                               {"TEX_PROCESS", 4}, {"TEX_DETAIL", 5},  {"TEX_ANIMATION", 6},
                               {nullptr, 0}};
const NamedValue kFilter[] = {{"TEXF_NONE", 0},       {"TEXF_POINT", 1},
                              {"TEXF_LINEAR", 2},     {"TEXF_ANISOTROPIC", 3},
                              {"TEXF_FLATCUBIC", 4},  {"TEXF_GAUSSIANCUBIC", 5},
                              {nullptr, 0}};
const NamedValue kAddress[] = {{"TADDR_WRAP", 1},   {"TADDR_MIRROR", 2},     {"TADDR_CLAMP", 3},
                               {"TADDR_BORDER", 4}, {"TADDR_MIRRORONCE", 5}, {nullptr, 0}};
const NamedValue kTexOp[] = {{"TOP_DISABLE", 1},
                             {"TOP_SELECTARG1", 2},
                             {"TOP_SELECTARG2", 3},
                             {"TOP_MODULATE", 4},
                             {"TOP_MODULATE2X", 5},
                             {"TOP_MODULATE4X", 6},
                             {"TOP_ADD", 7},
                             {"TOP_ADDSIGNED", 8},
                             {"TOP_ADDSIGNED2X", 9},
                             {"TOP_SUBTRACT", 10},
                             {"TOP_ADDSMOOTH", 11},
                             {"TOP_BLENDDIFFUSEALPHA", 12},
                             {"TOP_BLENDTEXTUREALPHA", 13},
                             {"TOP_BLENDFACTORALPHA", 14},
                             {"TOP_BLENDTEXTUREALPHAPM", 15},
                             {"TOP_BLENDCURRENTALPHA", 16},
                             {"TOP_PREMODULATE", 17},
                             {"TOP_MODULATEALPHA_ADDCOLOR", 18},
                             {"TOP_MODULATECOLOR_ADDALPHA", 19},
                             {"TOP_MODULATEINVALPHA_ADDCOLOR", 20},
                             {"TOP_MODULATEINVCOLOR_ADDALPHA", 21},
                             {"TOP_BUMPENVMAP", 22},
                             {"TOP_BUMPENVMAPLUMINANCE", 23},
                             {"TOP_DOTPRODUCT3", 24},
                             {"TOP_MULTIPLYADD", 25},
                             {"TOP_LERP", 26},
                             {nullptr, 0}};
// The argument source sits in the low four bits, which is why the modifiers below start at 0x10
// and can be ORed in without changing it.
const NamedValue kTexArg[] = {{"TA_DIFFUSE", 0},  {"TA_CURRENT", 1}, {"TA_TEXTURE", 2},
                              {"TA_TFACTOR", 3},  {"TA_SPECULAR", 4}, {"TA_TEMP", 5},
                              {"TA_SELECTMASK", 15}, {nullptr, 0}};
const NamedValue kArgModifier[] = {{"TA_COMPLEMENT", 0x10}, {"TA_ALPHAREPLICATE", 0x20},
                                   {nullptr, 0}};
const NamedValue kWave[] = {{"W_SIN", 1},      {"W_TRIANGLE", 2},      {"W_SQUARE", 3},
                            {"W_SAWTOOTH", 4}, {"W_INVSAWTOOTH", 5}, {nullptr, 0}};

// Compares without regard to case and writes out only on a match, so a caller can preset a default
// and keep it when the word is unknown.
bool Lookup(const NamedValue* table, const char* token, DWORD* out)
{
    for (; table->name; table++) {
        if (_stricmp(table->name, token) == 0) {
            *out = table->value;
            return true;
        }
    }
    return false;
}

// The next token of the current line as a value of the table.
bool ReadNamed(YScriptFile* script, const NamedValue* table, DWORD* out)
{
    return script->GetNextToken(false) && Lookup(table, script->m_szToken, out);
}

// Fails only when the line has no further token, and then leaves out unchanged. Text that is not a
// number converts to 0 and still counts as read.
bool ReadFloat(YScriptFile* script, float* out)
{
    if (!script->GetNextToken(false))
        return false;
    *out = (float)strtod(script->m_szToken, nullptr);
    return true;
}

bool ReadInt(YScriptFile* script, int* out)
{
    if (!script->GetNextToken(false))
        return false;
    *out = (int)strtol(script->m_szToken, nullptr, 10);
    return true;
}

bool Is(const char* token, const char* keyword)
{
    return _stricmp(token, keyword) == 0;
}

// Takes degrees. The shared table is used once it exists; until then the angle is converted to
// radians for std::sin.
float TableSin(float degrees)
{
    if (g_pY3DMathUtility && g_pY3DMathUtility->m_pSinTable)
        return g_pY3DMathUtility->Sin(degrees);
    return std::sin(degrees * Y3D_DEG_TO_RAD);
}

// frac((e mod period) / period + phase); a period below 1 keeps only the phase.
float WavePosition(DWORD elapsed, int period, float phase)
{
    // The remainder is taken on integers before the division, so a long running time costs no
    // float precision. With elapsed 2500, period 1000 and phase 0.25 the sum is 0.5 + 0.25 = 0.75.
    float x = phase;
    if (period > 0)
        x += (float)(elapsed % (DWORD)period) / (float)period;
    // Subtracting the floor wraps negative phases into the cycle too: -0.25 becomes 0.75.
    return x - std::floor(x);
}

} // namespace

// Scales a unit wave by fValue2 and adds the base fValue1. Sine and square swing between -1 and 1,
// while triangle and both sawtooths stay within 0 and 1, so the same values give different ranges.
// With base 1 and amplitude 0.5, a triangle at f = 0.75 has value 2 * 0.25 = 0.5 and returns 1.25.
// An unknown function returns fValue1 alone.
float Y3DEvaluateWave(const Y3DShaderWave& wave, DWORD elapsed)
{
    float f = WavePosition(elapsed, wave.nPeriod, wave.fPhase);
    float value;
    switch (wave.nFunc) {
    case Y3DWAVE_SIN: value = TableSin(f * 360.0f); break;
    case Y3DWAVE_TRIANGLE: value = f <= 0.5f ? 2.0f * f : 2.0f * (1.0f - f); break;
    case Y3DWAVE_SQUARE: value = f <= 0.5f ? 1.0f : -1.0f; break;
    case Y3DWAVE_SAWTOOTH: value = f; break;
    case Y3DWAVE_INVSAWTOOTH: value = 1.0f - f; break;
    default: value = 0.0f; break;
    }
    return wave.fValue1 + wave.fValue2 * value;
}

// Fills out with the U offset, V offset, U scale and V scale that GetStageMatrix applies for a
// turbulence modifier. The V offset comes from a second sine, the other three from the first. With
// amplitude 0.1 and the first sine at 1, the U offset is -0.1, the U scale 0.9 and the V scale
// 1.1, so one axis shrinks as the other grows. fValue1 plays no part.
void Y3DEvaluateTurbulence(const Y3DShaderWave& mod, DWORD elapsed, float out[4])
{
    float a = mod.fValue2;
    float s1 = TableSin(WavePosition(elapsed, mod.nPeriod, mod.fPhase) * 360.0f);
    // The second sine runs on 99% of the period, 990 for 1000, so the two drift slowly apart and
    // the motion does not simply repeat each period. A period of 1 truncates to 0 here, which
    // leaves only the phase.
    int period2 = (int)((float)mod.nPeriod * 0.99f);
    float s2 = TableSin(WavePosition(elapsed, period2, mod.fPhase) * 360.0f);
    float m = s1 * a;
    out[0] = -m;
    out[1] = s2 * a;
    out[2] = 1.0f - m;
    out[3] = 1.0f + m;
}

Y3DShader::Y3DShader()
    : m_pY3DDevice(nullptr), m_nStageCount(0), m_nMaxHardwareStages(0), m_StartTime(0),
      m_bStarted(false)
{
    m_szShaderName[0] = 0;
    m_bNoRender = 0;
    ClearBlocks();
}

Y3DShader::~Y3DShader() = default;

// Zeroes the settings without releasing anything, so the textures and the pixel shader must have
// been given back first or their pointers are lost.
void Y3DShader::ClearBlocks()
{
    memset(&m_General, 0, sizeof m_General);
    memset(m_Stages, 0, sizeof m_Stages);
    memset(m_Animation, 0, sizeof m_Animation);
    // Stretch is a factor, so its neutral value is 1; a zero would collapse the coordinates to the
    // centre if the matrix were built before the first Animate.
    for (Y3DStageAnimation& a : m_Animation)
        a.fStretch = 1.0f;
    m_nStageCount = 0;
}

bool Y3DShader::Init(Y3DDevice* device)
{
    Y3DTexture::Init(device);
    m_pY3DDevice = device;
    if (g_Y3DRunMode == Y3D_RUNMODE_NORENDER || !device || device->IsNoRender()) {
        // With this set, Release, Load, TickAnimation, Bind and Unbind return true at once, so
        // callers need no special case for running without a renderer.
        m_bNoRender = 1;
        return true;
    }
    if (!device->GetD3DDevice()) return false;
    m_nStageCount = 0;
    m_StartTime = 0;
    m_bStarted = false;
    m_bHasAlpha = 0;
    DWORD stages = device->m_Caps.MaxSimultaneousTextures;
    // Compared as unsigned before the cast, so a very large caps value is clamped rather than
    // turned into a negative count.
    m_nMaxHardwareStages = stages > Y3DSHADER_MAX_STAGES ? Y3DSHADER_MAX_STAGES : (int)stages;
    return true;
}

// Gives back the pixel shader and the stage textures, then empties the shader. The managers are
// reached through m_pY3DDevice, so that pointer is cleared last; clearing it earlier would drop
// the textures without returning them.
bool Y3DShader::Release()
{
    if (m_bNoRender)
        return true;
    if (m_General.pPixelShader) {
        Y3DShaderMan* shaders = ShaderManOf(m_pY3DDevice);
        if (shaders)
            shaders->ReleasePixelShader(m_General.pPixelShader);
        m_General.pPixelShader = nullptr;
    }
    for (int i = 0; i < Y3DSHADER_MAX_STAGES; i++)
        ReleaseStageTextures(i);
    ClearBlocks();
    m_szShaderName[0] = 0;
    m_pY3DDevice = nullptr;
    return true;
}

// Goes through every texture slot of the stage, so single maps and animation frames are handled
// alike, and leaves them all null. A stage out of range is ignored.
void Y3DShader::ReleaseStageTextures(int stage)
{
    if (stage < 0 || stage >= Y3DSHADER_MAX_STAGES)
        return;
    Y3DTextureMan* textures = TextureManOf(m_pY3DDevice);
    for (Y3DTexture*& t : m_Stages[stage].pTextures) {
        if (t && textures)
            textures->ReleaseTexture(&t);
        t = nullptr;
    }
}

// Replaces the shader with the one in the script: a name, then a braced body in which a nested "{"
// opens a stage and other words are general properties. The script is read before the old contents
// are released, so a file that cannot be loaded leaves the shader as it was; a later failure
// leaves it emptied or partly filled.
bool Y3DShader::Load(Y3DDevice* device, YFile* file)
{
    if (m_bNoRender || g_Y3DRunMode == Y3D_RUNMODE_NORENDER)
        return true;
    YScriptFile script;
    if (!script.Load(file)) {
        LOG("Y3DShader::Load, Failed to open script file.");
        return false;
    }
    // Release nulls m_pY3DDevice, so the device is saved first and put back afterwards; without it
    // the managers could not be reached while parsing.
    Y3DDevice* keep = device ? device : m_pY3DDevice;
    Release();
    m_pY3DDevice = keep;
    ClearBlocks();

    if (!script.GetNextToken(true)) {
        LOG("Y3DShader::Load, Failed to read shader's name");
        script.Close();
        return false;
    }
    SafeStrCopy(m_szShaderName, script.m_szToken);
    if (!script.MatchToken("{", true)) {
        LOG("Y3DShader::Load, Failed get shader's body");
        script.Close();
        return false;
    }
    // Peeking leaves the token in place, so LoadStage can match its own "{" and
    // LoadGeneralProperty can read its own keyword.
    while (script.PeekNextToken(true)) {
        if (strcmp(script.m_szToken, "}") == 0) {
            script.GetNextToken(true);
            break;
        }
        if (strcmp(script.m_szToken, "{") == 0) {
            if (!LoadStage(&script)) {
                LOG("Y3DShader::Load, Failed parse %d stage", m_nStageCount);
                script.Close();
                return false;
            }
            continue;
        }
        if (!LoadGeneralProperty(&script))
            break;
    }
    script.Close();
    return true;
}

// Parses one braced block into the next free stage. The count goes up only after the closing
// brace, so Animate and Bind do not see a stage that failed halfway.
bool Y3DShader::LoadStage(YScriptFile* script)
{
    if (m_nStageCount >= Y3DSHADER_MAX_STAGES) {
        LOG("Y3DShader::LoadStage, Too many stages");
        return false;
    }
    int stage = m_nStageCount;
    m_Stages[stage].dwFlags = 0;
    if (!script->MatchToken("{", true))
        return false;
    for (;;) {
        // A block cut off by the end of the data ends the load.
        if (!script->PeekNextToken(true)) {
            LOG("Y3DShader::LoadStage, shader '%s': stage block is not closed", m_szShaderName);
            return false;
        }
        if (strcmp(script->m_szToken, "}") == 0) {
            script->GetNextToken(true);
            break;
        }
        if (!LoadStageProperty(script, stage))
            return false;
    }
    m_nStageCount++;
    return true;
}

// Handles one line of a stage block. Unknown keywords and bad values are logged and the result is
// still true, so one bad line does not stop the load; it is false only when no token is left.
bool Y3DShader::LoadStageProperty(YScriptFile* script, int stage)
{
    if (!script->GetNextToken(true))
        return false;
    char keyword[64];
    // Copied because the reads below overwrite m_szToken, while the keyword is still needed for
    // later comparisons and for the log.
    SafeStrCopy(keyword, script->m_szToken);
    Y3DShaderStage& s = m_Stages[stage];
    bool known = true, valid = true;
    DWORD v = 0;

    if (Is(keyword, "texture")) {
        valid = ReadNamed(script, kTexType, &v);
        if (valid) {
            int type = (int)v;
            s.nTexType = type;
            if (type == Y3DTEX_ANIMATION) {
                int count = 0, interval = 0;
                // An animated line gives type, frame count, interval in milliseconds and map name,
                // such as "TEX_ANIMATION 3 100 fire.tga". The count has to be stored before
                // ChangeStageTexture runs, because that method loads nFrameCount files.
                valid = ReadInt(script, &count) && ReadInt(script, &interval);
                if (valid) {
                    s.nFrameCount = count > Y3DSHADER_MAX_FRAMES ? Y3DSHADER_MAX_FRAMES : count;
                    s.nFrameInterval = interval;
                }
            }
            if (valid && (type == Y3DTEX_NORMAL || type == Y3DTEX_ANIMATION)) {
                valid = script->GetNextToken(false);
                if (valid) {
                    char map[MAX_PATH];
                    SafeStrCopy(map, script->m_szToken);
                    ChangeStageTexture(stage, type, map);
                }
            } else if (valid) {
                ChangeStageTexture(stage, type, nullptr);
            }
        }
    } else if (Is(keyword, "filter")) {
        valid = ReadNamed(script, kFilter, &v);
        if (valid) {
            s.Filter = (D3DTEXTUREFILTERTYPE)v;
            // The flag is what makes Bind apply the value and Unbind undo it. A failed read does
            // not set it, so a bad line alone never switches the setting on.
            s.dwFlags |= Y3DSTAGE_FILTER;
        }
    } else if (Is(keyword, "address")) {
        valid = ReadNamed(script, kAddress, &v);
        if (valid) {
            s.Address = (D3DTEXTUREADDRESS)v;
            s.dwFlags |= Y3DSTAGE_ADDRESS;
        }
    } else if (Is(keyword, "colorop") || Is(keyword, "alphaop")) {
        valid = ReadNamed(script, kTexOp, &v);
        if (valid) {
            if (Is(keyword, "colorop")) {
                s.ColorOp = (D3DTEXTUREOP)v;
                s.dwFlags |= Y3DSTAGE_COLOROP;
            } else {
                s.AlphaOp = (D3DTEXTUREOP)v;
                s.dwFlags |= Y3DSTAGE_ALPHAOP;
            }
        }
    } else if (Is(keyword, "colorarg1") || Is(keyword, "colorarg2") ||
               Is(keyword, "alphaarg1") || Is(keyword, "alphaarg2")) {
        valid = ReadNamed(script, kTexArg, &v);
        if (valid) {
            // One optional modifier may follow the source: "TA_TEXTURE TA_COMPLEMENT" gives 2 |
            // 0x10 = 0x12. An unknown word leaves modifier at 0 and is not reported.
            DWORD modifier = 0;
            if (script->GetNextToken(false))
                Lookup(kArgModifier, script->m_szToken, &modifier);
            v |= modifier;
            // Arguments carry no flag of their own; Bind uses them only when the matching colorop
            // or alphaop was given and no pixel shader is set.
            if (Is(keyword, "colorarg1"))
                s.dwColorArg1 = v;
            else if (Is(keyword, "colorarg2"))
                s.dwColorArg2 = v;
            else if (Is(keyword, "alphaarg1"))
                s.dwAlphaArg1 = v;
            else
                s.dwAlphaArg2 = v;
        }
    } else if (Is(keyword, "bumpmat")) {
        // Numbers read before a missing one stay in the array, but the flag is set only when all
        // four are there.
        for (int i = 0; i < 4 && valid; i++)
            valid = ReadFloat(script, &s.fBumpMat[i]);
        if (valid)
            s.dwFlags |= Y3DSTAGE_BUMPMAT;
    } else if (Is(keyword, "bumpscale")) {
        valid = ReadFloat(script, &s.fBumpScale);
        if (valid)
            s.dwFlags |= Y3DSTAGE_BUMPSCALE;
    } else if (Is(keyword, "bumpoff")) {
        valid = ReadFloat(script, &s.fBumpOffset);
        if (valid)
            s.dwFlags |= Y3DSTAGE_BUMPOFFSET;
    } else if (Is(keyword, "tcscale")) {
        valid = LoadTCMod(script, stage, Y3DTCMOD_SCALE);
    } else if (Is(keyword, "tcscroll")) {
        valid = LoadTCMod(script, stage, Y3DTCMOD_SCROLL);
    } else if (Is(keyword, "tcrotate")) {
        valid = LoadTCMod(script, stage, Y3DTCMOD_ROTATE);
    } else if (Is(keyword, "tcstretch")) {
        valid = LoadTCMod(script, stage, Y3DTCMOD_STRETCH);
    } else if (Is(keyword, "tcturb")) {
        valid = LoadTCMod(script, stage, Y3DTCMOD_TURB);
    } else if (Is(keyword, "colorgen") || Is(keyword, "alphagen") || Is(keyword, "alphacomp") ||
               Is(keyword, "uvgenfunc") || Is(keyword, "protexfunc")) {
        // accepted and ignored
    } else {
        known = false;
    }
    if (!known)
        LOG("Y3DShader::LoadStageProperty, shader '%s': unknown stage property: '%s' was ignored",
            m_szShaderName, keyword);
    else if (!valid)
        LOG("Y3DShader::LoadStageProperty, shader '%s': invalid value for stage property '%s' ",
            m_szShaderName, keyword);
    // Drops the unread tokens, so leftovers of a bad or ignored line are not taken for the next
    // keyword.
    script->SkipLine();
    return true;
}

// Works like LoadStageProperty for the settings outside stage blocks: bad or unknown lines are
// logged and skipped, and only running out of tokens returns false, which ends the loop in Load.
bool Y3DShader::LoadGeneralProperty(YScriptFile* script)
{
    if (!script->GetNextToken(true))
        return false;
    char keyword[64];
    SafeStrCopy(keyword, script->m_szToken);
    Y3DShaderGeneral& g = m_General;
    bool known = true, valid = true;
    DWORD v = 0;

    if (Is(keyword, "depthfunc")) {
        valid = ReadNamed(script, kCompare, &v);
        if (valid) {
            g.DepthFunc = (D3DCMPFUNC)v;
            g.dwFlags |= Y3DSHADER_DEPTHFUNC;
        }
    } else if (Is(keyword, "alphacomp")) {
        valid = ReadNamed(script, kCompare, &v);
        if (valid) {
            g.AlphaFunc = (D3DCMPFUNC)v;
            // The reference value is optional: "alphacomp CMP_GREATER" alone keeps 128, since
            // ReadInt leaves ref unchanged when the line has ended.
            int ref = 128;
            ReadInt(script, &ref);
            g.dwAlphaRef = (DWORD)ref;
            g.dwFlags |= Y3DSHADER_ALPHATEST;
        }
    } else if (Is(keyword, "zenable") || Is(keyword, "zwriteenable")) {
        int on = 0;
        valid = ReadInt(script, &on);
        if (valid) {
            if (Is(keyword, "zenable")) {
                g.bZEnable = on != 0;
                g.dwFlags |= Y3DSHADER_ZENABLE;
            } else {
                g.bZWrite = on != 0;
                g.dwFlags |= Y3DSHADER_ZWRITE;
            }
        }
    } else if (Is(keyword, "cullmode")) {
        valid = ReadNamed(script, kCull, &v);
        if (valid) {
            g.nCullMode = (int)v;
            g.dwFlags |= Y3DSHADER_CULLMODE;
        }
    } else if (Is(keyword, "blend")) {
        valid = ReadNamed(script, kBlend, &v);
        if (valid) {
            g.SrcBlend = (D3DBLEND)v;
            // Both factors are needed; a line with only the source factor sets neither the flag
            // nor m_bHasAlpha, so it does not switch blending on.
            valid = ReadNamed(script, kBlend, &v);
            if (valid) {
                g.DestBlend = (D3DBLEND)v;
                g.dwFlags |= Y3DSHADER_BLEND;
                m_bHasAlpha = 1;
            }
        }
    } else if (Is(keyword, "colorgen") || Is(keyword, "alphagen")) {
        bool color = Is(keyword, "colorgen");
        valid = LoadWave(script, color ? &g.ColorWave : &g.AlphaWave);
        if (valid)
            g.dwFlags |= color ? Y3DSHADER_COLORWAVE : Y3DSHADER_ALPHAWAVE;
    } else if (Is(keyword, "pixelshader")) {
        valid = script->GetNextToken(false);
        if (valid) {
            char name[MAX_PATH];
            SafeStrCopy(name, script->m_szToken);
            ChangePixelShader(name);
        }
    } else {
        known = false;
    }
    if (!known)
        LOG("Y3DShader::LoadGeneralProperty, shader '%s': unknown general property: '%s' was "
            "ignored",
            m_szShaderName, keyword);
    else if (!valid)
        LOG("Y3DShader::LoadGeneralProperty, shader '%s': invalid value for general property "
            "'%s' ",
            m_szShaderName, keyword);
    script->SkipLine();
    return true;
}

// Reads function, fValue1, fValue2, phase and period in that order. "W_SIN 1 0.5 0 2000" swings
// between 0.5 and 1.5 once every two seconds.
bool Y3DShader::LoadWave(YScriptFile* script, Y3DShaderWave* wave)
{
    if (!script->GetNextToken(false))
        return false;
    DWORD func = 0;
    if (!Lookup(kWave, script->m_szToken, &func)) {
        LOG("Y3DShader::LoadWave, unknown wave function: %s", script->m_szToken);
        return false;
    }
    // The values go into a copy, so a line that breaks off halfway leaves the caller's wave as it
    // was.
    Y3DShaderWave w = *wave;
    w.nFunc = (int)func;
    if (!ReadFloat(script, &w.fValue1) || !ReadFloat(script, &w.fValue2) ||
        !ReadFloat(script, &w.fPhase) || !ReadInt(script, &w.nPeriod))
        return false;
    *wave = w;
    return true;
}

// Adds a texture coordinate modifier to the stage, or replaces the one of the same kind. Keeping
// one of each kind matters because m_Animation has a single scroll, rotation, stretch and
// turbulence result per stage. Slot order is the order in which GetStageMatrix applies them, so a
// replaced modifier keeps its first position.
bool Y3DShader::LoadTCMod(YScriptFile* script, int stage, int kind)
{
    Y3DShaderStage& s = m_Stages[stage];
    int slot = -1;
    for (int i = 0; i < s.nTCModCount; i++) {
        if (s.TCMods[i].nKind == kind) {
            slot = i;
            break;
        }
    }
    bool append = slot < 0;
    if (!append) {
        LOG("Y3DShader::LoadTCMod, shader '%s': tc modifier overwrite.", m_szShaderName);
    } else if (s.nTCModCount >= Y3DSHADER_MAX_TCMODS) {
        LOG("Y3DShader::LoadTCMod, shader '%s': too much tcmods.", m_szShaderName);
        return false;
    } else {
        slot = s.nTCModCount;
    }
    Y3DShaderWave m = s.TCMods[slot];
    // A new slot starts from zeros, so fields that its kind does not read, such as fValue1 for
    // turbulence, have a defined value.
    if (append)
        memset(&m, 0, sizeof m);
    bool ok = true;
    switch (kind) {
    case Y3DTCMOD_SCALE:
    case Y3DTCMOD_SCROLL:
        ok = ReadFloat(script, &m.fValue1) && ReadFloat(script, &m.fValue2);
        break;
    case Y3DTCMOD_ROTATE:
        ok = ReadFloat(script, &m.fValue1);
        // The script gives degrees per second: 90 becomes about 1.571 radians per second, which
        // Animate multiplies by the time in seconds.
        m.fValue1 *= Y3D_DEG_TO_RAD;
        break;
    case Y3DTCMOD_STRETCH: ok = LoadWave(script, &m); break;
    case Y3DTCMOD_TURB:
        ok = ReadFloat(script, &m.fValue2) && ReadFloat(script, &m.fPhase) &&
             ReadInt(script, &m.nPeriod);
        break;
    default: ok = false; break;
    }
    if (!ok)
        return false;
    m.nKind = kind;
    // Reached only after all values were read, so a bad line neither alters an old modifier nor
    // adds a new one.
    s.TCMods[slot] = m;
    if (append)
        s.nTCModCount++;
    return true;
}

// Empties the stage, then loads by type: one map for a normal texture, a numbered series for an
// animation, nothing for the rest. The old textures are gone even if loading fails, and frames
// loaded before a failing one stay in their slots; Bind skips null slots. An animation needs
// nFrameCount set beforehand.
bool Y3DShader::ChangeStageTexture(int stage, int type, const char* map)
{
    if (stage < 0 || stage >= Y3DSHADER_MAX_STAGES) {
        LOG("Y3DShader::ChangeStageTexture, invalid stage %d", stage);
        return false;
    }
    ReleaseStageTextures(stage);
    Y3DShaderStage& s = m_Stages[stage];
    s.nTexType = type;
    Y3DTextureMan* textures = TextureManOf(m_pY3DDevice);
    if (type == Y3DTEX_NORMAL) {
        if (!map || !textures ||
            !textures->LoadTexture(map, "Shaders\\Textures", &s.pTextures[0], 0)) {
            LOG("Y3DShader::ChangeStageTexture, failed to load map file %s", map ? map : "");
            return false;
        }
        return true;
    }
    if (type == Y3DTEX_ANIMATION) {
        // The frame number goes in before the last dot: "fire.tga" with three frames loads
        // fire0.tga, fire1.tga and fire2.tga. A name without a dot is refused, as there is no
        // place to insert it.
        const char* dot = map ? strrchr(map, '.') : nullptr;
        if (!dot) {
            LOG("Y3DShader::ChangeStageTexture, invalid map file %s", map ? map : "");
            return false;
        }
        char base[MAX_PATH];
        size_t baseLength = (size_t)(dot - map);
        if (baseLength >= sizeof base)
            baseLength = sizeof base - 1;
        memcpy(base, map, baseLength);
        base[baseLength] = 0;
        int count = s.nFrameCount > Y3DSHADER_MAX_FRAMES ? Y3DSHADER_MAX_FRAMES : s.nFrameCount;
        for (int i = 0; i < count; i++) {
            char frame[MAX_PATH];
            std::string name = std::string(base) + std::to_string(i) + dot;
            SafeStrCopy(frame, name.c_str());
            // A base cut to MAX_PATH - 1 characters, plus a digit and the dot, always exceeds this
            // limit, so an overlong name is refused instead of loading some other file under a
            // shortened name.
            if (name.size() >= sizeof frame || !textures ||
                !textures->LoadTexture(frame, "Shaders\\Textures", &s.pTextures[i], 0)) {
                LOG("Y3DShader::ChangeStageTexture, failed to load map file %s", frame);
                return false;
            }
        }
        return true;
    }
    return true;
}

// Gives back the current pixel shader before asking for the new one. A null name stops there,
// which returns the stages to their colour and alpha operations.
bool Y3DShader::ChangePixelShader(const char* name)
{
    Y3DShaderMan* shaders = ShaderManOf(m_pY3DDevice);
    if (m_General.pPixelShader) {
        if (shaders)
            shaders->ReleasePixelShader(m_General.pPixelShader);
        m_General.pPixelShader = nullptr;
    }
    if (!name)
        return true;
    if (!shaders || !shaders->LoadPixelShader(name, &m_General.pPixelShader)) {
        LOG("Y3DShader::ChangePixelShader, failed to load pixel shader feom file %s", name);
        return false;
    }
    return true;
}

// Turns elapsed milliseconds into the current frame and modifier values of each stage. Scale has
// no case because it does not change with time; GetStageMatrix reads it from the modifier
// directly.
void Y3DShader::Animate(DWORD elapsed)
{
    float t = (float)elapsed * 0.001f;
    for (int i = 0; i < m_nStageCount && i < Y3DSHADER_MAX_STAGES; i++) {
        const Y3DShaderStage& s = m_Stages[i];
        Y3DStageAnimation& a = m_Animation[i];
        if (s.nTexType == Y3DTEX_ANIMATION) {
            int count = s.nFrameCount > Y3DSHADER_MAX_FRAMES ? Y3DSHADER_MAX_FRAMES
                                                             : s.nFrameCount;
            // With an interval of 100 and 4 frames, 250 ms selects frame 2 and 450 ms gives 4 % 4
            // = frame 0. The two tests keep a zero count or interval from becoming a divisor.
            a.nFrame = count > 0 && s.nFrameInterval > 0
                               ? (int)((elapsed / (DWORD)s.nFrameInterval) % (DWORD)count)
                               : 0;
        }
        for (int k = 0; k < s.nTCModCount && k < Y3DSHADER_MAX_TCMODS; k++) {
            const Y3DShaderWave& m = s.TCMods[k];
            switch (m.nKind) {
            case Y3DTCMOD_SCROLL:
                a.fScrollU = t * m.fValue1;
                a.fScrollV = t * m.fValue2;
                break;
            case Y3DTCMOD_ROTATE: a.fRotation = t * m.fValue1; break;
            case Y3DTCMOD_STRETCH: a.fStretch = Y3DEvaluateWave(m, elapsed); break;
            case Y3DTCMOD_TURB: Y3DEvaluateTurbulence(m, elapsed, a.fTurb); break;
            default: break;
            }
        }
    }
}

bool Y3DShader::TickAnimation()
{
    if (m_bNoRender)
        return true;
    uint64_t now = GetMilliSecondTime();
    // The clock starts at the first tick, so an animation begins at elapsed 0. The 64-bit
    // difference is cut to 32 bits below, which wraps after about 49.7 days.
    if (!m_bStarted) {
        m_StartTime = now;
        m_bStarted = true;
    }
    Animate((DWORD)(now - m_StartTime));
    return true;
}

// Builds the 2D texture transform by applying the modifiers one after another to an identity
// matrix. Coordinates are row vectors, so column 1 yields U, column 2 yields V, and the offsets
// sit in _31 and _32. Order matters: scale 2 then scroll 0.1 leaves an offset of 0.1, while scroll
// first gives 0.2. An invalid stage returns the identity.
Y3DMatrix4 Y3DShader::GetStageMatrix(int stage) const
{
    Y3DMatrix4 m = Mat4Identity();
    if (stage < 0 || stage >= Y3DSHADER_MAX_STAGES)
        return m;
    const Y3DShaderStage& s = m_Stages[stage];
    const Y3DStageAnimation& a = m_Animation[stage];
    for (int k = 0; k < s.nTCModCount && k < Y3DSHADER_MAX_TCMODS; k++) {
        const Y3DShaderWave& mod = s.TCMods[k];
        switch (mod.nKind) {
        case Y3DTCMOD_SCALE:
            m._11 *= mod.fValue1;
            m._21 *= mod.fValue1;
            m._31 *= mod.fValue1;
            m._12 *= mod.fValue2;
            m._22 *= mod.fValue2;
            m._32 *= mod.fValue2;
            break;
        case Y3DTCMOD_SCROLL:
            m._31 += a.fScrollU;
            m._32 += a.fScrollV;
            break;
        case Y3DTCMOD_ROTATE:
            // Moves the middle of the texture to the origin and back again after rotating, so it
            // turns about (0.5, 0.5) and not about its corner.
            m._31 -= 0.5f;
            m._32 -= 0.5f;
            m = Mat4PostRotateZ(m, a.fRotation);
            m._31 += 0.5f;
            m._32 += 0.5f;
            break;
        case Y3DTCMOD_STRETCH: {
            float g = a.fStretch;
            m._11 *= g;
            m._21 *= g;
            m._12 *= g;
            m._22 *= g;
            // Keeps the centre fixed: from identity with g = 2 the offset becomes (0 - 0.5) * 2 +
            // 0.5 = -0.5, so U = 0.5 still maps to 2 * 0.5 - 0.5 = 0.5.
            m._31 = (m._31 - 0.5f) * g + 0.5f;
            m._32 = (m._32 - 0.5f) * g + 0.5f;
            break;
        }
        case Y3DTCMOD_TURB: {
            const float* t = a.fTurb;
            m._11 *= t[2];
            m._21 *= t[2];
            // The offset is added before scaling and is therefore scaled too: t[0] = -0.1 and t[2]
            // = 0.9 turn a zero offset into -0.09.
            m._31 = (m._31 + t[0]) * t[2];
            m._12 *= t[3];
            m._22 *= t[3];
            m._32 = (m._32 + t[1]) * t[3];
            break;
        }
        default: break;
        }
    }
    return m;
}

// Sends the settings to the device. General states without a flag keep whatever the device has.
// Stages are set up in order until the script's or the hardware's run out, so stages beyond the
// hardware limit are left out without a message. With a pixel shader, textures, filters and
// matrices are still set, but the colour and alpha operations are skipped because the pixel shader
// takes their place.
bool Y3DShader::Bind(DWORD)
{
    if (m_bNoRender || !m_pY3DDevice || m_pY3DDevice->IsNoRender())
        return true;
    if (!m_pY3DDevice->GetD3DDevice()) return false;
    Y3DDevice* dev = m_pY3DDevice;
    const Y3DShaderGeneral& g = m_General;
    if (g.dwFlags & Y3DSHADER_DEPTHFUNC)
        dev->SetDepthCompare(g.DepthFunc);
    if (g.dwFlags & Y3DSHADER_ZENABLE)
        dev->EnableZTest(g.bZEnable);
    if (g.dwFlags & Y3DSHADER_ZWRITE)
        dev->EnableZWrite(g.bZWrite);
    if (g.dwFlags & Y3DSHADER_ALPHATEST) {
        dev->EnableAlphaTest(true);
        dev->SetAlphaCompare(g.AlphaFunc);
        dev->SetAlphaReference(g.dwAlphaRef);
    }
    if (g.dwFlags & Y3DSHADER_CULLMODE)
        dev->SetCullMode(g.nCullMode);
    if (g.dwFlags & Y3DSHADER_BLEND) {
        dev->EnableAlphaBlend(true);
        dev->SetSrcBlendFactor(g.SrcBlend);
        dev->SetDestBlendFactor(g.DestBlend);
    }
    if (g.pPixelShader)
        g.pPixelShader->Bind(false);
    if (m_nStageCount == 0) {
        dev->ClearTexture(0);
        return true;
    }
    int h = 0;
    for (int j = 0; j < m_nStageCount && h < m_nMaxHardwareStages; j++, h++) {
        const Y3DShaderStage& s = m_Stages[j];
        DWORD hs = (DWORD)h;
        dev->SetStageTexCoordIndex(hs, 0);
        if (s.nTexType == Y3DTEX_NORMAL && s.pTextures[0]) {
            s.pTextures[0]->Bind(hs);
        } else if (s.nTexType == Y3DTEX_ANIMATION) {
            int frame = m_Animation[j].nFrame;
            if (frame >= 0 && frame < Y3DSHADER_MAX_FRAMES && s.pTextures[frame])
                s.pTextures[frame]->Bind(hs);
        }
        if (s.dwFlags & Y3DSTAGE_FILTER)
            dev->SetStageFilter(hs, s.Filter);
        if (s.dwFlags & Y3DSTAGE_ADDRESS)
            dev->SetStageAddressing(hs, s.Address, s.Address);
        // Direct3D 8 takes stage states as DWORDs, so floats travel as their bit pattern instead
        // of being converted to integers: 1.0f goes as 0x3F800000.
        if (s.dwFlags & Y3DSTAGE_BUMPMAT)
            dev->SetStageBumpMatrix(hs, Y3DFloatBits(s.fBumpMat[0]), Y3DFloatBits(s.fBumpMat[1]),
                                    Y3DFloatBits(s.fBumpMat[2]), Y3DFloatBits(s.fBumpMat[3]));
        if (s.dwFlags & Y3DSTAGE_BUMPSCALE)
            dev->SetStageBumpLScale(hs, Y3DFloatBits(s.fBumpScale));
        if (s.dwFlags & Y3DSTAGE_BUMPOFFSET)
            dev->SetStageBumpLOffset(hs, Y3DFloatBits(s.fBumpOffset));
        if (s.nTCModCount > 0) {
            Y3DMatrix4 m = GetStageMatrix(j);
            dev->SetStageTransformFlags(hs, D3DTTFF_COUNT2);
            dev->SetTextureMatrix(hs, &m);
        }
        if (g.pPixelShader)
            continue;
        if (s.dwFlags & Y3DSTAGE_COLOROP) {
            dev->SetStageColorOp(hs, s.ColorOp);
            dev->SetStageColorArgs(hs, s.dwColorArg1, s.dwColorArg2);
        } else {
            // A stage without colorop multiplies its texture into the result of the stages before
            // it; in stage 0, D3DTA_CURRENT means the diffuse colour.
            dev->SetStageColorOp(hs, D3DTOP_MODULATE);
            dev->SetStageColorArgs(hs, D3DTA_TEXTURE, D3DTA_CURRENT);
        }
        if (s.dwFlags & Y3DSTAGE_ALPHAOP) {
            dev->SetStageAlphaOp(hs, s.AlphaOp);
            dev->SetStageAlphaArgs(hs, s.dwAlphaArg1, s.dwAlphaArg2);
        } else {
            dev->SetStageAlphaOp(hs, D3DTOP_DISABLE);
        }
    }
    // Direct3D stops at the first stage whose colour operation is disabled, so closing the next
    // one keeps out leftovers of an earlier shader with more stages. With all Y3DSHADER_MAX_STAGES
    // in use there is none left to close.
    if (h >= 1 && h < Y3DSHADER_MAX_STAGES)
        dev->SetStageColorOp((DWORD)h, D3DTOP_DISABLE);
    return true;
}

// Sets flagged states back to fixed defaults, not to the values they had before Bind, since
// nothing is saved. Code that relies on other values has to set them again afterwards.
bool Y3DShader::Unbind(DWORD)
{
    if (m_bNoRender || !m_pY3DDevice || m_pY3DDevice->IsNoRender())
        return true;
    if (!m_pY3DDevice->GetD3DDevice()) return false;
    Y3DDevice* dev = m_pY3DDevice;
    const Y3DShaderGeneral& g = m_General;
    if (g.dwFlags & Y3DSHADER_DEPTHFUNC)
        dev->SetDepthCompare(D3DCMP_LESSEQUAL);
    if (g.dwFlags & Y3DSHADER_ZENABLE)
        dev->EnableZTest(true);
    if (g.dwFlags & Y3DSHADER_ZWRITE)
        dev->EnableZWrite(true);
    if (g.dwFlags & Y3DSHADER_ALPHATEST)
        dev->EnableAlphaTest(false);
    // 3 is the number that kCull gives for CULL_CCW.
    if (g.dwFlags & Y3DSHADER_CULLMODE)
        dev->SetCullMode(3);
    if (g.dwFlags & Y3DSHADER_BLEND) {
        // Blending stays enabled with the usual alpha factors as the resting state, unlike the
        // alpha test, which is turned off.
        dev->EnableAlphaBlend(true);
        dev->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
        dev->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
    }
    if (g.pPixelShader)
        g.pPixelShader->Unbind();
    int h = 0;
    for (int j = 0; j < m_nStageCount && h < m_nMaxHardwareStages; j++, h++) {
        const Y3DShaderStage& s = m_Stages[j];
        DWORD hs = (DWORD)h;
        if (s.nTexType == Y3DTEX_NORMAL && s.pTextures[0])
            s.pTextures[0]->Unbind(hs);
        if (s.dwFlags & Y3DSTAGE_FILTER)
            dev->SetStageFilter(hs, D3DTEXF_LINEAR);
        if (s.dwFlags & Y3DSTAGE_ADDRESS)
            dev->SetStageAddressing(hs, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
        if (s.dwFlags & Y3DSTAGE_BUMPMAT)
            dev->SetStageBumpMatrix(hs, 0, 0, 0, 0);
        if (s.dwFlags & Y3DSTAGE_BUMPSCALE)
            dev->SetStageBumpLScale(hs, 0);
        if (s.dwFlags & Y3DSTAGE_BUMPOFFSET)
            dev->SetStageBumpLOffset(hs, 0);
        if (s.nTCModCount > 0)
            dev->SetStageTransformFlags(hs, D3DTTFF_DISABLE);
        if (g.pPixelShader)
            continue;
        // The resting setup has one active stage: stage 0 multiplies texture and current colour,
        // and later stages are disabled.
        D3DTEXTUREOP op = h == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        if (s.dwFlags & Y3DSTAGE_COLOROP) {
            dev->SetStageColorOp(hs, op);
            dev->SetStageColorArgs(hs, D3DTA_TEXTURE, D3DTA_CURRENT);
        }
        // Not tied to a flag, because without a pixel shader Bind writes the alpha operation
        // whether or not the script gave one.
        dev->SetStageAlphaOp(hs, op);
        dev->SetStageAlphaArgs(hs, D3DTA_TEXTURE, D3DTA_CURRENT);
    }
    return true;
}
