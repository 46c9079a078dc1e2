// Maths for the synthesizer built from + - * / and exact library steps only
// (floor, ldexp, frexp, sqrt), so the rendered bytes never depend on how the
// C library or the compiler's constant folding rounds sin, exp or pow.
#pragma once

#include <cstdint>

constexpr double Pi = 3.14159265358979323846;

// sin(2·pi·turns): one whole turn per unit.
double SinTurns(double turns);
double CosTurns(double turns);
// tan(pi·fraction) for fraction in [0, 0.5): the warped frequency of the
// bilinear transform, fraction being frequency / sample rate.
double TanPiFraction(double fraction);
double Exp2(double x);
double Log2(double x);  // x > 0
double Exp(double x);
double DbToGain(double db);
double GainToDb(double gain);  // gain > 0
// Equal temperament with A4 = MIDI note 69 = 440 Hz.
double MidiToHz(double note);

// A soft saturation curve: linear near 0, approaching ±1 smoothly.
float SoftClip(float x);

// Seeded white noise (xorshift32), uniform in [-1, 1).
struct TNoise {
  uint32_t State;
};
TNoise MakeNoise(uint32_t seed);
float NextNoise(TNoise& noise);
