#include "EffectBankA.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "../MirrorRaytracer/Numeric.h"
#include "EffectBankB.h"
#include "FrameImages.h"

bool EffectsInitialised = false;

void ResetEffectState() {
  NoiseState = 12345;
  EffectsInitialised = false;
}

namespace {

uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

int32_t Luma(const uint8_t* pixel) { return (77 * pixel[0] + 150 * pixel[1] + 29 * pixel[2]) / 256; }

// The low 32 bits of the milliseconds since the machine started: the steady
// clock counts from boot on the systems the demo runs on.
uint32_t MillisecondsSinceStart() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Adds offsets[Y] to every channel of each pixel, Y being the pixel's luma,
// clamped to 0..255. An offset of 0 leaves the pixel as it is.
void AddLumaOffsets(uint8_t* image, const int32_t (&offsets)[256]) {
  for (int32_t i = 0; i < FrameBytes; i += 3) {
    const int32_t d = offsets[Luma(image + i)];
    for (int32_t c = 0; c < 3; ++c) image[i + c] = Clamp255(image[i + c] + d);
  }
}

// The gain of every channel value: (c·K) div 256, capped at 255, with
// K = 256 + (a·256 div 100); the identity for a = 0.
void GainTable(int32_t amount, uint8_t (&table)[256]) {
  const int32_t k = 256 + amount * 256 / 100;
  for (int32_t c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(std::min(c * k / 256, 255));
}

// The shadow lift's offset for every luma: only below 128; all 0 for a = 0.
void ShadowOffsets(int32_t amount, int32_t (&offsets)[256]) {
  const int32_t k = amount * 256 / 100;
  std::fill(std::begin(offsets), std::end(offsets), 0);
  for (int32_t y = 0; y < 128; ++y) {
    const int32_t t = (128 - y) * 256 / 128;  // 256 for black down to 2 just below mid grey
    offsets[y] = t * k / 256;
  }
}

// The highlight lift's offset for every luma: only above 128; all 0 for a = 0.
void HighlightOffsets(int32_t amount, int32_t (&offsets)[256]) {
  const int32_t k = amount * 256 / 100;
  std::fill(std::begin(offsets), std::end(offsets), 0);
  for (int32_t y = 129; y < 256; ++y) {
    const int32_t t = (y - 128) * 256 / 127;  // 2 just above mid grey up to 256 for white
    offsets[y] = t * k / 256;
  }
}

// Gain, shadow lift and highlight lift in one visit of each pixel. Each of
// the three maps a pixel to a value that depends on that pixel alone, so
// applying all three to one pixel before the next gives exactly the bytes of
// three passes over the whole image.
void ApplyTone(uint8_t* image, int32_t gain, int32_t shadows, int32_t highlights) {
  uint8_t table[256];
  int32_t shadowOffsets[256], highlightOffsets[256];
  GainTable(gain, table);
  ShadowOffsets(shadows, shadowOffsets);
  HighlightOffsets(highlights, highlightOffsets);
  for (int32_t i = 0; i < FrameBytes; i += 3) {
    uint8_t* pixel = image + i;
    for (int32_t c = 0; c < 3; ++c) pixel[c] = table[pixel[c]];
    const int32_t lift = shadowOffsets[Luma(pixel)];
    for (int32_t c = 0; c < 3; ++c) pixel[c] = Clamp255(pixel[c] + lift);
    const int32_t highlight = highlightOffsets[Luma(pixel)];
    for (int32_t c = 0; c < 3; ++c) pixel[c] = Clamp255(pixel[c] + highlight);
  }
}

// For every byte column of a frame row: the sum of that byte over the rows
// first .. first + count - 1 of the image.
void SumRows(int32_t (&sums)[FrameStride], const uint8_t* image, int32_t first, int32_t count) {
  std::fill(std::begin(sums), std::end(sums), 0);
  for (int32_t y = first; y < first + count; ++y) {
    const uint8_t* row = image + y * FrameStride;
    for (int32_t i = 0; i < FrameStride; ++i) sums[i] += row[i];
  }
}

// Moves the row window of SumRows down by one: row `leaving` out, row
// `entering` in.
void SlideRows(int32_t (&sums)[FrameStride], const uint8_t* image, int32_t leaving, int32_t entering) {
  const uint8_t* out = image + leaving * FrameStride;
  const uint8_t* in = image + entering * FrameStride;
  for (int32_t i = 0; i < FrameStride; ++i) sums[i] += in[i] - out[i];
}

// The saturation (mx - mn) * 255 div mx of a pixel with largest channel mx and
// smallest mn, 0 for black. The division is a multiply by the reciprocal
// 2^32 / mx rounded up: with a numerator below 2^16 its error stays below
// 1 / mx and never carries the quotient past the next integer, as the check
// over every pair below confirms at compile time.
struct TReciprocals {
  uint64_t Of[256] = {};
  constexpr TReciprocals() {
    for (uint64_t d = 1; d < 256; ++d) Of[d] = ((uint64_t{1} << 32) + d - 1) / d;
  }
};
constexpr TReciprocals Reciprocals;

constexpr int32_t PixelSaturation(int32_t mx, int32_t mn) {
  return static_cast<int32_t>((static_cast<uint64_t>((mx - mn) * 255) * Reciprocals.Of[mx]) >> 32);
}

constexpr bool PixelSaturationIsExact() {
  for (int32_t mx = 1; mx < 256; ++mx)
    for (int32_t mn = 0; mn <= mx; ++mn)
      if (PixelSaturation(mx, mn) != (mx - mn) * 255 / mx) return false;
  return PixelSaturation(0, 0) == 0;
}
static_assert(PixelSaturationIsExact());

// The vignette's factor m (0..256) of every pixel. It depends only on the
// amount and the position, so it is recomputed only when the amount changes.
int32_t VignetteAmount = 0;
uint16_t VignetteFactors[FrameHeight][FrameWidth];

// In 32-bit floats throughout: the darkening grows linearly with the distance
// from the centre (160, 80) and reaches 1 - amount / 100 at the corners.
void ComputeVignetteFactors(int32_t amount) {
  const float reach = std::sqrt(160.0f * 160.0f + 80.0f * 80.0f);  // centre to corner
  const float strength = static_cast<float>(amount) / 100.0f;
  for (int32_t y = 0; y < FrameHeight; ++y)
    for (int32_t x = 0; x < FrameWidth; ++x) {
      const int32_t dx = x - 160;
      const int32_t dy = y - 80;
      const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
      const float r = d / reach;
      const float v = std::min(strength * r, 1.0f);
      VignetteFactors[y][x] = static_cast<uint16_t>(RoundHalfEvenF((1.0f - v) * 256.0f));
    }
  VignetteAmount = amount;
}

}  // namespace

void FxGain(uint8_t* image, int32_t amount) {
  if (amount == 0) return;
  uint8_t table[256];
  GainTable(amount, table);
  for (int32_t i = 0; i < FrameBytes; ++i) image[i] = table[image[i]];
}

void FxShadowLift(uint8_t* image, int32_t amount) {
  if (amount == 0) return;
  int32_t offsets[256];
  ShadowOffsets(amount, offsets);
  AddLumaOffsets(image, offsets);
}

void FxHighlightLift(uint8_t* image, int32_t amount) {
  if (amount == 0) return;
  int32_t offsets[256];
  HighlightOffsets(amount, offsets);
  AddLumaOffsets(image, offsets);
}

namespace {

// The 5x5 mask over rows 2 .. 157 from the copy in ScratchImage. Inlined
// into a build for any x86-64 and one for AVX2, whose wider lanes the
// compiler uses for the integer loop; both give the same bytes.
[[gnu::always_inline]] inline void UnsharpLoop(uint8_t* image, int32_t k) {
  int32_t sums[FrameStride];
  SumRows(sums, ScratchImage, 0, 5);
  for (int32_t y = 2; y <= FrameHeight - 3; ++y) {
    if (y > 2) SlideRows(sums, ScratchImage, y - 3, y + 2);
    const uint8_t* copy = ScratchImage + y * FrameStride;
    uint8_t* out = image + y * FrameStride;
    for (int32_t i = 2 * 3; i < (FrameWidth - 2) * 3; ++i) {
      const int32_t mean = (sums[i - 6] + sums[i - 3] + sums[i] + sums[i + 3] + sums[i + 6]) / 25;  // 5x5 box
      const int32_t o = copy[i];
      out[i] = Clamp255(o + (o - mean) * k / 256);
    }
  }
}

void UnsharpLoopAnyCpu(uint8_t* image, int32_t k) { UnsharpLoop(image, k); }
[[gnu::target("avx2")]] void UnsharpLoopAvx2(uint8_t* image, int32_t k) { UnsharpLoop(image, k); }

// Every pixel's channels times its factor m, div 256; built twice as above.
[[gnu::always_inline]] inline void VignetteLoop(uint8_t* image) {
  for (int32_t y = 0; y < FrameHeight; ++y)
    for (int32_t x = 0; x < FrameWidth; ++x) {
      const int32_t m = VignetteFactors[y][x];
      uint8_t* pixel = image + PixelOffset(x, y);
      for (int32_t c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>(pixel[c] * m / 256);
    }
}

void VignetteLoopAnyCpu(uint8_t* image) { VignetteLoop(image); }
[[gnu::target("avx2")]] void VignetteLoopAvx2(uint8_t* image) { VignetteLoop(image); }

bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
const bool HasAvx2 = ProcessorHasAvx2();

}  // namespace

void FxUnsharpMask(uint8_t* image, int32_t amount) {
  if (amount == 0) return;
  std::memcpy(ScratchImage, image, FrameBytes);
  const int32_t k = amount * 256 / 100;
  (HasAvx2 ? UnsharpLoopAvx2 : UnsharpLoopAnyCpu)(image, k);
}

void FxSharpen3x3(uint8_t* image, int32_t amount) {
  if (amount == 0) return;
  std::memcpy(ScratchImage, image, FrameBytes);
  const int32_t l = amount * 4 / 100;  // 0 below 25: the pass then changes nothing
  int32_t sums[FrameStride];
  SumRows(sums, ScratchImage, 0, 3);
  for (int32_t y = 1; y <= FrameHeight - 2; ++y) {
    if (y > 1) SlideRows(sums, ScratchImage, y - 2, y + 1);
    const uint8_t* copy = ScratchImage + y * FrameStride;
    uint8_t* out = image + y * FrameStride;
    for (int32_t i = 3; i < (FrameWidth - 1) * 3; ++i) {
      const int32_t o = copy[i];
      const int32_t neighbours = sums[i - 3] + sums[i] + sums[i + 3] - o;
      const int32_t s = 9 * o - neighbours;
      out[i] = Clamp255(o + l * s / 256);
    }
  }
}

void FxSaturation(uint8_t* image, int32_t vibrance, int32_t saturation) {
  if (!EffectsInitialised) {  // bank B's generator gets its clock seed on the first call
    NoiseState = MillisecondsSinceStart();
    EffectsInitialised = true;
  }
  const int32_t k = 256 + saturation * 256 / 100;
  int32_t factors[256];  // the factor f by the pixel's saturation s
  for (int32_t s = 0; s < 256; ++s) {
    const int32_t w = (255 - s) * (255 - s) / 255;  // 255 for grey, 0 for a pure hue
    factors[s] = k + w * vibrance / 100;
  }
  for (int32_t i = 0; i < FrameBytes; i += 3) {
    uint8_t* pixel = image + i;
    const int32_t mx = std::max({pixel[0], pixel[1], pixel[2]});
    const int32_t mn = std::min({pixel[0], pixel[1], pixel[2]});
    const int32_t f = factors[PixelSaturation(mx, mn)];
    const int32_t grey = (pixel[0] + pixel[1] + pixel[2]) / 3;
    for (int32_t c = 0; c < 3; ++c) pixel[c] = Clamp255(grey + (pixel[c] - grey) * f / 256);
  }
}

void FxVignette(uint8_t* image, int32_t amount) {
  if (amount == 0) return;
  if (amount != VignetteAmount) ComputeVignetteFactors(amount);
  (HasAvx2 ? VignetteLoopAvx2 : VignetteLoopAnyCpu)(image);
}

void ApplyEffectBankA(uint8_t* image, int32_t vibrance, int32_t saturation, int32_t unsharp, int32_t sharpen,
                      int32_t gain, int32_t highlights, int32_t shadows, int32_t vignette) {
  if (gain != 0 || shadows != 0 || highlights != 0) ApplyTone(image, gain, shadows, highlights);
  FxUnsharpMask(image, unsharp);
  FxSharpen3x3(image, sharpen);
  if (vibrance != 0 || saturation != 0) FxSaturation(image, vibrance, saturation);
  FxVignette(image, vignette);
}
