#include "DspMath.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double Ln2 = 0.69314718055994530942;

// sin(y) for |y| <= pi/2 by its Taylor series; the first omitted term is
// below 3e-13 there.
double SinSeries(double y) {
  const double y2 = y * y;
  double term = y;
  double sum = y;
  for (int k = 1; k <= 7; ++k) {
    term *= -y2 / ((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

}  // namespace

double SinTurns(double turns) {
  double t = turns - std::floor(turns + 0.5);  // [-0.5, 0.5)
  if (t > 0.25) t = 0.5 - t;                   // sin(pi - y) = sin(y)
  if (t < -0.25) t = -0.5 - t;
  return SinSeries(2 * Pi * t);
}

double CosTurns(double turns) { return SinTurns(turns + 0.25); }

double TanPiFraction(double fraction) { return SinTurns(0.5 * fraction) / CosTurns(0.5 * fraction); }

double Exp2(double x) {
  if (x > 1000) x = 1000;
  if (x < -1000) x = -1000;
  const double whole = std::floor(x);
  const double y = (x - whole) * Ln2;  // 2^f = e^y, 0 <= y < ln 2
  // e^y by its Taylor series to y^12 (error below 2e-12), in Horner form.
  double sum = 1.0 / 479001600;
  static constexpr double InverseFactorial[12] = {1.0 / 39916800, 1.0 / 3628800, 1.0 / 362880, 1.0 / 40320,
                                                   1.0 / 5040,     1.0 / 720,     1.0 / 120,    1.0 / 24,
                                                   1.0 / 6,        1.0 / 2,       1.0,          1.0};
  for (double c : InverseFactorial) sum = sum * y + c;
  // Multiply by 2^whole, built directly from its exponent bits.
  const uint64_t bits = static_cast<uint64_t>(static_cast<int64_t>(whole) + 1023) << 52;
  double scale;
  std::memcpy(&scale, &bits, sizeof scale);
  return sum * scale;
}

double Log2(double x) {
  int exponent = 0;
  double m = std::frexp(x, &exponent);  // x = m·2^exponent, 0.5 <= m < 1
  if (m < 0.70710678118654752440) {
    m *= 2;
    exponent -= 1;
  }
  // ln m = 2·atanh(z) with z = (m - 1)/(m + 1), |z| < 0.172.
  const double z = (m - 1) / (m + 1);
  const double z2 = z * z;
  double power = z;
  double sum = 0;
  for (int k = 1; k <= 19; k += 2) {
    sum += power / k;
    power *= z2;
  }
  return exponent + 2 * sum / Ln2;
}

double Exp(double x) { return Exp2(x / Ln2); }

double DbToGain(double db) { return Exp2(db / 20 * 3.32192809488736234787); }

double GainToDb(double gain) { return 20 * Log2(gain) / 3.32192809488736234787; }

double MidiToHz(double note) { return 440 * Exp2((note - 69) / 12); }

float SoftClip(float x) {
  if (x > 3) return 1;
  if (x < -3) return -1;
  return x * (27 + x * x) / (27 + 9 * x * x);
}

TNoise MakeNoise(uint32_t seed) {
  TNoise noise{seed * 2654435761u + 0x9E3779B9u};
  if (noise.State == 0) noise.State = 1;
  for (int i = 0; i < 4; ++i) NextNoise(noise);
  return noise;
}

float NextNoise(TNoise& noise) {
  uint32_t s = noise.State;
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  noise.State = s;
  return static_cast<float>(static_cast<int32_t>(s)) * (1.0f / 2147483648.0f);
}
