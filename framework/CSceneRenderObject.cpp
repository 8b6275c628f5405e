/*
 * Sorts the scene's triangles into their groups' visible buffers and totals them. No triangle is
 * tested against the viewport, so visible here means belonging to a group that has a buffer.
 */
#include "framework/CSceneRenderObject.h"

CSceneRenderObject::CSceneRenderObject()
{
}

CSceneRenderObject::~CSceneRenderObject()
{
}

bool CSceneRenderObject::UpdateVisibleSets(Y3DViewport*)
{
    if (m_nGroups <= 0 || !m_pGroups)
        return true;
    // The counts double as append positions below, so they must restart at 0 on each call.
    for (int g = 0; g < m_nGroups; g++)
        m_pGroups[g].Rec.nVisible = 0;
    for (int t = 0; t < m_nTriangles; t++) {
        int g = m_pTriangleRecords[t].nGroup;
        if (g >= m_nGroups)
            continue;
        Y3DSceneGroup& group = m_pGroups[g];
        // The visible buffer has room for the group's own triangles only.
        if (!group.pVisible || group.Rec.nVisible >= group.Rec.nTriangles)
            continue;
        group.pVisible[group.Rec.nVisible++] = m_pTriangles[t];
    }
    m_nVisibleTotal = 0;
    for (int g = 0; g < m_nGroups; g++)
        m_nVisibleTotal += m_pGroups[g].Rec.nVisible;
    return true;
}
