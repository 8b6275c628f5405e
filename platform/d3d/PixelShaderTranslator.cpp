/*
 * Turns Direct3D pixel shader bytecode of versions 1.1 to 1.4 into the text of a GLSL function
 * that returns the pixel colour. One pass checks the token stream and splits it into instructions,
 * setting inline constants aside; a second turns each instruction into GLSL statements collected
 * in a body string. The function's register declarations are written last and placed before that
 * body. Register writes are held back as pending text so that paired instructions see the old
 * values, and rows of a texture matrix are remembered until the instruction that completes it. The
 * first error stops the work and is returned as a message.
 */
#include "platform/d3d/PixelShaderTranslator.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/d3dx/ShaderTokens.h"

namespace {

// One decoded instruction. The params are the raw tokens, destination first, with modifiers,
// swizzles and masks still packed in them; they are unpacked only when GLSL is written.
struct Instruction {
    DWORD opcode = 0;
    bool coissue = false;
    std::vector<DWORD> params;
};

std::string Num(float v)
{
    char text[48];
    snprintf(text, sizeof text, "%.9g", (double)v);
    std::string s = text;
    if (s.find_first_of(".eEn") == std::string::npos)
        s += ".0";
    return s;
}

DWORD RegType(DWORD token)
{
    return (token & D3DSP_REGTYPE_MASK) >> D3DSP_REGTYPE_SHIFT;
}

DWORD RegNum(DWORD token)
{
    return token & D3DSP_REGNUM_MASK;
}

// Bit 0 stands for x and bit 3 for w, so mask 0x7 gives "xyz" and 0x8 gives "w". The order is
// fixed, which lets the same suffix serve both sides of an assignment.
std::string MaskSuffix(DWORD mask)
{
    std::string s;
    const char* names = "xyzw";
    for (int i = 0; i < 4; i++)
        if (mask & (1u << i))
            s += names[i];
    return s;
}

// Holds the state of a single translation. Run is meant to be called once per object, since the
// decoded code, the body text and the counters are never reset.
class Translator {
public:
    // Keeps the pointer without copying, so the tokens must outlive the call to Run.
    Translator(const DWORD* tokens, size_t count)
        : m_tokens(tokens)
        , m_count(count)
    {
    }

    // Parse must succeed before Emit starts, because Emit relies on checked registers and on the
    // version found there. The outputs glsl and info are written only on success, and error only
    // on failure.
    bool Run(std::string& glsl, PixelShaderInfo& info, std::string& error)
    {
        if (!Parse() || !Emit()) {
            error = m_error;
            return false;
        }
        glsl = m_out;
        info.versionMajor = 1;
        info.versionMinor = (int)m_minor;
        info.textureStagesUsed = m_stages;
        return true;
    }

private:
    const DWORD* m_tokens;
    size_t m_count;
    DWORD m_minor = 0;
    std::vector<Instruction> m_code;
    // Set for constants given by a def instruction; the others are read from a uniform. The eight
    // entries match the limit for constant registers in CheckRegister.
    bool m_defined[8] = {};
    float m_def[8][4] = {};
    std::string m_error;
    std::string m_out;
    // Statements already in final order. Emit joins them to m_out after the declarations.
    std::string m_body;
    // Bit n is set when stage n is sampled, so stages 0 and 2 give 5. Instructions that only read
    // coordinates do not set it.
    unsigned m_stages = 0;
    // Number of the next ps_tmp variable. It only grows, so no two temporaries in the function
    // share a name.
    int m_temp = 0;
    // Register assignments whose values are already computed in temporaries but not yet visible to
    // later reads. Flush moves them into the body.
    std::vector<std::string> m_pending;
    std::vector<std::string> m_pads; // pad results of texm3x2 and texm3x3 sequences
    // Stage of each entry in m_pads, kept in step with it so that TakePads can check that the rows
    // are consecutive.
    std::vector<DWORD> m_padStages;

    // Records the message and returns false, so a caller can fail in a single return statement.
    // The format may use one unsigned argument at most.
    bool Fail(const char* fmt, unsigned a = 0)
    {
        char text[160];
        snprintf(text, sizeof text, fmt, a);
        m_error = text;
        return false;
    }

    // Number of parameter tokens after the opcode, or -1 for an opcode that is not accepted. Parse
    // needs it to find the next instruction, so a wrong count would make it read operands as
    // opcodes.
    int ParamCount(DWORD opcode) const
    {
        switch (opcode) {
        case D3DSIO_NOP:
        case D3DSIO_PHASE:
            return 0;
        case D3DSIO_MOV:
            return 2;
        case D3DSIO_ADD:
        case D3DSIO_SUB:
        case D3DSIO_MUL:
        case D3DSIO_DP3:
        case D3DSIO_DP4:
        case D3DSIO_BEM:
            return 3;
        case D3DSIO_MAD:
        case D3DSIO_LRP:
        case D3DSIO_CND:
        case D3DSIO_CMP:
            return 4;
        case D3DSIO_DEF:
            return 5;
        case D3DSIO_TEX:
        case D3DSIO_TEXCOORD:
            // Version 1.4 names the coordinate source explicitly; earlier versions take the
            // coordinates of the destination's own stage. m_minor must therefore be set before
            // this is called.
            return m_minor == 4 ? 2 : 1;
        case D3DSIO_TEXKILL:
        case D3DSIO_TEXDEPTH:
            return 1;
        case D3DSIO_TEXBEM:
        case D3DSIO_TEXBEML:
        case D3DSIO_TEXREG2AR:
        case D3DSIO_TEXREG2GB:
        case D3DSIO_TEXREG2RGB:
        case D3DSIO_TEXM3x2PAD:
        case D3DSIO_TEXM3x2TEX:
        case D3DSIO_TEXM3x2DEPTH:
        case D3DSIO_TEXM3x3PAD:
        case D3DSIO_TEXM3x3TEX:
        case D3DSIO_TEXM3x3:
        case D3DSIO_TEXM3x3VSPEC:
        case D3DSIO_TEXDP3:
        case D3DSIO_TEXDP3TEX:
            return 2;
        case D3DSIO_TEXM3x3SPEC:
            return 3;
        default:
            return -1;
        }
    }

    // Accepts only register files and numbers that the emitted function declares. RegName indexes
    // a four-entry table by register type, so each token has to pass here before its name is
    // built.
    bool CheckRegister(DWORD token)
    {
        if (!(token & 0x80000000u))
            return Fail("parameter token without its marker bit");
        DWORD type = RegType(token), num = RegNum(token);
        // Types not listed get a limit of 0, which makes every number fail. With version 1.4, r5
        // passes since 5 < 6; with 1.1 it fails since the limit is 2.
        DWORD limit = type == D3DSPR_TEMP ? (m_minor == 4 ? 6 : 2)
            : type == D3DSPR_TEXTURE      ? (m_minor == 4 ? 6 : 4)
            : type == D3DSPR_INPUT        ? 2
            : type == D3DSPR_CONST        ? 8
                                          : 0;
        if (num >= limit)
            return Fail("register type %u number out of range", type);
        return true;
    }

    bool Parse()
    {
        if (!m_tokens || m_count == 0)
            return Fail("no shader tokens");
        DWORD version = m_tokens[0];
        // The high half 0xFFFF marks a pixel shader and the low half holds the version, so
        // 0xFFFF0104 is version 1.4.
        if ((version & 0xFFFF0000u) != 0xFFFF0000u)
            return Fail("not a pixel shader (version token %08x)", version);
        if (D3DSHADER_VERSION_MAJOR(version) != 1 || D3DSHADER_VERSION_MINOR(version) < 1 ||
            D3DSHADER_VERSION_MINOR(version) > 4)
            return Fail("unsupported pixel shader version %04x", version & 0xFFFF);
        m_minor = D3DSHADER_VERSION_MINOR(version);
        size_t i = 1;
        while (true) {
            // A missing end token is an error, not an implied end, and this test keeps the read
            // below inside the stream.
            if (i >= m_count)
                return Fail("the token stream has no end token");
            DWORD token = m_tokens[i++];
            DWORD opcode = token & D3DSI_OPCODE_MASK;
            if (opcode == D3DSIO_END)
                break;
            if (opcode == D3DSIO_COMMENT) {
                size_t length = (token & D3DSI_COMMENTSIZE_MASK) >> D3DSI_COMMENTSIZE_SHIFT;
                // i is at most m_count here, so the subtraction cannot wrap, whereas i + length
                // might overflow. The same form guards the parameters below.
                if (length > m_count - i)
                    return Fail("comment runs past the token stream");
                i += length;
                continue;
            }
            int params = ParamCount(opcode);
            if (params < 0)
                return Fail("unknown instruction %u", opcode);
            if ((size_t)params > m_count - i)
                return Fail("instruction %u runs past the token stream", opcode);
            Instruction ins;
            ins.opcode = opcode;
            ins.coissue = (token & D3DSI_COISSUE) != 0;
            ins.params.assign(m_tokens + i, m_tokens + i + params);
            i += params;
            // Only the first parameter of def is a register. The other four are raw float bits and
            // would fail the marker test: 0.5 is 0x3F000000, with the top bit clear.
            if (opcode == D3DSIO_DEF) {
                if (!CheckRegister(ins.params[0]) || RegType(ins.params[0]) != D3DSPR_CONST)
                    return Fail("def names no constant register");
                DWORD c = RegNum(ins.params[0]);
                m_defined[c] = true;
                // Copies the bits without converting, so the token's pattern becomes the float
                // itself. A second def of the same register replaces the first.
                for (int k = 0; k < 4; k++)
                    memcpy(&m_def[c][k], &ins.params[1 + k], 4);
                // A def leaves no entry in m_code, so it applies to the whole shader wherever it
                // stands and never counts as the neighbour of a co-issued instruction.
                continue;
            }
            for (DWORD p : ins.params)
                if (!CheckRegister(p))
                    return false;
            m_code.push_back(ins);
        }
        return true;
    }

    // Register range: the device reports MaxPixelShaderValue 8 for every version.
    float Range() const { return 8.0f; }

    static std::string RegName(DWORD token)
    {
        static const char* prefix[4] = {"ps_r", "ps_v", "ps_c", "ps_t"};
        return prefix[RegType(token)] + std::to_string(RegNum(token));
    }

    // A source operand: the register, its selector, then its modifier.
    bool Source(DWORD token, std::string& out)
    {
        std::string x = RegName(token);
        // Two bits per component, x lowest. 0xE4 is x, y, z, w in order and needs no suffix; 0xFF
        // gives ".wwww" and 0xAA gives ".zzzz".
        DWORD swz = (token & D3DSP_SWIZZLE_MASK) >> D3DSP_SWIZZLE_SHIFT;
        if (swz != 0xE4) {
            x += '.';
            for (int k = 0; k < 4; k++)
                x += "xyzw"[(swz >> (2 * k)) & 3];
        }
        // Each modified form is wrapped in parentheses, because callers paste it next to operators
        // or append a swizzle. For example, the sign form maps 0.75 to 2.0 * 0.75 - 1.0 = 0.5.
        switch ((token & D3DSP_SRCMOD_MASK) >> D3DSP_SRCMOD_SHIFT) {
        case D3DSPSM_NONE:
            out = x;
            return true;
        case D3DSPSM_NEG:
            out = "(-" + x + ")";
            return true;
        case D3DSPSM_BIAS:
            out = "(" + x + " - 0.5)";
            return true;
        case D3DSPSM_BIASNEG:
            out = "(0.5 - " + x + ")";
            return true;
        case D3DSPSM_SIGN:
            out = "(2.0 * " + x + " - 1.0)";
            return true;
        case D3DSPSM_SIGNNEG:
            out = "(1.0 - 2.0 * " + x + ")";
            return true;
        case D3DSPSM_COMP:
            out = "(1.0 - " + x + ")";
            return true;
        case D3DSPSM_X2:
            out = "(2.0 * " + x + ")";
            return true;
        case D3DSPSM_X2NEG:
            out = "(-2.0 * " + x + ")";
            return true;
        default:
            return Fail("source modifier not allowed in arithmetic");
        }
    }

    // Makes the delayed register writes take effect. It has to run before any statement that reads
    // registers and is not part of the current pair.
    void Flush()
    {
        for (const std::string& s : m_pending)
            m_body += s;
        m_pending.clear();
    }

    // Writes value into the destination through a temporary, so that a co-issued partner
    // reads the registers as they were before the pair.
    void Write(DWORD dst, const std::string& value, bool coissue)
    {
        // A lone or first instruction commits what came before. A co-issued one does not, so its
        // expression reads the registers before its partner's assignment, which is still pending.
        if (!coissue)
            Flush();
        std::string v = "(" + value + ")";
        // The shift is a four-bit signed power of two: 1 to 3 multiply by 2, 4 and 8, while 15, 14
        // and 13 stand for -1, -2 and -3 and divide by the same amounts.
        switch ((dst & D3DSP_DSTSHIFT_MASK) >> D3DSP_DSTSHIFT_SHIFT) {
        case 1:
            v = v + " * 2.0";
            break;
        case 2:
            v = v + " * 4.0";
            break;
        case 3:
            v = v + " * 8.0";
            break;
        case 15:
            v = v + " * 0.5";
            break;
        case 14:
            v = v + " * 0.25";
            break;
        case 13:
            v = v + " * 0.125";
            break;
        default:
            break;
        }
        // Clamping follows the scaling, so 0.75 with a shift of 1 becomes 1.5 and then saturates
        // to 1.0. Without saturation the result is held to -8.0 to 8.0.
        if (dst & D3DSPDM_SATURATE)
            v = "clamp(" + v + ", 0.0, 1.0)";
        else
            v = "clamp(" + v + ", " + Num(-Range()) + ", " + Num(Range()) + ")";
        // The computation goes into the body at once and only the assignment waits. A masked write
        // copies just the named components and keeps the rest of the register.
        std::string temp = "ps_tmp" + std::to_string(m_temp++);
        m_body += "    vec4 " + temp + " = " + v + ";\n";
        DWORD mask = (dst & D3DSP_WRITEMASK_ALL) >> 16;
        if (mask == 0xF)
            m_pending.push_back("    " + RegName(dst) + " = " + temp + ";\n");
        else
            m_pending.push_back("    " + RegName(dst) + "." + MaskSuffix(mask) + " = " + temp +
                "." + MaskSuffix(mask) + ";\n");
    }

    // Returns the stage number as text and marks the stage as used. Calling it while building a
    // texture call keeps the mask in line with the samplers named in the GLSL.
    std::string Stage(DWORD n)
    {
        m_stages |= 1u << n;
        return std::to_string(n);
    }

    // Texture coordinates of a ps.1.4 texld or texcrd source, as a vec3 or the xy to sample.
    bool Coordinates(DWORD src, std::string& xyz, std::string& xy)
    {
        // A t register here means the interpolated coordinates, not the ps_t variable; an r
        // register is read as computed so far, which allows dependent reads.
        std::string base =
            RegType(src) == D3DSPR_TEXTURE ? "v_tex" + std::to_string(RegNum(src)) : RegName(src);
        DWORD swz = (src & D3DSP_SWIZZLE_MASK) >> D3DSP_SWIZZLE_SHIFT;
        // 0xF4 selects x, y, w, w, so the third component becomes w. Any other swizzle is read as
        // xyz.
        std::string c = base + (swz == 0xF4 ? ".xyw" : ".xyz");
        switch ((src & D3DSP_SRCMOD_MASK) >> D3DSP_SRCMOD_SHIFT) {
        case D3DSPSM_NONE:
            xyz = c;
            xy = c + ".xy";
            return true;
        // Both modifiers divide by the third component, since the swizzle has already put z or w
        // there. Coordinates (2, 4, 9, 2) with swizzle 0xF4 and _dw sample at (1, 2).
        case D3DSPSM_DZ:
        case D3DSPSM_DW:
            xy = "(" + c + ".xy / " + c + ".z)";
            xyz = "vec3(" + xy + ", 1.0)";
            return true;
        default:
            return Fail("texture coordinates take only the _dz and _dw modifiers");
        }
    }

    // Checks that the stored rows are exactly those just below this stage. For two rows ending at
    // stage 3, the pads must be stages 1 and 2: 1 + 2 = 3 and 2 + 1 = 3. The rows are not removed
    // here, as the caller still needs them.
    bool TakePads(size_t want, DWORD stage)
    {
        if (m_pads.size() != want)
            return Fail("matrix texture instruction without its pad rows (stage %u)", stage);
        for (size_t k = 0; k < want; k++)
            if (m_padStages[k] + (DWORD)(want - k) != stage)
                return Fail("pad rows do not precede their stage %u", stage);
        return true;
    }

    bool Texture14(const Instruction& ins)
    {
        DWORD dst = ins.params[0];
        DWORD n = RegNum(dst);
        std::string xyz, xy;
        switch (ins.opcode) {
        case D3DSIO_TEX:
            // Coordinates may already have stored a more exact message, so the general one is used
            // only when there is none.
            if (RegType(dst) != D3DSPR_TEMP || !Coordinates(ins.params[1], xyz, xy))
                return m_error.empty() ? Fail("texld writes an r register") : false;
            // The coordinates can come from an r register whose last write is still pending.
            Flush();
            m_body += "    " + RegName(dst) + " = texture(u_tex" + Stage(n) + ", " + xy + ");\n";
            return true;
        case D3DSIO_TEXCOORD: {
            if (RegType(dst) != D3DSPR_TEMP || !Coordinates(ins.params[1], xyz, xy))
                return m_error.empty() ? Fail("texcrd writes an r register") : false;
            Flush();
            DWORD mask = (dst & D3DSP_WRITEMASK_ALL) >> 16;
            // The fourth component is filled with 1.0 because the coordinates supply only three.
            std::string value = "vec4(" + xyz + ", 1.0)";
            if (mask == 0xF)
                m_body += "    " + RegName(dst) + " = " + value + ";\n";
            else
                m_body += "    " + RegName(dst) + "." + MaskSuffix(mask) + " = " + value + "." +
                    MaskSuffix(mask) + ";\n";
            return true;
        }
        case D3DSIO_TEXKILL: {
            Flush();
            std::string v =
                RegType(dst) == D3DSPR_TEXTURE ? "v_tex" + std::to_string(n) : RegName(dst);
            // One negative component among x, y and z is enough to drop the pixel; zero does not.
            m_body += "    if (any(lessThan(" + v + ".xyz, vec3(0.0)))) discard;\n";
            return true;
        }
        case D3DSIO_TEXDEPTH:
            if (RegType(dst) != D3DSPR_TEMP || n != 5)
                return Fail("texdepth writes r5");
            Flush();
            // Depth is r5.x divided by r5.y, with the far value 1.0 when the divisor is zero. For
            // r5 = (1, 4) the result is 0.25.
            m_body +=
                "    gl_FragDepth = ps_r5.y == 0.0 ? 1.0 : clamp(ps_r5.x / ps_r5.y, 0.0, 1.0);\n";
            return true;
        default:
            return Fail("instruction %u is not a ps.1.4 texture instruction", ins.opcode);
        }
    }

    bool Texture11(const Instruction& ins)
    {
        DWORD dst = ins.params[0];
        if (RegType(dst) != D3DSPR_TEXTURE)
            return Fail("texture instructions write t registers");
        DWORD n = RegNum(dst);
        std::string tn = RegName(dst), coord = "v_tex" + std::to_string(n);
        std::string tm;
        if (ins.params.size() > 1) {
            // The source must come from a lower stage, so a texture instruction can depend only on
            // t registers of stages before its own.
            if (RegType(ins.params[1]) != D3DSPR_TEXTURE || RegNum(ins.params[1]) >= n)
                return Fail("texture instruction of stage %u reads no lower t register", n);
            if (!Source(ins.params[1], tm))
                return false;
        }
        bool isPad = ins.opcode == D3DSIO_TEXM3x2PAD || ins.opcode == D3DSIO_TEXM3x3PAD;
        bool usesPads = ins.opcode == D3DSIO_TEXM3x2TEX || ins.opcode == D3DSIO_TEXM3x2DEPTH ||
            ins.opcode == D3DSIO_TEXM3x3TEX || ins.opcode == D3DSIO_TEXM3x3 ||
            ins.opcode == D3DSIO_TEXM3x3SPEC || ins.opcode == D3DSIO_TEXM3x3VSPEC;
        // An unfinished matrix may not be interrupted by another kind of texture instruction, or
        // its rows would later be joined to the wrong one.
        if (!isPad && !usesPads && !m_pads.empty())
            return Fail("pad rows not followed by their matrix instruction (stage %u)", n);
        Flush();
        // One matrix row: this stage's coordinates times the source vector. Pads store it, and the
        // closing instruction uses it as the last row.
        std::string dot = "dot(" + coord + ".xyz, " + tm + ".xyz)";
        std::string& b = m_body;
        switch (ins.opcode) {
        case D3DSIO_TEX:
            b += "    " + tn + " = texture(u_tex" + Stage(n) + ", " + coord + ".xy);\n";
            return true;
        case D3DSIO_TEXCOORD:
            b += "    " + tn + " = vec4(clamp(" + coord + ".xyz, 0.0, 1.0), 1.0);\n";
            return true;
        case D3DSIO_TEXKILL:
            b += "    if (any(lessThan(" + coord + ".xyz, vec3(0.0)))) discard;\n";
            return true;
        case D3DSIO_TEXBEM:
        case D3DSIO_TEXBEML: {
            std::string s = std::to_string(n);
            // The source's x and y are multiplied by a 2x2 matrix kept in one vec4: the offset is
            // (x*u + z*v, y*u + w*v). With matrix (0.1, 0, 0, 0.2) and source (1, 1) the
            // coordinates move by (0.1, 0.2).
            b += "    " + tn + " = texture(u_tex" + Stage(n) + ", " + coord +
                ".xy + vec2(dot(u_bumpEnv[" + s + "].xz, " + tm + ".xy), dot(u_bumpEnv[" + s +
                "].yw, " + tm + ".xy)));\n";
            if (ins.opcode == D3DSIO_TEXBEML)
                b += "    " + tn + ".xyz *= clamp(" + tm + ".z * u_bumpEnvLum[" + s +
                    "].x + u_bumpEnvLum[" + s + "].y, 0.0, 1.0);\n";
            return true;
        }
        case D3DSIO_TEXREG2AR:
            // Alpha becomes the first coordinate and red the second.
            b += "    " + tn + " = texture(u_tex" + Stage(n) + ", " + tm + ".wx);\n";
            return true;
        case D3DSIO_TEXREG2GB:
            b += "    " + tn + " = texture(u_tex" + Stage(n) + ", " + tm + ".yz);\n";
            return true;
        case D3DSIO_TEXREG2RGB:
            b += "    " + tn + " = texture(u_tex" + Stage(n) + ", " + tm + ".xy);\n";
            return true;
        case D3DSIO_TEXDP3TEX:
            b += "    " + tn + " = texture(u_tex" + Stage(n) + ", vec2(" + dot + ", 0.0));\n";
            return true;
        case D3DSIO_TEXDP3:
            b += "    " + tn + " = vec4(" + dot + ");\n";
            return true;
        case D3DSIO_TEXM3x2PAD:
        case D3DSIO_TEXM3x3PAD: {
            // A two-row matrix has one pad and a three-row matrix two, as the last row belongs to
            // the instruction that closes it.
            size_t limit = ins.opcode == D3DSIO_TEXM3x2PAD ? 1 : 2;
            if (m_pads.size() >= limit)
                return Fail("too many pad rows before stage %u", n);
            std::string pad = "ps_pad" + std::to_string(n);
            // A named local keeps the row's value as it is at this point, even if the source
            // register changes before the matrix is completed.
            b += "    float " + pad + " = " + dot + ";\n";
            m_pads.push_back(pad);
            m_padStages.push_back(n);
            return true;
        }
        case D3DSIO_TEXM3x2TEX:
        case D3DSIO_TEXM3x2DEPTH: {
            if (!TakePads(1, n))
                return false;
            if (ins.opcode == D3DSIO_TEXM3x2TEX) {
                b += "    " + tn + " = texture(u_tex" + Stage(n) + ", vec2(" + m_pads[0] + ", " +
                    dot + "));\n";
            } else {
                // The pad row is the numerator and this row the divisor. The quotient is kept in a
                // variable's place by writing gl_FragDepth first, then copied to the t register.
                std::string w = "ps_w" + std::to_string(n);
                b += "    float " + w + " = " + dot + ";\n";
                b += "    gl_FragDepth = " + w + " == 0.0 ? 1.0 : clamp(" + m_pads[0] + " / " + w +
                    ", 0.0, 1.0);\n";
                b += "    " + tn + " = vec4(gl_FragDepth);\n";
            }
            break;
        }
        // Closes the three-row matrices. A texdepth below version 1.4 also arrives here and is
        // turned down by TakePads, because no pads can be stored at that point.
        default: {
            if (ins.opcode == D3DSIO_TEXM3x3DIFF)
                return Fail("texm3x3diff is not a pixel-shader instruction");
            if (!TakePads(2, n))
                return false;
            std::string v = "ps_n" + std::to_string(n);
            b += "    vec3 " + v + " = vec3(" + m_pads[0] + ", " + m_pads[1] + ", " + dot + ");\n";
            // Only 2D textures exist: cube and volume look-ups read the xy of their vector.
            if (ins.opcode == D3DSIO_TEXM3x3) {
                b += "    " + tn + " = vec4(" + v + ", 1.0);\n";
            } else if (ins.opcode == D3DSIO_TEXM3x3TEX) {
                b += "    " + tn + " = texture(u_tex" + Stage(n) + ", " + v + ".xy);\n";
            } else {
                std::string eye;
                if (ins.opcode == D3DSIO_TEXM3x3SPEC) {
                    if (RegType(ins.params[2]) != D3DSPR_CONST)
                        return Fail("texm3x3spec takes its eye vector from a constant");
                    eye = RegName(ins.params[2]) + ".xyz";
                } else {
                    // The eye vector is spread over the w components of the three stages'
                    // coordinates, in row order.
                    eye = "vec3(v_tex" + std::to_string(m_padStages[0]) + ".w, v_tex" +
                        std::to_string(m_padStages[1]) + ".w, " + coord + ".w)";
                }
                std::string e = "ps_e" + std::to_string(n);
                b += "    vec3 " + e + " = " + eye + ";\n";
                // Reflects the eye vector about the normal, 2N(N.E)/(N.N) - E, so the normal need
                // not have unit length. N = (0, 0, 2) and E = (0.5, 0, 1) give (-0.5, 0, 1). The
                // lower bound on N.N avoids dividing by zero for a null normal.
                b += "    " + tn + " = texture(u_tex" + Stage(n) + ", (2.0 * " + v + " * dot(" + v +
                    ", " + e + ") / max(dot(" + v + ", " + v + "), 1e-20) - " + e + ").xy);\n";
            }
            break;
        }
        }
        // The rows are consumed; left in place they would make the next texture instruction fail.
        // Instructions that return earlier, the pads among them, do not reach this.
        m_pads.clear();
        m_padStages.clear();
        return true;
    }

    bool Arithmetic(const Instruction& ins)
    {
        // Instructions reaching this function have at most three sources after the destination, so
        // the array is large enough.
        std::string s[3];
        for (size_t k = 1; k < ins.params.size(); k++)
            if (!Source(ins.params[k], s[k - 1]))
                return false;
        DWORD dst = ins.params[0];
        // The ps_c and ps_v variables hold constants and interpolated colours, which shader code
        // may read but not change.
        if (RegType(dst) == D3DSPR_CONST || RegType(dst) == D3DSPR_INPUT)
            return Fail("arithmetic writes a read-only register");
        std::string v;
        switch (ins.opcode) {
        case D3DSIO_MOV:
            v = s[0];
            break;
        case D3DSIO_ADD:
            v = s[0] + " + " + s[1];
            break;
        case D3DSIO_SUB:
            v = s[0] + " - " + s[1];
            break;
        case D3DSIO_MUL:
            v = s[0] + " * " + s[1];
            break;
        case D3DSIO_MAD:
            v = s[0] + " * " + s[1] + " + " + s[2];
            break;
        case D3DSIO_LRP:
            // GLSL's mix takes the weight last and the value for weight 0 first, hence the
            // reversed operands. Weights of 0.25 between 0.8 and 0.4 give 0.4 * 0.75 + 0.8 * 0.25
            // = 0.5.
            v = "mix(" + s[2] + ", " + s[1] + ", " + s[0] + ")";
            break;
        case D3DSIO_DP3:
            v = "vec4(dot((" + s[0] + ").xyz, (" + s[1] + ").xyz))";
            break;
        case D3DSIO_DP4:
            v = "vec4(dot(" + s[0] + ", " + s[1] + "))";
            break;
        case D3DSIO_CND:
            // Version 1.4 chooses per component, turning each comparison into a weight of 0 or 1
            // for mix. Earlier versions test only w and choose the whole vector. Exactly 0.5
            // selects the last source.
            if (m_minor == 4)
                v = "mix(" + s[2] + ", " + s[1] + ", vec4(greaterThan(" + s[0] + ", vec4(0.5))))";
            else
                v = "((" + s[0] + ").w > 0.5 ? " + s[1] + " : " + s[2] + ")";
            break;
        case D3DSIO_CMP:
            // Chosen per component; unlike cnd the limit is zero and is included, so 0.0 selects
            // the second operand.
            v = "mix(" + s[2] + ", " + s[1] + ", vec4(greaterThanEqual(" + s[0] + ", vec4(0.0))))";
            break;
        case D3DSIO_BEM: {
            // The matrix is picked by the destination's register number, not by a source.
            std::string m = "u_bumpEnv[" + std::to_string(RegNum(dst)) + "]";
            v = "vec4((" + s[0] + ").x + dot(" + m + ".xz, (" + s[1] + ").xy), (" + s[0] +
                ").y + dot(" + m + ".yw, (" + s[1] + ").xy), 0.0, 0.0)";
            break;
        }
        default:
            return Fail("instruction %u is not arithmetic", ins.opcode);
        }
        Write(dst, v, ins.coissue);
        return true;
    }

    bool Emit()
    {
        for (size_t i = 0; i < m_code.size(); i++) {
            const Instruction& ins = m_code[i];
            // Pairing delays writes only between arithmetic instructions, so the first
            // instruction, or one after a texture opcode, cannot be the second half of a pair.
            if (ins.coissue && (i == 0 || m_code[i - 1].opcode >= D3DSIO_TEXCOORD))
                return Fail("co-issued instruction without an arithmetic partner");
            bool ok = true;
            switch (ins.opcode) {
            case D3DSIO_NOP:
                break;
            case D3DSIO_PHASE:
                if (m_minor != 4)
                    return Fail("phase outside ps.1.4");
                // Writes still pending from the first half must land before the marker comment and
                // the code after it.
                Flush();
                m_body += "    // phase\n";
                break;
            case D3DSIO_MOV:
            case D3DSIO_ADD:
            case D3DSIO_SUB:
            case D3DSIO_MUL:
            case D3DSIO_MAD:
            case D3DSIO_LRP:
            case D3DSIO_DP3:
            case D3DSIO_DP4:
            case D3DSIO_CND:
            case D3DSIO_CMP:
            case D3DSIO_BEM:
                ok = Arithmetic(ins);
                break;
            default:
                if (!m_pads.empty() && m_minor == 4)
                    return Fail("pad rows in ps.1.4");
                ok = m_minor == 4 ? Texture14(ins) : Texture11(ins);
                break;
            }
            if (!ok)
                return false;
        }
        // The last arithmetic result may still be pending; without this the returned r0 would miss
        // it.
        Flush();
        if (!m_pads.empty())
            return Fail("pad rows at the end of the shader");

        std::string& o = m_out;
        o = "vec4 sr_pixel_shader()\n{\n";
        int temps = m_minor == 4 ? 6 : 2, textures = m_minor == 4 ? 6 : 4;
        // Registers start at zero so that reading one the shader has not written gives a defined
        // value in GLSL.
        for (int i = 0; i < temps; i++)
            o += "    vec4 ps_r" + std::to_string(i) + " = vec4(0.0);\n";
        for (int i = 0; i < textures; i++)
            o += "    vec4 ps_t" + std::to_string(i) + " = vec4(0.0);\n";
        o += "    vec4 ps_v0 = v_diffuse;\n    vec4 ps_v1 = v_specular;\n";
        for (int i = 0; i < 8; i++) {
            std::string n = std::to_string(i);
            if (m_defined[i]) {
                auto c = [](float f) {
                    // NaN is the only value unequal to itself and would print as text that is no
                    // GLSL literal, so it becomes 0. Other values are held to -1 to 1, the range
                    // also applied to uniform constants: 2.5 becomes 1.0.
                    return Num(f != f ? 0.0f : f < -1.0f ? -1.0f : f > 1.0f ? 1.0f : f);
                };
                o += "    vec4 ps_c" + n + " = vec4(" + c(m_def[i][0]) + ", " + c(m_def[i][1]) +
                    ", " + c(m_def[i][2]) + ", " + c(m_def[i][3]) + ");\n";
            } else {
                o += "    vec4 ps_c" + n + " = clamp(u_psConst[" + n + "], -1.0, 1.0);\n";
            }
        }
        o += m_body;
        // The colour result is whatever r0 holds at the end, limited to 0 to 1.
        o += "    return clamp(ps_r0, 0.0, 1.0);\n}\n";
        return true;
    }
};

} // namespace

bool TranslatePixelShader(const DWORD* tokens, size_t tokenCount, std::string& glsl,
    PixelShaderInfo& info, std::string& error)
{
    // Clears all outputs first, so after a failure glsl is empty and info has its default values
    // instead of those of an earlier shader.
    glsl.clear();
    info = PixelShaderInfo();
    error.clear();
    Translator t(tokens, tokenCount);
    return t.Run(glsl, info, error);
}
