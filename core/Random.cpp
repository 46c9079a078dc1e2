#include "Random.h"

#include <algorithm>

namespace {

// The standard 32-bit Mersenne Twister MT19937, written out so that many
// outputs can be made at once: the state is renewed 624 words at a time and
// a batch of words is tempered in one loop the compiler can vectorise. Each
// output is the same as std::mt19937's.
constexpr int StateSize = 624;
constexpr int ShiftSize = 397;
constexpr uint32_t MatrixA = 0x9908b0dfu;
constexpr uint32_t UpperMask = 0x80000000u;
constexpr uint32_t LowerMask = 0x7fffffffu;
constexpr uint32_t InitMultiplier = 1812433253u;

struct TTwister {
  uint32_t State[StateSize];
  int Next;  // index of the next untempered word; StateSize: renew first
};

constexpr TTwister Seeded(uint32_t seed) {
  TTwister g{};
  g.State[0] = seed;
  for (int i = 1; i < StateSize; ++i)
    g.State[i] = InitMultiplier * (g.State[i - 1] ^ (g.State[i - 1] >> 30)) + static_cast<uint32_t>(i);
  g.Next = StateSize;
  return g;
}

// Seeded with 0 before the first draw (at compile time).
constinit TTwister Generator = Seeded(0);
uint64_t Draws = 0;

inline uint32_t Mix(uint32_t upper, uint32_t lower, uint32_t shifted) {
  const uint32_t y = (upper & UpperMask) | (lower & LowerMask);
  return shifted ^ (y >> 1) ^ ((0u - (y & 1u)) & MatrixA);
}

void Renew(TTwister& g) {
  uint32_t* s = g.State;
  for (int i = 0; i < StateSize - ShiftSize; ++i) s[i] = Mix(s[i], s[i + 1], s[i + ShiftSize]);
  for (int i = StateSize - ShiftSize; i < StateSize - 1; ++i)
    s[i] = Mix(s[i], s[i + 1], s[i + ShiftSize - StateSize]);
  s[StateSize - 1] = Mix(s[StateSize - 1], s[0], s[ShiftSize - 1]);
  g.Next = 0;
}

inline uint32_t Temper(uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  return y ^ (y >> 18);
}

// floor(u·n / 2^32).
inline uint32_t Scale(uint32_t u, int32_t n) {
  return static_cast<uint32_t>((static_cast<uint64_t>(u) * static_cast<uint64_t>(n)) >> 32);
}

}  // namespace

int32_t Random(int32_t n) {
  if (Generator.Next >= StateSize) Renew(Generator);
  ++Draws;
  return static_cast<int32_t>(Scale(Temper(Generator.State[Generator.Next++]), n));
}

void RandomBytes(int32_t n, uint8_t* out, size_t count) {
  Draws += count;
  while (count > 0) {
    if (Generator.Next >= StateSize) Renew(Generator);
    const size_t take = std::min<size_t>(count, static_cast<size_t>(StateSize - Generator.Next));
    const uint32_t* words = Generator.State + Generator.Next;
    for (size_t i = 0; i < take; ++i) out[i] = static_cast<uint8_t>(Scale(Temper(words[i]), n));
    Generator.Next += static_cast<int>(take);
    out += take;
    count -= take;
  }
}

uint64_t RandomDrawCount() { return Draws; }

void ResetRandom() {
  Generator = Seeded(0);
  Draws = 0;
}
