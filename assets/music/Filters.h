// Filters of the synthesizer and the meter.
#pragma once

// State-variable filter in trapezoidal form: stable under fast cutoff
// sweeps, with low-pass, band-pass and high-pass outputs of one state.
struct TSvf {
  double Ic1;
  double Ic2;
};

struct TSvfOutput {
  float Low;
  float Band;
  float High;
};

// The filter's coefficients for a cutoff in Hz (clamped below 0.45 of the
// sample rate) and a resonance Q. Sweeping filters retune every
// SvfControlFrames samples.
struct TSvfTuning {
  double K;
  double A1;
  double A2;
  double A3;
};
constexpr int SvfControlFrames = 16;
TSvfTuning TuneSvf(double cutoff, double q);
TSvfOutput RunSvf(TSvf& svf, float input, const TSvfTuning& tuning);

// One-pole smoothing: y += (x - y)·coefficient.
struct TOnePole {
  double State;
};
double OnePoleCoefficient(double cutoff);
float RunLowPass(TOnePole& pole, float input, double coefficient);
float RunHighPass(TOnePole& pole, float input, double coefficient);

// Direct-form I biquad, coefficients normalised so that a0 = 1.
struct TBiquad {
  double B0, B1, B2, A1, A2;
  double X1, X2, Y1, Y2;
};
double RunBiquad(TBiquad& f, double x);
