/*
 * Draws text onto a canvas from a built-in table of seven-row glyphs. DrawText first has InkMask
 * lay out the whole string as a mask, then walks the canvas and decides from the mask whether each
 * pixel gets fill, shadow, outline or nothing. Having all ink known beforehand keeps one letter's
 * shadow or outline from covering its neighbour. TextWidth and InkMask must advance by the same
 * amount per letter, or centring and the fill's horizontal coordinate would drift from what is
 * drawn.
 */
#include "Lettering.h"

#include <vector>

namespace {

constexpr int GlyphHeight = 7;

struct TGlyph {
  char Character;
  const char* Rows[GlyphHeight];  // all rows as wide as the glyph; '#' is ink
};

// Capitals, digits and the punctuation the pictures use.
constexpr TGlyph Glyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {"###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {',', {"..", "..", "..", "..", "##", ".#", "#."}},
    {'.', {"..", "..", "..", "..", "..", "##", "##"}},
    {':', {".", "#", "#", ".", "#", "#", "."}},
    {'-', {"....", "....", "....", "####", "....", "....", "...."}},
    {'&', {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"}},
    {' ', {"...", "...", "...", "...", "...", "...", "..."}},
};

// A linear search for an exact match. The table has no lower-case letters, so these come out as
// spaces too.
const TGlyph& GlyphOf(char c) {
  for (const TGlyph& g : Glyphs)
    if (g.Character == c) return g;
  // Relies on the space being the last entry of the table; new glyphs go before it.
  return Glyphs[sizeof Glyphs / sizeof Glyphs[0] - 1];  // unknown characters become spaces
}

// Measured on the first row alone. InkMask indexes the other rows with this width, so a shorter
// row would be read past its end.
int GlyphWidth(const TGlyph& g) { return static_cast<int>(std::string_view(g.Rows[0]).size()); }

// Marks the ink pixels of the text in a canvas-sized mask.
std::vector<bool> InkMask(const TCanvas& canvas, std::string_view text, int x, int y, const TLetteringStyle& style) {
  std::vector<bool> ink(canvas.Width * canvas.Height, false);
  int left = x;
  for (char c : text) {
    const TGlyph& g = GlyphOf(c);
    for (int gy = 0; gy < GlyphHeight; ++gy)
      for (int gx = 0; gx < GlyphWidth(g); ++gx)
        if (g.Rows[gy][gx] == '#')
          for (int sy = 0; sy < style.Scale; ++sy)
            for (int sx = 0; sx < style.Scale; ++sx) {
              // One font pixel becomes a Scale by Scale square. Squares that reach past the canvas
              // are clipped pixel by pixel, so x and y may be negative.
              const int px = left + gx * style.Scale + sx, py = y + gy * style.Scale + sy;
              if (canvas.Inside(px, py)) ink[py * canvas.Width + px] = true;
            }
    // An I, three columns wide, at scale 3 and spacing 1 moves the next letter 12 pixels on.
    left += (GlyphWidth(g) + style.Spacing) * style.Scale;
  }
  return ink;
}

}  // namespace

int TextWidth(std::string_view text, const TLetteringStyle& style) {
  int width = 0;
  for (char c : text) width += (GlyphWidth(GlyphOf(c)) + style.Spacing) * style.Scale;
  // The loop adds spacing after the last letter as well, and this takes it off: "2026" at scale 2
  // and spacing 1 is 4 * 12 - 2 = 46 pixels. Empty text has no such gap to remove.
  return text.empty() ? 0 : width - style.Spacing * style.Scale;
}

void DrawText(TCanvas& canvas, std::string_view text, int x, int y, const TLetteringStyle& style) {
  const std::vector<bool> ink = InkMask(canvas, text, x, y, style);
  // The bounds test comes first because the shadow and outline lookups ask for pixels beyond the
  // canvas edge. Ink clipped away there casts no shadow or outline back into the picture.
  auto inked = [&](int px, int py) { return canvas.Inside(px, py) && ink[py * canvas.Width + px]; };
  const float width = static_cast<float>(TextWidth(text, style));
  const float height = static_cast<float>(GlyphHeight * style.Scale);
  for (int py = 0; py < canvas.Height; ++py)
    for (int px = 0; px < canvas.Width; ++px) {
      if (inked(px, py)) {
        // Samples at pixel centres: at scale 3 the box is 21 rows high, so v runs from 0.5/21 to
        // 20.5/21. Fill must be set, since calling an empty std::function throws. Empty text has
        // width 0 but no ink, so the division is not reached.
        canvas.At(px, py) = style.Fill((px - x + 0.5f) / width, (py - y + 0.5f) / height);
        continue;
      }
      // The shadow falls down and to the right: a pixel is shaded when the one ShadowOffset up and
      // left of it is ink.
      if (style.ShadowOffset > 0 && inked(px - style.ShadowOffset, py - style.ShadowOffset))
        canvas.Blend(px, py, {0, 0, 0}, style.ShadowAlpha);
      // Any ink among the eight neighbours makes an edge, so the outline is one canvas pixel thick
      // at every Scale. It is blended after the shadow and covers it where both fall; at alpha 1
      // nothing of the shadow remains there.
      bool edge = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) edge = edge || inked(px + dx, py + dy);
      if (edge && style.OutlineAlpha > 0) canvas.Blend(px, py, style.OutlineColour, style.OutlineAlpha);
    }
}

void DrawTextCentred(TCanvas& canvas, std::string_view text, int centreX, int y, const TLetteringStyle& style) {
  // Half the width is rounded down: 46 pixels centred on column 160 start at column 137.
  DrawText(canvas, text, centreX - TextWidth(text, style) / 2, y, style);
}
