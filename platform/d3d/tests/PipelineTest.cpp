// The fixed-function pipeline against values computed on the CPU: the pixel-centre rule,
// culling, transforms, lighting, fog, the texture-stage cascade, alpha test, blending, z bias,
// texture coordinates, point sprites and the pixel-shader hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d/D3DLayer.h"
#include "platform/d3d/tests/D3DTestDevice.h"

namespace {

// A colour with its channels on a scale where 1.0 is full intensity. The reference formulas work
// in it without clamping, so a channel may pass 1 or fall below 0 on the way; ToColour brings the
// result back into range.
struct Vec4 {
    float r, g, b, a;
};

// D3DCOLOR packs alpha in the top byte, then red, green and blue. 0x80C08040 gives r = 192/255 =
// 0.753, g = 0.502, b = 0.251 and a = 0.502. Alpha needs no mask because the shift leaves nothing
// above it.
Vec4 FromColour(D3DCOLOR c)
{
    return {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f,
            (c >> 24) / 255.0f};
}

// The inverse of FromColour, and the only place where the reference results are clamped.
D3DCOLOR ToColour(Vec4 v)
{
    // The clamp must come before the packing: 1.5 would become 383, which has a ninth bit that
    // runs into the channel above. Rounding is to nearest with halves going up, so 0.5 gives 127.5
    // and then 128 (0x80).
    auto ch = [](float f) { return (DWORD)std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f); };
    return (ch(v.a) << 24) | (ch(v.r) << 16) | (ch(v.g) << 8) | ch(v.b);
}

D3DMATRIX Identity()
{
    // Value initialisation zeroes all sixteen elements, so only the diagonal is left to set.
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// A left-handed perspective matrix for row vectors. Depth zn maps to 0 and zf to 1 after the
// divide by w: with zn = 1 and zf = 100, _33 is 1.0101 and _43 is -1.0101, so z = 1 gives 0 and z
// = 100 gives 100/100 = 1.
D3DMATRIX PerspectiveFovLH(float fovy, float aspect, float zn, float zf)
{
    D3DMATRIX m{};
    // fovy is the full vertical angle in radians. The value 1.0 that the tests pass gives ys = 1 /
    // tan(0.5) = 1.83, so at depth z the view reaches z / 1.83 above and below the axis.
    float ys = 1.0f / std::tan(fovy / 2), xs = ys / aspect;
    m._11 = xs;
    m._22 = ys;
    m._33 = zf / (zf - zn);
    // This copies the view depth into w, which makes the divide a perspective one; table fog also
    // depends on it to tell such a projection from an affine one.
    m._34 = 1.0f;
    m._43 = -zn * zf / (zf - zn);
    return m;
}

// Multiplies the point as a row vector with an implied w of 1, so the fourth row of m is the
// translation. The result is in clip space: the caller still has to divide by out[3].
void Transform(const float p[3], const D3DMATRIX& m, float out[4])
{
    for (int c = 0; c < 4; c++)
        out[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + m.m[3][c];
}

// With row vectors the left factor is applied first, so Mul(Mul(world, view), proj) takes a point
// through world, then view, then projection. Swapping the factors gives a different transform.
D3DMATRIX Mul(const D3DMATRIX& a, const D3DMATRIX& b)
{
    // The sums below accumulate into r, so it has to start at zero.
    D3DMATRIX r{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            for (int k = 0; k < 4; k++)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// Creates a one-level managed ARGB texture from tightly packed rows. Returns null when creation
// fails; otherwise the caller owns the reference and has to release it.
IDirect3DTexture8* MakeTexture(UINT w, UINT h, const uint32_t* argb)
{
    IDirect3DTexture8* t = nullptr;
    if (FAILED(TestDevice()->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t)))
        return nullptr;
    D3DLOCKED_RECT lr;
    t->LockRect(0, &lr, nullptr, 0);
    // Rows are copied one at a time because Pitch is in bytes and may be larger than w * 4; a
    // single copy would then shear the picture.
    for (UINT y = 0; y < h; y++)
        memcpy((BYTE*)lr.pBits + y * lr.Pitch, argb + y * w, w * 4);
    t->UnlockRect(0);
    return t;
}

// Pixels of the region whose colour differs from the background.
void ExpectCovered(LONG x0, LONG y0, LONG x1, LONG y1, D3DCOLOR colour, const char* what)
{
    auto px = ReadTarget();
    // Mismatches are counted and checked once, so a shifted quad gives one failure with a size and
    // not one for each pixel.
    int wrong = 0;
    for (UINT y = 0; y < kTestHeight; y++)
        for (UINT x = 0; x < kTestWidth; x++) {
            // The rectangle is half-open: x0 and y0 are inside, x1 and y1 are not. The casts keep
            // the comparison signed, since the loop counters are unsigned and the bounds are not.
            bool inside = (LONG)x >= x0 && (LONG)x < x1 && (LONG)y >= y0 && (LONG)y < y1;
            uint32_t p = PixelAt(px, x, y);
            // This catches both kinds of error: a pixel inside that lacks the colour, and a pixel
            // outside that has it. An outside pixel of some other colour is not counted.
            if (inside != (p == colour))
                wrong++;
        }
    EXPECT_EQ(wrong, 0) << what;
}

// Direct3D 8 puts pixel centres at whole coordinates, and a centre is covered when it is at or
// past the left or top edge and before the right or bottom one. So 10.25 to 12.25 covers 11 and
// 12, written as the half-open range 11 to 13, and 10.6 to 11.4 covers 11 alone.
TEST(D3DPixelCentres, PreTransformedQuadsCoverDirect3DsPixels)
{
    struct {
        float x0, y0, x1, y1;
        LONG px0, py0, px1, py1;
    } cases[] = {
        {9.5f, 19.5f, 29.5f, 39.5f, 10, 20, 30, 40},  // the engine's -0.5 quads
        {10.0f, 20.0f, 30.0f, 40.0f, 10, 20, 30, 40}, // integer edges: centres at integers
        {10.25f, 20.25f, 12.25f, 22.25f, 11, 21, 13,
         23}, // a centre is inside from the top-left edge
        {10.6f, 5.6f, 11.4f, 6.4f, 11, 6, 12, 7},
    };
    for (auto& c : cases) {
        ResetTestDevice();
        TestDevice()->SetRenderState(D3DRS_LIGHTING, FALSE);
        DrawScreenQuad(c.x0, c.y0, c.x1, c.y1, 0xFFFFFFFF);
        ExpectCovered(c.px0, c.py0, c.px1, c.py1, 0xFFFFFFFF, "quad");
    }
}

// The quad starts half a pixel before pixel 8, so pixel 8 samples at (8 - 7.5) / 4 = 0.125, the
// centre of the first of four texels. At a texel's centre linear filtering gives that texel full
// weight, so both filters must give the same picture; an offset of half a pixel would blend
// neighbours.
TEST(D3DPixelCentres, TexelsLandOnPixelsWithBothFilters)
{
    // The sixteen texels all differ, and red, green and blue change by different steps, so a
    // shifted, flipped or channel-swapped texture cannot match. The last one, i = 15, is red 240,
    // green 15 and blue 105, still within a byte.
    uint32_t tex[16];
    for (int i = 0; i < 16; i++)
        tex[i] = 0xFF000000u | (uint32_t)(i * 16) << 16 | (uint32_t)(255 - i * 16) << 8 |
                 (uint32_t)(i * 7);
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        ResetTestDevice();
        IDirect3DDevice8* d = TestDevice();
        IDirect3DTexture8* t = MakeTexture(4, 4, tex);
        ASSERT_NE(t, nullptr);
        d->SetTexture(0, t);
        d->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
        d->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
        // Clamping stops a sample at the edge from mixing in the texel of the opposite side under
        // the linear filter.
        d->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        d->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        DrawScreenQuad(7.5f, 3.5f, 11.5f, 7.5f, 0xFFFFFFFF);
        auto px = ReadTarget();
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++)
                EXPECT_LE(ColourDistance(PixelAt(px, 8 + x, 4 + y), tex[y * 4 + x]), 1)
                    << "filter " << filter << " texel " << x << "," << y;
        // The stage is cleared before the release, so the texture is no longer bound when the test
        // gives up its reference.
        d->SetTexture(0, nullptr);
        t->Release();
    }
}

// A cull mode names the winding that is thrown away: D3DCULL_CW drops clockwise triangles and
// D3DCULL_CCW the others. Both windings are tried under each mode, so an inverted front face
// cannot pass.
TEST(D3DCulling, BothWindingsUnderEachCullMode)
{
    struct {
        DWORD cull;
        bool clockwise, drawn;
    } cases[] = {
        {D3DCULL_NONE, true, true}, {D3DCULL_NONE, false, true}, {D3DCULL_CW, true, false},
        {D3DCULL_CW, false, true},  {D3DCULL_CCW, true, true},   {D3DCULL_CCW, false, false},
    };
    for (auto& c : cases) {
        ResetTestDevice();
        IDirect3DDevice8* d = TestDevice();
        d->SetRenderState(D3DRS_CULLMODE, c.cull);
        // On screen (y down): top-left, top-right, bottom-left is clockwise.
        TLVertex v[3] = {{4, 4, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                         {40, 4, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                         {4, 40, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
        // Swapping the last two vertices reverses the winding but keeps the same triangle, so
        // pixel (10, 10) lies inside it either way (10 + 10 is below 44, the sum along the slanted
        // edge).
        if (!c.clockwise)
            std::swap(v[1], v[2]);
        d->SetVertexShader(kTLFvf);
        d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TLVertex));
        auto px = ReadTarget();
        EXPECT_EQ(PixelAt(px, 10, 10) == 0xFFFFFFFFu, c.drawn)
            << "cull " << c.cull << " cw " << c.clockwise;
    }
}

// The members follow the order that D3DFVF_XYZ | D3DFVF_DIFFUSE prescribes, and sizeof gives the
// stride of the draws. Adding or moving a member breaks the match with the vertex format.
struct ColourVertex {
    float x, y, z;
    D3DCOLOR diffuse;
};

// Draws one point at a time and compares the pixel it lights with a projection done on the CPU.
// The first point (0.1, 0.2, 0) becomes (1.1, -0.3, 2) in the world and depth 10 in view, so x / w
// is 1.1 * 1.83 / 10 = 0.201, which is 0.60 of the target's width.
TEST(D3DTransforms, RowVectorsThroughWorldViewProjectionLandOnTheirPixels)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    D3DMATRIX world = Identity();
    // The translation goes in the fourth row, as row vectors need. Each axis gets a different
    // offset, so a transposed matrix or a wrong multiplication order moves the points.
    world._41 = 1.0f;
    world._42 = -0.5f;
    world._43 = 2.0f;
    D3DMATRIX view = Identity(); // a camera at (0, 0, -8) looking along +z
    view._43 = 8.0f;
    D3DMATRIX proj = PerspectiveFovLH(1.0f, 1.0f, 1.0f, 100.0f);
    d->SetTransform(D3DTS_WORLD, &world);
    d->SetTransform(D3DTS_VIEW, &view);
    d->SetTransform(D3DTS_PROJECTION, &proj);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    const float pts[][3] = {
        {0.1f, 0.2f, 0.0f}, {-2.0f, 1.5f, 3.0f}, {2.3f, -1.7f, -1.0f}, {-3.1f, -2.2f, 5.0f}};
    D3DMATRIX wvp = Mul(Mul(world, view), proj);
    for (auto& p : pts) {
        // Without a clear for each point the scan below would also find the points drawn before
        // it.
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        ColourVertex v = {p[0], p[1], p[2], 0xFFFFFFFF};
        ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof v), D3D_OK);
        float c[4];
        Transform(p, wvp, c);
        // Clip space runs from -1 to 1 with y up, while the screen runs from 0 with y down; hence
        // the sign change for y only.
        float sx = (c[0] / c[3] + 1.0f) * 0.5f * kTestWidth,
              sy = (1.0f - c[1] / c[3]) * 0.5f * kTestHeight;
        // Since centres lie at whole coordinates, pixel n owns n - 0.5 up to n + 0.5. A position
        // of 38.4 therefore belongs to pixel 38 and 38.6 to pixel 39.
        int ex = (int)std::floor(sx + 0.5f), ey = (int)std::floor(sy + 0.5f);
        auto px = ReadTarget();
        int found = 0, fx = -1, fy = -1;
        // The whole target is searched, so a point that lands in the wrong place is reported with
        // its position, and one that covers several pixels or none fails the count.
        for (UINT y = 0; y < kTestHeight; y++)
            for (UINT x = 0; x < kTestWidth; x++)
                if (PixelAt(px, x, y) == 0xFFFFFFFFu) {
                    found++;
                    fx = (int)x;
                    fy = (int)y;
                }
        EXPECT_EQ(found, 1);
        EXPECT_EQ(fx, ex) << "at " << sx;
        EXPECT_EQ(fy, ey) << "at " << sy;
    }
}

// Checks the depth test in both directions with the stored value that the first quad leaves. With
// near 1 and far 100, view depth 5 is stored as about 0.808 and view depth 9 as about 0.898.
TEST(D3DTransforms, NearerSurfaceWinsTheDepthTest)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    D3DMATRIX proj = PerspectiveFovLH(1.0f, 1.0f, 1.0f, 100.0f);
    d->SetTransform(D3DTS_PROJECTION, &proj);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // The corners grow with z, so the quad has the same size on screen at any depth: x / w is 1.83
    // at the right edge, past the border of the view, and the sampled centre pixel is covered each
    // time.
    auto quad = [&](float z, D3DCOLOR c) {
        ColourVertex v[4] = {{-z, z, z, c}, {z, z, z, c}, {-z, -z, z, c}, {z, -z, z, c}};
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColourVertex));
    };
    quad(5.0f, 0xFF00FF00); // near, drawn first
    quad(9.0f, 0xFFFF0000); // far, hidden
    EXPECT_EQ(PixelAt(ReadTarget(), 32, 32), 0xFF00FF00u);
    // Under GREATER the quad at 0.898 must pass against the 0.808 of the near one. If the hidden
    // red quad had written its depth although it was rejected, 0.898 would be compared with itself
    // and fail.
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    quad(9.0f, 0xFF0000FF);
    EXPECT_EQ(PixelAt(ReadTarget(), 32, 32), 0xFF0000FFu);
}

// The layout for position, normal and diffuse, in the order of the vertex format. Some tests leave
// D3DFVF_DIFFUSE out and still pass sizeof(LitVertex) as the stride, so the colour is then just
// skipped over.
struct LitVertex {
    float x, y, z, nx, ny, nz;
    D3DCOLOR diffuse;
};

// Lights one quad with a single light per case and recomputes the fixed-function lighting formula
// at a corner. World, view and projection are not set here, so the corner coordinates serve as
// camera-space positions as they stand, and the formula uses them with the eye at the origin.
TEST(D3DLighting, FacingQuadAgainstTheLightingFormula)
{
    // The material's diffuse, ambient, specular and emissive colours. Diffuse and emissive have a
    // different value in each channel, so a mix-up of channels shows in the result.
    const Vec4 md = {0.8f, 0.6f, 0.4f, 1.0f}, ma = {0.5f, 0.5f, 0.5f, 1.0f},
               ms = {1.0f, 1.0f, 1.0f, 1.0f}, me = {0.05f, 0.0f, 0.1f, 0.0f};
    // The light's diffuse, ambient and specular colours, multiplied channel by channel with those
    // of the material.
    const Vec4 ld = {1.0f, 0.9f, 0.8f, 1.0f}, la = {0.2f, 0.1f, 0.0f, 1.0f},
               ls = {0.5f, 0.5f, 0.5f, 1.0f};
    const float power = 8.0f;
    const D3DCOLOR globalAmbient = 0xFF202020;
    // The quad lies at z = 0.5 facing -z, corners (+-0.5, +-0.5): every corner gets the same light.
    const float cornerDist = std::sqrt(0.5f);
    // One light setup. The attenuation terms and the range count for point and spot lights only,
    // and theta, phi and falloff for spots only; theta and phi are the full angles of the inner
    // and outer cones in radians.
    struct Case {
        const char* name;
        D3DLIGHTTYPE type;
        D3DVECTOR pos, dir;
        float range, a0, a1, a2, theta, phi, falloff;
        bool specular;
    } cases[] = {
        {"directional head-on",
         D3DLIGHT_DIRECTIONAL,
         {0, 0, 0},
         {0, 0, 1},
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         false},
        {"directional at 60 degrees",
         D3DLIGHT_DIRECTIONAL,
         {0, 0, 0},
         {0, -0.8660254f, 0.5f},
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         false},
        {"directional from behind",
         D3DLIGHT_DIRECTIONAL,
         {0, 0, 0},
         {0, 0, -1},
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         false},
        {"point attenuated",
         D3DLIGHT_POINT,
         {0, 0, -2},
         {0, 0, 0},
         10,
         0.0f,
         0.5f,
         0.0f,
         0,
         0,
         0,
         false},
        {"point quadratic",
         D3DLIGHT_POINT,
         {0, 0, -1},
         {0, 0, 0},
         10,
         1.0f,
         0.0f,
         0.25f,
         0,
         0,
         0,
         false},
        {"point out of range", D3DLIGHT_POINT, {0, 0, -2}, {0, 0, 0}, 1, 1, 0, 0, 0, 0, 0, false},
        {"spot inside the cone",
         D3DLIGHT_SPOT,
         {0, 0, -2},
         {0, 0, 1},
         10,
         1,
         0,
         0,
         1.0f,
         1.2f,
         1.0f,
         false},
        {"spot in the penumbra",
         D3DLIGHT_SPOT,
         {0, 0, -2},
         {0, 0, 1},
         10,
         1,
         0,
         0,
         0.3f,
         1.0f,
         2.0f,
         false},
        {"spot outside the cone",
         D3DLIGHT_SPOT,
         {0, 0, -2},
         {0, 0, 1},
         10,
         1,
         0,
         0,
         0.1f,
         0.2f,
         1.0f,
         false},
        {"directional with specular",
         D3DLIGHT_DIRECTIONAL,
         {0, 0, 0},
         {0, 0, 1},
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         true},
    };
    for (const Case& c : cases) {
        ResetTestDevice();
        IDirect3DDevice8* d = TestDevice();
        D3DMATERIAL8 mat = {{md.r, md.g, md.b, md.a},
                            {ma.r, ma.g, ma.b, ma.a},
                            {ms.r, ms.g, ms.b, ms.a},
                            {me.r, me.g, me.b, me.a},
                            power};
        d->SetMaterial(&mat);
        // Zeroed first, so that fields not assigned below have a known value.
        D3DLIGHT8 l{};
        l.Type = c.type;
        l.Diffuse = {ld.r, ld.g, ld.b, ld.a};
        l.Ambient = {la.r, la.g, la.b, la.a};
        l.Specular = {ls.r, ls.g, ls.b, ls.a};
        l.Position = c.pos;
        l.Direction = c.dir;
        l.Range = c.range;
        l.Attenuation0 = c.a0;
        l.Attenuation1 = c.a1;
        l.Attenuation2 = c.a2;
        l.Theta = c.theta;
        l.Phi = c.phi;
        l.Falloff = c.falloff;
        // The light goes in slot 3 while slots 0 to 2 get nothing here, so the layer must cope
        // with enabled lights that do not start at index 0.
        ASSERT_EQ(d->SetLight(3, &l), D3D_OK);
        d->LightEnable(3, TRUE);
        d->SetRenderState(D3DRS_AMBIENT, globalAmbient);
        d->SetRenderState(D3DRS_SPECULARENABLE, c.specular);
        // The format has no diffuse colour, so the expected value below takes the diffuse term
        // from the material.
        d->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
        LitVertex v[4] = {{-0.5f, 0.5f, 0.5f, 0, 0, -1, 0},
                          {0.5f, 0.5f, 0.5f, 0, 0, -1, 0},
                          {-0.5f, -0.5f, 0.5f, 0, 0, -1, 0},
                          {0.5f, -0.5f, 0.5f, 0, 0, -1, 0}};
        // Lighting is worked out at the vertices, and by symmetry the corners get the same colour,
        // so the centre pixel sampled later equals the value at the one corner computed here.
        ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(LitVertex)), D3D_OK);

        // The formula at a corner (0.5, 0.5, 0.5), normal (0, 0, -1).
        const float P[3] = {0.5f, 0.5f, 0.5f}, N[3] = {0, 0, -1};
        // A directional light has no distance, so its attenuation stays 1.
        float L[3], att = 1.0f;
        if (c.type == D3DLIGHT_DIRECTIONAL) {
            // L points from the surface to the light, the reverse of the direction in which the
            // light travels. The 60 degree case gives L = (0, 0.866, -0.5), whose product with the
            // normal (0, 0, -1) is 0.5, half the diffuse light.
            L[0] = -c.dir.x;
            L[1] = -c.dir.y;
            L[2] = -c.dir.z;
        } else {
            // For the light at (0, 0, -2) the difference is (-0.5, -0.5, -2.5) and the distance
            // the square root of 6.75, about 2.598.
            float dv[3] = {c.pos.x - P[0], c.pos.y - P[1], c.pos.z - P[2]};
            float dist = std::sqrt(dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2]);
            for (int i = 0; i < 3; i++)
                L[i] = dv[i] / dist;
            // Beyond the range the light gives nothing, its ambient part included: 2.598 against a
            // range of 1 in that case. Within it, the case with a1 = 0.5 gives 1 / (0.5 * 2.598) =
            // 0.77.
            att = dist > c.range ? 0.0f : 1.0f / (c.a0 + c.a1 * dist + c.a2 * dist * dist);
            if (c.type == D3DLIGHT_SPOT) {
                // The cosine of the angle between the spot's axis and the line from the light to
                // the vertex. For all three spots this is 2.5 / 2.598 = 0.962; the cases differ
                // only in their cones.
                float rho = -(L[0] * c.dir.x + L[1] * c.dir.y + L[2] * c.dir.z);
                float ct = std::cos(c.theta / 2), cp = std::cos(c.phi / 2);
                // Full light inside the inner cone, none outside the outer, a power curve between.
                // In the penumbra case cos 0.15 = 0.989 and cos 0.5 = 0.878, so (0.962 - 0.878) /
                // (0.989 - 0.878) is about 0.76, and a falloff of 2 squares it to about 0.58.
                float spot = rho > ct    ? 1.0f
                             : rho <= cp ? 0.0f
                                         : std::pow((rho - cp) / (ct - cp), c.falloff);
                att *= spot;
            }
        }
        (void)cornerDist;
        float ndl = N[0] * L[0] + N[1] * L[1] + N[2] * L[2];
        Vec4 ga = FromColour(globalAmbient);
        // A surface turned away from the light gets no diffuse part, but the ambient part stays:
        // from behind, red is 0.05 + 0.5 * (0.125 + 0.2) = 0.213.
        float dif = ndl > 0 ? ndl * att : 0.0f;
        float spec = 0.0f;
        // The highlight needs the vertex to face the light as well, so it uses the same condition
        // as the diffuse part.
        if (c.specular && ndl > 0) {
            float len = std::sqrt(P[0] * P[0] + P[1] * P[1] + P[2] * P[2]);
            // The half vector: the direction to the light plus the direction to the eye, the
            // latter being -P / len with the eye at the origin. Here H is (-0.577, -0.577, -1.577)
            // of length 1.776, so the cosine with the normal is 0.888, and to the power 8 it is
            // about 0.39.
            float H[3] = {L[0] - P[0] / len, L[1] - P[1] / len, L[2] - P[2] / len};
            float hl = std::sqrt(H[0] * H[0] + H[1] * H[1] + H[2] * H[2]);
            float ndh = (N[0] * H[0] + N[1] * H[1] + N[2] * H[2]) / hl;
            if (ndh > 0)
                spec = std::pow(ndh, power) * att;
        }
        Vec4 e;
        // Emissive, ambient (global plus the light's own, attenuated), diffuse and specular are
        // summed before anything is clamped. The sum may pass 1, as red does in the specular case,
        // and ToColour cuts it off there.
        e.r = me.r + ma.r * (ga.r + la.r * att) + md.r * ld.r * dif + ms.r * ls.r * spec;
        e.g = me.g + ma.g * (ga.g + la.g * att) + md.g * ld.g * dif + ms.g * ls.g * spec;
        e.b = me.b + ma.b * (ga.b + la.b * att) + md.b * ld.b * dif + ms.b * ls.b * spec;
        e.a = 1.0f;
        auto px = ReadTarget();
        // The allowance of 2 covers rounding, as the layer's arithmetic and the target's 8 bits
        // need not round as the CPU does here.
        EXPECT_LE(ColourDistance(PixelAt(px, 32, 32), ToColour(e)), 2)
            << c.name << ": got " << std::hex << PixelAt(px, 32, 32) << " want " << ToColour(e);
    }
}

// Material and light are both white and the light is head-on, with no ambient part, so the picture
// shows the diffuse source unchanged. That makes it plain whether the vertex colour or the
// material was taken.
TEST(D3DLighting, VertexColourSourcesAndLightingOff)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    D3DMATERIAL8 mat{};
    mat.Diffuse = {1, 1, 1, 1};
    d->SetMaterial(&mat);
    D3DLIGHT8 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1, 1, 1, 1};
    l.Direction = {0, 0, 1};
    d->SetLight(0, &l);
    d->LightEnable(0, TRUE);
    d->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    // The quads lie at the same depth and nothing is cleared between them, so each relies on a
    // depth test that passes on equality to replace the one before.
    auto draw = [&](D3DCOLOR c) {
        LitVertex v[4] = {{-0.5f, 0.5f, 0.5f, 0, 0, -1, c},
                          {0.5f, 0.5f, 0.5f, 0, 0, -1, c},
                          {-0.5f, -0.5f, 0.5f, 0, 0, -1, c},
                          {0.5f, -0.5f, 0.5f, 0, 0, -1, c}};
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(LitVertex));
        return PixelAt(ReadTarget(), 32, 32);
    };
    EXPECT_LE(ColourDistance(draw(0xFF804020), 0xFF804020), 1); // diffuse from the vertex (COLOR1)
    // With the material as the source, the colour in the vertices must be ignored and the white
    // material shows.
    d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    EXPECT_LE(ColourDistance(draw(0xFF804020), 0xFFFFFFFF), 1);
    d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    // This switch overrides the source: COLOR1 is selected again, but with vertex colours off the
    // material is used all the same.
    d->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    EXPECT_LE(ColourDistance(draw(0xFF804020), 0xFFFFFFFF), 1);
    // With lighting off neither the material nor the light counts, and the vertex colour goes
    // through as it is.
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    EXPECT_LE(ColourDistance(draw(0xFF123456), 0xFF123456), 1);
}

// Lights are given in world space: a view changed after a lit draw, with nothing else changed,
// lights the next draw as the same view set from the start does.
TEST(D3DLighting, ANewViewKeepsTheLightsWhereTheWorldHasThem)
{
    // The cosine and sine of a turn by 0.5 radians about the y axis, used for the rows of the
    // first view matrix.
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    struct Case {
        const char* name;
        D3DLIGHTTYPE type;
        D3DVECTOR pos, dir;
        D3DMATRIX view;
    } cases[] = {
        {"directional, the view turned",
         D3DLIGHT_DIRECTIONAL,
         {0, 0, 0},
         {0, 0, 1},
         {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}},
        {"point, the view moved",
         D3DLIGHT_POINT,
         {0, 0, -2},
         {0, 0, 0},
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.1f, 0, -0.3f, 1}},
    };
    // Each case is drawn twice: once with the view in place from the start, and once after a draw
    // under another view. A layer that moved its lights into view space once and kept the result
    // would light the second one wrongly.
    for (const Case& k : cases) {
        IDirect3DDevice8* d = TestDevice();
        auto draw = [&](const D3DMATRIX* first, const D3DMATRIX& view) {
            // Both runs start from the same state, so the earlier draw is the only difference
            // between them.
            ResetTestDevice();
            D3DMATERIAL8 mat{};
            mat.Diffuse = {1, 1, 1, 1};
            d->SetMaterial(&mat);
            // A null first view means the plain run: no view is set before the light and no extra
            // draw is made.
            if (first)
                d->SetTransform(D3DTS_VIEW, first);
            D3DLIGHT8 l{};
            l.Type = k.type;
            l.Diffuse = {1, 1, 1, 1};
            l.Position = k.pos;
            l.Direction = k.dir;
            // Range and attenuation have an effect on the point light only; the directional case
            // ignores them.
            l.Range = 10;
            l.Attenuation1 = 0.5f;
            EXPECT_EQ(d->SetLight(0, &l), D3D_OK);
            d->LightEnable(0, TRUE);
            d->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
            LitVertex v[4] = {{-0.5f, 0.5f, 0.5f, 0, 0, -1, 0},
                              {0.5f, 0.5f, 0.5f, 0, 0, -1, 0},
                              {-0.5f, -0.5f, 0.5f, 0, 0, -1, 0},
                              {0.5f, -0.5f, 0.5f, 0, 0, -1, 0}};
            if (first) {
                EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(LitVertex)),
                          D3D_OK);
            }
            // This is the only state changed after the first draw. The light is not set again on
            // purpose, as doing so would refresh what the test wants to find stale.
            d->SetTransform(D3DTS_VIEW, &view);
            // Removes the first draw's colour and depth, so that it neither shows in the picture
            // nor hides the second draw.
            d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(LitVertex)), D3D_OK);
            return ReadTarget();
        };
        const D3DMATRIX identity = Identity();
        auto fresh = draw(nullptr, k.view);
        auto changed = draw(&identity, k.view);
        // lit guards against an empty comparison: two black pictures would agree as well, so more
        // than 100 pixels have to differ from the background.
        int lit = 0, wrong = 0;
        for (size_t i = 0; i < fresh.size(); i++) {
            lit += fresh[i] != 0xFF000000u;
            // A difference of 1 is allowed, since the two runs may round differently.
            wrong += ColourDistance(fresh[i], changed[i]) > 1;
        }
        EXPECT_GT(lit, 100) << k.name;
        EXPECT_EQ(wrong, 0) << k.name << ": centre " << std::hex << PixelAt(changed, 32, 32)
                            << " want " << PixelAt(fresh, 32, 32);
    }
}

TEST(D3DFog, TableFogRampsWithDepth)
{
    const D3DCOLOR fogColour = 0xFF2040C0, colour = 0xFFFFFFFF;
    struct {
        DWORD mode;
        float depth, density;
    } cases[] = {
        {D3DFOG_LINEAR, 5.0f, 0},    {D3DFOG_LINEAR, 20.0f, 0},  {D3DFOG_LINEAR, 40.0f, 0},
        {D3DFOG_LINEAR, 60.0f, 0},   {D3DFOG_EXP, 10.0f, 0.05f}, {D3DFOG_EXP2, 10.0f, 0.05f},
        {D3DFOG_EXP2, 30.0f, 0.05f},
    };
    for (auto& c : cases) {
        ResetTestDevice();
        IDirect3DDevice8* d = TestDevice();
        d->SetRenderState(D3DRS_FOGENABLE, TRUE);
        d->SetRenderState(D3DRS_FOGCOLOR, fogColour);
        d->SetRenderState(D3DRS_FOGTABLEMODE, c.mode);
        float start = 10.0f, end = 50.0f;
        // Render states are DWORDs, and the fog distances are passed as the bit pattern of a
        // float. Copying the bytes does that; a cast would turn 10.0f into the integer 10.
        DWORD bits;
        memcpy(&bits, &start, 4);
        d->SetRenderState(D3DRS_FOGSTART, bits);
        memcpy(&bits, &end, 4);
        d->SetRenderState(D3DRS_FOGEND, bits);
        memcpy(&bits, &c.density, 4);
        d->SetRenderState(D3DRS_FOGDENSITY, bits);
        // Pre-transformed: the eye depth is 1 / rhw.
        DrawScreenQuad(0, 0, 32, 32, colour, 0xFF000000, 0.5f, 1.0f / c.depth);
        // Transformed, from the same eye depth.
        D3DMATRIX proj = PerspectiveFovLH(1.0f, 1.0f, 1.0f, 100.0f);
        // Without this projection w would not be the eye depth, and the second quad would not test
        // the same thing as the first.
        d->SetTransform(D3DTS_PROJECTION, &proj);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        // The quad runs from the view axis to x = z and y = z, so on screen it fills the area
        // right of and above the centre at any depth. It stays clear of the first quad, and pixel
        // (48, 16) samples it.
        float z = c.depth;
        ColourVertex v[4] = {
            {0, z, z, colour}, {z, z, z, colour}, {0, 0, z, colour}, {z, 0, z, colour}};
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColourVertex));

        // f is the share of the surface's own colour that is left, 1 meaning no fog. With density
        // 0.05 at depth 10 the product is 0.5: EXP gives 0.607 and EXP2, which squares it, 0.779;
        // EXP2 at depth 30 gives 0.105.
        float f;
        if (c.mode == D3DFOG_LINEAR)
            f = (end - c.depth) / (end - start);
        else if (c.mode == D3DFOG_EXP)
            f = std::exp(-c.density * c.depth);
        else
            f = std::exp(-(c.density * c.depth) * (c.density * c.depth));
        // The linear formula leaves 0..1 outside the start and end distances, so it must be
        // limited before it is used as a weight.
        f = std::clamp(f, 0.0f, 1.0f);
        Vec4 fc = FromColour(fogColour), cc = FromColour(colour);
        // Mixes from the fog colour towards the surface. At depth 40 with f = 0.25, red is 32 +
        // (255 - 32) * 0.25 = 87.75, which rounds to 88.
        Vec4 e = {fc.r + (cc.r - fc.r) * f, fc.g + (cc.g - fc.g) * f, fc.b + (cc.b - fc.b) * f,
                  1.0f};
        auto px = ReadTarget();
        EXPECT_LE(ColourDistance(PixelAt(px, 10, 10), ToColour(e)), 2)
            << "rhw, mode " << c.mode << " at " << c.depth;
        EXPECT_LE(ColourDistance(PixelAt(px, 48, 16), ToColour(e)), 2)
            << "xyz, mode " << c.mode << " at " << c.depth;
    }
}

// Under an affine projection (fourth column 0, 0, 0, 1) table fog follows the device depth z
// in 0..1, as Direct3D fogs; under a perspective one it follows the eye depth.
TEST(D3DFog, TableFogByDeviceDepthUnderAnAffineProjection)
{
    const D3DCOLOR fogColour = 0xFF2040C0, colour = 0xFFFFFFFF;
    // With start 0.2 and end 0.8 these depths give f = 1 (clamped), 0.667, 0.167 and 0 (clamped),
    // so both ends and the ramp are covered.
    for (float depth : {0.1f, 0.4f, 0.7f, 0.95f}) {
        ResetTestDevice();
        IDirect3DDevice8* d = TestDevice();
        d->SetRenderState(D3DRS_FOGENABLE, TRUE);
        d->SetRenderState(D3DRS_FOGCOLOR, fogColour);
        d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
        float start = 0.2f, end = 0.8f;
        DWORD bits;
        memcpy(&bits, &start, 4);
        d->SetRenderState(D3DRS_FOGSTART, bits);
        memcpy(&bits, &end, 4);
        d->SetRenderState(D3DRS_FOGEND, bits);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        // With the depth test off, both quads show whatever depth they come out at.
        d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        d->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        // Orthographic: x and y from -1..1, z from 0..10 into 0..1.
        D3DMATRIX ortho = {};
        // With _34 zero and _44 one, w is 1 at every vertex, so it carries no depth and only z can
        // drive the fog.
        ortho._11 = ortho._22 = 1.0f;
        ortho._33 = 0.1f;
        ortho._44 = 1.0f;
        d->SetTransform(D3DTS_PROJECTION, &ortho);
        // The scale of 0.1 in the projection turns this back into the device depth. The two
        // readings differ widely: at depth 0.4 the eye-space z is 4, past the end at 0.8, so
        // fogging by it would give full fog in place of f = 0.667.
        float z = depth * 10.0f;
        ColourVertex v[4] = {{-1, 1, z, colour}, {0, 1, z, colour}, {-1, 0, z, colour},
                             {0, 0, z, colour}};
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColourVertex));

        float f = std::clamp((end - depth) / (end - start), 0.0f, 1.0f);
        Vec4 fc = FromColour(fogColour), cc = FromColour(colour);
        Vec4 e = {fc.r + (cc.r - fc.r) * f, fc.g + (cc.g - fc.g) * f, fc.b + (cc.b - fc.b) * f,
                  1.0f};
        auto px = ReadTarget();
        EXPECT_LE(ColourDistance(PixelAt(px, 16, 16), ToColour(e)), 2) << "z " << depth;

        // The same depths under a perspective projection: the eye depth against start and end.
        D3DMATRIX proj = PerspectiveFovLH(1.0f, 1.0f, 0.05f, 100.0f);
        // The near plane of 0.05 lies in front of the smallest eye depth, 0.1, so none of these
        // quads is clipped.
        d->SetTransform(D3DTS_PROJECTION, &proj);
        // The eye depth takes the same number as the device depth did, so the expected colour e
        // still holds. Fogging by device depth would fail here: eye depth 0.4 comes out as about
        // 0.875, past the fog's end.
        float eye = depth;
        ColourVertex p[4] = {{0, eye, eye, colour}, {eye, eye, eye, colour}, {0, 0, eye, colour},
                             {eye, 0, eye, colour}};
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, p, sizeof(ColourVertex));
        px = ReadTarget();
        EXPECT_LE(ColourDistance(PixelAt(px, 48, 16), ToColour(e)), 2) << "eye " << depth;
    }
}

// Covers the two ways to fog by vertex: a factor given in the specular alpha, and one derived from
// the eye depth once a vertex fog mode is set.
TEST(D3DFog, VertexFogFromSpecularAlphaAndFromDepth)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    d->SetRenderState(D3DRS_FOGENABLE, TRUE);
    // With black fog and a white surface the result is simply the factor: 0x40 in the specular
    // alpha gives grey 0x40.
    d->SetRenderState(D3DRS_FOGCOLOR, 0xFF000000);
    // Table fog off: the specular alpha is the fog factor.
    DrawScreenQuad(0, 0, 16, 16, 0xFFFFFFFF, 0x40000000);
    EXPECT_LE(ColourDistance(PixelAt(ReadTarget(), 8, 8), 0xFF404040), 2);
    // Vertex fog from the eye depth, linear between start and end.
    float start = 0.0f, end = 20.0f;
    DWORD bits;
    memcpy(&bits, &start, 4);
    d->SetRenderState(D3DRS_FOGSTART, bits);
    memcpy(&bits, &end, 4);
    d->SetRenderState(D3DRS_FOGEND, bits);
    // At eye depth 5 between 0 and 20 the factor is (20 - 5) / 20 = 0.75, and 0.75 * 255 = 191.25
    // gives grey 0xBF.
    d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    D3DMATRIX proj = PerspectiveFovLH(1.0f, 1.0f, 1.0f, 100.0f);
    d->SetTransform(D3DTS_PROJECTION, &proj);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // The quad spreads well past the edges of the view at depth 5, and the pixel sampled is
    // outside the first, smaller quad.
    ColourVertex v[4] = {{-5, 5, 5, 0xFFFFFFFF},
                         {5, 5, 5, 0xFFFFFFFF},
                         {-5, -5, 5, 0xFFFFFFFF},
                         {5, -5, 5, 0xFFFFFFFF}};
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColourVertex));
    EXPECT_LE(ColourDistance(PixelAt(ReadTarget(), 32, 32), 0xFFBFBFBF), 2);
}

// One texture-stage case: stage 0 (and optionally stage 1) against its formula.
struct StageCase {
    // Printed with a failure, as the cases run in one loop.
    const char* name;
    // The colour operation with its two arguments, then the alpha operation with its own two.
    DWORD cop, carg1, carg2, aop, aarg1, aarg2;
    // The third argument, which only MULTIPLYADD and LERP read. The test sets it for colour and
    // alpha alike.
    DWORD carg0 = D3DTA_CURRENT;
};

// Resolves one texture-stage argument for one channel (0 to 2 for red, green, blue, 3 for alpha).
// The source bits pick the colour, and the modifier bits are then applied on top.
float Arg(DWORD a, int ch, Vec4 diffuse, Vec4 tex, Vec4 factor, Vec4 current, Vec4 spec)
{
    Vec4 v;
    switch (a & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: v = diffuse; break;
    case D3DTA_TEXTURE: v = tex; break;
    case D3DTA_TFACTOR: v = factor; break;
    case D3DTA_SPECULAR: v = spec; break;
    // Reached for D3DTA_CURRENT, the result of the stages before; at stage 0 the caller passes the
    // diffuse colour for it.
    default: v = current; break;
    }
    float x = ch == 0 ? v.r : ch == 1 ? v.g : ch == 2 ? v.b : v.a;
    // Replication has to come before the complement. For the diffuse 0xC0306090 with both
    // modifiers each channel is 1 - 192/255 = 0.247; the other order would return the alpha
    // uninverted.
    if (a & D3DTA_ALPHAREPLICATE)
        x = v.a;
    if (a & D3DTA_COMPLEMENT)
        x = 1.0f - x;
    return x;
}

// The stage operations for a single channel. da, ta, fa and ca are the alphas of diffuse, texture,
// factor and current, used as blend weights, and a1a is the alpha of the first argument. The
// result is not clamped: ADD may pass 1 and SUBTRACT fall below 0.
float Op(DWORD op, float a0, float a1, float a2, float da, float ta, float fa, float ca, float a1a,
         float a2v)
{
    (void)a2v;
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 * a2;
    case D3DTOP_MODULATE2X: return 2 * a1 * a2;
    case D3DTOP_MODULATE4X: return 4 * a1 * a2;
    case D3DTOP_ADD: return a1 + a2;
    // The offset makes 0.5 the neutral value: adding 0.5 leaves the other argument as it was, and
    // less than that darkens it.
    case D3DTOP_ADDSIGNED: return a1 + a2 - 0.5f;
    case D3DTOP_ADDSIGNED2X: return 2 * (a1 + a2 - 0.5f);
    case D3DTOP_SUBTRACT: return a1 - a2;
    case D3DTOP_ADDSMOOTH: return a1 + a2 - a1 * a2;
    case D3DTOP_BLENDDIFFUSEALPHA: return a1 * da + a2 * (1 - da);
    case D3DTOP_BLENDTEXTUREALPHA: return a1 * ta + a2 * (1 - ta);
    case D3DTOP_BLENDFACTORALPHA: return a1 * fa + a2 * (1 - fa);
    // The premultiplied form: the first argument is taken as already scaled by the texture alpha,
    // so only the second gets a weight.
    case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + a2 * (1 - ta);
    case D3DTOP_BLENDCURRENTALPHA: return a1 * ca + a2 * (1 - ca);
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return a1 + a1a * a2;
    case D3DTOP_MODULATECOLOR_ADDALPHA: return a1 * a2 + a1a;
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return (1 - a1a) * a2 + a1;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return (1 - a1) * a2 + a1a;
    case D3DTOP_MULTIPLYADD: return a0 + a1 * a2;
    // The third argument is the weight of the first: 1 gives a1 and 0 gives a2.
    case D3DTOP_LERP: return a0 * a1 + (1 - a0) * a2;
    // DOTPRODUCT3 also ends here, because it needs all three channels at once. The test replaces
    // the 0 with its own sum.
    default: return 0;
    }
}

// Runs each operation through stage 0 and compares colour and alpha with Arg and Op. The target
// cannot show the alpha directly, so a second quad turns it into a grey through stage 1.
TEST(D3DTextureStages, EachOperationAgainstItsFormula)
{
    const StageCase cases[] = {
        {"selectarg1", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1,
         D3DTA_TEXTURE, 0},
        {"selectarg2", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2,
         D3DTA_TEXTURE, 0},
        {"modulate", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE,
         0},
        {"modulate2x", D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE2X,
         D3DTA_TEXTURE, 0},
        {"modulate4x", D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_MODULATE4X,
         D3DTA_TEXTURE, 3},
        {"add", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_ADD, D3DTA_TFACTOR, 0},
        {"addsigned", D3DTOP_ADDSIGNED, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_ADDSIGNED,
         D3DTA_TEXTURE, 0},
        {"addsigned2x", D3DTOP_ADDSIGNED2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_ADDSIGNED2X,
         D3DTA_TEXTURE, 0},
        {"subtract", D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SUBTRACT, D3DTA_DIFFUSE,
         D3DTA_TEXTURE},
        {"addsmooth", D3DTOP_ADDSMOOTH, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_ADDSMOOTH,
         D3DTA_TEXTURE, 0},
        {"blenddiffusealpha", D3DTOP_BLENDDIFFUSEALPHA, D3DTA_TEXTURE, D3DTA_TFACTOR,
         D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0},
        {"blendtexturealpha", D3DTOP_BLENDTEXTUREALPHA, D3DTA_TFACTOR, D3DTA_DIFFUSE,
         D3DTOP_BLENDTEXTUREALPHA, D3DTA_TFACTOR, D3DTA_DIFFUSE},
        {"blendfactoralpha", D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {"blendtexturealphapm", D3DTOP_BLENDTEXTUREALPHAPM, D3DTA_TFACTOR, D3DTA_DIFFUSE,
         D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0},
        {"blendcurrentalpha", D3DTOP_BLENDCURRENTALPHA, D3DTA_TEXTURE, D3DTA_TFACTOR,
         D3DTOP_SELECTARG1, D3DTA_CURRENT, 0},
        {"modulatealpha_addcolor", D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0},
        {"modulatecolor_addalpha", D3DTOP_MODULATECOLOR_ADDALPHA, D3DTA_TFACTOR, D3DTA_DIFFUSE,
         D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0},
        {"modulateinvalpha_addcolor", D3DTOP_MODULATEINVALPHA_ADDCOLOR, D3DTA_TEXTURE,
         D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0},
        {"modulateinvcolor_addalpha", D3DTOP_MODULATEINVCOLOR_ADDALPHA, D3DTA_TEXTURE,
         D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0},
        {"multiplyadd", D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MULTIPLYADD,
         D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TFACTOR},
        {"lerp", D3DTOP_LERP, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_LERP, D3DTA_TEXTURE,
         D3DTA_DIFFUSE, D3DTA_TFACTOR},
        {"complement", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, 0, D3DTOP_SELECTARG1,
         D3DTA_DIFFUSE | D3DTA_COMPLEMENT, 0},
        {"alphareplicate", D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_DIFFUSE,
         D3DTOP_SELECTARG2, 0, D3DTA_TFACTOR},
        {"both modifiers", D3DTOP_SELECTARG1,
         D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE | D3DTA_COMPLEMENT, 0, D3DTOP_SELECTARG1,
         D3DTA_TEXTURE | D3DTA_COMPLEMENT, 0},
        {"dotproduct3", D3DTOP_DOTPRODUCT3, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1,
         D3DTA_TEXTURE, 0},
        {"disabled alpha keeps the diffuse alpha", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         D3DTOP_DISABLE, D3DTA_TEXTURE, 0},
    };
    // The first set has a different value in most channels, which separates the operations from
    // each other. For modulate, red is 0.753 * 0.188 = 0.142, or 36.
    const struct {
        D3DCOLOR diffuse, texture, factor;
    } sets[] = {
            {0xC0306090, 0x80C08040, 0x40A0FF20},
            // Channels and alphas at 0 and 255: blends that take one side whole, results that
            // clamp at both ends.
            {0x00FF0000, 0xFF00FF00, 0x80FF00FF},
    };
    for (const auto& set : sets) {
        const D3DCOLOR diffuseC = set.diffuse, texC = set.texture, factorC = set.factor;
        // Adds the colours of the set to any failure message in this scope, since the case name
        // alone does not tell which set was in use.
        SCOPED_TRACE(testing::Message() << std::hex << "diffuse " << diffuseC << " texture "
                                        << texC << " factor " << factorC);
        // S only fills the specular parameter of Arg, as none of the cases selects that argument.
        const Vec4 D = FromColour(diffuseC), T = FromColour(texC), F = FromColour(factorC),
                   S = {0, 0, 0, 1};
        uint32_t texel = texC;
        for (const StageCase& c : cases) {
            // Reset for each case, so the stage 1 settings made below do not reach the first quad
            // of the next case.
            ResetTestDevice();
            IDirect3DDevice8* d = TestDevice();
            IDirect3DTexture8* t = MakeTexture(1, 1, &texel);
            d->SetTexture(0, t);
            d->SetRenderState(D3DRS_TEXTUREFACTOR, factorC);
            d->SetTextureStageState(0, D3DTSS_COLOROP, c.cop);
            d->SetTextureStageState(0, D3DTSS_COLORARG1, c.carg1);
            d->SetTextureStageState(0, D3DTSS_COLORARG2, c.carg2);
            d->SetTextureStageState(0, D3DTSS_COLORARG0, c.carg0);
            d->SetTextureStageState(0, D3DTSS_ALPHAOP, c.aop);
            d->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.aarg1);
            d->SetTextureStageState(0, D3DTSS_ALPHAARG2, c.aarg2);
            d->SetTextureStageState(0, D3DTSS_ALPHAARG0, c.carg0);
            // The result's alpha goes to the target's colour through a second stage, so it is
            // seen.
            DrawScreenQuad(0, 0, 16, 16, diffuseC);
            d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            // The colour of stage 1 is the alpha that stage 0 left, copied to the three channels.
            // Stage 0 is unchanged, so this second quad at x 16 to 32 shows the alpha of the same
            // computation.
            d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT | D3DTA_ALPHAREPLICATE);
            DrawScreenQuad(16, 0, 32, 16, diffuseC);

            // At the first stage the current colour is the diffuse one.
            Vec4 cur = D, e{};
            float ch[4];
            for (int k = 0; k < 3; k++) {
                float a0 = Arg(c.carg0, k, D, T, F, cur, S), a1 = Arg(c.carg1, k, D, T, F, cur, S),
                      a2 = Arg(c.carg2, k, D, T, F, cur, S);
                // The alpha of the first colour argument, with its modifiers applied, for the four
                // operations that mix alpha and colour.
                float a1a = Arg(c.carg1, 3, D, T, F, cur, S);
                ch[k] = Op(c.cop, a0, a1, a2, D.a, T.a, F.a, cur.a, a1a, 0);
            }
            // Both vectors are shifted by a half, so 0..1 stands for -0.5..0.5, and the factor 4
            // brings the product back to full scale. For the first set the sum is about -0.095, so
            // the value is -0.38 and shows as 0.
            if (c.cop == D3DTOP_DOTPRODUCT3) {
                float dot = 0;
                for (int k = 0; k < 3; k++)
                    dot += (Arg(c.carg1, k, D, T, F, cur, S) - 0.5f) *
                           (Arg(c.carg2, k, D, T, F, cur, S) - 0.5f);
                // The dot product fills the alpha as well, whatever the alpha operation says;
                // hence the assignment to all four and the skipped alpha branch.
                ch[0] = ch[1] = ch[2] = ch[3] = 4 * dot;
            } else if (c.aop == D3DTOP_DISABLE) {
                // A disabled alpha operation passes the current alpha on, which at stage 0 is the
                // diffuse alpha.
                ch[3] = cur.a;
            } else {
                // The alpha operation uses the same formulas with channel 3 of its own arguments.
                // Arg still applies the modifiers, so a complemented diffuse alpha of 0xC0 becomes
                // 0x3F.
                ch[3] = Op(c.aop, Arg(c.carg0, 3, D, T, F, cur, S),
                           Arg(c.aarg1, 3, D, T, F, cur, S),
                           Arg(c.aarg2, 3, D, T, F, cur, S), D.a, T.a, F.a, cur.a,
                           Arg(c.aarg1, 3, D, T, F, cur, S), 0);
            }
            e = {ch[0], ch[1], ch[2], 1.0f};
            // The expected second quad: the alpha as a grey. ToColour clamps it as it does the
            // colour.
            Vec4 ea = {ch[3], ch[3], ch[3], 1.0f};
            auto px = ReadTarget();
            EXPECT_LE(ColourDistance(PixelAt(px, 8, 8), ToColour(e)), 2)
                << c.name << ": got " << std::hex << PixelAt(px, 8, 8) << " want " << ToColour(e);
            EXPECT_LE(ColourDistance(PixelAt(px, 24, 8), ToColour(ea)), 2)
                << c.name << " alpha: got " << std::hex << PixelAt(px, 24, 8) << " want "
                << ToColour(ea);
            d->SetTexture(0, nullptr);
            t->Release();
        }
    }
}

// Checks that a stage can write to the temporary register and leave the current colour alone, and
// that a disabled stage ends the cascade.
TEST(D3DTextureStages, TempResultAndSecondStage)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF204080);
    // Stage 0 puts the factor in temp; stage 1 adds the diffuse to it.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    // Sent to temp, the result of stage 0 does not replace the current colour, which stays the
    // diffuse 0x101010. Stage 1 can thus add the two: 0x204080 + 0x101010 = 0x305090.
    d->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_TEMP);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEMP);
    d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    DrawScreenQuad(0, 0, 16, 16, 0xFF101010);
    EXPECT_LE(ColourDistance(PixelAt(ReadTarget(), 8, 8), 0xFF305090), 1);
    // A disabled stage 0 ends the cascade at the diffuse colour.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    // Stage 1 is still set to ADD with temp as an argument, so if it ran in spite of the disabled
    // stage before it, the colour would not have to be the diffuse one.
    DrawScreenQuad(0, 0, 16, 16, 0xFF101010);
    EXPECT_LE(ColourDistance(PixelAt(ReadTarget(), 8, 8), 0xFF101010), 1);
}

// Each stage's result is clamped to 0..1 before the next stage takes it: a sum past 1 less a
// half is a half, a difference below 0 plus a half is a half.
TEST(D3DTextureStages, EachStageClampsItsResult)
{
    // For the sum, 0xC0 twice is 1.506, held to 1, and less 0.502 gives 0x7F; without the clamp it
    // would come out white. For the difference, 0.251 - 0.502 is held to 0, and adding 0.502 gives
    // 0x80; without the clamp it would be 0x40.
    const struct {
        const char* what;
        DWORD first, second;
        D3DCOLOR diffuse, factor;
    } cases[] = {
            {"past 1", D3DTOP_ADD, D3DTOP_SUBTRACT, 0xFFC0C0C0, 0xFF808080},
            {"below 0", D3DTOP_SUBTRACT, D3DTOP_ADD, 0xFF404040, 0xFF808080},
    };
    for (const auto& c : cases) {
        ResetTestDevice();
        IDirect3DDevice8* d = TestDevice();
        d->SetRenderState(D3DRS_TEXTUREFACTOR, c.factor);
        // Stage 0: the diffuse with itself against the factor's half: 1.5 or -0.25.
        d->SetTextureStageState(0, D3DTSS_COLOROP, c.first);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        // The sum takes the diffuse colour twice so as to pass 1, and the difference takes the
        // larger factor away from the diffuse colour so as to fall below 0.
        d->SetTextureStageState(0, D3DTSS_COLORARG2,
                                c.first == D3DTOP_ADD ? D3DTA_DIFFUSE : D3DTA_TFACTOR);
        d->SetTextureStageState(1, D3DTSS_COLOROP, c.second);
        d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
        d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        DrawScreenQuad(0, 0, 16, 16, c.diffuse);
        uint32_t got = PixelAt(ReadTarget(), 8, 8);
        EXPECT_LE(ColourDistance(got, c.first == D3DTOP_ADD ? 0xFF7F7F7F : 0xFF808080), 2)
                << c.what << std::hex << ": got " << got;
    }
}

// The first stage yields no colour of its own to look at: its texture shifts the coordinates of
// the next stage, and the half of the second texture that is hit shows whether the shift was
// applied.
TEST(D3DTextureStages, BumpEnvironmentMapOffsetsTheNextStage)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    // Stage 0: a V8U8 bump map of (du, dv) = (0.5, 0); stage 1: a texture of two halves.
    IDirect3DTexture8* bump = nullptr;
    // V8U8 holds two signed bytes for each texel, the shift in u first and then in v, which is why
    // the bytes are written as signed char below.
    ASSERT_EQ(d->CreateTexture(1, 1, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, &bump), D3D_OK);
    D3DLOCKED_RECT lr;
    bump->LockRect(0, &lr, nullptr, 0);
    ((signed char*)lr.pBits)[0] = 64; // du ~ 0.5
    ((signed char*)lr.pBits)[1] = 0;
    bump->UnlockRect(0);
    // Red on the left half of u and blue on the right, so a shift of half a texture exchanges the
    // two colours.
    uint32_t halves[2] = {0xFFFF0000, 0xFF0000FF};
    IDirect3DTexture8* env = MakeTexture(2, 1, halves);
    d->SetTexture(0, bump);
    d->SetTexture(1, env);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    // The matrix entries are passed as the bits of floats, like the other float states.
    float one = 1.0f, zero = 0.0f;
    DWORD b1, b0;
    memcpy(&b1, &one, 4);
    memcpy(&b0, &zero, 4);
    // The identity matrix: du moves u and dv moves v, unscaled. With 64 of 127 the shift in u is
    // about 0.504.
    d->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, b1);
    d->SetTextureStageState(0, D3DTSS_BUMPENVMAT01, b0);
    d->SetTextureStageState(0, D3DTSS_BUMPENVMAT10, b0);
    d->SetTextureStageState(0, D3DTSS_BUMPENVMAT11, b1);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Stage 1 would by default read its own coordinate set; it is pointed at set 0, the set the
    // shift is worked out for in this test.
    d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    // The left quarter samples u = 0.125 + 0.5: the right (blue) half.
    DrawScreenQuad(0, 0, 16, 16, 0xFFFFFFFF);

    // Pixel 2 of 16 has u = 0.125 and would sample red if unshifted. With the shift it samples
    // near 0.63, which is blue.
    EXPECT_LE(ColourDistance(PixelAt(ReadTarget(), 2, 8), 0xFF0000FF), 2);
    d->SetTexture(0, nullptr);
    d->SetTexture(1, nullptr);
    bump->Release();
    env->Release();
}

// The fragment's alpha is 0x80 throughout and stands on the left of the comparison: LESS passes
// for a reference of 0x81 but not for 0x80. References next to 0x80 show an error of one step or a
// swapped comparison.
TEST(D3DAlphaTest, EachComparisonAgainstTheReference)
{
    struct {
        DWORD func, ref;
        bool drawn;
    } cases[] = {
        {D3DCMP_NEVER, 0x80, false},        {D3DCMP_LESS, 0x80, false},
        {D3DCMP_LESS, 0x81, true},          {D3DCMP_EQUAL, 0x80, true},
        {D3DCMP_EQUAL, 0x7F, false},        {D3DCMP_LESSEQUAL, 0x80, true},
        {D3DCMP_GREATER, 0x80, false},      {D3DCMP_GREATER, 0x7F, true},
        {D3DCMP_NOTEQUAL, 0x80, false},     {D3DCMP_GREATEREQUAL, 0x80, true},
        {D3DCMP_GREATEREQUAL, 0x81, false}, {D3DCMP_ALWAYS, 0xFF, true},
    };
    for (auto& c : cases) {
        ResetTestDevice();
        IDirect3DDevice8* d = TestDevice();
        d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        d->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        d->SetRenderState(D3DRS_ALPHAREF, c.ref);
        // The alpha comes from the vertex, so the test needs no texture to control it.
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        DrawScreenQuad(0, 0, 16, 16, 0x80FFFFFF);
        // The target stores no alpha, so the white quad of alpha 0x80 reads back as opaque white
        // when it was drawn.
        EXPECT_EQ(PixelAt(ReadTarget(), 8, 8) == 0xFFFFFFFFu, c.drawn)
            << "func " << c.func << " ref " << c.ref;
    }
}

// The Direct3D blend factor for one channel of source s and destination dst. Factors named after a
// colour use the channel asked for; those named after an alpha use the same value for each
// channel.
float BlendFactor(DWORD f, Vec4 s, Vec4 dst, int ch, bool alpha)
{
    float sc = ch == 0 ? s.r : ch == 1 ? s.g : ch == 2 ? s.b : s.a;
    float dc = ch == 0 ? dst.r : ch == 1 ? dst.g : ch == 2 ? dst.b : dst.a;
    switch (f) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 1;
    case D3DBLEND_SRCCOLOR: return sc;
    case D3DBLEND_INVSRCCOLOR: return 1 - sc;
    case D3DBLEND_SRCALPHA: return s.a;
    case D3DBLEND_INVSRCALPHA: return 1 - s.a;
    case D3DBLEND_DESTALPHA: return dst.a;
    case D3DBLEND_INVDESTALPHA: return 1 - dst.a;
    case D3DBLEND_DESTCOLOR: return dc;
    case D3DBLEND_INVDESTCOLOR: return 1 - dc;
    // For colour this is the smaller of the source alpha and the room left in the destination
    // alpha; for the alpha channel the factor is 1. With an opaque destination the colour factor
    // is thus 0.
    case D3DBLEND_SRCALPHASAT: return alpha ? 1 : std::min(s.a, 1 - dst.a);
    default: return 1;
    }
}

// Draws one source colour over a fixed background with each pair of blend factors and compares the
// results with the blend equation. The caller runs it for a translucent and an opaque source.
void EveryFactorPairOf(D3DCOLOR srcC)
{
    const D3DCOLOR dstC = 0xFF6080A0;
    const Vec4 S = FromColour(srcC), Dst = FromColour(dstC);
    ResetTestDevice(dstC);
    IDirect3DDevice8* d = TestDevice();
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // Each pair on a cell of its own; the target is read back once per source factor.
    for (DWORD sf = D3DBLEND_ZERO; sf <= D3DBLEND_BOTHINVSRCALPHA; sf++) {
        // The cells still hold the pictures of the previous source factor, and blending reads what
        // lies below, so the background has to be restored first.
        d->Clear(0, nullptr, D3DCLEAR_TARGET, dstC, 1.0f, 0);
        d->SetRenderState(D3DRS_SRCBLEND, sf);
        // The destination list ends at INVDESTCOLOR because the factors after it are meant for the
        // source only.
        for (DWORD df = D3DBLEND_ZERO; df <= D3DBLEND_INVDESTCOLOR; df++) {
            d->SetRenderState(D3DRS_DESTBLEND, df);
            // D3DBLEND_ZERO is 1, so subtracting 1 starts the cells at x = 0. The ten factors take
            // 4 pixels each, 40 in all.
            float x = (float)(df - 1) * 4;
            DrawScreenQuad(x, 0, x + 4, 4, srcC);
        }
        auto px = ReadTarget();
        for (DWORD df = D3DBLEND_ZERO; df <= D3DBLEND_INVDESTCOLOR; df++) {
            DWORD s = sf, dd = df;
            // The two BOTH factors set source and destination together, so the destination factor
            // that was chosen must have no effect. The expected pair is replaced here, and the ten
            // cells of such a row should look alike.
            if (sf == D3DBLEND_BOTHSRCALPHA) {
                s = D3DBLEND_SRCALPHA;
                dd = D3DBLEND_INVSRCALPHA;
            } else if (sf == D3DBLEND_BOTHINVSRCALPHA) {
                s = D3DBLEND_INVSRCALPHA;
                dd = D3DBLEND_SRCALPHA;
            }
            float ch[3];
            for (int k = 0; k < 3; k++) {
                float sc = k == 0   ? S.r
                           : k == 1 ? S.g
                                    : S.b,
                      dc = k == 0   ? Dst.r
                           : k == 1 ? Dst.g
                                    : Dst.b;
                // For red with SRCALPHA and INVSRCALPHA and the source 0x60C04020: 192 * 0.376 +
                // 96 * 0.624 = 132. Sums above 1 are clamped by ToColour, as the target does.
                ch[k] =
                    sc * BlendFactor(s, S, Dst, k, false) + dc * BlendFactor(dd, S, Dst, k, false);
            }
            D3DCOLOR want = ToColour({ch[0], ch[1], ch[2], 1.0f});
            // One pixel in from the cell's corner, so that a neighbouring cell is not read.
            uint32_t got = PixelAt(px, (df - 1) * 4 + 1, 1);
            EXPECT_LE(ColourDistance(got, want), 2)
                    << "source colour " << std::hex << srcC << std::dec << ", src " << sf
                    << " dest " << df << ": got " << std::hex << got << " want " << want;
        }
    }
}

// A translucent source, and an opaque one: with alpha one some pairs need no blending, the
// others (additive among them) still add what lies below.
TEST(D3DBlending, EveryFactorPair)
{
    for (const D3DCOLOR srcC : {0x60C04020u, 0xFFC04020u})
        EveryFactorPairOf(srcC);
}

// The test target is X8R8G8B8: its alpha reads as one, though it was cleared with alpha zero.
TEST(D3DBlending, TargetWithoutAlphaHasDestinationAlphaOne)
{
    // Background and source both have alpha 0. A layer that read the cleared value would turn the
    // DESTALPHA cases black, while with an alpha of one DESTALPHA keeps the full colour and
    // INVDESTALPHA removes it.
    const D3DCOLOR dstC = 0x00336699, srcC = 0x00C04020;
    struct {
        DWORD src, dest;
        D3DCOLOR want;
    } cases[] = {
        {D3DBLEND_ZERO, D3DBLEND_DESTALPHA, 0xFF336699},
        {D3DBLEND_ZERO, D3DBLEND_INVDESTALPHA, 0xFF000000},
        {D3DBLEND_DESTALPHA, D3DBLEND_ZERO, 0xFFC04020},
        {D3DBLEND_INVDESTALPHA, D3DBLEND_ONE, 0xFF336699},
        {D3DBLEND_SRCALPHASAT, D3DBLEND_ONE, 0xFF336699},
    };
    for (auto& c : cases) {
        ResetTestDevice(dstC);
        IDirect3DDevice8* d = TestDevice();
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, c.src);
        d->SetRenderState(D3DRS_DESTBLEND, c.dest);
        DrawScreenQuad(0, 0, 8, 8, srcC);
        EXPECT_LE(ColourDistance(PixelAt(ReadTarget(), 4, 4), c.want), 1)
            << "src " << c.src << " dest " << c.dest << ": got " << std::hex
            << PixelAt(ReadTarget(), 4, 4);
    }
}

// Checks that a z bias decides between surfaces at one depth, and then that depth writes can be
// switched off.
TEST(D3DDepth, ZBiasPullsCoplanarSurfacesForward)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    DrawScreenQuad(0, 0, 32, 32, 0xFFFF0000, 0xFF000000, 0.5f);
    // With LESS an equal depth fails, so the green quad stays hidden until the bias brings it
    // nearer. LESSEQUAL would let it through either way and prove nothing.
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    DrawScreenQuad(0, 0, 32, 32, 0xFF00FF00, 0xFF000000, 0.5f);
    EXPECT_EQ(PixelAt(ReadTarget(), 16, 16), 0xFFFF0000u);
    d->SetRenderState(D3DRS_ZBIAS, 1);
    DrawScreenQuad(0, 0, 32, 32, 0xFF00FF00, 0xFF000000, 0.5f);
    EXPECT_EQ(PixelAt(ReadTarget(), 16, 16), 0xFF00FF00u);
    // Z write off leaves the depth alone: a farther quad still shows through afterwards.
    d->SetRenderState(D3DRS_ZBIAS, 0);
    // These quads go on an untouched part of the target, where the depth is still the cleared one.
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    DrawScreenQuad(32, 32, 64, 64, 0xFF0000FF, 0xFF000000, 0.2f);
    // If the blue quad had stored its 0.2, this one at 0.4 would fail LESSEQUAL and blue would
    // remain.
    DrawScreenQuad(32, 32, 64, 64, 0xFFFFFFFF, 0xFF000000, 0.4f);
    EXPECT_EQ(PixelAt(ReadTarget(), 48, 48), 0xFFFFFFFFu);
}

// A pre-transformed vertex with two coordinate sets, ordered as D3DFVF_XYZRHW | D3DFVF_DIFFUSE |
// D3DFVF_TEX2 requires.
struct Tex2Vertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u0, v0, u1, v1;
};

// Each corner carries the same coordinates, so the quad is one flat sample: u = 0.25 hits the red
// texel and u = 0.75 the green one. The colour tells which set was used and whether the matrix was
// applied.
TEST(D3DTexCoords, IndexAndTransformChooseTheSampledTexel)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    uint32_t two[2] = {0xFFFF0000, 0xFF00FF00};
    IDirect3DTexture8* t = MakeTexture(2, 1, two);
    d->SetTexture(0, t);
    // Wrapping is needed for the scroll below, which takes u to 0.75 + 0.5 = 1.25 and so back to
    // 0.25.
    d->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    const DWORD fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2;
    d->SetVertexShader(fvf);
    auto draw = [&]() {
        // Set 0 samples the left texel, set 1 the right one.
        Tex2Vertex v[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0.25f, 0.5f, 0.75f, 0.5f},
                           {16, 0, 0.5f, 1, 0xFFFFFFFF, 0.25f, 0.5f, 0.75f, 0.5f},
                           {0, 16, 0.5f, 1, 0xFFFFFFFF, 0.25f, 0.5f, 0.75f, 0.5f},
                           {16, 16, 0.5f, 1, 0xFFFFFFFF, 0.25f, 0.5f, 0.75f, 0.5f}};
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Tex2Vertex));
        return PixelAt(ReadTarget(), 8, 8);
    };
    EXPECT_EQ(draw(), 0xFFFF0000u);
    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
    EXPECT_EQ(draw(), 0xFF00FF00u);
    // A scroll of half a texture in the third row moves set 1 back to the left texel.
    D3DMATRIX m = Identity();
    // A pair of texture coordinates is extended to (u, v, 1, 0) before the multiplication, so the
    // shift belongs in the third row. In the fourth row, where positions have theirs, it would be
    // multiplied by 0.
    m._31 = 0.5f;
    d->SetTransform(D3DTS_TEXTURE0, &m);
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    EXPECT_EQ(draw(), 0xFFFF0000u);
    // The matrix stays set; disabling the flags alone must be enough to stop it from being
    // applied.
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    EXPECT_EQ(draw(), 0xFF00FF00u);
    d->SetTexture(0, nullptr);
    t->Release();
}

// First the choice of mip level, then the three address modes for coordinates beyond 1.
TEST(D3DSampling, MipFilterAndAddressModes)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    // Level 0 red, level 1 green: a quad at half size takes level 1 once mipmapping is on.
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(d->CreateTexture(8, 8, 2, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    for (UINT l = 0; l < 2; l++) {
        D3DLOCKED_RECT lr;
        t->LockRect(l, &lr, nullptr, 0);
        // Level 0 is 8 by 8 and level 1 is 4 by 4, and each has a pitch of its own.
        for (UINT y = 0; y < (8u >> l); y++)
            for (UINT x = 0; x < (8u >> l); x++)
                ((uint32_t*)((BYTE*)lr.pBits + y * lr.Pitch))[x] = l ? 0xFF00FF00 : 0xFFFF0000;
        t->UnlockRect(l);
    }
    d->SetTexture(0, t);
    // The quad has 8 texels over 4 pixels, two for each pixel, which asks for level 1. With no mip
    // filter set the base level is used all the same.
    DrawScreenQuad(0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(PixelAt(ReadTarget(), 2, 2), 0xFFFF0000u);
    d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    DrawScreenQuad(0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(PixelAt(ReadTarget(), 2, 2), 0xFF00FF00u);
    d->SetTexture(0, nullptr);
    t->Release();

    // u from 0 to 2 over 16 pixels on a texture of two texels (red, green).
    uint32_t two[2] = {0xFFFF0000, 0xFF00FF00};
    IDirect3DTexture8* t2 = MakeTexture(2, 1, two);
    d->SetTexture(0, t2);
    d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    // u at pixel x is (x + 0.5) / 8, so 1.3125 at pixel 10 and 1.8125 at pixel 14. Wrapping gives
    // 0.3125 (red) and 0.8125 (green), mirroring 0.6875 (green) and 0.1875 (red), and clamping
    // stays on the last texel, green.
    struct {
        DWORD mode;
        D3DCOLOR at10, at14;
    } cases[] = {
        {D3DTADDRESS_WRAP, 0xFFFF0000, 0xFF00FF00},
        {D3DTADDRESS_MIRROR, 0xFF00FF00, 0xFFFF0000},
        {D3DTADDRESS_CLAMP, 0xFF00FF00, 0xFF00FF00},
    };
    for (auto& c : cases) {
        d->SetTextureStageState(0, D3DTSS_ADDRESSU, c.mode);
        // The x edges sit half a pixel to the left, so that u runs from 0 to 2 over exactly the
        // pixels 0 to 15.
        TLVertex v[4] = {{-0.5f, 20, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                         {15.5f, 20, 0.5f, 1, 0xFFFFFFFF, 0, 2, 0},
                         {-0.5f, 24, 0.5f, 1, 0xFFFFFFFF, 0, 0, 1},
                         {15.5f, 24, 0.5f, 1, 0xFFFFFFFF, 0, 2, 1}};
        d->SetVertexShader(kTLFvf);
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex));
        auto px = ReadTarget();
        EXPECT_EQ(PixelAt(px, 10, 22), c.at10) << "mode " << c.mode;
        EXPECT_EQ(PixelAt(px, 14, 22), c.at14) << "mode " << c.mode;
    }
    d->SetTexture(0, nullptr);
    t2->Release();
}

// Fills a quad in wireframe and then solid, with the same pixel looked at both times: background
// in the first and white in the second.
TEST(D3DFillModes, WireframeDrawsTheEdgesOnly)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    d->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    DrawScreenQuad(8, 8, 40, 40, 0xFFFFFFFF);
    auto px = ReadTarget();
    EXPECT_EQ(PixelAt(px, 20, 16), 0xFF000000u); // inside, off the diagonal
    int top = 0;
    // Counts the 28 pixels from 10 to 37 of the top edge, which must have no gaps. The corners are
    // left out, where line ends may be drawn differently.
    for (UINT x = 10; x < 38; x++)
        top += PixelAt(px, x, 8) == 0xFFFFFFFFu;
    EXPECT_EQ(top, 28);
    d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    DrawScreenQuad(8, 8, 40, 40, 0xFFFFFFFF);
    EXPECT_EQ(PixelAt(ReadTarget(), 20, 16), 0xFFFFFFFFu);
}

// One vertex gives a square of 8 pixels about (20, 20), pixels 16 to 23, with the texture spread
// over it. A pixel in each quarter shows its orientation, and (26, 26) shows that it ends where it
// should.
TEST(D3DPoints, SpritesTakeTheTextureTopLeftFirst)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    // Red and green are the upper row, blue and white the lower, so a sprite flipped in either
    // direction fails.
    uint32_t quad[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    IDirect3DTexture8* t = MakeTexture(2, 2, quad);
    d->SetTexture(0, t);
    float size = 8.0f;
    DWORD bits;
    memcpy(&bits, &size, 4);
    d->SetRenderState(D3DRS_POINTSIZE, bits);
    d->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    // The coordinates in the vertex are 0, 0. With sprites enabled they must be replaced by
    // coordinates across the square, or all four samples would be red.
    TLVertex v = {20, 20, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0};
    d->SetVertexShader(kTLFvf);
    ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof v), D3D_OK);
    auto px = ReadTarget();
    EXPECT_EQ(PixelAt(px, 17, 17), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(px, 22, 17), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(px, 17, 22), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(px, 22, 22), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(px, 26, 26), 0xFF000000u);
    d->SetTexture(0, nullptr);
    t->Release();
}

// Draws with a pixel shader given as GLSL and checks that fog and alpha test still act on its
// output. It ends with the error paths of deletion and compilation.
TEST(D3DPixelShaderHook, ShaderColourThenAlphaTestAndFog)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    uint32_t texel = 0xFF808080;
    IDirect3DTexture8* t = MakeTexture(1, 1, &texel);
    d->SetTexture(0, t);
    DWORD ps = 0;
    // The source defines sr_pixel_shader and relies on the layer to declare the constants, the
    // texture and the interpolated inputs that it names.
    const char* glsl =
        "vec4 sr_pixel_shader() {\n"
        "    return u_psConst[0] * texture(u_tex0, v_tex0.xy) + v_diffuse * u_psConst[1];\n"
        "}\n";
    ASSERT_EQ(SrD3DCreatePixelShaderFromGlsl(d, glsl, 1, &ps), D3D_OK);
    ASSERT_EQ(d->SetPixelShader(ps), D3D_OK);
    // Two constants of four floats. The grey texel of 0.502 times (1, 0.5, 0, 1) plus white times
    // (0, 0, 0.5, 0) gives (0.502, 0.251, 0.5), that is 0x804080, with alpha 1.
    float c[8] = {1.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.0f};
    ASSERT_EQ(d->SetPixelShaderConstant(0, c, 2), D3D_OK);
    DrawScreenQuad(0, 0, 16, 16, 0xFFFFFFFF);
    EXPECT_LE(ColourDistance(PixelAt(ReadTarget(), 8, 8), 0xFF804080), 2);
    // Fog from the specular alpha is applied to the shader's colour.
    d->SetRenderState(D3DRS_FOGENABLE, TRUE);
    d->SetRenderState(D3DRS_FOGCOLOR, 0xFF000000);
    // A specular alpha of 0x80 leaves half of 0x804080 over black fog: 0x402040.
    DrawScreenQuad(16, 0, 32, 16, 0xFFFFFFFF, 0x80000000);
    EXPECT_LE(ColourDistance(PixelAt(ReadTarget(), 24, 8), 0xFF402040), 2);
    // The alpha test follows the shader.
    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // The shader's alpha is 1, and GREATER than 0xFF cannot hold, so nothing may be drawn.
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    d->SetRenderState(D3DRS_ALPHAREF, 0xFF);
    DrawScreenQuad(32, 0, 48, 16, 0xFFFFFFFF);
    EXPECT_EQ(PixelAt(ReadTarget(), 40, 8), 0xFF000000u);
    // The shader is taken off the device before it is deleted.
    d->SetPixelShader(0);
    EXPECT_EQ(d->DeletePixelShader(ps), D3D_OK);
    // The handle is gone after the first deletion, so a second one has to report an error.
    EXPECT_EQ(d->DeletePixelShader(ps), D3DERR_INVALIDCALL);
    EXPECT_EQ(
        SrD3DCreatePixelShaderFromGlsl(d, "vec4 sr_pixel_shader() { return nonsense; }", 0, &ps),
        D3DERR_INVALIDCALL);
    d->SetTexture(0, nullptr);
    t->Release();
}

// Draws from a vertex and an index buffer with a base vertex, then from user memory, and then as a
// fan and as lines.
TEST(D3DDraws, IndexedBuffersWithBaseVertexAndUserPointers)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(8 * sizeof(TLVertex), D3DUSAGE_WRITEONLY, kTLFvf,
                                    D3DPOOL_MANAGED, &vb),
              D3D_OK);
    ASSERT_EQ(d->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib),
              D3D_OK);
    TLVertex* v;
    vb->Lock(0, 0, (BYTE**)&v, 0);
    // Two quads in one buffer: red from vertex 0 at x = 0, green from vertex 4 at x = 32. The
    // colour and place on screen tell which vertices a draw has used.
    for (int q = 0; q < 2; q++) {
        float x = q * 32.0f;
        D3DCOLOR c = q ? 0xFF00FF00 : 0xFFFF0000;
        v[q * 4 + 0] = {x, 0, 0.5f, 1, c, 0, 0, 0};
        v[q * 4 + 1] = {x + 16, 0, 0.5f, 1, c, 0, 0, 0};
        v[q * 4 + 2] = {x, 16, 0.5f, 1, c, 0, 0, 0};
        v[q * 4 + 3] = {x + 16, 16, 0.5f, 1, c, 0, 0, 0};
    }
    vb->Unlock();
    WORD* idx;
    ib->Lock(0, 0, (BYTE**)&idx, 0);
    // Two triangles that share the edge from vertex 1 to vertex 2. The indices count from 0; the
    // base vertex given to SetIndices moves them to the second quad.
    const WORD quad[6] = {0, 1, 2, 2, 1, 3};
    memcpy(idx, quad, sizeof quad);
    ib->Unlock();
    d->SetVertexShader(kTLFvf);
    d->SetStreamSource(0, vb, sizeof(TLVertex));
    d->SetIndices(ib, 4); // the second quad
    ASSERT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    auto px = ReadTarget();
    EXPECT_EQ(PixelAt(px, 40, 8), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(px, 8, 8), 0xFF000000u);
    // The same from user memory; stream 0 and the indices are forgotten afterwards.
    ASSERT_EQ(d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, quad, D3DFMT_INDEX16, v,
                                        sizeof(TLVertex)),
              D3D_OK);
    EXPECT_EQ(PixelAt(ReadTarget(), 8, 8), 0xFFFF0000u);
    IDirect3DVertexBuffer8* cur = nullptr;
    UINT stride = 0;
    d->GetStreamSource(0, &cur, &stride);
    EXPECT_EQ(cur, nullptr);
    // A fan and a line list.
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // The corners go round the square, as a fan needs: the triangles are 0, 1, 2 and 0, 2, 3. The
    // strips in the other tests go in a zigzag.
    TLVertex fan[4] = {{0, 32, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                       {16, 32, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                       {16, 48, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                       {0, 48, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
    ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, fan, sizeof(TLVertex)), D3D_OK);
    TLVertex line[2] = {{32, 40, 0.5f, 1, 0xFF00FFFF, 0, 0, 0},
                        {60, 40, 0.5f, 1, 0xFF00FFFF, 0, 0, 0}};
    ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(TLVertex)), D3D_OK);
    px = ReadTarget();
    EXPECT_EQ(PixelAt(px, 8, 40), 0xFFFFFFFFu);
    int lit = 0;
    // Two pixels are left out at each end, because whether a line's end pixels are drawn depends
    // on the rasterisation rule. That leaves 34 to 57, 24 pixels.
    for (UINT x = 34; x < 58; x++)
        lit += PixelAt(px, x, 40) == 0xFF00FFFFu;
    EXPECT_EQ(lit, 24);
    d->SetIndices(nullptr, 0);
    vb->Release();
    ib->Release();
}

// Static buffers share GL stores: each draw takes its own buffer's vertices and indices, a
// relock and a discard change that buffer alone, and buffers without a vertex format may begin
// at any multiple of four bytes, not of the stride they are drawn with.
TEST(D3DDraws, StaticBuffersSharingStoresKeepTheirOwnContents)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetVertexShader(kTLFvf);
    // Writes n vertices of a 12 pixel quad at x, starting with vertex first, and locks only those.
    // The lock takes byte offsets, and the vertices outside the range have to keep what they held.
    auto fill = [](IDirect3DVertexBuffer8* vb, UINT first, UINT n, float x, D3DCOLOR c) {
        TLVertex* v = nullptr;
        ASSERT_EQ(vb->Lock(first * sizeof(TLVertex), n * sizeof(TLVertex), (BYTE**)&v, 0), D3D_OK);
        const TLVertex quad[4] = {{x, 0, 0.5f, 1, c, 0, 0, 0},
                                  {x + 12, 0, 0.5f, 1, c, 0, 0, 0},
                                  {x, 12, 0.5f, 1, c, 0, 0, 0},
                                  {x + 12, 12, 0.5f, 1, c, 0, 0, 0}};
        memcpy(v, quad + first, n * sizeof(TLVertex));
        vb->Unlock();
    };
    // Three quads side by side, each index buffer its own: the first two whole, the third only
    // the triangle at the top left.
    const WORD kIndices[3][6] = {{0, 1, 2, 2, 1, 3}, {0, 1, 2, 2, 1, 3}, {0, 1, 2, 0, 1, 2}};
    const D3DCOLOR kColours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    IDirect3DVertexBuffer8* vb[3] = {};
    IDirect3DIndexBuffer8* ib[3] = {};
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(d->CreateVertexBuffer(4 * sizeof(TLVertex), D3DUSAGE_WRITEONLY, kTLFvf,
                                        D3DPOOL_MANAGED, &vb[i]),
                  D3D_OK);
        ASSERT_EQ(d->CreateIndexBuffer(sizeof kIndices[i], D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                       D3DPOOL_MANAGED, &ib[i]),
                  D3D_OK);
        fill(vb[i], 0, 4, 16.0f * (float)i, kColours[i]);
        WORD* idx = nullptr;
        ASSERT_EQ(ib[i]->Lock(0, 0, (BYTE**)&idx, 0), D3D_OK);
        memcpy(idx, kIndices[i], sizeof kIndices[i]);
        ib[i]->Unlock();
    }
    // Draws the three pairs of buffers over a cleared target and returns the picture, so the same
    // check can be made again after the contents change.
    auto drawAll = [&] {
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        for (int i = 0; i < 3; i++) {
            d->SetStreamSource(0, vb[i], sizeof(TLVertex));
            d->SetIndices(ib[i], 0);
            EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
        }
        return ReadTarget();
    };
    auto px = drawAll();
    // The pixel 2 right and 2 down from a quad's corner lies in its upper left triangle, which all
    // three index sets draw.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(PixelAt(px, 16 * i + 2, 2), kColours[i]) << "quad " << i;
    // At 10 right and 10 down the pixel is past the diagonal, where x + y = 12, so it belongs to
    // the second triangle.
    EXPECT_EQ(PixelAt(px, 16 * 1 + 10, 10), kColours[1]);
    EXPECT_EQ(PixelAt(px, 16 * 2 + 10, 10), 0xFF000000u) << "the third quad's own indices";

    // The lower vertices of the second quad relocked white, then the first rewritten yellow
    // under a discard: the others keep theirs.
    fill(vb[1], 2, 2, 16.0f, 0xFFFFFFFF);
    TLVertex* v = nullptr;
    // A discard gives up the old contents, so all four vertices must be written again. Bit 0 of k
    // picks the right side and bit 1 the bottom.
    ASSERT_EQ(vb[0]->Lock(0, 0, (BYTE**)&v, D3DLOCK_DISCARD), D3D_OK);
    for (int k = 0; k < 4; k++)
        v[k] = {k % 2 ? 12.0f : 0.0f, k / 2 ? 12.0f : 0.0f, 0.5f, 1, 0xFFFFFF00, 0, 0, 0};
    vb[0]->Unlock();
    // Flat shading: each triangle takes its first vertex's colour.
    d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    // In the second quad, triangle 0, 1, 2 begins with vertex 0, still green, and triangle 2, 1, 3
    // with vertex 2, now white. Smooth shading would blend the two, and no pixel would have a pure
    // colour to compare.
    px = drawAll();
    d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    EXPECT_EQ(PixelAt(px, 2, 2), 0xFFFFFF00u);
    EXPECT_EQ(PixelAt(px, 16 + 2, 2), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(px, 16 + 10, 10), 0xFFFFFFFFu) << "the second quad's relocked vertices";
    EXPECT_EQ(PixelAt(px, 34, 2), kColours[2]);

    // Buffers without a format, of a length that is no multiple of the stride, drawn without
    // indices: at most one of the two quads begins at a multiple of the stride.
    IDirect3DVertexBuffer8 *odd[2] = {}, *pad = nullptr;
    // Four bytes of padding, created first so that the buffers after it need not start at a
    // multiple of the vertex size.
    ASSERT_EQ(d->CreateVertexBuffer(4, 0, 0, D3DPOOL_MANAGED, &pad), D3D_OK);
    for (int i = 0; i < 2; i++) {
        // Each is 4 * 32 + 4 = 132 bytes, so if one follows directly on the other, their starts
        // differ by 4 bytes modulo the stride of 32. A draw that rounded its start to a whole
        // vertex would read shifted data.
        ASSERT_EQ(d->CreateVertexBuffer(4 * sizeof(TLVertex) + 4, 0, 0, D3DPOOL_MANAGED, &odd[i]),
                  D3D_OK);
        // The colours are taken in reverse, blue and then green, so they differ from what the
        // earlier draws put in these places.
        fill(odd[i], 0, 4, 16.0f * (float)i, kColours[2 - i]);
    }
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    for (int i = 0; i < 2; i++) {
        d->SetStreamSource(0, odd[i], sizeof(TLVertex));
        ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    }
    px = ReadTarget();
    EXPECT_EQ(PixelAt(px, 10, 10), kColours[2]);
    EXPECT_EQ(PixelAt(px, 26, 10), kColours[1]);

    // A released buffer leaves room for the next of its size, and only one: two new buffers
    // and the old ones beside them each draw their own quad.
    d->SetStreamSource(0, nullptr, 0);
    // The reference is dropped while the buffer is off the stream, so its room can be handed out
    // again.
    vb[1]->Release();
    IDirect3DVertexBuffer8* again[2] = {};
    const D3DCOLOR kAgain[2] = {0xFFFF00FF, 0xFF00FFFF};
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(d->CreateVertexBuffer(4 * sizeof(TLVertex), D3DUSAGE_WRITEONLY, kTLFvf,
                                        D3DPOOL_MANAGED, &again[i]),
                  D3D_OK);
        fill(again[i], 0, 4, 16.0f * (float)i, kAgain[i]);
    }
    // The first new buffer takes the released one's place in the array, and the loop at the end
    // releases it from there; only the second needs a release of its own.
    vb[1] = again[0];
    // again[0] has the same place on screen as vb[0] and is drawn after it, so it covers it. Had
    // both new buffers been given the same room, they would show the same quad and one of the
    // places would be wrong.
    IDirect3DVertexBuffer8* order[4] = {vb[0], vb[2], again[0], again[1]};
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // One index buffer with the full quad serves all four draws.
    d->SetIndices(ib[0], 0);
    for (int i = 0; i < 4; i++) {
        d->SetStreamSource(0, order[i], sizeof(TLVertex));
        ASSERT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    }
    px = ReadTarget();
    EXPECT_EQ(PixelAt(px, 2, 2), kAgain[0]);
    EXPECT_EQ(PixelAt(px, 18, 2), kAgain[1]);
    EXPECT_EQ(PixelAt(px, 34, 2), kColours[2]);

    // Buffers are taken off the device before they are released.
    d->SetStreamSource(0, nullptr, 0);
    d->SetIndices(nullptr, 0);
    again[1]->Release();
    for (int i = 0; i < 3; i++) {
        vb[i]->Release();
        ib[i]->Release();
    }
    odd[0]->Release();
    odd[1]->Release();
    pad->Release();
}

// A hole left by a buffer of a smaller stride is taken by a wider buffer only where the wider
// one fits from its aligned start: otherwise its bytes would land on the buffer after the hole.
// Each round leaves a hole of exactly one wide vertex, its start a different distance from a
// multiple of the wide stride, between two live buffers.
TEST(D3DDraws, AHoleIsReusedOnlyWhereTheBufferFitsFromItsAlignedStart)
{
    ResetTestDevice();
    IDirect3DDevice8* d = TestDevice();
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetVertexShader(kTLFvf);
    const int kRounds = 8;
    // The colour of the quads that must stay intact; a pixel in the check below is either this or
    // the background.
    const D3DCOLOR kColour = 0xFF20C040;
    const TLVertex quad[4] = {{24, 24, 0.5f, 1, kColour, 0, 0, 0},
                              {40, 24, 0.5f, 1, kColour, 0, 0, 0},
                              {24, 40, 0.5f, 1, kColour, 0, 0, 0},
                              {40, 40, 0.5f, 1, kColour, 0, 0, 0}};
    // Creates a buffer and fills it whole. It returns null when creation fails, after recording
    // the failure: it uses EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    auto make = [&](UINT length, DWORD fvf, const void* bytes) {
        IDirect3DVertexBuffer8* vb = nullptr;
        EXPECT_EQ(d->CreateVertexBuffer(length, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, &vb),
                  D3D_OK);
        BYTE* p = nullptr;
        if (vb && vb->Lock(0, 0, &p, 0) == D3D_OK) {
            memcpy(p, bytes, length);
            vb->Unlock();
        }
        return vb;
    };
    // Buffers without a format are placed at any multiple of 4 bytes.
    std::vector<IDirect3DVertexBuffer8*> live, quads, wide;
    std::vector<IDirect3DVertexBuffer8*> holes;
    const std::vector<BYTE> zeros(sizeof(TLVertex) * 4, 0);
    for (int r = 0; r < kRounds; r++) {
        // The length grows by 4 bytes each round. If buffers are laid end to end from a multiple
        // of 32, the first holes begin 4, 12, 24 and 8 bytes past such a multiple.
        live.push_back(make(4 * (UINT)(r + 1), 0, zeros.data()));
        // A hole of 32 bytes that begins 4 past a multiple of 32 reaches to 36, but a wide buffer
        // in it would have to start at 32 and end at 64, 28 bytes into the quad that follows.
        holes.push_back(make(sizeof(TLVertex), 0, zeros.data()));
        quads.push_back(make(sizeof quad, 0, quad));
    }
    // The holes are opened only when all rounds are laid out; released within the loop, they could
    // be filled by the buffers of the next round.
    for (auto* b : holes)
        b->Release();
    // Wide vertices far off the target: any of their bytes on a quad moves or hides it.
    static_assert(sizeof(TLVertex) == 8 * sizeof(float));
    // Eight floats make up exactly one TLVertex, as the assertion above checks, so these 32 bytes
    // cover its colour and texture fields too.
    const std::vector<float> far(8, -1000.0f);
    // Twice as many as there are holes, so that the wide buffers do not run out before the holes
    // do.
    for (int r = 0; r < 2 * kRounds; r++)
        wide.push_back(make(sizeof(TLVertex), kTLFvf, far.data()));
    for (int r = 0; r < kRounds; r++) {
        ASSERT_NE(quads[r], nullptr);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        d->SetStreamSource(0, quads[r], sizeof(TLVertex));
        ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        auto px = ReadTarget();
        int wrong = 0;
        // The whole target is checked, because a damaged vertex may stretch the quad somewhere
        // else while its middle still looks right.
        for (UINT y = 0; y < kTestHeight; y++)
            for (UINT x = 0; x < kTestWidth; x++) {
                bool inside = x >= 24 && x < 40 && y >= 24 && y < 40;
                wrong += PixelAt(px, x, y) != (inside ? kColour : 0xFF000000u);
            }
        EXPECT_EQ(wrong, 0) << "round " << r;
    }
    d->SetStreamSource(0, nullptr, 0);
    // The holes are not in this list, as they have been released already. Null entries are
    // skipped, since make may have failed for some.
    for (auto* list : {&live, &quads, &wide})
        for (auto* b : *list)
            if (b)
                b->Release();
}

// The layer drops blending by source alpha where every fragment has alpha 1, and fog where its
// factor is 1: each case draws the same quad from a buffer, changing one input between draws,
// so that a stale answer about the vertices, the texture or the material shows.
TEST(D3DSparedWork, BlendingAndFogStayWhereTheyChangeThePicture)
{
    ResetTestDevice(0xFF0000FF);
    IDirect3DDevice8* d = TestDevice();
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(4 * sizeof(TLVertex), 0, kTLFvf, D3DPOOL_MANAGED, &vb),
              D3D_OK);
    // Rewrites the whole buffer through a new lock. This is the moment at which anything the layer
    // has remembered about the vertices has to be forgotten.
    auto fill = [&](D3DCOLOR diffuse, D3DCOLOR specular, float rhw) {
        TLVertex* v;
        ASSERT_EQ(vb->Lock(0, 0, (BYTE**)&v, 0), D3D_OK);
        const float xy[4][2] = {{0, 0}, {32, 0}, {0, 32}, {32, 32}};
        for (int i = 0; i < 4; i++)
            v[i] = {xy[i][0], xy[i][1], 0.5f, rhw, diffuse, specular, xy[i][0] / 32, xy[i][1] / 32};
        vb->Unlock();
    };
    // Clears to blue, draws the quad and returns a pixel on its diagonal. Format and stream are
    // set again each time, because a device reset comes between some of the calls.
    auto draw = [&]() {
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
        d->SetVertexShader(kTLFvf);
        d->SetStreamSource(0, vb, sizeof(TLVertex));
        EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        return PixelAt(ReadTarget(), 16, 16);
    };
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The stage's alpha from the (absent, white) texture and the vertices.
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    // At alpha 0x80 red keeps 0.502 and blue 0.498 of full scale, 0x80 and 0x7F, which the
    // tolerance of 1 covers.
    const uint32_t red = 0xFFFF0000, half = 0xFF800080;  // red at alpha 1 and at 0x80 on blue

    // Vertex alpha, the same buffer locked again.
    fill(0xFFFF0000, 0xFF000000, 1.0f);
    EXPECT_EQ(draw(), red);
    // Only the alpha in the vertices changes. If blending were still left out on account of the
    // earlier opaque contents, the pixel would stay pure red.
    fill(0x80FF0000, 0xFF000000, 1.0f);
    EXPECT_LE(ColourDistance(draw(), half), 1) << "vertex alpha 0x80";

    // Texture alpha, the same texture filled again; modulated with opaque vertices.
    fill(0xFFFFFFFF, 0xFF000000, 1.0f);
    // Opaque red texels with white, opaque vertices: now the texture alone decides colour and
    // alpha.
    std::vector<uint32_t> texels(4 * 4, 0xFFFF0000);
    IDirect3DTexture8* tex = MakeTexture(4, 4, texels.data());
    ASSERT_NE(tex, nullptr);
    d->SetTexture(0, tex);
    EXPECT_EQ(draw(), red);
    D3DLOCKED_RECT lr;
    // The texture stays bound while it is filled again, so the change has to be noticed without
    // another SetTexture.
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < 4; y++)
        for (UINT x = 0; x < 4; x++)
            ((uint32_t*)((BYTE*)lr.pBits + y * lr.Pitch))[x] = 0x80FF0000;
    tex->UnlockRect(0);
    EXPECT_LE(ColourDistance(draw(), half), 1) << "texture alpha 0x80";
    // Alpha from the factor instead of the texture.
    d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    // The texels still have alpha 0x80, but the stage no longer reads it: with a factor of alpha 1
    // the result is opaque again.
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    EXPECT_EQ(draw(), red);
    d->SetRenderState(D3DRS_TEXTUREFACTOR, 0x80FFFFFF);
    EXPECT_LE(ColourDistance(draw(), half), 1) << "factor alpha 0x80";
    d->SetTexture(0, nullptr);
    tex->Release();
    // Drops the blending and stage settings, so that from here on only fog can alter the red quad.
    ResetTestDevice(0xFF0000FF);

    // Fog from the specular alpha: 0 is all fog, 255 none.
    d->SetRenderState(D3DRS_FOGENABLE, TRUE);
    d->SetRenderState(D3DRS_FOGCOLOR, 0xFF00FF00);
    // A specular alpha of 0 means full fog, so the fog colour must replace the red completely;
    // leaving fog out here would be seen at once.
    fill(0xFFFF0000, 0x00000000, 1.0f);
    EXPECT_EQ(draw(), 0xFF00FF00u);
    fill(0xFFFF0000, 0xFF000000, 1.0f);
    EXPECT_EQ(draw(), red);
    // Linear table fog by w = 1 / rhw from 10 to 50: none at w 5, all at w 60, half at w 30.
    d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    float start = 10.0f, end = 50.0f;
    DWORD bits;
    memcpy(&bits, &start, 4);
    d->SetRenderState(D3DRS_FOGSTART, bits);
    memcpy(&bits, &end, 4);
    d->SetRenderState(D3DRS_FOGEND, bits);
    // The factor is (50 - w) / 40: 1.125 clamped to 1 at w 5, below 0 at 60, one half at 30, which
    // mixes red and green to 0x808000, and exactly 1 at 10. The order goes back and forth between
    // fogged and clear, so an answer kept from the previous depth fails.
    const struct {
        float w;
        uint32_t colour;
    } depths[] = {{5.0f, red}, {60.0f, 0xFF00FF00}, {30.0f, 0xFF808000}, {10.0f, red}};
    for (const auto& c : depths) {
        // The specular alpha is 0xFF in each of these draws, so what fog there is comes from the
        // depth alone.
        fill(0xFFFF0000, 0xFF000000, 1.0f / c.w);
        EXPECT_LE(ColourDistance(draw(), c.colour), 1) << "w " << c.w;
    }
    vb->Release();
}

// Lit vertices take their alpha from the diffuse source: the material's, or the vertex colour's
// where the colour vertex state and the source choose it. Red from the material's emissive
// colour, blended over blue.
TEST(D3DSparedWork, LitAlphaFromTheMaterialOrTheVertexColour)
{
    ResetTestDevice(0xFF0000FF);
    IDirect3DDevice8* d = TestDevice();
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The stage's alpha from the (absent, white) texture and the lit diffuse.
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    const uint32_t red = 0xFFFF0000, half = 0xFF800080;
    // In each case the source that should not be used has the opposite alpha, so taking the wrong
    // one changes the colour. In the last case the source is COLOR1, but vertex colours are off,
    // and the material's 0.5 has to win.
    const struct {
        const char* what;
        float materialAlpha;
        D3DCOLOR vertex;
        BOOL colourVertex;
        DWORD source;
        uint32_t colour;
    } cases[] = {
            {"material alpha 1", 1.0f, 0x80FFFFFF, TRUE, D3DMCS_MATERIAL, red},
            {"material alpha 0.5", 0.5f, 0xFFFFFFFF, TRUE, D3DMCS_MATERIAL, half},
            {"vertex alpha 0x80", 1.0f, 0x80FFFFFF, TRUE, D3DMCS_COLOR1, half},
            {"vertex alpha 1", 0.5f, 0xFFFFFFFF, TRUE, D3DMCS_COLOR1, red},
            {"colour vertex off", 0.5f, 0xFFFFFFFF, FALSE, D3DMCS_COLOR1, half},
    };
    for (const auto& c : cases) {
        D3DMATERIAL8 mat{};
        // The diffuse colour is black, so it adds nothing to the picture whichever source is
        // chosen; only its alpha matters. The red comes from the emissive colour alone.
        mat.Diffuse = {0, 0, 0, c.materialAlpha};
        mat.Emissive = {1, 0, 0, 1};
        d->SetMaterial(&mat);
        d->SetRenderState(D3DRS_COLORVERTEX, c.colourVertex);
        d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, c.source);
        // Each case blends over what is below it, so the blue has to be restored.
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
        LitVertex v[4] = {{-0.5f, 0.5f, 0.5f, 0, 0, -1, c.vertex},
                          {0.5f, 0.5f, 0.5f, 0, 0, -1, c.vertex},
                          {-0.5f, -0.5f, 0.5f, 0, 0, -1, c.vertex},
                          {0.5f, -0.5f, 0.5f, 0, 0, -1, c.vertex}};
        EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(LitVertex)), D3D_OK);
        EXPECT_LE(ColourDistance(PixelAt(ReadTarget(), 32, 32), c.colour), 1) << c.what;
    }
}

// Inputs from which the layer must not conclude that every fragment has alpha 1, and draw
// ranges that wrap in 32 bits: each case's draw keeps the blend (or draws nothing).
TEST(D3DSparedWork, BlendingStaysWhereItsInputsDoNotShowAlphaOne)
{
    const uint32_t blue = 0xFF0000FF, half = 0xFF800080;
    ResetTestDevice(blue);
    IDirect3DDevice8* d = TestDevice();
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    IDirect3DIndexBuffer8* ib2 = nullptr;
    IDirect3DTexture8* signedTex = nullptr;
    IDirect3DTexture8* opaqueTex = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(8 * sizeof(TLVertex), 0, kTLFvf, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(d->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    ASSERT_EQ(d->CreateIndexBuffer(12 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib2), D3D_OK);
    ASSERT_EQ(d->CreateTexture(4, 4, 1, 0, D3DFMT_Q8W8V8U8, D3DPOOL_MANAGED, &signedTex), D3D_OK);
    ASSERT_EQ(d->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &opaqueTex), D3D_OK);
    // Vertices 0-3 opaque white, 4-7 red at alpha 0x80, the same quad.
    TLVertex* v;
    ASSERT_EQ(vb->Lock(0, 0, (BYTE**)&v, 0), D3D_OK);
    const float xy[4][2] = {{0, 0}, {32, 0}, {0, 32}, {32, 32}};
    // Both quads have the same corners, and i % 4 repeats them. Only the colour tells which of
    // them was drawn.
    for (int i = 0; i < 8; i++)
        v[i] = {xy[i % 4][0], xy[i % 4][1], 0.5f, 1.0f, i < 4 ? 0xFFFFFFFF : 0x80FF0000,
                0xFF000000, xy[i % 4][0] / 32, xy[i % 4][1] / 32};
    vb->Unlock();
    WORD* idx;
    ASSERT_EQ(ib->Lock(0, 0, (BYTE**)&idx, 0), D3D_OK);
    // These indices name vertices 4 to 7. The case that draws with them declares a range of four
    // vertices from 0, so looking only at the declared ones would find opaque white and wrongly
    // drop the blend.
    const WORD second[6] = {4, 5, 6, 6, 5, 7};
    memcpy(idx, second, sizeof second);
    ib->Unlock();
    // The opaque quad's indices, then the translucent one's, in one buffer.
    ASSERT_EQ(ib2->Lock(0, 0, (BYTE**)&idx, 0), D3D_OK);
    // Two ranges with different answers in one buffer: what is found for indices 0 to 5 does not
    // hold for 6 to 11.
    const WORD both[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    memcpy(idx, both, sizeof both);
    ib2->Unlock();
    // U 1 (red), V and W 0, Q 0xFF: -1/127 as GL samples it, though its byte reads as 255.
    D3DLOCKED_RECT lr;
    ASSERT_EQ(signedTex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < 4; y++)
        for (UINT x = 0; x < 4; x++)
            memcpy((BYTE*)lr.pBits + y * lr.Pitch + x * 4, "\x7F\x00\x00\xFF", 4);
    signedTex->UnlockRect(0);
    ASSERT_EQ(opaqueTex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // 16 bytes are one row of four texels of four bytes, so each texel is opaque white.
    for (UINT y = 0; y < 4; y++)
        memset((BYTE*)lr.pBits + y * lr.Pitch, 0xFF, 16);
    opaqueTex->UnlockRect(0);
    // Opaque white, its texture coordinates all beyond the texture.
    TLVertex outside[4];
    // The coordinates run from 2 to 3, so none of the texture's own texels is sampled, and in
    // border mode the border colour decides alone.
    for (int i = 0; i < 4; i++)
        outside[i] = {xy[i][0], xy[i][1], 0.5f, 1.0f, 0xFFFFFFFF, 0xFF000000, 2 + xy[i][0] / 32,
                      2 + xy[i][1] / 32};

    // Three vertices in user memory, and indices that name a fourth the caller did not give:
    // the layer reads no vertex past the caller's range (what GL draws there is not looked at).
    const TLVertex three[3] = {{0, 0, 0.5f, 1, 0x80FF0000, 0xFF000000, 0, 0},
                               {32, 0, 0.5f, 1, 0x80FF0000, 0xFF000000, 1, 0},
                               {0, 32, 0.5f, 1, 0x80FF0000, 0xFF000000, 0, 1}};
    // Index 3 is one past the three vertices, and the draw that uses it declares a count of 3.
    const WORD beyond[3] = {0, 1, 3};
    // The calls are stored as functions because they depend on state that the loop sets first. hr
    // is the result the draw must return, and setup changes the common state for the cases that
    // need it.
    struct Case {
        const char* what;
        IDirect3DTexture8* texture;
        std::function<HRESULT()> draw;
        HRESULT hr;
        uint32_t pixel; // 0: not looked at
        std::function<void()> setup = [] {};
    };
    // The two wrapping cases start at 0xFFFFFFFE. Adding the 4 vertices of the strip gives 2 in 32
    // bits, and adding the 6 indices of the list gives 4; both look as if they were within the
    // buffer, so the range check must not wrap.
    const Case cases[] = {
        {"a signed texture's alpha byte of 0xFF", signedTex,
         [&] { return d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2); }, D3D_OK, blue},
        {"indices beyond the caller's vertex range", nullptr,
         [&] { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2); }, D3D_OK, half},
        {"a start vertex that wraps", nullptr,
         [&] { return d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0xFFFFFFFEu, 2); },
         D3DERR_INVALIDCALL, blue},
        {"a start index that wraps", nullptr,
         [&] { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0xFFFFFFFEu, 2); },
         D3DERR_INVALIDCALL, blue},
        {"user-memory indices beyond the caller's vertices", nullptr,
         [&] {
             return d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, beyond, D3DFMT_INDEX16,
                                              three, sizeof(TLVertex));
         },
         D3D_OK, 0},
        {"an alpha argument complemented", nullptr,
         [&] { return d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2); }, D3D_OK, blue,
         [&] {
             // The vertices drawn have alpha 1 and the complement makes it 0, so blending leaves
             // the blue untouched. Judging by the alpha as stored would give an opaque white quad.
             d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
             d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE | D3DTA_COMPLEMENT);
         }},
        {"an opaque texture's border of alpha 0x80", opaqueTex,
         [&] { return d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, outside, sizeof(TLVertex)); },
         D3D_OK, 0xFF8080FF,
         [&] {
             d->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_BORDER);
             d->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_BORDER);
             // White at 0x80 over blue: red and green come to 0x80 and blue stays full, hence the
             // expected 0x8080FF.
             d->SetTextureStageState(0, D3DTSS_BORDERCOLOR, 0x80FFFFFF);
         }},
        {"the translucent indices after the opaque ones of one buffer", nullptr,
         [&] {
             // Draws the opaque white quad and then, from index 6 of the same buffer, the
             // translucent red one over it. Red stays full and the white below leaves half of
             // green and blue: 0xFF8080.
             d->SetIndices(ib2, 0);
             EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 2), D3D_OK);
             return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 6, 2);
         },
         D3D_OK, 0xFFFF8080},
    };
    for (const Case& c : cases) {
        // Each case starts from the same blue target and blend state, so the settings of one case
        // do not carry over to the next.
        ResetTestDevice(blue);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d->SetTexture(0, c.texture);
        d->SetVertexShader(kTLFvf);
        d->SetStreamSource(0, vb, sizeof(TLVertex));
        d->SetIndices(ib, 0);
        // Runs after the common settings so that it can override them, and before the draw.
        c.setup();
        EXPECT_EQ(c.draw(), c.hr) << c.what;
        // A zero marks the case whose picture is not defined; only the return value is checked
        // there.
        if (c.pixel) {
            EXPECT_LE(ColourDistance(PixelAt(ReadTarget(), 16, 16), c.pixel), 2) << c.what;
        }
        // Textures and indices are unbound after each case, so the releases at the end find them
        // no longer in use by the device.
        d->SetTexture(0, nullptr);
        d->SetIndices(nullptr, 0);
    }
    signedTex->Release();
    opaqueTex->Release();
    ib2->Release();
    ib->Release();
    vb->Release();
}

} // namespace
