// Oriented boxes fitted by principal axes, axis-aligned boxes, and the helpers that grow them.
// Vertex sets are Y3DVertex arrays; only the positions are read.
#pragma once
#include "render/Y3DMath.h"
#include "render/Y3DVertex.h"

// With no vertices the box is all zeros.
void BuildOBB(Y3DOBB* out, const Y3DVertex* vertices, int count);
void MergeOBB(Y3DOBB* out, const Y3DOBB* a, const Y3DOBB* b);
void BuildAABB(Y3DAABB* out, const Y3DVertex* vertices, int count);
// Eight corners, and 24 line-list indices (lines) or 36 triangle-list indices.
bool GetOBBVertices(Y3DVector3* corners, WORD* indices, const Y3DOBB* box, bool lines);

void ComputeCovariance(Y3DMatrix3* out, const Y3DVertex* vertices, int count);
// Rows of vectors are the unit eigenvectors of a, in the order of the (unsorted) values.
void SolveEigenSymmetric(Y3DMatrix3* vectors, Y3DVector3* values, Y3DMatrix3 a);
void ComputeOBBAxes(Y3DMatrix3* out, const Y3DVertex* vertices, int count);

void AABBResetBounds(Y3DVector3* mins, Y3DVector3* maxs);
void AABBAddPoint(Y3DVector3* mins, Y3DVector3* maxs, const Y3DVector3& point);
void AABBAddOBB(Y3DVector3* mins, Y3DVector3* maxs, const Y3DOBB* box);
void AABBMergeOBB(Y3DAABB* aabb, const Y3DOBB* box);
void AABBMergeBounds(Y3DVector3* mins, Y3DVector3* maxs, const Y3DAABB* other);
Y3DVector3* AABBCompleteFromBounds(Y3DAABB* aabb);
void OBBCompleteExtents(Y3DOBB* box);
