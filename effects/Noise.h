// The effect banks' own generator, NoiseState: the C library's sample rand
// step, state = state * 1103515245 + 12345 (mod 2^32), each draw the state's
// upper 16 bits. It starts at 12345; bank A replaces that once with a seed
// from the clock the caller hands over (the platform's, in a live run), and
// offline runs with a fixed seed instead. Bank B draws
// from it; its state carries over from frame to frame. One thread at a time:
// the thread that runs the post-processing chain, which is the main thread
// except in the overlapped offline replay, whose finishing thread is then its
// only user (driver/OverlappedReplay.h).
#pragma once

#include <cstdint>

constexpr uint32_t NoiseStart = 12345;
constexpr uint32_t NoiseMultiplier = 1103515245u;
constexpr uint32_t NoiseIncrement = 12345u;

extern uint32_t NoiseState;
// Set once the noise has been seeded (from the clock or a fixed seed); the
// first saturation pass seeds it from the clock while this is false.
extern bool NoiseSeeded;

// The next draw, 0..65535.
inline uint16_t NextNoise() {
  NoiseState = NoiseState * NoiseMultiplier + NoiseIncrement;
  return static_cast<uint16_t>(NoiseState >> 16);
}

// NextNoise masked to its low 15 bits: exactly the sample rand's result.
inline int32_t NextNoise15() { return NextNoise() & 32767; }

// steps draws at once, for loops that keep several generator states in
// vector lanes: a state s becomes s·Multiplier + Increment (mod 2^32).
struct TNoiseJump {
  uint32_t Multiplier = 1, Increment = 0;
  constexpr explicit TNoiseJump(int32_t steps) {
    for (int32_t i = 0; i < steps; ++i) {
      Multiplier *= NoiseMultiplier;
      Increment = Increment * NoiseMultiplier + NoiseIncrement;
    }
  }
};

// The clock the one-time seed is read from: milliseconds, of which the low
// 32 bits are the seed. A live run hands over the platform's clock; without
// one the noise keeps its start value.
void UseNoiseTicks(uint32_t (*ticksMs)());

// The clock seed, on the first call only.
void SeedNoiseFromClockOnce();

// A fixed seed instead of the clock's, so offline frames are reproducible.
void SeedNoise(uint32_t seed);

// NoiseState back to its start value and the clock seeding armed again
// (tests, tools).
void ResetEffectState();
