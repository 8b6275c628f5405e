#include "game/CSRObject.h"

#include "render/Y3DBoxSweep.h"

bool CSRObject::SweepBox(const Y3DVector3& start, const Y3DVector3& move,
                         const Y3DVector3& extents, float* fraction, Y3DVector3* point) const
{
    if (m_vHitExtents.x <= 0.0f && m_vHitExtents.y <= 0.0f && m_vHitExtents.z <= 0.0f)
        return false;
    Y3DOBB box = {};
    box.Center = m_vPosition;
    box.XAxis = Y3DVector3(1, 0, 0);
    box.YAxis = Y3DVector3(0, 1, 0);
    box.ZAxis = Y3DVector3(0, 0, 1);
    box.Extents = m_vHitExtents;
    box.ExtX = box.XAxis * m_vHitExtents.x;
    box.ExtY = box.YAxis * m_vHitExtents.y;
    box.ExtZ = box.ZAxis * m_vHitExtents.z;
    Y3DObbBrush brush;
    OBBToBrush(&box, &brush);
    float length = VecMagnitude(move);
    Y3DAABBTraceInfo info;
    AABBTraceSetup(&info, start, extents, length > 0.0f ? move * (1.0f / length) : move, length);
    if (!AABBTraceBrush(&info, brush.PlanePtrs, brush.Count) || info.Fraction >= 1.0f)
        return false;
    *fraction = info.Fraction;
    *point = start + info.Fraction * move;
    return true;
}
