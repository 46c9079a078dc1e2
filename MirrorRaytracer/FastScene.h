// The frame's objects in groups, the structure every fast search reads. Once
// per frame, on the main thread, the enabled objects are copied into groups
// of up to eight spheres or eight cubes that lie close together, each group
// with a bounding box; while the workers render, they all read this one
// structure and nobody writes it. How the searches use it is told in
// FastSearch.h.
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

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Shading.h"

constexpr int GroupLanes = 8;

struct alignas(32) TSphereGroup {
  float X[GroupLanes], Y[GroupLanes], Z[GroupLanes];
  float RadiusSquared[GroupLanes];  // Radius·Radius, as the sphere test forms it
  int32_t Index[GroupLanes];        // into the scene's sphere array
  int32_t Count;                    // lanes in use
};

// A sphere group's centres and squared radii, each repeated in four floats:
// lane by lane X, Y, Z and RadiusSquared, which the four-lane searches load
// as whole vectors.
struct alignas(16) TSphereSplats {
  float V[GroupLanes][4][4];
};

// A cube group's values lane by lane, each repeated in four floats, in this
// order: X, Y, Z, Half, BoundSquared and the nine of Inverse row by row.
struct alignas(16) TCubeSplats {
  float V[GroupLanes][14][4];
};

// A group's box, each coordinate repeated in four floats: the lower corner's
// X, Y, Z, then the upper corner's.
struct alignas(16) TBoxSplats {
  float V[6][4];
};

struct alignas(32) TCubeGroup {
  float X[GroupLanes], Y[GroupLanes], Z[GroupLanes];
  float Half[GroupLanes];                // Size·0.5
  float Inverse[3][3][GroupLanes];       // InverseRotation, element by element
  float Rotation[3][3][GroupLanes];      // Rotation, for the normals
  float BoundSquared[GroupLanes];        // 3·Half² (half the diagonal, squared), widened by 5 %
  int32_t AxisAligned[GroupLanes];       // InverseRotation and Rotation are the identity, Half is not 0
  // The bounding sphere is tested before the slabs of an axis-aligned cube
  // only where the cube is small beside the scene: most rays pass by the
  // sphere of a small cube, while nearly every ray meets that of a cube
  // reaching over a good part of the scene, whose first two slabs cost
  // little more than the sphere's test.
  int32_t BoundTested[GroupLanes];
  int32_t Index[GroupLanes];             // into the scene's cube array
  int32_t Count;                         // lanes in use
};

// Relative widening of the group boxes (see above).
constexpr float BoxPadding = 4e-3f;

constexpr int RunsFrom = 2 * GroupLanes;

// A colour in one word, red in the low byte, then green and blue: paths keep
// their colours so, since words are stored and loaded in one step and, unlike
// bytes, cannot stand for the rays' floats, which the compiler then keeps in
// registers.
constexpr uint32_t PackColour(TRGB c) {
  return static_cast<uint32_t>(c.R) | static_cast<uint32_t>(c.G) << 8 | static_cast<uint32_t>(c.B) << 16;
}
constexpr uint8_t PackedChannel(uint32_t packed, int channel) { return static_cast<uint8_t>(packed >> (8 * channel)); }

// What a path takes from an object its ray meets: a mirror remembers its
// colour and goes on (Goes 1); a glowing object ends it with its glow (Glow
// of its colour and emission) as the light (Goes 0). Colours packed.
struct TPathLook {
  uint32_t Mirror;
  uint32_t Light;
  int32_t Goes;
};

struct TFastScene {
  const TSphereArray* Spheres = nullptr;
  const TCubeArray* Cubes = nullptr;
  // By object index, for the enabled objects.
  std::vector<TPathLook> SphereLooks, CubeLooks;
  // What a path step reads where a ray meets nothing: the path ends.
  TPathLook NoObject{};
  // The sky's bottom colour and its rise to the top colour, channel by
  // channel, as SkyColour forms them.
  double SkyBottom[3], SkyRise[3];
  std::vector<TSphereGroup> SphereGroups;
  std::vector<TSphereSplats> SphereSplats;  // one for each sphere group
  std::vector<TCubeSplats> CubeSplats;      // one for each cube group
  std::vector<TCubeGroup> CubeGroups;
  // Boxes of the sphere groups, then of the cube groups: GroupCount of them.
  int GroupCount = 0;
  std::vector<float> BoxMin[3];
  std::vector<float> BoxMax[3];
  // Whether the group's box holds the box around every object: a ray that
  // misses it meets nothing, so the searches visit the group without testing
  // its box.
  std::vector<TBoxSplats> BoxSplats;
  std::vector<uint8_t> CoversScene;
  bool SomeCoverScene = false;
  // Runs of up to GroupLanes consecutive groups of one kind (neighbours in
  // space, as the groups are cut), each with the box around its groups'
  // boxes: run r holds the groups RunFirst[r] .. RunFirst[r + 1] − 1. A ray
  // that does not enter a run's box (widened like the groups') enters none
  // of its groups' boxes. Only scenes of more than RunsFrom groups have
  // runs (RunCount 0 otherwise): with fewer, testing every group's box costs
  // less than testing the runs' boxes as well.
  // Some cube is axis-aligned.
  bool AlignedCubes = false;
  int RunCount = 0;
  std::vector<int32_t> RunFirst;
  std::vector<float> RunMin[3];
  std::vector<float> RunMax[3];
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

// The largest magnitude among v's coordinates, by which the boxes and screen
// rectangles around v are widened for the rounding of v itself.
inline float LargestMagnitude(TVector3 v) {
  return std::max(std::fabs(v.X), std::max(std::fabs(v.Y), std::fabs(v.Z)));
}
