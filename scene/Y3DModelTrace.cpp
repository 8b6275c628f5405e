// The traces of Y3DModel against its named boxes and those of its child models: a ray (bullets,
// picking, the world's queries) and a swept box (moving objects).
#include <cstring>

#include "render/Y3DBoundingVolume.h"
#include "render/Y3DBoxSweep.h"
#include "render/Y3DIntersect.h"
#include "scene/Y3DModel.h"

namespace {

// Builds a box aligned with the world axes. The extents are half sizes, and ExtX, ExtY and ExtZ
// are the unit axes scaled by them, so both forms have to be set together.
Y3DOBB AxisBox(const Y3DVector3& centre, const Y3DVector3& extents)
{
    Y3DOBB box;
    box.Center = centre;
    box.XAxis = Y3DVector3(1, 0, 0);
    box.YAxis = Y3DVector3(0, 1, 0);
    box.ZAxis = Y3DVector3(0, 0, 1);
    box.Extents = extents;
    box.ExtX = Y3DVector3(extents.x, 0, 0);
    box.ExtY = Y3DVector3(0, extents.y, 0);
    box.ExtZ = Y3DVector3(0, 0, extents.z);
    return box;
}

} // namespace

// Finds the nearest hit among the model's own boxes and its child models. Fraction is the part of
// delta travelled, so a hit counts only below 1. When the mask shares no bit with m_nRayTraceMask,
// the result is left untouched.
bool Y3DModel::RayTrace(Y3DVector3 start, Y3DVector3 delta, Y3DRayTraceResult* result, int mask)
{
    if (!result || !(mask & m_nRayTraceMask))
        return false;
    result->Fraction = 1.0f;
    bool testBoxes = true;
    // With three or more boxes, one test against the box of the whole model can save the single
    // tests. It rules out only the model's own boxes; the children are traced either way.
    if (m_FrameOBBs.GetCount() > 2) {
        Y3DVector3 point, normal;
        float fraction;
        testBoxes = RayIntersectAABB(start, delta, m_ModelAABB.Mins, m_ModelAABB.Maxs, &point,
                                     &fraction, &normal) &&
                    fraction <= 1.0f;
    }
    if (testBoxes) {
        for (YLinkedListNode* n = m_FrameOBBs.First(); n && n != m_FrameOBBs.End();
             n = n->m_pNext) {
            Y3DModelFrameOBB* rec = (Y3DModelFrameOBB*)n->m_pData;
            Y3DVector3 point, normal;
            float fraction;
            // The strict comparison keeps the nearest hit: after 0.6 a hit at 0.4 replaces it, and
            // a second one at 0.4 does not.
            if (RayIntersectOBB(start, delta, &rec->WorldBox, &point, &fraction, &normal) &&
                fraction < result->Fraction) {
                result->HitPoint = point;
                result->Normal = normal;
                result->Fraction = fraction;
                result->HitKind = 2;
                result->HitModel = this;
                result->HitBox = &rec->FrameBox;
            }
        }
    }
    for (YLinkedListNode* n = m_ChildModels.First(); n && n != m_ChildModels.End();
         n = n->m_pNext) {
        // The child writes to a record of its own, because its trace resets Fraction to 1 and
        // would wipe a nearer hit found so far. The mask -1 has all bits set, so the caller's mask
        // is applied to the outermost model only.
        Y3DRayTraceResult child;
        memset(&child, 0, sizeof child);
        if (((Y3DModel*)n->m_pData)->RayTrace(start, delta, &child, -1) &&
            child.Fraction < result->Fraction)
            *result = child;
    }
    if (result->Fraction < 1.0f) {
        // Each level overwrites TopModel on the way out, so it ends as the model the caller asked,
        // while HitModel stays the one that owns the box.
        result->TopModel = this;
        return true;
    }
    return false;
}

// Sweeps a moving box against this model. AABBTraceBrush reports through info, whose Fraction and
// HitPlane are read after each hit, so info is working state as well as input.
bool Y3DModel::AABBTrace(Y3DAABBTraceInfo* info, Y3DAABBTraceResult* result, int mask)
{
    if (!info || !result || !(mask & m_nBoxTraceMask))
        return false;
    Y3DAABB test = m_ModelAABB;
    // In box mode a single box around the position stands for the whole model, and neither frame
    // boxes nor children are visited.
    if (m_bBoxMode) {
        test.Center = m_vPosition + m_vBoxOffset;
        test.Extents = m_vBoxExtents;
        test.Mins = test.Center - test.Extents;
        test.Maxs = test.Center + test.Extents;
    }
    result->Fraction = 1.0f;
    // A cheap overlap test with the whole swept volume comes first; when it fails, the children
    // are skipped too.
    if (!AABBOverlap(info->SweptCenter, info->SweptExtents, test.Center, test.Extents))
        return false;
    bool hit = false;
    if (m_bBoxMode) {
        Y3DOBB box = AxisBox(test.Center, test.Extents);
        Y3DObbBrush brush;
        OBBToBrush(&box, &brush);
        if (!AABBTraceBrush(info, brush.PlanePtrs, brush.Count))
            return false;
        result->Fraction = info->Fraction;
        result->Normal = info->HitPlane.Normal;
        result->HitKind = 2;
        result->HitModel = this;
        // The box was built on the spot, so there is no frame box record to point to.
        result->HitBox = nullptr;
        hit = true;
    } else {
        for (YLinkedListNode* n = m_FrameOBBs.First(); n && n != m_FrameOBBs.End();
             n = n->m_pNext) {
            Y3DModelFrameOBB* rec = (Y3DModelFrameOBB*)n->m_pData;
            AABBMergeOBB(&test, &rec->WorldBox);
            if (!AABBOverlap(info->SweptCenter, info->SweptExtents, test.Center, test.Extents))
                continue;
            if (m_bBoxesChanged)
                OBBToBrush(&rec->WorldBox, &rec->Brush);
            if (AABBTraceBrush(info, rec->Brush.PlanePtrs, rec->Brush.Count)) {
                hit = true;
                if (info->Fraction < result->Fraction) {
                    result->Fraction = info->Fraction;
                    result->Normal = info->HitPlane.Normal;
                    result->HitKind = 2;
                    result->HitModel = this;
                    result->HitBox = rec;
                }
            }
        }
        m_bBoxesChanged = false;
        for (YLinkedListNode* n = m_ChildModels.First(); n && n != m_ChildModels.End();
             n = n->m_pNext) {
            Y3DAABBTraceResult child;
            memset(&child, 0, sizeof child);
            if (((Y3DModel*)n->m_pData)->AABBTrace(info, &child, -1)) {
                hit = true;
                if (child.Fraction < result->Fraction)
                    *result = child;
            }
        }
    }
    if (!hit)
        return false;
    // Computed last, from the nearest fraction, since a child's record may have replaced the
    // result: a Delta of 10 along x with Fraction 0.25 ends 2.5 from Start.
    result->End = info->Start + info->Delta * result->Fraction;
    return true;
}
