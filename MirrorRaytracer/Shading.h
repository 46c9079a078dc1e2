// Camera rays and mirror shading under the two-colour sky.
//
// TraceRay is the reference tracer: every ray tests every enabled object in
// index order. It is built from two steps that a faster tracer can reuse or
// replace one at a time and compare against: FindNearestHit (which object a
// ray meets first) and ReflectedRay (where a mirror sends the ray next).
#pragma once

#include "Intersect.h"

// Reflections stop at this depth: a camera ray meets at most 10 surfaces.
constexpr int MaxTraceDepth = 10;
// Rays whose weight falls below this are not traced.
constexpr float MinTraceWeight = 0.05f;
// Each reflection multiplies the weight by this.
constexpr float ReflectionWeight = 0.95f;
// Distance reported for the sky and for rays that were cut off.
constexpr float SkyDistance = 1000.0f;

enum class THitKind { None, Sphere, Cube };

// The first object a ray meets.
struct THit {
  THitKind Kind;
  int Index;        // into the sphere or cube array
  float T;          // distance along the ray
  TVector3 Normal;  // the cube's outward face normal; unused for spheres
};

// Unit direction of the camera ray through pixel (X, Y), X 0..319, Y 0..159.
TVector3 PrimaryRayDirection(const TCamera& camera, int X, int Y);

// The pieces of PrimaryRayDirection that depend only on the camera, so that a
// renderer can work them out once per frame: the forward, right and upward
// axes and the tangent of half the field of view.
struct TCameraBasis {
  TVector3 Forward;
  TVector3 Right;
  TVector3 Upward;  // not normalised again
  float HalfAngleTangent;
};
TCameraBasis CameraBasis(const TCamera& camera);
// Screen coordinates of column X and row Y, in units of the forward axis.
float ScreenX(const TCameraBasis& basis, int X);
float ScreenY(const TCameraBasis& basis, int Y);
// normalize((Forward + Right·sx) + Upward·sy).
TVector3 CameraRayDirection(const TCameraBasis& basis, float sx, float sy);

// The distance a search for the nearest hit starts from: nothing is nearer
// than this before the first hit. FindNearestHit leaves it in T when nothing
// is hit.
constexpr float NoHitDistance = 1e30f;

// The nearest enabled object along the ray: spheres in index order, then
// cubes in index order; a later candidate wins only if strictly nearer, so
// ties go to the earlier one. False, with Kind None, when nothing is hit.
// Each object's T depends only on the ray and that object, so any other
// visiting order gives the same result if equal distances are settled the
// same way: spheres before cubes, then the lower index.
bool FindNearestHit(const TRay& ray, const TSphereArray& spheres, const TCubeArray& cubes, THit& hit);

// The ray a mirror sends on from a hit of this ray: it starts SurfaceOffset
// off the surface along the outward normal (also where the ray met the
// surface from inside) and leaves with the direction mirrored about that
// normal.
TRay ReflectedRay(const TRay& ray, const THit& hit, const TSphereArray& spheres);

// A self-lit object's colour: its colour times its emission, at most 255.
TRGB Glow(TRGB colour, float emission);

// A mirror's colour from the reflected light: 5 % of it plus 95 % scaled by
// the mirror's own colour, per channel.
TRGB Tint(TRGB reflected, TRGB colour);
// One channel of Tint.
uint8_t TintChannel(uint8_t light, uint8_t base);

// Colour of the sky gradient for a ray direction (bottom colour straight
// down, top colour straight up).
TRGB SkyColour(TVector3 direction);

// Colour of a ray and the distance of its first hit (1000 for the sky or the
// cut-off). Reads the sky colour globals; writes no global state.
void TraceRay(const TRay& ray, const TSphereArray& spheres, const TCubeArray& cubes, int Depth,
              float Weight, float& Distance, TRGB& Colour);
