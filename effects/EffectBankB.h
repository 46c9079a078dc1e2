// Effect bank B, the degradation stage: a rightward light smear, random row
// shifts, random glitch damage, grain and scanlines. Three of them draw from
// one shared generator, NoiseState (Noise.h).
#pragma once

#include <cstdint>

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

