// Shader scripts, the shader manager and pixel shaders on a real device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "render/Y3DShader.h"
#include "render/Y3DShaderMan.h"
#include "render/Y3DStream.h"
#include "render/Y3DTextureMan.h"
#include "render/tests/Render2DFixture.h"
#include "render/tests/RenderTestUtil.h"

namespace {

// Returns the manager of the shared environment whose device and texture cache the tests also
// inspect, so a shader or pixel shader left unreleased shows up in later counts.
Y3DShaderMan& Shaders()
{
    return Env2D().shaders;
}

Y3DShader* LoadScript(const std::string& name, const std::string& text)
{
    WriteTestFile("Shaders\\" + name, text);
    return Shaders().LoadShaderFile(name.c_str());
}

// Release comes before delete because it hands the stage maps and the pixel shader back to their
// managers, which the count checks rely on. Null is accepted, so tests that expect a failed load
// can call it too, and the caller's pointer is cleared through the reference.
void FreeShader(Y3DShader*& s)
{
    if (!s)
        return;
    s->Release();
    delete s;
    s = nullptr;
}

// Formats a pointer with %p so that it can be matched against the pointer text in a trace line.
// The checks for no texture use the matching null form, "(nil)".
std::string Ptr(const void* p)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

// Direct3D takes float-valued stage states as the raw 32 bits in a DWORD, so the trace shows an
// integer. For example, 0.5f is 0x3F000000 and appears as 1056964608.
std::string Bits(float f)
{
    return std::to_string(Y3DFloatBits(f));
}

// (u, v) through a texture matrix as the device applies it to two coordinates.
void Apply(const Y3DMatrix4& m, float u, float v, float* ou, float* ov)
{
    *ou = u * m._11 + v * m._21 + m._31;
    *ov = u * m._12 + v * m._22 + m._32;
}

// A full-screen quad of screen vertices with texture coordinates 0..1.
void DrawScreenQuad(float x0, float y0, float x1, float y1)
{
    // The corners run top left, top right, bottom left, bottom right. Bit 0 of the index gives u
    // and bit 1 gives v, so vertex 2 gets (0, 1).
    Y3DScreenVertex v[4];
    const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; i++) {
        // Direct3D 8 and 9 put pixel centres on whole coordinates but texel centres on halves.
        // Moving the quad by half a pixel lines the two up, so colours read back near an edge
        // belong to the expected texel.
        v[i].x = xs[i] - 0.5f;
        v[i].y = ys[i] - 0.5f;
        v[i].z = 0.0f;
        // Screen vertices are already transformed, and a reciprocal w of 1 keeps texture
        // interpolation linear across the quad.
        v[i].rhw = 1.0f;
        v[i].diffuse = 0xFFFFFFFF;
        // The alpha byte of the specular colour carries the fog factor, and 0xFF means no fog. The
        // zero colour bytes add nothing to the result.
        v[i].specular = 0xFF000000;
        v[i].u = (float)(i & 1);
        v[i].v = (float)(i >> 1);
    }
    Y3DStream stream;
    // A fatal assertion here returns from this helper only. The test is marked as failed, but its
    // caller still goes on to its next statement.
    ASSERT_TRUE(stream.Init(&Env2D().device, 2, 4, 6, 0, false, false));
    // Both triangles run clockwise on screen, where y points down, so neither is dropped by the
    // default mode that culls counter-clockwise faces.
    const WORD idx[6] = {0, 1, 2, 1, 3, 2};
    ASSERT_TRUE(stream.SetVerts(v, 4));
    ASSERT_TRUE(stream.SetIndices(idx, 6));
    stream.Bind();
    // With the depth test off, whatever the depth buffer holds cannot reject the quad. The call
    // follows the shader's Bind in the tests, so it also overrides a script's own depth setting.
    Env2D().device.EnableZTest(false);
    EXPECT_TRUE(Env2D().device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2));
    stream.Release();
}

// The values here are repeated as expectations in the parse and bind tests, so an edit must change
// all three. The second stage holds words that a stage accepts without acting on them or logging,
// and the script mixes both comment styles with a stage written on a single line.
const char* const kFullScript = R"(water  // every keyword
{
    depthfunc CMP_LESS
    alphacomp CMP_GREATER
    zenable 0
    zwriteenable 0
    cullmode CULL_NONE
    blend BLEND_SRCALPHA BLEND_ONE
    colorgen W_SIN 0.5 0.5 0 1000
    alphagen W_TRIANGLE 1 0 0.25 500
    {
        texture TEX_NORMAL water.bmp
        filter TEXF_POINT
        address TADDR_CLAMP
        colorop TOP_MODULATE2X
        colorarg1 TA_TEXTURE TA_COMPLEMENT
        colorarg2 TA_DIFFUSE
        alphaop TOP_SELECTARG1
        alphaarg1 TA_TEXTURE TA_ALPHAREPLICATE
        alphaarg2 TA_CURRENT
        bumpmat 1 0.5 -0.5 1
        bumpscale 2
        bumpoff 0.25
        tcscale 2 3
        tcscroll 0.5 0.25
        tcrotate 90
        tcstretch W_SQUARE 1 0.5 0 1000
    }
    {
        texture TEX_ANIMATION 3 100 fire.bmp
        tcturb 0.1 0.25 2000
        colorgen anything at all
        alphagen ignored; alphacomp ignored
        uvgenfunc whatever
        protexfunc whatever
    }
    /* a third stage */ { texture TEX_LIGHTMAP }
}
)";

// Adds to the base fixture the map files that the scripts name, so a test only has to write its
// own script.
class ShaderTest : public Render2DTest {
protected:
    void SetUp() override
    {
        Render2DTest::SetUp();
        // An animation named fire.bmp loads its frames as fire0.bmp, fire1.bmp and so on, hence
        // the numbered files. The maps all have the same red pixels, so tests tell them apart by
        // name or pointer, not by colour.
        for (const char* name : {"water.bmp", "fire0.bmp", "fire1.bmp", "fire2.bmp", "red.bmp"})
            WriteTestFile(std::string("Shaders\\Textures\\") + name, SolidBmp(4, 4, 0xFF0000));
    }
};

} // namespace

TEST_F(ShaderTest, ScriptSetsEveryPropertyAndStage)
{
    Y3DShader* s = LoadScript("water.sdr", kFullScript);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->GetShaderName(), "water");
    EXPECT_STREQ(s->GetTextureName(), "water.sdr");
    // The blend line is what makes the shader count as having alpha; a blend line that fails to
    // parse leaves this false, as PropertyErrorsOnlyLog checks.
    EXPECT_TRUE(s->m_bHasAlpha);

    const Y3DShaderGeneral& g = s->m_General;
    // The script sets eight general properties and each has its own bit, which fills the low byte.
    EXPECT_EQ(g.dwFlags, 0xFFu);
    EXPECT_EQ(g.DepthFunc, D3DCMP_LESS);
    EXPECT_EQ(g.AlphaFunc, D3DCMP_GREATER);
    EXPECT_EQ(g.dwAlphaRef, 128u) << "no reference on the line";
    EXPECT_FALSE(g.bZEnable);
    EXPECT_FALSE(g.bZWrite);
    // Direct3D's value for no culling is 1, not 0.
    EXPECT_EQ(g.nCullMode, 1);
    EXPECT_EQ(g.SrcBlend, D3DBLEND_SRCALPHA);
    EXPECT_EQ(g.DestBlend, D3DBLEND_ONE);
    EXPECT_EQ(g.ColorWave.nFunc, Y3DWAVE_SIN);
    EXPECT_EQ(g.ColorWave.nPeriod, 1000);
    EXPECT_EQ(g.AlphaWave.nFunc, Y3DWAVE_TRIANGLE);
    EXPECT_FLOAT_EQ(g.AlphaWave.fPhase, 0.25f);

    ASSERT_EQ(s->m_nStageCount, 3);
    const Y3DShaderStage& s0 = s->m_Stages[0];
    EXPECT_EQ(s0.nTexType, Y3DTEX_NORMAL);
    ASSERT_NE(s0.pTextures[0], nullptr);
    EXPECT_STREQ(s0.pTextures[0]->GetTextureName(), "Shaders\\Textures\\water.bmp");
    EXPECT_NE(s0.pTextures[0]->GetD3DTexture(), nullptr);
    EXPECT_EQ(s0.dwFlags, 0x38Fu);
    EXPECT_EQ(s0.Filter, D3DTEXF_POINT);
    EXPECT_EQ(s0.Address, D3DTADDRESS_CLAMP);
    EXPECT_EQ(s0.ColorOp, D3DTOP_MODULATE2X);
    EXPECT_EQ(s0.dwColorArg1, (DWORD)(D3DTA_TEXTURE | D3DTA_COMPLEMENT));
    EXPECT_EQ(s0.dwColorArg2, (DWORD)D3DTA_DIFFUSE);
    EXPECT_EQ(s0.AlphaOp, D3DTOP_SELECTARG1);
    EXPECT_EQ(s0.dwAlphaArg1, (DWORD)(D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE));
    EXPECT_EQ(s0.dwAlphaArg2, (DWORD)D3DTA_CURRENT);
    EXPECT_FLOAT_EQ(s0.fBumpMat[2], -0.5f);
    EXPECT_FLOAT_EQ(s0.fBumpScale, 2.0f);
    EXPECT_FLOAT_EQ(s0.fBumpOffset, 0.25f);
    // Modifiers are stored in the order of the script's lines. The bump, filter and operation
    // lines before them take no slot in this list.
    ASSERT_EQ(s0.nTCModCount, 4);
    const int kinds[4] = {Y3DTCMOD_SCALE, Y3DTCMOD_SCROLL, Y3DTCMOD_ROTATE, Y3DTCMOD_STRETCH};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(s0.TCMods[i].nKind, kinds[i]);
    // Scripts give rotation in degrees per second, and the loader stores radians: 90 x pi / 180 is
    // about 1.5708.
    EXPECT_FLOAT_EQ(s0.TCMods[2].fValue1, 90 * 0.017453292f);
    EXPECT_EQ(s0.TCMods[3].nFunc, Y3DWAVE_SQUARE);

    const Y3DShaderStage& s1 = s->m_Stages[1];
    EXPECT_EQ(s1.nTexType, Y3DTEX_ANIMATION);
    EXPECT_EQ(s1.nFrameCount, 3);
    EXPECT_EQ(s1.nFrameInterval, 100);
    for (int i = 0; i < 3; i++) {
        ASSERT_NE(s1.pTextures[i], nullptr);
        EXPECT_EQ(std::string(s1.pTextures[i]->GetTextureName()),
                  "Shaders\\Textures\\fire" + std::to_string(i) + ".bmp");
    }
    // Slots past the frame count stay null, so code that walks the whole array has to test each
    // entry.
    EXPECT_EQ(s1.pTextures[3], nullptr);
    ASSERT_EQ(s1.nTCModCount, 1);
    EXPECT_EQ(s1.TCMods[0].nKind, Y3DTCMOD_TURB);
    // A turbulence line holds amplitude, phase and period, with no wave name or base. Its
    // amplitude lands in fValue2, the field that Y3DEvaluateTurbulence reads in the WaveFunctions
    // test.
    EXPECT_FLOAT_EQ(s1.TCMods[0].fValue2, 0.1f);
    EXPECT_FLOAT_EQ(s1.TCMods[0].fPhase, 0.25f);
    EXPECT_EQ(s1.TCMods[0].nPeriod, 2000);
    // The texture and the coordinate modifier set no flag bits, and neither do the words that the
    // stage ignores.
    EXPECT_EQ(s1.dwFlags, 0u);
    EXPECT_EQ(s->m_Stages[2].nTexType, Y3DTEX_LIGHTMAP);
    // The log must stay free of both words for the complete script, which proves that the ignored
    // keywords are known ones and not reported as errors.
    EXPECT_FALSE(EngineLogged("unknown")) << EngineLogText();
    EXPECT_FALSE(EngineLogged("invalid")) << EngineLogText();

    // Every map is handed back with the shader.
    int cached = Env2D().textures.GetCount();
    FreeShader(s);
    // The four are water.bmp and the three fire frames; the light map stage took nothing from the
    // cache.
    EXPECT_EQ(Env2D().textures.GetCount(), cached - 4);
}

TEST_F(ShaderTest, BindSetsTheScriptStatesAndUnbindPutsDefaultsBack)
{
    Y3DShader* s = LoadScript("water.sdr", kFullScript);
    ASSERT_NE(s, nullptr);
    // Setting the time by hand makes the frame and matrices predictable, since Bind uses the state
    // that Animate left behind.
    s->Animate(150);
    // Tracing starts after the load and the animation step, so the exact counts below cover the
    // calls made by Bind alone.
    StartTrace();
    ASSERT_TRUE(s->Bind(5));
    std::vector<std::string> t = TakeTrace();
    // The values are Direct3D's own numbers for the script's words. For instance 0x12 is the
    // texture argument (2) with the complement bit (0x10), 0x22 is the same argument with alpha
    // replicate (0x20), and a transform flag of 2 means two coordinates.
    const struct {
        const char* prefix;
        long value;
    } bound[] = {
            {"SetRenderState(ZFUNC, ", 2},         {"SetRenderState(ZENABLE, ", 0},
            {"SetRenderState(ZWRITEENABLE, ", 0},  {"SetRenderState(ALPHATESTENABLE, ", 1},
            {"SetRenderState(ALPHAFUNC, ", 5},     {"SetRenderState(ALPHAREF, ", 128},
            {"SetRenderState(CULLMODE, ", 1},      {"SetRenderState(ALPHABLENDENABLE, ", 1},
            {"SetRenderState(SRCBLEND, ", 5},      {"SetRenderState(DESTBLEND, ", 2},
            {"SetTextureStageState(0, TEXCOORDINDEX, ", 0},
            {"SetTextureStageState(0, MINFILTER, ", 1},
            {"SetTextureStageState(0, ADDRESSU, ", 3},
            {"SetTextureStageState(0, ADDRESSV, ", 3},
            {"SetTextureStageState(0, TEXTURETRANSFORMFLAGS, ", 2},
            {"SetTextureStageState(0, COLOROP, ", 5},
            {"SetTextureStageState(0, COLORARG1, ", 0x12},
            {"SetTextureStageState(0, COLORARG2, ", 0},
            {"SetTextureStageState(0, ALPHAOP, ", 2},
            {"SetTextureStageState(0, ALPHAARG1, ", 0x22},
            {"SetTextureStageState(0, ALPHAARG2, ", 1},
            {"SetTextureStageState(1, TEXTURETRANSFORMFLAGS, ", 2},
            {"SetTextureStageState(1, COLOROP, ", 4},
            {"SetTextureStageState(1, COLORARG1, ", 2},
            {"SetTextureStageState(1, COLORARG2, ", 1},
            {"SetTextureStageState(1, ALPHAOP, ", 1},
            {"SetTextureStageState(2, COLOROP, ", 4},
            {"SetTextureStageState(3, COLOROP, ", 1},
    };
    // Stage 1 names no operations, so Bind supplies modulate (4) of texture and current colour,
    // with alpha disabled (1). The colour operation of stage 3, one past the last stage, is
    // disabled because that is where the device stops its chain of stages.
    for (const auto& b : bound)
        EXPECT_EQ(LastValue(t, b.prefix), b.value) << b.prefix;
    EXPECT_EQ(CountLines(t, "SetTextureStageState(0, BUMPENVMAT01, " + Bits(0.5f) + ")"), 1);
    EXPECT_EQ(CountLines(t, "SetTextureStageState(0, BUMPENVLSCALE, " + Bits(2.0f) + ")"), 1);
    EXPECT_EQ(CountLines(t, "SetTextureStageState(0, BUMPENVLOFFSET, " + Bits(0.25f) + ")"), 1);
    EXPECT_EQ(CountLines(t, "SetTextureStageState(1, MINFILTER"), 0) << "stage 1 sets no filter";
    EXPECT_EQ(CountLines(t, "SetTexture(0, " + Ptr(s->m_Stages[0].pTextures[0]->GetD3DTexture())),
              1);
    // 150 ms at 100 ms a frame shows frame 1.
    EXPECT_EQ(CountLines(t, "SetTexture(1, " + Ptr(s->m_Stages[1].pTextures[1]->GetD3DTexture())),
              1);
    EXPECT_EQ(CountLines(t, "SetTexture(2"), 0) << "a light map binds nothing";
    // Transforms 16 and 17 are the texture matrices of stages 0 and 1, the two stages with
    // coordinate modifiers. Each is sent once, however many modifiers were combined into it.
    EXPECT_EQ(CountLines(t, "SetTransform(16, "), 1);
    EXPECT_EQ(CountLines(t, "SetTransform(17, "), 1);

    // A fresh trace separates the calls of Unbind from those of Bind; otherwise a state that
    // Unbind forgot could still be found.
    StartTrace();
    ASSERT_TRUE(s->Unbind(5));
    t = TakeTrace();
    // These are the engine's resting states, which later drawing depends on: less-or-equal depth,
    // counter-clockwise culling, linear filter and wrapped addresses. Blending stays enabled, with
    // source alpha (5) and inverse source alpha (6), so blending is not switched off between
    // shaders.
    const struct {
        const char* prefix;
        long value;
    } unbound[] = {
            {"SetRenderState(ZFUNC, ", 4},         {"SetRenderState(ZENABLE, ", 1},
            {"SetRenderState(ZWRITEENABLE, ", 1},  {"SetRenderState(ALPHATESTENABLE, ", 0},
            {"SetRenderState(CULLMODE, ", 3},      {"SetRenderState(ALPHABLENDENABLE, ", 1},
            {"SetRenderState(SRCBLEND, ", 5},      {"SetRenderState(DESTBLEND, ", 6},
            {"SetTextureStageState(0, MINFILTER, ", 2},
            {"SetTextureStageState(0, ADDRESSU, ", 1},
            {"SetTextureStageState(0, BUMPENVMAT00, ", 0},
            {"SetTextureStageState(0, BUMPENVLSCALE, ", 0},
            {"SetTextureStageState(0, TEXTURETRANSFORMFLAGS, ", 0},
            {"SetTextureStageState(0, COLOROP, ", 4},
            {"SetTextureStageState(0, COLORARG1, ", 2},
            {"SetTextureStageState(0, ALPHAOP, ", 4},
            {"SetTextureStageState(1, TEXTURETRANSFORMFLAGS, ", 0},
            {"SetTextureStageState(1, ALPHAOP, ", 1},
            {"SetTextureStageState(1, ALPHAARG1, ", 2},
            {"SetTextureStageState(2, ALPHAOP, ", 1},
    };
    for (const auto& b : unbound)
        EXPECT_EQ(LastValue(t, b.prefix), b.value) << b.prefix;
    EXPECT_EQ(CountLines(t, "SetTextureStageState(1, COLOROP"), 0) << "its colour op was not set";
    EXPECT_EQ(CountLines(t, "SetTexture(0, (nil))"), 1);
    EXPECT_EQ(CountLines(t, "SetTexture(1"), 0) << "animation frames stay bound";
    FreeShader(s);
}

TEST_F(ShaderTest, OnlyTheHardwareStagesAreBound)
{
    DWORD saved = dev().m_Caps.MaxSimultaneousTextures;
    // The cap is lowered only while the script loads. Because Bind runs after it is restored and
    // still stops at one stage, the shader must take its limit at load time.
    dev().m_Caps.MaxSimultaneousTextures = 1;
    Y3DShader* s = LoadScript("two.sdr", "two { { texture TEX_NORMAL red.bmp\n }\n"
                                         "{ texture TEX_NORMAL water.bmp\n } }");
    // The device is shared, so the real value goes back before any assertion can leave the test
    // early.
    dev().m_Caps.MaxSimultaneousTextures = saved;
    ASSERT_NE(s, nullptr);
    // Both stages are still parsed and kept; the hardware limit affects what is bound, not what is
    // stored.
    ASSERT_EQ(s->m_nStageCount, 2);
    StartTrace();
    ASSERT_TRUE(s->Bind(0));
    std::vector<std::string> t = TakeTrace();
    EXPECT_EQ(CountLines(t, "SetTexture(0, " + Ptr(s->m_Stages[0].pTextures[0]->GetD3DTexture())),
              1);
    EXPECT_EQ(CountLines(t, "SetTexture(1"), 0);
    EXPECT_EQ(LastValue(t, "SetTextureStageState(1, COLOROP, "), 1);
    // The single call for stage 1 is the one that disables its colour operation, ending the chain
    // after stage 0.
    EXPECT_EQ(CountLines(t, "SetTextureStageState(1, "), 1);
    FreeShader(s);

    // A device without texture stages gets none of the shader's stages.
    dev().m_Caps.MaxSimultaneousTextures = 0;
    s = LoadScript("two.sdr", "two { { texture TEX_NORMAL red.bmp\n } }");
    dev().m_Caps.MaxSimultaneousTextures = saved;
    ASSERT_NE(s, nullptr);
    StartTrace();
    ASSERT_TRUE(s->Bind(0));
    t = TakeTrace();
    EXPECT_EQ(CountLines(t, "SetTexture("), 0);
    // With no stage at all, even the closing call that disables the next stage is left out.
    EXPECT_EQ(CountLines(t, "SetTextureStageState("), 0);
    FreeShader(s);

    // Without stages a shader binds as no texture.
    s = LoadScript("empty.sdr", "empty { zenable 1 }");
    ASSERT_NE(s, nullptr);
    StartTrace();
    ASSERT_TRUE(s->Bind(0));
    t = TakeTrace();
    EXPECT_EQ(CountLines(t, "SetTexture(0, (nil))"), 1);
    EXPECT_EQ(LastValue(t, "SetRenderState(ZENABLE, "), 1);
    FreeShader(s);
}

TEST_F(ShaderTest, PropertyErrorsOnlyLog)
{
    // Each script has one bad property and must still give a shader. The messages come from
    // different depths: the general and stage property loaders, the wave loader, and the texture
    // change, which refuses an animation name without an extension because the frame number goes
    // in front of it.
    const struct {
        const char* script;
        const char* logged;
    } cases[] = {
            {"s { bogus 1 2 3\n zenable 1 }",
             "Y3DShader::LoadGeneralProperty, shader 's': unknown general property: 'bogus' was "
             "ignored"},
            {"s { cullmode CULL_SIDEWAYS\n }",
             "Y3DShader::LoadGeneralProperty, shader 's': invalid value for general property "
             "'cullmode' "},
            {"s { blend BLEND_ONE\n }", "invalid value for general property 'blend' "},
            {"s { colorgen W_BOGUS 1 1 0 100\n }",
             "Y3DShader::LoadWave, unknown wave function: W_BOGUS"},
            {"s { { filter LINEAR\n } }",
             "Y3DShader::LoadStageProperty, shader 's': invalid value for stage property "
             "'filter' "},
            {"s { { shine 1\n } }",
             "Y3DShader::LoadStageProperty, shader 's': unknown stage property: 'shine' was "
             "ignored"},
            {"s { { texture TEX_NORMAL\n } }", "invalid value for stage property 'texture' "},
            {"s { { tcscroll 0.5\n } }", "invalid value for stage property 'tcscroll' "},
            {"s { { tcturb 0.5 0\n } }", "invalid value for stage property 'tcturb' "},
            {"s { { texture TEX_ANIMATION 2 100 fire\n } }",
             "Y3DShader::ChangeStageTexture, invalid map file fire"},
    };
    for (const auto& c : cases) {
        // The log is emptied for each case so that a message from an earlier script cannot satisfy
        // this check.
        ClearEngineLog();
        Y3DShader* s = LoadScript("bad.sdr", c.script);
        ASSERT_NE(s, nullptr) << c.script;
        EXPECT_TRUE(EngineLogged(c.logged)) << c.script << "\n" << EngineLogText();
        FreeShader(s);
    }

    // Map names longer than a path are cut, never copied past their fields.
    std::string longMap(600, 'm');
    // The two types are both tried because an animation builds its names by inserting a frame
    // number, while a normal map uses the name as given.
    for (const char* type : {"TEX_NORMAL", "TEX_ANIMATION 2 10"}) {
        Y3DShader* s = LoadScript("long.sdr", std::string("l { { texture ") + type + " " +
                                                      longMap + ".bmp\n } }");
        ASSERT_NE(s, nullptr) << type;
        for (Y3DTexture* t : s->m_Stages[0].pTextures) {
            if (t) {
                // A length strictly below MAX_PATH leaves room for the terminating zero.
                EXPECT_LT(strlen(t->GetTextureName()), (size_t)MAX_PATH);
            }
        }
        FreeShader(s);
    }

    // Values stored before a bad one stay; the rest of the line is skipped.
    Y3DShader* s = LoadScript("bad.sdr", "s {\n blend BLEND_ONE BLEND_WRONG\n"
                                         "alphacomp CMP_LESS 7 zenable 1\n"
                                         "{ texture TEX_NORMAL red.bmp tcscroll 1 1\n"
                                         "tcscroll 0.5 0\ntcscroll 0 1\n"
                                         "texture TEX_NORMAL\n } }");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_General.SrcBlend, D3DBLEND_ONE);
    // The flag is set only when the whole line parses, so the stored source factor has no effect
    // on its own.
    EXPECT_FALSE(s->m_General.dwFlags & Y3DSHADER_BLEND);
    EXPECT_FALSE(s->m_bHasAlpha);
    EXPECT_EQ(s->m_General.dwAlphaRef, 7u);
    EXPECT_FALSE(s->m_General.dwFlags & Y3DSHADER_ZENABLE) << "skipped with its line";
    const Y3DShaderStage& st = s->m_Stages[0];
    EXPECT_EQ(st.nTexType, Y3DTEX_NORMAL) << "the type stays when the map is missing";
    // A second modifier of the same kind replaces the first in its slot instead of adding one, so
    // the values left are those of the last scroll line, (0, 1).
    ASSERT_EQ(st.nTCModCount, 1);
    EXPECT_FLOAT_EQ(st.TCMods[0].fValue1, 0.0f);
    EXPECT_FLOAT_EQ(st.TCMods[0].fValue2, 1.0f);
    EXPECT_TRUE(EngineLogged("Y3DShader::LoadTCMod, shader 's': tc modifier overwrite."));
    FreeShader(s);

    // A fifth modifier kind is refused.
    ClearEngineLog();
    s = LoadScript("bad.sdr", "s { {\ntcscale 1 1\ntcscroll 1 1\ntcrotate 10\n"
                              "tcstretch W_SIN 1 1 0 100\ntcturb 1 0 100\n} }");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_Stages[0].nTCModCount, 4);
    // The log is copied once so that both searches give positions in the same text. The order
    // matters to a reader of the log: the precise cause comes first, then the general complaint
    // about the line. Both are checked for npos before the positions are compared.
    std::string log = EngineLogText();
    size_t a = log.find("Y3DShader::LoadTCMod, shader 's': too much tcmods.");
    size_t b = log.find("invalid value for stage property 'tcturb' ");
    EXPECT_NE(a, std::string::npos);
    EXPECT_NE(b, std::string::npos);
    EXPECT_LT(a, b);
    FreeShader(s);
}

TEST_F(ShaderTest, StructuralErrorsFailTheLoad)
{
    // Nine stages is one more than a shader can hold. Stage numbers in the messages count from
    // zero, so the ninth block is reported as stage 8.
    std::string nine = "nine {\n";
    for (int i = 0; i < 9; i++)
        nine += "{ filter TEXF_POINT\n }\n";
    nine += "}";
    const struct {
        std::string script;
        const char* logged;
    } cases[] = {
            {"// a comment only\n", "Y3DShader::Load, Failed to read shader's name"},
            {"lonely zenable 1", "Y3DShader::Load, Failed get shader's body"},
            {nine, "Y3DShader::Load, Failed parse 8 stage"},
            // Cut off inside a stage block: the load ends instead of looping.
            {"cut { zenable 0\n { texture TEX_NORMAL red.bmp\n filter TEXF_POINT",
             "Y3DShader::Load, Failed parse 0 stage"},
            {"cut { {", "Y3DShader::Load, Failed parse 0 stage"},
            {"cut { pixelshader red.psh\n { texture TEX_ANIMATION 2 50 fire.bmp\n",
             "Y3DShader::Load, Failed parse 0 stage"},
    };
    // The file has to exist so that the last case really holds a pixel shader when its stage
    // fails; only then does the count of zero below prove that it was given back.
    WriteTestFile("Shaders\\red.psh", "ps.1.1\nmov r0, c0\n");
    for (const auto& c : cases) {
        ClearEngineLog();
        // Taken before each load, since the truncated scripts fetch maps from the cache before
        // they reach the error.
        int cached = Env2D().textures.GetCount();
        Y3DShader* s = LoadScript("broken.sdr", c.script);
        EXPECT_EQ(s, nullptr) << c.script;
        EXPECT_TRUE(EngineLogged(c.logged)) << c.script << "\n" << EngineLogText();
        EXPECT_TRUE(EngineLogged("Y3DShaderMan::LoadShaderFile, failed to load shader broken.sdr"));
        EXPECT_EQ(Env2D().textures.GetCount(), cached) << "maps of a failed load are handed back";
        EXPECT_EQ(Shaders().GetPixelShaderCount(), 0) << "and so is its pixel shader";
        FreeShader(s);
    }
    // The log was last cleared before the final case, so this looks at the animation script that
    // stops inside its stage.
    EXPECT_TRUE(EngineLogged("Y3DShader::LoadStage, shader 'cut': stage block is not closed"));

    // The nine-stage script is loaded again to see the message from the stage loader itself, which
    // the loop did not check.
    ClearEngineLog();
    Y3DShader* s = LoadScript("nine.sdr", nine);
    EXPECT_EQ(s, nullptr);
    EXPECT_TRUE(EngineLogged("Y3DShader::LoadStage, Too many stages"));

    // The body may end without its closing brace.
    s = LoadScript("open.sdr", "open { zenable 0\n { filter TEXF_POINT\n }\n");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_nStageCount, 1);
    FreeShader(s);
}

TEST_F(ShaderTest, AnimationFollowsTheClock)
{
    // Each stage isolates one behaviour: scroll with rotation, a square stretch, frames with a
    // fixed scale, and then two stages with zero or tiny periods. Stage numbers below refer to
    // this order.
    Y3DShader* s = LoadScript("anim.sdr",
                              "anim {\n{ tcscroll 0.5 -1\ntcrotate 90\n}\n"
                              "{ tcstretch W_SQUARE 1 0.5 0 1000\n}\n"
                              "{ texture TEX_ANIMATION 3 100 fire.bmp\ntcscale 2 3\n}\n"
                              "{ tcturb 0.25 0 1\ntexture TEX_ANIMATION 2 0 fire.bmp\n}\n"
                              "{ tcstretch W_SAWTOOTH 0 1 0.5 0\ntcturb 0.5 0 0\n}\n}");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->m_nStageCount, 5);

    // Scroll and rotation grow with time; rotation turns about the texture's centre.
    s->Animate(2000);
    // Speeds are per second, so two seconds give 0.5 x 2 = 1 and -1 x 2 = -2, and 90 degrees
    // becomes half a turn.
    EXPECT_FLOAT_EQ(s->m_Animation[0].fScrollU, 1.0f);
    EXPECT_FLOAT_EQ(s->m_Animation[0].fScrollV, -2.0f);
    EXPECT_FLOAT_EQ(s->m_Animation[0].fRotation, 2 * 90 * 0.017453292f);
    Y3DMatrix4 m = s->GetStageMatrix(0);
    float u, v;
    // The input is the centre minus the scroll. Scrolling brings (-0.5, 2.5) to (0.5, 0.5), the
    // one point that the rotation leaves alone, so this fails if the rotation is applied first or
    // about the origin.
    Apply(m, 0.5f - 1.0f, 0.5f + 2.0f, &u, &v);
    EXPECT_NEAR(u, 0.5f, 1e-5);
    EXPECT_NEAR(v, 0.5f, 1e-5);
    Apply(m, 0.0f, 0.0f, &u, &v);  // scrolled to (1, -2), then half a turn about the centre
    // Half a turn about the centre sends (u, v) to (1 - u, 1 - v), so (1, -2) ends at (0, 3).
    EXPECT_NEAR(u, 0.0f, 1e-4);
    EXPECT_NEAR(v, 3.0f, 1e-4);

    // The square wave is base + amplitude up to half its period, base - amplitude after.
    for (DWORD e : {0u, 250u, 500u, 1000u, 1500u}) {
        // The half-period point belongs to the upper part. 1500 wraps to 500 and is still high,
        // while 501 is the first low millisecond.
        s->Animate(e);
        EXPECT_FLOAT_EQ(s->m_Animation[1].fStretch, 1.5f) << e;
    }
    for (DWORD e : {501u, 999u, 1999u}) {
        s->Animate(e);
        EXPECT_FLOAT_EQ(s->m_Animation[1].fStretch, 0.5f) << e;
    }
    // 700 ms lies in the low half, so the stretch factor is 0.5.
    s->Animate(700);
    m = s->GetStageMatrix(1);
    Apply(m, 0.5f, 0.5f, &u, &v);
    EXPECT_FLOAT_EQ(u, 0.5f) << "stretched about the centre";
    // The distance from the centre is scaled: 0.5 + (1.0 - 0.5) x 0.5 = 0.75.
    Apply(m, 1.0f, 0.5f, &u, &v);
    EXPECT_FLOAT_EQ(u, 0.75f);

    // Frames advance by the interval; scale needs no state.
    const int frames[][2] = {{0, 0}, {99, 0}, {100, 1}, {250, 2}, {300, 0}, {1234, 0}};
    // The frame is the elapsed time divided by the interval, modulo the frame count. At 300 ms, 3
    // mod 3 wraps to 0, and at 1234 ms, 12 mod 3 is 0 as well.
    for (const auto& f : frames) {
        s->Animate((DWORD)f[0]);
        EXPECT_EQ(s->m_Animation[2].nFrame, f[1]) << f[0];
    }
    Apply(s->GetStageMatrix(2), 1.0f, 1.0f, &u, &v);
    EXPECT_FLOAT_EQ(u, 2.0f);
    EXPECT_FLOAT_EQ(v, 3.0f);

    // A turbulence period of 1 ms, a frame interval of 0 and wave periods of 0 are guarded.
    for (DWORD e : {0u, 1u, 7u, 123457u}) {
        // The 1 ms turbulence matters because its second sine uses 99 percent of the period, and
        // (int)(1 x 0.99) is 0, which must not become a divisor.
        s->Animate(e);
        for (int st = 3; st < 5; st++) {
            Y3DMatrix4 t = s->GetStageMatrix(st);
            // Walks the sixteen elements as one array from the first, which depends on the matrix
            // storing them one after another.
            for (int i = 0; i < 16; i++)
                EXPECT_TRUE(std::isfinite((&t._11)[i])) << "stage " << st << " at " << e;
        }
        EXPECT_EQ(s->m_Animation[3].nFrame, 0);
        EXPECT_FLOAT_EQ(s->m_Animation[4].fStretch, 0.5f) << "sawtooth at its phase";
    }

    // The first tick starts the clock.
    Y3DShader* fresh = LoadScript("fresh.sdr", "fresh { { tcscroll 1 1\n } }");
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->m_bStarted);
    ASSERT_TRUE(fresh->TickAnimation());
    EXPECT_TRUE(fresh->m_bStarted);
    // The tick uses the real clock, counted from this first call. At one unit per second the limit
    // allows 100 ms for a slow machine, yet would catch time counted from any much earlier start.
    EXPECT_LT(fresh->m_Animation[0].fScrollU, 0.1f);
    FreeShader(fresh);
    FreeShader(s);
}

TEST_F(ShaderTest, WaveFunctions)
{
    // The values are those of the bare wave, before base and amplitude. The triangle climbs from 0
    // to 1 at half its period and falls back, so 250 and 750 ms give the same 0.5.
    const struct {
        int func;
        DWORD elapsed;
        float value;
    } cases[] = {
            {Y3DWAVE_SIN, 0, 0.0f},         {Y3DWAVE_SIN, 250, 1.0f},
            {Y3DWAVE_TRIANGLE, 250, 0.5f},  {Y3DWAVE_TRIANGLE, 750, 0.5f},
            {Y3DWAVE_TRIANGLE, 500, 1.0f},  {Y3DWAVE_SAWTOOTH, 250, 0.25f},
            {Y3DWAVE_INVSAWTOOTH, 250, 0.75f},
    };
    for (const auto& c : cases) {
        // Base 2 and amplitude 3 differ from the neutral 0 and 1, so mixing them up shows. The
        // sine at 250 ms, for example, must give 2 + 3 x 1 = 5.
        Y3DShaderWave w = {0, c.func, 2.0f, 3.0f, 0.0f, 1000};
        EXPECT_NEAR(Y3DEvaluateWave(w, c.elapsed), 2.0f + 3.0f * c.value, 2e-3)
                << c.func << " at " << c.elapsed;
    }
    Y3DShaderWave phased = {0, Y3DWAVE_SAWTOOTH, 0.0f, 1.0f, 0.5f, 1000};
    // Phase is a fraction of a period: 0.7 + 0.5 = 1.2, which wraps to 0.2.
    EXPECT_NEAR(Y3DEvaluateWave(phased, 700), 0.2f, 1e-5);

    float t[4];
    Y3DShaderWave turb = {Y3DTCMOD_TURB, 0, 0.0f, 0.5f, 0.0f, 1000};
    // Fills four values from two sines. The first sine gives t[0] negated and t[2] and t[3] as 1
    // minus and 1 plus it; the second gives t[1]. At 250 ms the first sine peaks, hence -0.5, 0.5
    // and 1.5.
    Y3DEvaluateTurbulence(turb, 250, t);
    EXPECT_NEAR(t[0], -0.5f, 2e-3);
    // The second sine runs on a period of (int)(1000 x 0.99) = 990 ms.
    EXPECT_NEAR(t[1], 0.5f * std::sin(250.0 / 990.0 * 2 * std::numbers::pi), 2e-3);
    EXPECT_NEAR(t[2], 0.5f, 2e-3);
    EXPECT_NEAR(t[3], 1.5f, 2e-3);
    // At 600 ms both sines are negative, which checks the signs: t[0] is about 0.294, t[2] about
    // 1.294 and t[3] about 0.706.
    Y3DEvaluateTurbulence(turb, 600, t);
    EXPECT_NEAR(t[0], -0.5f * std::sin(0.6 * 2 * std::numbers::pi), 2e-3);
    EXPECT_NEAR(t[1], 0.5f * std::sin(600.0 / 990.0 * 2 * std::numbers::pi), 2e-3);
    EXPECT_NEAR(t[2], 1.0f - 0.5f * std::sin(0.6 * 2 * std::numbers::pi), 2e-3);
    EXPECT_NEAR(t[3], 1.0f + 0.5f * std::sin(0.6 * 2 * std::numbers::pi), 2e-3);
}

TEST_F(ShaderTest, ScrolledScriptTextureReachesThePixels)
{
    // Left half red, right half green.
    WriteTestFile("Shaders\\Textures\\halves.bmp",
                  PatternBmp(2, 1, std::vector<uint32_t>{0xFF0000, 0x00FF00}));
    // Selecting the texture argument alone keeps the vertex colour out of the result, and point
    // filtering keeps the two texels from mixing at their border.
    Y3DShader* s = LoadScript("halves.sdr",
                              "halves { { texture TEX_NORMAL halves.bmp\nfilter TEXF_POINT\n"
                              "colorop TOP_SELECTARG1\ncolorarg1 TA_TEXTURE\n"
                              "tcscroll 0.5 0\n } }");
    ASSERT_NE(s, nullptr);
    for (DWORD e : {0u, 1000u}) {
        // One second of scrolling moves u by 0.5, exactly one of the two texels, so the halves
        // trade places. Pixel 50 then samples u near 1.29, which wraps to 0.29 and reads red.
        s->Animate(e);
        ClearScreen(0xFF000000);
        ASSERT_TRUE(dev().BeginScene());
        ASSERT_TRUE(s->Bind(0));
        DrawScreenQuad(0, 0, 64, 64);
        ASSERT_TRUE(s->Unbind(0));
        ASSERT_TRUE(dev().EndScene());
        std::vector<uint32_t> px = ReadScreen();
        uint32_t left = e == 0 ? 0xFFFF0000 : 0xFF00FF00;
        uint32_t right = e == 0 ? 0xFF00FF00 : 0xFFFF0000;
        EXPECT_LE(ColourDiff(ScreenPixel(px, 10, 30), left), 2) << e;
        EXPECT_LE(ColourDiff(ScreenPixel(px, 50, 30), right), 2) << e;
    }
    FreeShader(s);
}

TEST_F(ShaderTest, ManagerReadsScriptsFromTheShadersFolder)
{
    WriteTestFile("Shaders\\tree.sdr", "tree { zwriteenable 0 }");
    Y3DTexture* t = nullptr;
    // The texture manager recognises the script extension in any case and passes the load on. The
    // folders in the path are dropped, since the script exists only under Shaders.
    ASSERT_TRUE(Env2D().textures.LoadTextureFromFile("Models\\Trees\\Tree.SDR", &t, 0));
    ASSERT_NE(t, nullptr);
    Y3DShader* s = dynamic_cast<Y3DShader*>(t);
    ASSERT_NE(s, nullptr) << "a shader path yields a shader";
    EXPECT_STREQ(s->GetShaderName(), "tree");
    Y3DTexture* again = nullptr;
    ASSERT_TRUE(Env2D().textures.LoadTextureFromFile("models\\trees\\tree.sdr", &again, 0));
    EXPECT_EQ(again, t);
    // The cached shader is found again whatever the case of the path, and each load adds one
    // reference, so the two releases below balance it.
    EXPECT_EQ(Env2D().textures.GetRefCount(t), 2);
    Env2D().textures.ReleaseTexture(&again);
    Env2D().textures.ReleaseTexture(&t);

    // A missing script still yields a shader that binds as no texture.
    Y3DShader* missing = Shaders().LoadShaderFile("Somewhere\\nothing.sdr");
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(EngineLogged("Y3DShaderMan::LoadShaderFile, [nothing.sdr] can not be found"));
    EXPECT_EQ(missing->m_nStageCount, 0);
    StartTrace();
    ASSERT_TRUE(missing->Bind(0));
    EXPECT_EQ(CountLines(TakeTrace(), "SetTexture(0, (nil))"), 1);
    FreeShader(missing);
}

TEST_F(ShaderTest, StageTextureChangesAfterLoading)
{
    Y3DShader* s = LoadScript("change.sdr", "change { { texture TEX_NORMAL red.bmp\n } }");
    ASSERT_NE(s, nullptr);
    int cached = Env2D().textures.GetCount();
    // Stage numbers run from 0 to one less than the maximum. Both ends are refused, with the count
    // of cached maps left as it was.
    EXPECT_FALSE(s->ChangeStageTexture(-1, Y3DTEX_NORMAL, "water.bmp"));
    EXPECT_FALSE(s->ChangeStageTexture(Y3DSHADER_MAX_STAGES, Y3DTEX_NORMAL, "water.bmp"));
    EXPECT_TRUE(EngineLogged("Y3DShader::ChangeStageTexture, invalid stage 8"));
    EXPECT_TRUE(s->ChangeStageTexture(0, Y3DTEX_NORMAL, "water.bmp"));
    EXPECT_STREQ(s->m_Stages[0].pTextures[0]->GetTextureName(), "Shaders\\Textures\\water.bmp");
    EXPECT_EQ(Env2D().textures.GetCount(), cached) << "red.bmp handed back, water.bmp taken";
    // Written straight into the field to get past the limit applied when a script loads.
    // ChangeStageTexture has to clamp it again, as the array has eight slots.
    s->m_Stages[0].nFrameCount = 12;
    EXPECT_TRUE(s->ChangeStageTexture(0, Y3DTEX_ANIMATION, "fire.bmp"));
    EXPECT_NE(s->m_Stages[0].pTextures[7], nullptr) << "at most eight frames";
    // A null name for a plain map type empties the stage, including the frames that the animation
    // had put in its slots.
    EXPECT_TRUE(s->ChangeStageTexture(0, Y3DTEX_DETAIL, nullptr));
    for (Y3DTexture* t : s->m_Stages[0].pTextures)
        EXPECT_EQ(t, nullptr);
    FreeShader(s);

    s = LoadScript("many.sdr", "many { { texture TEX_ANIMATION 20 10 fire.bmp\n } }");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_Stages[0].nFrameCount, Y3DSHADER_MAX_FRAMES);
    // 75 ms at 10 ms a frame gives 7, the last slot that exists after the count of 20 was cut to
    // eight.
    s->Animate(75);
    EXPECT_EQ(s->m_Animation[0].nFrame, 7);
    FreeShader(s);
}

TEST_F(ShaderTest, PixelShadersAreSharedByName)
{
    WriteTestFile("Shaders\\red.psh", "ps.1.1\nmov r0, c0\n");
    WriteTestFile("Shaders\\tex.psh", "ps.1.1\ntex t0\nmov r0, t0\n");
    Y3DShader* a = LoadScript("a.sdr", "a { pixelshader red.psh }");
    Y3DShader* b = LoadScript("b.sdr", "b { pixelshader RED.PSH }");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a->m_General.pPixelShader, nullptr);
    EXPECT_EQ(a->m_General.pPixelShader, b->m_General.pPixelShader);
    int index = Shaders().FindPixelShader("Red.psh");
    // Fatal on purpose, because the index is used on the table right below and a failed search
    // returns -1.
    ASSERT_GE(index, 0);
    EXPECT_EQ(Shaders().m_PixelShaders[index].nRefCount, 2);
    FreeShader(a);
    EXPECT_EQ(Shaders().FindPixelShader("red.psh"), index) << "still loaded";
    EXPECT_EQ(Shaders().m_PixelShaders[index].nRefCount, 1);
    FreeShader(b);
    // The entry goes away with its last reference and not before, so the order in which scripts
    // are freed does not matter.
    EXPECT_EQ(Shaders().FindPixelShader("red.psh"), -1);

    ClearEngineLog();
    Y3DShader* c = LoadScript("c.sdr", "c { pixelshader nothere.psh }");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(EngineLogged("Y3DPixelShader::Load, Failed to load pixel shader."));
    EXPECT_TRUE(
            EngineLogged("Y3DTextureMan::LoadPixelShader, Fail to load pixel shader from file"));
    EXPECT_TRUE(EngineLogged("Y3DShader::ChangePixelShader, failed to load pixel shader feom file "
                             "nothere.psh"));
    // A missing pixel shader does not fail the script. The pointer stays null and the table gains
    // no entry, so the shader still loads without one.
    EXPECT_EQ(c->m_General.pPixelShader, nullptr);
    EXPECT_EQ(Shaders().GetPixelShaderCount(), 0);
    FreeShader(c);

    Y3DPixelShader* out = nullptr;
    EXPECT_FALSE(Shaders().LoadPixelShader("", &out));
    EXPECT_TRUE(EngineLogged("Y3DShaderMan::LoadPixelShader, invalid file name"));
}

TEST_F(ShaderTest, PixelShaderTablePacksAndFills)
{
    // A separate manager without a device lets the test fill the table by hand and leaves the
    // shared one alone.
    Y3DShaderMan table;
    table.Init(nullptr);
    std::vector<Y3DPixelShader*> made;
    for (int i = 0; i < Y3DSHADERMAN_MAX_PIXELSHADERS; i++) {
        Y3DPixelShader* ps = new Y3DPixelShader;
        ps->Init(nullptr);
        snprintf(ps->m_szName, sizeof ps->m_szName, "ps%d.psh", i);
        // An entry pairs a reference count with the pointer. The test deletes none of these
        // objects itself and leaves the entries to the table.
        table.m_PixelShaders[i] = {1, ps};
        made.push_back(ps);
    }
    // Filling the slots directly bypasses the loader, so the count must be set here for the table
    // to know that it is full.
    table.m_nPixelShaderCount = Y3DSHADERMAN_MAX_PIXELSHADERS;
    Y3DPixelShader* out = nullptr;
    EXPECT_FALSE(table.LoadPixelShader("one-more.psh", &out));
    EXPECT_TRUE(EngineLogged("Y3DShaderMan::LoadPixelShader, Pixel shader list has been full!"));
    // The search by name comes before the check for room, and it ignores case, so a full table
    // refuses new names only.
    EXPECT_TRUE(table.LoadPixelShader("PS5.psh", &out)) << "a loaded one is still shared";
    EXPECT_EQ(out, made[5]);
    EXPECT_EQ(table.m_PixelShaders[5].nRefCount, 2);

    // The first of three at its last reference: the last entry moves into its place.
    table.Release();
    table.Init(nullptr);
    Y3DPixelShader* three[3];
    for (int i = 0; i < 3; i++) {
        three[i] = new Y3DPixelShader;
        three[i]->Init(nullptr);
        snprintf(three[i]->m_szName, sizeof three[i]->m_szName, "p%d", i);
        table.m_PixelShaders[i] = {1, three[i]};
    }
    table.m_nPixelShaderCount = 3;
    Y3DPixelShader* third = three[2];
    Y3DPixelShader* second = three[1];
    // Removal fills the gap with the last entry instead of shifting the rest: the third moves to
    // slot 0, the second stays in slot 1, and slot 2 is cleared. An index from FindPixelShader is
    // therefore only good until the next release.
    EXPECT_TRUE(table.ReleasePixelShader(three[0]));
    EXPECT_EQ(table.GetPixelShaderCount(), 2);
    EXPECT_EQ(table.m_PixelShaders[0].pPixelShader, third);
    EXPECT_EQ(table.m_PixelShaders[1].pPixelShader, second);
    EXPECT_EQ(table.m_PixelShaders[2].pPixelShader, nullptr);
    // An object that was never entered in the table must be refused.
    Y3DPixelShader stranger;
    EXPECT_FALSE(table.ReleasePixelShader(&stranger));
    table.Release();
}

TEST_F(ShaderTest, PixelShaderDrawsItsConstantsAndItsTexture)
{
    WriteTestFile("Shaders\\red.psh", "ps.1.1\nmov r0, c0\n");
    WriteTestFile("Shaders\\tex.psh", "ps.1.1\ntex t0\nmov r0, t0\n");
    Y3DPixelShader* ps = nullptr;
    ASSERT_TRUE(Shaders().LoadPixelShader("red.psh", &ps));
    ASSERT_NE(ps->m_dwHandle, 0u);

    // Constants set by Bind go back to the defaults (c0 red) at Unbind.
    ps->m_Constants[0] = 0.0f;
    ps->m_Constants[2] = 1.0f;  // blue
    const struct {
        bool setConstants;
        uint32_t colour;
    } cases[] = {{true, 0xFF0000FF}, {false, 0xFFFF0000}, {true, 0xFF0000FF}};
    for (const auto& c : cases) {
        ClearScreen(0xFF000000);
        ASSERT_TRUE(dev().BeginScene());
        ASSERT_TRUE(ps->Bind(c.setConstants));
        DrawScreenQuad(0, 0, 32, 32);
        ASSERT_TRUE(ps->Unbind());
        ASSERT_TRUE(dev().EndScene());
        EXPECT_LE(ColourDiff(ScreenPixel(ReadScreen(), 16, 16), c.colour), 2) << c.setConstants;
    }
    EXPECT_TRUE(Shaders().ReleasePixelShader(ps));

    // A script's pixel shader replaces its stage operations.
    Y3DShader* s = LoadScript("pst.sdr", "pst { pixelshader tex.psh\n"
                                         "{ texture TEX_NORMAL red.bmp\ncolorop TOP_DISABLE\n } }");
    ASSERT_NE(s, nullptr);
    ClearScreen(0xFF000000);
    ASSERT_TRUE(dev().BeginScene());
    StartTrace();
    ASSERT_TRUE(s->Bind(0));
    // The trace is taken before the quad is drawn, so it holds only what Bind sent.
    std::vector<std::string> t = TakeTrace();
    DrawScreenQuad(0, 0, 32, 32);
    ASSERT_TRUE(s->Unbind(0));
    ASSERT_TRUE(dev().EndScene());
    EXPECT_EQ(CountLines(t, "SetTextureStageState(0, COLOROP"), 0);
    EXPECT_EQ(CountLines(t, "SetPixelShaderConstant"), 0) << "scripts keep the registers";
    EXPECT_LE(ColourDiff(ScreenPixel(ReadScreen(), 16, 16), 0xFFFF0000), 2);
    FreeShader(s);
    EXPECT_EQ(Shaders().GetPixelShaderCount(), 0);
}
