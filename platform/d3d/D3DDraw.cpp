// Draw calls: the state changed since the last draw goes to GL (and nothing else), the program
// of the state combination is found or built, and the primitives are drawn.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "platform/core/Debug.h"
#include "platform/d3d/D3DImpl.h"
#include "platform/d3d/D3DProgramKey.h"

namespace {

// Unlisted values, D3DCMP_ALWAYS and zero among them, fall to GL_ALWAYS, so an unset function lets
// everything pass instead of blocking the draw. Used for both the depth and the stencil function.
GLenum GlCompare(DWORD f)
{
    switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// Translates one blend factor. The combined D3DBLEND_BOTHSRCALPHA and D3DBLEND_BOTHINVSRCALPHA set
// source and destination together, so ApplyGlState resolves them as source values before it gets
// here; an unlisted value becomes GL_ONE.
GLenum GlBlend(DWORD b)
{
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

// The names cross over between the two APIs: GL_INCR and GL_DECR saturate, so they stand for the
// SAT operations, while Direct3D's plain INCR and DECR wrap and need the _WRAP forms. Unlisted
// values keep the stencil.
GLenum GlStencilOp(DWORD op)
{
    switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

// Values outside the four listed modes, D3DTADDRESS_WRAP included, give GL_REPEAT.
GLint GlAddress(DWORD a)
{
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

// Direct3D's row-vector order: the result applies a first, then b, which is why UpdateUniforms
// multiplies world by view and then by projection. r is written while a and b are still being
// read, so it must not be the same matrix as either.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX& r)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
}

// Inverse transpose of the upper 3x3, as the rows of a 4x4 (zero when singular).
void NormalMatrix(const D3DMATRIX& m, float out[16])
{
    // The fourth row and column are ignored, because translation does not affect normals.
    float a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31, h = m._32,
          i = m._33;
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float det = a * A + b * B + c * C;
    // 64 bytes are the 16 floats of out. Clearing first zeroes the fourth row and column, and for
    // a singular matrix it leaves out[15] at zero too.
    memset(out, 0, 64);
    if (det == 0.0f)
        return;
    float inv = 1.0f / det;
    // inverse(M) = adj / det; its transpose is the cofactor matrix / det.
    float cof[9] = {A,
                    B,
                    C,
                    -(b * i - c * h),
                    a * i - c * g,
                    -(a * h - b * g),
                    b * f - c * e,
                    -(a * f - c * d),
                    a * e - b * d};
    // A uniform scale by 2 has cofactors of 4 on the diagonal and a determinant of 8, so the
    // diagonal becomes 0.5.
    for (int r = 0; r < 3; r++)
        for (int k = 0; k < 3; k++)
            out[r * 4 + k] = cof[r * 3 + k] * inv;
    out[15] = 1.0f;
}

// Vertices, or indices for indexed draws, that a number of primitives takes: two triangles need 6
// as a list but 4 as a strip or fan. An unknown type gives 0 and is turned away later by
// PrepareDraw.
UINT VertexCount(D3DPRIMITIVETYPE t, UINT prims)
{
    switch (t) {
    case D3DPT_POINTLIST: return prims;
    case D3DPT_LINELIST: return prims * 2;
    case D3DPT_LINESTRIP: return prims + 1;
    case D3DPT_TRIANGLELIST: return prims * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return prims + 2;
    default: return 0;
    }
}

// Byte size of one vertex of an FVF.
UINT FvfStride(DWORD fvf)
{
    UINT s = 0;
    // Position with its blend weights: three floats are 12 bytes, and each weight adds 4.
    // BindVertexLayout walks the same order and sizes, so the two must be changed together.
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: s = 12; break;
    case D3DFVF_XYZRHW: s = 16; break;
    case D3DFVF_XYZB1: s = 16; break;
    case D3DFVF_XYZB2: s = 20; break;
    case D3DFVF_XYZB3: s = 24; break;
    case D3DFVF_XYZB4: s = 28; break;
    case D3DFVF_XYZB5: s = 32; break;
    default: break;
    }
    if (fvf & D3DFVF_NORMAL)
        s += 12;
    if (fvf & D3DFVF_PSIZE)
        s += 4;
    if (fvf & D3DFVF_DIFFUSE)
        s += 4;
    if (fvf & D3DFVF_SPECULAR)
        s += 4;
    DWORD n = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The format of texture coordinate set i sits in two bits from bit 16 + 2 * i. Two floats are
    // coded as zero, hence the default of 8 bytes. Position, normal and one plain set make 12 + 12
    // + 8 = 32.
    for (DWORD i = 0; i < n && i < 8; i++) {
        switch ((fvf >> (i * 2 + 16)) & 3) {
        case D3DFVF_TEXTUREFORMAT1: s += 4; break;
        case D3DFVF_TEXTUREFORMAT3: s += 12; break;
        case D3DFVF_TEXTUREFORMAT4: s += 16; break;
        default: s += 8; break;
        }
    }
    return s;
}

} // namespace

// The 0 for an unknown type has the same value as GL_POINTS, so it can't serve as an error mark;
// the draw methods rely on PrepareDraw having refused such types first.
GLenum D3DDevice::PrimitiveMode(D3DPRIMITIVETYPE t) const
{
    switch (t) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return 0;
    }
}

// For indexed draws verts is the caller's vertex range, not the number of indices.
void D3DDevice::CountDraw(UINT prims, UINT verts)
{
    m_stats.drawCalls++;
    m_stats.primitives += prims;
    m_stats.vertices += verts;
}

// Describes the vertices of the coming draw for ScanVertices, so it must run before PrepareDraw.
// Null data means the vertices lie in the current stream. The indices are cleared here, so an
// indexed draw has to call SetDrawIndices afterwards.
void D3DDevice::SetDrawVertices(const void* data, size_t first, size_t count, UINT stride)
{
    m_drawVertices.data = (const BYTE*)data;
    m_drawVertices.first = first;
    m_drawVertices.count = count;
    m_drawVertices.stride = stride;
    m_drawVertices.indices = nullptr;
}

// base is added to each index when IndexedRange works out the vertices. A null buf marks indices
// in user memory, whose span is not cached.
void D3DDevice::SetDrawIndices(const void* indices, D3DBuffer* buf, size_t count, UINT size,
                               size_t base)
{
    m_drawVertices.indices = (const BYTE*)indices;
    m_drawVertices.indexBuffer = buf;
    m_drawVertices.indexCount = count;
    m_drawVertices.indexSize = size;
    m_drawVertices.base = base;
}

// The range of vertices the indices of the coming draw name. User memory is read only within
// the caller's range: false when an index lies outside it.
bool D3DDevice::IndexedRange(size_t& first, size_t& count)
{
    const auto& v = m_drawVertices;
    D3DBuffer::IndexSpan span;
    D3DBuffer* buf = v.indexBuffer;
    // The cached span belongs to one stretch of the index buffer, so the pointer is turned back
    // into an offset from the buffer's memory to compare it.
    size_t offset = buf ? (size_t)(v.indices - buf->m_mem.data()) : 0;
    // Repeating the same indexed draw from an unchanged buffer reuses the lowest and highest
    // index. A new version, offset, count or index size forces another walk over the indices.
    if (buf && buf->m_indexSpan.version == buf->m_version && buf->m_indexSpan.offset == offset &&
        buf->m_indexSpan.count == v.indexCount && buf->m_indexSpan.size == v.indexSize) {
        span = buf->m_indexSpan;
    } else {
        // The limits start reversed, so the first index sets both.
        UINT lo = ~0u, hi = 0;
        for (size_t i = 0; i < v.indexCount; i++) {
            UINT index;
            if (v.indexSize == 4) {
                uint32_t x;
                // memcpy because the caller's index pointer need not be aligned to the index size.
                memcpy(&x, v.indices + i * 4, 4);
                index = x;
            } else {
                uint16_t x;
                memcpy(&x, v.indices + i * 2, 2);
                index = x;
            }
            lo = std::min(lo, index);
            hi = std::max(hi, index);
        }
        span = {buf ? buf->m_version : 0, offset, v.indexCount, v.indexSize, lo, hi};
        if (buf)
            buf->m_indexSpan = span;
    }
    if (!v.indexCount)
        return false;
    // On entry first and count are the caller's range, on success the range really named. With a
    // base of 100 and indices from 4 to 9 they become 104 and 6.
    size_t lo = v.base + span.lo, hi = v.base + span.hi;
    // Indices from a buffer are not held to the caller's range here; ScanVertices checks their
    // range against the stream's size instead.
    if (!buf && (lo < first || hi >= first + count))
        return false;
    first = lo;
    count = hi - lo + 1;
    return true;
}

// VertexDiffuseOne: the vertices have no diffuse colour (white) or all have alpha 255;
// VertexSpecularOne: they have a specular colour, all with alpha 255. Pre-transformed
// vertices also give the range of their w (1 / rhw, as the vertex stage takes it).
D3DDevice::VertexScan D3DDevice::ScanVertices()
{
    DWORD fvf = m_fvf;
    bool diffuse = fvf & D3DFVF_DIFFUSE, specular = fvf & D3DFVF_SPECULAR;
    bool rhw = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    // Nothing to read: without a diffuse colour the vertices count as white, and the w range
    // matters only for pre-transformed ones.
    if (!diffuse && !specular && !rhw)
        return {VertexDiffuseOne, 0.0f, 0.0f};
    UINT stride = m_drawVertices.stride;
    size_t first = m_drawVertices.first, count = m_drawVertices.count;
    // For indexed draws the range shrinks to the vertices the indices name, so that unused
    // vertices with another alpha do not spoil the result.
    if (m_drawVertices.indices && !IndexedRange(first, count))
        return {};
    const BYTE* data = m_drawVertices.data;
    D3DBuffer* buf = nullptr;
    if (!data) {
        if (!m_stream)
            return {};
        buf = &m_stream->m_buf;
        const D3DBuffer::AlphaScan& a = buf->m_alphaScan;
        // The scan of a stream is kept with its buffer. It holds while the buffer's version, the
        // FVF, the stride and the range are unchanged, so drawing static geometry again costs no
        // new walk.
        if (a.version == buf->m_version && a.fvf == fvf && a.stride == stride && a.first == first &&
            a.count == count)
            return a.result;
        // The range may come from the indices, so it is checked against the stream's memory before
        // anything is read.
        if ((first + count) * stride > buf->m_mem.size())
            return {};
        data = buf->m_mem.data();
    }
    // Position, normal and point size come before the colours, so their stride is the offset of
    // the first colour. For D3DFVF_XYZ with a diffuse colour this is 12, and the alpha is byte 15
    // of the vertex.
    UINT colour = D3DFvfStride(fvf & (D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE));
    // A stride too small for the colours that the FVF names would let the loop read past the last
    // vertex.
    if (colour + (diffuse ? 4 : 0) + (specular ? 4 : 0) > stride || !count)
        return {};
    // Colours are stored as A8R8G8B8: the alpha is the fourth byte.
    const BYTE* p = data + first * stride;
    // The alphas are combined with AND: the result stays 0xFF only if every one of them is 0xFF,
    // and a single 0x80 leaves 0x80.
    BYTE d = 0xFF, sp = 0xFF;
    float wMin = 3.0e38f, wMax = -3.0e38f;
    for (size_t i = 0; i < count; i++, p += stride) {
        if (diffuse)
            d &= p[colour + 3];
        if (specular)
            sp &= p[colour + (diffuse ? 4 : 0) + 3];
        if (rhw) {
            float r;
            memcpy(&r, p + 12, 4);
            // A zero rhw has no reciprocal; w is then taken as 1.
            float w = r != 0.0f ? 1.0f / r : 1.0f;
            wMin = std::min(wMin, w);
            wMax = std::max(wMax, w);
        }
    }
    // Without a diffuse colour d is still 0xFF and the white default holds. A missing specular
    // colour must not count as one, so that bit also asks for the colour to be present.
    VertexScan result = {(uint8_t)((d == 0xFF ? VertexDiffuseOne : 0) |
                                   (specular && sp == 0xFF ? VertexSpecularOne : 0)),
                         rhw ? wMin : 0.0f, rhw ? wMax : 0.0f};
    if (buf)
        buf->m_alphaScan = {buf->m_version, fvf, stride, first, count, result};
    return result;
}

// Whether every fragment of the coming draw leaves the texture stages with alpha 1: the
// stages' alpha operations followed from the diffuse alpha, the textures and the factor.
bool D3DDevice::FragmentAlphaOne(uint8_t vertexAlpha)
{
    // The alpha a pixel shader writes is not followed here, so the answer is the cautious one and
    // blending stays on.
    if (m_pixelShader)
        return false;
    DWORD fvf = m_fvf;
    bool rhw = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    bool hasDiffuse = fvf & D3DFVF_DIFFUSE, hasSpecular = fvf & D3DFVF_SPECULAR;
    bool specular = hasSpecular && (vertexAlpha & VertexSpecularOne);
    bool diffuse;
    // Lit vertices take their diffuse alpha from the source chosen for the material's diffuse
    // colour. With D3DRS_COLORVERTEX off, or a source whose colour the vertex lacks, the
    // material's own alpha decides.
    if (m_rs[D3DRS_LIGHTING] && !rhw) {
        DWORD src = m_rs[D3DRS_COLORVERTEX] ? m_rs[D3DRS_DIFFUSEMATERIALSOURCE] & 3 : 0;
        if (src == D3DMCS_COLOR1 && hasDiffuse)
            diffuse = vertexAlpha & VertexDiffuseOne;
        else if (src == D3DMCS_COLOR2 && hasSpecular)
            diffuse = specular;
        else
            diffuse = m_material.Diffuse.a >= 1.0f;
    } else {
        diffuse = vertexAlpha & VertexDiffuseOne;
    }
    // Before the first stage the current value is the diffuse colour. The temporary register
    // counts as not one until a stage writes it.
    bool current = diffuse, temp = false;
    for (int s = 0; s < 8; s++) {
        const DWORD* t = m_tss[s];
        DWORD cop = t[D3DTSS_COLOROP], aop = t[D3DTSS_ALPHAOP] & 31;
        // The chain ends under the same condition as in BuildProgramKey; the two must agree, or
        // this would follow stages the program does not run.
        if (cop == D3DTOP_DISABLE || cop > D3DTOP_LERP)
            break;
        // Whether one alpha argument is known to be 1. False means unknown rather than different
        // from 1, so a wrong false costs a needless blend while a wrong true would change the
        // picture.
        auto one = [&](DWORD arg) {
            // The complement of 1 is 0.
            if (arg & D3DTA_COMPLEMENT)
                return false;
            switch (arg & D3DTA_SELECTMASK) {
            case D3DTA_DIFFUSE: return diffuse;
            case D3DTA_TEXTURE: {
                D3DTexture* tex = m_textures[s];
                if (!tex || !tex->m_gl)
                    return true; // the white texture
                // With border addressing, samples can take the border colour, so its alpha must be
                // 255 as well as the texture's.
                bool border = t[D3DTSS_ADDRESSU] == D3DTADDRESS_BORDER ||
                              t[D3DTSS_ADDRESSV] == D3DTADDRESS_BORDER;
                return (!border || (t[D3DTSS_BORDERCOLOR] >> 24) == 0xFF) && tex->AlphaOne();
            }
            case D3DTA_TFACTOR: return (m_rs[D3DRS_TEXTUREFACTOR] >> 24) == 0xFF;
            case D3DTA_SPECULAR: return specular;
            case D3DTA_TEMP: return temp;
            default: return current;
            }
        };
        bool a;
        // The dot product replaces the alpha too, with a value that depends on the colours.
        if (cop == D3DTOP_DOTPRODUCT3)
            a = false;
        else if (aop == D3DTOP_DISABLE || aop == 0)
            a = current;
        else if (aop == D3DTOP_SELECTARG1)
            a = one(t[D3DTSS_ALPHAARG1] & 63);
        else if (aop == D3DTOP_SELECTARG2)
            a = one(t[D3DTSS_ALPHAARG2] & 63);
        else if (aop == D3DTOP_MODULATE || aop == D3DTOP_MODULATE2X || aop == D3DTOP_MODULATE4X)
            a = one(t[D3DTSS_ALPHAARG1] & 63) && one(t[D3DTSS_ALPHAARG2] & 63);
        else if (aop == D3DTOP_ADD)
            a = one(t[D3DTSS_ALPHAARG1] & 63) || one(t[D3DTSS_ALPHAARG2] & 63);
        else
            a = false;
        if ((t[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP)
            temp = a;
        else
            current = a;
    }
    return current;
}

// The facts (FactAlphaOne, FactNoFog) of the coming draw, looked for only where they would
// spare work: blending that only scales by source alpha, fog from the specular alpha.
uint8_t D3DDevice::DrawFacts()
{
    DWORD fvf = m_fvf;
    bool rhw = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    DWORD src = m_rs[D3DRS_SRCBLEND], dst = m_rs[D3DRS_DESTBLEND];
    // With a source alpha of 1, these factor pairs reduce to source * 1 + destination * 0, which
    // is the same as no blending. Other factors or equations still need the destination, so the
    // fact would not help them.
    bool blend = m_rs[D3DRS_ALPHABLENDENABLE] &&
                 (m_rs[D3DRS_BLENDOP] == D3DBLENDOP_ADD || m_rs[D3DRS_BLENDOP] == 0) &&
                 (src == D3DBLEND_BOTHSRCALPHA ||
                  ((src == D3DBLEND_SRCALPHA || src == D3DBLEND_ONE) &&
                   (dst == D3DBLEND_INVSRCALPHA || dst == D3DBLEND_ZERO)));
    // With neither table nor vertex fog in effect the specular alpha is the fog factor.
    // Pre-transformed vertices use it whatever the vertex mode says, as they skip the vertex fog
    // calculation.
    bool fog = m_rs[D3DRS_FOGENABLE] && !m_rs[D3DRS_FOGTABLEMODE] &&
               (rhw || !m_rs[D3DRS_FOGVERTEXMODE]);
    // Linear table fog of pre-transformed vertices by their w.
    bool tableFog = m_rs[D3DRS_FOGENABLE] && m_rs[D3DRS_FOGTABLEMODE] == D3DFOG_LINEAR && rhw;
    // The scan may walk every vertex of the draw, so it is skipped when no fact could be of use.
    if (!blend && !fog && !tableFog)
        return 0;
    VertexScan scan = ScanVertices();
    uint8_t facts = 0;
    if (blend && FragmentAlphaOne(scan.alpha))
        facts |= FactAlphaOne;
    // Without a specular colour the factor is 1 as well.
    if (fog && (!(fvf & D3DFVF_SPECULAR) || (scan.alpha & VertexSpecularOne)))
        facts |= FactNoFog;
    if (tableFog && scan.wMin <= scan.wMax) {
        // The factor is linear in w, and w across a primitive stays within its vertices' range
        // (a margin covers the rounding of the interpolation): 1 at both ends is 1 everywhere.
        float end = m_uniforms.fogParams[1], scale = m_uniforms.fogParams[3];
        float margin = 1e-4f * std::max(std::fabs(scan.wMin), std::fabs(scan.wMax)) + 1e-6f;
        // Both ends are tested because the sign of the scale decides which of them has the smaller
        // factor.
        if ((end - (scan.wMin - margin)) * scale >= 1.0f &&
            (end - (scan.wMax + margin)) * scale >= 1.0f)
            facts |= FactNoFog;
    }
    return facts;
}

// Packs the state that shapes the shader source into the key. State without effect is left out, so
// that draws differing only in it share one program. It reads m_drawFacts, m_drawingPoints and
// m_activeLightTypes, which PrepareDraw and UpdateUniforms must have brought up to date.
void D3DDevice::BuildProgramKey(ProgramKey& key)
{
    // Words not filled in below, such as the light word of unlit draws, have to be equal between
    // keys, so the key starts from its default.
    key = ProgramKey();
    DWORD fvf = m_fvf;
    key.w[0] = fvf;
    bool rhw = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    uint32_t f = 0;
    bool lighting = m_rs[D3DRS_LIGHTING] && !rhw;
    if (lighting)
        f |= pk::Lighting;
    if (m_rs[D3DRS_SPECULARENABLE])
        f |= pk::SpecularEnable;
    if (lighting && m_rs[D3DRS_LOCALVIEWER])
        f |= pk::LocalViewer;
    if (m_rs[D3DRS_NORMALIZENORMALS])
        f |= pk::NormalizeNormals;
    // When the scan proved the fog factor to be 1, the draw uses the program without fog.
    if (m_rs[D3DRS_FOGENABLE] && !(m_drawFacts & FactNoFog)) {
        f |= pk::FogEnable;
        f |= (m_rs[D3DRS_FOGTABLEMODE] & 3) << pk::FogTableShift;
        // A fourth column of 0, 0, 0, 1 makes w equal to 1 for every vertex, as in an orthographic
        // projection, so w carries no distance and the fog has to go by z.
        if (m_rs[D3DRS_FOGTABLEMODE] && !rhw && m_proj._14 == 0.0f && m_proj._24 == 0.0f &&
            m_proj._34 == 0.0f && m_proj._44 == 1.0f)
            f |= pk::ZFog;
        if (!m_rs[D3DRS_FOGTABLEMODE]) {
            f |= (m_rs[D3DRS_FOGVERTEXMODE] & 3) << pk::FogVertexShift;
            if (m_rs[D3DRS_RANGEFOGENABLE])
                f |= pk::RangeFog;
        }
    }
    // A test that lets everything through is left out, which avoids a second program with the same
    // result.
    if (m_rs[D3DRS_ALPHATESTENABLE] && m_rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS)
        f |= pk::AlphaTest | ((m_rs[D3DRS_ALPHAFUNC] & 15) << pk::AlphaFuncShift);
    if (m_rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT)
        f |= pk::Flat;
    if (m_drawingPoints && m_rs[D3DRS_POINTSPRITEENABLE])
        f |= pk::PointSprite;
    if (m_drawingPoints) {
        f |= pk::Points;
        if (m_rs[D3DRS_POINTSCALEENABLE])
            f |= pk::PointScale;
    }
    // Dithering depends on the target's format: five or six bits for green need different steps.
    // Other formats get none.
    if (m_rs[D3DRS_DITHERENABLE] && m_renderTarget) {
        D3DFORMAT target = m_renderTarget->m_format;
        if (target == D3DFMT_R5G6B5)
            f |= pk::Dither;
        else if (target == D3DFMT_X1R5G5B5 || target == D3DFMT_A1R5G5B5)
            f |= pk::Dither | pk::Dither555;
    }
    key.w[1] = f;
    if (lighting) {
        uint32_t w2 = 0;
        if (m_rs[D3DRS_COLORVERTEX]) {
            w2 |= (m_rs[D3DRS_DIFFUSEMATERIALSOURCE] & 3) |
                  ((m_rs[D3DRS_SPECULARMATERIALSOURCE] & 3) << 2) |
                  ((m_rs[D3DRS_AMBIENTMATERIALSOURCE] & 3) << 4) |
                  ((m_rs[D3DRS_EMISSIVEMATERIALSOURCE] & 3) << 6);
        }
        // Two bits per light from bit 8 on, zero for an empty slot. A directional light (3) in
        // slot 0 and a point light (1) in slot 1 give 0x300 + 0x400 = 0x700.
        for (int i = 0; i < 8; i++)
            w2 |= (m_activeLightTypes[i] & 3) << (8 + 2 * i);
        key.w[2] = w2;
    }
    key.w[3] = m_pixelShader;
    // A pixel shader takes the place of the stage operations, so their words stay zero and shader
    // draws do not multiply by unused stage state.
    bool ended = m_pixelShader != 0;
    for (int s = 0; s < 8; s++) {
        const DWORD* t = m_tss[s];
        uint32_t a = 0, b = 0;
        if (!ended && t[D3DTSS_COLOROP] != D3DTOP_DISABLE && t[D3DTSS_COLOROP] <= D3DTOP_LERP) {
            // Five bits for each operation, six for each argument, then bit 28 for a result sent
            // to the temporary register. D3DTOP_MODULATE (4) for colour with D3DTOP_SELECTARG1 (2)
            // for alpha starts the word with 4 + (2 << 5) = 68.
            a = (t[D3DTSS_COLOROP] & 31) | ((t[D3DTSS_ALPHAOP] & 31) << 5) |
                ((t[D3DTSS_COLORARG1] & 63) << 10) | ((t[D3DTSS_COLORARG2] & 63) << 16) |
                ((t[D3DTSS_ALPHAARG1] & 63) << 22) |
                ((t[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP ? 1u << 28 : 0u);
            b = (t[D3DTSS_ALPHAARG2] & 63) | ((t[D3DTSS_COLORARG0] & 63) << 6) |
                ((t[D3DTSS_ALPHAARG0] & 63) << 12);
        } else {
            // The first disabled stage ends the chain; later stages are ignored even if they hold
            // an operation.
            ended = true;
        }
        // The coordinate set, its generation mode and the texture transform also matter to a pixel
        // shader, so they are kept for its stages though the operations are not.
        if (a || m_pixelShader) {
            DWORD tci = t[D3DTSS_TEXCOORDINDEX];
            DWORD ttff = t[D3DTSS_TEXTURETRANSFORMFLAGS];
            // D3DTSS_TEXCOORDINDEX holds the set in its low bits and the generation mode in the
            // high half: 0x00020001 is set 1 with mode 2, stored as 1 << 18 and 2 << 21.
            b |= ((tci & 7) << 18) | (((tci >> 16) & 3) << 21) | ((ttff & 7) << 23) |
                 ((ttff & D3DTTFF_PROJECTED) ? 1u << 26 : 0u);
        }
        key.w[pk::StageWord + 2 * s] = a;
        key.w[pk::StageWord + 2 * s + 1] = b;
    }
}

// Finds the program of a key or builds it. A failed build is stored as well, with program 0:
// PrepareDraw then refuses the draw, and the same shaders are not compiled again for each one.
GLProgram* D3DDevice::ProgramFor(const ProgramKey& key)
{
    auto it = m_programs.find(key);
    if (it != m_programs.end())
        return it->second.get();
    const PixelShaderRecord* ps = nullptr;
    if (key.w[3]) {
        auto p = m_pixelShaders.find(key.w[3]);
        if (p != m_pixelShaders.end())
            ps = &p->second;
    }
    auto rec = std::make_unique<GLProgram>();
    std::string vs = D3DVertexShaderSource(key), fs = D3DFragmentShaderSource(key, ps);
    // Static, so the environment is read once per process.
    static const bool dump = getenv("SR_D3D_DUMP_SHADERS") != nullptr;
    if (dump) {
        std::string msg = "Direct3D: program\n" + vs + fs;
        OutputDebugString(msg.c_str());
    }
    auto compile = [](GLenum type, const std::string& src) {
        GLuint sh = glCreateShader(type);
        const char* p = src.c_str();
        glShaderSource(sh, 1, &p, nullptr);
        glCompileShader(sh);
        GLint ok = 0;
        glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[4096] = "";
            glGetShaderInfoLog(sh, sizeof log, nullptr, log);
            std::string msg =
                "Direct3D: generated shader does not compile:\n" + std::string(log) + "\n" + src;
            OutputDebugString(msg.c_str());
        }
        // The shader is returned even when it failed to compile; the link then fails and takes the
        // error path.
        return sh;
    };
    GLuint v = compile(GL_VERTEX_SHADER, vs), fr = compile(GL_FRAGMENT_SHADER, fs);
    GLuint prog = glCreateProgram();
    glAttachShader(prog, v);
    glAttachShader(prog, fr);
    glLinkProgram(prog);
    // Deleting an attached shader just marks it. GL frees it together with the program.
    glDeleteShader(v);
    glDeleteShader(fr);
    GLint ok = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[4096] = "";
        glGetProgramInfoLog(prog, sizeof log, nullptr, log);
        std::string msg = std::string("Direct3D: generated program does not link: ") + log;
        OutputDebugString(msg.c_str());
        glDeleteProgram(prog);
        prog = 0;
    } else {
        // The position of a name is its binding point, and the same number selects the block's
        // buffer in UpdateUniforms. A block that the linked program does not use has no index and
        // is skipped.
        const char* blocks[3] = {"SrDraw", "SrVertex", "SrPixel"};
        for (GLuint b = 0; b < 3; b++) {
            GLuint index = glGetUniformBlockIndex(prog, blocks[b]);
            if (index != GL_INVALID_INDEX)
                glUniformBlockBinding(prog, index, b);
        }
        // Sampler uniforms can be set only on the program in use. m_gl.program records the switch
        // below, so that PrepareDraw does not bind the program a second time.
        glUseProgram(prog);
        rec->drawLoc = glGetUniformLocation(prog, "u_draw");
        for (int i = 0; i < 8; i++) {
            char name[16];
            snprintf(name, sizeof name, "u_tex%d", i);
            // Sampler i reads texture unit i, the unit on which ApplyTextures binds stage i.
            // Samplers the shader does not use report -1.
            GLint loc = glGetUniformLocation(prog, name);
            if (loc >= 0)
                glUniform1i(loc, i);
        }
        m_gl.program = prog;
    }
    m_stats.programsBuilt++;
    rec->program = prog;
    // The map owns the record through a unique_ptr, so this pointer stays valid when other
    // programs are added.
    GLProgram* r = rec.get();
    m_programs.emplace(key, std::move(rec));
    return r;
}

// Turns changed transforms, lights and viewport into shader constants and uploads the changed
// ranges. It leaves the dirty bits set, because ApplyGlState still needs DirtyViewport;
// PrepareDraw clears them at the end. It may add DirtyProgram, so it has to run before the key is
// built.
void D3DDevice::UpdateUniforms()
{
    if (m_dirty & DirtyTransform) {
        D3DMATRIX wv, wvp;
        Multiply(m_world, m_view, wv);
        Multiply(wv, m_proj, wvp);
        memcpy(m_uniforms.worldView, &wv, 64);
        memcpy(m_uniforms.worldViewProj, &wvp, 64);
        NormalMatrix(wv, m_uniforms.normalMatrix);
        // The three matrices are marked as one run of 192 bytes, which requires worldView,
        // worldViewProj and normalMatrix to stay next to each other in m_uniforms.
        MarkUniforms(m_uniforms.worldView, 3 * 64);
    }
    if (m_dirty & DirtyLights) {
        // The first eight enabled lights, in view space.
        int n = 0;
        uint32_t types[8] = {};
        for (auto& kv : m_lights) {
            // Lights beyond eight are ignored, and disabled ones take no slot.
            if (!kv.second.enabled || n == 8)
                continue;
            const D3DLIGHT8& l = kv.second.data;
            const D3DMATRIX& v = m_view;
            float p[3] = {l.Position.x, l.Position.y, l.Position.z};
            float d[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
            float* pos = m_uniforms.lightPosition[n];
            float* dir = m_uniforms.lightDirection[n];
            // A position takes the translation of the view matrix, a direction only its rotation
            // and scale.
            for (int c = 0; c < 3; c++) {
                pos[c] = p[0] * v.m[0][c] + p[1] * v.m[1][c] + p[2] * v.m[2][c] + v.m[3][c];
                dir[c] = d[0] * v.m[0][c] + d[1] * v.m[1][c] + d[2] * v.m[2][c];
            }
            float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
            // A zero direction is left as it is instead of being divided by zero.
            if (len > 0.0f)
                for (int c = 0; c < 3; c++)
                    dir[c] /= len;
            // A range of zero or less becomes 3.0e38, in effect no limit.
            pos[3] = l.Range > 0.0f ? l.Range : 3.0e38f;
            dir[3] = l.Falloff;
            memcpy(m_uniforms.lightDiffuse[n], &l.Diffuse, 16);
            memcpy(m_uniforms.lightSpecular[n], &l.Specular, 16);
            memcpy(m_uniforms.lightAmbient[n], &l.Ambient, 16);
            m_uniforms.lightAttenuation[n][0] = l.Attenuation0;
            m_uniforms.lightAttenuation[n][1] = l.Attenuation1;
            m_uniforms.lightAttenuation[n][2] = l.Attenuation2;
            // Theta and Phi are full cone angles, while the angle to the axis is half of that: a
            // Theta of 60 degrees is stored as cos 30, about 0.866.
            m_uniforms.lightSpot[n][0] = std::cos(l.Theta * 0.5f);
            m_uniforms.lightSpot[n][1] = std::cos(l.Phi * 0.5f);
            types[n] = l.Type;
            n++;
        }
        // The light types are part of the program key, so a change of type or of their number
        // needs the key built again; moving or recolouring a light does not.
        if (memcmp(types, m_activeLightTypes, sizeof types) != 0) {
            memcpy(m_activeLightTypes, types, sizeof types);
            m_dirty |= DirtyProgram;
        }
        // Seven arrays of eight four-float vectors, from lightDiffuse on, are marked as one run;
        // they must stay together in m_uniforms.
        MarkUniforms(m_uniforms.lightDiffuse, sizeof(float) * 4 * 8 * 7);
    }
    if (m_dirty & DirtyViewport) {
        const D3DVIEWPORT8& vp = m_viewport;
        float w = (float)vp.Width, h = (float)vp.Height;
        // Scale and offset from pixels to clip space, with the half pixel between Direct3D's pixel
        // centres and GL's. For X = 0 and a width of 640, x = -0.5 maps to -1 and x = 639.5 to 1.
        m_uniforms.rhwScale[0] = 2.0f / w;
        m_uniforms.rhwScale[1] = 2.0f / h;
        m_uniforms.rhwScale[2] = (0.5f - (float)vp.X) * 2.0f / w - 1.0f;
        m_uniforms.rhwScale[3] = (0.5f - (float)vp.Y) * 2.0f / h - 1.0f;
        float range = vp.MaxZ - vp.MinZ;
        // Maps MinZ to -1 and MaxZ to 1, which glDepthRange then turns back into the original
        // depth. An empty range would divide by zero, so scale and offset become 0 and the depth
        // range alone decides.
        m_uniforms.rhwDepth[0] = range > 0.0f ? 2.0f / range : 0.0f;
        m_uniforms.rhwDepth[1] = range > 0.0f ? -2.0f * vp.MinZ / range - 1.0f : 0.0f;
        m_uniforms.rhwDepth[2] = 1.0f / w;
        m_uniforms.rhwDepth[3] = 1.0f / h;
        m_uniforms.pointParams[3] = h;
        MarkUniforms(m_uniforms.rhwScale, 32);
        MarkUniforms(m_uniforms.pointParams, 16);
    }
    if (m_uniformsDirty) {
        // Block 0 has no buffer upload here. Raising the version makes PrepareDraw send its
        // vectors to a program when that program is next used.
        if (m_uniformHi[0] > m_uniformLo[0]) {
            m_drawVersion++;
            m_uniformLo[0] = SIZE_MAX;
            m_uniformHi[0] = 0;
        }
        for (int b = 1; b < 3; b++) {
            if (m_uniformHi[b] <= m_uniformLo[b])
                continue;
            // The start is rounded down to a whole 16-byte vector, so a change at offset 100
            // uploads from 96. The offsets count from the start of m_uniforms, hence the
            // subtraction of the block's own start.
            size_t lo = m_uniformLo[b] & ~(size_t)15, hi = m_uniformHi[b];
            glBindBuffer(GL_UNIFORM_BUFFER, m_ubo[b]);
            glBufferSubData(GL_UNIFORM_BUFFER, (GLintptr)(lo - kFFBlockStart[b]),
                            (GLsizeiptr)(hi - lo), (const BYTE*)&m_uniforms + lo);
            CountUpload(hi - lo);
            // An empty range is one whose low end is above its high end; the next mark then sets
            // both.
            m_uniformLo[b] = SIZE_MAX;
            m_uniformHi[b] = 0;
        }
        m_uniformsDirty = false;
    }
}

// y is passed without a flip, since the window's y runs down the target here. The last values sent
// are kept in m_gl, and equal ones are not sent again.
void D3DDevice::ApplyViewport()
{
    const D3DVIEWPORT8& vp = m_viewport;
    GLint v[4] = {(GLint)vp.X, (GLint)vp.Y, (GLint)vp.Width, (GLint)vp.Height};
    if (memcmp(v, m_gl.viewport, sizeof v) != 0) {
        glViewport(v[0], v[1], v[2], v[3]);
        memcpy(m_gl.viewport, v, sizeof v);
        CountGl();
    }
    if (m_gl.depthRange[0] != vp.MinZ || m_gl.depthRange[1] != vp.MaxZ) {
        glDepthRange(vp.MinZ, vp.MaxZ);
        m_gl.depthRange[0] = vp.MinZ;
        m_gl.depthRange[1] = vp.MaxZ;
        CountGl();
    }
}

// Looks at the groups of state marked dirty and, within them, sends GL just the values that differ
// from the copy in m_gl. Code that changes this GL state elsewhere must keep that copy right, or a
// needed call is skipped.
void D3DDevice::ApplyGlState()
{
    if (m_dirty & DirtyBlend) {
        // Blending is also switched off when the draw's alpha is known to be 1. PrepareDraw marks
        // DirtyBlend when that fact changes, so the next translucent draw switches it on again.
        int enable = m_rs[D3DRS_ALPHABLENDENABLE] && !(m_drawFacts & FactAlphaOne) ? 1 : 0;
        if (enable != m_gl.blendEnable) {
            enable ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
            m_gl.blendEnable = enable;
            CountGl();
        }
        // Factors and equation have no effect while blending is off, so they are left until it is
        // enabled.
        if (enable) {
            DWORD s = m_rs[D3DRS_SRCBLEND], d = m_rs[D3DRS_DESTBLEND];
            GLenum gs, gd;
            if (s == D3DBLEND_BOTHSRCALPHA) {
                gs = GL_SRC_ALPHA;
                gd = GL_ONE_MINUS_SRC_ALPHA;
            } else if (s == D3DBLEND_BOTHINVSRCALPHA) {
                gs = GL_ONE_MINUS_SRC_ALPHA;
                gd = GL_SRC_ALPHA;
            } else {
                gs = GlBlend(s);
                gd = GlBlend(d);
            }
            if (m_renderTarget && m_renderTarget->m_format == D3DFMT_X8R8G8B8) {
                // The target's alpha is one, whatever its storage holds.
                auto noDestAlpha = [](GLenum f) {
                    // With a destination alpha of 1, the factor 1 - alpha is 0, and so is the
                    // saturate factor, the smaller of the source alpha and 1 - destination alpha.
                    return f == GL_DST_ALPHA             ? (GLenum)GL_ONE
                           : f == GL_ONE_MINUS_DST_ALPHA ? (GLenum)GL_ZERO
                           : f == GL_SRC_ALPHA_SATURATE  ? (GLenum)GL_ZERO
                                                         : f;
                };
                gs = noDestAlpha(gs);
                gd = noDestAlpha(gd);
            }
            if (gs != m_gl.blendSrc || gd != m_gl.blendDst) {
                glBlendFunc(gs, gd);
                m_gl.blendSrc = gs;
                m_gl.blendDst = gd;
                CountGl();
            }
            GLenum eq;
            switch (m_rs[D3DRS_BLENDOP]) {
            case D3DBLENDOP_SUBTRACT: eq = GL_FUNC_SUBTRACT; break;
            case D3DBLENDOP_REVSUBTRACT: eq = GL_FUNC_REVERSE_SUBTRACT; break;
            case D3DBLENDOP_MIN: eq = GL_MIN; break;
            case D3DBLENDOP_MAX: eq = GL_MAX; break;
            default: eq = GL_FUNC_ADD; break;
            }
            if (eq != m_gl.blendEq) {
                glBlendEquation(eq);
                m_gl.blendEq = eq;
                CountGl();
            }
        }
        int mask = (int)(m_rs[D3DRS_COLORWRITEENABLE] & 0xF);
        if (mask != m_gl.colorMask) {
            // Bits 0 to 3 are red, green, blue and alpha: a mask of 7 writes the colour and keeps
            // the alpha.
            glColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
            m_gl.colorMask = mask;
            CountGl();
        }
    }
    if (m_dirty & DirtyDepth) {
        // Without a depth surface the test is off, whatever D3DRS_ZENABLE says.
        int test = m_rs[D3DRS_ZENABLE] && m_depthStencil ? 1 : 0;
        if (test != m_gl.depthTest) {
            test ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
            m_gl.depthTest = test;
            CountGl();
        }
        int mask = m_rs[D3DRS_ZWRITEENABLE] ? 1 : 0;
        if (mask != m_gl.depthMask) {
            glDepthMask(mask ? GL_TRUE : GL_FALSE);
            m_gl.depthMask = mask;
            CountGl();
        }
        GLenum func = GlCompare(m_rs[D3DRS_ZFUNC]);
        if (func != m_gl.depthFunc) {
            glDepthFunc(func);
            m_gl.depthFunc = func;
            CountGl();
        }
    }
    if (m_dirty & DirtyRaster) {
        // Window y runs down the target as in Direct3D, so Direct3D's clockwise is GL's
        // counter-clockwise: CCW culling removes GL's back faces.
        DWORD cull = m_rs[D3DRS_CULLMODE];
        int enable = cull == D3DCULL_CW || cull == D3DCULL_CCW ? 1 : 0;
        if (enable != m_gl.cullEnable) {
            enable ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
            m_gl.cullEnable = enable;
            CountGl();
        }
        if (enable) {
            GLenum face = cull == D3DCULL_CCW ? GL_BACK : GL_FRONT;
            if (face != m_gl.cullFace) {
                glCullFace(face);
                m_gl.cullFace = face;
                CountGl();
            }
        }
        GLenum mode = m_rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                      : m_rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                  : GL_FILL;
        if (mode != m_gl.polygonMode) {
            glPolygonMode(GL_FRONT_AND_BACK, mode);
            m_gl.polygonMode = mode;
            CountGl();
        }
        float bias = (float)(m_rs[D3DRS_ZBIAS] & 0xFFFF);
        if (bias != m_gl.polygonOffset) {
            // A higher bias brings the surface nearer, hence the negative units: a bias of 3 gives
            // -6. The offset is enabled for fill, line and point alike, because each polygon mode
            // has its own switch.
            if (bias > 0.0f) {
                glEnable(GL_POLYGON_OFFSET_FILL);
                glEnable(GL_POLYGON_OFFSET_LINE);
                glEnable(GL_POLYGON_OFFSET_POINT);
                glPolygonOffset(0.0f, -bias * 2.0f);
            } else {
                glDisable(GL_POLYGON_OFFSET_FILL);
                glDisable(GL_POLYGON_OFFSET_LINE);
                glDisable(GL_POLYGON_OFFSET_POINT);
            }
            m_gl.polygonOffset = bias;
            CountGl();
        }
        int flat = m_rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? 1 : 0;
        if (flat != m_gl.flatProvoking) {
            // Direct3D takes the flat colour from a primitive's first vertex, GL by default from
            // its last.
            glProvokingVertex(flat ? GL_FIRST_VERTEX_CONVENTION : GL_LAST_VERTEX_CONVENTION);
            m_gl.flatProvoking = flat;
            CountGl();
        }
    }
    if (m_dirty & DirtyStencil) {
        bool hasStencil = m_depthStencil && D3DHasStencil(m_depthStencil->m_format);
        // A depth surface without stencil bits turns the test off.
        int enable = m_rs[D3DRS_STENCILENABLE] && hasStencil ? 1 : 0;
        if (enable != m_gl.stencilTest) {
            enable ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
            m_gl.stencilTest = enable;
            CountGl();
        }
        if (enable) {
            // The state is grouped by GL call: entries 0 to 2 go to glStencilFunc, entry 3 packs
            // the three operations, entry 5 is the write mask and entry 4 stays zero. Keep (1),
            // keep (1) and replace (3) pack to 0x030101.
            DWORD k[6] = {m_rs[D3DRS_STENCILFUNC],
                          m_rs[D3DRS_STENCILREF],
                          m_rs[D3DRS_STENCILMASK],
                          m_rs[D3DRS_STENCILFAIL] | (m_rs[D3DRS_STENCILZFAIL] << 8) |
                              (m_rs[D3DRS_STENCILPASS] << 16),
                          0,
                          m_rs[D3DRS_STENCILWRITEMASK]};
            if (k[0] != m_gl.stencilKey[0] || k[1] != m_gl.stencilKey[1] ||
                k[2] != m_gl.stencilKey[2]) {
                glStencilFunc(GlCompare(k[0]), (GLint)k[1], k[2]);
                CountGl();
            }
            if (k[3] != m_gl.stencilKey[3]) {
                glStencilOp(GlStencilOp(m_rs[D3DRS_STENCILFAIL]),
                            GlStencilOp(m_rs[D3DRS_STENCILZFAIL]),
                            GlStencilOp(m_rs[D3DRS_STENCILPASS]));
                CountGl();
            }
            if (k[5] != m_gl.stencilKey[5]) {
                glStencilMask(k[5]);
                CountGl();
            }
            memcpy(m_gl.stencilKey, k, sizeof k);
        }
    }
    if (m_dirty & DirtyViewport)
        ApplyViewport();
}

// Each stage has its own sampler object, so filters and addressing follow the stage rather than
// the texture. The shadow arrays hold what each object was last given, and equal values are not
// sent again.
void D3DDevice::ApplySamplers()
{
    for (int s = 0; s < 8; s++) {
        if (!(m_dirtySamplers & (1u << s)))
            continue;
        const DWORD* t = m_tss[s];
        GLuint smp = m_samplers[s];
        auto linear = [](DWORD f) {
            // GL has no counterpart for the cubic filters, and anisotropic filtering is treated as
            // linear.
            return f == D3DTEXF_LINEAR || f == D3DTEXF_ANISOTROPIC || f >= D3DTEXF_FLATCUBIC;
        };
        GLint mag = linear(t[D3DTSS_MAGFILTER]) ? GL_LINEAR : GL_NEAREST;
        bool minL = linear(t[D3DTSS_MINFILTER]);
        GLint min;
        // GL's minification filter joins two Direct3D states: a linear D3DTSS_MINFILTER with a
        // point D3DTSS_MIPFILTER gives GL_LINEAR_MIPMAP_NEAREST. Without a mip filter, just the
        // base level is sampled.
        switch (t[D3DTSS_MIPFILTER]) {
        case D3DTEXF_NONE: min = minL ? GL_LINEAR : GL_NEAREST; break;
        case D3DTEXF_POINT:
            min = minL ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            break;
        default: min = minL ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR; break;
        }
        // D3DTSS_MAXMIPLEVEL names the most detailed level that may be used, which is GL's minimum
        // LOD. The order matches names and the shadow array.
        GLint params[5] = {mag, min, GlAddress(t[D3DTSS_ADDRESSU]), GlAddress(t[D3DTSS_ADDRESSV]),
                           (GLint)t[D3DTSS_MAXMIPLEVEL]};
        GLenum names[5] = {GL_TEXTURE_MAG_FILTER, GL_TEXTURE_MIN_FILTER, GL_TEXTURE_WRAP_S,
                           GL_TEXTURE_WRAP_T, GL_TEXTURE_MIN_LOD};
        for (int i = 0; i < 5; i++) {
            if (m_samplerShadow[s][i] == params[i])
                continue;
            if (i == 4)
                glSamplerParameterf(smp, GL_TEXTURE_MIN_LOD, (float)params[i]);
            else
                glSamplerParameteri(smp, names[i], params[i]);
            m_samplerShadow[s][i] = params[i];
            CountGl();
        }
        DWORD bc = t[D3DTSS_BORDERCOLOR];
        if (m_samplerBorder[s] != bc) {
            // From A8R8G8B8 to GL's red, green, blue, alpha: 0xFF800000 becomes about 0.5, 0, 0,
            // 1.
            float c[4] = {((bc >> 16) & 255) / 255.0f, ((bc >> 8) & 255) / 255.0f,
                          (bc & 255) / 255.0f, (bc >> 24) / 255.0f};
            glSamplerParameterfv(smp, GL_TEXTURE_BORDER_COLOR, c);
            m_samplerBorder[s] = bc;
            CountGl();
        }
        float bias;
        // The state holds the bits of a float; converting the DWORD as a number would give a wrong
        // bias.
        memcpy(&bias, &t[D3DTSS_MIPMAPLODBIAS], 4);
        if (m_samplerBias[s] != bias) {
            glSamplerParameterf(smp, GL_TEXTURE_LOD_BIAS, bias);
            m_samplerBias[s] = bias;
            CountGl();
        }
    }
    m_dirtySamplers = 0;
}

// Works from m_currentKey, so the key must be up to date. That is why PrepareDraw marks
// DirtyTextures when the key changes: another combination may sample stages that were skipped
// before.
void D3DDevice::ApplyTextures()
{
    KeyView k(m_currentKey);
    bool used[8];
    // Uploads first: they bind on unit 0.
    for (int s = 0; s < 8; s++) {
        // With a pixel shader, all eight stages count as used.
        used[s] = k.PixelShader() ? true : k.StageSamples(s);
        if (used[s] && m_textures[s] && m_textures[s]->m_anyDirty)
            m_textures[s]->Upload();
    }
    for (int s = 0; s < 8; s++) {
        if (!used[s])
            continue;
        D3DTexture* t = m_textures[s];
        // A sampled stage without a texture reads white, in keeping with FragmentAlphaOne, which
        // counts its alpha as 1.
        GLuint id = t && t->m_gl ? t->m_gl : m_whiteTexture;
        if (m_gl.textures[s] != id) {
            if (m_gl.activeUnit != (GLuint)s) {
                glActiveTexture(GL_TEXTURE0 + (GLenum)s);
                m_gl.activeUnit = (GLuint)s;
            }
            glBindTexture(GL_TEXTURE_2D, id);
            m_gl.textures[s] = id;
            CountGl();
        }
    }
}

// Updates go through unit 0, which replaces the texture bound there for stage 0. DirtyTextures
// makes the next draw bind that one again.
void D3DDevice::BindTextureForUpdate(GLuint texture)
{
    if (m_gl.activeUnit != 0) {
        glActiveTexture(GL_TEXTURE0);
        m_gl.activeUnit = 0;
    }
    if (m_gl.textures[0] != texture) {
        glBindTexture(GL_TEXTURE_2D, texture);
        m_gl.textures[0] = texture;
    }
    m_dirty |= DirtyTextures;
}

// A separate target for buffer updates leaves the array and element bindings, and their copies in
// m_gl, untouched.
void D3DDevice::BindCopyBuffer(GLuint buffer)
{
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
}

void D3DDevice::BindDrawFramebuffer(GLuint fbo)
{
    if (m_gl.drawFbo != fbo) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        m_gl.drawFbo = fbo;
        CountGl();
    }
}

// Framebuffers are cached by the pair of surfaces; either may be null. The keys are plain
// pointers, so SurfaceDestroyed has to remove the entries before an address can be reused for
// another surface.
GLuint D3DDevice::FramebufferFor(D3DSurface* colour, D3DSurface* depth)
{
    auto key = std::make_pair(colour, depth);
    auto it = m_fbos.find(key);
    if (it != m_fbos.end())
        return it->second;
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    if (colour)
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               colour->m_glTexture, (GLint)colour->m_level);
    if (depth) {
        // The stencil part must be attached too where the format has one, or stencil tests on this
        // target would do nothing.
        GLenum att =
            D3DHasStencil(depth->m_format) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, att, GL_RENDERBUFFER,
                                  depth->m_glRenderbuffer);
    }
    GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    // Building the framebuffer changed the binding behind BindDrawFramebuffer's back, so the
    // recorded one is restored. ~0u means that no binding is known, and 0 is bound in its place.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_gl.drawFbo == ~0u ? 0 : m_gl.drawFbo);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        OutputDebugString("Direct3D: render target not usable by GL");
        glDeleteFramebuffers(1, &fbo);
        // A failed pair is not stored, so it is tried again on the next call; callers get 0.
        return 0;
    }
    m_fbos[key] = fbo;
    return fbo;
}

// Removes each framebuffer that uses the surface as colour or depth. A bound one is unbound first,
// so that m_gl.drawFbo does not go on naming a deleted object.
void D3DDevice::SurfaceDestroyed(D3DSurface* s)
{
    for (auto it = m_fbos.begin(); it != m_fbos.end();) {
        if (it->first.first == s || it->first.second == s) {
            if (m_gl.drawFbo == it->second) {
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
                m_gl.drawFbo = 0;
            }
            glDeleteFramebuffers(1, &it->second);
            it = m_fbos.erase(it);
        } else {
            ++it;
        }
    }
}

// GL may give the same name to a later texture. ~0u matches no real name, so the next use binds
// again instead of trusting the old record.
void D3DDevice::TextureDestroyed(D3DTexture* t)
{
    for (int s = 0; s < 8; s++)
        if (m_gl.textures[s] == t->m_gl)
            m_gl.textures[s] = ~0u;
}

// As for textures, names can be reused. Forgetting layoutVbo matters most: a new buffer with the
// old name would otherwise pass as already laid out, with the attributes still pointing at the
// deleted store.
void D3DDevice::BufferDestroyed(GLuint buffer)
{
    if (m_gl.arrayBuffer == buffer)
        m_gl.arrayBuffer = ~0u;
    if (m_gl.layoutVbo == buffer)
        m_gl.layoutVbo = ~0u;
    if (m_gl.elementBuffer == buffer)
        m_gl.elementBuffer = ~0u;
}

// Sets the attribute pointers for the current FVF and returns at once if buffer, base, stride and
// FVF are those of the last layout. base is the byte offset of vertex 0 within the buffer.
void D3DDevice::BindVertexLayout(GLuint vbo, size_t base, UINT stride)
{
    if (vbo == m_gl.layoutVbo && base == m_gl.layoutOffset && stride == m_gl.layoutStride &&
        m_fvf == m_gl.layoutFvf)
        return;
    // glVertexAttribPointer takes the buffer bound at the moment of the call, so this has to come
    // first.
    if (m_gl.arrayBuffer != vbo) {
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        m_gl.arrayBuffer = vbo;
    }
    DWORD fvf = m_fvf;
    size_t off = base;
    uint32_t enabled = 0;
    // Declares the next attribute and moves on by its size, so the calls below must follow the
    // order of fields in the vertex. The locations are fixed per kind of data, whichever fields
    // are present.
    auto attr = [&](GLuint loc, GLint size, GLenum type, GLboolean norm, size_t bytes) {
        glVertexAttribPointer(loc, size, type, norm, (GLsizei)stride, (const void*)off);
        enabled |= 1u << loc;
        off += bytes;
    };
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZRHW: attr(0, 4, GL_FLOAT, GL_FALSE, 16); break;
    case D3DFVF_XYZ: attr(0, 3, GL_FLOAT, GL_FALSE, 12); break;
    default: {
        // Blend weights follow the position and are skipped.
        attr(0, 3, GL_FLOAT, GL_FALSE, 12);
        DWORD pos = fvf & D3DFVF_POSITION_MASK;
        // The codes with weights go up in steps of 2 from D3DFVF_XYZB1, so D3DFVF_XYZB3 gives (4 /
        // 2 + 1) * 4 = 12 bytes to skip, 24 with the position as in FvfStride.
        off += (size_t)((pos - D3DFVF_XYZB1) / 2 + 1) * 4;
        break;
    }
    }
    if (fvf & D3DFVF_NORMAL)
        attr(1, 3, GL_FLOAT, GL_FALSE, 12);
    if (fvf & D3DFVF_PSIZE)
        attr(2, 1, GL_FLOAT, GL_FALSE, 4);
    if (fvf & D3DFVF_DIFFUSE)
        attr(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    if (fvf & D3DFVF_SPECULAR)
        attr(4, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    DWORD n = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (DWORD i = 0; i < n && i < 8; i++) {
        GLint size;
        switch ((fvf >> (i * 2 + 16)) & 3) {
        case D3DFVF_TEXTUREFORMAT1: size = 1; break;
        case D3DFVF_TEXTUREFORMAT3: size = 3; break;
        case D3DFVF_TEXTUREFORMAT4: size = 4; break;
        default: size = 2; break;
        }
        attr(5 + i, size, GL_FLOAT, GL_FALSE, (size_t)size * 4);
    }
    // Just the arrays whose state differs are switched: going from locations 0, 1 and 3 to 0 and 3
    // disables 1 alone. There are 13: five fixed ones and eight texture coordinate sets.
    uint32_t change = enabled ^ m_enabledAttribs;
    for (GLuint i = 0; i < 13; i++) {
        if (!(change & (1u << i)))
            continue;
        if (enabled & (1u << i))
            glEnableVertexAttribArray(i);
        else
            glDisableVertexAttribArray(i);
    }
    m_enabledAttribs = enabled;
    m_gl.layoutVbo = vbo;
    m_gl.layoutOffset = base;
    m_gl.layoutStride = stride;
    m_gl.layoutFvf = fvf;
    CountGl();
}

// Brings GL up to date for a draw; false means that nothing may be drawn. The order matters: facts
// first, as they can mark blending and program dirty, then uniforms, which can mark the program,
// then the key and program, and textures last, as they depend on the key. The vertices must have
// been described with SetDrawVertices before.
bool D3DDevice::PrepareDraw(D3DPRIMITIVETYPE type, bool)
{
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN || !m_fvf || WindowGone())
        return false;
    MakeCurrent();
    bool points = type == D3DPT_POINTLIST;
    if (points != m_drawingPoints) {
        m_drawingPoints = points;
        m_dirty |= DirtyProgram;
    }
    uint8_t facts = DrawFacts();
    if (facts != m_drawFacts) {
        m_drawFacts = facts;
        m_dirty |= DirtyBlend | DirtyProgram;
    }
    if (m_dirty & (DirtyTransform | DirtyLights | DirtyViewport) || m_uniformsDirty)
        UpdateUniforms();
    if (m_dirty & (DirtyBlend | DirtyDepth | DirtyRaster | DirtyStencil | DirtyViewport))
        ApplyGlState();
    if (m_dirty & DirtyProgram) {
        ProgramKey key;
        BuildProgramKey(key);
        // Changed state often leads to the same key, and then the current program stays without a
        // lookup.
        if (!m_keyValid || !(key == m_currentKey)) {
            m_currentKey = key;
            m_keyValid = true;
            m_currentProgram = ProgramFor(key);
            m_dirty |= DirtyTextures;
        }
    }
    if (!m_currentProgram)
        m_currentProgram = ProgramFor(m_currentKey);
    if (!m_currentProgram || !m_currentProgram->program)
        return false;
    if (m_gl.program != m_currentProgram->program) {
        glUseProgram(m_currentProgram->program);
        m_gl.program = m_currentProgram->program;
        m_stats.programSwitches++;
        CountGl();
    }
    // These vectors are plain uniforms and belong to one program, so a program that sat unused
    // while they changed still holds old ones. Comparing versions shows whether it needs them
    // again.
    if (m_currentProgram->drawVersion != m_drawVersion) {
        if (m_currentProgram->drawLoc >= 0)
            glUniform4fv(m_currentProgram->drawLoc, kFFDrawVectors, m_uniforms.worldView);
        m_currentProgram->drawVersion = m_drawVersion;
        CountUpload((size_t)kFFDrawVectors * 16);
    }
    if (m_dirtySamplers)
        ApplySamplers();
    if (m_dirty & DirtyTextures)
        ApplyTextures();
    // Cleared only on success: after an early return the bits remain, and the next draw tries the
    // work again.
    m_dirty = 0;
    return true;
}

HRESULT D3DDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT prims)
{
    TRACE("DrawPrimitive(%u, %u, %u)", (unsigned)type, start, prims);
    if (!prims)
        return D3D_OK;
    if (!m_stream || !m_streamStride)
        return D3DERR_INVALIDCALL;
    UINT verts = VertexCount(type, prims);
    // Computed in 64 bits, so that a large start cannot wrap round and pass the check.
    if (((uint64_t)start + verts) * m_streamStride > m_stream->m_buf.m_length)
        return D3DERR_INVALIDCALL;
    SetDrawVertices(nullptr, start, verts, m_streamStride);
    if (!PrepareDraw(type, false))
        return D3DERR_INVALIDCALL;
    // Comes after PrepareDraw, which makes the context current. first is where the stream's store
    // begins in the GL buffer, counted in vertices, and is added to the caller's start.
    size_t first = BindStreamLayout();
    glDrawArrays(PrimitiveMode(type), (GLint)(first + start), (GLsizei)verts);
    CountDraw(prims, verts);
    return D3D_OK;
}

HRESULT D3DDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                        UINT startIndex, UINT prims)
{
    TRACE("DrawIndexedPrimitive(%u, %u, %u, %u, %u)", (unsigned)type, minIndex, numVertices,
          startIndex, prims);
    if (!prims)
        return D3D_OK;
    if (!m_stream || !m_indices || !m_streamStride)
        return D3DERR_INVALIDCALL;
    UINT count = VertexCount(type, prims);
    UINT isize = m_indices->m_format == D3DFMT_INDEX32 ? 4 : 2;
    if (((uint64_t)startIndex + count) * isize > m_indices->m_buf.m_length)
        return D3DERR_INVALIDCALL;
    // minIndex counts from the base vertex, so the range in the stream starts at their sum.
    SetDrawVertices(nullptr, (size_t)m_baseVertex + minIndex, numVertices, m_streamStride);
    SetDrawIndices(m_indices->m_buf.m_mem.data() + (size_t)startIndex * isize, &m_indices->m_buf,
                   count, isize, m_baseVertex);
    if (!PrepareDraw(type, false))
        return D3DERR_INVALIDCALL;
    size_t first = BindStreamLayout();
    GLuint ib = m_indices->m_buf.m_gl;
    if (m_gl.elementBuffer != ib) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib);
        m_gl.elementBuffer = ib;
    }
    // GL adds the last argument to each index, which covers both the base vertex and the place of
    // the store in its GL buffer, so the indices are used unchanged. A startIndex of 6 with 16-bit
    // indices begins 12 bytes into the index store.
    glDrawElementsBaseVertex(PrimitiveMode(type), (GLsizei)count,
                             isize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             (const void*)(m_indices->m_buf.m_offset + (size_t)startIndex * isize),
                             (GLint)(first + m_baseVertex));
    CountDraw(prims, numVertices);
    return D3D_OK;
}

// The layout of the stream's buffer; returns the first vertex of its store in the GL buffer.
// A store in a slab at a multiple of the stride keeps the slab's layout, so that draws from one
// slab to the next specify nothing again.
size_t D3DDevice::BindStreamLayout()
{
    const D3DBuffer& b = m_stream->m_buf;
    // With a stride of 32, a store at byte 6400 starts at vertex 200 of the slab's layout. One at
    // 6410 falls between vertices, so the layout itself must start there and the first vertex is
    // 0.
    if (b.m_offset % m_streamStride == 0) {
        BindVertexLayout(b.m_gl, 0, m_streamStride);
        return b.m_offset / m_streamStride;
    }
    BindVertexLayout(b.m_gl, b.m_offset, m_streamStride);
    return 0;
}

// Copies user data into a streaming buffer; returns the byte offset (a multiple of `align`).
static size_t StreamWrite(GLenum target, size_t& size, size_t& pos, const void* data, size_t bytes,
                          size_t align)
{
    // Rounded up by division, because a stride need not be a power of two: position 100 with a
    // stride of 32 moves to 128. The target's buffer must already be bound by the caller.
    pos = (pos + align - 1) / align * align;
    if (pos + bytes > size) {
        // Starts at 1 MiB and doubles until the data fits; a buffer that is merely full keeps its
        // size. glBufferData gives it new storage, while draws already issued keep the old one.
        size_t want = size ? size : (size_t)1 << 20;
        while (want < bytes)
            want *= 2;
        size = want;
        glBufferData(target, (GLsizeiptr)size, nullptr, GL_STREAM_DRAW);
        pos = 0;
    }
    // Unsynchronized mapping does not wait for the GPU. That works because positions only move
    // forward within one storage, so no range a pending draw may still read is written again.
    void* p = glMapBufferRange(target, (GLintptr)pos, (GLsizeiptr)bytes,
                               GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                   GL_MAP_INVALIDATE_RANGE_BIT);
    if (p) {
        memcpy(p, data, bytes);
        glUnmapBuffer(target);
    } else {
        // The data still gets there if mapping fails.
        glBufferSubData(target, (GLintptr)pos, (GLsizeiptr)bytes, data);
    }
    size_t at = pos;
    pos += bytes;
    return at;
}

HRESULT D3DDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT prims, const void* data, UINT stride)
{
    TRACE("DrawPrimitiveUP(%u, %u, %p, %u)", (unsigned)type, prims, data, stride);
    if (!prims)
        return D3D_OK;
    if (!data || !stride)
        return D3DERR_INVALIDCALL;
    UINT verts = VertexCount(type, prims);
    SetDrawVertices(data, 0, verts, stride);
    if (!PrepareDraw(type, true))
        return D3DERR_INVALIDCALL;
    // StreamWrite works on the bound buffer, so the binding comes before it.
    if (m_gl.arrayBuffer != m_streamVbo) {
        glBindBuffer(GL_ARRAY_BUFFER, m_streamVbo);
        m_gl.arrayBuffer = m_streamVbo;
    }
    size_t at = StreamWrite(GL_ARRAY_BUFFER, m_streamVboSize, m_streamVboPos, data,
                            (size_t)verts * stride, stride);
    CountUpload((size_t)verts * stride);
    // The layout starts at 0 and the data is found through the first vertex, at / stride. Draws
    // with the same FVF and stride therefore keep one layout while the write position moves on.
    BindVertexLayout(m_streamVbo, 0, stride);
    glDrawArrays(PrimitiveMode(type), (GLint)(at / stride), (GLsizei)verts);
    CountDraw(prims, verts);
    // Direct3D forgets stream 0 after a draw from user memory.
    if (m_stream) {
        m_stream->Release();
        m_stream = nullptr;
        m_streamStride = 0;
    }
    return D3D_OK;
}

HRESULT D3DDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertex, UINT numVertices,
                                          UINT prims, const void* indices, D3DFORMAT indexFormat,
                                          const void* data, UINT stride)
{
    TRACE("DrawIndexedPrimitiveUP(%u, %u, %u, %u, %p, %u, %p, %u)", (unsigned)type, minVertex,
          numVertices, prims, indices, (unsigned)indexFormat, data, stride);
    if (!prims)
        return D3D_OK;
    if (!data || !indices || !stride ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    UINT count = VertexCount(type, prims);
    UINT isize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    // The range the caller promises. IndexedRange refuses to scan when an index in user memory
    // lies outside it.
    SetDrawVertices(data, minVertex, numVertices, stride);
    SetDrawIndices(indices, nullptr, count, isize, 0);
    if (!PrepareDraw(type, true))
        return D3DERR_INVALIDCALL;
    if (m_gl.arrayBuffer != m_streamVbo) {
        glBindBuffer(GL_ARRAY_BUFFER, m_streamVbo);
        m_gl.arrayBuffer = m_streamVbo;
    }
    // Vertices from 0 to minVertex + numVertices are the ones the indices may name.
    size_t vbytes = ((size_t)minVertex + numVertices) * stride;
    // The copy begins at vertex 0 even if minVertex is higher, so the indices fit as they are and
    // just at / stride is added as the base vertex.
    size_t at = StreamWrite(GL_ARRAY_BUFFER, m_streamVboSize, m_streamVboPos, data, vbytes, stride);
    BindVertexLayout(m_streamVbo, 0, stride);
    if (m_gl.elementBuffer != m_streamIbo) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_streamIbo);
        m_gl.elementBuffer = m_streamIbo;
    }
    // An alignment of 4 suits both index sizes, so 16-bit and 32-bit draws can share the buffer.
    size_t iat = StreamWrite(GL_ELEMENT_ARRAY_BUFFER, m_streamIboSize, m_streamIboPos, indices,
                             (size_t)count * isize, 4);
    CountUpload(vbytes + (size_t)count * isize);
    glDrawElementsBaseVertex(PrimitiveMode(type), (GLsizei)count,
                             isize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, (const void*)iat,
                             (GLint)(at / stride));
    CountDraw(prims, numVertices);
    // A draw from user memory with indices drops the index buffer and the base vertex along with
    // stream 0. The early returns above leave them set.
    if (m_stream) {
        m_stream->Release();
        m_stream = nullptr;
        m_streamStride = 0;
    }
    if (m_indices) {
        m_indices->Release();
        m_indices = nullptr;
        m_baseVertex = 0;
    }
    return D3D_OK;
}

// Makes the file's own FvfStride available to other code; ScanVertices also uses it, to find the
// offset of the colours.
UINT D3DFvfStride(DWORD fvf)
{
    return FvfStride(fvf);
}
