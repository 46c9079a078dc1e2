// Camera rays and mirror shading under the two-colour sky.
#pragma once

#include "Intersect.h"

// Unit direction of the camera ray through pixel (X, Y), X 0..319, Y 0..159.
TVector3 PrimaryRayDirection(const TCamera& camera, int X, int Y);

// Colour of a ray and the distance of its first hit (1000 for the sky or the
// cut-off). Reads the sky colour globals; writes no global state.
void TraceRay(const TRay& ray, const TSphereArray& spheres, const TCubeArray& cubes, int Depth,
              float Weight, float& Distance, TRGB& Colour);
