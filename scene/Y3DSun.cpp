/*
 * Draws a star field, and a sun with its glow, full-screen dazzle and lens flare. The sun's Render
 * calls Update first, which works out from the camera where the sun stands, whether something
 * hides it and how bright it is, then writes position, size and colour into the decals that Render
 * draws. m_fIntensity carries the brightness from one update to the next, so behind an obstacle
 * the sun fades over several frames. The stars are points on a half sphere around the camera, sent
 * from memory at each draw, so twinkling only has to change their alpha there.
 */
#include "scene/Y3DSun.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "base/YLogFile.h"
#include "render/Y3DCamera.h"
#include "render/Y3DDecal.h"
#include "render/Y3DDevice.h"
#include "render/Y3DEngineBase.h"
#include "render/Y3DMathUtility.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DTexture.h"
#include "render/Y3DTextureMan.h"
#include "render/Y3DViewport.h"
#include "scene/Y3DModel.h"
#include "scene/Y3DSceneUtil.h"
#include "scene/Y3DWorld.h"

namespace {

// The fade goes into the colour and alpha stays 255, since additive blending makes a darker colour
// weaker and black invisible. A channel of 200 at intensity 0.5 becomes 100.
Y3DPackedColor Scaled(const uint8_t rgb[3], float intensity)
{
    intensity = std::clamp(intensity, 0.0f, 1.0f);
    return 0xFF000000 | (Y3DPackedColor)(rgb[0] * intensity) << 16 |
           (Y3DPackedColor)(rgb[1] * intensity) << 8 | (Y3DPackedColor)(rgb[2] * intensity);
}

void SetDecalColour(Y3DDecal* decal, Y3DPackedColor colour)
{
    for (Y3DPackedColor& c : decal->m_Colors) c = colour;
}

void FreeDecal(Y3DDecal*& decal)
{
    if (!decal) return;
    decal->Release();
    delete decal;
    decal = nullptr;
}

// Render states take a DWORD, so the float's bits are copied unchanged, not converted to a whole
// number.
DWORD FloatBits(float f)
{
    DWORD d;
    memcpy(&d, &f, 4);
    return d;
}

}  // namespace

Y3DStars::Y3DStars()
    : m_pDevice(nullptr), m_pTexture(nullptr), m_fPointSize(1), m_bPointSprites(false),
      m_bDrawInMode3(false), m_nStarCount(0), m_pStars(nullptr), m_nTwinklePeriod(0),
      m_nPeriodSpread(0), m_nMaxAlpha(255), m_nMinAlpha(64)
{
}

bool Y3DStars::Init(Y3DDevice* device, int count, float radius, unsigned seed,
                    const char* texture, float pointSize)
{
    // Release needs the old device to give the texture back, so it runs before m_pDevice is
    // replaced. A rejected count therefore leaves the field empty.
    Release();
    m_pDevice = device;
    if (count <= 0 || count > 65536) return false;
    m_pStars = (Y3DLitVertex*)malloc(sizeof(Y3DLitVertex) * count);
    if (!m_pStars) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DStars::Init(), Not enough memory!");
        return false;
    }
    m_nStarCount = count;
    std::mt19937 rng(seed);
    std::normal_distribution<float> n(0, 1);
    for (int i = 0; i < count; i++) {
        // Three independent normal values favour no direction, where points picked in a cube would
        // crowd towards its corners. The absolute y folds the lower half up, so no star lies below
        // the horizon.
        Y3DVector3 p(n(rng), fabsf(n(rng)), n(rng));
        p = VecNormalize(p) * radius;
        m_pStars[i] = Y3DLitVertex(p, 0xFFFFFFFF, 0xFF000000, 0, 0);
    }
    m_fPointSize = pointSize;
    if (texture) {
        Y3DTextureMan* man = EngineTextureMan(device);
        if (!man || !man->LoadTextureFromFile(texture, &m_pTexture, 0)) return false;
        m_bPointSprites = true;
    }
    return true;
}

bool Y3DStars::Release()
{
    if (m_pTexture) {
        if (Y3DTextureMan* man = EngineTextureMan(m_pDevice)) man->ReleaseTexture(&m_pTexture);
        m_pTexture = nullptr;
    }
    free(m_pStars);
    m_pStars = nullptr;
    m_nStarCount = 0;
    return true;
}

bool Y3DStars::Render(Y3DViewport* viewport)
{
    if (!m_pDevice || !m_pStars || m_nStarCount <= 0) return true;
    if (g_Y3DRunMode == 3 && !m_bDrawInMode3) return true;
    Y3DDevice* dev = m_pDevice;
    dev->EnableLighting(false);
    dev->ClearTexture(0);
    dev->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
    dev->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
    dev->EnableTableFog(false);
    bool ok = true;
    Y3DCamera* camera = viewport ? viewport->m_pY3DCamera : nullptr;
    // The background object ends with this block, so viewport and culling are back before the
    // states below are set. Without a camera nothing is drawn, but those states are still set.
    if (camera) {
        Y3DBackgroundDraw background(dev);
        Y3DVector3 eye;
        camera->GetPosition(&eye);
        Y3DMatrix4 world = Mat4Translation(eye.x, eye.y, eye.z);
        dev->SetWorldTransform(&world);
        // m_bPointSprites stays set after Release, so the texture is tested too.
        bool sprites = m_bPointSprites && m_pTexture;
        if (sprites) {
            dev->SetPointSpriteSize(FloatBits(m_fPointSize));
            dev->EnablePointSprites(true);
            m_pTexture->Bind(0);
        }
        if (IDirect3DDevice8* d3d = dev->GetD3DDevice()) d3d->SetVertexShader(0x1C2);
        ok = dev->DrawPrimitiveUP(D3DPT_POINTLIST, m_nStarCount, m_pStars, sizeof(Y3DLitVertex));
        if (sprites) m_pTexture->Unbind(0);
        dev->SetPointSpriteSize(FloatBits(1.0f));
        dev->EnablePointSprites(false);
    }
    dev->EnableZTest(true);
    dev->EnableZWrite(true);
    dev->EnableLighting(true);
    dev->EnableTableFog(true);
    dev->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
    dev->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
    return ok;
}

bool Y3DStars::TickAnimation()
{
    if (m_nTwinklePeriod <= 0 || !m_pStars || !g_pY3DMathUtility) return true;
    int ticks = m_pDevice && m_pDevice->GetEngine() ? m_pDevice->GetEngine()->m_nTickCount : 0;
    for (int i = 0; i < m_nStarCount; i++) {
        // The spread gives neighbours different periods: with a period of 100 and a spread of 10,
        // star 13 repeats every 103 ticks. Adding i to the ticks also shifts where each star
        // starts. The test above keeps c at 1 or more.
        int c = m_nTwinklePeriod + (m_nPeriodSpread > 0 ? i % m_nPeriodSpread : 0);
        int phase = (ticks + i) % c;
        float angle = phase * 360.0f / c;
        float s = g_pY3DMathUtility->Sin(angle);
        // The sine is mapped onto the alpha range: with limits 64 and 255, -1 gives 64, 0 gives
        // 159 and 1 gives 255.
        int alpha = (int)((s + 1) / 2 * (m_nMaxAlpha - m_nMinAlpha) + m_nMinAlpha);
        alpha = std::clamp(alpha, 0, 255);
        m_pStars[i].diffuse = (m_pStars[i].diffuse & 0x00FFFFFF) | (Y3DPackedColor)alpha << 24;
    }
    return true;
}

Y3DLensFlare::Y3DLensFlare()
    : m_pDevice(nullptr), m_nCount(0), m_pElements(nullptr), m_vAxis(0, 0, 1),
      m_fIntensity(0), m_bVisible(false)
{
}

bool Y3DLensFlare::Init(Y3DDevice* device, const char* texture, int count,
                        const float* scales, const float* distances, const uint32_t* colours)
{
    Release();
    m_pDevice = device;
    if (count <= 0 || count > 64) return false;
    // Zeroed memory matters: if a decal fails to load, the elements after it hold null, and
    // Release can still walk all m_nCount of them.
    m_pElements = (Y3DLensFlareElement*)calloc(count, sizeof(Y3DLensFlareElement));
    if (!m_pElements) return false;
    m_nCount = count;
    for (int i = 0; i < count; i++) {
        Y3DLensFlareElement& e = m_pElements[i];
        e.fScale = scales[i];
        e.fDistance = distances[i];
        e.r = (uint8_t)(colours[i] >> 16), e.g = (uint8_t)(colours[i] >> 8);
        e.b = (uint8_t)colours[i];
        e.pDecal = new Y3DDecal;
        if (!e.pDecal->Init(Y3DDECAL_PROJECTED, device, texture, true)) return false;
    }
    return true;
}

bool Y3DLensFlare::Release()
{
    for (int i = 0; i < m_nCount && m_pElements; i++) FreeDecal(m_pElements[i].pDecal);
    free(m_pElements);
    m_pElements = nullptr;
    m_nCount = 0;
    return true;
}

// a is the cosine between the view direction and the sun, and lower and upper bound its fade. The
// elements are strung along the line from a point 15 units ahead of the eye towards the sun;
// fDistance says how far, and a negative one lies on the side away from the sun.
bool Y3DLensFlare::Update(Y3DViewport* viewport, const Y3DVector3& sunPoint, float a,
                          float upper, float lower, bool occluded)
{
    Y3DCamera* camera = viewport ? viewport->m_pY3DCamera : nullptr;
    if (!camera) return true;
    Y3DVector3 eye;
    camera->GetPosition(&eye);
    Y3DVector3 ref = eye + camera->m_vDirection * 15.0f;
    m_vAxis = VecNormalize(sunPoint - ref);
    if (a <= lower) {
        m_bVisible = false;
        return true;
    }
    // A visible flare that gets hidden stays on until its intensity has run down to 0, about ten
    // updates from full.
    if (occluded) {
        m_fIntensity = std::max(0.0f, m_fIntensity - 0.1f);
        if (m_fIntensity <= 0) m_bVisible = false;
    } else {
        m_bVisible = true;
        // With lower 0.7 and upper 0.86, a = 0.78 gives a target of about 0.5. An empty range
        // gives 1 instead of dividing by zero.
        float target = upper > lower ? std::min(1.0f, (a - lower) / (upper - lower)) : 1.0f;
        if (m_fIntensity < target) m_fIntensity = std::min(target, m_fIntensity + 0.1f);
    }
    float width = (float)viewport->m_Viewport.Width;
    for (int i = 0; i < m_nCount; i++) {
        Y3DLensFlareElement& e = m_pElements[i];
        if (!e.pDecal) continue;
        e.pDecal->m_vPosition = ref + m_vAxis * e.fDistance;
        e.pDecal->m_fHalfWidth = e.pDecal->m_fHalfHeight = width * e.fScale / 2;
        const uint8_t rgb[3] = {e.r, e.g, e.b};
        SetDecalColour(e.pDecal, Scaled(rgb, m_fIntensity));
    }
    return true;
}

bool Y3DLensFlare::Render(Y3DViewport* viewport)
{
    if (!m_pDevice) return true;
    // The first element answers for all; when it uses the collector, the additive blend is not set
    // here.
    bool batched = m_nCount > 0 && m_pElements[0].pDecal && m_pElements[0].pDecal->m_bUseCollector;
    if (!batched) {
        m_pDevice->SetSrcBlendFactor(D3DBLEND_SRCCOLOR);
        m_pDevice->SetDestBlendFactor(D3DBLEND_ONE);
    }
    bool ok = true;
    if (m_bVisible)
        for (int i = 0; i < m_nCount; i++)
            if (m_pElements[i].pDecal) ok = m_pElements[i].pDecal->Render(viewport) && ok;
    m_pDevice->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
    m_pDevice->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
    return ok;
}

// The fade limits are cosines: 0.5 is 60 degrees off and 0.95 about 18. With m_dwFlags at 0
// neither the fades nor the dazzle apply.
Y3DSun::Y3DSun()
    : m_pDevice(nullptr), m_pGlow(nullptr), m_pDazzle(nullptr), m_pLensFlare(nullptr),
      m_fWidth(120), m_fHeight(120), m_vPosition(0, 1000, 0), m_vDirection(0, -1, 0),
      m_Color{255, 255, 255}, m_dwFlags(0), m_fViewMax(0.95f), m_fViewMin(0.5f),
      m_fDirMax(0.95f), m_fDirMin(0.5f), m_fNear(0), m_fFar(0), m_bVisible(false),
      m_bDazzle(false), m_fIntensity(0), m_fSizeFactor(1)
{
}

Y3DSun::~Y3DSun() = default;

// The lens flare is not made here: m_pLensFlare stays null until it is set from outside, but
// Release deletes it, so it must come from new.
bool Y3DSun::Init(Y3DDevice* device, const char* glowTexture, const char* dazzleTexture)
{
    m_pDevice = device;
    m_pGlow = new Y3DDecal;
    if (!m_pGlow->Init(Y3DDECAL_WORLD, device, glowTexture, true)) return false;
    m_pDazzle = new Y3DDecal;
    return m_pDazzle->Init(Y3DDECAL_SCREEN, device, dazzleTexture, true);
}

bool Y3DSun::Release()
{
    FreeDecal(m_pGlow);
    FreeDecal(m_pDazzle);
    if (m_pLensFlare) {
        m_pLensFlare->Release();
        delete m_pLensFlare;
        m_pLensFlare = nullptr;
    }
    return true;
}

// Hits that do not hide the sun: a model that is hidden (a crashed aircraft waiting to be
// handed back), and a box that holds the eye (`user`).
static bool PassedOver(const Y3DRayTraceResult& hit, const void* user)
{
    // Only a hit on a model can be passed over; whatever else the ray meets hides the sun.
    if (hit.HitKind != 2 || !hit.HitModel) return false;
    const Y3DModel* top = hit.TopModel ? hit.TopModel : hit.HitModel;
    if (!top->m_bVisible || !hit.HitModel->m_bVisible) return true;
    const Y3DVector3& eye = *(const Y3DVector3*)user;
    const YLinkedList& boxes = hit.HitModel->m_FrameOBBs;
    for (YLinkedListNode* n = boxes.First(); n && n != boxes.End(); n = n->m_pNext) {
        const Y3DModelFrameOBB* rec = (const Y3DModelFrameOBB*)n->m_pData;
        // The hit names its box by address; the record holding that address gives the box as it
        // stands in the world, where the eye can be tested against it.
        if (&rec->FrameBox != hit.HitBox) continue;
        const Y3DOBB& box = rec->WorldBox;
        const Y3DVector3 d = eye - box.Center;
        return std::fabs(VecDot(d, box.XAxis)) <= box.Extents.x &&
               std::fabs(VecDot(d, box.YAxis)) <= box.Extents.y &&
               std::fabs(VecDot(d, box.ZAxis)) <= box.Extents.z;
    }
    return false;
}

bool Y3DSun::Occluded(const Y3DVector3& sunPoint, const Y3DVector3& eye) const
{
    Y3DEngineBase* engine = m_pDevice ? m_pDevice->GetEngine() : nullptr;
    Y3DWorld* world = engine ? engine->m_pY3DWorld : nullptr;
    if (!world) return false;
    const Y3DVector3 delta = eye - sunPoint;
    Y3DRayTraceResult hit;
    memset(&hit, 0, sizeof hit);
    return world->RayTrace(&sunPoint, &delta, 1.0f, &hit, nullptr, PassedOver, &eye);
}

// Returns -1 for no dazzle, else a grey from 0 to 128. Without the direction fade a = 0.96 gives
// (0.96 - 0.92) / 0.08, so a grey near 64. With it the threshold is j = a * k: 0.98 and 0.95 give
// j = 0.931 and a grey near 90.
int Y3DSun::DazzleGrey(float a, float k) const
{
    float j;
    if (m_dwFlags & Y3DSUN_DIRFADE) {
        if (!(k > 0.92f && a > 0.92f)) return -1;
        j = a * k;
    } else {
        if (!(a > 0.92f)) return -1;
        j = 0.92f;
    }
    // Looking straight along a sun that faces the eye gives j = 1: the ratio is clamped
    // instead of dividing 0 by 0.
    float ratio = 1 - j > 1e-6f ? (a - j) / (1 - j) : 0.0f;
    return (int)(std::clamp(ratio, 0.0f, 1.0f) * 128);
}

bool Y3DSun::Update(Y3DViewport* viewport)
{
    if (!m_pDevice) return true;
    Y3DCamera* camera = viewport ? viewport->m_pY3DCamera : nullptr;
    if (!camera) return true;
    m_bVisible = false;
    m_bDazzle = false;
    Y3DVector3 eye;
    camera->GetPosition(&eye);
    Y3DVector3 sun = m_vPosition;
    if (m_dwFlags & Y3DSUN_RELATIVE) sun += eye;
    bool occluded = Occluded(sun, eye);
    float target = 1.0f;
    // Without the distance band the factor starts whole in every update; the direction fade
    // would otherwise shrink it frame after frame.
    if (!(m_dwFlags & Y3DSUN_DISTANCE)) m_fSizeFactor = 1.0f;
    bool hidden = false;
    Y3DVector3 toSun = sun - eye;
    float d = VecMagnitude(toSun);
    Y3DVector3 u = VecNormalize(toSun);
    if (m_dwFlags & Y3DSUN_DISTANCE) {
        // Past m_fFar the sun fades as if hidden. Inside the band its size grows with distance:
        // near 100, far 300 and d = 200 give 0.5. The division is reached only when d is above
        // near and not above far, so it cannot be by zero.
        if (d > m_fFar) occluded = true;
        else m_fSizeFactor = d > m_fNear ? (d - m_fNear) / (m_fFar - m_fNear) : 0.0f;
    }
    float k = 0;
    if (m_dwFlags & Y3DSUN_DIRFADE) {
        // k is 1 when the sun shines straight at the eye. With limits 0.5 and 0.95, k = 0.725
        // gives 0.5, which scales the size as well as the brightness.
        k = VecDot(-u, m_vDirection);
        if (k < m_fDirMin) {
            hidden = true;
        } else {
            target = k >= m_fDirMax ? 1.0f : (k - m_fDirMin) / (m_fDirMax - m_fDirMin);
            m_fSizeFactor *= target;
        }
    }
    float a = VecDot(camera->m_vDirection, u);
    // The view fade multiplies the target but leaves the size alone; a half from each fade makes
    // 0.25.
    if (!hidden && (m_dwFlags & Y3DSUN_VIEWFADE)) {
        if (a < m_fViewMin)
            hidden = true;
        else
            target *= a >= m_fViewMax ? 1.0f : (a - m_fViewMin) / (m_fViewMax - m_fViewMin);
    }
    // Outside a fade range the sun goes dark at once, without the steps used behind an obstacle.
    if (hidden) {
        m_fIntensity = 0;
        return true;
    }
    if (occluded) {
        m_fIntensity = std::max(0.0f, m_fIntensity - 0.1f);
        if (m_fIntensity <= 0) return true;
    } else if (m_fIntensity < target) {
        m_fIntensity = std::min(target, m_fIntensity + 0.1f);
    }
    m_bVisible = true;
    if (m_pGlow) {
        m_pGlow->m_vPosition = sun;
        SetDecalColour(m_pGlow, Scaled(m_Color, m_fIntensity));
        m_pGlow->m_fHalfWidth = m_fWidth * m_fSizeFactor / 2;
        m_pGlow->m_fHalfHeight = m_fHeight * m_fSizeFactor / 2;
    }
    // The flare is judged by the view cosine a. The limits of the view fade come first, then those
    // of the direction fade, then the fixed pair.
    if (m_pLensFlare) {
        float upper = 0.86f, lower = 0.7f;
        if (m_dwFlags & Y3DSUN_VIEWFADE) upper = m_fViewMax, lower = m_fViewMin;
        else if (m_dwFlags & Y3DSUN_DIRFADE) upper = m_fDirMax, lower = m_fDirMin;
        m_pLensFlare->Update(viewport, sun, a, upper, lower, occluded);
    }
    if ((m_dwFlags & Y3DSUN_DAZZLE) && m_pDazzle) {
        int g = DazzleGrey(a, k);
        if (g >= 0) {
            m_bDazzle = true;
            float w = (float)viewport->m_Viewport.Width, h = (float)viewport->m_Viewport.Height;
            m_pDazzle->m_vPosition = Y3DVector3(w / 2, h / 2, 0);
            m_pDazzle->m_fHalfWidth = w / 2;
            m_pDazzle->m_fHalfHeight = h / 2;
            // Multiplying by 0x010101 copies the grey into all three channels: 64 gives
            // 0xFF404040. g is at most 128, so no byte carries into the next.
            SetDecalColour(m_pDazzle, 0xFF000000 + (Y3DPackedColor)g * 0x010101);
        }
    }
    return true;
}

// Each call runs Update and so moves the fades one step; drawing twice in a frame makes them run
// twice as fast.
bool Y3DSun::Render(Y3DViewport* viewport)
{
    if (!Update(viewport)) return false;
    if (!m_bVisible) return true;
    m_pDevice->SetSrcBlendFactor(D3DBLEND_SRCCOLOR);
    m_pDevice->SetDestBlendFactor(D3DBLEND_ONE);
    bool ok = !m_pGlow || m_pGlow->Render(viewport);
    if (m_pLensFlare) ok = m_pLensFlare->Render(viewport) && ok;
    m_pDevice->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
    m_pDevice->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
    if (m_bDazzle && m_pDazzle) ok = m_pDazzle->Render(viewport) && ok;
    return ok;
}
