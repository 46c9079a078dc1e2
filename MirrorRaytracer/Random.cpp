#include "Random.h"

#include <random>

namespace {

// std::mt19937 is the standard 32-bit Mersenne Twister; seeding it with 0 uses
// the standard initialisation with the multiplier 1812433253.
std::mt19937 Generator(0);
uint64_t Draws = 0;

}  // namespace

int32_t Random(int32_t n) {
  const uint64_t u = Generator();
  ++Draws;
  return static_cast<int32_t>((u * static_cast<uint64_t>(n)) >> 32);
}

uint64_t RandomDrawCount() { return Draws; }

void ResetRandom() {
  Generator.seed(0);
  Draws = 0;
}
