// Ray against sphere and ray against oriented cube. Both refuse hits closer
// than MinHitDistance along the ray and write their outputs only on a hit.
#pragma once

#include "Scene.h"

// The distances and tolerances of the two tests, shared by every search that
// must report the same hits as they do.
//
// Hits nearer than this along the ray are refused, so that a reflected ray
// (which starts SurfaceOffset off the surface) does not find the surface it
// leaves. The sphere test refuses exactly this distance too, the cube test
// accepts it.
constexpr float MinHitDistance = 0.001f;
// How far off the surface a mirror's reflected ray starts, along the outward
// normal: well inside the band of MinHitDistance.
constexpr float SurfaceOffset = 0.0001f;
// A local direction component below this (in magnitude) runs parallel to its
// slab of the cube.
constexpr float ParallelLimit = 1e-8f;
// The bound a parallel slab puts on the interval: none.
constexpr float NoBound = 1e30f;
// Two local coordinates this close count as the same face distance.
constexpr float FaceTolerance = 0.0001f;

struct TRay {
  TVector3 Origin;
  TVector3 Direction;
};

bool IntersectSphere(const TRay& ray, const TSphere& sphere, float& T);
bool IntersectCube(const TRay& ray, const TCube& cube, float& T, TVector3& Normal);

// The world-space outward normal of the cube face that the ray's point at
// distance T lies on: the Normal IntersectCube reports for a hit at T.
TVector3 CubeNormalAt(const TRay& ray, const TCube& cube, float T);
