// The 3x5 digit glyphs of the overlays and the end tally, drawn from text.
#include "Pictures.h"

namespace {

// Each digit: five rows from top to bottom, three columns, '#' for ink.
constexpr const char* Glyphs[10][5] = {
    {".#.", "#.#", "#.#", "#.#", ".#."}, {"##.", ".#.", ".#.", ".#.", "###"},
    {"##.", "..#", ".#.", "#..", "###"}, {"##.", "..#", ".#.", "..#", "##."},
    {"#.#", "#.#", ".##", "..#", "..#"}, {"###", "#..", "##.", "..#", "##."},
    {".##", "#..", "##.", "#.#", ".#."}, {"###", "..#", ".#.", ".#.", ".#."},
    {".#.", "#.#", ".#.", "#.#", ".#."}, {".#.", "#.#", ".##", "..#", "##."},
};

}  // namespace

TTgaImage MakeDigitFont() {
  TTgaImage font{40, 5, 1, std::vector<uint8_t>(200, 0)};
  for (int d = 0; d < 10; ++d)
    for (int j = 0; j < 5; ++j)
      for (int k = 0; k < 3; ++k)
        if (Glyphs[d][j][k] == '#') font.Pixels[(4 - j) * 40 + 4 * d + k] = 255;  // glyph row j is stored row 4 - j
  return font;
}
