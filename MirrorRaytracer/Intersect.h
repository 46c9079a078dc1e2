// Ray against sphere and ray against oriented cube. Both refuse hits closer
// than 0.001 along the ray and write their outputs only on a hit.
#pragma once

#include "Scene.h"

struct TRay {
  TVector3 Origin;
  TVector3 Direction;
};

bool IntersectSphere(const TRay& ray, const TSphere& sphere, float& T);
bool IntersectCube(const TRay& ray, const TCube& cube, float& T, TVector3& Normal);

// The world-space outward normal of the cube face that the ray's point at
// distance T lies on: the Normal IntersectCube reports for a hit at T.
TVector3 CubeNormalAt(const TRay& ray, const TCube& cube, float T);
