#include "EffectBankA.h"

#include "EffectPaths.h"
#include "Sse2Lanes.h"
#if QS_AVX2_LOOPS
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "../core/FrameImages.h"
#include "../core/Numeric.h"
#include "Noise.h"

namespace {

int32_t Luma(int32_t r, int32_t g, int32_t b) { return (77 * r + 150 * g + 29 * b) / 256; }
int32_t Luma(const uint8_t* pixel) { return Luma(pixel[0], pixel[1], pixel[2]); }

// Adds offsets[Y] to every channel of each pixel, Y being the pixel's luma,
// clamped to 0..255. An offset of 0 leaves the pixel as it is.
void AddLumaOffsets(uint8_t* image, const int32_t (&offsets)[256]) {
  for (int32_t i = 0; i < FrameBytes; i += 3) {
    const int32_t d = offsets[Luma(image + i)];
    for (int32_t c = 0; c < 3; ++c) image[i + c] = Clamp255(image[i + c] + d);
  }
}

// The gain's K = 256 + (a·256 div 100) and the lifts' K = a·256 div 100.
int32_t GainFactor(int32_t amount) { return 256 + amount * 256 / 100; }
int32_t LiftFactor(int32_t amount) { return amount * 256 / 100; }

// The gain of every channel value: (c·K) div 256, capped at 255; the identity
// for a = 0.
void GainTable(int32_t amount, uint8_t (&table)[256]) {
  const int32_t k = GainFactor(amount);
  for (int32_t c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(std::min(c * k / 256, 255));
}

// The shadow lift's offset for every luma: only below 128; all 0 for a = 0.
void ShadowOffsets(int32_t amount, int32_t (&offsets)[256]) {
  const int32_t k = LiftFactor(amount);
  std::fill(std::begin(offsets), std::end(offsets), 0);
  for (int32_t y = 0; y < 128; ++y) {
    const int32_t t = (128 - y) * 256 / 128;  // 256 for black down to 2 just below mid grey
    offsets[y] = t * k / 256;
  }
}

// The highlight lift's offset for every luma: only above 128; all 0 for a = 0.
void HighlightOffsets(int32_t amount, int32_t (&offsets)[256]) {
  const int32_t k = LiftFactor(amount);
  std::fill(std::begin(offsets), std::end(offsets), 0);
  for (int32_t y = 129; y < 256; ++y) {
    const int32_t t = (y - 128) * 256 / 127;  // 2 just above mid grey up to 256 for white
    offsets[y] = t * k / 256;
  }
}

// Gain, shadow lift and highlight lift in one visit of each pixel. Each of
// the three maps a pixel to a value that depends on that pixel alone, so
// applying all three to one pixel before the next gives exactly the bytes of
// three passes over the whole image. The channels stay in registers between
// the steps, and each pixel is stored once.
void ApplyTonePlain(uint8_t* image, int32_t gain, int32_t shadows, int32_t highlights) {
  uint8_t table[256];
  int32_t shadowOffsets[256], highlightOffsets[256];
  GainTable(gain, table);
  ShadowOffsets(shadows, shadowOffsets);
  HighlightOffsets(highlights, highlightOffsets);
  for (int32_t i = 0; i < FrameBytes; i += 3) {
    uint8_t* pixel = image + i;
    int32_t r = table[pixel[0]], g = table[pixel[1]], b = table[pixel[2]];
    const int32_t lift = shadowOffsets[Luma(r, g, b)];
    r = Clamp255(r + lift), g = Clamp255(g + lift), b = Clamp255(b + lift);
    const int32_t highlight = highlightOffsets[Luma(r, g, b)];
    pixel[0] = Clamp255(r + highlight), pixel[1] = Clamp255(g + highlight), pixel[2] = Clamp255(b + highlight);
  }
}

// For every byte column of a frame row: the sum of that byte over the rows
// first .. first + count - 1 of the image.
void SumRows(int32_t (&sums)[FrameStride], const uint8_t* image, int32_t first, int32_t count) {
  std::fill(std::begin(sums), std::end(sums), 0);
  for (int32_t y = first; y < first + count; ++y) {
    const uint8_t* row = image + y * FrameStride;
    for (int32_t i = 0; i < FrameStride; ++i) sums[i] += row[i];
  }
}

// Moves the row window of SumRows down by one: row `leaving` out, row
// `entering` in.
void SlideRows(int32_t (&sums)[FrameStride], const uint8_t* image, int32_t leaving, int32_t entering) {
  const uint8_t* out = image + leaving * FrameStride;
  const uint8_t* in = image + entering * FrameStride;
  for (int32_t i = 0; i < FrameStride; ++i) sums[i] += in[i] - out[i];
}

// The saturation (mx - mn) * 255 div mx of a pixel with largest channel mx and
// smallest mn, 0 for black. The division is a multiply by the reciprocal
// 2^32 / mx rounded up: with a numerator below 2^16 its error stays below
// 1 / mx and never carries the quotient past the next integer, as the check
// over every pair below confirms at compile time.
struct TReciprocals {
  uint64_t Of[256] = {};
  constexpr TReciprocals() {
    for (uint64_t d = 1; d < 256; ++d) Of[d] = ((uint64_t{1} << 32) + d - 1) / d;
  }
};
constexpr TReciprocals Reciprocals;

constexpr int32_t PixelSaturation(int32_t mx, int32_t mn) {
  return static_cast<int32_t>((static_cast<uint64_t>((mx - mn) * 255) * Reciprocals.Of[mx]) >> 32);
}

constexpr bool PixelSaturationIsExact() {
  for (int32_t mx = 1; mx < 256; ++mx)
    for (int32_t mn = 0; mn <= mx; ++mn)
      if (PixelSaturation(mx, mn) != (mx - mn) * 255 / mx) return false;
  return PixelSaturation(0, 0) == 0;
}
static_assert(PixelSaturationIsExact());

// The vignette's factor m (0..256) of every pixel. It depends only on the
// amount and the position, so it is recomputed only when the amount changes.
int32_t VignetteAmount = 0;
uint16_t VignetteFactors[FrameHeight][FrameWidth];

// In 32-bit floats throughout: the darkening grows linearly with the distance
// from the centre (FrameWidth / 2, FrameHeight / 2) and reaches 1 - amount / 100 at the corners.
void ComputeVignetteFactors(int32_t amount) {
  constexpr int32_t CentreX = FrameWidth / 2, CentreY = FrameHeight / 2;
  constexpr float cx = CentreX, cy = CentreY;
  const float reach = std::sqrt(cx * cx + cy * cy);  // centre to corner
  const float strength = static_cast<float>(amount) / 100.0f;
  for (int32_t y = 0; y < FrameHeight; ++y)
    for (int32_t x = 0; x < FrameWidth; ++x) {
      const int32_t dx = x - CentreX;
      const int32_t dy = y - CentreY;
      const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
      const float r = d / reach;
      const float v = std::min(strength * r, 1.0f);
      VignetteFactors[y][x] = static_cast<uint16_t>(RoundHalfEvenF((1.0f - v) * 256.0f));
    }
  VignetteAmount = amount;
}

// ---------------------------------------------------------------------------
// What the SSE2 and AVX2 loops share: the integer identities their lanes
// compute, checked here over every input, and the amounts 16-bit lanes hold
// (other amounts go to the plain loops).

// The highlight lift's t = (v·256) div 127 for v = Y − 128 in 1..127 is
// 2v + (2v div 127), and 2v div 127 is 1 from v = 64 on and 2 at v = 127.
constexpr int32_t HighlightRamp(int32_t v) { return 2 * v + (v > 63) + (v > 126); }
constexpr bool HighlightRampIsExact() {
  for (int32_t v = 1; v < 128; ++v)
    if (HighlightRamp(v) != v * 256 / 127) return false;
  return true;
}
static_assert(HighlightRampIsExact());

// The tone pass in 16-bit lanes needs |gain K| < 2^16 and |lift K| < 2^11.
[[maybe_unused]] bool ToneFits16BitLanes(int32_t gain, int32_t shadows, int32_t highlights) {
  return std::abs(GainFactor(gain)) < 65536 && std::abs(LiftFactor(shadows)) < 2048 &&
         std::abs(LiftFactor(highlights)) < 2048;
}

// A channel sum 0..765 div 3 as (sum·43691) >> 17.
constexpr bool ThirdsAreExact() {
  for (int32_t sum = 0; sum <= 765; ++sum)
    if ((sum * 43691) >> 17 != sum / 3) return false;
  return true;
}
static_assert(ThirdsAreExact());

// The saturation in 16-bit lanes needs every factor within ±32767.
[[maybe_unused]] bool SaturationFits16BitLanes(const int32_t (&factors)[256]) {
  return std::all_of(std::begin(factors), std::end(factors), [](int32_t f) { return std::abs(f) <= 32767; });
}

// A 5x5 box sum (at most 6375) div 25 as the high half of sum·5243, halved.
constexpr bool TwentyFifthsAreExact() {
  for (int32_t sum = 0; sum <= 25 * 255; ++sum)
    if ((sum * 5243) >> 17 != sum / 25) return false;
  return true;
}
static_assert(TwentyFifthsAreExact());

// The unsharp mask takes |K| ≤ 32767 in 16-bit lanes, the sharpen |L| ≤ 2047.
[[maybe_unused]] bool UnsharpFits16BitLanes(int32_t k) { return std::abs(k) <= 32767; }
[[maybe_unused]] bool SharpenFits16BitLanes(int32_t l) { return std::abs(l) <= 2047; }

#if QS_AVX2_LOOPS
// The tone and saturation loops take 16 pixels (48 bytes) at a time.
static_assert(FrameBytes % 48 == 0, "the AVX2 loops of bank A take 16 pixels at a time");
// ---------------------------------------------------------------------------
// AVX2 loops. Each gives exactly the bytes of the plain loop it stands for,
// in the same integer arithmetic; where a lane width limits the amounts it
// can take, a check beside it sends other amounts to the plain loop.

// A frame holds 3200 runs of 16 pixels, 48 bytes each. The loops split such
// a run into one 16-byte vector per channel and weave it back afterwards,
// with byte shuffles of the three 16-byte pieces.
struct TChannelShuffles {
  int8_t Split[3][3][16] = {};  // [channel][piece]: that channel's bytes within the piece
  int8_t Weave[3][3][16] = {};  // [piece][channel]: where that channel's bytes go in the piece
  constexpr TChannelShuffles() {
    for (int32_t c = 0; c < 3; ++c)
      for (int32_t piece = 0; piece < 3; ++piece)
        for (int32_t i = 0; i < 16; ++i) {
          const int32_t from = 3 * i + c - 16 * piece;  // pixel i's channel c, counted from the piece
          Split[c][piece][i] = static_cast<int8_t>(from >= 0 && from < 16 ? from : -128);
          const int32_t byte = 16 * piece + i;  // channel byte % 3 of pixel byte / 3
          Weave[piece][c][i] = static_cast<int8_t>(byte % 3 == c ? byte / 3 : -128);
        }
  }
};
constexpr TChannelShuffles ChannelShuffles;

[[gnu::target("avx2"), gnu::always_inline]] inline __m128i Shuffle(__m128i bytes, const int8_t (&order)[16]) {
  return _mm_shuffle_epi8(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(order)));
}

[[gnu::target("avx2"), gnu::always_inline]] inline void SplitChannels(const uint8_t* run, __m128i (&channels)[3]) {
  const __m128i pieces[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(run)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + 16)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + 32))};
  for (int32_t c = 0; c < 3; ++c) {
    const auto& order = ChannelShuffles.Split[c];
    channels[c] = _mm_or_si128(_mm_or_si128(Shuffle(pieces[0], order[0]), Shuffle(pieces[1], order[1])),
                               Shuffle(pieces[2], order[2]));
  }
}

[[gnu::target("avx2"), gnu::always_inline]] inline void WeaveChannels(uint8_t* run, const __m128i (&channels)[3]) {
  for (int32_t piece = 0; piece < 3; ++piece) {
    const auto& order = ChannelShuffles.Weave[piece];
    const __m128i bytes = _mm_or_si128(_mm_or_si128(Shuffle(channels[0], order[0]), Shuffle(channels[1], order[1])),
                                       Shuffle(channels[2], order[2]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(run + 16 * piece), bytes);
  }
}

// 16 bytes to 16-bit lanes and back (values 0..255 on the way back).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Widen16(__m128i bytes) {
  return _mm256_cvtepu8_epi16(bytes);
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i Narrow16(__m256i lanes) {
  return _mm_packus_epi16(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
}

// Bytes 0..7 (half 0) or 8..15 (half 1) to 32-bit lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Widen32(__m128i bytes, int32_t half) {
  return _mm256_cvtepu8_epi32(half == 0 ? bytes : _mm_srli_si128(bytes, 8));
}

// Gain: (c·K) div 256 capped at 255, then cut to a byte as the table does.
// For c ≤ 255 and |K| < 2^16 the high half of (c·256)·|K| is (c·|K|) div 256;
// a negative K negates it, which is the truncating division toward zero.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i GainLanes(__m256i c, __m256i magnitude, bool negative) {
  const __m256i q = _mm256_mulhi_epu16(_mm256_slli_epi16(c, 8), magnitude);
  if (negative) return _mm256_and_si256(_mm256_sub_epi16(_mm256_setzero_si256(), q), _mm256_set1_epi16(255));
  return _mm256_min_epu16(q, _mm256_set1_epi16(255));
}

// The luma with the weights 77, 150, 29 in `weights`: they add up to 256, so
// the weighted sum stays below 2^16.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Luma16(const __m256i (&c)[3], const __m256i (&weights)[3]) {
  const __m256i sum = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(c[0], weights[0]), _mm256_mullo_epi16(c[1], weights[1])),
      _mm256_mullo_epi16(c[2], weights[2]));
  return _mm256_srli_epi16(sum, 8);
}

// (t·K) div 256 for t in 0..256 and |K| < 2^11: the high half of
// (t·8)·(|K|·32) is t·|K| div 256, and K's sign goes back on afterwards,
// as in a division toward zero.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LiftLanes(__m256i t, __m256i magnitude32, __m256i k) {
  return _mm256_sign_epi16(_mm256_mulhi_epu16(_mm256_slli_epi16(t, 3), magnitude32), k);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i AddClamped16(__m256i c, __m256i d) {
  return _mm256_min_epi16(_mm256_max_epi16(_mm256_add_epi16(c, d), _mm256_setzero_si256()), _mm256_set1_epi16(255));
}

// ApplyTonePlain 16 pixels at a time, for amounts that pass ToneFits16BitLanes.
[[gnu::target("avx2")]] void ApplyToneAvx2(uint8_t* image, int32_t gain, int32_t shadows, int32_t highlights) {
  const int32_t gainK = GainFactor(gain), shadowK = LiftFactor(shadows), highlightK = LiftFactor(highlights);
  const __m256i gainMagnitude = _mm256_set1_epi16(static_cast<int16_t>(std::abs(gainK)));
  const __m256i shadowMagnitude = _mm256_set1_epi16(static_cast<int16_t>(std::abs(shadowK) * 32));
  const __m256i highlightMagnitude = _mm256_set1_epi16(static_cast<int16_t>(std::abs(highlightK) * 32));
  const __m256i shadowSign = _mm256_set1_epi16(static_cast<int16_t>(shadowK));
  const __m256i highlightSign = _mm256_set1_epi16(static_cast<int16_t>(highlightK));
  const __m256i midGrey = _mm256_set1_epi16(128);
  __m256i weights[3] = {_mm256_set1_epi16(77), _mm256_set1_epi16(150), _mm256_set1_epi16(29)};
  // Hidden from the optimiser, which would otherwise turn each product by a
  // known weight into a longer chain of shifts and adds.
  for (__m256i& weight : weights) asm("" : "+x"(weight));
  for (int32_t i = 0; i < FrameBytes; i += 48) {
    __m128i bytes[3];
    SplitChannels(image + i, bytes);
    __m256i c[3];
    for (int32_t k = 0; k < 3; ++k) c[k] = GainLanes(Widen16(bytes[k]), gainMagnitude, gainK < 0);

    const __m256i y = Luma16(c, weights);  // shadows: t = 2·(128 − Y) below 128
    const __m256i shadowT = _mm256_add_epi16(_mm256_sub_epi16(midGrey, y), _mm256_sub_epi16(midGrey, y));
    const __m256i shadow =
        _mm256_and_si256(LiftLanes(shadowT, shadowMagnitude, shadowSign), _mm256_cmpgt_epi16(midGrey, y));
    for (int32_t k = 0; k < 3; ++k) c[k] = AddClamped16(c[k], shadow);

    const __m256i lifted = Luma16(c, weights);  // highlights: t = HighlightRamp(Y − 128) above 128
    const __m256i v = _mm256_sub_epi16(lifted, midGrey);
    const __m256i highlightT =
        _mm256_sub_epi16(_mm256_sub_epi16(_mm256_slli_epi16(v, 1), _mm256_cmpgt_epi16(v, _mm256_set1_epi16(63))),
                         _mm256_cmpgt_epi16(v, _mm256_set1_epi16(126)));
    const __m256i highlight = _mm256_and_si256(LiftLanes(highlightT, highlightMagnitude, highlightSign),
                                               _mm256_cmpgt_epi16(lifted, midGrey));
    for (int32_t k = 0; k < 3; ++k) bytes[k] = Narrow16(AddClamped16(c[k], highlight));
    WeaveChannels(image + i, bytes);
  }
}
#endif  // QS_AVX2_LOOPS

#if QS_SSE2_LOOPS
// ---------------------------------------------------------------------------
// SSE2 loops: the AVX2 loops' arithmetic on 8 lanes of 16 bits, each giving
// exactly the bytes of the plain loop it stands for.

// Gain: (c·K) div 256 capped at 255, cut to a byte as the table does (see
// GainLanes).
[[gnu::always_inline]] inline __m128i GainLanesSse2(__m128i c, __m128i magnitude, bool negative) {
  const __m128i q = _mm_mulhi_epu16(_mm_slli_epi16(c, 8), magnitude);
  if (negative) return _mm_and_si128(_mm_sub_epi16(_mm_setzero_si128(), q), _mm_set1_epi16(255));
  return MinU16(q, _mm_set1_epi16(255));
}

[[gnu::always_inline]] inline __m128i Luma16Sse2(const __m128i (&c)[3], const __m128i (&weights)[3]) {
  const __m128i sum = _mm_add_epi16(
      _mm_add_epi16(_mm_mullo_epi16(c[0], weights[0]), _mm_mullo_epi16(c[1], weights[1])),
      _mm_mullo_epi16(c[2], weights[2]));
  return _mm_srli_epi16(sum, 8);
}

[[gnu::always_inline]] inline __m128i AddClamped16Sse2(__m128i c, __m128i d) {
  return _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(c, d), _mm_setzero_si128()), _mm_set1_epi16(255));
}

struct TToneLanes {
  __m128i GainMagnitude, ShadowMagnitude, HighlightMagnitude;  // |K|, |K|·32, |K|·32
  __m128i ShadowNegative, HighlightNegative;                   // all ones for a negative K
  bool GainNegative;
  __m128i Weights[3];
};

// The tone of 8 pixels whose channels are in c (16-bit lanes), as in
// ApplyToneAvx2.
[[gnu::always_inline]] inline void ToneLanesSse2(__m128i (&c)[3], const TToneLanes& tone) {
  const __m128i midGrey = _mm_set1_epi16(128);
  for (int32_t k = 0; k < 3; ++k) c[k] = GainLanesSse2(c[k], tone.GainMagnitude, tone.GainNegative);

  const __m128i y = Luma16Sse2(c, tone.Weights);
  const __m128i shadowT = _mm_add_epi16(_mm_sub_epi16(midGrey, y), _mm_sub_epi16(midGrey, y));
  const __m128i shadowLift = NegateWhere(_mm_mulhi_epu16(_mm_slli_epi16(shadowT, 3), tone.ShadowMagnitude),
                                         tone.ShadowNegative);
  const __m128i shadow = _mm_and_si128(shadowLift, _mm_cmpgt_epi16(midGrey, y));
  for (int32_t k = 0; k < 3; ++k) c[k] = AddClamped16Sse2(c[k], shadow);

  const __m128i lifted = Luma16Sse2(c, tone.Weights);
  const __m128i v = _mm_sub_epi16(lifted, midGrey);
  const __m128i highlightT = _mm_sub_epi16(_mm_sub_epi16(_mm_slli_epi16(v, 1), _mm_cmpgt_epi16(v, _mm_set1_epi16(63))),
                                           _mm_cmpgt_epi16(v, _mm_set1_epi16(126)));
  const __m128i highlightLift = NegateWhere(
      _mm_mulhi_epu16(_mm_slli_epi16(highlightT, 3), tone.HighlightMagnitude), tone.HighlightNegative);
  const __m128i highlight = _mm_and_si128(highlightLift, _mm_cmpgt_epi16(lifted, midGrey));
  for (int32_t k = 0; k < 3; ++k) c[k] = AddClamped16Sse2(c[k], highlight);
}

// ApplyTonePlain 16 pixels at a time, for amounts that pass ToneFits16BitLanes.
void ApplyToneSse2(uint8_t* image, int32_t gain, int32_t shadows, int32_t highlights) {
  const int32_t gainK = GainFactor(gain), shadowK = LiftFactor(shadows), highlightK = LiftFactor(highlights);
  TToneLanes tone{_mm_set1_epi16(static_cast<int16_t>(std::abs(gainK))),
                  _mm_set1_epi16(static_cast<int16_t>(std::abs(shadowK) * 32)),
                  _mm_set1_epi16(static_cast<int16_t>(std::abs(highlightK) * 32)),
                  _mm_set1_epi16(static_cast<int16_t>(shadowK < 0 ? -1 : 0)),
                  _mm_set1_epi16(static_cast<int16_t>(highlightK < 0 ? -1 : 0)),
                  gainK < 0,
                  {_mm_set1_epi16(77), _mm_set1_epi16(150), _mm_set1_epi16(29)}};
  for (int32_t i = 0; i < FrameBytes; i += 48) {
    __m128i bytes[3];
    SplitChannelsSse2(image + i, bytes);
    __m128i halves[2][3];
    for (int32_t half = 0; half < 2; ++half) {
      for (int32_t k = 0; k < 3; ++k) halves[half][k] = WidenHalf16(bytes[k], half);
      ToneLanesSse2(halves[half], tone);
    }
    for (int32_t k = 0; k < 3; ++k) bytes[k] = _mm_packus_epi16(halves[0][k], halves[1][k]);
    WeaveChannelsSse2(image + i, bytes[0], bytes[1], bytes[2]);
  }
}

// The factors f of 16 pixels by their saturation (mx − mn)·255 div mx (at
// most 65025 div 1..255, whole numbers WholeQuotient takes), the table looked
// up one pixel at a time; as 16-bit lanes, pixels 0..7 in f[0], 8..15 in f[1].
[[gnu::always_inline]] inline void SaturationFactorsSse2(__m128i mx, __m128i mn, const int32_t (&factors)[256],
                                                         __m128i (&f)[2]) {
  const __m128i spread = _mm_sub_epi8(mx, mn);
  const __m128i divisors = _mm_max_epu8(mx, _mm_set1_epi8(1));
  alignas(16) int32_t s[16];
  for (int32_t half = 0; half < 2; ++half) {
    const __m128i d16 = WidenHalf16(spread, half), m16 = WidenHalf16(divisors, half);
    for (int32_t quarter = 0; quarter < 2; ++quarter) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i d = quarter == 0 ? _mm_unpacklo_epi16(d16, zero) : _mm_unpackhi_epi16(d16, zero);
      const __m128i m = quarter == 0 ? _mm_unpacklo_epi16(m16, zero) : _mm_unpackhi_epi16(m16, zero);
      const __m128i numerator = _mm_sub_epi32(_mm_slli_epi32(d, 8), d);  // ·255
      const __m128i q = WholeFloatsToInt32(WholeQuotient(_mm_cvtepi32_ps(numerator), _mm_cvtepi32_ps(m)));
      _mm_store_si128(reinterpret_cast<__m128i*>(s + 8 * half + 4 * quarter), q);
    }
  }
  alignas(16) int16_t lanes[16];
  for (int32_t p = 0; p < 16; ++p) lanes[p] = static_cast<int16_t>(factors[s[p]]);
  f[0] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
  f[1] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 8));
}

// SaturationPlain 16 pixels at a time, for factors that pass
// SaturationFits16BitLanes, followed by the vignette when it is given; the
// arithmetic of SaturationAvx2.
void SaturationSse2(uint8_t* image, const int32_t (&factors)[256], const uint16_t* vignette) {
  for (int32_t i = 0; i < FrameBytes; i += 48) {
    __m128i bytes[3];
    SplitChannelsSse2(image + i, bytes);
    const __m128i mx = _mm_max_epu8(_mm_max_epu8(bytes[0], bytes[1]), bytes[2]);
    const __m128i mn = _mm_min_epu8(_mm_min_epu8(bytes[0], bytes[1]), bytes[2]);
    __m128i f[2];
    SaturationFactorsSse2(mx, mn, factors, f);
    __m128i out[2][3];
    for (int32_t half = 0; half < 2; ++half) {
      const __m128i magnitude = Abs16(f[half]), fNegative = SignOf16(f[half]);
      __m128i c[3];
      for (int32_t k = 0; k < 3; ++k) c[k] = WidenHalf16(bytes[k], half);
      const __m128i sum = _mm_add_epi16(_mm_add_epi16(c[0], c[1]), c[2]);
      const __m128i grey = _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(-21845)), 1);  // ·43691
      for (int32_t k = 0; k < 3; ++k) {
        const __m128i x = _mm_sub_epi16(c[k], grey);
        const __m128i product = _mm_mulhi_epu16(_mm_slli_epi16(Abs16(x), 8), magnitude);
        __m128i v = _mm_adds_epi16(grey, NegateWhere(NegateWhere(product, SignOf16(x)), fNegative));
        if (vignette != nullptr) {
          const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vignette + i / 3 + 8 * half));
          v = _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255));
          v = _mm_and_si128(_mm_mulhi_epu16(_mm_slli_epi16(v, 8), m), _mm_set1_epi16(255));
        }
        out[half][k] = v;
      }
    }
    WeaveChannelsSse2(image + i, _mm_packus_epi16(out[0][0], out[1][0]), _mm_packus_epi16(out[0][1], out[1][1]),
                      _mm_packus_epi16(out[0][2], out[1][2]));
  }
}

// 8 bytes as 16-bit lanes, and 8 running sums.
[[gnu::always_inline]] inline __m128i LoadWide8(const uint8_t* bytes) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes)), _mm_setzero_si128());
}
[[gnu::always_inline]] inline __m128i LoadSums8(const uint16_t* sums) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums));
}

// BoxFilterAvx2 8 bytes at a time: the same sums and the same products.
template <int32_t Radius>
void BoxFilterSse2(uint8_t* image, int32_t k) {
  constexpr int32_t taps = 2 * Radius + 1, reach = 3 * Radius, shift = Radius == 2 ? 8 : 4;
  static_assert(FrameStride % 8 == 0 && FrameStride >= 2 * reach + 8 && FrameHeight > 2 * Radius,
                "the box filter sums rows 8 bytes at a time and ends each row on its last 8 bytes");
  uint16_t sums[FrameStride];
  for (int32_t i = 0; i < FrameStride; i += 8) {
    __m128i sum = _mm_setzero_si128();
    for (int32_t r = 0; r < taps; ++r) sum = _mm_add_epi16(sum, LoadWide8(ScratchImage + r * FrameStride + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), sum);
  }
  const __m128i magnitude = _mm_set1_epi16(static_cast<int16_t>(std::abs(k) << (8 - shift)));
  const __m128i kNegative = _mm_set1_epi16(static_cast<int16_t>(k < 0 ? -1 : 0));
  for (int32_t y = Radius; y < FrameHeight - Radius; ++y) {
    if (y > Radius) {
      const uint8_t* leaving = ScratchImage + (y - Radius - 1) * FrameStride;
      const uint8_t* entering = ScratchImage + (y + Radius) * FrameStride;
      for (int32_t i = 0; i < FrameStride; i += 8) {
        const __m128i sum =
            _mm_sub_epi16(_mm_add_epi16(LoadSums8(sums + i), LoadWide8(entering + i)), LoadWide8(leaving + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), sum);
      }
    }
    const uint8_t* copy = ScratchImage + y * FrameStride;
    uint8_t* out = image + y * FrameStride;
    const int32_t last = FrameStride - reach - 8;  // the start of the row's last 8 bytes
    for (int32_t i = reach;; i += 8) {
      i = std::min(i, last);
      __m128i box = LoadSums8(sums + i - reach);
      for (int32_t t = 1; t < taps; ++t) box = _mm_add_epi16(box, LoadSums8(sums + i - reach + 3 * t));
      const __m128i o = LoadWide8(copy + i);
      __m128i x;
      if constexpr (Radius == 2)
        x = _mm_sub_epi16(o, _mm_srli_epi16(_mm_mulhi_epu16(box, _mm_set1_epi16(5243)), 1));
      else
        x = _mm_sub_epi16(_mm_add_epi16(_mm_slli_epi16(o, 3), _mm_slli_epi16(o, 1)), box);
      const __m128i product = _mm_mulhi_epu16(_mm_slli_epi16(Abs16(x), shift), magnitude);
      const __m128i moved = NegateWhere(NegateWhere(product, SignOf16(x)), kNegative);
      const __m128i v = _mm_adds_epi16(o, moved);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, v));
      if (i == last) break;
    }
  }
}
#endif  // QS_SSE2_LOOPS

void ApplyTone(uint8_t* image, int32_t gain, int32_t shadows, int32_t highlights) {
#if QS_AVX2_LOOPS
  if (EffectsRunAvx2() && ToneFits16BitLanes(gain, shadows, highlights)) return ApplyToneAvx2(image, gain, shadows, highlights);
#endif
#if QS_SSE2_LOOPS
  if (EffectsRunSse2() && ToneFits16BitLanes(gain, shadows, highlights)) return ApplyToneSse2(image, gain, shadows, highlights);
#endif
  ApplyTonePlain(image, gain, shadows, highlights);
}

// The saturation's factor f of every pixel saturation s.
void SaturationFactors(int32_t vibrance, int32_t saturation, int32_t (&factors)[256]) {
  const int32_t k = 256 + saturation * 256 / 100;
  for (int32_t s = 0; s < 256; ++s) {
    const int32_t w = (255 - s) * (255 - s) / 255;  // 255 for grey, 0 for a pure hue
    factors[s] = k + w * vibrance / 100;
  }
}

// The saturation of every pixel, followed by the vignette's (c·m) div 256
// when `vignette` is given (the factors of the whole frame, in pixel order):
// both depend on the pixel alone, so one visit gives the bytes of the two
// passes. The channels are read once into registers.
void SaturationPlain(uint8_t* image, const int32_t (&factors)[256], const uint16_t* vignette = nullptr) {
  for (int32_t i = 0; i < FrameBytes; i += 3) {
    uint8_t* pixel = image + i;
    const int32_t c[3] = {pixel[0], pixel[1], pixel[2]};
    const int32_t mx = std::max({c[0], c[1], c[2]});
    const int32_t mn = std::min({c[0], c[1], c[2]});
    const int32_t f = factors[PixelSaturation(mx, mn)];
    const int32_t grey = (c[0] + c[1] + c[2]) / 3;
    const int32_t m = vignette ? vignette[i / 3] : 256;  // 256 leaves every value as it is
    for (int32_t k = 0; k < 3; ++k) pixel[k] = static_cast<uint8_t>(Clamp255(grey + (c[k] - grey) * f / 256) * m / 256);
  }
}

#if QS_AVX2_LOOPS
// The factors f of 16 pixels, by their saturation s = (mx − mn)·255 div mx.
// That division is a float division: the quotient is at most 255 and a
// fraction falls at least 1/mx ≥ 1/255 short of the next integer, far more
// than the rounding error of at most 2^-16, so truncating the float gives the
// integer quotient. mx = 0 divides 0 by 1 instead.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i SaturationFactorLanes(__m128i mx, __m128i mn,
                                                                                 const int32_t (&factors)[256]) {
  const __m128i spread = _mm_sub_epi8(mx, mn);
  __m256i f[2];
  for (int32_t half = 0; half < 2; ++half) {
    const __m256i d = Widen32(spread, half);
    const __m256i numerator = _mm256_sub_epi32(_mm256_slli_epi32(d, 8), d);  // ·255
    const __m256i divisor = _mm256_max_epi32(Widen32(mx, half), _mm256_set1_epi32(1));
    const __m256i s =
        _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(numerator), _mm256_cvtepi32_ps(divisor)));
    f[half] = _mm256_i32gather_epi32(factors, s, 4);
  }
  return _mm256_permute4x64_epi64(_mm256_packs_epi32(f[0], f[1]), 0xD8);  // back in pixel order
}

// SaturationPlain 16 pixels at a time, for factors that pass
// SaturationFits16BitLanes, followed by the vignette's (c·m) div 256 cut to a byte
// when `vignette` is given (the factors of the whole frame, in pixel order).
// (c − grey)·f div 256 is formed from magnitudes, as the high half of
// (|c − grey|·256)·|f|, below 2^15, and takes both signs back: a division
// toward zero. The saturating add and the byte pack do the clamp.
[[gnu::target("avx2")]] void SaturationAvx2(uint8_t* image, const int32_t (&factors)[256], const uint16_t* vignette) {
  for (int32_t i = 0; i < FrameBytes; i += 48) {
    __m128i bytes[3];
    SplitChannels(image + i, bytes);
    const __m128i mx = _mm_max_epu8(_mm_max_epu8(bytes[0], bytes[1]), bytes[2]);
    const __m128i mn = _mm_min_epu8(_mm_min_epu8(bytes[0], bytes[1]), bytes[2]);
    const __m256i f = SaturationFactorLanes(mx, mn, factors);
    const __m256i magnitude = _mm256_abs_epi16(f);
    __m256i c[3];
    for (int32_t k = 0; k < 3; ++k) c[k] = Widen16(bytes[k]);
    const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(c[0], c[1]), c[2]);
    const __m256i grey = _mm256_srli_epi16(_mm256_mulhi_epu16(sum, _mm256_set1_epi16(-21845)), 1);  // ·43691
    for (int32_t k = 0; k < 3; ++k) {
      const __m256i x = _mm256_sub_epi16(c[k], grey);
      const __m256i product = _mm256_mulhi_epu16(_mm256_slli_epi16(_mm256_abs_epi16(x), 8), magnitude);
      __m256i v = _mm256_adds_epi16(grey, _mm256_sign_epi16(_mm256_sign_epi16(product, x), f));
      if (vignette != nullptr) {
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(vignette + i / 3));
        v = _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), _mm256_set1_epi16(255));
        v = _mm256_and_si256(_mm256_mulhi_epu16(_mm256_slli_epi16(v, 8), m), _mm256_set1_epi16(255));
      }
      bytes[k] = Narrow16(v);
    }
    WeaveChannels(image + i, bytes);
  }
}
#endif  // QS_AVX2_LOOPS

}  // namespace

void FxGain(uint8_t* image, int32_t amount) {
  if (amount == 0) return;
#if QS_AVX2_LOOPS
  if (EffectsRunAvx2() && ToneFits16BitLanes(amount, 0, 0)) return ApplyToneAvx2(image, amount, 0, 0);
#endif
  // The gain alone: the table beats the SSE2 tone loop, which forms the luma too.
  uint8_t table[256];
  GainTable(amount, table);
  for (int32_t i = 0; i < FrameBytes; ++i) image[i] = table[image[i]];
}

void FxShadowLift(uint8_t* image, int32_t amount) {
  if (amount == 0) return;
#if QS_AVX2_LOOPS
  if (EffectsRunAvx2() && ToneFits16BitLanes(0, amount, 0)) return ApplyToneAvx2(image, 0, amount, 0);
#endif
#if QS_SSE2_LOOPS
  if (EffectsRunSse2() && ToneFits16BitLanes(0, amount, 0)) return ApplyToneSse2(image, 0, amount, 0);
#endif
  int32_t offsets[256];
  ShadowOffsets(amount, offsets);
  AddLumaOffsets(image, offsets);
}

void FxHighlightLift(uint8_t* image, int32_t amount) {
  if (amount == 0) return;
#if QS_AVX2_LOOPS
  if (EffectsRunAvx2() && ToneFits16BitLanes(0, 0, amount)) return ApplyToneAvx2(image, 0, 0, amount);
#endif
#if QS_SSE2_LOOPS
  if (EffectsRunSse2() && ToneFits16BitLanes(0, 0, amount)) return ApplyToneSse2(image, 0, 0, amount);
#endif
  int32_t offsets[256];
  HighlightOffsets(amount, offsets);
  AddLumaOffsets(image, offsets);
}

namespace {

// The 5x5 mask over rows 2 .. 157 from the copy in ScratchImage.
void UnsharpPlain(uint8_t* image, int32_t k) {
  int32_t sums[FrameStride];
  SumRows(sums, ScratchImage, 0, 5);
  for (int32_t y = 2; y <= FrameHeight - 3; ++y) {
    if (y > 2) SlideRows(sums, ScratchImage, y - 3, y + 2);
    const uint8_t* copy = ScratchImage + y * FrameStride;
    uint8_t* out = image + y * FrameStride;
    for (int32_t i = 2 * 3; i < (FrameWidth - 2) * 3; ++i) {
      const int32_t mean = (sums[i - 6] + sums[i - 3] + sums[i] + sums[i + 3] + sums[i + 6]) / 25;  // 5x5 box
      const int32_t o = copy[i];
      out[i] = Clamp255(o + (o - mean) * k / 256);
    }
  }
}

// The 3x3 sharpen over rows 1 .. 158 from the copy in ScratchImage.
void SharpenPlain(uint8_t* image, int32_t l) {
  int32_t sums[FrameStride];
  SumRows(sums, ScratchImage, 0, 3);
  for (int32_t y = 1; y <= FrameHeight - 2; ++y) {
    if (y > 1) SlideRows(sums, ScratchImage, y - 2, y + 1);
    const uint8_t* copy = ScratchImage + y * FrameStride;
    uint8_t* out = image + y * FrameStride;
    for (int32_t i = 3; i < (FrameWidth - 1) * 3; ++i) {
      const int32_t o = copy[i];
      const int32_t neighbours = sums[i - 3] + sums[i] + sums[i + 3] - o;
      const int32_t s = 9 * o - neighbours;
      out[i] = Clamp255(o + l * s / 256);
    }
  }
}

#if QS_AVX2_LOOPS
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LoadWide(const uint8_t* bytes) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LoadSums(const uint16_t* sums) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums));
}

// Both filters in 16-bit lanes, 16 bytes at a time. The sums of every byte
// column over the 2·Radius + 1 rows of the window slide down the copy; each
// byte adds 2·Radius + 1 of them, a pixel apart, for its box sum b. With
// o the copy byte, x is o − b div 25 for the unsharp mask (|x| ≤ 255) and
// 9·o − (b − o) = 10·o − b for the sharpen (|x| ≤ 2550); the byte becomes
// clamp(o + (x·K) div 256). The product is formed from magnitudes as the high
// half of (|x|·2^Shift)·(|K|·2^(8 − Shift)) and takes the signs of x and K
// back, a division toward zero; with the limits on K it stays below 2^15,
// and the saturating add and byte pack do the clamp. The last 16 bytes of a
// row overlap the ones before and write the same values again.
template <int32_t Radius>
[[gnu::target("avx2")]] void BoxFilterAvx2(uint8_t* image, int32_t k) {
  constexpr int32_t taps = 2 * Radius + 1, reach = 3 * Radius, shift = Radius == 2 ? 8 : 4;
  static_assert(FrameStride % 16 == 0 && FrameStride >= 2 * reach + 16 && FrameHeight > 2 * Radius,
                "the box filter sums rows 16 bytes at a time and ends each row on its last 16 bytes");
  uint16_t sums[FrameStride];
  for (int32_t i = 0; i < FrameStride; i += 16) {
    __m256i sum = _mm256_setzero_si256();
    for (int32_t r = 0; r < taps; ++r) sum = _mm256_add_epi16(sum, LoadWide(ScratchImage + r * FrameStride + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i), sum);
  }
  const __m256i magnitude = _mm256_set1_epi16(static_cast<int16_t>(std::abs(k) << (8 - shift)));
  const __m256i sign = _mm256_set1_epi16(static_cast<int16_t>(k));
  for (int32_t y = Radius; y < FrameHeight - Radius; ++y) {
    if (y > Radius) {
      const uint8_t* leaving = ScratchImage + (y - Radius - 1) * FrameStride;
      const uint8_t* entering = ScratchImage + (y + Radius) * FrameStride;
      for (int32_t i = 0; i < FrameStride; i += 16) {
        const __m256i sum = _mm256_sub_epi16(_mm256_add_epi16(LoadSums(sums + i), LoadWide(entering + i)),
                                             LoadWide(leaving + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i), sum);
      }
    }
    const uint8_t* copy = ScratchImage + y * FrameStride;
    uint8_t* out = image + y * FrameStride;
    const int32_t last = FrameStride - reach - 16;  // the start of the row's last 16 bytes
    for (int32_t i = reach;; i += 16) {
      i = std::min(i, last);
      __m256i box = LoadSums(sums + i - reach);
      for (int32_t t = 1; t < taps; ++t) box = _mm256_add_epi16(box, LoadSums(sums + i - reach + 3 * t));
      const __m256i o = LoadWide(copy + i);
      __m256i x;
      if constexpr (Radius == 2)
        x = _mm256_sub_epi16(o, _mm256_srli_epi16(_mm256_mulhi_epu16(box, _mm256_set1_epi16(5243)), 1));
      else
        x = _mm256_sub_epi16(_mm256_add_epi16(_mm256_slli_epi16(o, 3), _mm256_slli_epi16(o, 1)), box);
      const __m256i product = _mm256_mulhi_epu16(_mm256_slli_epi16(_mm256_abs_epi16(x), shift), magnitude);
      const __m256i moved = _mm256_sign_epi16(_mm256_sign_epi16(product, x), sign);
      const __m256i v = _mm256_adds_epi16(o, moved);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Narrow16(v));
      if (i == last) break;
    }
  }
}
#endif  // QS_AVX2_LOOPS

// Every pixel's channels times its factor m, div 256. Inlined into a build
// for any x86-64 and one for AVX2, whose wider lanes the compiler uses for
// the integer loop; both give the same bytes.
[[gnu::always_inline]] inline void VignetteLoop(uint8_t* image) {
  for (int32_t y = 0; y < FrameHeight; ++y)
    for (int32_t x = 0; x < FrameWidth; ++x) {
      const int32_t m = VignetteFactors[y][x];
      uint8_t* pixel = image + PixelOffset(x, y);
      for (int32_t c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>(pixel[c] * m / 256);
    }
}

void VignetteLoopAnyCpu(uint8_t* image) { VignetteLoop(image); }
#if QS_AVX2_LOOPS
[[gnu::target("avx2")]] void VignetteLoopAvx2(uint8_t* image) { VignetteLoop(image); }
#endif

}  // namespace

void FxUnsharpMask(uint8_t* image, int32_t amount) {
  if (amount == 0) return;
  std::memcpy(ScratchImage, image, FrameBytes);
  const int32_t k = amount * 256 / 100;
#if QS_AVX2_LOOPS
  if (EffectsRunAvx2() && UnsharpFits16BitLanes(k)) return BoxFilterAvx2<2>(image, k);
#endif
#if QS_SSE2_LOOPS
  if (EffectsRunSse2() && UnsharpFits16BitLanes(k)) return BoxFilterSse2<2>(image, k);
#endif
  UnsharpPlain(image, k);
}

void FxSharpen3x3(uint8_t* image, int32_t amount) {
  if (amount == 0) return;
  std::memcpy(ScratchImage, image, FrameBytes);
  const int32_t l = amount * 4 / 100;  // 0 below 25: the pass then changes nothing
#if QS_AVX2_LOOPS
  if (EffectsRunAvx2() && SharpenFits16BitLanes(l)) return BoxFilterAvx2<1>(image, l);
#endif
#if QS_SSE2_LOOPS
  if (EffectsRunSse2() && SharpenFits16BitLanes(l)) return BoxFilterSse2<1>(image, l);
#endif
  SharpenPlain(image, l);
}

void FxSaturation(uint8_t* image, int32_t vibrance, int32_t saturation) {
  SeedNoiseFromClockOnce();  // bank B's generator gets its clock seed on the first call
  int32_t factors[256];
  SaturationFactors(vibrance, saturation, factors);
#if QS_AVX2_LOOPS
  if (EffectsRunAvx2() && SaturationFits16BitLanes(factors)) return SaturationAvx2(image, factors, nullptr);
#endif
#if QS_SSE2_LOOPS
  if (EffectsRunSse2() && SaturationFits16BitLanes(factors)) return SaturationSse2(image, factors, nullptr);
#endif
  SaturationPlain(image, factors);
}

void FxVignette(uint8_t* image, int32_t amount) {
  if (amount == 0) return;
  if (amount != VignetteAmount) ComputeVignetteFactors(amount);
#if QS_AVX2_LOOPS
  if (EffectsRunAvx2()) return VignetteLoopAvx2(image);
#endif
  VignetteLoopAnyCpu(image);
}

void ApplyEffectBankA(uint8_t* image, int32_t vibrance, int32_t saturation, int32_t unsharp, int32_t sharpen,
                      int32_t gain, int32_t highlights, int32_t shadows, int32_t vignette) {
  if (gain != 0 || shadows != 0 || highlights != 0) ApplyTone(image, gain, shadows, highlights);
  FxUnsharpMask(image, unsharp);
  FxSharpen3x3(image, sharpen);
  const bool saturate = vibrance != 0 || saturation != 0;
  if (saturate && vignette != 0) {
    // Saturation then vignette in one visit of each pixel: both depend on the
    // pixel alone, so this gives the bytes of the two passes.
    int32_t factors[256];
    SaturationFactors(vibrance, saturation, factors);
    SeedNoiseFromClockOnce();
    if (vignette != VignetteAmount) ComputeVignetteFactors(vignette);
#if QS_AVX2_LOOPS
    if (EffectsRunAvx2() && SaturationFits16BitLanes(factors)) return SaturationAvx2(image, factors, &VignetteFactors[0][0]);
#endif
#if QS_SSE2_LOOPS
    if (EffectsRunSse2() && SaturationFits16BitLanes(factors)) return SaturationSse2(image, factors, &VignetteFactors[0][0]);
#endif
    return SaturationPlain(image, factors, &VignetteFactors[0][0]);
  }
  if (saturate) FxSaturation(image, vibrance, saturation);
  FxVignette(image, vignette);
}
