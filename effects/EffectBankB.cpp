#include "EffectBankB.h"

#include "EffectPaths.h"
#include "Sse2Lanes.h"
#if QS_AVX2_LOOPS
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "../core/FrameImages.h"
#include "../core/Numeric.h"
#include "Noise.h"

namespace {

uint8_t* Row(uint8_t* image, int32_t y) { return image + y * FrameStride; }

// Destination pixel (x + s) mod 320 takes source pixel x: a rotation to the
// right by s pixels, to the left for s < 0, done as two block copies.
void RotateRow(uint8_t* destination, const uint8_t* source, int32_t s) {
  const int32_t right = s > 0 ? s : FrameWidth + s;  // a left rotation by -s is a right one by width + s
  std::memcpy(destination + right * 3, source, (FrameWidth - right) * 3);
  std::memcpy(destination, source + (FrameWidth - right) * 3, right * 3);
}

// Rows y0 .. y0 + h - 1, cut to the last row: blocks and bands may run off the
// bottom of the image, never off the top.
int32_t LastRow(int32_t y0, int32_t h) { return std::min(y0 + h - 1, FrameHeight - 1); }

void GlitchSolidBlock(uint8_t* image) {
  const int32_t y0 = NextNoise15() % FrameHeight;
  const int32_t x0 = NextNoise15() % FrameWidth;
  const int32_t h = NextNoise15() % 10 + 2;
  const int32_t w = NextNoise15() % 30 + 5;
  const uint8_t colour[3] = {static_cast<uint8_t>(NextNoise() & 255), static_cast<uint8_t>(NextNoise() & 255),
                             static_cast<uint8_t>(NextNoise() & 255)};
  const int32_t x1 = std::min(x0 + w - 1, FrameWidth - 1);
  for (int32_t y = y0; y <= LastRow(y0, h); ++y)
    for (int32_t x = x0; x <= x1; ++x) std::memcpy(image + PixelOffset(x, y), colour, 3);
}

void GlitchBandShift(uint8_t* image) {
  const int32_t y0 = NextNoise15() % FrameHeight;
  const int32_t h = NextNoise15() % 3 + 1;
  const int32_t s = NextNoise15() % 41 - 20;
  if (s == 0) return;
  for (int32_t y = y0; y <= LastRow(y0, h); ++y) {
    std::memcpy(Row(ScratchImage, y), Row(image, y), FrameStride);
    RotateRow(Row(image, y), Row(ScratchImage, y), s);
  }
}

// Red is dragged right from pixel 0 (each copy reads the pixel just written),
// blue moves one pixel left; green and pixel 319 keep their values. Meant.
void GlitchChannelDrag(uint8_t* image) {
  const int32_t y0 = NextNoise15() % FrameHeight;
  const int32_t h = (NextNoise() & 7) + 2;
  for (int32_t y = y0; y <= LastRow(y0, h); ++y) {
    uint8_t* row = Row(image, y);
    for (int32_t x = 1; x <= FrameWidth - 2; ++x) {
      row[x * 3] = row[(x - 1) * 3];
      row[x * 3 + 2] = row[(x + 1) * 3 + 2];
    }
  }
}

void GlitchNoiseBand(uint8_t* image) {
  const int32_t y0 = NextNoise15() % FrameHeight;
  const int32_t h = NextNoise15() % 5 + 1;
  for (int32_t y = y0; y <= LastRow(y0, h); ++y) {
    uint8_t* row = Row(image, y);
    for (int32_t i = 0; i < FrameStride; ++i) row[i] = static_cast<uint8_t>(NextNoise() & 127);
  }
}

#if QS_SSE2_LOOPS
// Rows become columns and back: 16 rows of 16 bytes, row r in rows[r], turn
// into 16 vectors holding byte column c of all 16 rows in rows[c]. Each of
// the four identical rounds interleaves vector i with vector i + 8, which
// moves the four bits of the row and the four of the column one place along
// the eight bits of a byte's position; after four rounds they have swapped.
[[gnu::always_inline]] inline void Transpose16(__m128i (&rows)[16]) {
  for (int32_t round = 0; round < 4; ++round) {
    __m128i next[16];
    for (int32_t i = 0; i < 8; ++i) {
      next[2 * i] = _mm_unpacklo_epi8(rows[i], rows[i + 8]);
      next[2 * i + 1] = _mm_unpackhi_epi8(rows[i], rows[i + 8]);
    }
    for (int32_t i = 0; i < 16; ++i) rows[i] = next[i];
  }
}

// The smear in 16-bit lanes needs |f| < 512: then (f·p) div 512 for a byte p
// is the high half of p·(|f|·128) with f's sign put back, and a byte plus
// that stays within 16-bit lanes.
bool SmearFits16BitLanes(int32_t f) { return std::abs(f) < 512; }

constexpr TNoiseJump Jump16(16);

// With |amount| ≤ 10000 the offsets, at most 3·|amount|, fit 16-bit lanes.
bool NoiseFits16BitLanes(int32_t amount) { return std::abs(amount) <= 10000; }

#endif  // QS_SSE2_LOOPS

// ---------------------------------------------------------------------------
// AVX2 loops, each giving exactly the bytes (and generator state) of the
// plain loop it stands for; amounts outside what their lanes can hold go to
// the plain loop.

// Each byte takes the bleed of the new value three bytes before it, so a row
// is one chain of dependent steps per channel: four rows go side by side,
// and the last pixel written is kept in registers rather than read back.
void SmearPlain(uint8_t* image, int32_t f) {
  constexpr int32_t Rows = 4;
  static_assert(FrameHeight % Rows == 0, "the smear takes four rows at a time");
  int32_t bleed[256];  // what a pixel of value p adds to its right neighbour
  for (int32_t p = 0; p < 256; ++p) bleed[p] = f * p / 512;
  for (int32_t y = 0; y < FrameHeight; y += Rows) {
    uint8_t* rows[Rows];
    uint8_t left[Rows][3];
    for (int32_t k = 0; k < Rows; ++k) {
      rows[k] = Row(image, y + k);
      for (int32_t c = 0; c < 3; ++c) left[k][c] = rows[k][c];  // pixel 0 itself stays
    }
    for (int32_t i = 3; i < FrameStride; i += 3)
      for (int32_t k = 0; k < Rows; ++k)
        for (int32_t c = 0; c < 3; ++c) {
          const uint8_t value = static_cast<uint8_t>(std::min(rows[k][i + c] + bleed[left[k][c]], 255));
          rows[k][i + c] = value;
          left[k][c] = value;
        }
  }
}

#if QS_AVX2_LOOPS
// Every row is a chain from left to right, but rows are independent: 16 rows
// go side by side in the 16-bit lanes of a vector, one byte column at a
// time, each byte bleeding into the byte three columns on (the same channel
// of the next pixel). Blocks of 16 rows by 16 bytes are transposed in and out.
static_assert(FrameHeight % 16 == 0 && FrameStride % 16 == 0, "the smear works in blocks of 16 rows by 16 bytes");
[[gnu::target("avx2")]] void SmearAvx2(uint8_t* image, int32_t f) {
  const __m256i scale = _mm256_set1_epi16(static_cast<int16_t>(std::abs(f) * 128));
  const __m256i sign = _mm256_set1_epi16(static_cast<int16_t>(f));
  const __m256i top = _mm256_set1_epi16(255);
  for (int32_t y0 = 0; y0 < FrameHeight; y0 += 16) {
    __m256i back3 = top, back2 = top, back1 = top;  // the new bytes 3, 2 and 1 columns back
    for (int32_t x0 = 0; x0 < FrameStride; x0 += 16) {
      __m128i block[16];
      for (int32_t r = 0; r < 16; ++r)
        block[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row(image, y0 + r) + x0));
      Transpose16(block);
      for (int32_t c = 0; c < 16; ++c) {
        __m256i v = _mm256_cvtepu8_epi16(block[c]);
        if (x0 + c >= 3) {  // pixel 0 itself stays
          const __m256i bleed = _mm256_sign_epi16(_mm256_mulhi_epu16(back3, scale), sign);
          // Capped at 255 and cut to a byte, as the plain loop stores it.
          v = _mm256_and_si256(_mm256_min_epi16(_mm256_add_epi16(v, bleed), top), top);
          block[c] = _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        }
        back3 = back2;
        back2 = back1;
        back1 = v;
      }
      Transpose16(block);
      for (int32_t r = 0; r < 16; ++r)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Row(image, y0 + r) + x0), block[r]);
    }
  }
}
#endif  // QS_AVX2_LOOPS

// x mod d for 0 ≤ x < 2^15 and 0 < d < 2^17, with the quotient from the
// reciprocal 2^32 / d rounded up: its error stays below x·2^-32 < 2^-17,
// less than the 1/d by which a fraction x / d falls short of the next
// integer, so the product's top half is the integer quotient.
struct TSmallModulo {
  uint64_t Reciprocal;
  uint32_t Divisor;
  explicit TSmallModulo(uint32_t d) : Reciprocal(((uint64_t{1} << 32) + d - 1) / d), Divisor(d) {}
  uint32_t Of(uint32_t x) const { return x - static_cast<uint32_t>((x * Reciprocal) >> 32) * Divisor; }
};

// One draw per pixel, its offset added to all three channels. A negative
// amount makes the span negative; % then gives the remainder by its size.
// The generator's state stays in a register for the whole frame.
void NoisePlain(uint8_t* image, int32_t amount) {
  const int32_t span = 2 * amount + 1;
  const uint32_t size = static_cast<uint32_t>(std::abs(static_cast<int64_t>(span)));
  if (size == 0 || size >= (1u << 17)) {
    for (int32_t i = 0; i < FrameBytes; i += 3) {
      const int32_t n = NextNoise15() % span - amount;
      for (int32_t c = 0; c < 3; ++c) image[i + c] = Clamp255(image[i + c] + n);
    }
    return;
  }
  const TSmallModulo modulo(size);
  uint32_t state = NoiseState;
  for (int32_t i = 0; i < FrameBytes; i += 3) {
    state = state * NoiseMultiplier + NoiseIncrement;  // NextNoise15, on the local state
    const int32_t n = static_cast<int32_t>(modulo.Of((state >> 16) & 32767)) - amount;
    for (int32_t c = 0; c < 3; ++c) image[i + c] = Clamp255(image[i + c] + n);
  }
  NoiseState = state;
}

#if QS_AVX2_LOOPS
// Where the 16 offsets of a run of 16 pixels go among its 48 bytes: byte b
// takes the offset of pixel b div 3.
struct TOffsetSpread {
  int8_t Order[3][16] = {};
  constexpr TOffsetSpread() {
    for (int32_t b = 0; b < 48; ++b) Order[b / 16][b % 16] = static_cast<int8_t>(b / 3);
  }
};
constexpr TOffsetSpread OffsetSpread;

// The offsets (draw mod size) − amount of the draws from 8 generator states.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i NoiseOffsets(__m256i states, int32_t size, int32_t amount) {
  const __m256i draw = _mm256_and_si256(_mm256_srli_epi32(states, 16), _mm256_set1_epi32(32767));
  const __m256i quotient =
      _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(draw), _mm256_set1_ps(static_cast<float>(size))));
  const __m256i remainder = _mm256_sub_epi32(draw, _mm256_mullo_epi32(quotient, _mm256_set1_epi32(size)));
  return _mm256_sub_epi32(remainder, _mm256_set1_epi32(amount));
}

// 16 pixels per step: lanes hold the generator states of draws i + 1 ..
// i + 16, and all advance by 16 draws at once. The draw modulo the span
// takes its quotient from a float division: for a numerator x < 2^15 the
// rounding error is at most (x / span)·2^-24 < 1/span, less than the gap
// between any fraction x / span and the next integer, so truncating gives
// the integer quotient. A negative amount makes the span 2·amount + 1
// negative; its size |span| gives the same remainder, as % does for a
// non-negative numerator. The clamped add of the
// offset is a saturating add of its positive part and a saturating subtract
// of its negative part (saturating at 255 leaves the clamp unchanged).
static_assert(FrameBytes % 48 == 0, "the grain takes 16 pixels a step and stops on the last");
[[gnu::target("avx2")]] void NoiseAvx2(uint8_t* image, int32_t amount) {
  uint32_t states[16];
  for (uint32_t& state : states) {
    NextNoise();
    state = NoiseState;
  }
  __m256i early = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states));
  __m256i late = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states + 8));
  const __m256i multiplier = _mm256_set1_epi32(static_cast<int32_t>(Jump16.Multiplier));
  const __m256i increment = _mm256_set1_epi32(static_cast<int32_t>(Jump16.Increment));
  const int32_t size = std::abs(2 * amount + 1);
  for (int32_t i = 0;; i += 48) {
    const __m256i n = _mm256_permute4x64_epi64(
        _mm256_packs_epi32(NoiseOffsets(early, size, amount), NoiseOffsets(late, size, amount)), 0xD8);
    const __m256i up = _mm256_max_epi16(n, _mm256_setzero_si256());
    const __m256i down = _mm256_max_epi16(_mm256_sub_epi16(_mm256_setzero_si256(), n), _mm256_setzero_si256());
    const __m128i upBytes = _mm_packus_epi16(_mm256_castsi256_si128(up), _mm256_extracti128_si256(up, 1));
    const __m128i downBytes = _mm_packus_epi16(_mm256_castsi256_si128(down), _mm256_extracti128_si256(down, 1));
    for (int32_t piece = 0; piece < 3; ++piece) {
      const __m128i order = _mm_loadu_si128(reinterpret_cast<const __m128i*>(OffsetSpread.Order[piece]));
      __m128i* bytes = reinterpret_cast<__m128i*>(image + i + 16 * piece);
      const __m128i raised = _mm_adds_epu8(_mm_loadu_si128(bytes), _mm_shuffle_epi8(upBytes, order));
      _mm_storeu_si128(bytes, _mm_subs_epu8(raised, _mm_shuffle_epi8(downBytes, order)));
    }
    if (i + 48 == FrameBytes) break;
    early = _mm256_add_epi32(_mm256_mullo_epi32(early, multiplier), increment);
    late = _mm256_add_epi32(_mm256_mullo_epi32(late, multiplier), increment);
  }
  NoiseState = static_cast<uint32_t>(_mm256_extract_epi32(late, 7));  // the state after the last draw
}
#endif  // QS_AVX2_LOOPS

void ScanlinesPlain(uint8_t* image, int32_t d) {
  for (int32_t y = 1; y < FrameHeight; y += 2) {
    uint8_t* row = Row(image, y);
    for (int32_t i = 0; i < FrameStride; ++i) row[i] = static_cast<uint8_t>(std::max(row[i] - d, 0));
  }
}

#if QS_AVX2_LOOPS
// max(c − d, 0) for 0 ≤ d ≤ 255 is the saturating byte subtract.
static_assert(FrameStride % 32 == 0, "the scanlines darken rows 32 bytes at a time");
[[gnu::target("avx2")]] void ScanlinesAvx2(uint8_t* image, int32_t d) {
  const __m256i gap = _mm256_set1_epi8(static_cast<int8_t>(d));
  for (int32_t y = 1; y < FrameHeight; y += 2) {
    uint8_t* row = Row(image, y);
    for (int32_t i = 0; i < FrameStride; i += 32) {
      __m256i* bytes = reinterpret_cast<__m256i*>(row + i);
      _mm256_storeu_si256(bytes, _mm256_subs_epu8(_mm256_loadu_si256(bytes), gap));
    }
  }
}
#endif  // QS_AVX2_LOOPS

#if QS_SSE2_LOOPS
// ---------------------------------------------------------------------------
// SSE2 loops: the AVX2 loops' arithmetic in 128-bit vectors, each giving
// exactly the bytes (and generator state) of the plain loop.

// SmearAvx2 with the 16 rows of a block in two vectors of 8 lanes each.
void SmearSse2(uint8_t* image, int32_t f) {
  const __m128i scale = _mm_set1_epi16(static_cast<int16_t>(std::abs(f) * 128));
  const __m128i negative = _mm_set1_epi16(static_cast<int16_t>(f < 0 ? -1 : 0));
  const __m128i top = _mm_set1_epi16(255);
  for (int32_t y0 = 0; y0 < FrameHeight; y0 += 16) {
    __m128i back3[2] = {top, top}, back2[2] = {top, top}, back1[2] = {top, top};  // rows 0..7 and 8..15
    for (int32_t x0 = 0; x0 < FrameStride; x0 += 16) {
      __m128i block[16];
      for (int32_t r = 0; r < 16; ++r)
        block[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row(image, y0 + r) + x0));
      Transpose16(block);
      for (int32_t c = 0; c < 16; ++c) {
        __m128i v[2] = {_mm_unpacklo_epi8(block[c], _mm_setzero_si128()),
                        _mm_unpackhi_epi8(block[c], _mm_setzero_si128())};
        if (x0 + c >= 3) {  // pixel 0 itself stays
          for (int32_t half = 0; half < 2; ++half) {
            const __m128i bleed = NegateWhere(_mm_mulhi_epu16(back3[half], scale), negative);
            v[half] = _mm_and_si128(_mm_min_epi16(_mm_add_epi16(v[half], bleed), top), top);
          }
          block[c] = _mm_packus_epi16(v[0], v[1]);
        }
        for (int32_t half = 0; half < 2; ++half) {
          back3[half] = back2[half];
          back2[half] = back1[half];
          back1[half] = v[half];
        }
      }
      Transpose16(block);
      for (int32_t r = 0; r < 16; ++r)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Row(image, y0 + r) + x0), block[r]);
    }
  }
}

// The offsets (draw mod size) − amount of the draws from 4 generator states:
// a draw below 2^15 and a size of at most 20001 are whole numbers that
// WholeQuotient takes, and quotient times size, at most the draw, is exact in
// a float.
[[gnu::always_inline]] inline __m128i NoiseOffsetsSse2(__m128i states, __m128 size, __m128i amount) {
  const __m128i draw = _mm_and_si128(_mm_srli_epi32(states, 16), _mm_set1_epi32(32767));
  const __m128 drawF = _mm_cvtepi32_ps(draw);
  const __m128 remainder = _mm_sub_ps(drawF, _mm_mul_ps(WholeQuotient(drawF, size), size));
  return _mm_sub_epi32(WholeFloatsToInt32(remainder), amount);
}

// NoiseAvx2 in four vectors of 4 generator states; the 16 offsets go out to
// the 48 bytes of their pixels by weaving them as three equal channels.
void NoiseSse2(uint8_t* image, int32_t amount) {
  alignas(16) uint32_t states[16];
  for (uint32_t& state : states) {
    NextNoise();
    state = NoiseState;
  }
  __m128i lanes[4];
  for (int32_t k = 0; k < 4; ++k) lanes[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(states + 4 * k));
  const __m128i multiplier = _mm_set1_epi32(static_cast<int32_t>(Jump16.Multiplier));
  const __m128i increment = _mm_set1_epi32(static_cast<int32_t>(Jump16.Increment));
  const __m128 size = _mm_set1_ps(static_cast<float>(std::abs(2 * amount + 1)));
  const __m128i amounts = _mm_set1_epi32(amount);
  for (int32_t i = 0;; i += 48) {
    const __m128i n[2] = {
        _mm_packs_epi32(NoiseOffsetsSse2(lanes[0], size, amounts), NoiseOffsetsSse2(lanes[1], size, amounts)),
        _mm_packs_epi32(NoiseOffsetsSse2(lanes[2], size, amounts), NoiseOffsetsSse2(lanes[3], size, amounts))};
    __m128i up[2], down[2];
    for (int32_t half = 0; half < 2; ++half) {
      up[half] = _mm_max_epi16(n[half], _mm_setzero_si128());
      down[half] = _mm_max_epi16(_mm_sub_epi16(_mm_setzero_si128(), n[half]), _mm_setzero_si128());
    }
    const __m128i upBytes = _mm_packus_epi16(up[0], up[1]), downBytes = _mm_packus_epi16(down[0], down[1]);
    __m128i raise[3] = {upBytes, upBytes, upBytes}, lower[3] = {downBytes, downBytes, downBytes};
    WeaveSse2(raise);
    WeaveSse2(lower);
    for (int32_t piece = 0; piece < 3; ++piece) {
      __m128i* bytes = reinterpret_cast<__m128i*>(image + i + 16 * piece);
      _mm_storeu_si128(bytes, _mm_subs_epu8(_mm_adds_epu8(_mm_loadu_si128(bytes), raise[piece]), lower[piece]));
    }
    if (i + 48 == FrameBytes) break;
    for (__m128i& state : lanes) state = _mm_add_epi32(MulLow32(state, multiplier), increment);
  }
  NoiseState = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(lanes[3], _MM_SHUFFLE(3, 3, 3, 3))));
}

// max(c − d, 0) for 0 ≤ d ≤ 255 is the saturating byte subtract.
static_assert(FrameStride % 16 == 0, "the scanlines darken rows 16 bytes at a time");
void ScanlinesSse2(uint8_t* image, int32_t d) {
  const __m128i gap = _mm_set1_epi8(static_cast<int8_t>(d));
  for (int32_t y = 1; y < FrameHeight; y += 2) {
    uint8_t* row = Row(image, y);
    for (int32_t i = 0; i < FrameStride; i += 16) {
      __m128i* bytes = reinterpret_cast<__m128i*>(row + i);
      _mm_storeu_si128(bytes, _mm_subs_epu8(_mm_loadu_si128(bytes), gap));
    }
  }
}
#endif  // QS_SSE2_LOOPS

}  // namespace

void FxSmear(uint8_t* image, int32_t amount) {
  if (amount == 0) return;
  const int32_t f = amount * 256 / 100;
#if QS_AVX2_LOOPS
  if (EffectsRunAvx2() && SmearFits16BitLanes(f)) return SmearAvx2(image, f);
#endif
#if QS_SSE2_LOOPS
  if (EffectsRunSse2() && SmearFits16BitLanes(f)) return SmearSse2(image, f);
#endif
  SmearPlain(image, f);
}

void FxRowJitter(uint8_t* image, int32_t amount) {
  if (amount == 0) return;
  std::memcpy(ScratchImage, image, FrameBytes);
  for (int32_t y = 0; y < FrameHeight; ++y) {
    if (NextNoise15() % 100 >= amount) continue;
    const int32_t s = NextNoise15() % 21 - 10;
    if (s != 0) RotateRow(Row(image, y), Row(ScratchImage, y), s);
  }
}

void FxGlitch(uint8_t* image, int32_t amount) {
  if (amount == 0) return;
  for (int32_t attempt = 0; attempt < amount / 10 + 1; ++attempt) {
    switch (NextNoise() & 3) {
      case 0: GlitchSolidBlock(image); break;
      case 1: GlitchBandShift(image); break;
      case 2: GlitchChannelDrag(image); break;
      default: GlitchNoiseBand(image); break;
    }
  }
}

void FxNoise(uint8_t* image, int32_t amount) {
  if (amount == 0) return;
#if QS_AVX2_LOOPS
  if (EffectsRunAvx2() && NoiseFits16BitLanes(amount)) return NoiseAvx2(image, amount);
#endif
#if QS_SSE2_LOOPS
  if (EffectsRunSse2() && NoiseFits16BitLanes(amount)) return NoiseSse2(image, amount);
#endif
  NoisePlain(image, amount);
}

void FxScanlines(uint8_t* image, int32_t amount) {
  if (amount == 0) return;
  const int32_t d = amount * 128 / 100;
#if QS_AVX2_LOOPS
  if (EffectsRunAvx2() && d >= 0 && d <= 255) return ScanlinesAvx2(image, d);
#endif
#if QS_SSE2_LOOPS
  if (EffectsRunSse2() && d >= 0 && d <= 255) return ScanlinesSse2(image, d);
#endif
  ScanlinesPlain(image, d);
}

void ApplyEffectBankB(uint8_t* image, int32_t noise, int32_t jitter, int32_t smear, int32_t scanlines,
                      int32_t glitch) {
  FxSmear(image, smear);
  FxRowJitter(image, jitter);
  FxGlitch(image, glitch);
  FxNoise(image, noise);
  FxScanlines(image, scanlines);
}
