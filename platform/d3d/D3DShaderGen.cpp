// GLSL for one fixed-function state combination: transform, lighting, texture coordinates and
// fog in the vertex stage; the texture-stage cascade (or a pixel shader), specular, alpha test
// and fog in the fragment stage.
#include <cstdarg>
#include <cstdio>

#include "platform/d3d/D3DImpl.h"
#include "platform/d3d/D3DProgramKey.h"

namespace {

// What changes from draw to draw (transforms, material, the screen mapping) is a plain uniform
// array of the vertex stage: the software GL driver copies its whole fragment state at every draw
// after a uniform block changes, not after a plain uniform does. The vertex stage declares the
// other two blocks as well; the fragment stage only the one it reads.
const char kVertexBlocks[] = R"(uniform vec4 u_draw[19];
#define u_worldView mat4(u_draw[0], u_draw[1], u_draw[2], u_draw[3])
#define u_worldViewProj mat4(u_draw[4], u_draw[5], u_draw[6], u_draw[7])
#define u_normalMatrix mat4(u_draw[8], u_draw[9], u_draw[10], u_draw[11])
#define u_matDiffuse u_draw[12]
#define u_matAmbient u_draw[13]
#define u_matSpecular u_draw[14]
#define u_matEmissive u_draw[15]
#define u_matPower u_draw[16]
#define u_rhwScale u_draw[17]
#define u_rhwDepth u_draw[18]
layout(std140) uniform SrVertex {
    mat4 u_texMatrix[8];
    vec4 u_ambient;
    vec4 u_lightDiffuse[8];
    vec4 u_lightSpecular[8];
    vec4 u_lightAmbient[8];
    vec4 u_lightPosition[8];
    vec4 u_lightDirection[8];
    vec4 u_lightAttenuation[8];
    vec4 u_lightSpot[8];
    vec4 u_pointParams;
    vec4 u_pointScale;
};
)";
// Both stages paste this same text, since a uniform block shared by two linked stages has to be
// declared identically. Member order fixes the std140 offsets the uploading side must follow:
// u_psConst starts at byte 64, u_bumpEnv at 192 and u_bumpEnvLum at 320. In std140 each element of
// a vec2 array takes 16 bytes, so u_bumpEnvLum needs two floats of padding per entry.
const char kPixelBlock[] = R"(layout(std140) uniform SrPixel {
    vec4 u_fogColor;
    vec4 u_fogParams;
    vec4 u_textureFactor;
    vec4 u_alphaRef;
    vec4 u_psConst[8];
    vec4 u_bumpEnv[8];
    vec2 u_bumpEnvLum[8];
};
)";

// The format attribute lets the compiler check the arguments against the format string, which
// matters below where one index is passed up to seven times.
void Add(std::string& s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Add(std::string& s, const char* fmt, ...)
{
    // A formatted piece is cut at 1023 characters. Long fixed text, such as the uniform blocks and
    // the pixel shader body, is therefore appended with += and not through here.
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    s += buf;
}

// Returns the vec4 expression for a stage's coordinates before the texture matrix. It names n and
// eye, locals of the generated main(), so it may only be used after they are declared.
std::string TexInput(const KeyView& k, int stage)
{
    DWORD set = k.TexSet(stage), gen = k.TexGen(stage);
    // The pre-transformed path declares no eye, so generated coordinates are skipped there and the
    // vertex's own set is used.
    if (!k.Rhw()) {
        if (gen == 1)
            return "vec4(n, 1.0)";
        if (gen == 2)
            return "vec4(eye.xyz, 1.0)";
        if (gen == 3)
            return "vec4(reflect(normalize(eye.xyz), n), 1.0)";
    }
    // A set the vertex doesn't carry has no a_tex attribute to name, so a constant stands in and
    // the shader still compiles.
    if (set >= k.TexCount())
        return "vec4(0.0, 0.0, 1.0, 0.0)";
    char buf[96];
    // The 1.0 goes right after the last supplied component, so the next column of the texture
    // matrix acts as a translation. With two coordinates the input is (x, y, 1, 0), and the third
    // column is added as an offset.
    switch (k.TexSize(set)) {
    case 1: snprintf(buf, sizeof buf, "vec4(a_tex%u.x, 1.0, 0.0, 0.0)", set); break;
    case 3: snprintf(buf, sizeof buf, "vec4(a_tex%u.xyz, 1.0)", set); break;
    case 4: snprintf(buf, sizeof buf, "a_tex%u", set); break;
    default: snprintf(buf, sizeof buf, "vec4(a_tex%u.xy, 1.0, 0.0)", set); break;
    }
    return buf;
}

// Picks the GLSL name a material colour is read from. A vertex colour is used only if the vertex
// format has it; otherwise the material uniform is used, not the default that main() gives
// diffuseIn or specularIn.
const char* MaterialSource(const KeyView& k, DWORD source, const char* material)
{
    if (source == D3DMCS_COLOR1 && k.HasDiffuse())
        return "diffuseIn";
    if (source == D3DMCS_COLOR2 && k.HasSpecular())
        return "specularIn";
    return material;
}

// Builds a factor where 1 leaves the colour alone and 0 gives pure fog colour. The vertex stage
// calls it for vertex fog and the fragment stage for table fog. In the default linear case,
// u_fogParams.y = 100, w = 0.01 and a depth of 25 give (100 - 25) * 0.01 = 0.75.
std::string FogFactor(DWORD mode, const char* d)
{
    char buf[256];
    switch (mode) {
    case D3DFOG_EXP: snprintf(buf, sizeof buf, "exp(-u_fogParams.z * (%s))", d); break;
    case D3DFOG_EXP2: snprintf(buf, sizeof buf, "exp(-pow(u_fogParams.z * (%s), 2.0))", d); break;
    default: snprintf(buf, sizeof buf, "((u_fogParams.y - (%s)) * u_fogParams.w)", d); break;
    }
    return std::string("clamp(") + buf + ", 0.0, 1.0)";
}

} // namespace

// Builds the vertex stage from the key alone, so equal keys give equal text. The outputs it
// declares depend on the same key queries as the inputs in D3DFragmentShaderSource; a change to
// one condition must be made in both or the program won't link.
std::string D3DVertexShaderSource(const ProgramKey& key)
{
    KeyView k(key);
    std::string s = "#version 330 core\n";
    s += kVertexBlocks;
    s += kPixelBlock;
    // Attribute locations are fixed whatever the vertex format: 0 to 4 for position, normal, point
    // size, diffuse and specular, then 5 + i for texture set i. Absent attributes leave gaps and
    // don't shift the others, so vertex array setup can rely on these numbers.
    s += "layout(location = 0) in vec4 a_position;\n";
    if (k.HasNormal())
        s += "layout(location = 1) in vec3 a_normal;\n";
    if (k.HasPSize())
        s += "layout(location = 2) in float a_psize;\n";
    if (k.HasDiffuse())
        s += "layout(location = 3) in vec4 a_diffuse;\n";
    if (k.HasSpecular())
        s += "layout(location = 4) in vec4 a_specular;\n";
    for (DWORD i = 0; i < k.TexCount(); i++)
        Add(s, "layout(location = %u) in vec4 a_tex%u;\n", 5 + i, i);
    // Flat shading applies to the two colours only; fog and texture coordinates stay interpolated.
    // The fragment stage must use the same qualifier.
    const char* interp = k.Flat() ? "flat " : "";
    Add(s, "%sout vec4 v_diffuse;\n", interp);
    if (k.NeedsSpecular())
        Add(s, "%sout vec4 v_specular;\n", interp);
    if (k.FogEnable())
        s += "out float v_fog;\n";
    for (int i = 0; i < 8; i++)
        if (k.StageUsesCoords(i))
            Add(s, "out %s v_tex%d;\n", k.TwoCoords(i) ? "vec2" : "vec4", i);
    // Both lighting paths write these globals unconditionally. They are copied to the real outputs
    // near the end, and only if those outputs were declared.
    s += "vec4 v_specularOut;\nfloat v_fogOut;\n";
    s += "void main() {\n";
    s += k.HasDiffuse() ? "    vec4 diffuseIn = a_diffuse;\n" : "    vec4 diffuseIn = vec4(1.0);\n";
    s += k.HasSpecular() ? "    vec4 specularIn = a_specular;\n"
                         : "    vec4 specularIn = vec4(0.0);\n";
    s += "    float fogDepth;\n";
    if (k.Rhw()) {
        // Here a_position.w holds the reciprocal of w. Multiplying ndc by w cancels the later
        // division by gl_Position.w, so the vertex lands where it was placed while w still drives
        // perspective-correct interpolation. For a_position.w = 0.5, w is 2 and an ndc.x of 0.25
        // is written as 0.5, then divided back to 0.25. A zero reciprocal gives w = 1 and avoids
        // dividing by zero.
        s += "    float w = a_position.w != 0.0 ? 1.0 / a_position.w : 1.0;\n"
             "    vec3 ndc = vec3(a_position.xy * u_rhwScale.xy + u_rhwScale.zw,"
             " a_position.z * u_rhwDepth.x + u_rhwDepth.y);\n"
             "    gl_Position = vec4(ndc * w, w);\n"
             "    fogDepth = w;\n"
             "    vec3 n = vec3(0.0);\n"
             "    v_diffuse = diffuseIn;\n"
             "    v_specularOut = specularIn;\n";
    } else {
        // Direct3D clip depth runs from 0 to w and OpenGL's from -w to w, hence 2z - w: z = 0
        // becomes -w and z = w stays w. Y is flipped. The u_rhwDepth.zw offset is multiplied by
        // clip.w so that it is a constant shift after the perspective divide.
        s += "    vec4 pos = vec4(a_position.xyz, 1.0);\n"
             "    vec4 eye = u_worldView * pos;\n"
             "    vec4 clip = u_worldViewProj * pos;\n"
             "    gl_Position = vec4(clip.x + clip.w * u_rhwDepth.z, -clip.y + clip.w * "
             "u_rhwDepth.w,"
             " 2.0 * clip.z - clip.w, clip.w);\n";
        // Depth from the projection is used only for table fog with ZFog set; vertex fog takes the
        // eye-space distance or eye z.
        if (k.FogTable() && k.ZFog())
            s += "    fogDepth = clip.z / clip.w;\n";
        else
            s += k.RangeFog() ? "    fogDepth = length(eye.xyz);\n" : "    fogDepth = eye.z;\n";
        // A missing normal becomes zero, so every ndl below is 0 and lights add only their ambient
        // part. The length test keeps normalize() away from a zero vector, whose result is
        // undefined.
        if (k.HasNormal()) {
            s += "    vec3 n = mat3(u_normalMatrix) * a_normal;\n";
            if (k.NormalizeNormals())
                s += "    if (dot(n, n) > 0.0) n = normalize(n);\n";
        } else {
            s += "    vec3 n = vec3(0.0);\n";
        }
        // Lighting runs in eye space: eye, n and the light positions and directions must all be in
        // that space. amb, dif and spe gather the sums over the lights and are combined with the
        // material colours once, after the loop.
        if (k.Lighting()) {
            Add(s, "    vec4 md = %s;\n", MaterialSource(k, k.DiffuseSource(), "u_matDiffuse"));
            Add(s, "    vec4 ma = %s;\n", MaterialSource(k, k.AmbientSource(), "u_matAmbient"));
            Add(s, "    vec4 ms = %s;\n", MaterialSource(k, k.SpecularSource(), "u_matSpecular"));
            Add(s, "    vec4 me = %s;\n", MaterialSource(k, k.EmissiveSource(), "u_matEmissive"));
            s += "    vec3 amb = u_ambient.rgb;\n    vec3 dif = vec3(0.0);\n    vec3 spe = "
                 "vec3(0.0);\n";
            s += k.LocalViewer() ? "    vec3 toEye = -normalize(eye.xyz);\n"
                                 : "    vec3 toEye = vec3(0.0, 0.0, -1.0);\n";
            // The loop is unrolled here, with one GLSL block per light in use. The braces around
            // each block let L, att and ndl be declared again for the next light. Type 0 means an
            // empty slot.
            for (int i = 0; i < 8; i++) {
                DWORD t = k.LightType(i);
                if (!t)
                    continue;
                s += "    {\n";
                if (t == D3DLIGHT_DIRECTIONAL) {
                    // L points from the surface towards the light, so the stored direction is
                    // negated. It is not normalized here and must arrive with unit length.
                    Add(s,
                        "        vec3 L = -u_lightDirection[%d].xyz;\n        float att = 1.0;\n",
                        i);
                } else {
                    // The light's range is in u_lightPosition.w, and beyond it the attenuation is
                    // 0. A vertex exactly at the light gets L = 0 instead of a division by zero,
                    // and a denominator that isn't positive means no attenuation.
                    Add(s,
                        "        vec3 d = u_lightPosition[%d].xyz - eye.xyz;\n"
                        "        float dist = length(d);\n"
                        "        vec3 L = dist > 0.0 ? d / dist : vec3(0.0);\n"
                        "        float den = u_lightAttenuation[%d].x + u_lightAttenuation[%d].y * "
                        "dist"
                        " + u_lightAttenuation[%d].z * dist * dist;\n"
                        "        float att = dist > u_lightPosition[%d].w ? 0.0 : (den > 0.0 ? 1.0 "
                        "/ den : 1.0);\n",
                        i, i, i, i, i);
                    // u_lightSpot holds cosines, x for the inner cone and y for the outer. With x
                    // = 0.9, y = 0.5, a falloff of 1 and rho = 0.7, spot is 0.2 / 0.4 = 0.5. The
                    // two comparisons come first, so equal cones never reach the division by x -
                    // y.
                    if (t == D3DLIGHT_SPOT)
                        Add(s,
                            "        float rho = dot(-L, u_lightDirection[%d].xyz);\n"
                            "        float spot = rho > u_lightSpot[%d].x ? 1.0 : (rho <= "
                            "u_lightSpot[%d].y ? 0.0 :"
                            " pow((rho - u_lightSpot[%d].y) / (u_lightSpot[%d].x - "
                            "u_lightSpot[%d].y),"
                            " u_lightDirection[%d].w));\n"
                            "        att *= spot;\n",
                            i, i, i, i, i, i, i);
                }
                // Ambient is added whichever way the surface faces; diffuse and specular only if
                // it faces the light. The brace opened by the ndl test is closed after the
                // optional specular text.
                Add(s,
                    "        amb += u_lightAmbient[%d].rgb * att;\n"
                    "        float ndl = dot(n, L);\n"
                    "        if (ndl > 0.0) {\n"
                    "            dif += u_lightDiffuse[%d].rgb * (ndl * att);\n",
                    i, i);
                if (k.SpecularEnable())
                    Add(s,
                        "            float ndh = dot(n, normalize(L + toEye));\n"
                        "            if (ndh > 0.0) spe += u_lightSpecular[%d].rgb * (pow(ndh, "
                        "u_matPower.x) * att);\n",
                        i);
                s += "        }\n    }\n";
            }
            // Lit alpha comes from the diffuse source alone and lights don't change it. The
            // specular alpha is passed through from the vertex, so a texture stage that reads it
            // still sees the vertex value.
            s += "    v_diffuse = vec4(clamp(me.rgb + ma.rgb * amb + md.rgb * dif, 0.0, 1.0), "
                 "clamp(md.a, 0.0, 1.0));\n"
                 "    v_specularOut = vec4(clamp(ms.rgb * spe, 0.0, 1.0), specularIn.a);\n";
        } else {
            s += "    v_diffuse = diffuseIn;\n    v_specularOut = specularIn;\n";
        }
    }
    // Fog: per pixel from depth (table), per vertex from depth, or the specular alpha.
    if (!k.FogEnable())
        s += "    v_fogOut = 1.0;\n";
    else if (k.FogTable())
        s += "    v_fogOut = fogDepth;\n";
    else if (k.FogVertex() && !k.Rhw())
        s += "    v_fogOut = " + FogFactor(k.FogVertex(), "fogDepth") + ";\n";
    else
        s += k.HasSpecular() ? "    v_fogOut = specularIn.a;\n" : "    v_fogOut = 1.0;\n";
    if (k.FogEnable())
        s += "    v_fog = v_fogOut;\n";
    if (k.NeedsSpecular())
        s += "    v_specular = v_specularOut;\n";
    for (int i = 0; i < 8; i++) {
        if (!k.StageUsesCoords(i))
            continue;
        // TexInput chooses the vertex set, but the matrix is indexed by stage, so two stages can
        // share one set under different transforms. A nonzero TexCountFlags turns the matrix on,
        // and the fragment stage uses the same value to choose the projective divisor.
        Add(s, "    vec4 tc%d = %s;\n", i, TexInput(k, i).c_str());
        if (k.TexCountFlags(i))
            Add(s, "    tc%d = u_texMatrix[%d] * tc%d;\n", i, i, i);
        Add(s, "    v_tex%d = tc%d%s;\n", i, i, k.TwoCoords(i) ? ".xy" : "");
    }
    if (k.HasPSize())
        s += "    float psize = a_psize;\n";
    else if (k.Points())
        s += "    float psize = u_pointParams.x;\n";
    // Size shrinks with eye distance. With u_pointScale = (0, 0, 1), u_pointParams.w = 100 and a
    // distance of 4, the factor is 100 * sqrt(1/16) = 25. The 1e-20 floor prevents a division by
    // zero when all coefficients are 0. Pre-transformed vertices have no eye position and skip
    // this.
    if (k.PointScale() && !k.Rhw())
        s += "    float de = length(eye.xyz);\n"
             "    psize *= u_pointParams.w * sqrt(1.0 / max(u_pointScale.x + u_pointScale.y * de"
             " + u_pointScale.z * de * de, 1e-20));\n";
    // The limits in u_pointParams.y and z apply last, after any distance scaling.
    if (k.Points())
        s += "    gl_PointSize = clamp(psize, u_pointParams.y, u_pointParams.z);\n";
    s += "}\n";
    (void)interp;
    return s;
}

namespace {

// One texture-stage argument as a vec4 expression.
std::string ArgExpr(DWORD arg, int stage)
{
    // The names produced are locals and inputs of the generated fragment main(). A texture
    // argument names t<stage>, which exists only if that stage samples, and a specular argument
    // needs the v_specular input declared.
    std::string v;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: v = "v_diffuse"; break;
    case D3DTA_CURRENT: v = "current"; break;
    case D3DTA_TEXTURE: v = std::string(1, 't').append(std::to_string(stage)); break;
    case D3DTA_TFACTOR: v = "u_textureFactor"; break;
    case D3DTA_SPECULAR: v = "v_specular"; break;
    case D3DTA_TEMP: v = "temp"; break;
    default: v = "current"; break;
    }
    // The order matters when both modifiers are set: alpha is replicated first and then inverted,
    // giving 1 - a in every channel.
    if (arg & D3DTA_ALPHAREPLICATE)
        v = "vec4(" + v + ".a)";
    if (arg & D3DTA_COMPLEMENT)
        v = "(vec4(1.0) - " + v + ")";
    return v;
}

// The operation on the .rgb or the .a part of its arguments.
std::string OpExpr(DWORD op, const std::string& a0, const std::string& a1, const std::string& a2,
                   int stage, bool alpha)
{
    const char* c = alpha ? ".a" : ".rgb";
    // The arguments are parenthesized so that the swizzle applies to the whole expression,
    // including a complemented one. Results may leave 0..1, since the caller clamps them.
    std::string x1 = "(" + a1 + ")" + c, x2 = "(" + a2 + ")" + c, x0 = "(" + a0 + ")" + c;
    std::string t = std::string(1, 't').append(std::to_string(stage));
    switch (op) {
    case D3DTOP_SELECTARG1: return x1;
    case D3DTOP_SELECTARG2: return x2;
    case D3DTOP_MODULATE: return x1 + " * " + x2;
    case D3DTOP_MODULATE2X: return "2.0 * " + x1 + " * " + x2;
    case D3DTOP_MODULATE4X: return "4.0 * " + x1 + " * " + x2;
    case D3DTOP_ADD: return x1 + " + " + x2;
    case D3DTOP_ADDSIGNED: return x1 + " + " + x2 + " - 0.5";
    case D3DTOP_ADDSIGNED2X: return "2.0 * (" + x1 + " + " + x2 + " - 0.5)";
    case D3DTOP_SUBTRACT: return x1 + " - " + x2;
    case D3DTOP_ADDSMOOTH: return x1 + " + " + x2 + " - " + x1 + " * " + x2;
    // In the blend operations the alpha weights argument 1: mix(x2, x1, f) gives argument 1 at f =
    // 1 and argument 2 at f = 0.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + x2 + ", " + x1 + ", v_diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + x2 + ", " + x1 + ", " + t + ".a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + x2 + ", " + x1 + ", u_textureFactor.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM: return x1 + " + " + x2 + " * (1.0 - " + t + ".a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + x2 + ", " + x1 + ", current.a)";
    case D3DTOP_PREMODULATE: return x1;
    // The next four operations mix colour with alpha of the same argument, which has meaning only
    // for rgb. Used as an alpha operation they return argument 1.
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
        return alpha ? x1 : "(" + a1 + ").rgb + (" + a1 + ").a * (" + a2 + ").rgb";
    case D3DTOP_MODULATECOLOR_ADDALPHA:
        return alpha ? x1 : "(" + a1 + ").rgb * (" + a2 + ").rgb + vec3((" + a1 + ").a)";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
        return alpha ? x1 : "(1.0 - (" + a1 + ").a) * (" + a2 + ").rgb + (" + a1 + ").rgb";
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
        return alpha ? x1
                     : "(vec3(1.0) - (" + a1 + ").rgb) * (" + a2 + ").rgb + vec3((" + a1 + ").a)";
    // Subtracting 0.5 from each side and scaling by 4 equals expanding both from 0..1 to -1..1
    // before the dot product. Two colours of (1, 0.5, 0.5) give 4 * 0.25 = 1. The scalar is the
    // same for rgb and alpha.
    case D3DTOP_DOTPRODUCT3: {
        std::string d = "4.0 * dot((" + a1 + ").rgb - vec3(0.5), (" + a2 + ").rgb - vec3(0.5))";
        return alpha ? d : "vec3(" + d + ")";
    }
    case D3DTOP_MULTIPLYADD: return x0 + " + " + x1 + " * " + x2;
    case D3DTOP_LERP: return "mix(" + x2 + ", " + x1 + ", " + x0 + ")";
    default: return alpha ? "current.a" : "current.rgb";
    }
}

// Gives the condition under which a fragment is kept. a8 is alpha rounded to a whole number from 0
// to 255, so u_alphaRef.x has to be on that scale too; this makes the equality tests exact.
const char* CompareExpr(DWORD func)
{
    switch (func) {
    case D3DCMP_NEVER: return "false";
    case D3DCMP_LESS: return "a8 < u_alphaRef.x";
    case D3DCMP_EQUAL: return "a8 == u_alphaRef.x";
    case D3DCMP_LESSEQUAL: return "a8 <= u_alphaRef.x";
    case D3DCMP_GREATER: return "a8 > u_alphaRef.x";
    case D3DCMP_NOTEQUAL: return "a8 != u_alphaRef.x";
    case D3DCMP_GREATEREQUAL: return "a8 >= u_alphaRef.x";
    default: return "true";
    }
}

} // namespace

// With a pixel shader record, its GLSL replaces the texture-stage cascade and the specular add;
// alpha test, fog and dither still follow. Without one (ps is null), the cascade is generated from
// the key.
std::string D3DFragmentShaderSource(const ProgramKey& key, const PixelShaderRecord* ps)
{
    KeyView k(key);
    std::string s = "#version 330 core\n";
    s += kPixelBlock;
    const char* interp = k.Flat() ? "flat " : "";
    Add(s, "%sin vec4 v_diffuse;\n", interp);
    if (k.NeedsSpecular())
        Add(s, "%sin vec4 v_specular;\n", interp);
    if (k.FogEnable())
        s += "in float v_fog;\n";
    for (int i = 0; i < 8; i++) {
        if (k.StageUsesCoords(i))
            Add(s, "in %s v_tex%d;\n", k.TwoCoords(i) ? "vec2" : "vec4", i);
        else if (ps)
            Add(s, "const vec4 v_tex%d = vec4(0.0);\n", i);
    }
    for (int i = 0; i < 8; i++)
        Add(s, "uniform sampler2D u_tex%d;\n", i);
    s += "out vec4 o_color;\n";
    // The record's text goes in at global scope, after the inputs, samplers and constants it may
    // use, and must define sr_pixel_shader() returning a vec4.
    if (ps) {
        s += ps->glsl;
        s += "\n";
    }
    s += "void main() {\n    vec4 color;\n";
    if (ps) {
        s += "    color = sr_pixel_shader();\n";
    } else {
        s += "    vec4 current = v_diffuse;\n    vec4 temp = vec4(0.0);\n";
        // These carry a bump stage's effect to the stage after it: the first says to offset its
        // coordinates, the second to scale its texel by lum.
        bool bumpBefore = false, lumBefore = false;
        for (int i = 0; i < 8; i++) {
            // The first disabled or unset colour operation ends the cascade, even if later stages
            // are configured.
            DWORD cop = k.ColorOp(i);
            if (cop == D3DTOP_DISABLE || cop == 0)
                break;
            DWORD aop = k.AlphaOp(i);
            if (k.StageSamples(i)) {
                std::string uv;
                if (k.PointSprite())
                    uv = "gl_PointCoord";
                else if (k.Projected(i)) {
                    // The divisor is the last transformed coordinate. With a count of 3, (2, 4, 8)
                    // is sampled at (0.25, 0.5); a count of 4 or 0 divides by w.
                    DWORD n = k.TexCountFlags(i);
                    const char* comp = n == 1 ? "x" : n == 2 ? "y" : n == 3 ? "z" : "w";
                    uv = "(v_tex" + std::to_string(i) + ".xy / v_tex" + std::to_string(i) + "." +
                         comp + ")";
                } else {
                    uv = "v_tex" + std::to_string(i);
                }
                // The offset is added after any projective divide, so it is in final texture
                // coordinates and isn't scaled by the divisor.
                if (bumpBefore)
                    uv = "(" + uv + " + bump)";
                Add(s, "    vec4 t%d = texture(u_tex%d, %s);\n", i, i, uv.c_str());
                if (lumBefore)
                    Add(s, "    t%d.rgb *= lum;\n", i);
            }
            // Cleared only after this stage has sampled, so a bump offset reaches the immediately
            // following stage and no further.
            bumpBefore = lumBefore = false;
            if (cop == D3DTOP_BUMPENVMAP || cop == D3DTOP_BUMPENVMAPLUMINANCE) {
                // A 2x2 matrix turns the texel's red and green into an offset: x and z of
                // u_bumpEnv feed the horizontal part, y and w the vertical. Red 0.5, green 0 and x
                // = 0.1 shift the lookup by 0.05 horizontally.
                Add(s,
                    "    vec2 bump = vec2(t%d.r * u_bumpEnv[%d].x + t%d.g * u_bumpEnv[%d].z,"
                    " t%d.r * u_bumpEnv[%d].y + t%d.g * u_bumpEnv[%d].w);\n",
                    i, i, i, i, i, i, i, i);
                bumpBefore = true;
                if (cop == D3DTOP_BUMPENVMAPLUMINANCE) {
                    Add(s,
                        "    float lum = clamp(t%d.b * u_bumpEnvLum[%d].x + u_bumpEnvLum[%d].y, "
                        "0.0, 1.0);\n",
                        i, i, i);
                    lumBefore = true;
                }
            }
            std::string c1 = ArgExpr(k.ColorArg1(i), i), c2 = ArgExpr(k.ColorArg2(i), i),
                        c0 = ArgExpr(k.ColorArg0(i), i);
            // A bump stage only prepares the next lookup, so the running colour passes through it
            // unchanged.
            std::string rgb = (cop == D3DTOP_BUMPENVMAP || cop == D3DTOP_BUMPENVMAPLUMINANCE)
                                  ? std::string("current.rgb")
                                  : OpExpr(cop, c0, c1, c2, i, false);
            std::string a;
            // The dot product fills all four channels, so the stage's own alpha operation is
            // ignored. Otherwise a disabled alpha operation keeps the current alpha while colour
            // goes on.
            if (cop == D3DTOP_DOTPRODUCT3)
                a = OpExpr(cop, c0, c1, c2, i, true);
            else if (aop == D3DTOP_DISABLE || aop == 0)
                a = "current.a";
            else
                a = OpExpr(aop, ArgExpr(k.AlphaArg0(i), i), ArgExpr(k.AlphaArg1(i), i),
                           ArgExpr(k.AlphaArg2(i), i), i, true);
            // Colour and alpha are written in one assignment, so both read the values from before
            // this stage. Clamping at each stage matters: a 4X modulate of 0.5 and 0.8 gives 1.6,
            // and the next stage must see 1.0.
            const char* dst = k.ResultTemp(i) ? "temp" : "current";
            Add(s, "    %s = clamp(vec4(%s, %s), 0.0, 1.0);\n", dst, rgb.c_str(), a.c_str());
        }
        // Only current leaves the cascade; a result in temp counts only if a later stage reads it.
        s += "    color = current;\n";
        if (k.SpecularEnable())
            s += "    color.rgb = min(color.rgb + v_specular.rgb, vec3(1.0));\n";
    }
    // The test uses alpha before fog and dither, neither of which changes it.
    if (k.AlphaTest()) {
        Add(s,
            "    float a8 = floor(clamp(color.a, 0.0, 1.0) * 255.0 + 0.5);\n    if (!(%s)) "
            "discard;\n",
            CompareExpr(k.AlphaFunc()));
    }
    if (k.FogEnable()) {
        // For table fog v_fog carries a depth and the factor is worked out per pixel; otherwise it
        // already is the factor. This choice must agree with what the vertex stage wrote to
        // v_fogOut.
        if (k.FogTable())
            s += "    float fog = " + FogFactor(k.FogTable(), "v_fog") + ";\n";
        else
            s += "    float fog = clamp(v_fog, 0.0, 1.0);\n";
        s += "    color.rgb = mix(u_fogColor.rgb, color.rgb, fog);\n";
    }
    // Dither comes last so that fog blending doesn't scale it. The low bits of the pixel position
    // are interleaved into a rank from 0 to 15: pixel (1, 0) has xy = 1 and rank 8, which adds 0.5
    // / 16 of a step. Green's step is 1/63 unless the target has five bits per channel.
    if (k.Dither()) {
        // 4x4 Bayer pattern: -7.5 .. 7.5 sixteenths of a step of each channel of the target.
        s += "    ivec2 q = ivec2(gl_FragCoord.xy) & 3;\n"
             "    int xy = q.x ^ q.y;\n"
             "    int bayer = ((xy & 1) << 3) | ((q.y & 1) << 2) | (xy & 2) | ((q.y >> 1) & 1);\n";
        Add(s, "    color.rgb += (float(bayer) - 7.5) / 16.0 * vec3(1.0 / 31.0, 1.0 / %s, 1.0 / 31.0);\n",
            k.Dither555() ? "31.0" : "63.0");
    }
    s += "    o_color = color;\n}\n";
    return s;
}
