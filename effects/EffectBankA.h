// Effect bank A, the tone and colour stage: gain, shadow and highlight lift,
// two sharpening filters, saturation and a vignette. It also seeds bank B's
// generator once from the clock.
#pragma once

#include <cstdint>

// Each effect works on a 320x160 frame image in place and does nothing when
// its amount is zero (FxSaturation excepted: the bank tests its two amounts).
void FxGain(uint8_t* image, int32_t amount);
void FxShadowLift(uint8_t* image, int32_t amount);     // amount -100..100
void FxHighlightLift(uint8_t* image, int32_t amount);  // amount -100..100
void FxUnsharpMask(uint8_t* image, int32_t amount);
void FxSharpen3x3(uint8_t* image, int32_t amount);
void FxSaturation(uint8_t* image, int32_t vibrance, int32_t saturation);
void FxVignette(uint8_t* image, int32_t amount);

// Gain, shadow lift, highlight lift, unsharp mask, 3x3 sharpen, saturation,
// vignette in this order, each skipped when its amount (both amounts for the
// saturation) is zero.
void ApplyEffectBankA(uint8_t* image, int32_t vibrance, int32_t saturation, int32_t unsharp, int32_t sharpen,
                      int32_t gain, int32_t highlights, int32_t shadows, int32_t vignette);
