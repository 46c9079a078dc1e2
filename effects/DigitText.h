// Numbers drawn into Framebuffer with the 3x5 glyphs of DigitFont.
//
// Character i of the text (counting from 1) owns the 4-pixel cell whose left
// column is x + 4i, so the first cell starts at x + 4. Only "0".."9" produce
// ink; any other character (space, minus sign) is skipped but keeps its cell.
// Nothing is clipped: callers keep every ink pixel inside the image.
#pragma once

#include <cstdint>
#include <string_view>

// Every ink pixel becomes (c0, c1, c2) in bytes 0, 1, 2 (red, green, blue).
void DrawDigits(std::string_view text, int32_t x, int32_t y, uint8_t c0, uint8_t c1, uint8_t c2);

// Every ink pixel gets c0, c1, c2 added to its bytes 0, 1, 2, each wrapping
// around modulo 256 (not capped).
void AddDigits(std::string_view text, int32_t x, int32_t y, uint8_t c0, uint8_t c1, uint8_t c2);

// round(b * (a / b)^(1 / g)) in extended precision, halves to even; 0 when
// b is 0. Compresses the histogram counts of the info overlay.
int32_t GammaScale(int32_t a, int32_t b, double g);
