// Ray traces through the cluster grids (and the block grid above them), and the mark splitter.
#include <climits>
#include <cmath>

#include "render/Y3DIntersect.h"
#include "scene/Y3DESP.h"

namespace {

// Distance kept between a reported hit point and the plane. It is measured along the plane normal,
// not along the ray, so a grazing ray is pulled back further along its own path.
const float kPullBack = 0.01f;

inline float Axis(const Y3DVector3& v, int k)
{
    return k == 0 ? v.x : (k == 1 ? v.y : v.z);
}

// The cell holding grid coordinate v (position over cell size): v truncated toward zero and
// kept within 0..count-1, so that a point on the far face or within the box test's tolerance
// still names a cell of the grid. NaN gives 0. count is at least 1.
inline int CellIndex(float v, int count)
{
    // Written as a negated comparison so that NaN and negative values land here too, before the
    // cast to int below could see them.
    if (!(v >= 1.0f))
        return 0;
    // The range is checked as a float because converting a float too large for int is undefined
    // behaviour.
    if (!(v < (float)count))
        return count - 1;
    int cell = (int)v;
    return cell < count ? cell : count - 1;
}

// The two polygon axes (first, second) by plane type: the dominant axis is dropped.
inline bool ProjectionAxes(int type, int* first, int* second)
{
    // Types 0, 3 and 6 drop x, 1, 4 and 7 drop y, and 2, 5 and 8 drop z. Any other type returns
    // false with the outputs unset, and TraceSide then treats the side as missed.
    switch (type) {
    case 0: case 3: case 6: *first = 1; *second = 2; return true;
    case 1: case 4: case 7: *first = 0; *second = 2; return true;
    case 2: case 5: case 8: *first = 0; *second = 1; return true;
    default: return false;
    }
}

// One Sutherland-Hodgman pass: keeps the part of the polygon with coordinate axis >= bound
// (above) or <= bound. -1 when the result would not fit in capacity corners.
int ClipToBound(const Y3DVector3* in, int count, Y3DVector3* out, int capacity, int axis,
                float bound, bool above)
{
    int n = 0;
    // Each corner is paired with the one before it, corner 0 with the last. The output must be a
    // different buffer from the input, since a pass can write ahead of where it reads.
    for (int i = 0; i < count; i++) {
        const Y3DVector3& cur = in[i];
        const Y3DVector3& prev = in[i == 0 ? count - 1 : i - 1];
        const float c = Axis(cur, axis), p = Axis(prev, axis);
        const bool curIn = above ? c >= bound : c <= bound;
        const bool prevIn = above ? p >= bound : p <= bound;
        // The edge crosses the bound, so the crossing point goes out before the current corner,
        // which keeps the winding. The two coordinates must differ here, so the division is by a
        // nonzero value. With p = 0, c = 4 and bound = 1, t is 0.25.
        if (curIn != prevIn) {
            if (n >= capacity)
                return -1;
            const float t = (bound - p) / (c - p);
            out[n++] = VecAdd(prev, VecScale(VecSub(cur, prev), t));
        }
        if (curIn) {
            if (n >= capacity)
                return -1;
            out[n++] = cur;
        }
    }
    return n;
}

}  // namespace

// Working state of one SplitMark call, passed down through the cluster and side steps. VertexCount
// and IndexCount are also the next write positions, and NormalSum gathers the plane normals of the
// sides that produced triangles.
struct Y3DESP::MarkOutput {
    const Y3DAABB* Box;
    Y3DVector3 Dir;
    Y3DLitVertex* Vertices;
    WORD* Indices;
    int VertexCount;
    int IndexCount;
    int MaxVertices;
    int MaxIndices;
    Y3DVector3 NormalSum;
    float Radius;
};

// A side or cluster counts as visited when its Stamp equals m_nQueryStamp, so a new query forgets
// all visits by raising one number. At INT_MAX the stamps are cleared first; otherwise the
// increment would overflow and old stamps could match again.
void Y3DESP::BeginQuery()
{
    if (m_nQueryStamp == INT_MAX) {
        for (int i = 0; i < m_nSides; i++)
            m_pSides[i].Stamp = 0;
        for (int i = 0; i < m_nClusters; i++)
            m_pClusters[i].Stamp = 0;
        m_nQueryStamp = 0;
    }
    m_nQueryStamp++;
}

// The query lives in member variables, so one object can run only one trace at a time. On a miss
// the result gets fraction 1 and the segment's end, while its normal, hit kind, properties and
// exact point keep whatever the caller had there.
bool Y3DESP::RayTrace(Y3DRayTraceResult* result, const Y3DVector3* start, const Y3DVector3* delta,
                      float scale)
{
    BeginQuery();
    m_vStart = *start;
    m_vEnd = VecAdd(*start, VecScale(*delta, scale));
    m_vDelta = VecSub(m_vEnd, m_vStart);
    m_pBestSide = nullptr;
    m_fBestFraction = 1.0f;
    result->Fraction = 1.0f;
    result->HitPoint = m_vEnd;
    m_nSideTests = 0;

    if (m_bUseBlockGrid) {
        bool hit = TraceBlockGrid();
        if (hit)
            CopyBest(result);
        return hit;
    }
    // Without the block grid each cluster is tried in array order. m_fBestFraction carries over
    // from one to the next, so a later cluster replaces the result only with a nearer hit.
    bool hit = false;
    for (int i = 0; i < m_nClusters; i++) {
        if (TraceCluster(&m_pClusters[i])) {
            CopyBest(result);
            hit = true;
        }
    }
    return hit;
}

// Fraction and HitPoint describe the pulled-back position, whereas ExactPoint is recomputed from
// the unshifted fraction and lies on the plane.
void Y3DESP::CopyBest(Y3DRayTraceResult* result) const
{
    if (!m_pBestSide)
        return;
    result->Fraction = m_fBestFraction;
    result->HitPoint = m_vBestHitPoint;
    result->Normal = m_vBestNormal;
    result->HitKind = 1;
    DecodeSideFlags(m_pBestSide->Flags, &result->Props);
    result->ExactPoint = VecAdd(m_vStart, VecScale(m_vDelta, m_fBestExactFraction));
}

bool Y3DESP::TraceCluster(Y3DESPCluster* cluster)
{
    if (!cluster->FirstSide || cluster->LeafCount <= 0)
        return false;
    Y3DVector3 entry, exit, normal;
    float fraction;
    // One trace runs forward from the start to find where the segment enters the box, the other
    // backward from the end to find where it leaves. The fraction and normal are only scratch
    // here.
    if (!RayIntersectAABB(m_vStart, m_vDelta, cluster->Box.Mins, cluster->Box.Maxs, &entry,
                          &fraction, &normal))
        return false;
    if (!RayIntersectAABB(m_vEnd, VecNegate(m_vDelta), cluster->Box.Mins, cluster->Box.Maxs, &exit,
                          &fraction, &normal))
        return false;
    // The current cluster must be set before the walk, because the setup, the cell lookup and the
    // side test all read it. Clearing m_pBestLeaf makes a non-null value afterwards mean that this
    // cluster improved the best hit.
    m_pCurCluster = cluster;
    m_pBestLeaf = nullptr;
    SetupLeafWalk(&entry, &exit);
    bool hit = WalkLeafGrid();
    return hit || m_pBestLeaf != nullptr;
}

// Prepares a grid walk that advances one cell at a time along the major axis, the one with the
// longest travel, and tracks the two minor axes with error terms. For cells of 64 from origin 0,
// an entry at 100 and an exit at 300 give cells 1 and 4, three steps, and 28 units to the first
// boundary.
void Y3DESP::SetupLeafWalk(const Y3DVector3* entry, const Y3DVector3* exit)
{
    const Y3DESPCluster* c = m_pCurCluster;
    float a[3], f[3], s[3];
    int n[3];
    for (int k = 0; k < 3; k++) {
        const float origin = Axis(c->GridOrigin, k);
        const float en = Axis(*entry, k), ex = Axis(*exit, k);
        s[k] = (float)c->CellSize[k];
        const int e = CellIndex((en - origin) * c->InvCellSize[k], c->CellCount[k]);
        const int x = CellIndex((ex - origin) * c->InvCellSize[k], c->CellCount[k]);
        const float d = ex - en;
        if (d < 0) {
            a[k] = -d;
            m_nStep[k] = -1;
            n[k] = e - x;
            // Moving down, the first boundary is the cell's lower face: an entry at 100 in the
            // cell starting at 64 has 36 units to go.
            f[k] = en - (origin + s[k] * (float)e);
        } else {
            a[k] = d;
            m_nStep[k] = 1;
            n[k] = x - e;
            f[k] = origin + s[k] * (float)(e + 1) - en;
        }
        m_nCell[k] = e;
        m_nExitCell[k] = x;
    }
    // On equal travel z is preferred, then y, then x. The major axis has the greatest travel, so
    // the ratios below never exceed 1.
    const int M = (a[0] > a[1] && a[0] > a[2]) ? 0 : (a[1] > a[2] ? 1 : 2);
    m_nMajor = M;
    for (int m = 0; m < 3; m++) {
        if (m == M)
            continue;
        // A segment with no extent inside the box has zero travel on every axis; the test avoids
        // dividing by zero.
        const float ratio = a[M] > 0 ? a[m] / a[M] : 0.0f;
        // All four terms are lengths along minor axis m: how far into its cell the entry lies, how
        // far the ray moves per major cell, what remains to the next minor boundary, and how far
        // the ray moves before the first major boundary. With major cells of 64, 28 units to the
        // major boundary and a ratio of 0.5, the increment is 32 and the lead is 14.
        m_fErrStart[m] = s[m] - f[m];
        m_fErrInc[m] = s[M] * ratio;
        m_fDist[m] = f[m];
        m_fLead[m] = f[M] * ratio;
    }
    m_nMajorSteps = n[M];
}

Y3DESPLeaf* Y3DESP::LeafAt(const Y3DESPCluster* c, int cx, int cy, int cz) const
{
    // Clamping matters because the walk can step one cell beyond the grid. It then gets a border
    // cell again, where sides already stamped are skipped.
    cx = cx < 0 ? 0 : (cx >= c->CellCount[0] ? c->CellCount[0] - 1 : cx);
    cy = cy < 0 ? 0 : (cy >= c->CellCount[1] ? c->CellCount[1] - 1 : cy);
    cz = cz < 0 ? 0 : (cz >= c->CellCount[2] ? c->CellCount[2] - 1 : cz);
    return c->FirstLeaf + cx * c->Stride[0] + cy * c->Stride[1] + cz * c->Stride[2];
}

Y3DESPLeaf* Y3DESP::LeafOfPoint(const Y3DESPCluster* c, const Y3DVector3& p) const
{
    int cell[3];
    for (int k = 0; k < 3; k++)
        cell[k] = CellIndex((Axis(p, k) - Axis(c->GridOrigin, k)) * c->InvCellSize[k],
                            c->CellCount[k]);
    return LeafAt(c, cell[0], cell[1], cell[2]);
}

bool Y3DESP::TestCell(int cx, int cy, int cz)
{
    return TraceLeaf(LeafAt(m_pCurCluster, cx, cy, cz));
}

// Visits the leaves along the ray in order and stops once the best hit lies in the leaf just
// tested. A and B are the two minor axes. Each pass moves the reference point one whole major cell
// onward from the entry, so a major boundary falls inside every pass and a minor crossing may come
// before or after it.
bool Y3DESP::WalkLeafGrid()
{
    const Y3DESPCluster* c = m_pCurCluster;
    const int M = m_nMajor;
    const int A = M == 0 ? 1 : 0;
    const int B = M == 2 ? 1 : 2;
    const float sA = (float)c->CellSize[A], sB = (float)c->CellSize[B];
    int* cell = m_nCell;
    int t[3];

    if (TestCell(cell[0], cell[1], cell[2]))
        return true;

    float errA = m_fErrStart[A], errB = m_fErrStart[B];
    int markA = cell[A], markB = cell[B];
    for (int i = 0; i < m_nMajorSteps; i++) {
        errA += m_fErrInc[A];
        errB += m_fErrInc[B];
        const int oldM = cell[M], oldA = cell[A], oldB = cell[B];
        bool movedA = false, movedB = false;
        // The comparison is strict, so reaching a boundary exactly does not yet move to the next
        // cell.
        if (errA > sA) {
            errA -= sA;
            cell[A] += m_nStep[A];
            movedA = true;
            // The minor boundary is nearer than the major one, so it is crossed first. With a lead
            // of 14 and 10 units left to the boundary, the ray changes its minor cell while still
            // in the old major cell. The mark records that cell, and equals the current one only
            // if it was set in this pass.
            if (m_fLead[A] > m_fDist[A])
                markA = cell[A];
        }
        if (errB > sB) {
            errB -= sB;
            cell[B] += m_nStep[B];
            movedB = true;
            if (m_fLead[B] > m_fDist[B])
                markB = cell[B];
        }
        cell[M] += m_nStep[M];

        if (movedA != movedB) {
            // One minor boundary: the cell crossed first, before or after the major one.
            const int m = movedA ? A : B;
            t[0] = cell[0], t[1] = cell[1], t[2] = cell[2];
            if ((movedA ? markA : markB) == cell[m])
                t[M] = oldM;
            else
                t[m] = movedA ? oldA : oldB;
            if (TestCell(t[0], t[1], t[2]))
                return true;
        } else if (movedA) {
            // Orders the two minor crossings by distance over increment, cross-multiplied to avoid
            // dividing by zero. With 10 left at 20 per step for A and 12 left at 48 for B, the
            // products are 480 and 240, so B is crossed first.
            const float ka = m_fDist[A] * m_fErrInc[B], kb = m_fDist[B] * m_fErrInc[A];
            // On a tie y comes first: it is A unless the walk is z-major.
            const bool aFirst = ka != kb ? ka < kb : M != 2;
            const int F = aFirst ? A : B, S = aFirst ? B : A;
            const int oldF = aFirst ? oldA : oldB, oldS = aFirst ? oldB : oldA;
            const int markF = aFirst ? markA : markB, markS = aFirst ? markB : markA;
            // Three boundaries are crossed in this pass, so two cells lie between the old and the
            // new one. If the first minor crossing precedes the major one, the second cell depends
            // on whether the other minor crossing does too.
            if (markF == cell[F]) {
                t[M] = oldM, t[F] = cell[F], t[S] = oldS;
                if (TestCell(t[0], t[1], t[2]))
                    return true;
                if (markS == cell[S])
                    t[S] = cell[S];
                else
                    t[M] = cell[M];
                if (TestCell(t[0], t[1], t[2]))
                    return true;
            } else {
                // The major boundary comes first, so the ray enters the new major cell with both
                // minor cells unchanged, then crosses F. The test after this block covers the cell
                // reached by crossing S.
                t[M] = cell[M], t[F] = oldF, t[S] = oldS;
                if (TestCell(t[0], t[1], t[2]))
                    return true;
                t[F] = cell[F];
                if (TestCell(t[0], t[1], t[2]))
                    return true;
            }
        }
        if (TestCell(cell[0], cell[1], cell[2]))
            return true;
        // What is left to each next minor boundary, measured from the new reference point; the
        // next pass compares it with the lead.
        m_fDist[A] = sA - errA;
        m_fDist[B] = sB - errB;
    }

    // The minor boundaries still ahead of the exit: those inside the entry cell's major slab
    // when there was no major step, else those in the last slab, which the error terms
    // (measured a whole cell ahead of the last major boundary) do not reach.
    const bool needA = (m_nExitCell[A] - cell[A]) * m_nStep[A] > 0;
    const bool needB = (m_nExitCell[B] - cell[B]) * m_nStep[B] > 0;
    if (!needA && !needB)
        return false;
    t[0] = cell[0], t[1] = cell[1], t[2] = cell[2];
    if (needA != needB) {
        const int m = needA ? A : B;
        t[m] += m_nStep[m];
        return TestCell(t[0], t[1], t[2]);
    }
    // The same cross-multiplied order as in the loop, with a tie going to A. The cell after the
    // first crossing is tested, then the cell after both.
    const bool aFirst = m_fDist[A] * m_fErrInc[B] - m_fDist[B] * m_fErrInc[A] <= 0;
    const int F = aFirst ? A : B;
    t[F] += m_nStep[F];
    if (TestCell(t[0], t[1], t[2]))
        return true;
    t[A] = cell[A] + m_nStep[A];
    t[B] = cell[B] + m_nStep[B];
    return TestCell(t[0], t[1], t[2]);
}

// A side can be listed in several leaves, so the stamp limits it to one test per query. That side
// may be hit at a point in a later leaf, with nearer sides in between, so the walk goes on. Once
// it reaches the leaf holding the best hit, the final comparison ends it, even if every side there
// was already tested.
bool Y3DESP::TraceLeaf(Y3DESPLeaf* leaf)
{
    bool hit = false;
    Y3DESPSide* first = m_pCurCluster->FirstSide;
    for (int i = 0; i < leaf->Count; i++) {
        Y3DESPSide* side = first + leaf->FirstSideRef[i];
        if (side->Stamp == m_nQueryStamp)
            continue;
        m_nSideTests++;
        if (TraceSide(side, leaf))
            hit = true;
        side->Stamp = m_nQueryStamp;
    }
    return hit || m_pBestLeaf == leaf;
}

bool Y3DESP::TraceSide(Y3DESPSide* side, Y3DESPLeaf* leaf)
{
    const Y3DPlane* plane = side->Plane;
    if (!plane)
        return false;
    // Signed distances of both ends from the plane. Only ends strictly on the same side are
    // rejected, so an end lying on the plane goes on to the later tests.
    const float d1 = VecDot(plane->Normal, m_vStart) - plane->Dist;
    const float d2 = VecDot(plane->Normal, m_vEnd) - plane->Dist;
    if ((d1 < 0 && d2 < 0) || (d1 > 0 && d2 > 0))
        return false;
    Y3DVector3 facing = plane->Normal;
    // The start is behind the plane. Only a two-sided side can be hit from there, and its normal
    // is flipped to face the start.
    if (d1 < 0) {
        if (!(side->Flags & Y3DESP_SIDE_TWOSIDED))
            return false;
        facing = VecNegate(plane->Normal);
    }
    // Rejects rays that run parallel to the side or away from it, including a start on the plane
    // that is leaving it, and a zero-length segment. It also keeps d1 - d2 from being zero below.
    if (!(VecDot(facing, m_vDelta) < 0))
        return false;
    // With d1 = 3 and d2 = -1 the crossing is at 0.75 of the segment. The comparison is strict and
    // the best fraction starts at 1, so a segment that ends exactly on the plane does not hit.
    // Later it is compared with the pulled-back fraction of the best hit so far.
    const float t = d1 / (d1 - d2);
    if (!(t < m_fBestFraction))
        return false;
    const Y3DVector3 p = VecAdd(m_vStart, VecScale(m_vDelta, t));
    int ua, va;
    if (!ProjectionAxes(plane->Type, &ua, &va))
        return false;

    // Crossing test: a ray from p toward -u toggles the flag at every edge it crosses.
    const float pu = Axis(p, ua), pv = Axis(p, va);
    bool inside = false;
    const int count = side->IndexCount;
    for (int i = 0; i < count; i++) {
        const Y3DVector3& c = side->FirstVertex[side->FirstIndex[i]];
        const Y3DVector3& q = side->FirstVertex[side->FirstIndex[i == 0 ? count - 1 : i - 1]];
        const float cu = Axis(c, ua), cv = Axis(c, va), qu = Axis(q, ua), qv = Axis(q, va);
        // An edge counts only when its ends fall on different sides of p's height, with equality
        // always counted as above. A corner exactly at that height is therefore not counted twice.
        const bool fc = pv >= cv;
        if (fc == (pv >= qv))
            continue;
        // Tells whether the edge meets p's height at or below p's u, without dividing by the
        // edge's height. That height's sign depends on the edge direction, hence the comparison
        // with fc. For c = (0,0), q = (0,4) and p = (1,2), k1 is 0 and k2 is -4, so the edge
        // toggles the flag.
        const float k1 = (qu - cu) * (cv - pv);
        const float k2 = (cu - pu) * (qv - cv);
        if ((k2 <= k1) == fc)
            inside = !inside;
    }
    if (!inside)
        return false;

    m_fBestExactFraction = t;
    // Shortens the start distance by kPullBack on whichever side the start is. Distances of 5 and
    // -5 turn a crossing at 0.5 into 0.499.
    const float pulled = (d1 >= 0 ? d1 - kPullBack : d1 + kPullBack) / (d1 - d2);
    m_vBestHitPoint = VecAdd(m_vStart, VecScale(m_vDelta, pulled));
    // A start closer to the plane than kPullBack gives a negative value. The fraction is held at
    // 0, while the hit point above keeps the unclamped position, slightly behind the start.
    m_fBestFraction = pulled < 0 ? 0.0f : pulled;
    m_pBestSide = side;
    m_vBestNormal = facing;
    // The leaf comes from the exact crossing point, not the pulled-back one. True tells the walk
    // that no later leaf can hold a nearer hit.
    m_pBestLeaf = LeafOfPoint(m_pCurCluster, p);
    return m_pBestLeaf == leaf;
}

// The same scheme as TraceCluster, one level up and in x and z only: find where the segment enters
// and leaves the level rectangle, then walk the blocks between them. Height is ignored here and
// left to the cluster boxes.
bool Y3DESP::TraceBlockGrid()
{
    if (m_nBlocks <= 0)
        return false;
    const float start[2] = {m_vStart.x, m_vStart.z}, end[2] = {m_vEnd.x, m_vEnd.z};
    const float delta[2] = {m_vDelta.x, m_vDelta.z}, back[2] = {-m_vDelta.x, -m_vDelta.z};
    float entry[2], exit[2];
    if (!RayIntersectAABB2D(start, delta, m_vRectMins, m_vRectMaxs, entry))
        return false;
    if (!RayIntersectAABB2D(end, back, m_vRectMins, m_vRectMaxs, exit))
        return false;
    m_pBestBlock = nullptr;
    SetupBlockWalk(entry, exit);
    bool hit = WalkBlockGrid();
    return hit || m_pBestBlock != nullptr;
}

// Two-axis form of SetupLeafWalk, with a single minor axis and so a single set of error terms.
// Equal travel makes z the major axis.
void Y3DESP::SetupBlockWalk(const float entry[2], const float exit[2])
{
    float a[2], f[2], s[2];
    int n[2];
    for (int k = 0; k < 2; k++) {
        s[k] = (float)m_nBlockSize[k];
        const int e = CellIndex((entry[k] - m_vBlockOrigin[k]) * m_fInvBlockSize[k],
                                m_nBlockCount[k]);
        const int x = CellIndex((exit[k] - m_vBlockOrigin[k]) * m_fInvBlockSize[k],
                                m_nBlockCount[k]);
        const float d = exit[k] - entry[k];
        if (d < 0) {
            a[k] = -d;
            m_nBlockStep[k] = -1;
            n[k] = e - x;
            f[k] = entry[k] - (m_vBlockOrigin[k] + s[k] * (float)e);
        } else {
            a[k] = d;
            m_nBlockStep[k] = 1;
            n[k] = x - e;
            f[k] = m_vBlockOrigin[k] + s[k] * (float)(e + 1) - entry[k];
        }
        m_nBlockCell[k] = e;
        m_nBlockExit[k] = x;
    }
    const int M = a[0] > a[1] ? 0 : 1;
    const int m = 1 - M;
    const float ratio = a[M] > 0 ? a[m] / a[M] : 0.0f;
    m_nBlockMajor = M;
    m_fBlockErrStart = s[m] - f[m];
    m_fBlockErrInc = s[M] * ratio;
    m_fBlockDist = f[m];
    m_fBlockLead = f[M] * ratio;
    m_nBlockMajorSteps = n[M];
}

Y3DESPBlock* Y3DESP::BlockAt(int bx, int bz) const
{
    bx = bx < 0 ? 0 : (bx >= m_nBlockCount[0] ? m_nBlockCount[0] - 1 : bx);
    bz = bz < 0 ? 0 : (bz >= m_nBlockCount[1] ? m_nBlockCount[1] - 1 : bz);
    // Blocks are stored with x fastest: with 8 columns, block (3, 2) is entry 19.
    return m_pBlocks + bx + bz * m_nBlockCount[0];
}

Y3DESPBlock* Y3DESP::BlockOfPoint(const Y3DVector3& p) const
{
    return BlockAt(CellIndex((p.x - m_vBlockOrigin[0]) * m_fInvBlockSize[0], m_nBlockCount[0]),
                   CellIndex((p.z - m_vBlockOrigin[1]) * m_fInvBlockSize[1], m_nBlockCount[1]));
}

// Same stepping as WalkLeafGrid, but at most one extra block is tested per pass, the one the ray
// cuts through between the old and the new diagonal neighbour.
bool Y3DESP::WalkBlockGrid()
{
    const int M = m_nBlockMajor, m = 1 - M;
    const float s = (float)m_nBlockSize[m];
    int* cell = m_nBlockCell;
    if (TraceBlock(BlockAt(cell[0], cell[1])))
        return true;
    float err = m_fBlockErrStart;
    int mark = cell[m];
    for (int i = 0; i < m_nBlockMajorSteps; i++) {
        err += m_fBlockErrInc;
        const int oldM = cell[M], old = cell[m];
        bool moved = false;
        if (err > s) {
            err -= s;
            cell[m] += m_nBlockStep[m];
            moved = true;
            if (m_fBlockLead > m_fBlockDist)
                mark = cell[m];
        }
        cell[M] += m_nBlockStep[M];
        if (moved) {
            int t[2] = {cell[0], cell[1]};
            // The mark equals the current cell when the minor boundary was crossed before the
            // major one, so the block between has the old major index; otherwise it has the old
            // minor index.
            if (mark == cell[m])
                t[M] = oldM;
            else
                t[m] = old;
            if (TraceBlock(BlockAt(t[0], t[1])))
                return true;
        }
        if (TraceBlock(BlockAt(cell[0], cell[1])))
            return true;
        m_fBlockDist = s - err;
    }
    // The exit block may lie one minor step further on in the last major column, which the loop
    // does not reach.
    if ((m_nBlockExit[m] - cell[m]) * m_nBlockStep[m] <= 0)
        return false;
    int t[2] = {cell[0], cell[1]};
    t[m] += m_nBlockStep[m];
    return TraceBlock(BlockAt(t[0], t[1]));
}

// Clusters may be listed in several blocks, so each is stamped and traced once per query. The walk
// stops only when the best hit lies in this very block; a hit further along may still be beaten by
// a cluster in a block not yet visited.
bool Y3DESP::TraceBlock(Y3DESPBlock* block)
{
    for (int i = 0; i < block->Count; i++) {
        Y3DESPCluster* cluster = m_pClusters + block->FirstClusterRef[i];
        if (cluster->Stamp == m_nQueryStamp)
            continue;
        cluster->Stamp = m_nQueryStamp;
        if (TraceCluster(cluster))
            m_pBestBlock = BlockOfPoint(m_vBestHitPoint);
    }
    return m_pBestBlock == block;
}

// Starts a query of its own, so that a side listed in several leaves is cut once. The unnamed bool
// is ignored.
bool Y3DESP::SplitMark(const Y3DAABB* box, Y3DVector3 dir, Y3DLitVertex* vertices, WORD* indices,
                       bool, int* vertexCount, int* indexCount, int maxVertices, int maxIndices)
{
    BeginQuery();
    *vertexCount = 0;
    *indexCount = 0;
    MarkOutput out;
    out.Box = box;
    out.Dir = dir;
    out.Vertices = vertices;
    out.Indices = indices;
    out.VertexCount = 0;
    out.IndexCount = 0;
    // Indices are 16-bit.
    out.MaxVertices = maxVertices < 0 ? 0 : (maxVertices > 65536 ? 65536 : maxVertices);
    out.MaxIndices = maxIndices < 0 ? 0 : maxIndices;
    out.NormalSum = Y3DVector3(0, 0, 0);
    // The largest distance from the mark's centre to a side's plane at which the side still takes
    // the mark: a fifth of the x half-size, so 2 for a half-size of 10.
    out.Radius = 0.2f * box->Extents.x;

    // Cutting stops after the first cluster whose box overlaps the mark. The return value is not
    // needed, since polygons written before the output filled up are kept.
    for (int i = 0; i < m_nClusters; i++) {
        Y3DESPCluster* c = &m_pClusters[i];
        if (AABBOverlap(box->Center, box->Extents, c->Box.Center, c->Box.Extents)) {
            SplitMarkInCluster(c, &out);
            break;
        }
    }

    // Lifts the whole mark 0.1 along the combined normal of its sides, off the surfaces it was cut
    // from. When no side was cut there are no vertices to move.
    const Y3DVector3 offset = VecScale(VecNormalize(out.NormalSum), 0.1f);
    for (int i = 0; i < out.VertexCount; i++) {
        vertices[i].x += offset.x;
        vertices[i].y += offset.y;
        vertices[i].z += offset.z;
    }
    *vertexCount = out.VertexCount;
    *indexCount = out.IndexCount;
    return true;
}

// Goes through the block of cells covered by the mark box and offers each side to the clipper
// once. False means the output is full and stops the search.
bool Y3DESP::SplitMarkInCluster(Y3DESPCluster* c, MarkOutput* out)
{
    if (!c->FirstSide || c->LeafCount <= 0)
        return true;
    int lo[3], hi[3];
    for (int k = 0; k < 3; k++) {
        const float origin = Axis(c->GridOrigin, k);
        const float l = (Axis(out->Box->Mins, k) - origin) * c->InvCellSize[k];
        const float h = (Axis(out->Box->Maxs, k) - origin) * c->InvCellSize[k];
        // Truncated, lo >= count means l >= count and hi < 0 means h <= -1.
        if (!(l < (float)c->CellCount[k]) || !(h > -1.0f))
            return true;
        // A box that sticks out of the grid is trimmed to its border cells, so both ends are valid
        // indices.
        lo[k] = CellIndex(l, c->CellCount[k]);
        hi[k] = CellIndex(h, c->CellCount[k]);
    }
    for (int cy = lo[1]; cy <= hi[1]; cy++) {
        for (int cz = lo[2]; cz <= hi[2]; cz++) {
            for (int cx = lo[0]; cx <= hi[0]; cx++) {
                const Y3DESPLeaf* leaf = LeafAt(c, cx, cy, cz);
                for (int r = 0; r < leaf->Count; r++) {
                    Y3DESPSide* side = c->FirstSide + leaf->FirstSideRef[r];
                    // The plane check must come before ClipMarkToSide, which reads the plane
                    // without testing it.
                    if (!side->Plane || side->Stamp == m_nQueryStamp)
                        continue;
                    bool ok = ClipMarkToSide(side, out);
                    side->Stamp = m_nQueryStamp;
                    if (!ok)
                        return false;
                }
            }
        }
    }
    return true;
}

// Clips the side's polygon to the mark's rectangle and appends what is left as a triangle fan. A
// side that is too far away, faces the wrong way or falls outside the rectangle returns true, so
// the search continues; only lack of output room returns false.
bool Y3DESP::ClipMarkToSide(Y3DESPSide* side, MarkOutput* out)
{
    const Y3DPlane* plane = side->Plane;
    const Y3DAABB* box = out->Box;
    // Both tests are negated so that NaN rejects the side. The direction must not point against
    // the plane normal.
    if (!(std::fabs(VecDot(plane->Normal, box->Center) - plane->Dist) <= out->Radius) ||
        !(VecDot(plane->Normal, out->Dir) >= 0))
        return true;
    int ua, va;
    // Unlike ProjectionAxes, an x-dominant plane takes z as u and y as v, so that the texture's v
    // follows height on both kinds of wall.
    switch (plane->Type) {
    case 0: case 3: case 6: ua = 2; va = 1; break;
    case 1: case 4: case 7: ua = 0; va = 2; break;
    case 2: case 5: case 8: ua = 0; va = 1; break;
    default: return true;
    }
    const float umin = Axis(box->Center, ua) - Axis(box->Extents, ua);
    const float umax = Axis(box->Center, ua) + Axis(box->Extents, ua);
    const float vmin = Axis(box->Center, va) - Axis(box->Extents, va);
    const float vmax = Axis(box->Center, va) + Axis(box->Extents, va);

    int count = side->IndexCount;
    // The buffers hold m_nClipCapacity corners, so a longer polygon must not be copied into them.
    if (count < 3 || count > m_nClipCapacity)
        return true;
    Y3DVector3* poly = m_pClipBuffer[0];
    Y3DVector3* spare = m_pClipBuffer[1];
    for (int i = 0; i < count; i++)
        poly[i] = side->FirstVertex[side->FirstIndex[i]];
    const struct {
        int axis;
        float bound;
        bool above;
    } edges[4] = {{ua, umin, true}, {ua, umax, false}, {va, vmin, true}, {va, vmax, false}};
    // Four passes, one per rectangle edge, swap the two buffers so that poly holds the latest
    // result. A count under 3 covers both an empty remainder and the -1 for lack of room.
    for (const auto& e : edges) {
        count = ClipToBound(poly, count, spare, m_nClipCapacity, e.axis, e.bound, e.above);
        if (count < 3)
            return true;
        Y3DVector3* t = poly;
        poly = spare;
        spare = t;
    }

    // A polygon is written whole or not at all. Five corners need 5 vertices and 9 indices.
    if (out->VertexCount + count > out->MaxVertices ||
        out->IndexCount + 3 * (count - 2) > out->MaxIndices)
        return false;
    const int base = out->VertexCount;
    const float width = umax - umin, height = vmax - vmin;
    for (int i = 0; i < count; i++) {
        Y3DLitVertex& v = out->Vertices[base + i];
        v.x = poly[i].x;
        v.y = poly[i].y;
        v.z = poly[i].z;
        // Maps the rectangle to 0..1 on both axes, so neighbouring sides on the same axes continue
        // the texture without a seam.
        v.u = (Axis(poly[i], ua) - umin) / width;
        v.v = (Axis(poly[i], va) - vmin) / height;
    }
    WORD* idx = out->Indices + out->IndexCount;
    // Every triangle shares the polygon's first corner: five corners give (0,1,2), (0,2,3) and
    // (0,3,4), each offset by base.
    for (int i = 2; i < count; i++) {
        *idx++ = (WORD)base;
        *idx++ = (WORD)(base + i - 1);
        *idx++ = (WORD)(base + i);
    }
    // Each side adds its normal once, whatever the area of its piece.
    out->NormalSum = VecAdd(out->NormalSum, plane->Normal);
    out->VertexCount += count;
    out->IndexCount += 3 * (count - 2);
    return true;
}
