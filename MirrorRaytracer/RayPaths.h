// Paths: TraceRay without recursion. A path remembers the colours of the
// mirrors its ray meets, outermost first, and once it ends the light it
// brings back; the tints are then applied from the deepest mirror outwards,
// as the recursion applies them. The renderer advances the paths of a whole
// tile one bounce at a time, so that the reflected rays can be searched in
// packets.
#pragma once

#include <cstdint>

#include "FastScene.h"
#include "RayPackets.h"

// Colours packed (PackColour).
struct TPath {
  uint32_t Mirrors[MaxTraceDepth];
  int MirrorCount;
  uint32_t Light;  // what the path brings back, once it ends
};

// True when a ray at this depth, with this weight, is not traced: its path
// ends in black.
constexpr bool PathCutOff(int depth, float weight) { return depth >= MaxTraceDepth || weight < MinTraceWeight; }

// The look of the object an ObjectKey names.
inline const TPathLook& LookOfKey(const TFastScene& scene, int32_t key) {
  const std::vector<TPathLook>& looks = KindOfKey(key) == SphereKind ? scene.SphereLooks : scene.CubeLooks;
  return looks[static_cast<size_t>(IndexOfKey(key))];
}

// The path's step at the object its ray meets, named by an ObjectKey
// (NoObjectKey: none, and then sky is the ray's SkyColour, packed): 0 when the path
// ends there (sky or a glowing object), 1 when the ray met a mirror, whose
// colour the path now remembers. Written without branches, since whether a
// ray goes on cannot be foretold: the mirror slot and the light are written
// on every step. A path at its last possible step holds MaxTraceDepth − 1
// mirrors, so the slot is always inside the path; only the counted mirrors
// are read, and the light written by a path's last step is the one that
// stays.
inline int PathStep(const TFastScene& scene, TPath& path, int32_t key, uint32_t sky) {
  const bool none = key == NoObjectKey;
  const TPathLook& look = none ? scene.NoObject : LookOfKey(scene, key);
  path.Mirrors[path.MirrorCount] = look.Mirror;
  path.MirrorCount += look.Goes;
  path.Light = none ? sky : look.Light;
  return look.Goes;
}

// SkyColour from the scene's sky terms: the same sums of the same doubles.
TRGB SceneSkyColour(const TFastScene& scene, TVector3 direction);

// The colour an ended path brings to its pixel, written to its three bytes.
void WritePathColour(const TPath& path, uint8_t* pixel);

