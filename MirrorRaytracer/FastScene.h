// The fast nearest-hit search of the renderer. Once per frame, on the main
// thread, the enabled objects are copied into groups of up to eight spheres
// or eight cubes that lie close together, each group with a bounding box;
// while the workers render, they all read this one structure and nobody
// writes it.
//
// A ray first tests the boxes of all groups (eight at a time with AVX2, four
// with SSE2), then visits the groups it enters from the nearest entry on,
// testing the objects of a group side by side in SIMD lanes, and stops at the
// first group whose entry lies beyond the best hit so far. The lane
// arithmetic is that of IntersectSphere and IntersectCube operation for
// operation (the same IEEE single-precision steps in the same order, true
// square roots and divisions), so every distance equals the reference one
// bit for bit, and the best hit is kept by (distance, spheres before cubes,
// lower index), which is the order FindNearestHit settles ties in. So
// FindNearestHitFast always agrees with FindNearestHit.
//
// Skipping a group is safe only if none of its objects could report a
// distance at or below the best one. Rounding can move a reported hit off the
// exact surface: a grazing ray's sphere discriminant may lose up to about
// sqrt(2^-24) of its scale, which puts the hit point up to about 0.0015·M
// off the sphere (M the larger of the origin's distance to the centre and the
// radius); the cube test's error is far smaller. Every box is therefore
// widened, per ray, by BoxPadding·(the origin's largest distance to the
// scene + the largest object extent), well above that bound; a hit point
// inside the widened box cannot lie before its entry distance.
#pragma once

#include <cstdint>
#include <vector>

#include "Shading.h"

constexpr int GroupLanes = 8;

struct alignas(32) TSphereGroup {
  float X[GroupLanes], Y[GroupLanes], Z[GroupLanes];
  float RadiusSquared[GroupLanes];  // Radius·Radius, as the sphere test forms it
  int32_t Index[GroupLanes];        // into the scene's sphere array
  int32_t Count;                    // lanes past it repeat lane 0
};

struct alignas(32) TCubeGroup {
  float X[GroupLanes], Y[GroupLanes], Z[GroupLanes];
  float Half[GroupLanes];                // Size·0.5
  float Inverse[3][3][GroupLanes];       // InverseRotation, element by element
  int32_t Index[GroupLanes];             // into the scene's cube array
  int32_t Count;                         // lanes past it repeat lane 0
};

// Relative widening of the group boxes (see above).
constexpr float BoxPadding = 4e-3f;

struct TFastScene {
  const TSphereArray* Spheres = nullptr;
  const TCubeArray* Cubes = nullptr;
  std::vector<TSphereGroup> SphereGroups;
  std::vector<TCubeGroup> CubeGroups;
  // Boxes of the sphere groups, then of the cube groups; each array is
  // padded to a multiple of GroupLanes.
  int GroupCount = 0;
  std::vector<float> BoxMin[3];
  std::vector<float> BoxMax[3];
  // The box around every enabled object, and the fixed part of the padding.
  TVector3 SceneMin{}, SceneMax{};
  float PaddingBase = 0.0f;
  // Build scratch, kept so that a frame allocates nothing once warm.
  std::vector<int32_t> Order;
  std::vector<float> Keys;
};

// Fills scene from the enabled objects; the arrays must stay unchanged while
// the scene is in use.
void BuildFastScene(TFastScene& scene, const TSphereArray& spheres, const TCubeArray& cubes);

// The same result as FindNearestHit over the arrays the scene was built from.
bool FindNearestHitFast(const TFastScene& scene, const TRay& ray, THit& hit);

// The instruction set the search uses: AVX2 where the processor has it,
// SSE2 otherwise. Tests switch between the two.
enum class TSimdLevel { Sse2, Avx2 };
TSimdLevel CurrentSimdLevel();
// False (and no change) when the processor lacks the level.
bool SelectSimdLevel(TSimdLevel level);

// TraceRay from Depth 0 with Weight 1 over the scene's arrays: the same
// colour and distance, found with FindNearestHitFast and without recursion
// (the mirrors met are remembered and their tints applied from the deepest
// outwards, as the recursion would).
void TraceRayFast(const TFastScene& scene, const TRay& ray, float& Distance, TRGB& Colour);
