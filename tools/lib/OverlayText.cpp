/*
 * Reads digits off a picture by exact comparison with glyph masks, and paints digits from the same
 * masks. RenderGlyphMasks has to run first, as both directions take its result; it borrows the
 * shared Framebuffer, and anything drawn there meanwhile is lost. For reading, ReadOverlayText
 * turns cells into characters and NumberFromEnd picks one number out of them.
 */
#include "OverlayText.h"

#include <cstring>
#include <vector>

#include "core/FrameImages.h"
#include "effects/DigitText.h"

namespace {

// True when picture pixel (x, y) is the ink colour; the middle of its
// enlarged block is sampled.
bool IsOverlayInk(const TWindowImage& image, int32_t x, int32_t y) {
  // At scale 2, x = 3 covers window columns 6 and 7, and column 7 is sampled.
  const int32_t wx = x * image.Scale + image.Scale / 2;
  const int32_t wy = y * image.Scale + image.Scale / 2;
  const uint8_t* p = image.Pixels + (static_cast<size_t>(wy) * image.Width + wx) * 3;
  return p[0] == OverlayInk[0] && p[1] == OverlayInk[1] && p[2] == OverlayInk[2];
}

// Cell i of the text: its digit, ' ' when it holds no ink pixel, '?' when its
// ink pixels are not exactly those of one digit.
char ReadOverlayCell(const TWindowImage& image, const TGlyphMasks& masks, int32_t i) {
  const int32_t left = OverlayTextX + OverlayCellWidth * i;
  bool ink[OverlayCellHeight][OverlayCellWidth];
  bool any = false;
  for (int32_t j = 0; j < OverlayCellHeight; ++j)
    for (int32_t k = 0; k < OverlayCellWidth; ++k) {
      ink[j][k] = IsOverlayInk(image, left + k, OverlayTextY + j);
      any = any || ink[j][k];
    }
  // An empty cell is settled before the masks are tried, so a blank is told apart from ink that
  // matches no digit.
  if (!any) return ' ';
  for (int32_t d = 0; d < 10; ++d)
    if (std::memcmp(ink, masks.Ink[d], sizeof ink) == 0) return static_cast<char>('0' + d);
  return '?';
}

}  // namespace

TGlyphMasks RenderGlyphMasks() {
  const std::vector<uint8_t> saved(Framebuffer, Framebuffer + FrameBytes);
  std::memset(Framebuffer, 0, FrameBytes);
  // Digit d is character d + 1, so its cell starts at column 4(d + 1): 0 at 4, 9 at 40. The
  // cleared background makes any non-zero byte ink.
  DrawDigits("0123456789", 0, 0, 255, 255, 255);
  TGlyphMasks masks{};
  for (int32_t d = 0; d < 10; ++d)
    for (int32_t j = 0; j < OverlayCellHeight; ++j)
      for (int32_t k = 0; k < OverlayCellWidth; ++k)
        masks.Ink[d][j][k] = Framebuffer[PixelOffset(OverlayCellWidth * (d + 1) + k, j)] != 0;
  std::memcpy(Framebuffer, saved.data(), FrameBytes);
  return masks;
}

int32_t WindowScale(int32_t width, int32_t height) {
  // Both sides must grow by the same factor: 960x480 gives 3, 960x320 gives 0.
  if (width <= 0 || width % FrameWidth != 0) return 0;
  const int32_t scale = width / FrameWidth;
  return height == FrameHeight * scale ? scale : 0;
}

std::string ReadOverlayText(const TWindowImage& image, const TGlyphMasks& masks) {
  // This gives 78 cells, the last at columns 313 to 316. Cell 79 would reach column 320, one past
  // the row.
  const int32_t cells = (FrameWidth - OverlayTextX) / OverlayCellWidth - 1;
  std::string text;
  for (int32_t i = 1; i <= cells; ++i) {
    const char c = ReadOverlayCell(image, masks, i);
    // The first blank of the pair is already in text, so it is taken off again.
    if (c == ' ' && !text.empty() && text.back() == ' ') {
      text.pop_back();
      return text;
    }
    if (c == ' ' && text.empty()) return text;  // no text starts in the first cell
    text += c;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::optional<int64_t> NumberFromEnd(const std::string& text, int32_t fromEnd) {
  // One unreadable cell anywhere rejects the whole text, even when the number asked for is
  // legible.
  if (text.find('?') != std::string::npos) return std::nullopt;
  size_t end = text.size();
  // Each round moves end back to the space before the last number: for "12 345" and fromEnd 1 it
  // goes from 6 to 2, leaving "12".
  for (int32_t skipped = 0; skipped < fromEnd && end != 0; ++skipped) {
    const size_t space = text.find_last_of(' ', end - 1);
    end = space == std::string::npos ? 0 : space;
  }
  if (end == 0) return std::nullopt;
  const size_t space = text.find_last_of(' ', end - 1);
  const size_t start = space == std::string::npos ? 0 : space + 1;
  if (end - start > 9) return std::nullopt;
  int64_t value = 0;
  for (size_t i = start; i < end; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

std::optional<int64_t> LastNumber(const std::string& text) { return NumberFromEnd(text, 0); }

std::optional<int64_t> ReadOverlayTime(const TWindowImage& image, const TGlyphMasks& masks) {
  return LastNumber(ReadOverlayText(image, masks));
}

void DrawOverlayText(uint8_t* picture, const TGlyphMasks& masks, std::string_view text, int32_t x, int32_t y,
                     const uint8_t colour[3]) {
  for (int32_t i = 1; i <= static_cast<int32_t>(text.size()); ++i) {
    const char c = text[i - 1];
    if (c < '0' || c > '9') continue;
    // Counting from 1 leaves one cell free on the left: with x = 1 the first digit starts at
    // column 5.
    const int32_t left = x + OverlayCellWidth * i;
    for (int32_t j = 0; j < OverlayCellHeight; ++j)
      for (int32_t k = 0; k < OverlayCellWidth; ++k)
        if (masks.Ink[c - '0'][j][k]) std::memcpy(picture + PixelOffset(left + k, y + j), colour, 3);
  }
}
