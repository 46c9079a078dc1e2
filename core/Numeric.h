// Rounding and clamping shared by the raytracer, the show and the effects.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

// Nearest integer, halves to the even neighbour (the default IEEE rounding
// mode, which the program never changes), converted to int32_t.
//
// The portable form works it out without a library call: below 2^52 in
// magnitude, adding 2^52 (with the value's sign) leaves no bits below the
// units, so the addition itself rounds to the nearest integer, halves to
// even since 2^52 is even, and subtracting 2^52 again is exact. From 2^52 on
// every double is an integer already (and NaN stays NaN), which is what
// std::nearbyint would return. A rounded value outside int32_t, and NaN, gives
// INT32_MIN, as the processor's conversion below does (converting it would be
// undefined). The single-precision form uses 2^23. Always compiled, so the
// tests check it on every processor.
inline int32_t Int32OrMin(double rounded) {
  return rounded >= -2147483648.0 && rounded <= 2147483647.0 ? static_cast<int32_t>(rounded) : INT32_MIN;
}

inline int32_t RoundHalfEvenPortable(double v) {
  constexpr double Units = 4503599627370496.0;  // 2^52
  if (!(std::fabs(v) < Units)) return Int32OrMin(v);
  const double shift = v < 0.0 ? -Units : Units;
  return Int32OrMin((v + shift) - shift);
}

inline int32_t RoundHalfEvenPortableF(float v) {
  constexpr float Units = 8388608.0f;  // 2^23
  if (!(std::fabs(v) < Units)) return Int32OrMin(v);
  const float shift = v < 0.0f ? -Units : Units;
  return Int32OrMin((v + shift) - shift);
}

// On x86-64 the processor's own conversion does the same in one instruction,
// rounding by the current mode; out of range (and for NaN) it gives
// INT32_MIN, as the truncating conversion does. WebAssembly rounds halves to
// even in one instruction too (f64.nearest); out of range it gives INT32_MIN
// as x86 does, rather than trap. Other processors use the portable form.
#if defined(__x86_64__) || defined(__i386__)
inline int32_t RoundHalfEven(double v) { return _mm_cvtsd_si32(_mm_set_sd(v)); }
inline int32_t RoundHalfEvenF(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }
#elif defined(__wasm__)
inline int32_t RoundHalfEven(double v) { return Int32OrMin(__builtin_nearbyint(v)); }
inline int32_t RoundHalfEvenF(float v) { return RoundHalfEven(static_cast<double>(v)); }
#else
inline int32_t RoundHalfEven(double v) { return RoundHalfEvenPortable(v); }
inline int32_t RoundHalfEvenF(float v) { return RoundHalfEvenPortableF(v); }
#endif

// A channel value cut to 0..255.
inline uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }
