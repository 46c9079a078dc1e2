// The program's one general pseudo-random generator: MT19937 seeded with 0 and
// never reseeded, so every run draws the same sequence. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// An integer in 0 .. n-1: floor(u·n / 2^32) of the next 32-bit output u. n > 0.
int32_t Random(int32_t n);

// count draws of Random(n) in a row, stored as bytes: for 0 < n <= 256.
void RandomBytes(int32_t n, uint8_t* out, size_t count);

// Number of draws made since start (or since ResetRandom); lets tests check
// that a step draws exactly as many numbers as the show expects.
uint64_t RandomDrawCount();

// Back to the state before the first draw. For tests and tools that replay
// the show from its start.
void ResetRandom();
