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

struct TPath {
  TRGB Mirrors[MaxTraceDepth];
  int MirrorCount;
  TRGB Light;  // set when the path ends
};

// True when a ray at this depth, with this weight, is not traced: its path
// ends in black.
constexpr bool PathCutOff(int depth, float weight) { return depth >= MaxTraceDepth || weight < MinTraceWeight; }

// The path's step at the nearest hit of its ray (found false for none, and
// then sky is the ray's SkyColour): false when the path ends there (sky or
// a glowing object), true when the ray met a mirror, whose colour the path
// now remembers.
bool PathMeetsMirror(const TFastScene& scene, TPath& path, bool found, const THit& hit, TRGB sky);

// The look of the object an ObjectKey names.
inline const TSurfaceLook& LookOfKey(const TFastScene& scene, int32_t key) {
  const std::vector<TSurfaceLook>& looks = KindOfKey(key) == SphereKind ? scene.SphereLooks : scene.CubeLooks;
  return looks[static_cast<size_t>(IndexOfKey(key))];
}

// PathMeetsMirror for the object an ObjectKey names (NoObjectKey: none).
inline bool PathMeetsObject(const TFastScene& scene, TPath& path, int32_t key, TRGB sky) {
  if (key == NoObjectKey) {
    path.Light = sky;
    return false;
  }
  const TSurfaceLook& look = LookOfKey(scene, key);
  if (look.Emissive) {
    path.Light = look.Glow;
    return false;
  }
  path.Mirrors[path.MirrorCount++] = look.Colour;
  return true;
}

// SkyColour from the scene's sky terms: the same sums of the same doubles.
TRGB SceneSkyColour(const TFastScene& scene, TVector3 direction);

// The colour an ended path brings to its pixel, written to its three bytes.
void WritePathColour(const TPath& path, uint8_t* pixel);

