// The info overlay's text in a picture of the running demo: the glyphs of its
// digits, the text and its last numbers read back off a window picture, and
// the same text drawn into a picture of the caller's own.
//
// The info text is drawn by DrawDigits in exactly (255, 255, 0) at (1, 1):
// character i (from 1) owns the 4x5 cell whose top-left pixel is (1 + 4i, 1)
// of the 320x160 picture, and a space leaves its cell without ink. The text
// holds non-negative numbers separated by single spaces, so it ends at the
// first two empty cells in a row; its last number is TimeMs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr int32_t OverlayCellWidth = 4;
constexpr int32_t OverlayCellHeight = 5;
constexpr int32_t OverlayTextX = 1;  // the x and y DrawDigits is given
constexpr int32_t OverlayTextY = 1;
constexpr uint8_t OverlayInk[3] = {255, 255, 0};

// The ink of the ten digits: Ink[d][row][column] of a digit's cell.
struct TGlyphMasks {
  bool Ink[10][OverlayCellHeight][OverlayCellWidth];
};

// An rgb24 picture of the demo's window (rows top to bottom, 3 bytes per
// pixel, no padding): the 320x160 picture enlarged Scale times with hard
// pixel edges.
struct TWindowImage {
  const uint8_t* Pixels;
  int32_t Width;
  int32_t Height;
  int32_t Scale;
};

// The glyphs as the program itself draws them: the digits are drawn into a
// blank Framebuffer with DrawDigits and read back. Framebuffer is left as it
// was found.
TGlyphMasks RenderGlyphMasks();

// The scale of a window size: the whole factor by which it enlarges the
// picture, or 0 when the size is not such an enlargement.
int32_t WindowScale(int32_t width, int32_t height);

// The info text as read: digits, spaces and '?' for unreadable cells, up to
// (not including) the first two empty cells in a row. A cell is a digit only
// when exactly that glyph's pixels are the ink colour.
std::string ReadOverlayText(const TWindowImage& image, const TGlyphMasks& masks);

// Number `fromEnd` of an info text counted from its end (0: the last one,
// TimeMs; 1: the one before, the frame count); none when the text has an
// unreadable cell, has fewer numbers or the number is too long for a time.
std::optional<int64_t> NumberFromEnd(const std::string& text, int32_t fromEnd);

std::optional<int64_t> LastNumber(const std::string& text);

std::optional<int64_t> ReadOverlayTime(const TWindowImage& image, const TGlyphMasks& masks);

// Draws text with the glyphs at (x, y) into picture, a 320x160 rgb24 image
// laid out like Framebuffer, as DrawDigits draws it into Framebuffer: every
// ink pixel of a digit becomes colour, other characters keep their cell
// empty. Nothing is clipped.
void DrawOverlayText(uint8_t* picture, const TGlyphMasks& masks, std::string_view text, int32_t x, int32_t y,
                     const uint8_t colour[3]);
