// The steps of a path: what its ray brings back from the object it meets,
// the tints of its mirrors, and the sky from the scene's sky terms.
#include "RayPaths.h"

#include "../core/Numeric.h"
#include "FastSearch.h"

namespace {

// TintChannel of every (base, light) pair, made from TintChannel itself.
struct TTintTable {
  uint8_t Of[256][256];
  TTintTable() {
    for (int base = 0; base < 256; ++base)
      for (int light = 0; light < 256; ++light)
        Of[base][light] = TintChannel(static_cast<uint8_t>(light), static_cast<uint8_t>(base));
  }
};
const TTintTable TintTable;

}  // namespace

TRGB SceneSkyColour(const TFastScene& scene, TVector3 direction) {
  const double f = 0.5f * direction.Y + 0.5f;
  const auto channel = [&scene, f](int c) {
    return static_cast<uint8_t>(RoundHalfEven(scene.SkyBottom[c] + scene.SkyRise[c] * f));
  };
  return MakeColour(channel(0), channel(1), channel(2));
}

void WritePathColour(const TPath& path, uint8_t* pixel) {
  // The three channels as separate bytes: packing them again between the
  // steps would only cost shifts.
  uint8_t r = PackedChannel(path.Light, 0), g = PackedChannel(path.Light, 1), b = PackedChannel(path.Light, 2);
  for (int i = path.MirrorCount - 1; i >= 0; --i) {
    const uint32_t base = path.Mirrors[i];
    r = TintTable.Of[PackedChannel(base, 0)][r];
    g = TintTable.Of[PackedChannel(base, 1)][g];
    b = TintTable.Of[PackedChannel(base, 2)][b];
  }
  pixel[0] = r;
  pixel[1] = g;
  pixel[2] = b;
}

