/*
 * Pixel-shader source is assembled into tokens and compared value by value, then token streams are
 * translated to GLSL and searched for expected lines. One sample shader goes through both steps,
 * which ties the assembler's output to the translator's input. Failure cases are tables of short
 * sources or broken streams, and they also require that the output is left empty. The tests share
 * no changing state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3d/PixelShaderTranslator.h"
#include "platform/d3dx/ShaderAssembler.h"
#include "platform/d3dx/ShaderTokens.h"

namespace {

// The fixed name "test.psh" reappears at the start of each error message, where the error test
// looks for it.
bool Assemble(const std::string& text, std::vector<DWORD>& tokens, std::string& errors)
{
    return AssemblePixelShader(text.data(), text.size(), "test.psh", tokens, errors);
}

// Covers a constant definition, both line comment styles, a co-issued pair and a saturated write.
// The exact tokens and the temporary numbers expected below depend on its instructions and their
// order.
const char* kBlendShader = "ps.1.1\n"
                           "def c0, 1.0, 0.5, 0.0, 1.0   ; constant\n"
                           "tex t0\n"
                           "tex t1\n"
                           "mul r0, t0, v0\n"
                           "+mov r0.a, t1\n"
                           "add_sat r0.rgb, r0, c0 // saturated\n";

TEST(ShaderAssembler, WritesTheTokenStream)
{
    std::vector<DWORD> tokens;
    std::string errors;
    ASSERT_TRUE(Assemble(kBlendShader, tokens, errors)) << errors;
    // Destination tokens hold the write mask in bits 16 to 19: 0x800F0000 is all of r0, 0x80080000
    // only its alpha, and 0x80170000 is rgb with the saturate bit. The constants are stored as
    // float bits, 0x3F800000 for 1.0 and 0x3F000000 for 0.5.
    const std::vector<DWORD> expect = {
        0xFFFF0101,
        D3DSIO_DEF, 0xA00F0000, 0x3F800000, 0x3F000000, 0x00000000, 0x3F800000,
        D3DSIO_TEX, 0xB00F0000,
        D3DSIO_TEX, 0xB00F0001,
        D3DSIO_MUL, 0x800F0000, 0xB0E40000, 0x90E40000,
        D3DSIO_MOV | D3DSI_COISSUE, 0x80080000, 0xB0E40001,
        D3DSIO_ADD, 0x80170000, 0x80E40000, 0xA0E40000,
        0x0000FFFF,
    };
    EXPECT_EQ(tokens, expect);
}

// Each case is a version line and one instruction with one source, so a good stream has exactly
// five tokens: version, opcode, destination, source and end.
TEST(ShaderAssembler, SourceAndInstructionModifiers)
{
    struct Case {
        const char* version;
        const char* instruction;
        DWORD opcodeToken;
        DWORD dst;
        DWORD src;
    };
    // The scale is a signed four-bit power of two in the destination: _x4 is 2, _d2 is 0xF (-1)
    // and _d8 is 0xD (-3). The source modifier sits in the same bits of the source token, from 1
    // for a minus to 9 for _dz. A swizzle uses two bits per component and repeats the last one
    // given, so .xyz becomes 0xA4. The ps_1_3 case also shows that an underscored version and
    // capitals are accepted.
    const Case cases[] = {
        {"ps.1.1", "mov r0, -r1", D3DSIO_MOV, 0x800F0000, 0x81E40001},
        {"ps.1.1", "mov r0, r1_bias", D3DSIO_MOV, 0x800F0000, 0x82E40001},
        {"ps.1.1", "mov r0, -r1_bias", D3DSIO_MOV, 0x800F0000, 0x83E40001},
        {"ps.1.1", "mov r0, v0_bx2", D3DSIO_MOV, 0x800F0000, 0x94E40000},
        {"ps.1.1", "mov r0, -v1_bx2", D3DSIO_MOV, 0x800F0000, 0x95E40001},
        {"ps.1.1", "mov r0, 1 - c3", D3DSIO_MOV, 0x800F0000, 0xA6E40003},
        {"ps.1.1", "mov r0, r1.a", D3DSIO_MOV, 0x800F0000, 0x80FF0001},
        {"ps.1.2", "mov r0, r1.b", D3DSIO_MOV, 0x800F0000, 0x80AA0001},
        {"ps_1_3", "MOV_X2 r0.rgb, r1", D3DSIO_MOV, 0x81070000, 0x80E40001},
        {"ps.1.1", "mov_x4_sat r0.a, r1", D3DSIO_MOV, 0x82180000, 0x80E40001},
        {"ps.1.1", "mov_d2 r1, r0", D3DSIO_MOV, 0x8F0F0001, 0x80E40000},
        {"ps.1.4", "mov_x8 r5.rg, r1_x2", D3DSIO_MOV, 0x83030005, 0x87E40001},
        {"ps.1.4", "mov_d8 r0.b, -r1_x2.g", D3DSIO_MOV, 0x8D040000, 0x88550001},
        {"ps.1.4", "texld r2, t1_dz.xyz", D3DSIO_TEX, 0x800F0002, 0xB9A40001},
        {"ps.1.4", "texcrd r1.rgb, t0.xyw", D3DSIO_TEXCOORD, 0x80070001, 0xB0F40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instruction);
        std::vector<DWORD> tokens;
        std::string errors;
        ASSERT_TRUE(Assemble(std::string(c.version) + "\n" + c.instruction + "\n", tokens, errors))
            << errors;
        // The checks below index the tokens, so a wrong count has to end the test here.
        ASSERT_EQ(tokens.size(), 5u);
        EXPECT_EQ(tokens[1], c.opcodeToken);
        EXPECT_EQ(tokens[2], c.dst) << std::hex << tokens[2];
        EXPECT_EQ(tokens[3], c.src) << std::hex << tokens[3];
    }
}

TEST(ShaderAssembler, ErrorsGiveTheLineAndTheReason)
{
    struct Case {
        const char* text;
        int line;
        const char* reason;
    };
    const Case cases[] = {
        {"ps.1.1\ntex t0\nmul r0, t0, r7\n", 3, "register 'r7'"},
        {"ps.1.1\n; comment\n\n/* a block\n   comment */\nmov r0, q0\n", 6,
            "invalid source register 'q0'"},
        {"tex t0\n", 1, "pixel-shader version"},
        {"\n\nvs.1.1\nmov r0, v0\n", 3, "pixel-shader version"},
        {"ps.2.0\n", 1, "unsupported pixel-shader version"},
        {"ps.1.1\nmov r0, v0\nfoo r0, v0\n", 3, "unknown instruction 'foo'"},
        {"ps.1.1\nadd r0, v0\n", 2, "takes 3 operands"},
        {"ps.1.1\nmov r0, v0\ntex t0\n", 3, "after arithmetic"},
        {"ps.1.1\ntexld r0, t0\n", 2, "not available"},
        {"ps.1.4\ntex t0\n", 2, "not available"},
        {"ps.1.1\nmov r0.rg, v0\n", 2, "needs ps.1.4"},
        {"ps.1.1\nmov r0, v0_x2\n", 2, "source modifier '_x2'"},
        {"ps.1.1\nmov_x8 r0, v0\n", 2, "instruction modifier '_x8'"},
        {"ps.1.1\ntex t0\n+mov r0, t0\n", 3, "co-issued"},
        {"ps.1.1\ndef r0, 1, 2, 3, 4\n", 2, "whole constant register"},
        {"ps.1.1\ndef c0, 1, x, 3, 4\n", 2, "constant value 'x'"},
        {"ps.1.1\nmov c0, v0\n", 2, "cannot be written"},
        {"ps.1.1\ntex t1\ntexbem t0, t1\n", 3, "lower t register"},
        {"ps.1.4\ntexld r0, r1\n", 2, "second phase"},
        {"ps.1.4\ntexld r0, t0\nphase\nmov r0, t0\n", 4, "read only by texld"},
        {"ps.1.1\nmov r0, v0\nmov r0, v0\nmov r0, v0\nmov r0, v0\nmov r0, v0\nmov r0, v0\nmov r0, "
         "v0\nmov r0, v0\n"
         "mov r0, v0\n",
            10, "too many arithmetic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Filled beforehand, so finding it empty afterwards proves that a failed assembly clears
        // the caller's vector.
        std::vector<DWORD> tokens = {1, 2, 3};
        std::string errors;
        EXPECT_FALSE(Assemble(c.text, tokens, errors));
        EXPECT_TRUE(tokens.empty());
        // The place must stand at the very start of the text, while the reason may be anywhere
        // after it.
        std::string where = "test.psh(" + std::to_string(c.line) + "): error: ";
        EXPECT_EQ(errors.compare(0, where.size(), where), 0) << errors;
        EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
    }
}

TEST(PixelShaderTranslator, TranslatesAnAssembledShader)
{
    std::vector<DWORD> tokens;
    std::string errors;
    ASSERT_TRUE(Assemble(kBlendShader, tokens, errors)) << errors;
    std::string glsl, error;
    PixelShaderInfo info;
    ASSERT_TRUE(TranslatePixelShader(tokens.data(), tokens.size(), glsl, info, error)) << error;
    EXPECT_EQ(info.versionMajor, 1);
    EXPECT_EQ(info.versionMinor, 1);
    // A bit mask by stage: 3 means stages 0 and 1.
    EXPECT_EQ(info.textureStagesUsed, 3u);
    EXPECT_EQ(glsl.compare(0, 25, "vec4 sr_pixel_shader()\n{\n"), 0);
    EXPECT_NE(glsl.find("ps_t0 = texture(u_tex0, v_tex0.xy);"), std::string::npos);
    EXPECT_NE(glsl.find("vec4 ps_c0 = vec4(1.0, 0.5, 0.0, 1.0);"), std::string::npos);
    // The shader defines c0 itself, so that becomes a literal; c1 has no def and is read from the
    // uniform, limited to the range -1 to 1.
    EXPECT_NE(glsl.find("vec4 ps_c1 = clamp(u_psConst[1], -1.0, 1.0);"), std::string::npos);
    // The co-issued mov reads r0 before the mul's result lands.
    size_t movTemp = glsl.find("vec4 ps_tmp1");
    size_t mulWrite = glsl.find("ps_r0 = ps_tmp0;");
    // Both texts must be found before their positions are compared, because npos is the largest
    // value and would distort the result.
    ASSERT_NE(movTemp, std::string::npos);
    ASSERT_NE(mulWrite, std::string::npos);
    EXPECT_LT(movTemp, mulWrite);
    // The add writes only rgb, so the alpha set by the co-issued mov has to survive.
    EXPECT_NE(glsl.find("ps_r0.xyz = ps_tmp2.xyz;"), std::string::npos);
    EXPECT_NE(glsl.find("return clamp(ps_r0, 0.0, 1.0);"), std::string::npos);

    // A ps.1.4 dependent read samples stage 1 at coordinates computed in the first phase.
    ASSERT_TRUE(
        Assemble("ps.1.4\ntexcrd r0.rgb, t0\nphase\ntexld r1, r0\nmov r0, r1\n", tokens, errors))
        << errors;
    // glsl and info still hold the first shader's results, so the checks below also show that they
    // are replaced.
    ASSERT_TRUE(TranslatePixelShader(tokens.data(), tokens.size(), glsl, info, error)) << error;
    EXPECT_EQ(info.versionMinor, 4);
    // Only bit 1 is set: texcrd copies the coordinates of t0 without sampling stage 0.
    EXPECT_EQ(info.textureStagesUsed, 2u);
    EXPECT_NE(glsl.find("ps_r1 = texture(u_tex1, ps_r0.xyz.xy);"), std::string::npos) << glsl;
}

TEST(PixelShaderTranslator, RejectsBrokenTokenStreams)
{
    struct Case {
        const char* name;
        std::vector<DWORD> tokens;
    };
    // Some cases depend on counting. The comment token claims five following values where two
    // remain, and mad has its destination but none of its three sources. The co-issued mov has no
    // instruction before it to pair with.
    const Case cases[] = {
        {"empty", {}},
        {"vertex shader", {0xFFFE0101, 0xFFFF}},
        {"version 2.0", {0xFFFF0200, 0xFFFF}},
        {"no end token", {0xFFFF0101, D3DSIO_MOV, 0x800F0000, 0x90E40000}},
        {"instruction cut short", {0xFFFF0101, D3DSIO_MAD, 0x800F0000}},
        {"unknown opcode", {0xFFFF0101, 200, 0xFFFF}},
        {"register out of range", {0xFFFF0101, D3DSIO_MOV, 0x800F0009, 0x90E40000, 0xFFFF}},
        {"comment past the end", {0xFFFF0101, D3DSIO_COMMENT | (5u << 16), 0, 0xFFFF}},
        {"pad without its texture",
            {0xFFFF0101, D3DSIO_TEX, 0xB00F0000, D3DSIO_TEXM3x2PAD, 0xB00F0001, 0xB0E40000,
                0xFFFF}},
        {"co-issue first",
            {0xFFFF0101, D3DSIO_MOV | D3DSI_COISSUE, 0x800F0000, 0x90E40000, 0xFFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The initial text shows that a failed translation empties the output.
        std::string glsl = "x", error;
        PixelShaderInfo info;
        // The empty case passes a null pointer explicitly, since data() of an empty vector need
        // not be null.
        EXPECT_FALSE(TranslatePixelShader(
            c.tokens.empty() ? nullptr : c.tokens.data(), c.tokens.size(), glsl, info, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(glsl.empty());
    }
}

} // namespace
