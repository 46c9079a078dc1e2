/*
 * Holds the shared noise state and its one-time seeding: a fixed seed given first also sets the
 * flag, so a later clock seeding does nothing.
 */
#include "Noise.h"

uint32_t NoiseState = NoiseStart;
bool NoiseSeeded = false;

namespace {

uint32_t (*NoiseTicks)() = nullptr;

}  // namespace

void UseNoiseTicks(uint32_t (*ticksMs)()) { NoiseTicks = ticksMs; }

void SeedNoiseFromClockOnce() {
  if (NoiseSeeded) return;
  if (NoiseTicks)
    SeedNoise(NoiseTicks());
  else
    NoiseSeeded = true;  // no clock: the noise starts from NoiseStart
}

void SeedNoise(uint32_t seed) {
  NoiseState = seed;
  NoiseSeeded = true;
}

void ResetEffectState() {
  NoiseState = NoiseStart;
  NoiseSeeded = false;
}
