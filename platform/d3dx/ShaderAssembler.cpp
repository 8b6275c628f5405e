/*
 * Assembles ps.1.1 to ps.1.4 source text into the DWORD token stream of a Direct3D pixel shader.
 * AssemblePixelShader splits the text into lines without comments, looks ahead for a phase marker,
 * then passes the first line with text to ParseVersion and the later ones to Statement. Statement
 * looks up the instruction in kOps, whose operand string decides how the operands are parsed, and
 * applies the order, count and register rules of the version. The Assembler object holds the
 * tokens, the counters and the error text across lines. Errors in statements do not stop the run,
 * so one call can report several.
 */
#include "platform/d3dx/ShaderAssembler.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/d3dx/ShaderTokens.h"

namespace {

enum OperandKind { OP_DST, OP_SRC, OP_FLOAT };

// Selects the rules in Statement: arithmetic instructions may carry modifiers and be co-issued,
// texture ones must come before arithmetic within a phase, and def and phase are in neither group,
// so they count against no limit.
enum Class { CLASS_ARITH, CLASS_TEX, CLASS_DEF, CLASS_PHASE };

// One row per mnemonic. Versions are a closed range of minor numbers, so texdepth with 4, 4 exists
// only in ps.1.4. The length of `operands` is the required operand count, and its letters pick the
// parser for each; a destination always comes first, which the source checks rely on.
struct OpInfo {
    const char* name;
    DWORD opcode;
    int minVersion; // minor version, 1..4
    int maxVersion;
    Class cls;
    const char* operands; // 'd' destination, 's' source, 'f' float
};

// ps.1.1 to 1.3 and ps.1.4 share arithmetic; their texture instructions differ.
const OpInfo kOps[] = {
    {"nop", D3DSIO_NOP, 1, 4, CLASS_ARITH, ""},
    {"mov", D3DSIO_MOV, 1, 4, CLASS_ARITH, "ds"},
    {"add", D3DSIO_ADD, 1, 4, CLASS_ARITH, "dss"},
    {"sub", D3DSIO_SUB, 1, 4, CLASS_ARITH, "dss"},
    {"mul", D3DSIO_MUL, 1, 4, CLASS_ARITH, "dss"},
    {"mad", D3DSIO_MAD, 1, 4, CLASS_ARITH, "dsss"},
    {"lrp", D3DSIO_LRP, 1, 4, CLASS_ARITH, "dsss"},
    {"dp3", D3DSIO_DP3, 1, 4, CLASS_ARITH, "dss"},
    {"dp4", D3DSIO_DP4, 2, 4, CLASS_ARITH, "dss"},
    {"cnd", D3DSIO_CND, 1, 4, CLASS_ARITH, "dsss"},
    {"cmp", D3DSIO_CMP, 2, 4, CLASS_ARITH, "dsss"},
    {"bem", D3DSIO_BEM, 4, 4, CLASS_ARITH, "dss"},
    {"def", D3DSIO_DEF, 1, 4, CLASS_DEF, "dffff"},
    {"phase", D3DSIO_PHASE, 4, 4, CLASS_PHASE, ""},
    {"tex", D3DSIO_TEX, 1, 3, CLASS_TEX, "d"},
    {"texcoord", D3DSIO_TEXCOORD, 1, 3, CLASS_TEX, "d"},
    {"texld", D3DSIO_TEX, 4, 4, CLASS_TEX, "ds"},
    {"texcrd", D3DSIO_TEXCOORD, 4, 4, CLASS_TEX, "ds"},
    {"texkill", D3DSIO_TEXKILL, 1, 4, CLASS_TEX, "d"},
    {"texdepth", D3DSIO_TEXDEPTH, 4, 4, CLASS_TEX, "d"},
    {"texbem", D3DSIO_TEXBEM, 1, 3, CLASS_TEX, "ds"},
    {"texbeml", D3DSIO_TEXBEML, 1, 3, CLASS_TEX, "ds"},
    {"texreg2ar", D3DSIO_TEXREG2AR, 1, 3, CLASS_TEX, "ds"},
    {"texreg2gb", D3DSIO_TEXREG2GB, 1, 3, CLASS_TEX, "ds"},
    {"texreg2rgb", D3DSIO_TEXREG2RGB, 2, 3, CLASS_TEX, "ds"},
    {"texm3x2pad", D3DSIO_TEXM3x2PAD, 1, 3, CLASS_TEX, "ds"},
    {"texm3x2tex", D3DSIO_TEXM3x2TEX, 1, 3, CLASS_TEX, "ds"},
    {"texm3x2depth", D3DSIO_TEXM3x2DEPTH, 3, 3, CLASS_TEX, "ds"},
    {"texm3x3pad", D3DSIO_TEXM3x3PAD, 1, 3, CLASS_TEX, "ds"},
    {"texm3x3tex", D3DSIO_TEXM3x3TEX, 1, 3, CLASS_TEX, "ds"},
    {"texm3x3", D3DSIO_TEXM3x3, 2, 3, CLASS_TEX, "ds"},
    {"texm3x3spec", D3DSIO_TEXM3x3SPEC, 1, 3, CLASS_TEX, "dss"},
    {"texm3x3vspec", D3DSIO_TEXM3x3VSPEC, 1, 3, CLASS_TEX, "ds"},
    {"texdp3", D3DSIO_TEXDP3, 2, 3, CLASS_TEX, "ds"},
    {"texdp3tex", D3DSIO_TEXDP3TEX, 2, 3, CLASS_TEX, "ds"},
};

// The cast to unsigned char matters, since tolower is undefined for negative char values.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = (char)tolower((unsigned char)c);
    return s;
}

std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && isspace((unsigned char)s[a]))
        a++;
    while (b > a && isspace((unsigned char)s[b - 1]))
        b--;
    return s.substr(a, b - a);
}

// Removes inner spaces as well, so an operand such as "1 - r0 . a" is read like "1-r0.a".
std::string StripSpaces(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (!isspace((unsigned char)c))
            out += c;
    return out;
}

// `number` counts from 1 and is the source line where the text begins, which is what error
// messages show.
struct Line {
    int number;
    std::string text;
};

// Source lines without comments (";", "//" and "/* */").
std::vector<Line> SplitLines(const char* text, size_t length)
{
    std::vector<Line> lines;
    std::string current;
    int number = 1, startLine = 1;
    bool inBlock = false;
    for (size_t i = 0; i < length; i++) {
        char c = text[i];
        if (inBlock) {
            if (c == '*' && i + 1 < length && text[i + 1] == '/') {
                inBlock = false;
                i++;
            } else if (c == '\n') {
                // A line break inside a block comment is counted but does not end the statement,
                // so an instruction may continue after the comment; it keeps the number of the
                // line it began on.
                number++;
            }
            continue;
        }
        if (c == '/' && i + 1 < length && text[i + 1] == '*') {
            inBlock = true;
            i++;
            continue;
        }
        if (c == ';' || (c == '/' && i + 1 < length && text[i + 1] == '/')) {
            while (i < length && text[i] != '\n')
                i++;
            // Steps back so that the loop's own increment lands on the line break, which then ends
            // the line as usual.
            i--;
            continue;
        }
        // A zero byte ends the text even when `length` goes further.
        if (c == '\n' || c == '\0') {
            lines.push_back({startLine, current});
            current.clear();
            number++;
            startLine = number;
            if (c == '\0')
                break;
            continue;
        }
        if (current.empty() && !inBlock)
            startLine = number;
        current += c == '\r' ? ' ' : c;
    }
    // The last line need not end with a line break.
    if (!current.empty())
        lines.push_back({startLine, current});
    return lines;
}

// State of one assembly run. ParseVersion has to succeed before Statement is called, because
// register limits and instruction ranges depend on `minor`. Once `failed` is set it stays set;
// later lines are still checked for their messages, but the tokens are thrown away at the end.
struct Assembler {
    const char* name;
    std::string errors;
    std::vector<DWORD> tokens;
    int minor = 0;
    int line = 0;
    bool failed = false;
    // Instruction counts of the current phase, and the order checks.
    int texCount = 0, arithCount = 0, phase = 1;
    // Set by the first arithmetic instruction of a phase other than nop; from then on texture
    // instructions are refused until a phase marker clears it.
    bool arithSeen = false;
    // Describes the previous accepted statement, so that a "+" line can tell whether it has a
    // partner.
    bool lastWasArith = false;

    // `fmt` may contain one %s for `arg`; without it the argument is ignored. Messages pile up one
    // per line in the form name(line): error: reason, and a long reason is cut to fit the buffer.
    void Error(const char* fmt, const std::string& arg = std::string())
    {
        char reason[256];
        snprintf(reason, sizeof reason, fmt, arg.c_str());
        char text[512];
        snprintf(text, sizeof text, "%s(%d): error: %s\n", name, line, reason);
        errors += text;
        failed = true;
    }

    // Splits a name such as "r1" into type and number. It returns false silently when the text
    // does not look like a register, but reports the error itself when the number is out of range,
    // so callers look at `failed` before adding a message.
    bool ParseRegister(const std::string& text, DWORD& type, DWORD& number)
    {
        if (text.size() < 2)
            return false;
        char kind = (char)tolower((unsigned char)text[0]);
        for (size_t i = 1; i < text.size(); i++)
            if (!isdigit((unsigned char)text[i]))
                return false;
        // More than two digits can never be valid, so 999 stands in and atoi does not see a long
        // number; "r12" still reaches the limit test as 12.
        number = text.size() > 3 ? 999 : (DWORD)atoi(text.c_str() + 1);
        int limit;
        switch (kind) {
        case 'r':
            type = D3DSPR_TEMP;
            // The limits are counts: ps.1.4 has r0 to r5, earlier versions r0 and r1.
            limit = minor == 4 ? 6 : 2;
            break;
        case 't':
            type = D3DSPR_TEXTURE;
            limit = minor == 4 ? 6 : 4;
            break;
        case 'v':
            type = D3DSPR_INPUT;
            limit = 2;
            break;
        case 'c':
            type = D3DSPR_CONST;
            limit = 8;
            break;
        default:
            return false;
        }
        if ((int)number >= limit || text.size() > 3) {
            Error("register '%s' does not exist in this shader version", text);
            return false;
        }
        return true;
    }

    // Accepts the xyzw and rgba names alike and returns -1 for anything else, which the callers
    // treat as an error.
    static int ComponentIndex(char c)
    {
        switch (tolower((unsigned char)c)) {
        case 'x':
        case 'r':
            return 0;
        case 'y':
        case 'g':
            return 1;
        case 'z':
        case 'b':
            return 2;
        case 'w':
        case 'a':
            return 3;
        default:
            return -1;
        }
    }

    // Parses a register with an optional write mask into a destination token. Saturation and scale
    // are not known here; Statement adds them to the token afterwards.
    bool ParseDestination(const std::string& operand, DWORD& token, DWORD& regType, DWORD& regNum)
    {
        std::string op = StripSpaces(operand);
        size_t dot = op.find('.');
        std::string reg = op.substr(0, dot);
        if (!ParseRegister(reg, regType, regNum)) {
            // Writes the message only if no error has been reported yet, as ParseRegister may just
            // have done so.
            if (!failed)
                Error("invalid destination register '%s'", reg);
            return false;
        }
        DWORD mask = 0xF;
        if (dot != std::string::npos) {
            std::string m = op.substr(dot + 1);
            mask = 0;
            int last = -1;
            for (char c : m) {
                int k = ComponentIndex(c);
                // One test covers two errors: an unknown letter gives -1, which is never above
                // `last`, and letters that repeat or run backwards are not above it either. ".rgb"
                // passes and gives mask 0x7, ".bg" fails.
                if (k <= last) {
                    Error("invalid write mask '%s'", m);
                    return false;
                }
                mask |= 1u << k;
                last = k;
            }
            if (m.empty()) {
                Error("invalid write mask '%s'", m);
                return false;
            }
            // Before ps.1.4 only the whole register, .rgb (0x7) and .a (0x8) can be written.
            if (minor < 4 && mask != 0xF && mask != 0x7 && mask != 0x8) {
                Error("write mask '%s' needs ps.1.4", m);
                return false;
            }
        }
        // The top bit marks a parameter token. The mask sits in bits 16 to 19, so r0.rgb becomes
        // 0x80070000.
        token = 0x80000000u | (regType << D3DSP_REGTYPE_SHIFT) | regNum | (mask << 16);
        return true;
    }

    // Parses a source in three steps: an optional "1-" or "-" in front, the register name, then
    // the parts introduced by "_" or ".". Prefix and modifier together select a single modifier
    // code, because the token has one field for them.
    bool ParseSource(const std::string& operand, DWORD& token, DWORD& regType, DWORD& regNum)
    {
        std::string op = Lower(StripSpaces(operand));
        bool neg = false, comp = false;
        // Has to be tested as a prefix of its own, since the minus in "1-r0" is not a negation.
        // The branches exclude each other, so `neg` and `comp` are never both set.
        if (op.compare(0, 2, "1-") == 0) {
            comp = true;
            op = op.substr(2);
        } else if (!op.empty() && op[0] == '-') {
            neg = true;
            op = op.substr(1);
        }
        // The register, then modifiers and a selector in either order.
        size_t end = 0;
        while (end < op.size() && op[end] != '_' && op[end] != '.')
            end++;
        std::string reg = op.substr(0, end);
        if (!ParseRegister(reg, regType, regNum)) {
            if (!failed)
                Error("invalid source register '%s'", reg);
            return false;
        }
        std::string modifier, swizzle;
        bool haveSwizzle = false;
        size_t i = end;
        while (i < op.size()) {
            // Each part runs from its separator to the next one: "r0_bx2.a" yields the modifier
            // "bx2" and then the selector "a".
            size_t j = i + 1;
            while (j < op.size() && op[j] != '_' && op[j] != '.')
                j++;
            std::string part = op.substr(i + 1, j - i - 1);
            if (op[i] == '_') {
                if (!modifier.empty()) {
                    Error("more than one source modifier in '%s'", operand);
                    return false;
                }
                modifier = part;
            } else {
                if (haveSwizzle) {
                    Error("more than one selector in '%s'", operand);
                    return false;
                }
                swizzle = part;
                haveSwizzle = true;
            }
            i = j;
        }
        DWORD mod = D3DSPSM_NONE;
        // Negation is folded into the code of the modifier where a negated form exists. The
        // projective modifiers have none, so a minus in front of them ends in the error below.
        if (modifier.empty())
            mod = neg ? D3DSPSM_NEG : D3DSPSM_NONE;
        else if (modifier == "bias")
            mod = neg ? D3DSPSM_BIASNEG : D3DSPSM_BIAS;
        else if (modifier == "bx2")
            mod = neg ? D3DSPSM_SIGNNEG : D3DSPSM_SIGN;
        else if (modifier == "x2" && minor == 4)
            mod = neg ? D3DSPSM_X2NEG : D3DSPSM_X2;
        else if ((modifier == "dz" || modifier == "db") && minor == 4 && !neg)
            mod = D3DSPSM_DZ;
        else if ((modifier == "dw" || modifier == "da") && minor == 4 && !neg)
            mod = D3DSPSM_DW;
        else {
            Error("invalid source modifier '_%s'", modifier);
            return false;
        }
        // The complement is a modifier code itself, so it cannot share the field with another.
        if (comp) {
            if (mod != D3DSPSM_NONE) {
                Error("invert cannot combine with another modifier in '%s'", operand);
                return false;
            }
            mod = D3DSPSM_COMP;
        }
        // Two bits per component, lowest first: 0xE4 is 3, 2, 1, 0 from the top down, the identity
        // .xyzw.
        DWORD swz = 0xE4;
        if (haveSwizzle) {
            if (swizzle.empty() || swizzle.size() > 4) {
                Error("invalid selector '%s'", swizzle);
                return false;
            }
            swz = 0;
            int last = 0;
            for (size_t k = 0; k < 4; k++) {
                // A short selector repeats its last component: ".a" becomes 3, 3, 3, 3 = 0xFF and
                // ".rg" becomes 0, 1, 1, 1 = 0x54.
                int c = k < swizzle.size() ? ComponentIndex(swizzle[k]) : last;
                if (c < 0) {
                    Error("invalid selector '%s'", swizzle);
                    return false;
                }
                swz |= (DWORD)c << (2 * k);
                last = c;
            }
        }
        token = 0x80000000u | (regType << D3DSP_REGTYPE_SHIFT) | regNum |
            (swz << D3DSP_SWIZZLE_SHIFT) | (mod << D3DSP_SRCMOD_SHIFT);
        return true;
    }

    bool ParseFloat(const std::string& operand, DWORD& token)
    {
        std::string s = StripSpaces(operand);
        if (!s.empty() && (s.back() == 'f' || s.back() == 'F'))
            s.pop_back();
        char* end = nullptr;
        float v = strtof(s.c_str(), &end);
        // The number has to use up the whole text, so "0.5x" is refused, as is an operand that is
        // empty or just "f".
        if (s.empty() || *end != 0) {
            Error("invalid constant value '%s'", operand);
            return false;
        }
        // The token is the bit pattern of the float, not a converted integer: 0.5 becomes
        // 0x3F000000.
        memcpy(&token, &v, 4);
        return true;
    }

    void ParseVersion(const std::string& text)
    {
        std::string v = Lower(StripSpaces(text));
        int major = 0, m = 0;
        char s1 = 0, s2 = 0, extra = 0;
        // Exactly four fields must match: a fifth means there is text after the version, fewer
        // means it is incomplete. Both "ps.1.1" and "ps_1_1" pass, but the two separators have to
        // be the same.
        if (sscanf(v.c_str(), "ps%c%d%c%d%c", &s1, &major, &s2, &m, &extra) != 4 ||
            (s1 != '.' && s1 != '_') || s2 != s1) {
            Error("the shader does not begin with a pixel-shader version (ps.1.1 to ps.1.4)");
            return;
        }
        if (major != 1 || m < 1 || m > 4) {
            Error("unsupported pixel-shader version '%s'", text);
            return;
        }
        minor = m;
        // The version is the first token of the stream, ahead of the instructions.
        tokens.push_back(D3DPS_VERSION(1, (DWORD)m));
    }

    // Handles one line in a fixed order: co-issue sign, mnemonic with modifiers, operand split,
    // order and count rules, then the operands themselves. The first error returns without adding
    // tokens, so a statement goes into the stream whole or not at all.
    void Statement(const std::string& statement)
    {
        std::string s = Trim(statement);
        bool coissue = false;
        if (!s.empty() && s[0] == '+') {
            coissue = true;
            s = Trim(s.substr(1));
        }
        size_t space = 0;
        while (space < s.size() && !isspace((unsigned char)s[space]))
            space++;
        std::string mnemonic = Lower(s.substr(0, space));
        std::string rest = s.substr(space);
        std::vector<std::string> modifiers;
        std::string base = mnemonic;
        // Everything after the first underscore is a modifier: "mul_x2_sat" gives the base "mul"
        // and the list "x2", "sat".
        size_t us = mnemonic.find('_');
        if (us != std::string::npos) {
            base = mnemonic.substr(0, us);
            size_t i = us;
            while (i != std::string::npos) {
                size_t j = mnemonic.find('_', i + 1);
                modifiers.push_back(mnemonic.substr(i + 1, j == std::string::npos ? j : j - i - 1));
                i = j;
            }
        }
        const OpInfo* info = nullptr;
        for (const OpInfo& o : kOps)
            if (base == o.name)
                info = &o;
        if (!info) {
            Error("unknown instruction '%s'", mnemonic);
            return;
        }
        if (minor < info->minVersion || minor > info->maxVersion) {
            Error("instruction '%s' is not available in this shader version", base);
            return;
        }

        // `shift` is a four-bit signed exponent: x2, x4 and x8 are 1, 2 and 3, while d2, d4 and d8
        // are -1, -2 and -3, written as 15, 14 and 13.
        DWORD shift = 0, saturate = 0;
        for (const std::string& m : modifiers) {
            if (info->cls != CLASS_ARITH || info->opcode == D3DSIO_NOP) {
                Error("instruction '%s' takes no modifiers", base);
                return;
            }
            if (m == "sat")
                saturate = D3DSPDM_SATURATE;
            else if (m == "x2")
                shift = 1;
            else if (m == "x4")
                shift = 2;
            else if (m == "d2")
                shift = 15;
            else if (m == "x8" && minor == 4)
                shift = 3;
            else if (m == "d4" && minor == 4)
                shift = 14;
            else if (m == "d8" && minor == 4)
                shift = 13;
            else {
                Error("invalid instruction modifier '_%s'", m);
                return;
            }
        }

        std::vector<std::string> operands;
        // Without text after the mnemonic the list stays empty, as nop and phase need. A trailing
        // comma adds an empty operand, which normally shows up as a wrong count.
        if (!Trim(rest).empty()) {
            size_t start = 0;
            while (true) {
                size_t comma = rest.find(',', start);
                operands.push_back(
                    Trim(rest.substr(start, comma == std::string::npos ? comma : comma - start)));
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        }
        size_t expected = strlen(info->operands);
        if (operands.size() != expected) {
            char text[64];
            snprintf(text, sizeof text, "%zu", expected);
            // The format string is built at run time, but `base` has matched a name in kOps, so it
            // cannot bring in a percent sign of its own.
            Error(("instruction '" + base + "' takes %s operands").c_str(), text);
            return;
        }
        if (coissue && info->cls != CLASS_ARITH) {
            Error("only arithmetic instructions can be co-issued ('%s')", base);
            return;
        }
        if (coissue && !lastWasArith) {
            Error("a co-issued instruction must follow an arithmetic instruction");
            return;
        }

        // Order and counts.
        if (info->cls == CLASS_PHASE) {
            if (phase == 2) {
                Error("a shader has only one phase marker");
                return;
            }
            // The second phase starts with fresh counters and may begin with texture instructions
            // again. `phase` never goes back to 1, so a second marker is an error.
            phase = 2;
            texCount = arithCount = 0;
            arithSeen = false;
        } else if (info->cls == CLASS_TEX) {
            if (arithSeen) {
                Error("texture instruction '%s' after arithmetic instructions", base);
                return;
            }
            // Up to six texture instructions fit in a ps.1.4 phase, four in the earlier versions.
            if (++texCount > (minor == 4 ? 6 : 4)) {
                Error("too many texture instructions");
                return;
            }
        } else if (info->cls == CLASS_ARITH && info->opcode != D3DSIO_NOP) {
            arithSeen = true;
            // A co-issued instruction shares the slot of its partner, so a pair counts once
            // towards the eight.
            if (!coissue && ++arithCount > 8) {
                Error("too many arithmetic instructions");
                return;
            }
        }

        // Collected apart from `tokens`, since a later operand may still fail.
        std::vector<DWORD> params;
        DWORD dstType = 0, dstNum = 0;
        for (size_t i = 0; i < expected; i++) {
            DWORD token = 0, type = 0, num = 0;
            bool ok;
            char kind = info->operands[i];
            if (kind == 'd') {
                ok = ParseDestination(operands[i], token, type, num);
                if (ok)
                    token |= saturate | (shift << D3DSP_DSTSHIFT_SHIFT);
                // Remembered for CheckOperand: the destination is parsed first, so its number is
                // known when the sources are checked.
                dstType = type;
                dstNum = num;
            } else if (kind == 's') {
                ok = ParseSource(operands[i], token, type, num);
            } else {
                ok = ParseFloat(operands[i], token);
            }
            if (!ok)
                return;
            if (!CheckOperand(*info, i, kind, type, num, token, dstType, dstNum))
                return;
            params.push_back(token);
        }
        // The opcode comes first, with the co-issue flag in the same token, followed by the
        // parameters in source order.
        tokens.push_back(info->opcode | (coissue ? D3DSI_COISSUE : 0));
        tokens.insert(tokens.end(), params.begin(), params.end());
        lastWasArith = info->cls == CLASS_ARITH && info->opcode != D3DSIO_NOP;
    }

    // Applies the register rules that depend on instruction, version and phase, after the operand
    // has been parsed. It works on the finished token, so mask, selector and modifier are
    // extracted again with the token masks.
    bool CheckOperand(const OpInfo& info, size_t index, char kind, DWORD type, DWORD num,
        DWORD token, DWORD dstType, DWORD dstNum)
    {
        if (kind == 'f')
            return true;
        if (info.opcode == D3DSIO_DEF) {
            // A partial mask is refused because def supplies four values for the register.
            if (type != D3DSPR_CONST || (token & D3DSP_WRITEMASK_ALL) != D3DSP_WRITEMASK_ALL) {
                Error("def needs a whole constant register");
                return false;
            }
            return true;
        }
        if (kind == 'd') {
            if (type == D3DSPR_CONST || type == D3DSPR_INPUT) {
                Error("constant and colour registers cannot be written");
                return false;
            }
            if (info.cls == CLASS_TEX) {
                bool wantTemp = minor == 4;
                // texkill tests its operand instead of writing it, so in ps.1.4 it takes t
                // registers as well as r registers.
                if (info.opcode == D3DSIO_TEXKILL && minor == 4)
                    return true;
                if ((type == D3DSPR_TEMP) != wantTemp) {
                    Error(wantTemp ? "texture instructions of ps.1.4 write r registers"
                                   : "texture instructions write t registers");
                    return false;
                }
                if (info.opcode == D3DSIO_TEXDEPTH && num != 5) {
                    Error("texdepth writes r5");
                    return false;
                }
            } else if (minor == 4 && type == D3DSPR_TEXTURE) {
                Error("t registers of ps.1.4 cannot be written");
                return false;
            }
            if (info.opcode == D3DSIO_BEM) {
                if (type != D3DSPR_TEMP ||
                    (token & D3DSP_WRITEMASK_ALL) != (D3DSP_WRITEMASK_0 | D3DSP_WRITEMASK_1)) {
                    Error("bem writes the .rg of an r register");
                    return false;
                }
                if (phase == 2) {
                    Error("bem belongs to the first phase");
                    return false;
                }
            }
            return true;
        }
        // Sources.
        if (info.cls == CLASS_TEX) {
            if (minor == 4) {
                // An r register holds nothing to look up with until the first phase has computed
                // it, so texld may read one only after the marker.
                if (type == D3DSPR_TEMP && (phase == 1 || info.opcode == D3DSIO_TEXCOORD)) {
                    Error("a texture instruction reads an r register only in the second phase, and "
                          "texcrd never");
                    return false;
                }
                if (type != D3DSPR_TEXTURE && type != D3DSPR_TEMP) {
                    Error("texture instructions read t or r registers");
                    return false;
                }
                DWORD swz = (token & D3DSP_SWIZZLE_MASK) >> D3DSP_SWIZZLE_SHIFT;
                // With the last component repeated, .xyz packs to 0xA4 and .xyw to 0xF4; 0xE4 is
                // the case without a selector.
                if (swz != 0xE4 && swz != 0xA4 && swz != 0xF4) {
                    Error("texture coordinates take only the .xyz or .xyw selector");
                    return false;
                }
            } else {
                // Operand 2 of texm3x3spec is the one source in the earlier versions that is not a
                // t register.
                bool wantConst = info.opcode == D3DSIO_TEXM3x3SPEC && index == 2;
                if (wantConst ? type != D3DSPR_CONST : type != D3DSPR_TEXTURE) {
                    Error(wantConst ? "the eye vector is a constant register"
                                    : "texture instructions read t registers");
                    return false;
                }
                // Texture stages run in ascending order, so a source must already have been
                // produced: "texbem t1, t0" passes, "texbem t1, t1" does not.
                if (!wantConst && num >= dstNum) {
                    Error("a texture instruction reads a lower t register than it writes");
                    return false;
                }
                DWORD mod = (token & D3DSP_SRCMOD_MASK) >> D3DSP_SRCMOD_SHIFT;
                if ((token & D3DSP_SWIZZLE_MASK) != D3DSP_NOSWIZZLE ||
                    (mod != D3DSPSM_NONE && mod != D3DSPSM_SIGN)) {
                    Error("texture instructions take no source modifier but _bx2, and no selector");
                    return false;
                }
            }
            return true;
        }
        if (minor == 4) {
            if (type == D3DSPR_TEXTURE) {
                Error("t registers of ps.1.4 are read only by texld and texcrd");
                return false;
            }
            // A shader without a marker runs as a single phase and may read v registers anywhere,
            // so the rule applies only if a marker exists somewhere in the text.
            if (type == D3DSPR_INPUT && phase == 1 && tokensHavePhaseLater) {
                Error("colour registers are read only in the second phase");
                return false;
            }
        }
        (void)dstType;
        return true;
    }

    // Has to be set before the first statement, because a line ahead of the marker cannot know
    // that one follows.
    bool tokensHavePhaseLater = false;
};

} // namespace

// Entry point. On success `tokens` holds the version, the instructions and the end token, and
// `errors` is empty; on failure `tokens` is empty and `errors` has one line per problem. A null
// text is treated as empty and reported as a missing version.
bool AssemblePixelShader(const char* text, size_t length, const char* sourceName,
    std::vector<DWORD>& tokens, std::string& errors)
{
    Assembler a;
    a.name = sourceName ? sourceName : "";
    std::vector<Line> lines = SplitLines(text ? text : "", text ? length : 0);
    bool versionSeen = false;
    for (const Line& l : lines) {
        if (Trim(l.text).empty())
            continue;
        if (Lower(StripSpaces(l.text)) == "phase") {
            a.tokensHavePhaseLater = true;
        }
    }
    for (const Line& l : lines) {
        a.line = l.number;
        if (Trim(l.text).empty())
            continue;
        if (!versionSeen) {
            versionSeen = true;
            a.ParseVersion(l.text);
            // Stops here, since with no valid version each later instruction would be reported as
            // unavailable.
            if (a.failed)
                break;
            continue;
        }
        a.Statement(l.text);
    }
    if (!versionSeen) {
        // Text without any statement still needs a line for the message: the last line, or 1 if
        // there are none.
        a.line = lines.empty() ? 1 : lines.back().number;
        a.Error("the shader does not begin with a pixel-shader version (ps.1.1 to ps.1.4)");
    }
    if (a.failed) {
        tokens.clear();
        errors = a.errors;
        return false;
    }
    a.tokens.push_back(D3DPS_END());
    tokens = a.tokens;
    errors.clear();
    return true;
}
