// Effect bank B, the degradation stage: a rightward light smear, random row
// shifts, random glitch damage, grain and scanlines. Three of them draw from
// one shared generator, NoiseState.
#pragma once

#include <cstdint>

// State of the banks' own generator. Starts at 12345; bank A replaces it once
// with a clock seed (see FxSaturation). Carries over from frame to frame.
extern uint32_t NoiseState;

// The C library's sample rand step: state = state * 1103515245 + 12345
// (mod 2^32), returning the state's upper 16 bits (0..65535).
uint16_t NextNoise();

// NextNoise masked to its low 15 bits: exactly the sample rand's result.
inline int32_t NextNoise15() { return NextNoise() & 32767; }

// Each effect works on a 320x160 frame image in place and does nothing when
// its amount is zero. Amounts are 0..100 from the chain.
void FxSmear(uint8_t* image, int32_t amount);
void FxRowJitter(uint8_t* image, int32_t amount);
void FxGlitch(uint8_t* image, int32_t amount);
void FxNoise(uint8_t* image, int32_t amount);
void FxScanlines(uint8_t* image, int32_t amount);

// Smear, jitter, glitch, noise, scanlines in this order, each skipped when
// its amount is zero.
void ApplyEffectBankB(uint8_t* image, int32_t noise, int32_t jitter, int32_t smear, int32_t scanlines,
                      int32_t glitch);

