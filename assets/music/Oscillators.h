// Band-limited oscillators. The saw and the pulse remove the aliasing of
// their jumps with a polynomial band-limited step (PolyBLEP); sine and
// triangle have no jumps to correct.
#pragma once

struct TOscillator {
  double Phase;  // 0 <= Phase < 1, in turns
};

// Each call returns the current sample and advances the phase by
// frequency / sample rate (0 < increment < 0.5).
float NextSine(TOscillator& osc, double increment);
float NextSaw(TOscillator& osc, double increment);
float NextPulse(TOscillator& osc, double increment, double width);
