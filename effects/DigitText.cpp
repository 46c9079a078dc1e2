#include "DigitText.h"

#include <cmath>

#include "../assets/Assets.h"
#include "../core/FrameImages.h"

namespace {

constexpr int32_t GlyphRows = 5;
constexpr int32_t CellWidth = 4;  // column 3 of every glyph is empty
constexpr int32_t FontWidth = 40;

// Glyph row j (0 = top) is stored row 4 - j: the font is a bottom-up TGA.
bool IsInk(int32_t digit, int32_t j, int32_t k) {
  return DigitFont[TgaPixelOffset + (GlyphRows - 1 - j) * FontWidth + CellWidth * digit + k] != 0;
}

// Calls paint(pixel) for every ink pixel of the text placed at (x, y).
template <typename Paint>
void ForEachInkPixel(std::string_view text, int32_t x, int32_t y, Paint paint) {
  for (int32_t i = 1; i <= static_cast<int32_t>(text.size()); ++i) {
    const char ch = text[i - 1];
    if (ch < '0' || ch > '9') continue;
    const int32_t left = x + CellWidth * i;
    for (int32_t j = 0; j < GlyphRows; ++j)
      for (int32_t k = 0; k < CellWidth; ++k)
        if (IsInk(ch - '0', j, k)) paint(Framebuffer + PixelOffset(left + k, y + j));
  }
}

}  // namespace

void DrawDigits(std::string_view text, int32_t x, int32_t y, uint8_t c0, uint8_t c1, uint8_t c2) {
  ForEachInkPixel(text, x, y, [=](uint8_t* pixel) {
    pixel[0] = c0;
    pixel[1] = c1;
    pixel[2] = c2;
  });
}

void AddDigits(std::string_view text, int32_t x, int32_t y, uint8_t c0, uint8_t c1, uint8_t c2) {
  ForEachInkPixel(text, x, y, [=](uint8_t* pixel) {
    pixel[0] = static_cast<uint8_t>(pixel[0] + c0);  // wraps modulo 256
    pixel[1] = static_cast<uint8_t>(pixel[1] + c1);
    pixel[2] = static_cast<uint8_t>(pixel[2] + c2);
  });
}

int32_t GammaScale(int32_t a, int32_t b, double g) {
  if (b == 0) return 0;
  const long double quotient = static_cast<long double>(a) / b;
  const long double power = std::pow(quotient, 1.0L / g);  // 0 for a = 0
  return static_cast<int32_t>(std::nearbyint(power * b));  // halves to even
}
