#include "EffectBankB.h"

#include <algorithm>
#include <cstring>

#include "FrameImages.h"

uint32_t NoiseState = 12345;

uint16_t NextNoise() {
  NoiseState = NoiseState * 1103515245u + 12345u;
  return static_cast<uint16_t>(NoiseState >> 16);
}

namespace {

uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

uint8_t* Row(uint8_t* image, int32_t y) { return image + y * FrameStride; }

// Destination pixel (x + s) mod 320 takes source pixel x: a rotation to the
// right by s pixels, to the left for s < 0, done as two block copies.
void RotateRow(uint8_t* destination, const uint8_t* source, int32_t s) {
  const int32_t right = s > 0 ? s : FrameWidth + s;  // a left rotation by -s is a right one by 320 + s
  std::memcpy(destination + right * 3, source, (FrameWidth - right) * 3);
  std::memcpy(destination, source + (FrameWidth - right) * 3, right * 3);
}

// Rows y0 .. y0 + h - 1, cut to the last row: blocks and bands may run off the
// bottom of the image, never off the top.
int32_t LastRow(int32_t y0, int32_t h) { return std::min(y0 + h - 1, FrameHeight - 1); }

void GlitchSolidBlock(uint8_t* image) {
  const int32_t y0 = NextNoise15() % 160;
  const int32_t x0 = NextNoise15() % 320;
  const int32_t h = NextNoise15() % 10 + 2;
  const int32_t w = NextNoise15() % 30 + 5;
  const uint8_t colour[3] = {static_cast<uint8_t>(NextNoise() & 255), static_cast<uint8_t>(NextNoise() & 255),
                             static_cast<uint8_t>(NextNoise() & 255)};
  const int32_t x1 = std::min(x0 + w - 1, FrameWidth - 1);
  for (int32_t y = y0; y <= LastRow(y0, h); ++y)
    for (int32_t x = x0; x <= x1; ++x) std::memcpy(image + PixelOffset(x, y), colour, 3);
}

void GlitchBandShift(uint8_t* image) {
  const int32_t y0 = NextNoise15() % 160;
  const int32_t h = NextNoise15() % 3 + 1;
  const int32_t s = NextNoise15() % 41 - 20;
  if (s == 0) return;
  for (int32_t y = y0; y <= LastRow(y0, h); ++y) {
    std::memcpy(Row(ScratchImage, y), Row(image, y), FrameStride);
    RotateRow(Row(image, y), Row(ScratchImage, y), s);
  }
}

// Red is dragged right from pixel 0 (each copy reads the pixel just written),
// blue moves one pixel left; green and pixel 319 keep their values. Meant.
void GlitchChannelDrag(uint8_t* image) {
  const int32_t y0 = NextNoise15() % 160;
  const int32_t h = (NextNoise() & 7) + 2;
  for (int32_t y = y0; y <= LastRow(y0, h); ++y) {
    uint8_t* row = Row(image, y);
    for (int32_t x = 1; x <= FrameWidth - 2; ++x) {
      row[x * 3] = row[(x - 1) * 3];
      row[x * 3 + 2] = row[(x + 1) * 3 + 2];
    }
  }
}

void GlitchNoiseBand(uint8_t* image) {
  const int32_t y0 = NextNoise15() % 160;
  const int32_t h = NextNoise15() % 5 + 1;
  for (int32_t y = y0; y <= LastRow(y0, h); ++y) {
    uint8_t* row = Row(image, y);
    for (int32_t i = 0; i < FrameStride; ++i) row[i] = static_cast<uint8_t>(NextNoise() & 127);
  }
}

}  // namespace

void FxSmear(uint8_t* image, int32_t amount) {
  if (amount == 0) return;
  const int32_t f = amount * 256 / 100;
  int32_t bleed[256];  // what a pixel of value p adds to its right neighbour
  for (int32_t p = 0; p < 256; ++p) bleed[p] = f * p / 512;
  for (int32_t y = 0; y < FrameHeight; ++y) {
    uint8_t* row = Row(image, y);
    for (int32_t i = 3; i < FrameStride; ++i)  // pixel 0 itself stays
      row[i] = static_cast<uint8_t>(std::min(row[i] + bleed[row[i - 3]], 255));
  }
}

void FxRowJitter(uint8_t* image, int32_t amount) {
  if (amount == 0) return;
  std::memcpy(ScratchImage, image, FrameBytes);
  for (int32_t y = 0; y < FrameHeight; ++y) {
    if (NextNoise15() % 100 >= amount) continue;
    const int32_t s = NextNoise15() % 21 - 10;
    if (s != 0) RotateRow(Row(image, y), Row(ScratchImage, y), s);
  }
}

void FxGlitch(uint8_t* image, int32_t amount) {
  if (amount == 0) return;
  for (int32_t attempt = 0; attempt < amount / 10 + 1; ++attempt) {
    switch (NextNoise() & 3) {
      case 0: GlitchSolidBlock(image); break;
      case 1: GlitchBandShift(image); break;
      case 2: GlitchChannelDrag(image); break;
      default: GlitchNoiseBand(image); break;
    }
  }
}

void FxNoise(uint8_t* image, int32_t amount) {
  if (amount == 0) return;
  const int32_t span = 2 * amount + 1;
  for (int32_t i = 0; i < FrameBytes; i += 3) {
    const int32_t n = NextNoise15() % span - amount;  // one offset for all three channels
    for (int32_t c = 0; c < 3; ++c) image[i + c] = Clamp255(image[i + c] + n);
  }
}

void FxScanlines(uint8_t* image, int32_t amount) {
  if (amount == 0) return;
  const int32_t d = amount * 128 / 100;
  for (int32_t y = 1; y < FrameHeight; y += 2) {
    uint8_t* row = Row(image, y);
    for (int32_t i = 0; i < FrameStride; ++i) row[i] = static_cast<uint8_t>(std::max(row[i] - d, 0));
  }
}

void ApplyEffectBankB(uint8_t* image, int32_t noise, int32_t jitter, int32_t smear, int32_t scanlines,
                      int32_t glitch) {
  FxSmear(image, smear);
  FxRowJitter(image, jitter);
  FxGlitch(image, glitch);
  FxNoise(image, noise);
  FxScanlines(image, scanlines);
}
