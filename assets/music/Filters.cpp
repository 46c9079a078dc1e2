/*
 * Filters one sample per call: coefficients come from a cutoff beforehand, and each run updates
 * the state struct it is given, so every signal needs its own state and its samples in order.
 */
#include "Filters.h"

#include "DspMath.h"
#include "Timing.h"

TSvfTuning TuneSvf(double cutoff, double q) {
  double fraction = cutoff / SampleRate;
  if (fraction > 0.45) fraction = 0.45;
  if (fraction < 0.0001) fraction = 0.0001;
  const double g = TanPiFraction(fraction);
  const double k = 1 / q;
  const double a1 = 1 / (1 + g * (g + k));
  return {k, a1, g * a1, g * g * a1};
}

TSvfOutput RunSvf(TSvf& svf, float input, const TSvfTuning& t) {
  const double v3 = input - svf.Ic2;
  const double v1 = t.A1 * svf.Ic1 + t.A2 * v3;
  const double v2 = svf.Ic2 + t.A2 * svf.Ic1 + t.A3 * v3;
  // Each integrator's new state is twice its output less the old state, so v1 and v2 must both be
  // computed before either is overwritten.
  svf.Ic1 = 2 * v1 - svf.Ic1;
  svf.Ic2 = 2 * v2 - svf.Ic2;
  return {static_cast<float>(v2), static_cast<float>(v1), static_cast<float>(input - t.K * v1 - v2)};
}

double OnePoleCoefficient(double cutoff) { return 1 - Exp(-2 * Pi * cutoff / SampleRate); }

float RunLowPass(TOnePole& pole, float input, double coefficient) {
  pole.State += (input - pole.State) * coefficient;
  return static_cast<float>(pole.State);
}

float RunHighPass(TOnePole& pole, float input, double coefficient) {
  // What the low-pass leaves over; this advances the same pole, so one pole cannot serve both
  // calls for one sample.
  return input - RunLowPass(pole, input, coefficient);
}

double RunBiquad(TBiquad& f, double x) {
  const double y = f.B0 * x + f.B1 * f.X1 + f.B2 * f.X2 - f.A1 * f.Y1 - f.A2 * f.Y2;
  f.X2 = f.X1;
  f.X1 = x;
  f.Y2 = f.Y1;
  f.Y1 = y;
  return y;
}
