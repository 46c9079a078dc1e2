#include "Noise.h"

#include <chrono>

uint32_t NoiseState = NoiseStart;
bool EffectsInitialised = false;

namespace {

// The low 32 bits of the milliseconds since the machine started: the steady
// clock counts from boot on the systems the demo runs on.
uint32_t MillisecondsSinceStart() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

void SeedNoiseFromClockOnce() {
  if (EffectsInitialised) return;
  SeedNoise(MillisecondsSinceStart());
}

void SeedNoise(uint32_t seed) {
  NoiseState = seed;
  EffectsInitialised = true;
}

void ResetEffectState() {
  NoiseState = NoiseStart;
  EffectsInitialised = false;
}
