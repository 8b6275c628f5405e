// Drawing of standard particles (screen-space quads) and of model fragments (pre-lit pieces
// batched by texture).
#include <cmath>

#include "render/Y3DCamera.h"
#include "render/Y3DDevice.h"
#include "render/Y3DMathUtility.h"
#include "render/Y3DStream.h"
#include "render/Y3DTexture.h"
#include "render/Y3DViewport.h"
#include "scene/Y3DParticleSystem.h"

namespace {

// Takes degrees on both paths; the fallback converts to radians for the standard function.
float TableSin(float degrees)
{
    return g_pY3DMathUtility ? g_pY3DMathUtility->Sin(degrees)
                             : std::sin(degrees * Y3D_DEG_TO_RAD);
}

float TableCos(float degrees)
{
    return g_pY3DMathUtility ? g_pY3DMathUtility->Cos(degrees)
                             : std::cos(degrees * Y3D_DEG_TO_RAD);
}

void SetScreenVertex(Y3DScreenVertex* v, float x, float y, float z, Y3DPackedColor color, float u,
                     float tv)
{
    v->x = x;
    v->y = y;
    v->z = z;
    // The position is already in pixels, so an rhw of 1 for all corners makes the texture run
    // evenly across the quad without perspective.
    v->rhw = 1.0f;
    v->diffuse = color;
    v->specular = 0xFF000000;
    v->u = u;
    v->v = tv;
}

} // namespace

// Instanced particles fall through to the default: their models sit in the engine's list and are
// drawn from there.
bool Y3DParticleSystem::Render(Y3DViewport* viewport)
{
    if (m_bFinished || m_nLiveCount == 0)
        return true;
    switch (m_nParticleType) {
    case Y3DPARTICLE_STANDARD:
        return RenderStandard(viewport);
    case Y3DPARTICLE_FRAGMENT:
        return RenderObjectFragment(viewport);
    default:
        return true;
    }
}

bool Y3DParticleSystem::RenderMeta(Y3DViewport*)
{
    return true;
}

bool Y3DParticleSystem::RenderInstanced(Y3DViewport*)
{
    return true;
}

// Uploads vertices only, because CreateStandard has already filled the stream with the index
// pattern for every quad. The batch counts are cleared even when drawing fails, so the next batch
// starts at the front of the buffer.
bool Y3DParticleSystem::FlushStandard()
{
    Y3DDevice* dev = m_pDevice;
    bool ok = true;
    if (m_nBatchVerts > 0) {
        dev->SetSrcBlendFactor((D3DBLEND)m_nSrcBlend);
        dev->SetDestBlendFactor((D3DBLEND)m_nDestBlend);
        // With depth writes off, overlapping transparent quads do not cut holes in each other.
        // They are switched on again below, together with the usual alpha blend, for whatever is
        // drawn next.
        dev->EnableZWrite(false);
        ok = m_pStream->SetVerts(m_pVertBatch, m_nBatchVerts) && m_pStream->Bind();
        if (m_pTexture)
            m_pTexture->Bind(0);
        if (ok)
            ok = dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)m_nBatchVerts, 0,
                                           (UINT)(m_nBatchIndices / 3));
        if (m_pTexture)
            m_pTexture->Unbind(0);
        dev->EnableZWrite(true);
        dev->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
        dev->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
    }
    m_nBatchVerts = m_nBatchIndices = 0;
    return ok;
}

// Turns each live particle into four screen vertices and draws them in batches. A true result from
// WorldToScreen means the point cannot be drawn, and the particle is skipped.
bool Y3DParticleSystem::RenderStandard(Y3DViewport* viewport)
{
    m_nBatchVerts = m_nBatchIndices = 0;
    if (!m_pDevice || !m_pStream || !m_pVertBatch || !viewport || !viewport->m_pY3DCamera)
        return true;
    const Y3DVector3 right = viewport->m_pY3DCamera->m_vRight;
    for (int i = 0; i < m_nLiveCount; i++) {
        const Y3DParticle& p = m_pParticles[i];
        float s = p.fSize;
        // Growth wins over fading when both apply. With size 2 and m_nGrowFor 4, age 0 gives 0.5
        // and age 3 gives the full 2; fading mirrors this, down to a quarter at life 0 when
        // m_nFadeFor is 4.
        if (p.nAge < m_nGrowFor)
            s = p.fSize * (float)(p.nAge + 1) / (float)m_nGrowFor;
        else if (p.nLife < m_nFadeFor)
            s = p.fSize * (float)(p.nLife + 1) / (float)m_nFadeFor;
        Y3DScreenVertex* v = m_pVertBatch + m_nBatchVerts;
        Y3DVector3 c, edge;
        if (m_nStandardParticleType == Y3DPARTICLE_STRETCHED) {
            if (viewport->WorldToScreen(&p.vPos, &c))
                continue;
            // The world size becomes pixels by projecting a second point, s units along the
            // camera's right, and halving the distance. Points 40 pixels apart give a half width
            // of 20.
            Y3DVector3 side = p.vPos + right * s;
            viewport->WorldToScreen(&side, &edge);
            float h = (edge.x - c.x) * 0.5f;
            Y3DVector3 tailWorld = p.vPos + p.vVelocity, t;
            if (viewport->WorldToScreen(&tailWorld, &t))
                continue;
            float e = t.x - c.x, d = t.y - c.y;
            // Head and tail this close give no dependable direction, so an upright square at their
            // midpoint is drawn instead. With h = 10, both offsets must stay below 14 pixels.
            if (h * 1.4f > std::fabs(e) && h * 1.4f > std::fabs(d)) {
                float mx = (c.x + t.x) * 0.5f, my = (c.y + t.y) * 0.5f, mz = (c.z + t.z) * 0.5f;
                SetScreenVertex(v + 0, mx - h, my - h, mz, p.Color, 0, 0);
                SetScreenVertex(v + 1, mx + h, my - h, mz, p.Color, 1, 0);
                SetScreenVertex(v + 2, mx - h, my + h, mz, p.Color, 0, 1);
                SetScreenVertex(v + 3, mx + h, my + h, mz, p.Color, 1, 1);
            } else {
                // (d, -e) is perpendicular to the head-to-tail offset (e, d). For an offset of
                // (30, 0) it normalizes to (0, -1), so the ribbon widens vertically by h on each
                // side. The texture's top edge lies at the tail.
                Y3DVector3 n = VecNormalize(Y3DVector3(d, -e, 0.0f));
                float px = n.x * h, py = n.y * h;
                SetScreenVertex(v + 0, t.x + px, t.y + py, t.z, p.Color, 0, 0);
                SetScreenVertex(v + 1, t.x - px, t.y - py, t.z, p.Color, 1, 0);
                SetScreenVertex(v + 2, c.x + px, c.y + py, c.z, p.Color, 0, 1);
                SetScreenVertex(v + 3, c.x - px, c.y - py, c.z, p.Color, 1, 1);
            }
        } else {
            float h;
            if (m_nStandardParticleType == Y3DPARTICLE_FACING) {
                Y3DVector3 centre = p.vPos;
                // The sideways swing is applied to a copy, so it never builds up in the stored
                // position. A phase of 90 degrees gives the full vBubble offset.
                if (p.fBubbleAmplitude != 0.0f)
                    centre += p.vBubble * TableSin(p.fBubblePhase);
                if (viewport->WorldToScreen(&centre, &c))
                    continue;
                Y3DVector3 side = centre + right * s;
                viewport->WorldToScreen(&side, &edge);
                h = (edge.x - c.x) * 0.5f;
            } else {
                if (viewport->WorldToScreen(&p.vPos, &c))
                    continue;
                // In this type the size is taken directly as pixels, so distance does not shrink
                // the particle: size 16 is 16 pixels wide.
                h = s * 0.5f;
            }
            // Bit 0 of the corner number picks left or right and bit 1 top or bottom, for position
            // and texture alike. The index pattern made in CreateStandard relies on this order.
            const float ox[4] = {-h, h, -h, h};
            const float oy[4] = {-h, -h, h, h};
            float cs = 1.0f, sn = 0.0f;
            if (p.fSpinAngle != 0.0f) {
                cs = TableCos(p.fSpinAngle);
                sn = TableSin(p.fSpinAngle);
            }
            for (int k = 0; k < 4; k++) {
                float dx = ox[k], dy = oy[k];
                if (p.fSpinAngle != 0.0f) {
                    // Turns the corner about the particle's centre. At 90 degrees the offset (1,
                    // 0) becomes (0, -1), which is upwards on a screen whose y grows downwards.
                    float rx = dx * cs + dy * sn;
                    float ry = dy * cs - dx * sn;
                    dx = rx;
                    dy = ry;
                }
                SetScreenVertex(v + k, c.x + dx, c.y + dy, c.z, p.Color, (float)(k & 1),
                                (float)(k >> 1));
            }
        }
        // The counts move on only after all four corners are written, so a particle skipped above
        // leaves its slots to the next one.
        m_nBatchVerts += 4;
        m_nBatchIndices += 6;
        if (m_nBatchIndices >= m_nIndexCapacity || m_nBatchVerts >= m_nVertCapacity) {
            if (!FlushStandard())
                return false;
        }
    }
    if (m_nBatchVerts > 0)
        return FlushStandard();
    return true;
}

// Unlike FlushStandard this uploads indices too, since they depend on which fragments share the
// batch. Lighting is off during the draw because the vertices bring their own colour.
bool Y3DParticleSystem::FlushFragments(int t)
{
    bool ok = true;
    if (m_FragVertCount[t] > 0) {
        Y3DDevice* dev = m_pDevice;
        dev->SetSrcBlendFactor((D3DBLEND)m_nSrcBlend);
        dev->SetDestBlendFactor((D3DBLEND)m_nDestBlend);
        dev->EnableLighting(false);
        ok = m_pStream->SetVerts(m_pFragVerts[t], m_FragVertCount[t]) &&
             m_pStream->SetIndices(m_pFragIndices[t], m_FragIndexCount[t]) && m_pStream->Bind();
        if (m_pFragTextures[t])
            m_pFragTextures[t]->Bind(0);
        if (ok)
            ok = dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)m_FragVertCount[t], 0,
                                           (UINT)(m_FragIndexCount[t] / 3));
        if (m_pFragTextures[t])
            m_pFragTextures[t]->Unbind(0);
        dev->SetSrcBlendFactor(D3DBLEND_SRCALPHA);
        dev->SetDestBlendFactor(D3DBLEND_INVSRCALPHA);
        dev->EnableLighting(true);
    }
    m_FragVertCount[t] = m_FragIndexCount[t] = 0;
    return ok;
}

bool Y3DParticleSystem::RenderObjectFragment(Y3DViewport* viewport)
{
    for (int t = 0; t < m_nFragTextures; t++)
        m_FragVertCount[t] = m_FragIndexCount[t] = 0;
    if (!m_pDevice || !m_pStream || !viewport)
        return true;
    // The batched vertices are already in world space, so the device must not transform them
    // again.
    Y3DMatrix4 identity = Mat4Identity();
    m_pDevice->SetWorldTransform(&identity);
    for (int i = 0; i < m_nLiveCount; i++) {
        const Y3DParticle& p = m_pParticles[i];
        Y3DVector3 screen;
        // Visibility is decided by the centre alone: a fragment whose centre fails is dropped
        // whole.
        if (viewport->WorldToScreen(&p.vPos, &screen))
            continue;
        int t = p.nTexIndex;
        // A fragment that no batch can hold is left out.
        if (t < 0 || t >= m_nFragTextures || !p.pVerts || !p.pIndices ||
            p.nVertCount > Y3DPARTICLE_FRAGMENT_VERTS ||
            p.nIndexCount > Y3DPARTICLE_FRAGMENT_INDICES)
            continue;
        // Only this texture's batch is drawn when the next fragment would overflow it. The size
        // check above guarantees that the fragment fits into the emptied batch.
        if (m_FragVertCount[t] + p.nVertCount > Y3DPARTICLE_FRAGMENT_VERTS ||
            m_FragIndexCount[t] + p.nIndexCount > Y3DPARTICLE_FRAGMENT_INDICES) {
            if (!FlushFragments(t))
                return false;
        }
        // A zero axis would scale the fragment instead of turning it.
        Y3DMatrix4 m = Mat4Translation(p.vPos.x, p.vPos.y, p.vPos.z);
        // Rotation comes before translation, so the piece turns about its own centre and not about
        // the world's origin.
        if (VecMagnitude(p.vSpinAxis) > 1e-6f)
            m = Mat4RotationAxis(p.vSpinAxis, p.fSpinAngle * Y3D_DEG_TO_RAD) * m;
        // Fragment indices count from the piece's own first vertex. With 12 vertices already
        // batched, index 2 becomes 14.
        WORD base = (WORD)m_FragVertCount[t];
        WORD* idx = m_pFragIndices[t] + m_FragIndexCount[t];
        for (int k = 0; k < p.nIndexCount; k++)
            idx[k] = (WORD)(p.pIndices[k] + base);
        Y3DLitVertex* out = m_pFragVerts[t] + m_FragVertCount[t];
        for (int k = 0; k < p.nVertCount; k++) {
            const Y3DLitVertex& src = p.pVerts[k];
            Y3DVector3 pos = VecMulMatrix(Y3DVector3(src.x, src.y, src.z), m);
            // The diffuse colour comes from the particle, so the whole piece follows the colour
            // table; specular and texture coordinates stay those of the piece.
            out[k] = Y3DLitVertex(pos, p.Color, src.specular, src.u, src.v);
        }
        m_FragVertCount[t] += p.nVertCount;
        m_FragIndexCount[t] += p.nIndexCount;
    }
    // Draws what is left in each batch after the last fragment.
    for (int t = 0; t < m_nFragTextures; t++) {
        if (m_FragVertCount[t] > 0 && !FlushFragments(t))
            return false;
    }
    return true;
}
