// Pieces of the head-up display's layout.
#pragma once
#include "render/Y3DMath.h"

// The radar's view mark angle in whole degrees: 0 along +z, 90 along +x.
int RadarMarkAngle(const Y3DVector3& facing);
// A blip's offset from the radar's centre in layout pixels (+x right, +z up).
void RadarBlipOffset(const Y3DVector3& gunPost, const Y3DVector3& object, int* dx, int* dy);
// The sight's image slot; -1 draws none.
int SightImage(bool fireEnabled, int ammo, int gun);
