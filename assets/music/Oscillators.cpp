#include "Oscillators.h"

#include "DspMath.h"

namespace {

// Correction for a unit step at phase 0 seen by a waveform with this phase
// increment: a two-sample polynomial that rounds the corner of the jump.
double PolyBlep(double phase, double increment) {
  if (phase < increment) {
    const double t = phase / increment;
    return t + t - t * t - 1;
  }
  if (phase > 1 - increment) {
    const double t = (phase - 1) / increment;
    return t * t + t + t + 1;
  }
  return 0;
}

void Advance(TOscillator& osc, double increment) {
  osc.Phase += increment;
  if (osc.Phase >= 1) osc.Phase -= 1;
}

}  // namespace

float NextSine(TOscillator& osc, double increment) {
  const double value = SinTurns(osc.Phase);
  Advance(osc, increment);
  return static_cast<float>(value);
}

float NextSaw(TOscillator& osc, double increment) {
  const double value = 2 * osc.Phase - 1 - PolyBlep(osc.Phase, increment);
  Advance(osc, increment);
  return static_cast<float>(value);
}

float NextPulse(TOscillator& osc, double increment, double width) {
  double value = osc.Phase < width ? 1 : -1;
  value += PolyBlep(osc.Phase, increment);
  double falling = osc.Phase - width;
  if (falling < 0) falling += 1;
  value -= PolyBlep(falling, increment);
  Advance(osc, increment);
  return static_cast<float>(value);
}
