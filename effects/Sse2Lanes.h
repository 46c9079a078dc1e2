// The pieces the SSE2 loops of both banks share: 16 pixels split into their
// channels and woven back, and the SSSE3 and SSE4.1 operations the AVX2 loops
// use, written in SSE2. Only SSE2 is used, so that every x86 processor runs
// them and the browser build turns each into WebAssembly SIMD.
#pragma once

#include <cstdint>

#include "EffectPaths.h"
#if QS_SSE2_LOOPS
#include <emmintrin.h>

// 48 bytes as three vectors, byte n in v[n / 16], lane n % 16.
//
// Riffling the 48 bytes (the first 24 interleaved with the last 24, one byte
// of each in turn) moves byte n to 2n mod 47 (byte 47 stays). Four riffles
// move it to 16n mod 47: channel c of pixel i, byte 3i + c, lands on 16c + i,
// so the three vectors then hold the red, green and blue bytes of the 16
// pixels in pixel order. Unriffling four times weaves them back.
[[gnu::always_inline]] inline void Riffle(__m128i (&v)[3]) {
  const __m128i a = _mm_unpacklo_epi8(v[0], _mm_srli_si128(v[1], 8));
  const __m128i b = _mm_unpackhi_epi8(v[0], _mm_slli_si128(v[2], 8));
  const __m128i c = _mm_unpacklo_epi8(v[1], _mm_srli_si128(v[2], 8));
  v[0] = a, v[1] = b, v[2] = c;
}

// Byte n goes back from 2n mod 47: the even bytes first, then the odd ones.
[[gnu::always_inline]] inline void Unriffle(__m128i (&v)[3]) {
  const __m128i low = _mm_set1_epi16(255);
  const __m128i a = _mm_packus_epi16(_mm_and_si128(v[0], low), _mm_and_si128(v[1], low));
  const __m128i b = _mm_packus_epi16(_mm_and_si128(v[2], low), _mm_srli_epi16(v[0], 8));
  const __m128i c = _mm_packus_epi16(_mm_srli_epi16(v[1], 8), _mm_srli_epi16(v[2], 8));
  v[0] = a, v[1] = b, v[2] = c;
}

// The 16 pixels at run as one vector per channel.
[[gnu::always_inline]] inline void SplitChannelsSse2(const uint8_t* run, __m128i (&channels)[3]) {
  for (int32_t piece = 0; piece < 3; ++piece)
    channels[piece] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + 16 * piece));
  for (int32_t round = 0; round < 4; ++round) Riffle(channels);
}

// Three channel vectors turned into the 48 bytes of their 16 pixels, in place.
[[gnu::always_inline]] inline void WeaveSse2(__m128i (&v)[3]) {
  for (int32_t round = 0; round < 4; ++round) Unriffle(v);
}

// Three channel vectors as the 48 bytes of their 16 pixels at run.
[[gnu::always_inline]] inline void WeaveChannelsSse2(uint8_t* run, __m128i red, __m128i green, __m128i blue) {
  __m128i v[3] = {red, green, blue};
  WeaveSse2(v);
  for (int32_t piece = 0; piece < 3; ++piece) _mm_storeu_si128(reinterpret_cast<__m128i*>(run + 16 * piece), v[piece]);
}

// Bytes 0..7 (half 0) or 8..15 (half 1) as 16-bit lanes.
[[gnu::always_inline]] inline __m128i WidenHalf16(__m128i bytes, int32_t half) {
  return half == 0 ? _mm_unpacklo_epi8(bytes, _mm_setzero_si128()) : _mm_unpackhi_epi8(bytes, _mm_setzero_si128());
}

// |x| for x > −32768.
[[gnu::always_inline]] inline __m128i Abs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

// x negated in the lanes where negative is all ones, kept where it is 0.
[[gnu::always_inline]] inline __m128i NegateWhere(__m128i x, __m128i negative) {
  return _mm_sub_epi16(_mm_xor_si128(x, negative), negative);
}

// x with the sign of s, for lanes where x is 0 whenever s is (so that the
// SSSE3 sign operation's zeroing never matters): all ones where s < 0.
[[gnu::always_inline]] inline __m128i SignOf16(__m128i s) { return _mm_srai_epi16(s, 15); }

// The unsigned 16-bit minimum: a − max(a − b, 0).
[[gnu::always_inline]] inline __m128i MinU16(__m128i a, __m128i b) { return _mm_sub_epi16(a, _mm_subs_epu16(a, b)); }

// The low 32 bits of each lane's product.
[[gnu::always_inline]] inline __m128i MulLow32(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// Whole numbers held in floats, 0 ≤ x < 2^23: adding 2^23 leaves them in the
// low bits of the float's mantissa (every float of 2^23 .. 2^24 is a whole
// number), so no float-to-integer conversion is needed. The browser build
// has no single WebAssembly instruction for SSE2's truncating conversion and
// does it a lane at a time; these are a few vector operations.
[[gnu::always_inline]] inline __m128i WholeFloatsToInt32(__m128 x) {
  return _mm_sub_epi32(_mm_castps_si128(_mm_add_ps(x, _mm_set1_ps(8388608.0f))), _mm_set1_epi32(0x4B000000));
}

// The whole quotient n div d of whole numbers in floats, for n ≥ 0, d ≥ 1
// and n + d < 2^24. The float quotient lies within a rounding step of n / d,
// so its nearest whole number (adding and taking away 2^23 rounds to it) is
// the quotient or one more; q·d, exact below 2^24, exceeds n only in the
// second case, which then takes one off.
[[gnu::always_inline]] inline __m128 WholeQuotient(__m128 n, __m128 d) {
  const __m128 shift = _mm_set1_ps(8388608.0f);
  const __m128 q = _mm_sub_ps(_mm_add_ps(_mm_div_ps(n, d), shift), shift);
  return _mm_sub_ps(q, _mm_and_ps(_mm_cmpgt_ps(_mm_mul_ps(q, d), n), _mm_set1_ps(1.0f)));
}

#endif  // QS_SSE2_LOOPS
